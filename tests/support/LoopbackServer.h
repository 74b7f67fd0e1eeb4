/*
 * Runs a one-thread HTTP server on a loopback port the system picks, so that tests can script how
 * a server answers. The constructor opens the listener and starts serve on a background thread.
 * serve accepts connections one at a time, reads each request, stores it as the last request,
 * bumps the count and then writes whatever the behaviour returns. The last request is guarded by
 * the mutex and the count is atomic, so a test may read either while the server runs.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quilven::test
{
/** A tiny HTTP server on 127.0.0.1 for playing the maker's update server, well or badly.
    Each request is read whole (headers and a Content-Length body); the reply comes from a
    function of the request, and no reply at all keeps the connection open, silent, until the
    server stops. */
class LoopbackServer
{
public:
    struct Request
    {
        juce::String method, path, body;
        // Header names are stored trimmed and lowercased, and values trimmed; method and path are
        // the first two space-separated tokens of the request line.
        juce::StringPairArray headers;
    };

    /** Returns the raw reply, or nothing to hang. */
    using Behaviour = std::function<std::optional<juce::String> (const Request&)>;

    // If the listener cannot be created, no thread starts and no request is ever served.
    explicit LoopbackServer (Behaviour behaviourToUse) : behaviour (std::move (behaviourToUse))
    {
        if (listener.createListener (0, "127.0.0.1"))
            thread = std::thread ([this] { serve(); });
    }

    // stopping is set before the listener closes, so that serve leaves its loop instead of waiting
    // again; the join comes last, so the thread is done with the members before they are
    // destroyed.
    ~LoopbackServer()
    {
        stopping = true;
        listener.close();

        if (thread.joinable())
            thread.join();
    }

    int port() const { return listener.getBoundPort(); }
    juce::String address() const { return "http://127.0.0.1:" + juce::String (port()); }
    int requestCount() const { return count.load(); }

    // Returns a copy taken under the lock, because serve overwrites last on its own thread; it is
    // empty until the first request arrives.
    std::optional<Request> lastRequest() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return last;
    }

    /** An address on this machine where nobody listens: connections are refused. */
    static juce::String refusingAddress()
    {
        // The probe listener binds a free port and is destroyed on return, so the port is closed
        // by the time the address is used.
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        return "http://127.0.0.1:" + juce::String (probe.getBoundPort());
    }

    // The status text is always "Status". For example, reply (404) gives "HTTP/1.1 404 Status",
    // Content-Length: 2, Connection: close, a blank line, then ok. Each line of extraHeaders must
    // end with its own CRLF.
    static juce::String reply (int status, const juce::String& extraHeaders = {}, const juce::String& body = "ok")
    {
        return "HTTP/1.1 " + juce::String (status) + " Status\r\nContent-Length: " + juce::String (body.length())
             + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

private:
    void serve()
    {
        // Sockets that got no reply are kept here so they stay open; they close only when serve
        // returns.
        std::vector<std::unique_ptr<juce::StreamingSocket>> held;

        while (! stopping)
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            // A null connection, from a closed or failed listener, ends the loop.
            if (client == nullptr)
                break;

            // Requests are handled one at a time, so a client that sends slowly delays the next
            // connection by up to read's 2-second waits.
            const auto request = read (*client);
            {
                const std::lock_guard<std::mutex> lock (mutex);
                last = request;
            }
            // The count rises after last is set, so a test that sees it rise finds that request or
            // a later one.
            ++count;

            // An answered socket is destroyed at the end of the iteration, which closes the
            // connection.
            if (const auto answer = behaviour (request))
                client->write (answer->toRawUTF8(), (int) answer->getNumBytesAsUTF8());
            else
                held.push_back (std::move (client)); // silent until the server stops
        }
    }

    // Reads until the headers have ended and the body holds Content-Length bytes. It stops early
    // on 2 seconds of silence, a closed connection or an error, and returns whatever was parsed,
    // possibly an empty Request.
    static Request read (juce::StreamingSocket& socket)
    {
        juce::MemoryBlock data;
        char buffer[1024];
        Request request;

        for (;;)
        {
            if (socket.waitUntilReady (true, 2000) != 1)
                break;

            const int n = socket.read (buffer, sizeof (buffer), false);

            if (n <= 0)
                break;

            data.append (buffer, (size_t) n);
            const auto text = data.toString();
            const int headerEnd = text.indexOf ("\r\n\r\n");

            // Reading goes on until the blank line arrives; after that, the headers are parsed
            // again from the start with every new chunk.
            if (headerEnd < 0)
                continue;

            auto lines = juce::StringArray::fromLines (text.substring (0, headerEnd));
            const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
            request.method = requestLine[0];
            request.path = requestLine[1];

            for (int i = 1; i < lines.size(); ++i)
                request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim().toLowerCase(),
                                     lines[i].fromFirstOccurrenceOf (":", false, false).trim());

            // A missing Content-Length gives 0, so the request ends with the headers. For example,
            // with Content-Length: 5, a chunk bringing the body "ab" reads again, and "cde"
            // completes it, counted in UTF-8 bytes.
            const int length = request.headers["content-length"].getIntValue();
            request.body = text.substring (headerEnd + 4);

            if (request.body.getNumBytesAsUTF8() >= (size_t) length)
                break;
        }

        return request;
    }

    Behaviour behaviour;
    juce::StreamingSocket listener;
    std::thread thread;
    std::atomic<bool> stopping { false };
    std::atomic<int> count { 0 };
    mutable std::mutex mutex;
    std::optional<Request> last;
};
} // namespace quilven::test
