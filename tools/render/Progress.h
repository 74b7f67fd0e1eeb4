#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** What a batch has done so far, shown on a terminal as one live line (files done, percent of
    the audio, elapsed and remaining time) under the result lines. Off a terminal, only the
    result lines are printed. Workers count audio from any thread; the rest is the main
    thread's. */
class Progress
{
public:
    /** `secondsOfWork`: the length of all the inputs together times the passes made over it
        (rendering, each measurement); `live`: draw the progress line. */
    Progress (int files, double secondsOfWork, bool live);

    /** Counts seconds of audio through one pass. */
    void addAudio (double seconds) noexcept;
    void fileDone() noexcept { ++filesDone; }

    /** Draws the live line again (main thread). */
    void draw();

    /** Prints a line to stdout above the live line (main thread). */
    void print (const juce::String& line);

    /** Removes the live line (main thread). */
    void finish();

    /** True when standard error is a terminal, where a live line belongs. */
    static bool onTerminal();

private:
    const int files;
    const double totalSeconds;
    const bool live;
    const double started = juce::Time::getMillisecondCounterHiRes();
    std::atomic<int> filesDone { 0 };
    std::atomic<int64_t> microsecondsDone { 0 };
    bool drawn = false;
};

/** "1:05" for 65 seconds. */
juce::String clockTime (double seconds);
