// Speed of the plug-in at every level it is used, each beside a baseline from the same run.
// Run with scripts/bench.sh; the table at the end sums it up, from the medians of five runs.

#include "BundleHost.h"
#include "DemoMix.h"
#include "baseline/BaselineEngine.h"
#include "dsp/BandSplit.h"
#include "dsp/DSP.h"
#include "editor/EmbeddedImages.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/ReferenceGlue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <map>
#include <vector>

namespace
{
// Fixed at 48 kHz for every benchmark so the per-frame figures and the 1 % budget in main share
// one rate.
constexpr double rate = 48000.0;
// Block length shared by the block-wise engine, processor and bundle runs; 480000 frames of
// material give 937 whole blocks (479744 frames), so the last 256 frames are never processed
// there.
constexpr int blockSize = 512;

/** Ten seconds of the demo mix, the music-like material every benchmark runs over. */
const juce::AudioBuffer<float>& material()
{
    // Built once on first call and kept for the run: 10 s at 48 kHz is 480000 frames of two
    // channels, reused unchanged by every benchmark.
    static const auto mix = makeDemoMix (rate, 10.0);
    return mix;
}

// Reports a per-frame time rather than a per-iteration one. The counter's value is frames·1e-9; as
// an iteration-invariant rate it becomes frames·1e-9·iterations per second, and inverting gives
// seconds per (frames·1e-9), i.e. nanoseconds per frame: 480000 frames in 10 ms per iteration
// reads 20.8.
void reportPerFrame (benchmark::State& state, int64_t framesPerIteration)
{
    state.SetItemsProcessed (state.iterations() * framesPerIteration);
    state.counters["ns_per_frame"] = benchmark::Counter (
        (double) framesPerIteration * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Shared loop for the three sample-by-sample engines, so they differ only in the type and the two
// lambdas; the engine keeps its state from one iteration to the next, so only the first pass
// starts from reset.
template <typename Engine, typename Prepare, typename Process>
void runEngine (benchmark::State& state, Prepare prepare, Process process)
{
    const auto& mix = material();
    const float* left = mix.getReadPointer (0);
    const float* right = mix.getReadPointer (1);
    const int n = mix.getNumSamples();
    // Built and prepared before the timed loop, so construction and band-split setup are not in
    // the figure.
    Engine engine;
    prepare (engine);
    double outL = 0.0, outR = 0.0;

    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
            process (engine, left[i], right[i], &outL, &outR);

        // Reading both outputs once per pass keeps the optimiser from dropping the per-sample
        // calls whose results would otherwise go unused.
        benchmark::DoNotOptimize (outL);
        benchmark::DoNotOptimize (outR);
    }

    reportPerFrame (state, n);
}

void EngineReference (benchmark::State& state)
{
    // Same trailing arguments as the baseline and CDSP runs below, so the three figures compare
    // like with like.
    runEngine<ReferenceGlue> (
        state, [] (ReferenceGlue& e) { e.reset(); e.setBandSplit (rate); },
        [] (ReferenceGlue& e, double l, double r, double* outL, double* outR)
        { e.process (l, r, outL, outR, rate, 1.0, 0.5, 0.3f, 0.0, 0.5, false); });
}

/** The engine as it was before it was rebuilt for speed: the baseline of the figures below. */
void EngineBaseline (benchmark::State& state)
{
    // Prepared through the same setBandSplit helper as CDSP, so both engines start from one band
    // split.
    runEngine<BaselineEngine> (
        state, [] (BaselineEngine& e) { e.reset(); quilven::dsp::setBandSplit (e, rate); },
        [] (BaselineEngine& e, double l, double r, double* outL, double* outR)
        { e.DoProcess (l, r, outL, outR, rate, 1.0, 0.5, 0.3f, 0.0, 0.5, false); });
}

void EngineDoProcess (benchmark::State& state)
{
    runEngine<CDSP> (
        state, [] (CDSP& e) { e.reset(); quilven::dsp::setBandSplit (e, rate); },
        [] (CDSP& e, double l, double r, double* outL, double* outR)
        { e.DoProcess (l, r, outL, outR, rate, 1.0, 0.5, 0.3f, 0.0, 0.5, false); });
}

/** The engine's block-wise entry over the same material, in blocks of 512 as the processor
    drives it. */
void EngineBlocks (benchmark::State& state)
{
    const auto& mix = material();
    // Integer division: 480000 / 512 is 937 blocks, the count also used in the per-frame report at
    // the end.
    const int blocks = mix.getNumSamples() / blockSize;
    // The engine's block entry works on doubles, so each block is converted from the float
    // material into these reused buffers; the conversion is inside the timed loop.
    std::vector<double> left ((size_t) blockSize), right ((size_t) blockSize);
    CDSP engine;
    engine.reset();
    quilven::dsp::setBandSplit (engine, rate);

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                left[(size_t) i] = mix.getSample (0, b * blockSize + i);
                right[(size_t) i] = mix.getSample (1, b * blockSize + i);
            }

            // Same settings as the per-sample runs, given here as one brace-initialised argument.
            engine.process (left.data(), right.data(), blockSize, rate, { 1.0, 0.5, 0.3f, 0.0, 0.5 }, false);
        }

