#pragma once

#include <juce_core/juce_core.h>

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

/** Has `handler` called on an interruption (Ctrl-C) or a request to terminate. */
void onInterruption (void (*handler) (int));

/** This process's ID, and whether a process with an ID is running. */
int processId();
bool processRuns (int id);
