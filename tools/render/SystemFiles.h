#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

/** What the render tool needs of the operating system's files, processes and signals, one
    implementation per platform beside this header (SystemFiles_linux.cpp, SystemFiles_windows.cpp). */

/** A key that two paths share exactly when they are one file: the device and file number where
    the file exists, otherwise the path once links in its folder are resolved, in lower case (on
    the file systems of macOS and Windows, Song.wav and song.wav are one file). */
std::string fileIdentity (const juce::File& file);

/** A file directly inside a folder, by the name the file system gives it. */
struct FolderEntry
{
    juce::File file;
    juce::String shownName; // the name, with bytes that are not text shown as \xNN
    bool nameIsText = true; // false: no path to the file can be made from the name
};

/** The files (not folders) directly inside `folder`, those with names that are not text included. */
std::vector<FolderEntry> filesIn (const juce::File& folder);

/** Moves `from` onto `target` in one step, replacing it: readers see the old file or the whole
    new one. */
bool replaceFile (const juce::File& from, const juce::File& target);

/** A new file, written from its start. Unlike the framework's file stream, which on Windows
    keeps others from deleting the file while it is open, it lets an interruption's handler remove
    the file under the writer (see removeFileOnInterruption). */
class OutputFile : public juce::OutputStream
{
public:
    /** Creates the file, or empties it if it exists. */
    explicit OutputFile (const juce::File& file);
    ~OutputFile() override;

    bool openedOk() const noexcept;

    /** Whether a write, a seek or the flush failed (a full disk, a vanished drive). */
    bool failed() const noexcept { return hasFailed; }

    void flush() override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 position) override;
    bool write (const void* data, size_t size) override;

private:
    struct Native;
    std::unique_ptr<Native> native;
    bool hasFailed = false;
};

/** Has `handler` called on an interruption (Ctrl-C) or a request to terminate. */
void onInterruption (void (*handler) (int));

/** Removes the file at a UTF-8 path from within that handler: allocates nothing and takes no
    lock. A file still open in an OutputFile goes once the process lets go of it. */
void removeFileOnInterruption (const char* path);

/** This process's ID, and whether a process with an ID is running. */
int processId();
bool processRuns (int id);
