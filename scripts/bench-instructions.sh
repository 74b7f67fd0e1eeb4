#!/usr/bin/env bash
# Instructions (valgrind's callgrind), which unlike the time stay the same from run to run on a
# shared machine: per stereo frame for the engine before the speed work and now, the processor and
# the bundle, over the benchmarks' ten seconds of the demo mix (48 kHz, default settings, blocks of
# 512); per full paint for the editor at 200 %. Needs the benchmarks built (scripts/bench.sh) and
# valgrind. An older build's benchmark executable may be given instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bench="${1:-build/benchmarks/quilven_benchmarks}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# instructions <benchmark> <function whose calls are counted> <frames per iteration>
instructions()
{
    bash scripts/with-display.sh valgrind --tool=callgrind "--toggle-collect=$2" --callgrind-out-file="$work/out" \
        "$bench" --benchmark_filter="^$1\$" --benchmark_min_time=0.000001 > "$work/log" 2>&1
    local iterations total
    iterations=$(sed 's/\x1b\[[0-9;]*m//g' "$work/log" | awk -v name="$1" '$1 == name { print $(NF - 2) }')
    total=$(awk '/Collected :/ { print $NF }' "$work/log")
    printf '  %-24s %8.1f\n' "$1" "$(echo "$total / ($iterations * $3)" | bc -l)"
}

# paint <benchmark> <scale>: the instructions of one paint, from a run of one paint and a run of
# many, so that the first paint's decoding of the pictures drops out.
paint()
{
    local counts=()

    for minTime in 0.000001 1; do
        bash scripts/with-display.sh valgrind --tool=callgrind "--toggle-collect=(anonymous namespace)::$1(benchmark::State&, float)" \
            --callgrind-out-file="$work/out" "$bench" --benchmark_filter="^$1/$2\$" --benchmark_min_time=$minTime > "$work/log" 2>&1
        counts+=("$(sed 's/\x1b\[[0-9;]*m//g' "$work/log" | awk -v name="$1/$2" '$1 == name { print $NF }')")
        counts+=("$(awk '/Collected :/ { print $NF }' "$work/log")")
    done

    printf '  %-24s %8.2f M\n' "$1/$2" "$(echo "(${counts[3]} - ${counts[1]}) / (${counts[2]} - ${counts[0]}) / 1000000" | bc -l)"
}

frames=$(( 480000 / 512 * 512 ))
echo "instructions per stereo frame ($bench)"

if nm -C "$bench" | grep 'BaselineEngine::DoProcess' > /dev/null; then
    instructions EngineBaseline 'BaselineEngine::DoProcess(*' 480000
    instructions EngineBlocks 'CDSP::process(*' "$frames"
fi

instructions EngineDoProcess 'CDSP::DoProcess(*' 480000
instructions ProcessorProcessBlock 'QuilvenAudioProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&)' "$frames"
instructions BundleProcessBlock 'juce::VST3PluginInstance::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&)' "$frames"

echo "instructions per paint"
paint EditorPaint 2x
paint EditorPaintWhileAutomated 2x
