// Where the bundle lives on Linux, and how the framework's hosting takes it there.

#include "BundleHost.h"

/** The user's own install (~/.vst3) first, as hosts search it first; then the system-wide one
    the Debian package installs. */
juce::File BundleHost::installedBundle()
{
    const auto own = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Quilven.vst3");
    const juce::File systemWide ("/usr/lib/vst3/Quilven.vst3");
    return ! own.exists() && systemWide.exists() ? systemWide : own;
}

juce::String BundleHost::hostingPath (const juce::File& bundle)
{
    return bundle.getFullPathName();
}
