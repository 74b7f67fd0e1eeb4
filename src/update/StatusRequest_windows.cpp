// Windows: WinINet, driven here rather than through the framework's URL layer, which sets its
// time-outs on a process-wide session handle only. A receive time-out on the request itself is
// what ends the wait for a server that accepts the connection and never answers, and each
// request has a session of its own, so that cancelling closes nothing another request uses.
// Closing a handle from another thread is WinINet's way to end a blocking call on it. The
// server's certificate is verified as WinINet does by default: no security flag is relaxed.

#include "update/StatusRequest.h"

#include <windows.h>
#include <wininet.h>

#include <mutex>
#include <vector>

namespace quilven::update
{
namespace
{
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

class WinInetStatusRequest final : public StatusRequest
{
public:
    explicit WinInetStatusRequest (const juce::URL& request)
        : firstAddress (request.toString (false)), form (formOf (request))
    {
    }

    ~WinInetStatusRequest() override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closeHandles();
    }

    std::optional<int> send() override
    {
        auto address = firstAddress;
        bool post = true;

        for (int redirects = 0;; ++redirects)
        {
            const auto status = sendOnce (address, post);

            if (! status || ! isRedirection (*status) || redirects == redirectsFollowed)
                return status;

            const auto location = header (HTTP_QUERY_LOCATION);

            if (location.isEmpty())
                return status;

            address = resolve (location, address);

            // As curl does: 307 and 308 repeat the POST, the others ask with a GET.
            post = (*status == 307 || *status == 308);
        }
    }

    void cancel() override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        cancelled = true;
        closeHandles();
    }

private:
    std::optional<int> sendOnce (const juce::String& address, bool post)
    {
        const juce::URL url (address);
        const bool secure = url.getScheme() == "https";

        if (! secure && url.getScheme() != "http")
            return {};

        const auto port = url.getPort() != 0 ? (INTERNET_PORT) url.getPort()
                                             : (INTERNET_PORT) (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
        const auto path = "/" + url.getSubPath (true);

        if (! open (url.getDomain(), port, post ? "POST" : "GET", path, secure))
            return {};

        const auto headers = post ? form.headers : juce::String();
        auto body = post ? form.body : std::string();

        // Blocks until the reply's status line and headers are in, the time-outs run out, or
        // cancel() closes the handle.
        if (! HttpSendRequestW (requestHandle(), headers.toWideCharPointer(), (DWORD) headers.length(),
                                body.empty() ? nullptr : body.data(), (DWORD) body.size()))
            return {};

        DWORD status = 0;
        DWORD size = sizeof (status);

        if (! HttpQueryInfoW (requestHandle(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
            return {};

        return (int) status;
    }

    /** Opens session, connection and request, each with the time-outs; false once cancelled. */
    bool open (const juce::String& host, INTERNET_PORT port, const juce::String& verb,
               const juce::String& path, bool secure)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closeHandles();

        if (cancelled)
            return false;

        session = InternetOpenW (L"Quilven", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);

        if (session == nullptr)
            return false;

        DWORD disable = 1;
        InternetSetOptionW (session, INTERNET_OPTION_DISABLE_AUTODIAL, &disable, sizeof (disable));
        applyTimeouts (session);

        connection = InternetConnectW (session, host.toWideCharPointer(), port, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);

        if (connection == nullptr)
            return false;

        applyTimeouts (connection);

        const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE
                          | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT
                          | (secure ? (DWORD) INTERNET_FLAG_SECURE : 0);
        LPCWSTR acceptTypes[] = { L"*/*", nullptr };
        request = HttpOpenRequestW (connection, verb.toWideCharPointer(), path.toWideCharPointer(), nullptr,
                                    nullptr, acceptTypes, flags, 0);

        if (request == nullptr)
            return false;

        applyTimeouts (request);
        return true;
    }

    static void applyTimeouts (HINTERNET handle)
    {
        DWORD timeout = connectionTimeoutMs;

        for (const DWORD option : { INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                    INTERNET_OPTION_RECEIVE_TIMEOUT })
            InternetSetOptionW (handle, option, &timeout, sizeof (timeout));
    }

    juce::String header (DWORD query)
    {
        DWORD size = 0;
        HttpQueryInfoW (requestHandle(), query, nullptr, &size, nullptr);

        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
            return {};

        std::vector<WCHAR> text (size / sizeof (WCHAR) + 1, 0);

        if (! HttpQueryInfoW (requestHandle(), query, text.data(), &size, nullptr))
            return {};

        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text.data())));
    }

    /** The request handle, or null once cancel() has closed it; a call on a null handle fails. */
    HINTERNET requestHandle()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return request;
    }

    /** Called with the mutex held. */
    void closeHandles()
    {
        for (auto* handle : { &request, &connection, &session })
        {
            if (*handle != nullptr)
                InternetCloseHandle (*handle);

            *handle = nullptr;
        }
    }

    const juce::String firstAddress;
    const Form form;
    std::mutex mutex;
    HINTERNET session = nullptr, connection = nullptr, request = nullptr;
    bool cancelled = false;
};
} // namespace

std::unique_ptr<StatusRequest> StatusRequest::create (const juce::URL& request)
{
    return std::make_unique<WinInetStatusRequest> (request);
}
} // namespace quilven::update
