#!/usr/bin/env bash
# Lays out what the Windows cross-build made, for musicians: the VST3
# bundle, the Standalone app, a zip of both, and the installer.
#
#   windows-package.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
root=$(cd "$(dirname "$0")/.." && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
artefacts="$build/KoltZeph_artefacts/Release"
[ -n "$version" ] && [ -f "$artefacts/Standalone/KOLT ZEPH.exe" ] || { echo "no Windows build in $build"; exit 1; }

rm -rf "$out"
mkdir -p "$out"
cp -r "$artefacts/VST3/KOLT ZEPH.vst3" "$out/"
cp "$artefacts/Standalone/KOLT ZEPH.exe" "$out/"
for binary in "$out/KOLT ZEPH.exe" "$out/KOLT ZEPH.vst3/Contents/x86_64-win/KOLT ZEPH.vst3"; do
  x86_64-w64-mingw32-strip "$binary"
done

(cd "$out" && cmake -E tar cf "KOLT-ZEPH-$version-win64.zip" --format=zip "KOLT ZEPH.vst3" "KOLT ZEPH.exe")
makensis -V2 -DVERSION="$version" -DSTAGE="$out" -DOUTFILE="$out/KOLT-ZEPH-$version-win64-setup.exe" \
  "$root/packaging/windows/installer.nsi"

echo "Windows:     $out"
ls -1 "$out" | sed 's/^/  /'
