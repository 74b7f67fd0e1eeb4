#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need, and any packages
# named as arguments (the Windows build's). Safe to re-run; works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  juce-modules-source
  libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev libasound2-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libflac-dev libvorbis-dev
  # loudness and true peak in the render tool
  libebur128-dev
  # the render tool's JSON report (header-only, also used by the Windows build)
  nlohmann-json3-dev
  libgtest-dev googletest libbenchmark-dev
  # instruction counts of the benchmarks (scripts/bench-instructions.sh)
  valgrind bc
  xvfb xauth
  # the sanitizer builds and the fuzzers (libFuzzer and the sanitizer runtimes of Debian's clang)
  clang libclang-rt-dev
  # the update server and its tests; the lettering of the render tool's plots
  python3 openssl fonts-dejavu-core
  # names in Chinese and Japanese in the plot titles
  fonts-droid-fallback
  # the LV2 plug-in: its headers, the validator (lv2_validate runs sord_validate), and lilv for
  # the tests' small LV2 host
  lv2-dev sordi liblilv-dev lilv-utils
  # the Linux packages' checks
  lintian
  # the artwork generator (tools/artwork) only
  python3-pil python3-numpy
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "setup: installed ${missing[*]}"
