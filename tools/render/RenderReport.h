#pragma once

#include "BatchRender.h"

/** Every file of a batch as JSON: files, settings, loudness (LUFS, LU), sample and true peaks
    (dBFS, dBTP) and gain reduction of input and output. Levels that do not exist are null. */
juce::String reportJson (const std::vector<FileResult>& results);

/** One line for a finished file of a batch, and its warnings on lines of their own. */
juce::String resultLines (const FileResult& result);
