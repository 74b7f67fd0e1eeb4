// quilven-render: runs the built plug-in bundle, through the VST3 API, over audio files (or a
// generated demo mix) and reports what it did. The work is done by the units beside this file.

#include "AudioFiles.h"
#include "BatchPlan.h"
#include "BatchRender.h"
#include "DemoMix.h"
#include "Failure.h"
#include "Options.h"
#include "PendingFile.h"
#include "RenderReport.h"
#include "presets/PresetStates.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <climits>
#include <cstring>
#include <iostream>
#include <set>
#include <thread>

namespace
{
/** Whether bytes are a plug-in state as --state-out saves it: the framework's VST3 host state,
    holding the plug-in component's own. The plug-in ignores what it cannot read, so anything
    else would render silently at the defaults. */
bool isSavedState (const juce::MemoryBlock& state)
{
    // getXmlFromBinary takes an int length, so the size is clamped to INT_MAX rather than cast,
    // which could wrap a larger block to a negative length.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) juce::jmin (state.getSize(), (size_t) INT_MAX));

    // A state is refused unless all three checks pass: the bytes parse as XML, the root tag is
    // VST3PluginState, and it has an IComponent child.
    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState") || xml->getChildByName ("IComponent") == nullptr)
        return false;

    juce::MemoryBlock component;
    // The component's own state is base64 text inside IComponent, so text that fails to decode, or
    // decodes to nothing, is refused as well.
    return component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()) && component.getSize() > 0;
}

/** A factory preset's values go in front of the --set values, which may change them; a preset
    file is loaded as a host loads it. */
void applyPreset (const juce::String& preset, RenderSettings& settings)
{
    // A factory preset name takes precedence over a file of the same name in the working
    // directory.
    if (const auto* factory = quilven::findPreset (preset))
    {
        std::vector<ParameterSetting> values;

        // One value per parameterTable entry, taken by index, so the preset's values follow the
        // table's order.
        for (std::size_t i = 0; i < quilven::parameterTable.size(); ++i)
            values.push_back ({ quilven::parameterTable[i].id, factory->value (i) });

        // Inserting before the existing entries keeps every --set value after the preset's.
        settings.settings.insert (settings.settings.begin(), values.begin(), values.end());
        return;
    }

    // The name is resolved against the current working directory.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (preset);

    if (! file.existsAsFile())
        throw Failure { "no factory preset or preset file \"" + preset + "\" (--list shows the presets)" };

    // The bytes are kept in presetFile, and they must be at least 4 bytes long and begin with the
    // ASCII "VST3" magic before anything is rendered.
    if (! file.loadFileAsData (settings.presetFile) || settings.presetFile.getSize() < 4
        || std::memcmp (settings.presetFile.getData(), "VST3", 4) != 0)
        throw Failure { file.getFullPathName() + " is not a VST3 preset file; nothing rendered" };
}

RenderSettings settingsFrom (const Options& options)
{
    // The two empty members are filled below, from --state-in and from a preset file.
    RenderSettings settings { options.bundle, options.blockSize, options.floatOutput, options.matchLoudness, options.ceilingDbtp,
                              {}, {}, options.settings };

    // A default juce::File means --state-in was not given.
    if (options.stateIn != juce::File())
    {
        // An empty state file is refused in the same way as one that cannot be read.
        if (! options.stateIn.loadFileAsData (settings.state) || settings.state.isEmpty())
            throw Failure { "cannot read state file " + options.stateIn.getFullPathName() };

        if (! isSavedState (settings.state))
            throw Failure { options.stateIn.getFullPathName() + " is not a Quilven state saved with --state-out; nothing rendered" };
    }

    if (options.preset.isNotEmpty())
        applyPreset (options.preset, settings);

    return settings;
}

/** Audio seconds per second of wall-clock time, with how it is counted. */
juce::String realTimeFactor (double audioSeconds, double wallSeconds)
{
    // For example, 60 s of audio in 12.0 s prints "5.0x real time"; a wall time of zero prints 0.0
    // instead of dividing by zero.
    return clockTime (audioSeconds) + " of audio in " + juce::String (wallSeconds, 1) + " s ("
         + juce::String (wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0, 1)
         + "x real time: wall clock from the first file read to the last written)";
}

