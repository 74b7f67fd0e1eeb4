#include "SystemFiles.h"

#include <csignal>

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

void onInterruption (void (*handler) (int))
{
    // The C runtime runs these on a thread of its own when the console sends Ctrl-C or Ctrl-Break.
    for (int signalNumber : { SIGINT, SIGTERM, SIGBREAK })
        std::signal (signalNumber, handler);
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
