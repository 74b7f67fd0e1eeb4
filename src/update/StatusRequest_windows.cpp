// Windows: WinINet, driven asynchronously here rather than through the framework's URL layer.
// A blocking WinINet call cannot be relied on to end: the framework sets its time-outs on a
// process-wide session only, and some WinINet implementations (Wine's among them) neither apply
// a receive time-out to the TLS handshake nor end a blocking call when its handle is closed, so
// a server that accepts and never answers would hold the check's thread for good. Here WinINet
// works on its own threads and reports progress; the check's thread only waits for those
// reports, with its own deadlines, and a cancel wakes it at once. The server's certificate is
// verified as WinINet does by default: no security flag is relaxed.

#include "update/StatusRequest.h"

#include <windows.h>
#include <wininet.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quilven::update
{
namespace
{
using Clock = std::chrono::steady_clock;

/** What WinINet has reported about one request. */
struct Progress
{
    Clock::time_point lastSignOfLife = Clock::now();
    bool completed = false;
    bool succeeded = false;
    bool cancelled = false;
    std::condition_variable changed;
};

/** The progress of every request in flight, found by the context number WinINet hands back.
    A report that comes after its request has gone finds nothing and is dropped. Never
    destroyed: WinINet's threads may report while the process ends. */
class Reports
{
public:
    static Reports& get()
    {
        static auto* reports = new Reports();
        return *reports;
    }

    std::mutex mutex;

    DWORD_PTR add (Progress& progress)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        byContext[++lastContext] = &progress;
        return lastContext;
    }

    void remove (DWORD_PTR context)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        byContext.erase (context);
    }

    static void CALLBACK statusCallback (HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD)
    {
        auto& reports = get();
        const std::lock_guard<std::mutex> lock (reports.mutex);
        const auto found = reports.byContext.find (context);

        if (found == reports.byContext.end())
            return;

        auto& progress = *found->second;
        progress.lastSignOfLife = Clock::now();

        if (status == INTERNET_STATUS_REQUEST_COMPLETE)
        {
            progress.completed = true;
            progress.succeeded = static_cast<const INTERNET_ASYNC_RESULT*> (information)->dwResult != 0;
        }

        progress.changed.notify_all();
    }

private:
    std::map<DWORD_PTR, Progress*> byContext;
    DWORD_PTR lastContext = 0;
};

/** The form body and its header, as the framework's URL layer sends them. */
struct Form
{
    juce::String headers;
    std::string body;
};

Form formOf (const juce::URL& request)
{
    juce::StringArray fields;

    for (int i = 0; i < request.getParameterNames().size(); ++i)
        fields.add (juce::URL::addEscapeChars (request.getParameterNames()[i], true) + "="
                    + juce::URL::addEscapeChars (request.getParameterValues()[i], true));

    return { "Content-Type: application/x-www-form-urlencoded\r\n",
             fields.joinIntoString ("&").toStdString() };
}

/** Where a redirection points, relative to the address that answered with it. */
juce::String resolve (const juce::String& location, const juce::String& base)
{
    if (location.startsWithIgnoreCase ("http://") || location.startsWithIgnoreCase ("https://"))
        return location;

    if (location.startsWithChar ('/'))
        return juce::URL (base).withNewSubPath (location).toString (false);

    return base.upToLastOccurrenceOf ("/", true, false) + location;
}

