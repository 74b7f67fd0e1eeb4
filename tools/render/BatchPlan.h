#pragma once

#include "Options.h"

#include <vector>

/** One file to render and where its results go. */
struct Job
{
    juce::File input, output;
    juce::File plot; // none when no plot is wanted
};

/** The files a command line renders, checked before anything is written. */
struct BatchPlan
{
    std::vector<Job> jobs;
    bool oneFile = false; // INPUT OUTPUT, as opposed to INPUT... -o FOLDER
};

/** Expands folders and names every output. Refuses (throws a Failure) when an output would
    replace an input or another output, or two inputs would map to the same output name. */
BatchPlan planBatch (const Options& options);
