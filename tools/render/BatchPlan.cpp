/*
 * Turns the command-line options into render jobs and the list of files the run will write. The
 * run is refused before anything is written when two outputs collide or an output would replace an
 * input. A single input without an output folder becomes one job. Otherwise, folders are expanded
 * to the audio files directly inside them, and each input gets <name>.wav, and optionally
 * <name>.png, in the output folder. Files are compared by fileIdentity rather than by path text.
 */
#include "BatchPlan.h"

#include "Failure.h"
#include "SystemFiles.h"

#include <unordered_map>

namespace
{
struct Written
{
    juce::File file;
    juce::String what;
};

bool isAudioFileName (const juce::String& name)
{
    // Extensions match in any case, e.g. Take.WAV and loop.Flac both count.
    for (const auto* extension : { ".wav", ".wave", ".aif", ".aiff", ".flac" })
        if (name.endsWithIgnoreCase (extension))
            return true;

    return false;
}

/** The audio files directly inside a folder, by name, extensions in any case. Hidden files are
    left out: other programs' side files (._song.wav) and our own unfinished ones. */
std::vector<FolderEntry> audioFilesIn (const juce::File& folder)
{
    auto entries = filesIn (folder);
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const FolderEntry& entry)
                                   { return entry.shownName.startsWithChar ('.') || ! isAudioFileName (entry.shownName); }),
                   entries.end());
    // Natural order puts take2.wav before take10.wav.
    std::sort (entries.begin(), entries.end(), [] (const FolderEntry& a, const FolderEntry& b)
               { return a.shownName.compareNatural (b.shownName) < 0; });
    return entries;
}

/** Every input of a batch, folders expanded. */
std::vector<FolderEntry> batchInputs (const Options& options)
{
    std::vector<FolderEntry> inputs;

    for (const auto& input : options.inputs)
    {
        if (! input.isDirectory())
        {
            inputs.push_back ({ input, input.getFileName(), true }); // one that cannot be read fails on its own line
            continue;
        }

        auto found = audioFilesIn (input);

        // A folder holding no audio fails the whole run rather than being skipped.
        if (found.empty())
            throw Failure { "no WAV, AIFF or FLAC files in " + input.getFullPathName() };

        inputs.insert (inputs.end(), found.begin(), found.end());
    }

    return inputs;
}

std::vector<Job> batchJobs (const Options& options)
{
    if (options.outputFolder.existsAsFile())
        throw Failure { "-o needs a folder, " + options.outputFolder.getFullPathName() + " is a file" };

    if (options.plot.existsAsFile())
        throw Failure { "with -o, --plot needs a folder, " + options.plot.getFullPathName() + " is a file" };

    std::vector<Job> jobs;
    std::unordered_map<std::string, juce::File> inputs;     // by identity
    std::unordered_map<std::string, juce::File> baseNames;  // by output name, in lower case

    for (const auto& entry : batchInputs (options))
    {
        const auto& input = entry.file;

        // A name that is not UTF-8 text becomes a job with only its problem set; planBatch leaves
        // such jobs out of the read and written lists.
        if (! entry.nameIsText)
        {
            jobs.push_back ({ input, {}, {}, "the file name is not valid UTF-8 text, which the tool cannot open: rename it" });
            continue;
        }

        const auto base = input.getFileNameWithoutExtension();
        const auto output = options.outputFolder.getChildFile (base + ".wav");

        // Inputs are keyed by fileIdentity, so the same file given twice is refused.
        if (! inputs.emplace (fileIdentity (input), input).second)
            throw Failure { input.getFullPathName() + " is given twice" };

        // Output names are compared in lower case, e.g. Song.wav and song.flac both map to
        // song.wav and are refused.
        if (const auto [other, added] = baseNames.emplace (base.toLowerCase().toStdString(), input); ! added)
            throw Failure { other->second.getFullPathName() + " and " + input.getFullPathName() + " would both be written to "
                            + output.getFullPathName() };

        // With no plot folder the job's plot stays empty, and planBatch then adds no plot to the
        // written list.
        jobs.push_back ({ input, output, options.plot == juce::File() ? juce::File() : options.plot.getChildFile (base + ".png"), {} });
    }

    return jobs;
}

/** Refuses a run in which a file written is one of the files read, or is written twice. */
void checkNothingIsReplacedTwice (const std::vector<Written>& written, const juce::Array<juce::File>& read)
{
    std::unordered_map<std::string, juce::File> inputs;

    for (const auto& input : read)
        inputs.emplace (fileIdentity (input), input);

    std::unordered_map<std::string, juce::String> writers;

    for (const auto& [file, what] : written)
    {
        const auto identity = fileIdentity (file);

        // An output that is an input is checked first, then one identity written by two outputs.
        // The map keeps the first writer's description for the message.
        if (const auto input = inputs.find (identity); input != inputs.end())
            throw Failure { what + " would replace the input " + input->second.getFullPathName() + "; nothing written" };

        if (const auto [other, added] = writers.emplace (identity, what); ! added)
            throw Failure { other->second + " and " + what + " would both be written to " + file.getFullPathName() + "; nothing written" };
    }
}
} // namespace

BatchPlan planBatch (const Options& options)
{
    BatchPlan plan;
    // Without an output folder only the first input is used, and its output and plot come straight
    // from the options.
    plan.oneFile = options.outputFolder == juce::File();

    if (plan.oneFile)
    {
        if (options.inputs[0].isDirectory())
            throw Failure { "a folder of inputs needs an output folder: " + options.inputs[0].getFullPathName() + " -o FOLDER" };

        plan.jobs.push_back ({ options.inputs[0], options.output, options.plot, {} });
    }
    else
    {
        plan.jobs = batchJobs (options);
    }

    std::vector<Written> written;
    juce::Array<juce::File> read;

    for (const auto& job : plan.jobs)
    {
        if (job.problem.isNotEmpty())
            continue;

        read.add (job.input);
        written.push_back ({ job.output, "the output of " + job.input.getFileName() });

        if (job.plot != juce::File())
            written.push_back ({ job.plot, "the plot of " + job.input.getFileName() });
    }

    // The report and the saved state join the outputs when given, so they too may not replace an
    // input or another output.
    for (const auto& [file, what] : { Written { options.report, "the report" }, Written { options.stateOut, "the saved state" } })
        if (file != juce::File())
            written.push_back ({ file, what });

    // The state file read counts as an input, so writing the saved state over it is refused.
    if (options.stateIn != juce::File())
        read.add (options.stateIn);

    checkNothingIsReplacedTwice (written, read);

    for (const auto& w : written)
        plan.written.push_back (w.file);

    return plan;
}