        // Marks the buffers as used so the block calls that write them are kept.
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    reportPerFrame (state, (int64_t) blocks * blockSize);
}

/** The engine over ten seconds of the mix, driven hard, then a minute of digital silence: where
    the envelopes' release ends up after a loud passage. */
void settleAfterLoudMaterial (CDSP& engine)
{
    const auto& mix = material();
    double outL = 0.0, outR = 0.0;

    // Every sample of the mix with the second argument at 1.0 rather than the 0.5 of the other
    // engine runs.
    for (int i = 0; i < mix.getNumSamples(); ++i)
        engine.DoProcess (mix.getSample (0, i), mix.getSample (1, i), &outL, &outR, rate, 1.0, 1.0, 0.3, 0.0, 0.5, false);

    // 60 s at 48 kHz is 2,880,000 frames of exact zeros, all outside any timed loop.
    for (int i = 0; i < (int) (60.0 * rate); ++i)
        engine.DoProcess (0.0, 0.0, &outL, &outR, rate, 1.0, 1.0, 0.3, 0.0, 0.5, false);
}

/** Timed: ten seconds of the same constant input per iteration, after `settle`. */
template <typename Settle>
void runEngineOnConstantInput (benchmark::State& state, double input, Settle settle)
{
    // A fresh engine per benchmark, settled before timing so the measured state is the one left by
    // the loud passage and the silence.
    CDSP engine;
    engine.reset();
    quilven::dsp::setBandSplit (engine, rate);
    settle (engine);
    const int n = material().getNumSamples();
    double outL = 0.0, outR = 0.0;

    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
            engine.DoProcess (input, -input, &outL, &outR, rate, 1.0, 1.0, 0.3, 0.0, 0.5, false);

        benchmark::DoNotOptimize (outL);
        benchmark::DoNotOptimize (outR);
    }

    reportPerFrame (state, n);
}

void EngineSilenceAfterLoud (benchmark::State& state)
{
    // Zero input after the loud run: measures what the decaying state costs on its own.
    runEngineOnConstantInput (state, 0.0, settleAfterLoudMaterial);
}

/** Input far below the flush level, in the range where arithmetic on it is slow. */
void EngineDenormalInput (benchmark::State& state)
{
    // 12345·denorm_min is about 6.1e-320, still far below the smallest normal double (about
    // 2.2e-308), so the input stays subnormal.
    runEngineOnConstantInput (state, std::numeric_limits<double>::denorm_min() * 12345.0, settleAfterLoudMaterial);
}

// One block loop for the no-op, the in-process processor and the bundle, so the harness cost
// measured by BlockCopyOnly is the same in each.
template <typename Processor>
void runBlocks (benchmark::State& state, Processor& processor)
{
    const auto& mix = material();
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const int blocks = mix.getNumSamples() / blockSize;

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, mix, ch, b * blockSize, blockSize);

            processor.processBlock (block, midi);
        }

        // Keeps the copies and the processing that fill the block from being removed.
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportPerFrame (state, (int64_t) blocks * blockSize);
}

/** Copying the blocks alone: what the harness costs, to subtract from the two below. */
void BlockCopyOnly (benchmark::State& state)
{
    // Stands in for a processor with the same processBlock signature, so runBlocks times only the
    // copies.
    struct NoProcessing
    {
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
    } none;
    runBlocks (state, none);
}

void ProcessorProcessBlock (benchmark::State& state)
{
    QuilvenAudioProcessor processor;
    // Sets two inputs and two outputs before prepareToPlay, which then prepares for the rate and
    // block size used by runBlocks.
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    runBlocks (state, processor);
}

