#!/usr/bin/env bash
# Sets up, builds and runs every test; the editor and bundle tests get a virtual X display.
# Then builds the processor, editor and update-check tests again with AddressSanitizer, so
# that a dialog or an update check outliving its editor can never touch freed memory unseen.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

sanitized="engine_tests processor_tests editor_tests update_tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILVEN_SANITIZE=address \
      -DQUILVEN_BUILD_BENCHMARKS=OFF > /dev/null
# shellcheck disable=SC2086
cmake --build build-asan -j "$(nproc)" --target $sanitized

display=(xvfb-run -a -s "-screen 0 1280x1024x24")
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    "${display[@]}" ctest --test-dir build-asan --output-on-failure -L "${sanitized// /|}"
"${display[@]}" ctest --test-dir build --output-on-failure "$@"

# Windows: the cross-built bundle, tools and installer under Wine, compared with the build above.
bash scripts/test-windows.sh
