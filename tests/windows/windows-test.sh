#!/usr/bin/env bash
# The Windows build under Wine, in a Wine prefix of its own:
#  - the unit tests;
#  - Steinberg's validator (its Windows build) on the cross-built VST3;
#  - the installer run silently: the VST3 where Windows hosts look, the app
#    with its Start-menu entry and uninstaller, the uninstall entry; the
#    installed VST3 validated again;
#  - the uninstaller run silently: exactly those files and the entry gone, a
#    file of someone else's beside them kept.
#
#   windows-test.sh OUT_DIR VALIDATORS_DIR UNIT_TESTS_EXE
set -u
out=$(realpath "$1")
validator="$2/windows/vst3-validator.exe"
unit_tests=$(realpath "$3")
wine=/usr/lib/wine/wine64

wineserver=/usr/lib/wine/wineserver64
for needed in "$wine" "$wineserver" "$validator"; do
  [ -e "$needed" ] || { echo "skipped: $needed is missing (scripts/install-deps.sh windows)"; exit 77; }
done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d)
trap '"$wineserver" -k 2> /dev/null; rm -rf "$WINEPREFIX"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# One wineserver for the whole run; the prefix is made before anything times.
"$wine" wineboot --init > /dev/null 2>&1
"$wineserver" -w

# Wine has none of the fonts every Windows has; the editor's (Verdana, and
# Lucida Console for the monospaced captions) are mapped to DejaVu's. That a
# monospaced face is really monospaced is not checked here: Wine still
# resolves Lucida Console's bold cut to a proportional face.
for font in "Lucida Console|DejaVu Sans Mono" "Verdana|DejaVu Sans"; do
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${font%%|*}" /d "${font#*|}" /f > /dev/null 2>&1
done
"$wineserver" -w

unit_log=$("$wine" "$unit_tests" --gtest_brief=1 --gtest_filter=-Theme.FontsResolveToRealTypefacesThatDrawText 2>&1 | tr -d '\r')
echo "$unit_log" | grep -E "^\[(==========|  PASSED  |  FAILED  )\]" | sed 's/^/  unit tests: /'
echo "$unit_log" | grep -qE "^\[  PASSED  \] [0-9]+ tests\.$" && ! echo "$unit_log" | grep -q "^\[  FAILED  \]" \
  || { echo "$unit_log" | grep -A8 "Failure" | head -60; fail "unit tests under Wine"; }

validate() {
  local report
  report=$("$wine" "$validator" -e "$1" 2>&1 | tr -d '\r')
  echo "$report" | grep -E "^Result:" | sed "s|^|  $2: |"
  echo "$report" | grep -qE "^Result: [0-9]+ tests passed, 0 tests failed" || { echo "$report" | tail -30; fail "$2 does not validate"; }
}

validate "Z:$out/KOLT ZEPH.vst3" "the built VST3"

setup=$(ls "$out"/KOLT-ZEPH-*-win64-setup.exe 2> /dev/null | head -1)
[ -n "$setup" ] || { fail "no installer in $out"; exit 1; }

c="$WINEPREFIX/drive_c"
vst3="$c/Program Files/Common Files/VST3/KOLT ZEPH.vst3"
app="$c/Program Files/KOLT ZEPH"
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/KOLT ZEPH.lnk"
installed=("$vst3/Contents/x86_64-win/KOLT ZEPH.vst3" "$app/KOLT ZEPH.exe" "$app/Uninstall.exe" "$menu")

# Someone else's plug-in beside ours.
mkdir -p "$c/Program Files/Common Files/VST3/Other.vst3"
echo kept > "$c/Program Files/Common Files/VST3/Other.vst3/file"

"$wine" "Z:$setup" /S
"$wineserver" -w
for file in "${installed[@]}"; do
  [ -f "$file" ] || fail "the installer did not lay down ${file#$c/}"
done
cmp -s "$vst3/Contents/x86_64-win/KOLT ZEPH.vst3" "$out/KOLT ZEPH.vst3/Contents/x86_64-win/KOLT ZEPH.vst3" \
  || fail "the installed VST3 is not the built one"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KOLT ZEPH'
"$wine" reg query "$key" /v QuietUninstallString 2> /dev/null | tr -d '\r' | grep -q 'Uninstall.exe" /S' \
  || fail "no uninstall entry in the registry"
validate 'C:\Program Files\Common Files\VST3\KOLT ZEPH.vst3' "the installed VST3"

"$wine" 'C:\Program Files\KOLT ZEPH\Uninstall.exe' /S
"$wineserver" -w
for file in "${installed[@]}"; do
  [ ! -e "$file" ] || fail "the uninstaller left ${file#$c/}"
done
[ ! -e "$vst3" ] && [ ! -e "$app" ] || fail "the uninstaller left a folder of ours"
"$wine" reg query "$key" > /dev/null 2>&1 && fail "the uninstall entry is still in the registry"
[ "$(cat "$c/Program Files/Common Files/VST3/Other.vst3/file" 2> /dev/null)" = kept ] || fail "the uninstaller touched another plug-in"

[ $status -eq 0 ] && echo "PASS: the unit tests pass, the Windows VST3 validates, installs and uninstalls silently under Wine"
exit $status
