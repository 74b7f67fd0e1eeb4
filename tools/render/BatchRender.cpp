#include "BatchRender.h"

#include "dsp/GainStaging.h"
#include "processor/ParameterTable.h"

#include "AudioFiles.h"
#include "Failure.h"
#include "LevelPlot.h"
#include "PendingFile.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace
{
/** Work the worker threads hand to the message thread: the VST3 API wants a plug-in prepared
    there, and results are printed there. */
class MessageThreadQueue
{
public:
    void post (std::function<void()> task)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            tasks.push_back (std::move (task));
        }

        wakeUp.notify_one();
    }

    /** Runs `task` on the message thread and waits for it. */
    void call (const std::function<void()>& task)
    {
        std::promise<void> done;
        post ([&] { task(); done.set_value(); });
        done.get_future().wait();
    }

    /** On the message thread: runs what is waiting, or waits up to `ms` for something. */
    void serve (int ms)
    {
        std::deque<std::function<void()>> ready;

        {
            std::unique_lock<std::mutex> lock (mutex);
            wakeUp.wait_for (lock, std::chrono::milliseconds (ms), [this] { return ! tasks.empty(); });
            ready.swap (tasks);
        }

        for (auto& task : ready)
            task();
    }

private:
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::deque<std::function<void()>> tasks;
};

/** Gain the plug-in applies to material it does not compress, from its parameter values. */
double uncompressedGainDb (BundleHost& host)
{
    using quilven::Knob;
    auto value = [&host] (const quilven::ParameterRow& row) { return (double) host.findParameter (row.id)->getValue(); };

    if (value (quilven::powerSwitch) < 0.5 || host.getPlugin().getBypassParameter()->getValue() >= 0.5f)
        return 0.0;

    return quilven::dsp::uncompressedGainDb (value (quilven::knobRow (Knob::trim)), value (quilven::knobRow (Knob::amount)),
                                             value (quilven::knobRow (Knob::out)));
}

/** Rounds the output to the steps of its file and measures what the file will hold. */
void store (juce::AudioBuffer<float>& output, SampleFormat format, double sampleRate, FileResult& result,
            const std::function<void (double)>& measured)
{
    result.clippedSamples = storeAs (output, format);
    result.output = Loudness::measure (output, sampleRate, measured);
}

/** Scales the output to the input's integrated loudness as far as the ceiling allows: the true
    peak of the file written, as measured, ends at or below it, in any sample format. */
void matchLoudness (juce::AudioBuffer<float>& output, SampleFormat format, double sampleRate, double ceiling,
                    FileResult& result, const std::function<void (double)>& measured)
{
    const auto rendered = Loudness::measure (output, sampleRate, measured);

    if (! std::isfinite (result.input.integratedLufs) || ! std::isfinite (rendered.integratedLufs))
    {
        result.warnings.add ("no integrated loudness to match (input or output silent): written as rendered");
        store (output, format, sampleRate, result, measured);
        return;
    }

    const double wanted = result.input.integratedLufs - rendered.integratedLufs;
    double gain = std::min (wanted, ceiling - rendered.truePeakDbtp);
    const auto unscaled = output;

    // Rounding to the file's integer steps can lift the true peak by a hair over the ceiling;
    // each round takes off what it is over, and a little more, until the file meets it.
    for (;;)
    {
        output.makeCopyOf (unscaled);
        output.applyGain (juce::Decibels::decibelsToGain ((float) gain, -1000.0f));
        store (output, format, sampleRate, result, measured);
        const double over = result.output.truePeakDbtp - ceiling;

        if (! (over > 0.0))
            break;

        gain -= over + 0.001;
    }

    result.matchGainDb = gain;

    if (gain < wanted - 0.005)
        result.warnings.add ("matching the loudness needs " + juce::String (wanted, 2) + " dB, which would put the true peak at "
                             + levelText (rendered.truePeakDbtp + wanted) + " dBTP, over the ceiling of " + levelText (ceiling)
                             + " dBTP: given " + juce::String (gain, 2) + " dB instead, so the file is "
                             + juce::String (wanted - gain, 2) + " LU quieter than the input");
}

