#!/usr/bin/env bash
# Fuzzes the saved state: the envelope checks in front of the framework's wrapper (in process),
# the processor's setStateInformation, and the built bundle's setState with the controller's
# setComponentState and setState. Uses the instrumented clang build that scripts/test.sh makes.
#
#   scripts/fuzz.sh [build]          explore: a random seed, FUZZ_SECONDS per target (default 600),
#                                    the working corpus kept in <build>/fuzz-corpus between runs
#   scripts/fuzz.sh --gate [build]   what the tests run: every kept case and the kept corpus
#                                    replayed, then a fixed number of runs from a fixed seed, from
#                                    an empty working corpus: the same result on every run
#
# The default build is build-san. A crash, a sanitizer report, a hang or a failed check stops the
# run with the input saved under <build>/fuzz-findings; it belongs, with its fix, among the kept
# cases (tests/bundle/states/ or the processor's state tests). Inputs worth keeping for every
# run go into tests/fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

gate=false
if [ "${1:-}" = "--gate" ]; then gate=true; shift; fi
build=${1:-build-san}

targets=(envelope processor bundle)
cmake --build "$build" -j "$(nproc)" --target quilven-fuzz-seeds \
    "${targets[@]/%/_state_fuzzer}"

source scripts/sanitizer-options.sh

seeds="$build/fuzz-seeds"
findings="$build/fuzz-findings"
rm -rf "$seeds"
"$build/tests/fuzz/quilven-fuzz-seeds" "$seeds/processor" "$seeds/bundle"

# What each target starts from besides the seeds: the saved states kept as regression cases.
declare -A seedsOf=([envelope]=bundle [processor]=processor [bundle]=bundle)
declare -A keptCasesOf=([envelope]=tests/bundle/states [processor]="" [bundle]=tests/bundle/states)
# Runs for the gate: each target's share of a few minutes on two cores. The bundle only replays:
# the module runs a message thread of its own whose timers add coverage at moments the clock
# decides, so that mutating from a fixed seed would still take another path on every run. Its
# kept corpus holds what fuzzing it found (merged from a run of 300,000); the envelope checks it
# guards are fuzzed in process above.
declare -A gateRunsOf=([envelope]=10000000 [processor]=1000000 [bundle]=0)

for target in "${targets[@]}"; do
  kept=tests/fuzz/corpus/$target
  mkdir -p "$findings/$target"
  if $gate; then
    working="$build/fuzz-gate/$target"
    rm -rf "$working"
    # No reloading of the working corpus, which libFuzzer otherwise does on a clock, and no
    # address randomisation: values the target compares (pointers among them) feed the
    # mutations, so that different addresses would take each run elsewhere.
    mode=(-seed=1 -runs="${gateRunsOf[$target]}" -reload=0)
    launch=(setarch "$(uname -m)" -R)
    echo "fuzz: $target state, kept inputs and ${gateRunsOf[$target]} runs from seed 1"
  else
    working="$build/fuzz-corpus/$target"
    mode=(-max_total_time="${FUZZ_SECONDS:-600}")
    launch=()
    echo "fuzz: $target state for ${FUZZ_SECONDS:-600}s"
  fi
  mkdir -p "$working" "$kept"
  inputs=("$working" "$seeds/${seedsOf[$target]}" "$kept")
  [ -n "${keptCasesOf[$target]}" ] && inputs+=("${keptCasesOf[$target]}")

  # A hang shows as an input still running after a minute; the slowest kept state takes well
  # under a second.
  if ! "${launch[@]}" "$build/tests/fuzz/${target}_state_fuzzer" "${mode[@]}" -timeout=60 -max_len=8192 \
         -dict=tests/fuzz/state.dict -artifact_prefix="$findings/$target/" -print_final_stats=1 \
         "${inputs[@]}" 2>&1 | grep -Ev '^"|^######' | tail -n 25; then
    echo "fuzz: $target finding saved in $findings/$target"
    exit 1
  fi
done
