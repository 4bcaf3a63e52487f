#!/usr/bin/env bash
# packaging/windows/wine_run.sh <program.exe> [arguments...]: CTest's emulator for the Windows build. The
# program is copied into the Wine prefix named by ORVANE_WINE_PREFIX (made by wine_prefix.sh, without
# a Z: drive) and run there from C:\orvane\bin, so it sees nothing of this system's files. Without
# ORVANE_WINE_PREFIX a prefix is made for this one run and removed after it.
# Beside it runs tests/support/host_broker.py, which starts the test servers and runs 7zz on this side
# for it (on its paths on C: only); the program finds it through ORVANE_TEST_BROKER and
# ORVANE_TEST_BROKER_TOKEN. The broker, and whatever it started, ends with the program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
shift
own_prefix=
broker_pid=
finish() {
  if [ -n "$broker_pid" ]; then
    kill "$broker_pid" 2>/dev/null || true
    wait "$broker_pid" 2>/dev/null || true
  fi
  if [ -n "$own_prefix" ]; then
    WINEPREFIX=$own_prefix wineserver --kill 2>/dev/null || true
    rm -rf "$own_prefix"
  fi
}
trap finish EXIT
if [ -z "${ORVANE_WINE_PREFIX:-}" ]; then
  ORVANE_WINE_PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/orvane-wine.XXXXXX")
  own_prefix=$ORVANE_WINE_PREFIX
  "$here/wine_prefix.sh" "$ORVANE_WINE_PREFIX"
fi
export WINEPREFIX=$ORVANE_WINE_PREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
# Debian's interpreter starts faster than a version-manager shim found first on the PATH
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
coproc broker { exec "$python" "$here/../../tests/support/host_broker.py" "$WINEPREFIX"; }
broker_pid=$broker_PID
broker_port= broker_token=
read -r -t 10 -u "${broker[0]}" broker_port broker_token || true
if [ -z "$broker_token" ]; then
  echo "wine_run: the host broker did not start" >&2
  exit 1
fi
export ORVANE_TEST_BROKER=127.0.0.1:$broker_port ORVANE_TEST_BROKER_TOKEN=$broker_token
bin=$WINEPREFIX/drive_c/orvane/bin
mkdir -p "$bin"
name=$(basename "$program")
# a copy of its own per run: tests of one program run side by side
copy=$(mktemp "$bin/${name%.exe}.XXXXXX")
mv "$copy" "$copy.exe"
copy=$copy.exe
cp "$program" "$copy"
cd "$WINEPREFIX/drive_c"
status=0
# the C runtime ends lines with CR LF on a console; CTest and GoogleTest's list parser read LF
wine "C:\\orvane\\bin\\$(basename "$copy")" "$@" | tr -d '\r' || status=$?
rm -f "$copy"
exit $status
