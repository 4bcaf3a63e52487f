#!/usr/bin/env bash
# packaging/windows/wine_prefix.sh <folder>: makes a fresh Wine prefix in <folder> (which must be empty or
# missing) that cannot reach this system's files: the drives but C: (Z: is the whole file system) and
# the devices are removed, and the user folders that Wine links into the home folder become plain folders of the prefix.
set -euo pipefail
prefix=$1
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
wineboot --init >/dev/null 2>&1
wineserver --wait
# every drive but C: (Z: is the whole file system) and the serial and parallel ports' devices
find "$prefix/dosdevices" -mindepth 1 -maxdepth 1 ! -name c: -exec rm -f {} +
# Desktop, Documents and the like link to the home folder's; each becomes a folder of the prefix
find "$prefix/drive_c/users" -type l | while read -r link; do
  rm "$link"
  mkdir -p "$link"
done
if [ -e "$prefix/dosdevices/z:" ] || find "$prefix/dosdevices" "$prefix/drive_c" -type l -lname '/*' \
  ! -lname "$prefix/*" | grep -q .; then
  echo "wine_prefix: $prefix still reaches outside itself" >&2
  exit 1
fi
