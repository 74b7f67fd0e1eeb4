/*
 * Turns finished files into the run's JSON report and into the plain lines a batch prints.
 * fileEntry gives each FileResult a short object when it failed (input, output, error) and a full
 * one when it rendered. parameters reads each parameter back from the host. reportJson wraps these
 * with tool, plug-in, date and settings, and counts the failures.
 */
#include "RenderReport.h"

#include <nlohmann/json.hpp>

#include <cmath>

using Json = nlohmann::ordered_json;

namespace
{
/** A level to the 0.01 dB it means; null where there is none (the loudness of silence). */
Json level (double db)
{
    // Non-finite levels, such as minus infinity for silence, become null; -23.456 rounds to
    // -23.46.
    return std::isfinite (db) ? Json (std::round (db * 100.0) / 100.0) : Json();
}

Json text (const juce::String& s)
{
    return s.toStdString();
}

Json levels (const Loudness& loudness)
{
    return { { "integratedLufs", level (loudness.integratedLufs) },
             { "loudnessRangeLu", level (loudness.rangeLu) },
             { "samplePeakDbfs", level (loudness.samplePeakDbfs) },
             { "truePeakDbtp", level (loudness.truePeakDbtp) } };
}

Json fileEntry (const FileResult& result)
{
    Json entry { { "input", text (result.job.input.getFullPathName()) },
                 { "output", result.job.output == juce::File() ? Json() : text (result.job.output.getFullPathName()) },
                 { "rendered", result.rendered() } };

    // A failed file ends after its error, with no seconds, format or levels.
    if (! result.rendered())
    {
        entry["error"] = text (result.error);
        return entry;
    }

    // Seconds are kept to the millisecond: 12.34567 becomes 12.346.
    entry["seconds"] = std::round (result.seconds * 1000.0) / 1000.0;
    entry["sampleRate"] = result.sampleRate;
    entry["channels"] = result.channels;
    // Integer formats are named by bit depth, so 24 bits gives "24-bit".
    entry["outputFormat"] = result.format.isFloat ? "32-bit float" : std::to_string (result.format.bits) + "-bit";
    entry["inputLevels"] = levels (result.input);
    entry["outputLevels"] = levels (result.output);
    entry["clippedSamples"] = result.clippedSamples;
    entry["largestGainReductionDb"] = level (result.levels.maxReductionDb);
    entry["averageGainReductionDb"] = level (result.levels.averageReductionDb);

    // Only present when loudness matching produced a gain.
    if (result.matchGainDb)
        entry["loudnessMatchGainDb"] = level (*result.matchGainDb);

    // Set before the loop so a rendered file with no warnings still has an empty array.
    entry["warnings"] = Json::array();

    for (const auto& warning : result.warnings)
        entry["warnings"].push_back (text (warning));

    return entry;
}

Json parameters (BundleHost& host)
{
    Json list = Json::array();

    for (const auto& id : parameterIDs())
    {
        // The plain 0..1 value, rounded to three places (0.6234 gives 0.623), goes beside the
        // editor's text for it.
        const float value = host.findParameter (id)->getValue();
        list.push_back ({ { "id", text (id) }, { "value", std::round (value * 1000.0) / 1000.0 }, { "shown", text (displayForm (id, value)) } });
    }

    return list;
}
} // namespace

std::string reportJson (const std::vector<FileResult>& results, const RenderSettings& settings, BundleHost& host)
{
    int failed = 0;
    Json files = Json::array();

    for (const auto& result : results)
    {
        files.push_back (fileEntry (result));
        // Failures are counted here so that rendered can be the total less this count.
        failed += result.rendered() ? 0 : 1;
    }

    const auto& plugin = host.getPlugin();
    // ordered_json keeps the keys in the order written here; ceilingDbtp is null unless loudness
    // matching was on.
    Json report { { "tool", { { "name", "quilven-render" }, { "version", QUILVEN_RENDER_VERSION } } },
                  { "plugin", { { "name", text (plugin.getName()) }, { "version", text (plugin.getPluginDescription().version) },
                                { "bundle", text (settings.bundle.getFullPathName()) } } },
                  { "date", text (juce::Time::getCurrentTime().toISO8601 (true)) },
                  { "settings", { { "parameters", parameters (host) },
                                  { "blockSize", settings.blockSize },
                                  { "floatOutput", settings.floatOutput },
                                  { "matchLoudness", settings.matchLoudness },
                                  { "ceilingDbtp", settings.matchLoudness ? level (settings.ceilingDbtp) : Json() } } },
                  { "rendered", (int) results.size() - failed },
                  { "failed", failed },
                  { "files", files } };

    // Control characters in names come out escaped; text is the framework's, valid UTF-8, and
    // anything that were not would be replaced rather than end the run without a report.
    return report.dump (2, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace
{
/** Relative to the working folder when inside it, as the user most likely typed it. */
juce::String shownPath (const juce::File& file)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    // A file outside the working folder keeps its full path.
    return file.isAChildOf (here) ? file.getRelativePathFrom (here) : file.getFullPathName();
}
} // namespace

juce::String resultLines (const FileResult& result)
{
    const auto name = result.job.input.getFileName();

    // A failure takes one line with the error and never has warning lines.
    if (! result.rendered())
        return "FAILED   " + name + ": " + result.error;

    auto line = "rendered " + name + " -> " + shownPath (result.job.output) + "  " + clockTime (result.seconds)
              + "  " + levelText (result.input.integratedLufs) + " -> " + levelText (result.output.integratedLufs)
              + " LUFS, true peak " + levelText (result.input.truePeakDbtp) + " -> " + levelText (result.output.truePeakDbtp)
              + " dBTP, gain reduction up to " + juce::String (result.levels.maxReductionDb, 1) + " dB";

    if (result.clippedSamples > 0)
        line << ", " << juce::String (result.clippedSamples) << " samples clipped";

    // Each warning starts a new line carrying the input's name, so it can be found apart from its
    // result line.
    for (const auto& warning : result.warnings)
        line << "\nwarning: " << name << ": " << warning;

    return line;
}
