#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build and the tests need. Safe to run
# again: only packages that are missing are installed.
#   install-deps.sh          what the build, the demo and the test suite need
#   install-deps.sh test     also Ardour, a real host for the test suite (a
#                            whole DAW: only "make test" asks for it)
#   install-deps.sh proof    also clang 22 for the real-time sanitizer check
#                            (Debian 12 has it from bookworm-security)
#   install-deps.sh windows  also MinGW-w64, NSIS and Wine for make windows and
#                            make test-windows
#   install-deps.sh peers    also the instruments make bench-peers measures ours
#                            against (run only, for timing)
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache make patch
  juce-modules-source
  libgtest-dev libbenchmark-dev
  fonts-dejavu-core
  lilv-utils liblilv-dev lv2-dev sordi
  xvfb xauth
  libasound2-dev libjack-jackd2-dev
  jackd2 jalv x11-utils
  desktop-file-utils
)

if [ "${1:-}" = "test" ]; then
  packages+=(ardour)
fi

if [ "${1:-}" = "proof" ]; then
  packages+=(clang-22 libclang-rt-22-dev llvm-22)
fi

# The Windows cross-build and its tests under Wine (make windows, make
# test-windows): MinGW-w64, zlib for it, dpkg-source for the image libraries
# built from Debian's sources, NSIS for the installer, Wine.
if [ "${1:-}" = "windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev nsis wine64)
fi

if [ "${1:-}" = "peers" ]; then
  packages+=(synthv1-lv2 zynaddsubfx-lv2)
fi

missing=()
for p in "${packages[@]}"; do
  # A package waiting for its triggers to run is installed all the same.
  if ! dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qxE "installed|triggers-pending|triggers-awaited"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable realtime scheduling for the audio group; the
# answer is given up front so that the install never stops to ask. "false"
# leaves the system's limits alone.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
