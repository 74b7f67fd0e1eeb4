#include "render/ToolProcesses.h"

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace render_test
{
namespace
{
/** A command as execv takes it, made before forking: a child of a process with threads may
    allocate nothing (another thread may have held the allocator's lock at the fork). */
class Arguments
{
public:
    explicit Arguments (const juce::StringArray& command)
    {
        for (const auto& argument : command)
            strings.push_back (argument.toStdString());

        for (auto& argument : strings)
            pointers.push_back (argument.data());

        pointers.push_back (nullptr);
    }

    /** Replaces this (forked) process with the program; standard output and error stay as they are. */
    [[noreturn]] void execute() const
    {
        ::execv (pointers[0], pointers.data());
        ::_exit (127);
    }

private:
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};
} // namespace

struct BackgroundRun::Native
{
    pid_t child = -1;
};

BackgroundRun::BackgroundRun (const juce::StringArray& command) : native (std::make_unique<Native>())
{
    const Arguments arguments (command);
    native->child = ::fork();

    if (native->child == 0)
    {
        const int nothing = ::open ("/dev/null", O_WRONLY);
        ::dup2 (nothing, STDOUT_FILENO);
        ::dup2 (nothing, STDERR_FILENO);
        arguments.execute();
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
    const Arguments arguments (command);
    int terminal = -1;
    const pid_t child = ::forkpty (&terminal, nullptr, nullptr, nullptr);

    if (child < 0)
        return {};

    if (child == 0)
        arguments.execute();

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
