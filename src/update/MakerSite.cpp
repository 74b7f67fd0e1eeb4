#include "update/MakerSite.h"

namespace quilven::maker
{
namespace
{
struct Overrides
{
    juce::String address;
    std::function<void (const juce::URL&)> browser;
};

Overrides& overrides()
{
    static Overrides o;
    return o;
}

juce::String address()
{
    const auto& custom = overrides().address;
    return (custom.isNotEmpty() ? custom : juce::String (JucePlugin_ManufacturerWebsite)).trimCharactersAtEnd ("/");
}
} // namespace

juce::URL site()
{
    return juce::URL (address() + "/");
}

juce::URL updateRequest (const juce::String& version)
{
    // The query moves into the URL's parameter list, which a POST then sends as its form body.
    return juce::URL (address() + "/quilven_update.php?v=" + version);
}

void openSite()
{
    if (overrides().browser)
        overrides().browser (site());
    else
        site().launchInDefaultBrowser();
}

void overrideForTests (const juce::String& newAddress, std::function<void (const juce::URL&)> browser)
{
    overrides() = { newAddress, std::move (browser) };
}
} // namespace quilven::maker
