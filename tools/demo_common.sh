# The demos' shared steps (tools/demo.sh, tools/windows_demo.sh), sourced by them: the launcher's window
# on the virtual X server, clicks into it, and the checks of the game folder and the news panel.

identical() { # <published folder> <game folder>; files only in the game folder do not count
  local differences
  differences=$(diff -rq "$1" "$2" 2>&1 | grep -vF "Only in $2" || true)
  [ -z "$differences" ]
}

window() { { xdotool search --onlyvisible --name '^Orvane$' 2>/dev/null || true; } | tail -n1; }

# click <x> <y>: a left click at that point of the launcher's window
click() {
  local id position
  id=$(window)
  [ -n "$id" ] || return 1
  position=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  set -- $(($1 + ${position% *})) $(($2 + ${position#* }))
  xdotool mousemove --sync "$1" "$2" click 1
}

# news_shown: the news panel shows the demo page's background colour (in its bottom right corner,
# where no text reaches)
news_shown() {
  local id position colour
  id=$(window)
  [ -n "$id" ] || return 1
  position=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  colour=$(import -window root -crop "1x1+$((${position% *} + 760))+$((${position#* } + 470))" -depth 8 txt:- |
    sed -n 's/.* \(#[0-9A-F]\{6\}\).*/\1/p')
  [ "$colour" = "#0E131B" ]
}

wait_until() { # <seconds> <command...>
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# serve <folder>: a web server for the folder on a free port of 127.0.0.1, its log beside the folder;
# sets server_pid and base (http://127.0.0.1:<port>)
serve() {
  local port="" log=$1.server.log
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$log" 2>&1 &
  server_pid=$!
  server_port() { port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$log" | head -n1); [ -n "$port" ]; }
  wait_until 10 server_port || { echo "the web server did not start" >&2; exit 1; }
  base=http://127.0.0.1:$port
  echo "serving $1 at $base/"
}
