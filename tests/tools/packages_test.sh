#!/usr/bin/env bash
# Builds the packages from a build folder into a temporary one and inspects them: the files each
# holds (dpkg-deb -c, tar), their control fields, and lintian, which must report no error.
# Usage: packages_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
maintainer="Orvane Packager <packager@example.org>"
fail() { echo "FAIL: $*" >&2; exit 1; }

# without a maintainer there are no packages
if cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/none" -D CPACK_DEBIAN_PACKAGE_MAINTAINER= \
    >"$work/none.log" 2>&1; then
  fail "packages were built without a maintainer"
fi
grep -q "Set the packages' maintainer" "$work/none.log" || { cat "$work/none.log"; fail "no word on the maintainer"; }

cpack --config "$build/CPackConfig.cmake" -G "DEB;TGZ" -B "$work/out" \
  -D CPACK_DEBIAN_PACKAGE_MAINTAINER="$maintainer" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail cpack; }
cd "$work/out"
debs=(orvane_*_*.deb orvane-publish_*_*.deb)
tars=(orvane-[0-9]*.tar.gz orvane-publish-[0-9]*.tar.gz)
for f in "${debs[@]}" "${tars[@]}"; do [ -f "$f" ] || fail "missing package $f"; done

# what each package holds, one path a line without a leading "./"
listing() {
  case $1 in
    *.deb) dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||' ;;
    *) tar tzf "$1" ;;
  esac
}
for f in "${debs[@]}" "${tars[@]}"; do listing "$f" >"$work/$f.list"; done
# each package: a file it must hold (one a line: package, path)
while read -r package path; do
  grep -qx "$path" "$work/$package.list" || fail "$package lacks $path"
done <<LIST
${debs[0]} usr/lib/orvane/orvane
${debs[0]} usr/lib/orvane/orvane-script
${debs[0]} usr/lib/orvane/orvane.png
${debs[0]} usr/share/applications/orvane.desktop
${debs[0]} usr/share/icons/hicolor/256x256/apps/orvane.png
${debs[0]} usr/share/doc/orvane/copyright
${debs[0]} usr/share/doc/orvane/changelog.gz
${debs[1]} usr/bin/orvane-publish
${debs[1]} usr/share/man/man1/orvane-publish.1.gz
${debs[1]} usr/share/doc/orvane-publish/copyright
${debs[1]} usr/share/doc/orvane-publish/changelog.gz
${tars[1]} bin/orvane-publish
${tars[1]} share/man/man1/orvane-publish.1.gz
LIST
# the players' tarball: the launcher's files and the settings template, nothing else, no folder
[ "$(sort "$work/${tars[0]}.list" | tr '\n' ' ')" = "orvane orvane-script orvane.png updater.ini " ] ||
  fail "the players' tarball holds: $(tr '\n' ' ' <"$work/${tars[0]}.list")"
tar xzf "${tars[0]}" updater.ini
grep -q '^UpdatesUrl=' updater.ini || fail "updater.ini has no UpdatesUrl"
# the launcher's package holds no operator's tool and the other way round
if grep -q orvane-publish "$work/${debs[0]}.list"; then fail "${debs[0]} holds orvane-publish"; fi
if grep -q 'lib/orvane/' "$work/${debs[1]}.list"; then fail "${debs[1]} holds the launcher"; fi

[ "$(dpkg-deb -f "${debs[0]}" Maintainer)" = "$maintainer" ] || fail "maintainer of ${debs[0]}"
[ "$(dpkg-deb -f "${debs[1]}" Recommends)" = "7zip" ] || fail "${debs[1]} does not recommend 7zip"
[[ "$(dpkg-deb -f "${debs[1]}" Depends)" == *libcurl* ]] || fail "${debs[1]} depends on no libcurl"
[[ "$(dpkg-deb -f "${debs[0]}" Description)" == "game launcher and automatic updater"* ]] ||
  fail "synopsis of ${debs[0]}"

lintian --tag-display-limit 0 "${debs[@]}" >"$work/lintian.log" 2>&1 || true
if grep -q '^E: ' "$work/lintian.log"; then
  cat "$work/lintian.log"
  fail "lintian reports errors"
fi
echo "packages: ${debs[*]} ${tars[*]}; lintian: $(grep -c '^[WI]: ' "$work/lintian.log" || true) warnings and notes, no error"
