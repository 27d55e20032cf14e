#!/usr/bin/env bash
# Builds, for the Windows cross-build, the two image libraries Debian's JUCE
# uses in place of its own copies (libpng and libjpeg), statically with
# MinGW-w64, from Debian's own source packages. apt reads the source lists
# from a configuration of this build's own; the system's apt setup is left
# alone. zlib comes from Debian's libz-mingw-w64-dev.
#
#   windows-deps.sh PREFIX        installs include/ and lib/ under PREFIX
set -euo pipefail
prefix=$(realpath -m "$1")
[ -f "$prefix/.complete" ] && exit 0

work="$prefix/.work"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"

cat > "$work/apt/sources.list" <<SOURCES
deb-src http://deb.debian.org/debian bookworm main
SOURCES
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o Debug::NoLocking=1
             -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" -qq update
(cd "$work/src" && apt-get "${apt_options[@]}" -qq source libpng1.6 libjpeg-turbo > /dev/null)

toolchain="$(cd "$(dirname "$0")/.." && pwd)/cmake/toolchains/mingw-w64-x86_64.cmake"
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix"
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON)

jpeg_src=$(find "$work/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
cmake -S "$jpeg_src" -B "$work/jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
      -DWITH_TURBOJPEG=OFF > /dev/null
cmake --build "$work/jpeg" --target install > /dev/null
# JUCE's loader wants the library's internal header too, and declares
# libjpeg's boolean inside its own namespace: the typedef must not depend on
# what a Windows header defined first.
cp "$jpeg_src/jpegint.h" "$prefix/include/"
sed -i "s/^#ifndef __RPCNDR_H__.*/#if 1/" "$prefix/include/jconfig.h"

png_src=$(find "$work/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)
cmake -S "$png_src" -B "$work/png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
      -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
      -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include > /dev/null
cmake --build "$work/png" --target install > /dev/null

rm -rf "$work"
touch "$prefix/.complete"
