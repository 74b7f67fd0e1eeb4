#include "SystemFiles.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <iterator>

#include <windows.h>

namespace
{
/** The volume and the file's index on it, which together name one file whatever path leads to it. */
bool fileIndex (const juce::File& file, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE handle = CreateFileW (file.getFullPathName().toWideCharPointer(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    const bool found = GetFileInformationByHandle (handle, &info) != 0;
    CloseHandle (handle);
    return found;
}
} // namespace

std::string fileIdentity (const juce::File& file)
{
    BY_HANDLE_FILE_INFORMATION info {};

    if (fileIndex (file, info))
        return std::to_string (info.dwVolumeSerialNumber) + ":" + std::to_string (info.nFileIndexHigh) + ":"
             + std::to_string (info.nFileIndexLow);

    return file.getFullPathName().toLowerCase().toStdString();
}

std::vector<FolderEntry> filesIn (const juce::File& folder)
{
    // Windows names are UTF-16, which the framework's paths hold: every name is text.
    std::vector<FolderEntry> entries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        entries.push_back ({ entry.getFile(), entry.getFile().getFileName(), true });

    return entries;
}

bool replaceFile (const juce::File& from, const juce::File& target)
{
    return MoveFileExW (from.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The framework's stream opens files without FILE_SHARE_DELETE, which keeps everyone, the
// interruption's handler included, from deleting a file while it is being written; this handle
// shares deletion.
struct OutputFile::Native
{
    HANDLE handle = INVALID_HANDLE_VALUE;
};

OutputFile::OutputFile (const juce::File& file) : native (std::make_unique<Native>())
{
    native->handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    hasFailed = ! openedOk();
}

OutputFile::~OutputFile()
{
    if (openedOk())
        CloseHandle (native->handle);
}

bool OutputFile::openedOk() const noexcept
{
    return native->handle != INVALID_HANDLE_VALUE;
}

void OutputFile::flush()
{
    hasFailed = hasFailed || ! openedOk() || FlushFileBuffers (native->handle) == 0;
}

juce::int64 OutputFile::getPosition()
{
    LARGE_INTEGER position {};
    const LARGE_INTEGER none {};
    return openedOk() && SetFilePointerEx (native->handle, none, &position, FILE_CURRENT) != 0 ? position.QuadPart : -1;
}

bool OutputFile::setPosition (juce::int64 position)
{
    LARGE_INTEGER target {};
    target.QuadPart = position;
    const bool moved = openedOk() && SetFilePointerEx (native->handle, target, nullptr, FILE_BEGIN) != 0;
    hasFailed = hasFailed || ! moved;
    return moved;
}

bool OutputFile::write (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    bool written = openedOk();

    // WriteFile takes at most 4 GiB less one byte at a time.
    while (written && size > 0)
    {
        const auto part = (DWORD) std::min (size, (size_t) 1 << 30);
        DWORD done = 0;
        written = WriteFile (native->handle, bytes, part, &done, nullptr) != 0 && done == part;
        bytes += part;
        size -= part;
    }

    hasFailed = hasFailed || ! written;
    return written;
}

namespace
{
void (*interruptionHandler) (int) = nullptr;

BOOL WINAPI onConsoleEvent (DWORD event)
{
    // Ctrl-C, Ctrl-Break, the console closed, the user logging off or the system shutting down:
    // the handler removes the unfinished files and ends the process, as each of these would.
    interruptionHandler (event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM);
    return TRUE;
}
} // namespace

void onInterruption (void (*handler) (int))
{
    // Registered with the console itself, not through the C runtime's signal(), which maps only
    // some of the console's events to signals (Wine's, Ctrl-C alone: Ctrl-Break ended the process
    // with the unfinished file left behind). The console runs it on a thread of its own.
    interruptionHandler = handler;
    SetConsoleCtrlHandler (onConsoleEvent, TRUE);
}

void removeFileOnInterruption (const char* path)
{
    // Windows names are UTF-16; the narrow functions would read the path in the ANSI code page.
    // A file open in an OutputFile is deleted when its last handle closes, which ending the
    // process does. The buffer holds any path PendingFile keeps (at most PATH_MAX bytes of UTF-8).
    wchar_t wide[PATH_MAX];

    if (MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, (int) std::size (wide)) > 0)
        DeleteFileW (wide);
}

int processId()
{
    return (int) GetCurrentProcessId();
}

bool processRuns (int id)
{
    const HANDLE process = OpenProcess (SYNCHRONIZE, FALSE, (DWORD) id);

    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;

    const bool running = WaitForSingleObject (process, 0) == WAIT_TIMEOUT;
    CloseHandle (process);
    return running;
}
