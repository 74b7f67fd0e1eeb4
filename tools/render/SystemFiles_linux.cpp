#include "SystemFiles.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};

    if (::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;

    auto resolved = [] (const juce::File& f)
    {
        const auto folder = f.getParentDirectory();
        char buffer[PATH_MAX];
        const auto* real = ::realpath (folder.getFullPathName().toRawUTF8(), buffer);
        return (real != nullptr ? juce::File (juce::String::fromUTF8 (real)) : folder).getChildFile (f.getFileName());
    };

    return resolved (a).getFullPathName().equalsIgnoreCase (resolved (b).getFullPathName());
}

bool replaceFile (const juce::File& from, const juce::File& target)
{
    return std::rename (from.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

void onInterruption (void (*handler) (int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);

    for (int signalNumber : { SIGINT, SIGTERM })
        sigaction (signalNumber, &action, nullptr);
}