bool isRedirection (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/** The headers and body HttpSendRequest sends. WinINet reads them while it works, which may
    go on after an exchange has been given up and its handles closed; so an exchange that did
    not see its request complete leaves them allocated, a few bytes, rather than free them
    under WinINet. */
struct Outgoing
{
    std::wstring headers;
    std::string body;
};

/** A status, and where a redirection points. */
struct Reply
{
    int status = 0;
    juce::String location;
};

/** One exchange with one address: its session, connection and request handles, closed when
    it ends, after which WinINet reports nothing more to it. */
class Exchange
{
public:
    explicit Exchange (Progress& progressToReport) : progress (progressToReport), context (Reports::get().add (progress)) {}

    ~Exchange()
    {
        Reports::get().remove (context);

        if (! winInetDoneWithOutgoing)
            static_cast<void> (outgoing.release()); // left to WinINet, which may still read it

        for (auto handle : { request, connection, session })
        {
            if (handle != nullptr)
            {
                InternetSetStatusCallbackW (handle, nullptr);
                InternetCloseHandle (handle);
            }
        }
    }

    std::optional<Reply> run (const juce::String& address, bool post, const Form& form)
    {
        const juce::URL url (address);
        const bool secure = url.getScheme() == "https";

        if ((! secure && url.getScheme() != "http") || ! open (url, post ? "POST" : "GET", secure))
            return {};

        outgoing.reset (new Outgoing { post ? form.headers.toWideCharPointer() : L"", post ? form.body : std::string() });
        auto& [headers, body] = *outgoing;

        const bool accepted = HttpSendRequestW (request, headers.c_str(), (DWORD) headers.size(),
                                                body.empty() ? nullptr : body.data(), (DWORD) body.size());
        const bool pending = ! accepted && GetLastError() == ERROR_IO_PENDING;
        winInetDoneWithOutgoing = ! pending;

        if (! accepted && (! pending || ! waitForCompletion()))
            return {};

        DWORD status = 0;
        DWORD size = sizeof (status);

        if (! HttpQueryInfoW (request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
            return {};

        return Reply { (int) status, isRedirection ((int) status) ? header (HTTP_QUERY_LOCATION) : juce::String() };
    }

private:
    bool open (const juce::URL& url, const juce::String& verb, bool secure)
    {
        session = InternetOpenW (L"Quilven", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);

        if (session == nullptr || InternetSetStatusCallbackW (session, &Reports::statusCallback) == INTERNET_INVALID_STATUS_CALLBACK)
            return false;

        DWORD disable = 1;
        InternetSetOptionW (session, INTERNET_OPTION_DISABLE_AUTODIAL, &disable, sizeof (disable));

        const auto port = url.getPort() != 0 ? (INTERNET_PORT) url.getPort()
                                             : (INTERNET_PORT) (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
        connection = InternetConnectW (session, url.getDomain().toWideCharPointer(), port, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, context);

        if (connection == nullptr)
            return false;

        const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE
                          | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT
                          | (secure ? (DWORD) INTERNET_FLAG_SECURE : 0);
        LPCWSTR acceptTypes[] = { L"*/*", nullptr };
        const auto path = "/" + url.getSubPath (true);
        request = HttpOpenRequestW (connection, verb.toWideCharPointer(), path.toWideCharPointer(), nullptr,
                                    nullptr, acceptTypes, flags, context);

        if (request == nullptr)
            return false;

        // WinINet's own time-outs too, where it honours them.
        DWORD timeout = connectionTimeoutMs;

        for (const DWORD option : { DWORD (INTERNET_OPTION_CONNECT_TIMEOUT), DWORD (INTERNET_OPTION_SEND_TIMEOUT),
                                    DWORD (INTERNET_OPTION_RECEIVE_TIMEOUT) })
            InternetSetOptionW (request, option, &timeout, sizeof (timeout));

        return true;
    }

    /** Waits until the request completes, is cancelled, or WinINet has shown no sign of life
        (name resolved, connected, request sent, reply coming in) for a time-out: the wait for
        the connection and a silent server alike. */
    bool waitForCompletion()
    {
        auto& reports = Reports::get();
        std::unique_lock<std::mutex> lock (reports.mutex);

        while (! progress.completed && ! progress.cancelled)
        {
            const auto deadline = progress.lastSignOfLife + std::chrono::milliseconds (connectionTimeoutMs);

            if (Clock::now() >= deadline)
                return false;

            progress.changed.wait_until (lock, deadline);
        }

        winInetDoneWithOutgoing = progress.completed;
        return progress.completed && progress.succeeded;
    }

    juce::String header (DWORD query)
    {
        DWORD size = 0;

        if (HttpQueryInfoW (request, query, nullptr, &size, nullptr) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return {};

        std::vector<WCHAR> text (size / sizeof (WCHAR) + 1, 0);

        if (! HttpQueryInfoW (request, query, text.data(), &size, nullptr))
            return {};

        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text.data())));
    }

    Progress& progress;
    const DWORD_PTR context;
    HINTERNET session = nullptr, connection = nullptr, request = nullptr;
    std::unique_ptr<Outgoing> outgoing;
    bool winInetDoneWithOutgoing = true;
};

class WinInetStatusRequest final : public StatusRequest
{
public:
    explicit WinInetStatusRequest (const juce::URL& request)
        : firstAddress (request.toString (false)), form (formOf (request))
    {
    }

    std::optional<int> send() override
    {
        auto address = firstAddress;
        bool post = true;

        for (int redirects = 0;; ++redirects)
        {
            const auto reply = Exchange (progress).run (address, post, form);

            if (! reply)
                return {};

            if (! isRedirection (reply->status) || reply->location.isEmpty())
                return reply->status;

            // One redirection too many is a failure of the transport, as in curl.
            if (redirects == redirectsFollowed)
                return {};

            address = resolve (reply->location, address);

            // As curl does: 307 and 308 repeat the request as it was, the others ask with a GET.
            post = post && (reply->status == 307 || reply->status == 308);
            restart();
        }
    }

    void cancel() override
    {
        const std::lock_guard<std::mutex> lock (Reports::get().mutex);
        progress.cancelled = true;
        progress.changed.notify_all();
    }

private:
    /** A new exchange starts with its own progress; a cancel stays. */
    void restart()
    {
        const std::lock_guard<std::mutex> lock (Reports::get().mutex);
        progress.lastSignOfLife = Clock::now();
        progress.completed = progress.succeeded = false;
    }

    const juce::String firstAddress;
    const Form form;
    Progress progress;
};
} // namespace

std::unique_ptr<StatusRequest> StatusRequest::create (const juce::URL& request)
{
    return std::make_unique<WinInetStatusRequest> (request);
}
} // namespace quilven::update
