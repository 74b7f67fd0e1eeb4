#include "render/ToolProcesses.h"

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace render_test
{
namespace
{
/** Replaces this (forked) process with the program; standard output and error stay as they are. */
[[noreturn]] void execute (const juce::StringArray& command)
{
    std::vector<std::string> arguments;
    std::vector<char*> pointers;

    for (const auto& argument : command)
        arguments.push_back (argument.toStdString());

    for (auto& argument : arguments)
        pointers.push_back (argument.data());

    pointers.push_back (nullptr);
    ::execv (pointers[0], pointers.data());
    ::_exit (127);
}
} // namespace

struct BackgroundRun::Native
{
    pid_t child = -1;
};

BackgroundRun::BackgroundRun (const juce::StringArray& command) : native (std::make_unique<Native>())
{
    native->child = ::fork();

    if (native->child == 0)
    {
        const int nothing = ::open ("/dev/null", O_WRONLY);
        ::dup2 (nothing, STDOUT_FILENO);
        ::dup2 (nothing, STDERR_FILENO);
        execute (command);
    }
}

BackgroundRun::~BackgroundRun()
{
    if (native->child > 0 && ::kill (native->child, SIGKILL) == 0)
        ::waitpid (native->child, nullptr, 0);
}

bool BackgroundRun::started() const noexcept
{
    return native->child > 0;
}

void BackgroundRun::interrupt()
{
    ::kill (native->child, SIGINT);
}

std::optional<juce::String> BackgroundRun::endingOtherThanInterrupted()
{
    int status = 0;

    // The child dies of SIGINT within moments; the limit only keeps a hung child from holding the run.
    for (int i = 0; i < 6000; ++i)
    {
        if (::waitpid (native->child, &status, WNOHANG) == native->child)
        {
            native->child = -1;

            if (WIFSIGNALED (status) && WTERMSIG (status) == SIGINT)
                return {};

            return WIFSIGNALED (status) ? "ended by signal " + juce::String (WTERMSIG (status))
                                        : "exited with " + juce::String (WEXITSTATUS (status));
        }

        ::usleep (10000);
    }

    return juce::String ("still running after a minute");
}

std::optional<TerminalRun> runOnTerminal (const juce::StringArray& command)
{
    int terminal = -1;
    const pid_t child = ::forkpty (&terminal, nullptr, nullptr, nullptr);

    if (child < 0)
        return {};

    if (child == 0)
        execute (command);

    TerminalRun run { -1, {} };
    char buffer[4096];

    for (ssize_t n; (n = ::read (terminal, buffer, sizeof (buffer))) > 0;)
        run.seen.append (buffer, (size_t) n);

    int status = 0;
    ::waitpid (child, &status, 0);
    ::close (terminal);
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return run;
}

EndedProcess::EndedProcess()
{
    const pid_t child = ::fork();

    if (child == 0)
        ::_exit (0);

    if (child > 0 && ::waitpid (child, nullptr, 0) == child)
        processId = (int) child;
}

EndedProcess::~EndedProcess() = default;

const bool fileNamesAreBytes = true;
} // namespace render_test
