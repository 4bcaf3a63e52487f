#!/usr/bin/env bash
# Builds the Windows build's libraries from Debian's source packages into a cache folder outside the checkout:
#   packaging/windows/deps.sh        builds what is missing, then prints the prefixes, separated by ";"
# Each library goes to a prefix of its own, named by a hash of its recipe (the function below that builds
# it), its source version, the toolchain file and the prefixes it builds on: a changed recipe or version
# builds that library and those above it anew, and an unchanged one is reused. The time of each step is
# noted in <cache>/times.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=${ORVANE_WINDOWS_JOBS:-8}
triple=x86_64-w64-mingw32

# the source packages (bookworm) and the versions built; apt-get source fetches exactly these
declare -A version=(
  [xz-utils]=5.4.1-1+deb12u1
  [zlib]=1:1.2.13.dfsg-1
  [bzip2]=1.0.8-5
  [libzstd]=1.5.4+dfsg2-5
  [openssl]=3.0.20-1~deb12u2
  [libarchive]=3.6.2-1+deb12u4
  [curl]=7.88.1-10+deb12u15
  [libisal]=2.30.0-5
  [googletest]=1.12.1-0.2
  [qt6-base]=6.4.2+dfsg-10
)

cache=${XDG_CACHE_HOME:-$HOME/.cache}/orvane-windows
work=$cache/work
mkdir -p "$work/src"
prefixes=()
prefix=

step() { # <source package> <recipe function> [prefixes it builds on...]: the library's prefix, built once
  local package=$1 recipe=$2
  local key
  key=$( (declare -f "$recipe" cmake_lib; cat "$here/mingw-toolchain.cmake"; echo "$package=${version[$package]}"
    printf '%s\n' "${@:3}") | sha256sum | cut -c1-16)
  prefix=$cache/$package-$key
  prefixes+=("$prefix")
  [ -e "$prefix/.done" ] && return 0
  local start=$SECONDS
  echo "windows deps: $package ${version[$package]}" >&2
  rm -rf "$prefix"
  mkdir -p "$prefix"
  # a subshell of its own, outside any || list, so that its first failing command ends it
  local status=0
  set +e
  (
    set -e
    ORVANE_WINDOWS_PREFIXES=$(IFS=';'; echo "${prefixes[*]}")
    export ORVANE_WINDOWS_PREFIXES
    fetch "$package"
    "$recipe"
  ) >"$work/$package.log" 2>&1
  status=$?
  set -e
  if [ $status -ne 0 ]; then
    echo "windows deps: $package failed, see $work/$package.log" >&2
    tail -30 "$work/$package.log" >&2
    exit 1
  fi
  printf '%s %s %ss (-j%s)\n' "$(date -u +%FT%TZ)" "$package" $((SECONDS - start)) "$jobs" >>"$cache/times.txt"
  touch "$prefix/.done"
  # the sources and the build tree are of no further use (a Qt build tree is some gigabytes)
  rm -rf "$work/src/$package" "$work"/build-*
}

apt_options() {
  echo -o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" -o APT::Sandbox::User=root
}

fetch() { # <source package>: unpacked under $work/src, at the version named above
  local package=$1
  rm -rf "$work/src/$package"
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src/$package"
  if [ ! -e "$work/apt/sources.list" ]; then
    # a deb-src entry of the build's own, so that the system's apt configuration stays as it is
    printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s\n' \
      "http://deb.debian.org/debian bookworm main" "http://deb.debian.org/debian-security bookworm-security main" \
      >"$work/apt/sources.list.new"
    mv "$work/apt/sources.list.new" "$work/apt/sources.list"
    # shellcheck disable=SC2046
    apt-get $(apt_options) update -qq
  fi
  cd "$work/src/$package"
  # shellcheck disable=SC2046
  apt-get $(apt_options) source -qq "$package=${version[$package]}"
}

srcdir() { # <source package>: the unpacked folder
  find "$work/src/$1" -maxdepth 1 -mindepth 1 -type d | head -1
}

cmake_lib() { # <source folder> <build folder> <options...>
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$(IFS=';'; echo "${prefixes[*]}")" -DBUILD_SHARED_LIBS=OFF "${@:3}"
  cmake --build "$2" -j"$jobs"
  cmake --install "$2"
}

build_xz() {
  cmake_lib "$(srcdir xz-utils)" "$work/build-xz" -DBUILD_TESTING=OFF
  # its CMake build writes no pkg-config file, which the launcher's build looks for
  mkdir -p "$prefix/lib/pkgconfig"
  printf '%s\n' "prefix=$prefix" 'Name: liblzma' 'Description: LZMA compression library' \
    "Version: ${version[xz-utils]%%-*}" 'Libs: -L${prefix}/lib -llzma' 'Cflags: -I${prefix}/include -DLZMA_API_STATIC' \
    >"$prefix/lib/pkgconfig/liblzma.pc"
}

