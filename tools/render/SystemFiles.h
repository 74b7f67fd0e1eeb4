#pragma once

#include <juce_core/juce_core.h>

/** What the render tool needs of the operating system's files and signals, one implementation
    per platform beside this header (SystemFiles_linux.cpp, SystemFiles_windows.cpp). */

/** True when the two paths are one file: the same file where both exist, otherwise the same path
    once links in the folders are resolved, ignoring case (on the file systems of macOS and
    Windows, Song.wav and song.wav are one file). */
bool isSameFile (const juce::File& a, const juce::File& b);

/** Moves `from` onto `target` in one step, replacing it: readers see the old file or the whole
    new one. */
bool replaceFile (const juce::File& from, const juce::File& target);

/** Has `handler` called on an interruption (Ctrl-C) or a request to terminate. */
void onInterruption (void (*handler) (int));
