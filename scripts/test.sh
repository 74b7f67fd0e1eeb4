#!/usr/bin/env bash
# Sets up, builds and runs every test; the editor and bundle tests get a virtual X display.
# Then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, built with
# clang so that the same build (with coverage) serves the state fuzzers, which run next for a
# bounded time; the concurrency tests under ThreadSanitizer; and last the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

display=(xvfb-run -a -s "-screen 0 1280x1024x24")
"${display[@]}" ctest --test-dir build --output-on-failure "$@"

clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
       -DQUILVEN_BUILD_BENCHMARKS=OFF)

cmake -S . -B build-san -G Ninja "${clang[@]}" -DQUILVEN_SANITIZE=fuzzer-no-link,address,undefined \
      -DQUILVEN_BUILD_FUZZERS=ON > /dev/null
cmake --build build-san -j "$(nproc)"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "${display[@]}" ctest --test-dir build-san --output-on-failure
bash scripts/fuzz.sh build-san

cmake -S . -B build-tsan -G Ninja "${clang[@]}" -DQUILVEN_SANITIZE=thread > /dev/null
cmake --build build-tsan -j "$(nproc)" --target concurrency_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    "${display[@]}" ctest --test-dir build-tsan --output-on-failure -L concurrency_tests

# Windows: the cross-built bundle, tools and installer under Wine, compared with the build above.
bash scripts/test-windows.sh
