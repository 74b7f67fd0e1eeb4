#pragma once

#include <juce_core/juce_core.h>

namespace quilven::test
{
/** The repository's reference update server, run for real as a child process on 127.0.0.1. */
class ReferenceUpdateServer
{
public:
    explicit ReferenceUpdateServer (const juce::String& publishedVersion, const juce::StringArray& extraArguments = {})
    {
        juce::StringArray command { "python3", QUILVEN_UPDATE_SERVER_SCRIPT, "--published", publishedVersion, "--port", "0" };
        command.addArray (extraArguments);
        process.start (command, juce::ChildProcess::wantStdOut);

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

    /** Sends raw request text and returns the status code of the reply, or 0 without one. */
    int statusFor (const juce::String& rawRequest) const
    {
        juce::StreamingSocket socket;

        if (! socket.connect ("127.0.0.1", address.fromLastOccurrenceOf (":", false, false).getIntValue(), 2000))
            return 0;

        socket.write (rawRequest.toRawUTF8(), (int) rawRequest.getNumBytesAsUTF8());
        char reply[64] = {};

        if (socket.waitUntilReady (true, 5000) != 1 || socket.read (reply, sizeof (reply) - 1, false) <= 0)
            return 0;

        // "HTTP/1.1 202 Accepted"
        return juce::String (reply).fromFirstOccurrenceOf (" ", false, false).getIntValue();
    }

private:
    juce::ChildProcess process;
};
} // namespace quilven::test
