#!/usr/bin/env bash
# Cross-builds Quilven for Windows x64 on Debian, in build-win/: the VST3 bundle, the render and
# snapshot tools, and in build-win/dist the installer and a zip of the bundle. Installs what it
# needs first (scripts/setup-windows.sh). Extra arguments are more targets to build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-windows.sh

cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake -DQUILVEN_MINGW_PREFIX="$PWD/build-win/libs/prefix" \
      -DQUILVEN_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build build-win -j "$(nproc)" --target Quilven_VST3 quilven-render quilven-snapshot windows_packages "$@"

echo "Windows installer and zip: $PWD/build-win/dist"
ls -l build-win/dist
