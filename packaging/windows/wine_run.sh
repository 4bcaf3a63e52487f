#!/usr/bin/env bash
# packaging/windows/wine_run.sh <program.exe> [arguments...]: CTest's emulator for the Windows build. The
# program is copied into the Wine prefix named by ORVANE_WINE_PREFIX (made by wine_prefix.sh, without
# a Z: drive) and run there from C:\orvane\bin, so it sees nothing of this system's files. Without
# ORVANE_WINE_PREFIX a prefix is made for this one run and removed after it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
shift
if [ -z "${ORVANE_WINE_PREFIX:-}" ]; then
  ORVANE_WINE_PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/orvane-wine.XXXXXX")
  trap 'WINEPREFIX=$ORVANE_WINE_PREFIX wineserver --kill 2>/dev/null || true; rm -rf "$ORVANE_WINE_PREFIX"' EXIT
  "$here/wine_prefix.sh" "$ORVANE_WINE_PREFIX"
fi
export WINEPREFIX=$ORVANE_WINE_PREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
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
