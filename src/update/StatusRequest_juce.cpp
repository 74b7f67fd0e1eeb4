// Linux and macOS: the framework's URL layer (libcurl, NSURLSession) honours the connection
// time-out, ends a reply that stays silent for as long (curl's low-speed limit), and its
// cancel() ends a wait from another thread or makes a later connect() fail at once.

#include "update/StatusRequest.h"

namespace quilven::update
{
namespace
{
class FrameworkStatusRequest final : public StatusRequest
{
public:
    explicit FrameworkStatusRequest (const juce::URL& request) : stream (request, true)
    {
        stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (redirectsFollowed);
    }

    std::optional<int> send() override
    {
        if (stream.connect (nullptr) && ! stream.isError())
            return stream.getStatusCode();

        return {};
    }

    void cancel() override
    {
        stream.cancel();
    }

private:
    juce::WebInputStream stream;
};
} // namespace

std::unique_ptr<StatusRequest> StatusRequest::create (const juce::URL& request)
{
    return std::make_unique<FrameworkStatusRequest> (request);
}
} // namespace quilven::update
