/*
 * Keeps one live status line on standard error while result lines go to standard output. Workers
 * add audio and finished files through atomic counters, and the main thread redraws from them. It
 * clears its line before printing a result and draws it again afterwards.
 */
#include "Progress.h"

#include <cmath>
#include <iostream>

#include <unistd.h>

namespace
{
const char* const clearLine = "\r\033[K";
}

juce::String clockTime (double seconds)
{
    // Rounds to whole seconds first and treats negatives as zero, so 64.6 gives 65 and shows as
    // 1:05.
    const auto whole = (int64_t) std::lround (std::max (0.0, seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

Progress::Progress (int fileCount, double secondsOfWork, bool drawLive)
    : files (fileCount), totalSeconds (secondsOfWork), live (drawLive)
{
}

bool Progress::onTerminal()
{
    return ::isatty (STDERR_FILENO) == 1;
}

void Progress::addAudio (double seconds) noexcept
{
    // Kept as whole microseconds so an atomic integer can sum from many threads; 0.5 s adds
    // 500000.
    microsecondsDone += (int64_t) (seconds * 1.0e6);
}

void Progress::draw()
{
    if (! live)
        return;

    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const double fraction = totalSeconds > 0.0 ? std::min (1.0, (double) microsecondsDone.load() * 1.0e-6 / totalSeconds) : 0.0;
    juce::String line = juce::String (filesDone.load()) + "/" + juce::String (files) + " files, "
                      + juce::String ((int) (fraction * 100.0)) + "% of the audio, " + clockTime (elapsed) + " elapsed";

    if (fraction > 0.0)
        line << ", " << clockTime (elapsed * (1.0 - fraction) / fraction) << " left";

    std::cerr << clearLine << line << std::flush;
    drawn = true;
}

void Progress::print (const juce::String& line)
{
    if (drawn)
        std::cerr << clearLine << std::flush;

    std::cout << line << "\n" << std::flush;
    drawn = false;
    draw();
}

void Progress::finish()
{
    if (drawn)
        std::cerr << clearLine << std::flush;

    drawn = false;
}