void BundleProcessBlock (benchmark::State& state)
{
    juce::String error;
    // Loads the built bundle from QUILVEN_BUNDLE_PATH; on failure the message is left in error.
    BundleHost host (juce::File (QUILVEN_BUNDLE_PATH), rate, blockSize, 2, error);

    if (! host.isLoaded())
    {
        // Returning before the loop marks the run skipped with the loader's message instead of
        // timing nothing.
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    runBlocks (state, host.getPlugin());
}

/** The processor's float path: ten seconds of `fill`ed blocks per iteration, after the mix at
    full drive and a minute of silence. */
template <typename Fill>
void runProcessorAfterLoud (benchmark::State& state, Fill fill)
{
    QuilvenAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    // setValue takes the normalised 0–1 value, so 1.0 is the top of the parameter's range.
    static_cast<juce::AudioProcessorParameter*> (processor.amountParam)->setValue (1.0f);

    const auto& mix = material();
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // Warm-up untimed: every whole block of the mix, 937 of them, with start + blockSize bounding
    // the last one.
    for (int start = 0; start + blockSize <= mix.getNumSamples(); start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, mix, ch, start, blockSize);

        processor.processBlock (block, midi);
    }

    // 2,880,000 / 512 gives 5625 cleared blocks, the minute of silence at block granularity.
    for (int b = 0; b < (int) (60.0 * rate) / blockSize; ++b)
    {
        block.clear();
        processor.processBlock (block, midi);
    }

    const int blocks = mix.getNumSamples() / blockSize;

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // The fill runs before every call because processBlock writes its output back into the
            // same buffer.
            fill (block);
            processor.processBlock (block, midi);
        }

        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportPerFrame (state, (int64_t) blocks * blockSize);
}

void ProcessorSilenceAfterLoud (benchmark::State& state)
{
    // Zeroed blocks every time: the processor-level counterpart of EngineSilenceAfterLoud.
    runProcessorAfterLoud (state, [] (juce::AudioBuffer<float>& block) { block.clear(); });
}

void ProcessorDenormalInput (benchmark::State& state)
{
    runProcessorAfterLoud (state, [] (juce::AudioBuffer<float>& block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), std::numeric_limits<float>::denorm_min() * 77.0f,
                                               blockSize);
    });
}

void ProcessorCreateAndDestroy (benchmark::State& state)
{
    for (auto _ : state)
    {
        // The pointer goes out of scope at the end of each iteration, so both construction and
        // destruction are timed.
        auto processor = std::make_unique<QuilvenAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}

/** A host's instantiation of the plug-in through the VST3 API, and its release. */
void BundleCreateAndDestroy (benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::String error;
        // Built and torn down inside the loop, so load, setup and release of the bundle are all in
        // each iteration's time.
        BundleHost host (juce::File (QUILVEN_BUNDLE_PATH), rate, blockSize, 2, error);

        if (! host.isLoaded())
        {
            // A failure stops the run and marks it skipped with the loader's message.
            state.SkipWithError (error.toRawUTF8());
            return;
        }
    }
}

/** An editor as a host shows it, its displays filled by one timer tick, on a screen with
    `scale` device pixels per editor pixel. */
struct EditorOnScreen
{
    // Canvas is the editor's 700×240 size in device pixels, e.g. 1050×360 at 1.5; the transform
    // below maps editor pixels onto it.
    explicit EditorOnScreen (float scale)
        : canvas (juce::Image::RGB, juce::roundToInt (700 * scale), juce::roundToInt (240 * scale), true)
    {
        // Set before the editor exists so the first timer tick has a non-zero meter value to show.
        processor.meterValue = 0.5;
        editor.reset (dynamic_cast<QuilvenAudioProcessorEditor*> (processor.createEditor()));
        // One tick fills the displays, so the timed paints start from a populated editor.
        editor->timerCallback();
        g.addTransform (juce::AffineTransform::scale (scale));
    }

    // Declared before editor so the editor is destroyed first, while its processor still exists.
    QuilvenAudioProcessor processor;
    std::unique_ptr<QuilvenAudioProcessorEditor> editor;
    juce::Image canvas;
    // Declared after canvas so it is constructed on an existing image and destroyed before it.
    juce::Graphics g { canvas };
};

/** Copying the background picture alone: the least a full repaint can cost. */
void EditorBackgroundOnly (benchmark::State& state)
{
    // Unscaled, editor-sized target: the floor for any 1x paint.
    juce::Image canvas (juce::Image::RGB, 700, 240, true);
    juce::Graphics g (canvas);

    for (auto _ : state)
        g.drawImageAt (quilven::images::backgroundOn(), 0, 0);
}

