#pragma once

#include "Failure.h"
#include "SystemFiles.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** A file that appears at its target only once complete. It is written beside the target under
    a hidden temporary name and renamed over the target by commit(); dropped without commit, or
    on an interruption (see removePendingFilesOnInterruption), the temporary file is removed. */
class PendingFile
{
public:
    /** Creates the temporary file; throws a Failure when it cannot be created. */
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    PendingFile (const PendingFile&) = delete;
    PendingFile& operator= (const PendingFile&) = delete;

    /** The open stream into the temporary file; the caller takes it over. */
    std::unique_ptr<OutputFile> takeStream() { return std::move (stream); }

    /** Puts the finished file in the target's place in one step; throws a Failure if it cannot. */
    void commit();

private:
    juce::File target, temporary;
    std::unique_ptr<OutputFile> stream;
    int slot = -1;
    bool committed = false;
};

/** Installs handlers for an interruption (Ctrl-C) and a request to terminate that remove every
    uncommitted PendingFile, then end the process as the signal would have. */
void removePendingFilesOnInterruption();

/** Refuses (throws a Failure) before anything is written when one of `targets` is a folder or
    its folder does not take new files. */
void checkWritable (const std::vector<juce::File>& targets);

/** Removes the temporary files in `folder` that runs which no longer exist left behind (a run
    killed outright cannot remove its own). */
void removeStalePendingFiles (const juce::File& folder);

/** Has `write` fill a PendingFile for `target` from its stream, then commits it. */
template <typename Write>
void writeReplacing (const juce::File& target, Write&& write)
{
    PendingFile pending (target);
    write (pending.takeStream());
    pending.commit();
}
