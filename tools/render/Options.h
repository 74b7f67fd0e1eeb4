#pragma once

#include "BundleHost.h"
#include "ParameterUnits.h"

#include <juce_core/juce_core.h>

#include <vector>

/** What the command line asks for. */
struct Options
{
    juce::File bundle = BundleHost::installedBundle();
    std::vector<ParameterSetting> settings; // in the order given, at most one per parameter
    juce::File stateIn, stateOut, plot, report, outputFolder, demo;
    juce::String preset;            // a factory preset's name or a .vstpreset file, or empty
    juce::Array<juce::File> inputs; // the paths before the output, files or folders
    juce::File output;              // the one-file form's OUTPUT
    int blockSize = 512;
    int jobs = 0;                   // 0: one per core
    double ceilingDbtp = -1.0;      // the highest true peak --match-loudness may give a file
    bool floatOutput = false, matchLoudness = false, list = false;
};

/** Reads the command line; throws a Failure on a bad one. --help prints the usage and exits. */
Options parseOptions (const juce::StringArray& args);
