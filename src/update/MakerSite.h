#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The maker's web site and update server, one host. Its address is a build setting
    (QUILVEN_MAKER_ADDRESS); tests point it at a local server and catch the browser launch. */
namespace quilven::maker
{
/** The site's root page, for example https://www.harvell.example/. */
juce::URL site();

/** The update request: a form POST of v=<version> to /quilven_update.php on the same host. */
juce::URL updateRequest (const juce::String& version);

/** Opens the site's root page in the user's default browser. */
void openSite();

/** Test seam: another address for the site and update server (empty restores the built-in
    one), and a stand-in for the browser (empty restores the real browser). */
void overrideForTests (const juce::String& address, std::function<void (const juce::URL&)> browser);
} // namespace quilven::maker