# zlib and bzip2 for the archives packed with Deflate or BZip2 (7z allows both); each from its own makefile
build_zlib() {
  cd "$(srcdir zlib)"
  # Debian's source has no win32 makefile: its configure, for the cross compiler, static only
  CHOST=$triple CC=$triple-gcc-posix AR=$triple-ar RANLIB=$triple-ranlib ./configure --static --prefix="$prefix"
  make -j"$jobs" libz.a
  mkdir -p "$prefix/lib" "$prefix/include"
  cp libz.a "$prefix/lib/"
  cp zlib.h zconf.h "$prefix/include/"
}
build_bzip2() {
  cd "$(srcdir bzip2)"
  make -j"$jobs" CC=$triple-gcc-posix AR=$triple-ar RANLIB=$triple-ranlib libbz2.a
  mkdir -p "$prefix/lib" "$prefix/include"
  cp libbz2.a "$prefix/lib/"
  cp bzlib.h "$prefix/include/"
}
build_zstd() {
  cmake_lib "$(srcdir libzstd)/build/cmake" "$work/build-zstd" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF \
    -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=ON
}

build_openssl() {
  # libcrypto only: SHA-256 and Ed25519; the network's TLS is the system's (Schannel)
  local src
  src=$(srcdir openssl)
  rm -rf "$work/build-openssl" && mkdir -p "$work/build-openssl" && cd "$work/build-openssl"
  "$src/Configure" mingw64 --cross-compile-prefix=$triple- --prefix="$prefix" --libdir=lib no-shared no-tests \
    no-engine no-module no-legacy
  make -j"$jobs" build_libs
  make install_dev
}

build_libarchive() {
  cmake_lib "$(srcdir libarchive)" "$work/build-libarchive" -DENABLE_LZMA=ON -DENABLE_ZSTD=ON -DENABLE_ZLIB=ON \
    -DENABLE_BZip2=ON -DENABLE_LZ4=OFF -DENABLE_OPENSSL=OFF -DENABLE_CNG=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF \
    -DENABLE_LIBB2=OFF -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF \
    -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_WERROR=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_LZO=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_NETTLE=OFF -DZLIB_WINAPI_EXITCODE=1 -DZLIB_WINAPI_EXITCODE__TRYRUN_OUTPUT=
  # (the answer of its test program that a cross build cannot run: the static zlib is not built with
  # ZLIB_WINAPI)
}

build_curl() {
  # TLS through Schannel, the system's certificate store
  cmake_lib "$(srcdir curl)" "$work/build-curl" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_DISABLE_LDAP=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_STATICLIB=ON \
    -DENABLE_UNICODE=ON
}

build_isal() {
  local src
  src=$(srcdir libisal)
  cd "$src"
  # its own makefile's MinGW mode; the library only, without the test programs
  make -f Makefile.unx -j"$jobs" arch=mingw CC=$triple-gcc-posix AR=$triple-ar AS=nasm lib
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include/isa-l"
  cp bin/isa-l.a "$prefix/lib/libisal.a"
  printf '%s\n' "prefix=$prefix" 'Name: libisal' 'Description: Intelligent Storage Acceleration Library' \
    "Version: ${version[libisal]%%-*}" 'Libs: -L${prefix}/lib -lisal' 'Cflags: -I${prefix}/include' \
    >"$prefix/lib/pkgconfig/libisal.pc"
  cp include/*.h "$prefix/include/isa-l/"
  cp isa-l.h "$prefix/include/" 2>/dev/null || true
}

build_qtbase() {
  # a static Qt: the launcher replaces itself as one file, which a running launcher's DLLs would not allow
  local src
  src=$(srcdir qt6-base)
  rm -rf "$work/build-qtbase" && mkdir -p "$work/build-qtbase" && cd "$work/build-qtbase"
  "$src/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr -static -release \
    -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-openssl -schannel -no-glib \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -no-zstd -no-feature-sql -no-feature-printsupport \
    -no-feature-tabletevent -no-feature-androiddeployqt -no-feature-vulkan -no-feature-concurrent \
    -- -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  cmake --build . -j"$jobs"
  cmake --install .
}

build_googletest() {
  cmake_lib "$(srcdir googletest)" "$work/build-googletest" -Dgtest_disable_pthreads=OFF
}

step xz-utils build_xz
xz=$prefix
step libzstd build_zstd
zstd=$prefix
step zlib build_zlib
zlib=$prefix
step bzip2 build_bzip2
bzip2=$prefix
step openssl build_openssl
step libarchive build_libarchive "$xz" "$zstd" "$zlib" "$bzip2"
step curl build_curl
step libisal build_isal
step googletest build_googletest
step qt6-base build_qtbase
(IFS=';'; echo "${prefixes[*]}")
