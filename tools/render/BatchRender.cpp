#include "BatchRender.h"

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
    auto value = [&host] (const char* id) { return (double) host.findParameter (id)->getValue(); };

    if (value ("dbEnable") < 0.5 || host.getPlugin().getBypassParameter()->getValue() >= 0.5f)
        return 0.0;

    return -12.0 * (1.0 - value ("dbTrim")) + 10.0 * value ("dbAmount") + 12.0 * value ("dbOut") - 6.0;
}

/** Scales the output to the input's integrated loudness. A true peak over 0 dBTP is only kept
    in a float file; a 24-bit file gets as much of the gain as leaves it at 0 dBTP. */
void matchLoudness (juce::AudioBuffer<float>& output, FileResult& result, bool floatOutput)
{
    if (! std::isfinite (result.input.integratedLufs) || ! std::isfinite (result.output.integratedLufs))
    {
        result.warnings.add ("no integrated loudness to match (input or output silent, or shorter than 0.4 s): written as rendered");
        return;
    }

    const double wanted = result.input.integratedLufs - result.output.integratedLufs;
    double gain = wanted;
    const double peak = result.output.truePeakDbtp + wanted;

    if (peak > 0.0 && ! floatOutput)
    {
        gain = wanted - peak;
        result.warnings.add ("matching the loudness needs " + juce::String (wanted, 1) + " dB, which would put the true peak at +"
                             + juce::String (peak, 1) + " dBTP and clip the 24-bit file: given " + juce::String (gain, 1)
                             + " dB instead, so it peaks at 0.0 dBTP and is " + juce::String (wanted - gain, 1)
                             + " LU quieter than the input (--float keeps the full gain)");
    }
    else if (peak > 0.0)
    {
        result.warnings.add ("loudness matched; the true peak is +" + juce::String (peak, 1)
                             + " dBTP, over full scale: lower the playback level, or it clips on the way out");
    }

    output.applyGain (juce::Decibels::decibelsToGain ((float) gain, -1000.0f));
    result.output = result.output.withGain (gain);
    result.matchGainDb = gain;
}

FileResult renderFile (const Job& job, BundleHost& host, const RenderSettings& settings, MessageThreadQueue& messageThread,
                       Progress& progress)
{
    FileResult result;
    result.job = job;

    try
    {
        double sampleRate = 0.0;
        const auto input = readAudio (job.input, sampleRate);
        result.sampleRate = sampleRate;
        result.channels = input.getNumChannels();
        result.seconds = input.getNumSamples() / sampleRate;

        juce::String error;
        bool prepared = false;
        messageThread.call ([&] { prepared = host.prepare (sampleRate, input.getNumChannels(), error); });

        if (! prepared)
            throw Failure { error };

        // Opened before the work, so that an output that cannot be written costs no rendering.
        PendingFile pending (job.output);

        auto output = input;
        const int total = output.getNumSamples();
        // Rendering counts for half of a file's progress; measuring and writing it for the other half.
        const int chunk = std::max (settings.blockSize, (int) (sampleRate / 4));
        const auto started = juce::Time::getMillisecondCounterHiRes();

        for (int done = 0; done < total; done += chunk)
        {
            const int n = std::min (chunk, total - done);
            host.process (output, done, n);
            progress.addAudio (0.5 * n / sampleRate);
        }

        result.renderSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        result.levels = LevelReport::measure (input, output, sampleRate, uncompressedGainDb (host));
        result.input = Loudness::measure (input, sampleRate);
        result.output = Loudness::measure (output, sampleRate);

        if (settings.matchLoudness)
            matchLoudness (output, result, settings.floatOutput);

        if (result.output.samplePeakDbfs > 0.0 && ! settings.floatOutput)
            result.warnings.add ("the output peaks above 0 dBFS and is clipped in the 24-bit file; --float keeps it");

        writeWav (pending.takeStream(), output, sampleRate, settings.floatOutput, job.output);
        pending.commit();

        if (job.plot != juce::File())
        {
            const auto title = job.input.getFileName() + juce::String::fromUTF8 (" \u2192 ") + job.output.getFileName();
            writePng (job.plot, drawLevelPlot (result.levels, result.input, result.output, title));
        }

        progress.addAudio (0.5 * result.seconds);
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