void printParameters (BundleHost& host)
{
    auto column = [] (const juce::String& text, int width) { return text.paddedRight (' ', width); };
    // Shows the display form first, then the normalised value to three decimals, for example "...
    // (0.700)".
    auto both = [] (const juce::String& id, float value) { return displayForm (id, value) + " (" + juce::String (value, 3) + ")"; };

    std::cout << column ("ID", 10) << column ("range", 26) << column ("default", 18) << "current\n";

    // Each ID is looked up on the loaded instance, which supplies both its default and its current
    // value.
    for (const auto& id : parameterIDs())
    {
        auto* parameter = host.findParameter (id);
        std::cout << column (id, 10) << column (displayRange (id) + " (0..1)", 26)
                  << column (both (id, parameter->getDefaultValue()), 18) << both (id, parameter->getValue()) << "\n";
    }

    std::cout << "\nfactory presets (--preset NAME):\n";

    for (const auto& preset : quilven::factoryPresets)
        std::cout << "  " << preset.name << "\n";
}

void printOneFile (const FileResult& result, const Options& options, double wallSeconds)
{
    std::cout << "rendered " << result.job.input.getFileName() << " -> " << result.job.output.getFullPathName() << "\n"
              << juce::String (result.seconds, 2) << " s, " << result.channels << " channel(s) at " << result.sampleRate
              << " Hz through " << options.bundle.getFullPathName() << "\n"
              << result.levels.describe() << "\n"
              << "loudness  input  " << result.input.describe() << "\n"
              << "loudness  output " << result.output.describe() << "\n";

    // The gain line is printed only when the result carries a match gain.
    if (result.matchGainDb)
        std::cout << "loudness matched with " << juce::String (*result.matchGainDb, 2) << " dB\n";

    // Float output is named by its type; integer output is named by its bit depth.
    std::cout << "written as " << (result.format.isFloat ? juce::String ("32-bit float") : juce::String (result.format.bits) + "-bit")
              << ", " << juce::String (result.clippedSamples) << " samples clipped\n";

    if (result.job.plot != juce::File())
        std::cout << "plot " << result.job.plot.getFullPathName() << "\n";

    for (const auto& warning : result.warnings)
        std::cout << "warning: " << warning << "\n";

    std::cout << realTimeFactor (result.seconds, wallSeconds) << "\n";
}

/** Before the first sample is rendered: creates the output folders, checks that every output can
    be written there (a refused run removes the folders it created) and removes partial files that
    killed runs left in them. */
void prepareOutputs (const BatchPlan& plan, const Options& options)
{
    // Only folders created by this run are recorded, so a refusal removes those and never a folder
    // that already existed.
    std::vector<juce::File> createdFolders;

    // The plot folder is created only in batch mode. A folder that is not given, or that already
    // exists, is skipped.
    for (const auto& folder : { options.outputFolder, plan.oneFile ? juce::File() : options.plot })
    {
        if (folder == juce::File() || folder.isDirectory())
            continue;

        if (! folder.createDirectory())
            throw Failure { "cannot create the folder " + folder.getFullPathName() };

        createdFolders.push_back (folder);
    }

    try
    {
        checkWritable (plan.written);
    }
    catch (const Failure&)
    {
        // The folders just created are removed, and then the same Failure is rethrown.
        for (const auto& folder : createdFolders)
            folder.deleteFile();

        throw;
    }

    // The set makes sure each output folder is swept for stale pending files only once, however
    // many outputs share it.
    std::set<juce::String> folders;

    for (const auto& file : plan.written)
        if (folders.insert (file.getParentDirectory().getFullPathName()).second)
            removeStalePendingFiles (file.getParentDirectory());
}

