#!/usr/bin/env bash
# Fuzzes the processor's setStateInformation and the built bundle's setState for a bounded time
# each (FUZZ_SECONDS, default 120), starting from seeds the built plug-in writes. Uses the
# instrumented clang build that scripts/test.sh makes (default build-san). A crash, a sanitizer
# report, an input taking over 10 s or a failed check stops the run with the input saved
# under <build>/fuzz-findings; keep it as a case in the state tests.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-san}
seconds=${FUZZ_SECONDS:-120}

cmake --build "$build" -j "$(nproc)" --target processor_state_fuzzer bundle_state_fuzzer quilven-fuzz-seeds

# As in the sanitized test pass: the update checks' registry lives until the process ends.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

corpus="$build/fuzz-corpus"
findings="$build/fuzz-findings"
"$build/tests/fuzz/quilven-fuzz-seeds" "$corpus/seeds/processor" "$corpus/seeds/bundle"

for target in processor bundle; do
  mkdir -p "$corpus/$target" "$findings/$target"
  echo "fuzz: $target state for ${seconds}s"
  if ! "$build/tests/fuzz/${target}_state_fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
         -dict=tests/fuzz/state.dict -artifact_prefix="$findings/$target/" -print_final_stats=1 \
         "$corpus/$target" "$corpus/seeds/$target" 2>&1 | tail -n 40; then
    echo "fuzz: $target finding saved in $findings/$target"
    exit 1
  fi
done
