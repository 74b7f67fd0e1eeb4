// Where the bundle lives on Linux, and how the framework's hosting takes it there.

#include "BundleHost.h"

juce::File BundleHost::installedBundle()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Quilven.vst3");
}

juce::String BundleHost::hostingPath (const juce::File& bundle)
{
    return bundle.getFullPathName();
}
