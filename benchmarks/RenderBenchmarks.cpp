// Speed of quilven-render's work: planning a batch of 10,000 files, a batch on one and on two
// workers, and what measuring loudness adds to rendering a file. Run with scripts/bench.sh; the summary sums it up from the
// medians of the repetitions.

#include "AudioFiles.h"
#include "BatchPlan.h"
#include "BatchRender.h"
#include "DemoMix.h"
#include "LevelReport.h"
#include "Loudness.h"
#include "PendingFile.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>

namespace
{
constexpr double rate = 48000.0;
constexpr int files = 8;
constexpr double secondsPerFile = 10.0;

const juce::AudioBuffer<float>& material()
{
    static const auto mix = makeDemoMix (rate, secondsPerFile);
    return mix;
}

/** Eight copies of the demo mix on disk, and a folder for the results; removed at exit. */
struct BatchOnDisk
{
    BatchOnDisk()
    {
        folder.createDirectory();

        for (int i = 0; i < files; ++i)
        {
            const auto input = folder.getChildFile ("song" + juce::String (i) + ".wav");
            writeReplacing (input, [] (std::unique_ptr<OutputFile> stream)
                            { writeWav (std::move (stream), material(), rate, {}, {}); });
            jobs.push_back ({ input, folder.getChildFile ("out").getChildFile (input.getFileName()), {}, {} });
        }

        folder.getChildFile ("out").createDirectory();
    }

    ~BatchOnDisk() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quilven-render-bench", "");
    std::vector<Job> jobs;
};

const BatchOnDisk& batch()
{
    static const BatchOnDisk onDisk;
    return onDisk;
}

RenderSettings settings()
{
    RenderSettings s;
    s.bundle = juce::File (QUILVEN_BUNDLE_PATH);
    s.settings = { { "dbAmount", 0.7f }, { "dbBass", 0.4f } };
    return s;
}

/** The whole batch, read, rendered, measured and written, on `jobs` workers. */
void Batch (benchmark::State& state)
{
    const auto s = settings();
    auto instances = loadInstances (s, (int) state.range (0));

    for (auto _ : state)
    {
        Progress progress (files, 3 * files * secondsPerFile, false);
        const auto results = renderBatch (batch().jobs, instances, s, progress, [] (const FileResult&) {});

        for (const auto& result : results)
            if (! result.rendered())
                state.SkipWithError (result.error.toRawUTF8());
    }

    state.counters["files_per_s"] = benchmark::Counter ((double) files, benchmark::Counter::kIsIterationInvariantRate);
}

/** A folder of 10,000 short WAV files, as a large batch of stems brings; removed at exit. */
struct LargeFolder
{
    static constexpr int count = 10000;

    LargeFolder()
    {
        folder.getChildFile ("in").createDirectory();
        juce::AudioBuffer<float> shortClip (2, 480);
        shortClip.clear();

        for (int i = 0; i < count; ++i)
            writeReplacing (folder.getChildFile ("in/stem " + juce::String (i) + ".wav"), [&] (std::unique_ptr<OutputFile> stream)
                            { writeWav (std::move (stream), shortClip, rate, {}, {}); });
    }

    ~LargeFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quilven-plan-bench", "");
};

/** What comes before the first file of a batch of 10,000 is rendered: the folder listed, every
    output named and checked against every input and output, the folders checked for writing and
    the length of all the audio read from the headers. Target: under 2 s. */
void Planning (benchmark::State& state)
{
    static const LargeFolder large;
    Options options;
    options.inputs.add (large.folder.getChildFile ("in"));
    options.outputFolder = large.folder.getChildFile ("out");
    options.report = large.folder.getChildFile ("out/report.json");
    options.outputFolder.createDirectory();

    for (auto _ : state)
    {
        const auto plan = planBatch (options);
        checkWritable (plan.written);
        double seconds = 0.0;

        for (const auto& job : plan.jobs)
            seconds += audioSeconds (job.input);

        if (plan.jobs.size() != (size_t) LargeFolder::count)
            state.SkipWithError ("not every file was planned");

        benchmark::DoNotOptimize (seconds);
    }
}

/** One file's rendering through the bundle and its level report, as the tool does it. */
void FileRender (benchmark::State& state)
{
    juce::String error;
    BundleHost host (juce::File (QUILVEN_BUNDLE_PATH), rate, 512, 2, error);

    if (! host.isLoaded())
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    for (auto _ : state)
    {
        auto output = material();
        host.process (output, 0, output.getNumSamples());
        benchmark::DoNotOptimize (LevelReport::measure (material(), output, rate, 0.0));
    }
}

/** Loudness, range, sample and true peak of the same file's input and output. */
void FileLoudness (benchmark::State& state)
{
    const auto& input = material();
    const auto& output = material();

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (Loudness::measure (input, rate));
        benchmark::DoNotOptimize (Loudness::measure (output, rate));
    }
}

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median")
                seconds[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)]
                    = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
    }

    std::map<std::string, double> seconds;
};
} // namespace

BENCHMARK (Planning)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (Batch)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (FileRender)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (FileLoudness)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    auto s = [&reporter] (const char* name) { return reporter.seconds[name]; };
    std::cout << "\nsummary (" << files << " files of " << secondsPerFile << " s, 48 kHz stereo, " << std::thread::hardware_concurrency()
              << " cores)\n";
    std::printf ("  %-36s %8.0f ms  (target under 2000 ms)\n", "planning a batch of 10,000 files", s ("Planning") * 1000.0);
    std::printf ("  %-36s %8.0f ms\n", "batch, --jobs 1", s ("Batch/1") * 1000.0);
    std::printf ("  %-36s %8.0f ms  %.2fx the throughput of --jobs 1 (target 1.8x)\n", "batch, --jobs 2",
                 s ("Batch/2") * 1000.0, s ("Batch/1") / s ("Batch/2"));
    std::printf ("  %-36s %8.1f ms\n", "one file: render and level report", s ("FileRender") * 1000.0);
    std::printf ("  %-36s %8.1f ms  adds %.0f %% (target at most 20 %%)\n", "one file: loudness of input and output",
                 s ("FileLoudness") * 1000.0, 100.0 * s ("FileLoudness") / s ("FileRender"));
    std::printf ("  %-36s %8.1f ms  of which loudness %.0f %%\n", "one file of the batch, all of it", s ("Batch/1") * 1000.0 / files,
                 100.0 * s ("FileLoudness") / (s ("Batch/1") / files));
    return 0;
}
