#pragma once

#include "Options.h"

#include <vector>

/** One file to render and where its results go. */
struct Job
{
    juce::File input, output;
    juce::File plot;       // none when no plot is wanted
    juce::String problem;  // found while planning: the file fails with this and is not read
};

/** The files a command line renders, checked before anything is written. */
struct BatchPlan
{
    std::vector<Job> jobs;
    std::vector<juce::File> written; // every file the run writes: outputs, plots, report, state
    bool oneFile = false; // INPUT OUTPUT, as opposed to INPUT... -o FOLDER
};

/** Expands folders and names every output, in time linear in the number of files. Refuses
    (throws a Failure) when an output would replace an input or another output, or two inputs
    would map to the same output name. A file in a folder whose name cannot be used becomes a
    job that fails with the reason. */
BatchPlan planBatch (const Options& options);
