#!/usr/bin/env bash
# Every C++ source and header of the project is as clang-format leaves it (rules in .clang-format).
#   format_check.sh <project root> [clang-format program]
# In a git checkout the files are the tracked ones plus new ones not ignored; elsewhere (a source
# tarball) every *.cpp and *.h outside build folders. Exits 77 when there is no clang-format.
set -euo pipefail
root=$(cd "$1" && pwd)
formatter=${2:-clang-format}
command -v "$formatter" >/dev/null || { echo "SKIP: $formatter is not installed"; exit 77; }
cd "$root"

files=()
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  while IFS= read -r -d '' f; do
    [ -f "$f" ] && files+=("$f") # a file deleted but not yet staged is still listed
  done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  # build folders: ./build* as ./run makes them, and any other folder holding a CMake cache
  while IFS= read -r -d '' f; do files+=("$f"); done < <(
    find . -mindepth 1 -type d \( -name .git -o -path './build*' -o -exec test -e '{}/CMakeCache.txt' ';' \) \
      -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
[ ${#files[@]} -gt 0 ] || { echo "no C++ files found under $root"; exit 1; }

# one run over all files: starting the formatter once per file costs more than the formatting
report=$("$formatter" --dry-run --Werror "${files[@]}" 2>&1) && { echo "${#files[@]} files formatted"; exit 0; }
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" |
  sed 's|^\./||' | sort -u)
if [ ${#unformatted[@]} -eq 0 ]; then
  echo "$formatter failed:"
  head -n 20 <<<"$report"
  exit 1
fi
echo "${#unformatted[@]} of ${#files[@]} files are not formatted; fix them with: $formatter -i <file>"
printf '  %s\n' "${unformatted[@]}"
echo "the first differences:"
head -n 12 <<<"$report"
exit 1
