#pragma once

// What the render tests need of the system's processes, one implementation per platform beside
// this header (ToolProcesses_linux.cpp, ToolProcesses_windows.cpp).

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace render_test
{
/** A program started with its output discarded, to be interrupted as a user at a console
    interrupts it. Ended, if it still runs, when this goes. */
class BackgroundRun
{
public:
    explicit BackgroundRun (const juce::StringArray& command);
    ~BackgroundRun();

    BackgroundRun (const BackgroundRun&) = delete;
    BackgroundRun& operator= (const BackgroundRun&) = delete;

    bool started() const noexcept;

    /** Ctrl-C. */
    void interrupt();

    /** Waits for the end (a minute at most): nothing when it ended as an interrupted program
        ends, otherwise how it ended. */
    std::optional<juce::String> endingOtherThanInterrupted();

private:
    struct Native;
    std::unique_ptr<Native> native;
};

/** What a program wrote with standard error on a terminal, and its exit code; nothing where the
    system gives no terminal a test can read back (a Windows console is no such device). */
struct TerminalRun
{
    int exitCode;
    std::string seen;
};

std::optional<TerminalRun> runOnTerminal (const juce::StringArray& command);

/** A process that has ended; while this lives, its ID names no other process. */
class EndedProcess
{
public:
    EndedProcess();
    ~EndedProcess();

    EndedProcess (const EndedProcess&) = delete;
    EndedProcess& operator= (const EndedProcess&) = delete;

    int id() const noexcept { return processId; }

private:
    int processId = -1;
    void* handle = nullptr;
};

/** Whether file names are bytes, so that a name need not be UTF-8 and may hold control
    characters, quotes and backslashes (Linux); Windows names are UTF-16 and refuse those. */
extern const bool fileNamesAreBytes;
} // namespace render_test
