#include "SystemFiles.h"

#include <csignal>

#include <windows.h>

namespace
{
/** The volume and the file's index on it, which together name one file whatever path leads to it. */
bool fileIdentity (const juce::File& file, BY_HANDLE_FILE_INFORMATION& info)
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

bool isSameFile (const juce::File& a, const juce::File& b)
{
    BY_HANDLE_FILE_INFORMATION ia {}, ib {};

    if (fileIdentity (a, ia) && fileIdentity (b, ib))
        return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh
               && ia.nFileIndexLow == ib.nFileIndexLow;

    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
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