/** The repaint the editor's timer asks for 20 times a second, with nothing changed, on a screen
    with `scale` device pixels per editor pixel (150 % draws the 2x pictures scaled down). */
void EditorPaint (benchmark::State& state, float scale)
{
    EditorOnScreen screen (scale);

    for (auto _ : state)
        screen.editor->paintEntireComponent (screen.g, true);
}

/** The same with every knob and display moving, so that all digits render again and the
    background, digits and glass are composed anew on every paint. */
void EditorPaintWhileAutomated (benchmark::State& state, float scale)
{
    EditorOnScreen screen (scale);
    float value = 0.0f;

    for (auto _ : state)
    {
        // Steps by 0.011 and wraps to 0 once it reaches 0.99, so every iteration sets a value
        // different from the last one.
        value = value < 0.99f ? value + 0.011f : 0.0f;

        for (auto* parameter : { screen.processor.trimParam, screen.processor.amountParam, screen.processor.wideParam,
                                 screen.processor.bassParam, screen.processor.outParam })
            static_cast<juce::AudioProcessorParameter*> (parameter)->setValue (value);

        // The tick picks up the new parameter values before the paint, as the editor's timer
        // would.
        screen.editor->timerCallback();
        screen.editor->paintEntireComponent (screen.g, true);
    }
}

/** Keeps every run's time per frame for the summary. */
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // Keeps the normal console table, then records the figures for the summary.
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            // With repetitions the summary takes each benchmark's median.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;

            // A benchmark run over several arguments is summed up by its slowest.
            const auto counter = run.counters.find ("ns_per_frame");
            // operator[] starts a new name at 0.0, so std::max keeps the slowest of its arguments,
            // e.g. across the five StateRestoreLargest forms.
            auto& slot = nanoseconds[run.run_name.function_name];
            // Without ns_per_frame the fallback is wall time per iteration in nanoseconds:
            // dividing by the unit multiplier gives seconds, times 1e9 gives ns.
            slot = std::max (slot, counter != run.counters.end()
                                       ? counter->second.value
                                       : run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit) * 1e9);
        }
    }

    // Keyed by benchmark name, capture suffix included (e.g. "EditorPaint/1x"), which is the form
    // main looks up.
    std::map<std::string, double> nanoseconds;
};
} // namespace

