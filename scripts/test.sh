#!/usr/bin/env bash
# Sets up, builds and runs every test; the editor and bundle tests get a virtual X display. The
# Linux packages are built and checked (lintian, then both bundles loaded from the unpacked ones).
# Then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, built with
# clang so that the same build (with coverage) serves the state fuzzers, which replay every kept
# case and fuzz a fixed number of runs from a fixed seed; the concurrency tests under
# ThreadSanitizer; and last the Windows build under Wine. Each stage reports its time.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() {
  local name=$1 started=$SECONDS
  shift
  "$@"
  echo "test: $name took $((SECONDS - started)) s"
}

stage setup bash scripts/setup.sh
stage build bash scripts/build.sh
stage tests bash scripts/with-display.sh ctest --test-dir build --output-on-failure "$@"
stage packages bash scripts/check-packages.sh build

source scripts/sanitizer-options.sh
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
       -DQUILVEN_BUILD_BENCHMARKS=OFF)

cmake -S . -B build-san -G Ninja "${clang[@]}" -DQUILVEN_SANITIZE=fuzzer-no-link,address,undefined \
      -DQUILVEN_BUILD_FUZZERS=ON > /dev/null
stage "sanitized build" cmake --build build-san -j "$(nproc)"
stage "sanitized tests" bash scripts/with-display.sh ctest --test-dir build-san --output-on-failure
stage fuzzing bash scripts/fuzz.sh --gate build-san

cmake -S . -B build-tsan -G Ninja "${clang[@]}" -DQUILVEN_SANITIZE=thread > /dev/null
stage "thread-sanitized build" cmake --build build-tsan -j "$(nproc)" --target concurrency_tests
stage "thread-sanitized tests" bash scripts/with-display.sh ctest --test-dir build-tsan --output-on-failure -L concurrency_tests

# Windows: the cross-built bundle, tools and installer under Wine, compared with the build above.
stage windows bash scripts/test-windows.sh
