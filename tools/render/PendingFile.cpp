#include "PendingFile.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <set>

#include <unistd.h>

namespace
{
/** The temporary names the signal handler may have to remove. A slot is free (0), being filled
    by its owner (1) or holds a name the handler removes (2); the handler only reads slots in
    state 2, whose name no thread changes, and calls nothing but removeFileOnInterruption, write
    and raise. */
struct Slot
{
    std::atomic<int> state { 0 };
    char path[PATH_MAX] = {};
};

static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads the slots without locks");

// Each worker holds at most two pending files at a time (its output and its plot).
Slot slots[256];

// With the process ID, makes temporary names that no other thread or run uses.
std::atomic<int64_t> nextNumber { 0 };

int claimSlot (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();

    if (path.size() >= PATH_MAX)
        throw Failure { "path too long: " + file.getFullPathName() };

    for (int i = 0; i < (int) std::size (slots); ++i)
    {
        int expected = 0;

        if (slots[i].state.compare_exchange_strong (expected, 1))
        {
            std::memcpy (slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store (2);
            return i;
        }
    }

    throw Failure { "too many files written at once" };
}

extern "C" void removePendingFiles (int signalNumber)
{
    for (auto& slot : slots)
        if (slot.state.load() == 2)
            removeFileOnInterruption (slot.path);

    static const char message[] = "\nquilven-render: interrupted; unfinished files removed\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

PendingFile::PendingFile (const juce::File& targetFile)
    : target (targetFile),
      temporary (target.getSiblingFile ("." + target.getFileName() + "." + juce::String (processId()) + "-"
                                        + juce::String (nextNumber++) + ".partial"))
{
    slot = claimSlot (temporary);
    stream = std::make_unique<OutputFile> (temporary);

    if (! stream->openedOk())
    {
        stream.reset();
        temporary.deleteFile();
        slots[slot].state.store (0);
        throw Failure { "cannot write " + target.getFullPathName() };
    }
}

PendingFile::~PendingFile()
{
    stream.reset();

    if (! committed)
        temporary.deleteFile();

    slots[slot].state.store (0);
}

void PendingFile::commit()
{
    stream.reset();

    if (! replaceFile (temporary, target))
        throw Failure { "cannot move the result to " + target.getFullPathName() };

    committed = true;
}

void removePendingFilesOnInterruption()
{
    onInterruption (removePendingFiles);
}

void checkWritable (const std::vector<juce::File>& targets)
{
    std::set<juce::String> folders;

    for (const auto& target : targets)
    {
        if (target.isDirectory())
            throw Failure { "cannot write " + target.getFullPathName() + ": it is a folder; nothing written" };

        // One file created and removed again in each folder shows that the folder takes new files.
        if (folders.insert (target.getParentDirectory().getFullPathName()).second)
        {
            try
            {
                PendingFile probe (target);
            }
            catch (const Failure&)
            {
                throw Failure { "cannot write " + target.getFullPathName() + " (is the folder there and writable?); nothing written" };
            }
        }
    }
}

void removeStalePendingFiles (const juce::File& folder)
{
    // .<target name>.<process ID>-<number>.partial, left by a run that was killed outright.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*.partial", juce::File::findFiles))
    {
        const auto tag = entry.getFile().getFileName().dropLastCharacters (8).fromLastOccurrenceOf (".", false, false);
        const auto id = tag.upToFirstOccurrenceOf ("-", false, false);

        if (tag.containsChar ('-') && id.containsOnly ("0123456789") && id.isNotEmpty() && id.getIntValue() != processId()
            && ! processRuns (id.getIntValue()))
            entry.getFile().deleteFile();
    }
}
