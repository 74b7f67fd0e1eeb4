#pragma once

#include "AudioFiles.h"
#include "BatchPlan.h"
#include "BundleHost.h"
#include "LevelReport.h"
#include "Loudness.h"
#include "Progress.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** How every file of a batch is rendered. */
struct RenderSettings
{
    juce::File bundle;
    int blockSize = 512;
    bool floatOutput = false, matchLoudness = false;
    double ceilingDbtp = -1.0; // the highest true peak loudness matching may give a file
    juce::MemoryBlock state; // a saved plug-in state to start from, or empty
    juce::MemoryBlock presetFile; // a VST3 preset file to load after it, or empty
    std::vector<ParameterSetting> settings;
};

/** What became of one file. */
struct FileResult
{
    Job job;
    juce::String error; // empty when the file was rendered
    juce::StringArray warnings;
    double sampleRate = 0.0, seconds = 0.0;
    int channels = 0;
    SampleFormat format;               // of the file written
    LevelReport levels;                // of the input and of the file written
    Loudness input, output;            // output: the file written, after any loudness matching
    int64_t clippedSamples = 0;        // cut to full scale in an integer file
    std::optional<double> matchGainDb; // with --match-loudness, the gain applied

    bool rendered() const { return error.isEmpty(); }
};

/** `count` instances of the bundle's plug-in with the state and the settings applied. On the
    message thread; throws a Failure when the bundle cannot be loaded. */
std::vector<std::unique_ptr<BundleHost>> loadInstances (const RenderSettings& settings, int count);

/** Renders the jobs on one worker thread per instance, each instance prepared anew for each
    file. The calling (message) thread serves the instances' preparation, draws the progress and
    gets `finished` as each file is done. Results come back in the order of the jobs. */
std::vector<FileResult> renderBatch (const std::vector<Job>& jobs, std::vector<std::unique_ptr<BundleHost>>& instances,
                                     const RenderSettings& settings, Progress& progress,
                                     const std::function<void (const FileResult&)>& finished);