FileResult renderFile (const Job& job, BundleHost& host, const RenderSettings& settings, MessageThreadQueue& messageThread,
                       Progress& progress)
{
    FileResult result;
    result.job = job;

    try
    {
        if (job.problem.isNotEmpty())
            throw Failure { job.problem };

        const auto input = readAudio (job.input);
        const double sampleRate = input.sampleRate;
        result.warnings = input.warnings;
        result.sampleRate = sampleRate;
        result.channels = input.samples.getNumChannels();
        result.seconds = input.samples.getNumSamples() / sampleRate;
        result.format = outputFormat (input.format, settings.floatOutput);

        juce::String error;
        bool prepared = false;
        messageThread.call ([&] { prepared = host.prepare (sampleRate, result.channels, error); });

        if (! prepared)
            throw Failure { error };

        // Opened before the work, so that an output that cannot be written costs no rendering.
        PendingFile pending (job.output);

        auto output = input.samples;
        const int total = output.getNumSamples();
        const int chunk = std::max (settings.blockSize, (int) (sampleRate / 4));

        for (int done = 0; done < total; done += chunk)
        {
            const int n = std::min (chunk, total - done);
            host.process (output, done, n);
            progress.addAudio (n / sampleRate);
        }

        const auto measured = [&progress] (double seconds) { progress.addAudio (seconds); };
        result.input = Loudness::measure (input.samples, sampleRate, measured);

        if (settings.matchLoudness)
            matchLoudness (output, result.format, sampleRate, settings.ceilingDbtp, result, measured);
        else
            store (output, result.format, sampleRate, result, measured);

        result.levels = LevelReport::measure (input.samples, output, sampleRate, uncompressedGainDb (host));

        if (result.clippedSamples > 0)
            result.warnings.add (juce::String (result.clippedSamples) + " samples clipped at full scale in the "
                                 + juce::String (result.format.bits) + "-bit file; --float keeps them");
        else if (result.format.isFloat && result.output.samplePeakDbfs > 0.0)
            result.warnings.add ("the output peaks at " + levelText (result.output.samplePeakDbfs)
                                 + " dBFS, over full scale: lower it before it is converted to integers, or it clips");

        // The plot first: where it cannot be written, the output is not replaced either.
        if (job.plot != juce::File())
        {
            const auto title = job.input.getFileName() + juce::String::fromUTF8 (" \u2192 ") + job.output.getFileName();
            writePng (job.plot, drawLevelPlot (result.levels, result.input, result.output, title));
        }

        writeWav (pending.takeStream(), output, sampleRate, result.format, job.output);
        pending.commit();
    }
    catch (const Failure& failure)
    {
        result.error = failure.message;
    }
    catch (const std::exception& e) // out of memory for a very long file, above all
    {
        result.error = juce::String (e.what()) + ": " + job.input.getFullPathName();
    }

    return result;
}
} // namespace

std::vector<std::unique_ptr<BundleHost>> loadInstances (const RenderSettings& settings, int count)
{
    std::vector<std::unique_ptr<BundleHost>> instances;

    for (int i = 0; i < count; ++i)
    {
        juce::String error;
        auto host = std::make_unique<BundleHost> (settings.bundle, 48000.0, settings.blockSize, 2, error);

        if (! host->isLoaded())
            throw Failure { error };

        if (! settings.state.isEmpty())
            host->getPlugin().setStateInformation (settings.state.getData(), (int) settings.state.getSize());

        if (! settings.presetFile.isEmpty() && ! host->loadPresetFile (settings.presetFile))
            throw Failure { "the plug-in does not load the preset file" };

        for (const auto& setting : settings.settings)
        {
            auto* parameter = host->findParameter (setting.id);

            if (parameter == nullptr)
                throw Failure { "the plug-in has no parameter " + setting.id };

            parameter->setValueNotifyingHost (setting.value);
        }

        instances.push_back (std::move (host));
    }

    return instances;
}

std::vector<FileResult> renderBatch (const std::vector<Job>& jobs, std::vector<std::unique_ptr<BundleHost>>& instances,
                                     const RenderSettings& settings, Progress& progress,
                                     const std::function<void (const FileResult&)>& finished)
{
    std::vector<FileResult> results (jobs.size());
    MessageThreadQueue messageThread;
    std::atomic<size_t> next { 0 };
    std::atomic<int> running { (int) instances.size() };
    std::vector<std::thread> workers;

    for (auto& instance : instances)
        workers.emplace_back ([&, host = instance.get()]
        {
            for (size_t i; (i = next++) < jobs.size();)
            {
                auto result = renderFile (jobs[i], *host, settings, messageThread, progress);
                messageThread.post ([&, i, result = std::move (result)]
                {
                    results[i] = result;
                    progress.fileDone();
                    finished (results[i]);
                });
            }

            --running;
            messageThread.post ([] {});
        });

    while (running > 0)
    {
        messageThread.serve (250);
        progress.draw();
    }

    messageThread.serve (0);

    for (auto& worker : workers)
        worker.join();

    progress.finish();
    return results;
}
