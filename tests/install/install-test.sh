#!/usr/bin/env bash
# Installs the build the three ways the README gives and checks what lands:
#  - system style, "cmake --install --prefix P", and staged with DESTDIR;
#  - for one user ("make install"'s script) into a HOME of its own, where the
#    installed bundles must load: lv2ls finds the URI, the host tests load the
#    installed VST3 and LV2, the desktop entry validates, the renderer runs;
#  - "make uninstall" then leaves that HOME exactly as it was.
#
#   install-test.sh SOURCE_DIR BUILD_DIR HOST_TESTS
set -u
source_dir=$1
build_dir=$2
host_tests=$3
uri="https://kolt.audio/plugins/zeph"

for tool in lv2ls desktop-file-validate; do
  if ! command -v "$tool" > /dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

expected_files="bin/kolt-zeph
bin/zeph-render
lib/lv2/KOLT ZEPH.lv2/manifest.ttl
lib/lv2/KOLT ZEPH.lv2/presets.ttl
lib/lv2/KOLT ZEPH.lv2/zeph.so
lib/lv2/KOLT ZEPH.lv2/zeph.ttl
lib/vst3/KOLT ZEPH.vst3/Contents/x86_64-linux/KOLT ZEPH.so
share/applications/audio.kolt.zeph.desktop
share/doc/kolt-zeph/LICENSE
share/icons/hicolor/scalable/apps/audio.kolt.zeph.svg
share/man/man1/zeph-render.1"

files_under() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

# System style, then staged for a package.
cmake --install "$build_dir" --prefix "$work/prefix" > /dev/null || fail "cmake --install --prefix"
[ "$(files_under "$work/prefix")" = "$expected_files" ] \
  || { fail "cmake --install --prefix laid down:"; files_under "$work/prefix"; }
DESTDIR="$work/stage" cmake --install "$build_dir" --prefix /usr > /dev/null || fail "cmake --install with DESTDIR"
[ "$(files_under "$work/stage/usr")" = "$expected_files" ] \
  || { fail "DESTDIR install laid down:"; files_under "$work/stage"; }

# For one user, in a HOME that already holds things of its own.
home="$work/home"
mkdir -p "$home/.lv2/other.lv2" "$home/.local/bin" "$home/.local/share/applications"
echo "# kept" > "$home/.lv2/other.lv2/manifest.ttl"
echo "kept" > "$home/.local/bin/other-tool"
before=$(cd "$home" && find . | LC_ALL=C sort)

env -u XDG_DATA_HOME HOME="$home" bash "$source_dir/scripts/user-install.sh" install "$build_dir" || fail "user install"
echo "The user install laid down:"
(cd "$home" && find . -type f | LC_ALL=C sort | sed 's|^\./|    ~/|')

LV2_PATH="$home/.lv2" lv2ls | grep -qxF "$uri" || fail "lv2ls does not find $uri in ~/.lv2"

desktop="$home/.local/share/applications/audio.kolt.zeph.desktop"
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$home/.local/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named '$icon' installed"
command=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$home/.local/bin/$command" ] || fail "the desktop entry runs '$command', which is not in ~/.local/bin"

if command -v man > /dev/null; then
  page=$(man -l "$home/.local/share/man/man1/zeph-render.1" 2> /dev/null)
  grep -q -- "--midi" <<< "$page" || fail "the man page does not render"
  # Every option the tool names in its help is in the man page.
  for option in $("$home/.local/bin/zeph-render" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option" <<< "$page" || fail "the man page lacks $option"
  done
fi

"$home/.local/bin/zeph-render" --rate 22050 -o "$work/render.wav" > /dev/null || fail "the installed zeph-render does not render"

"$host_tests" --vst3="$home/.vst3/KOLT ZEPH.vst3" --lv2="$home/.lv2/KOLT ZEPH.lv2" \
  --gtest_filter='*ListsTheThirteenParametersInOrder/*:*PlaysAChordWithFiniteNonSilentAudio/*' --gtest_brief=1 \
  || fail "the installed bundles do not load in the host tests"

env -u XDG_DATA_HOME HOME="$home" bash "$source_dir/scripts/user-install.sh" uninstall || fail "uninstall"
after=$(cd "$home" && find . | LC_ALL=C sort)
[ "$before" = "$after" ] || { fail "uninstall did not restore the HOME:"; diff <(echo "$before") <(echo "$after"); }
[ "$(cat "$home/.lv2/other.lv2/manifest.ttl")" = "# kept" ] || fail "uninstall touched another bundle"

# An install that fails half way (here ~/.lv2 is a file, not a folder)
# reports it and still records what it laid down, so uninstall removes it.
home="$work/home-blocked"
mkdir -p "$home"
touch "$home/.lv2"
before=$(cd "$home" && find . | LC_ALL=C sort)
if env -u XDG_DATA_HOME HOME="$home" bash "$source_dir/scripts/user-install.sh" install "$build_dir" > /dev/null 2>&1; then
  fail "an install into a blocked ~/.lv2 reported success"
fi
env -u XDG_DATA_HOME HOME="$home" bash "$source_dir/scripts/user-install.sh" uninstall > /dev/null || fail "uninstall after a failed install"
after=$(cd "$home" && find . | LC_ALL=C sort)
[ "$before" = "$after" ] || { fail "uninstall after a failed install did not restore the HOME:"; diff <(echo "$before") <(echo "$after"); }

exit $status
