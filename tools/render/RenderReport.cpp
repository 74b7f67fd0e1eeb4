#include "RenderReport.h"

#include <cmath>

namespace
{
juce::var level (double db)
{
    return std::isfinite (db) ? juce::var (std::round (db * 100.0) / 100.0) : juce::var();
}

juce::var levels (const Loudness& loudness)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("integratedLufs", level (loudness.integratedLufs));
    object->setProperty ("loudnessRangeLu", level (loudness.rangeLu));
    object->setProperty ("samplePeakDbfs", level (loudness.samplePeakDbfs));
    object->setProperty ("truePeakDbtp", level (loudness.truePeakDbtp));
    return object;
}

juce::var fileEntry (const FileResult& result)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("input", result.job.input.getFullPathName());
    object->setProperty ("output", result.job.output.getFullPathName());
    object->setProperty ("rendered", result.rendered());

    if (! result.rendered())
    {
        object->setProperty ("error", result.error);
        return object;
    }

    object->setProperty ("seconds", result.seconds);
    object->setProperty ("sampleRate", result.sampleRate);
    object->setProperty ("channels", result.channels);
    object->setProperty ("inputLevels", levels (result.input));
    object->setProperty ("outputLevels", levels (result.output));
    object->setProperty ("largestGainReductionDb", level (result.levels.maxReductionDb));
    object->setProperty ("averageGainReductionDb", level (result.levels.averageReductionDb));

    if (result.matchGainDb)
        object->setProperty ("loudnessMatchGainDb", level (*result.matchGainDb));

    juce::Array<juce::var> warnings;

    for (const auto& warning : result.warnings)
        warnings.add (warning);

    object->setProperty ("warnings", warnings);
    return object;
}
} // namespace

juce::String reportJson (const std::vector<FileResult>& results)
{
    juce::Array<juce::var> files;
    int failed = 0;

    for (const auto& result : results)
    {
        files.add (fileEntry (result));
        failed += result.rendered() ? 0 : 1;
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("rendered", (int) results.size() - failed);
    root->setProperty ("failed", failed);
    root->setProperty ("files", files);
    return juce::JSON::toString (juce::var (root)) + "\n";
}

namespace
{
/** Relative to the working folder when inside it, as the user most likely typed it. */
juce::String shownPath (const juce::File& file)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (here) ? file.getRelativePathFrom (here) : file.getFullPathName();
}
} // namespace

juce::String resultLines (const FileResult& result)
{
    const auto name = result.job.input.getFileName();

    if (! result.rendered())
        return "FAILED   " + name + ": " + result.error;

    auto line = "rendered " + name + " -> " + shownPath (result.job.output) + "  " + clockTime (result.seconds)
              + "  " + levelText (result.input.integratedLufs) + " -> " + levelText (result.output.integratedLufs)
              + " LUFS, true peak " + levelText (result.input.truePeakDbtp) + " -> " + levelText (result.output.truePeakDbtp)
              + " dBTP, gain reduction up to " + juce::String (result.levels.maxReductionDb, 1) + " dB";

    for (const auto& warning : result.warnings)
        line << "\nwarning: " << name << ": " << warning;

    return line;
}
