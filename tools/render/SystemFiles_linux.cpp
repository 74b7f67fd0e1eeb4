/*
 * Implements the file, signal and process calls on Linux with POSIX functions, mostly as thin
 * wrappers. Identities come from stat. Listings come from readdir, so names that are not UTF-8
 * survive. The output stream is the framework's file stream with a sticky failure flag added.
 */
#include "SystemFiles.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

std::string fileIdentity (const juce::File& file)
{
    struct stat info {};

    // An existing file is keyed by device and inode, so hard links and differently spelled paths
    // to it give one key.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
        return std::to_string (info.st_dev) + ":" + std::to_string (info.st_ino);

    // A missing file cannot be stat'ed, so its folder is resolved with realpath, or taken as given
    // if that fails too, and the name is appended and lower-cased.
    const auto folder = file.getParentDirectory();
    char buffer[PATH_MAX];
    const auto* real = ::realpath (folder.getFullPathName().toRawUTF8(), buffer);
    const auto resolved = (real != nullptr ? juce::File (juce::String::fromUTF8 (real)) : folder).getChildFile (file.getFileName());
    return resolved.getFullPathName().toLowerCase().toStdString();
}

std::vector<FolderEntry> filesIn (const juce::File& folder)
{
    std::vector<FolderEntry> entries;
    const auto path = folder.getFullPathName().toStdString();
    DIR* directory = ::opendir (path.c_str());

    if (directory == nullptr)
        return entries;

    while (const dirent* entry = ::readdir (directory))
    {
        const std::string name = entry->d_name;
        struct stat info {};

        // stat follows links, so a link to a regular file is listed, while a broken link or a
        // folder is skipped.
        if (::stat ((path + "/" + name).c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;

        // Linux names are bytes; the framework's paths are text, and cannot name a file whose
        // name is not UTF-8.
        if (juce::CharPointer_UTF8::isValidString (name.c_str(), (int) name.size()))
        {
            const auto text = juce::String::fromUTF8 (name.c_str(), (int) name.size());
            entries.push_back ({ folder.getChildFile (text), text, true });
            continue;
        }

        juce::String shown;

        // ASCII bytes stay as they are; every other byte shows as \x and upper-case hex, so byte
        // 0xE9 shows as \xE9.
        for (const char c : name)
        {
            const auto byte = (unsigned char) c;
            shown << (byte < 0x80 ? juce::String::charToString ((juce::juce_wchar) byte) : "\\x" + juce::String::toHexString ((int) byte).toUpperCase());
        }

        // The File built from the shown name does not lead to the real file; nameIsText false
        // tells callers so.
        entries.push_back ({ folder.getChildFile (shown), shown, false });
    }

    ::closedir (directory);
    return entries;
}

bool replaceFile (const juce::File& from, const juce::File& target)
{
    // PendingFile's temporary lies beside its target, on the same file system, where rename
    // replaces the target in one step.
    return std::rename (from.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

// Linux lets a file be removed while it is open: the framework's stream does.
struct OutputFile::Native
{
    explicit Native (const juce::File& file) : stream (file) {}

    juce::FileOutputStream stream;
};

OutputFile::OutputFile (const juce::File& file) : native (std::make_unique<Native> (file))
{
    // The framework's stream appends to what is there; emptying a file takes a flush to disk,
    // which a new file is spared.
    auto& stream = native->stream;
    // hasFailed records a failed open, seek or truncate, while openedOk still reports only the
    // opening.
    hasFailed = ! stream.openedOk() || (stream.getPosition() > 0 && (! stream.setPosition (0) || stream.truncate().failed()));
}

OutputFile::~OutputFile() = default;

bool OutputFile::openedOk() const noexcept
{
    return native->stream.openedOk();
}

void OutputFile::flush()
{
    native->stream.flush();
    // Once set, the flag stays set, so one failed flush or write marks the whole file.
    hasFailed = hasFailed || native->stream.getStatus().failed();
}

juce::int64 OutputFile::getPosition()
{
    return native->stream.getPosition();
}

bool OutputFile::setPosition (juce::int64 position)
{
    const bool moved = native->stream.setPosition (position);
    hasFailed = hasFailed || ! moved;
    return moved;
}

bool OutputFile::write (const void* data, size_t size)
{
    const bool written = native->stream.write (data, size);
    hasFailed = hasFailed || ! written;
    return written;
}

void onInterruption (void (*handler) (int))
{
    // An empty mask and no flags: no other signal is blocked while the handler runs, and it stays
    // installed until the handler resets it itself.
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);

    for (int signalNumber : { SIGINT, SIGTERM })
        sigaction (signalNumber, &action, nullptr);
}

void removeFileOnInterruption (const char* path)
{
    ::unlink (path);
}

int processId()
{
    return (int) ::getpid();
}

bool processRuns (int id)
{
    // Signal 0 only checks that the process exists, and EPERM means it exists under another user,
    // so it counts as running. IDs of zero or below are refused because kill would take them as
    // process groups.
    return id > 0 && (::kill ((pid_t) id, 0) == 0 || errno == EPERM);
}
