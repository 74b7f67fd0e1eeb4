#pragma once

#include "BatchRender.h"

#include <string>

/** The run as JSON (UTF-8, LF line ends): tool and plug-in version, date, the settings every
    file was rendered with (ID, plain value, as the editor shows it), and every file: loudness
    (LUFS, LU), sample and true peaks (dBFS, dBTP) of input and of the output file written, its
    clipped samples and the gain reduction. Levels are rounded to 0.01 dB; levels that do not
    exist are null. `host` is an instance set up as every file's was. */
std::string reportJson (const std::vector<FileResult>& results, const RenderSettings& settings, BundleHost& host);

/** One line for a finished file of a batch, and its warnings on lines of their own. */
juce::String resultLines (const FileResult& result);