BENCHMARK (EngineReference)->Unit (benchmark::kMillisecond);
BENCHMARK (EngineBaseline)->Unit (benchmark::kMillisecond);
BENCHMARK (EngineDoProcess)->Unit (benchmark::kMillisecond);
BENCHMARK (EngineBlocks)->Unit (benchmark::kMillisecond);
BENCHMARK (EngineSilenceAfterLoud)->Unit (benchmark::kMillisecond);
BENCHMARK (EngineDenormalInput)->Unit (benchmark::kMillisecond);
BENCHMARK (BlockCopyOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (ProcessorProcessBlock)->Unit (benchmark::kMillisecond);
BENCHMARK (BundleProcessBlock)->Unit (benchmark::kMillisecond);
BENCHMARK (ProcessorSilenceAfterLoud)->Unit (benchmark::kMillisecond);
BENCHMARK (ProcessorDenormalInput)->Unit (benchmark::kMillisecond);
// Microseconds because one creation is far shorter than the ten-second material loops.
BENCHMARK (ProcessorCreateAndDestroy)->Unit (benchmark::kMicrosecond);
BENCHMARK (BundleCreateAndDestroy)->Unit (benchmark::kMillisecond);
BENCHMARK (EditorBackgroundOnly)->Unit (benchmark::kMicrosecond);
// The three scales correspond to 100 %, 150 % and 200 % display settings.
BENCHMARK_CAPTURE (EditorPaint, 1x, 1.0f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (EditorPaint, 1.5x, 1.5f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (EditorPaint, 2x, 2.0f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (EditorPaintWhileAutomated, 1x, 1.0f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (EditorPaintWhileAutomated, 2x, 2.0f)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // Sets up JUCE's message and GUI support for the processors, bundle and editors, held until
    // main returns.
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    SummaryReporter reporter;
    // Runs the benchmarks selected on the command line through the recording reporter, so filtered
    // runs still print a summary.
    benchmark::RunSpecifiedBenchmarks (&reporter);

    // A name with no recorded run reads as 0, since operator[] inserts a zero.
    auto ns = [&reporter] (const char* name) { return reporter.nanoseconds[name]; };
    // 1e9 / 48000 is 20833 ns per frame in real time, so 1 % of one core is about 208 ns per
    // frame.
    const double budget = 1e9 / rate * 0.01; // 1 % of one core at 48 kHz

    std::cout << "\nsummary (48 kHz stereo, default settings, demo mix)\n";
    std::printf ("  %-34s %10s  %s\n", "what", "ns/frame", "against");
    std::printf ("  %-34s %10.1f  baseline\n", "reference transcription", ns ("EngineReference"));
    std::printf ("  %-34s %10.1f  %.2fx faster than the reference\n", "engine before the speed work", ns ("EngineBaseline"),
                 ns ("EngineReference") / ns ("EngineBaseline"));
    std::printf ("  %-34s %10.1f  %.2fx the cost before, frame by frame (tests and the reference)\n", "CDSP::DoProcess",
                 ns ("EngineDoProcess"), ns ("EngineDoProcess") / ns ("EngineBaseline"));
    std::printf ("  %-34s %10.1f  %.2fx the cost before (target at most 0.40x)\n", "CDSP::process, blocks of 512",
                 ns ("EngineBlocks"), ns ("EngineBlocks") / ns ("EngineBaseline"));
    std::printf ("  %-34s %10.1f  %.2f %% of one core (budget %.0f ns)\n", "processBlock (float, 512)",
                 ns ("ProcessorProcessBlock"), 100.0 * ns ("ProcessorProcessBlock") / (1e9 / rate), budget);
    std::printf ("  %-34s %10.1f  %.2f %% of one core (budget %.0f ns)\n", "through the VST3 bundle",
                 ns ("BundleProcessBlock"), 100.0 * ns ("BundleProcessBlock") / (1e9 / rate), budget);
    std::printf ("  %-34s %10.1f  %.2fx the mix (target at most 1.0x)\n", "engine, silence after loud mix",
                 ns ("EngineSilenceAfterLoud"), ns ("EngineSilenceAfterLoud") / ns ("EngineDoProcess"));
    std::printf ("  %-34s %10.1f  %.2fx the mix (target at most 1.0x)\n", "engine, denormal-range input",
                 ns ("EngineDenormalInput"), ns ("EngineDenormalInput") / ns ("EngineDoProcess"));
    std::printf ("  %-34s %10.1f  %.2fx the mix (target at most 1.0x)\n", "processBlock, silence after loud",
                 ns ("ProcessorSilenceAfterLoud"), ns ("ProcessorSilenceAfterLoud") / ns ("ProcessorProcessBlock"));
    std::printf ("  %-34s %10.1f  %.2fx the mix (target at most 1.0x)\n", "processBlock, denormal-range input",
                 ns ("ProcessorDenormalInput"), ns ("ProcessorDenormalInput") / ns ("ProcessorProcessBlock"));
    std::printf ("  %-34s %10.1f  harness share of the two above\n", "block copy only", ns ("BlockCopyOnly"));
    // Fallback figures are nanoseconds per iteration, so dividing by 1000 prints microseconds.
    std::printf ("  %-34s %10.1f  us per instance\n", "processor create + destroy", ns ("ProcessorCreateAndDestroy") / 1000.0);
    std::printf ("  %-34s %10.1f  us through the VST3 API, prepared\n", "bundle create + destroy",
                 ns ("BundleCreateAndDestroy") / 1000.0);
    std::printf ("  %-34s %10.1f  us (target under 2000 us; background copy alone %.1f us)\n", "editor paint, steady",
                 ns ("EditorPaint/1x") / 1000.0, ns ("EditorBackgroundOnly") / 1000.0);
    std::printf ("  %-34s %10.1f  us at 150 %% (2x pictures scaled down), %.1f us at 200 %% (target under 2000 us)\n",
                 "editor paint, high-density screens", ns ("EditorPaint/1.5x") / 1000.0, ns ("EditorPaint/2x") / 1000.0);
    std::printf ("  %-34s %10.1f  us, all five displays rendering anew (%.1f us at 200 %%)\n", "editor paint, automated",
                 ns ("EditorPaintWhileAutomated/1x") / 1000.0, ns ("EditorPaintWhileAutomated/2x") / 1000.0);
    // Looked up under the registered name; the slowest of its five forms ends up here, divided by
    // 1e6 for milliseconds.
    std::printf ("  %-34s %10.1f  ms, the costliest of five 16 MiB forms (target under 100 ms)\n",
                 "state restore, 16 MiB", ns ("StateRestoreLargest") / 1e6);
    return 0;
}