int run (const Options& options)
{
    // --demo loads no plug-in. It writes an 8 s mix at 48 kHz and stops there.
    if (options.demo != juce::File())
    {
        writeReplacing (options.demo, [] (std::unique_ptr<OutputFile> stream)
                        { writeWav (std::move (stream), makeDemoMix (48000.0, 8.0), 48000.0, {}, {}); });
        std::cout << "wrote demo mix " << options.demo.getFullPathName() << "\n";
        return 0;
    }

    // Settings are read before --list is handled, so a bad state or preset refuses the listing
    // too.
    const auto settings = settingsFrom (options);

    if (options.list)
    {
        // A single instance is enough for printing parameters.
        auto instances = loadInstances (settings, 1);
        printParameters (*instances.front());

        if (options.stateOut != juce::File())
        {
            juce::MemoryBlock state;
            // The saved state is the instance's state after the settings were applied to it.
            instances.front()->getPlugin().getStateInformation (state);
            writeData (options.stateOut, state.getData(), state.getSize());
        }

        return 0;
    }

    // Every refusal comes before the first file is written.
    const auto plan = planBatch (options);
    // hardware_concurrency may return 0, so at least one core is assumed.
    const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
    // The instance count is --jobs if positive, otherwise the core count, capped by the number of
    // files; for example, 8 cores and 3 files give 3 instances.
    auto instances = loadInstances (settings, std::min (options.jobs > 0 ? options.jobs : cores, (int) plan.jobs.size()));

    juce::MemoryBlock state;
    // The state is captured before any rendering, but it is written only once the batch has
    // finished.
    instances.front()->getPlugin().getStateInformation (state);

    // Folders are prepared after the instances load, so a plug-in that fails to load leaves no new
    // folders behind.
    prepareOutputs (plan, options);

    double secondsOfAudio = 0.0;

    // The total length of all inputs scales the progress display.
    for (const auto& job : plan.jobs)
        secondsOfAudio += audioSeconds (job.input);

    // Each file is rendered once and measured twice (input and output), three times with
    // --match-loudness (the output before and after its gain): the progress counts all of it.
    const int passes = options.matchLoudness ? 4 : 3;
    // The progress total is passes times seconds; for example, 100 s with --match-loudness gives
    // 400.
    Progress progress ((int) plan.jobs.size(), passes * secondsOfAudio, Progress::onTerminal());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto results = renderBatch (plan.jobs, instances, settings, progress, [&] (const FileResult& result)
    {
        // In batch mode, each finished file's lines are printed through the progress display.
        if (! plan.oneFile)
            progress.print (resultLines (result));
    });
    // Elapsed time covers the whole batch, reading and writing included.
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    // A failed single-file run becomes a Failure, so no report or state is written and main exits
    // with 1.
    if (plan.oneFile && ! results.front().rendered())
        throw Failure { results.front().error };

    if (options.report != juce::File())
    {
        // The report reads plug-in details from the first instance.
        const auto json = reportJson (results, settings, *instances.front());
        writeData (options.report, json.data(), json.size());
    }

    if (options.stateOut != juce::File())
        writeData (options.stateOut, state.getData(), state.getSize());

    if (plan.oneFile)
    {
        printOneFile (results.front(), options, elapsed);
        return 0;
    }

    int failed = 0;
    double renderedSeconds = 0.0;

    for (const auto& result : results)
    {
        failed += result.rendered() ? 0 : 1;
        // The seconds of every result are summed, failed ones included.
        renderedSeconds += result.seconds;
    }

    std::cout << results.size() << " files: " << (int) results.size() - failed << " rendered, " << failed << " failed; "
              << realTimeFactor (renderedSeconds, elapsed) << " on "
              << instances.size() << (instances.size() == 1 ? " job" : " jobs") << "\n";

    if (options.report != juce::File())
        std::cout << "report " << options.report.getFullPathName() << "\n";

    // Any failed file makes the exit status 1, even though the other files were written.
    return failed > 0 ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    // This is installed first, before any output can be started.
    removePendingFilesOnInterruption();
    // The initialiser lives until main returns, so it spans every use of the framework in run.
    juce::ScopedJuceInitialiser_GUI framework;

    try
    {
        juce::StringArray args;

        // argv[0] is skipped, and each argument is decoded as UTF-8.
        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));

        return run (parseOptions (args));
    }
    catch (const Failure& failure)
    {
        // Only Failure is caught here; its message is printed with the program name in front, and
        // the exit status is 1.
        std::cerr << "quilven-render: " << failure.message << "\n";
        return 1;
    }
}
