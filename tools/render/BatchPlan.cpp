#include "BatchPlan.h"

#include "Failure.h"
#include "SystemFiles.h"

namespace
{
struct Written
{
    juce::File file;
    juce::String what;
};

/** The audio files directly inside a folder, by name. */
juce::Array<juce::File> audioFilesIn (const juce::File& folder)
{
    // Hidden files are left out: other programs' side files (._song.wav) and our own unfinished ones.
    auto sorted = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false,
                                         "*.wav;*.wave;*.aif;*.aiff;*.flac");
    std::sort (sorted.begin(), sorted.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareNatural (b.getFileName()) < 0; });
    return sorted;
}
} // namespace

BatchPlan planBatch (const Options& options)
{
    BatchPlan plan;
    plan.oneFile = options.outputFolder == juce::File();

    if (plan.oneFile)
    {
        if (options.inputs[0].isDirectory())
            throw Failure { "a folder of inputs needs an output folder: " + options.inputs[0].getFullPathName() + " -o FOLDER" };

        plan.jobs.push_back ({ options.inputs[0], options.output, options.plot });
    }
    else
    {
        if (options.outputFolder.existsAsFile())
            throw Failure { "-o needs a folder, " + options.outputFolder.getFullPathName() + " is a file" };

        if (options.plot.existsAsFile())
            throw Failure { "with -o, --plot needs a folder, " + options.plot.getFullPathName() + " is a file" };

        juce::Array<juce::File> inputs;

        for (const auto& input : options.inputs)
        {
            if (! input.isDirectory())
            {
                inputs.add (input); // one that cannot be read fails on its own line
                continue;
            }

            const auto found = audioFilesIn (input);

            if (found.isEmpty())
                throw Failure { "no WAV, AIFF or FLAC files in " + input.getFullPathName() };

            inputs.addArray (found);
        }

        for (const auto& input : inputs)
        {
            const auto base = input.getFileNameWithoutExtension();

            for (const auto& job : plan.jobs)
            {
                if (isSameFile (job.input, input))
                    throw Failure { input.getFullPathName() + " is given twice" };

                if (job.input.getFileNameWithoutExtension().equalsIgnoreCase (base))
                    throw Failure { job.input.getFullPathName() + " and " + input.getFullPathName() + " would both be written to "
                                    + options.outputFolder.getChildFile (base + ".wav").getFullPathName() };
            }

            plan.jobs.push_back ({ input, options.outputFolder.getChildFile (base + ".wav"),
                                   options.plot == juce::File() ? juce::File() : options.plot.getChildFile (base + ".png") });
        }
    }

    // Every file the run writes, none of which may be an input or another one of them.
    std::vector<Written> written;

    for (const auto& job : plan.jobs)
    {
        written.push_back ({ job.output, "the output of " + job.input.getFileName() });

        if (job.plot != juce::File())
            written.push_back ({ job.plot, "the plot of " + job.input.getFileName() });
    }

    for (const auto& [file, what] : { Written { options.report, "the report" }, Written { options.stateOut, "the saved state" } })
        if (file != juce::File())
            written.push_back ({ file, what });

    juce::Array<juce::File> read;

    for (const auto& job : plan.jobs)
        read.add (job.input);

    if (options.stateIn != juce::File())
        read.add (options.stateIn);

    for (size_t i = 0; i < written.size(); ++i)
    {
        for (const auto& input : read)
            if (isSameFile (written[i].file, input))
                throw Failure { written[i].what + " would replace the input " + input.getFullPathName() + "; nothing written" };

        for (size_t j = 0; j < i; ++j)
            if (isSameFile (written[i].file, written[j].file))
                throw Failure { written[j].what + " and " + written[i].what + " would both be written to "
                                + written[i].file.getFullPathName() + "; nothing written" };
    }

    return plan;
}
