#pragma once

#include <juce_events/juce_events.h>

#include <thread>

namespace juce
{
// The framework's own step of its message loop on Linux; the test executables run that loop
// by hand, as a host does, without enabling modal loops in the plug-in build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace quilven::test
{
/** Dispatches whatever is queued now (an asynchronous alert, window events), then returns. */
inline void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** Dispatches messages, timers and window events on the calling (message) thread for a while. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
} // namespace quilven::test
