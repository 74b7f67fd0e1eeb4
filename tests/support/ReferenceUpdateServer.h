#pragma once

#include <juce_core/juce_core.h>

namespace quilven::test
{
/** The repository's reference update server, run for real as a child process on 127.0.0.1. */
class ReferenceUpdateServer
{
public:
    explicit ReferenceUpdateServer (const juce::String& publishedVersion)
    {
        process.start ({ "python3", QUILVEN_UPDATE_SERVER_SCRIPT, "--published", publishedVersion, "--port", "0" },
                       juce::ChildProcess::wantStdOut);

        // It announces itself on its first line: "listening on http://127.0.0.1:<port>".
        juce::String line;
        char c = 0;

        while (process.isRunning() && process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;

        address = line.fromFirstOccurrenceOf ("listening on ", false, false).trim();
    }

    ~ReferenceUpdateServer() { process.kill(); }

    /** Scheme, host and port, or empty if the server did not start. */
    juce::String address;

private:
    juce::ChildProcess process;
};
} // namespace quilven::test
