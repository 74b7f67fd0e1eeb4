#include "render/ToolProcesses.h"

#include <windows.h>

namespace render_test
{
namespace
{
/** One command line, as Windows hands programs their arguments: those with spaces quoted. */
juce::String commandLine (const juce::StringArray& command)
{
    juce::StringArray quoted;

    for (const auto& argument : command)
        quoted.add (argument.containsAnyOf (" \t") ? argument.quoted() : argument);

    return quoted.joinIntoString (" ");
}

/** Starts a program with its standard output and error going nowhere; nullptr if it cannot. */
HANDLE start (const juce::String& command)
{
    SECURITY_ATTRIBUTES inherited { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    const HANDLE nothing = CreateFileW (L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle (STD_INPUT_HANDLE);
    startup.hStdOutput = nothing;
    startup.hStdError = nothing;
    PROCESS_INFORMATION process {};
    auto line = command;
    const bool started = CreateProcessW (nullptr, const_cast<wchar_t*> (line.toWideCharPointer()), nullptr, nullptr, TRUE, 0,
                                         nullptr, nullptr, &startup, &process) != 0;
    CloseHandle (nothing);

    if (! started)
        return nullptr;

    CloseHandle (process.hThread);
    return process.hProcess;
}
} // namespace

struct BackgroundRun::Native
{
    HANDLE process = nullptr;
};

BackgroundRun::BackgroundRun (const juce::StringArray& command) : native (std::make_unique<Native>())
{
    native->process = start (commandLine (command));
}

BackgroundRun::~BackgroundRun()
{
    if (native->process == nullptr)
        return;

    if (WaitForSingleObject (native->process, 0) == WAIT_TIMEOUT)
    {
        TerminateProcess (native->process, 1);
        WaitForSingleObject (native->process, INFINITE);
    }

    CloseHandle (native->process);
}

bool BackgroundRun::started() const noexcept
{
    return native->process != nullptr;
}

void BackgroundRun::interrupt()
{
    // A console delivers Ctrl-C to each process attached to it as a new thread in the process
    // at the system's CtrlRoutine, which calls the handlers the process registered: that is
    // what this does. GenerateConsoleCtrlEvent, the usual way, fails under Wine for a program
    // whose console is no Wine console window (ERROR_INVALID_ACCESS), as under a test runner.
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE> (
        reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"kernel32.dll"), "CtrlRoutine")));

    if (routine == nullptr)
        return;

    // The thread's parameter is the event: CTRL_C_EVENT, which is 0.
    if (const HANDLE thread = CreateRemoteThread (native->process, nullptr, 0, routine, nullptr, 0, nullptr))
        CloseHandle (thread);
}

std::optional<juce::String> BackgroundRun::endingOtherThanInterrupted()
{
    if (WaitForSingleObject (native->process, 60000) != WAIT_OBJECT_0)
        return juce::String ("still running after a minute");

    // The C runtime ends a process with exit code 3 when a signal's default action ends it,
    // as the render tool's handler has SIGINT's do once the unfinished files are gone.
    DWORD code = 0;
    GetExitCodeProcess (native->process, &code);

    if (code == 3)
        return {};

    return "exited with " + juce::String ((juce::int64) code);
}

std::optional<TerminalRun> runOnTerminal (const juce::StringArray&)
{
    return {};
}

EndedProcess::EndedProcess()
{
    // Windows gives a process's ID to another only once no handle to it is left: the handle kept
    // here keeps the ID of the ended process from naming a new one.
    handle = start ("cmd.exe /c exit 0");

    if (handle != nullptr && WaitForSingleObject (handle, 60000) == WAIT_OBJECT_0)
        processId = (int) GetProcessId (handle);
}

EndedProcess::~EndedProcess()
{
    if (handle != nullptr)
        CloseHandle (handle);
}

const bool fileNamesAreBytes = false;
} // namespace render_test
