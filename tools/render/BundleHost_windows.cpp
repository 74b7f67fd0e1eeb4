// Where the bundle lives on Windows, and how the framework's hosting takes it there.

#include "BundleHost.h"

#include <shlobj.h>

juce::File BundleHost::installedBundle()
{
    // %CommonProgramFiles%\VST3, where installers put VST3 plug-ins for every user.
    PWSTR common = nullptr;
    juce::File bundle;

    if (SUCCEEDED (SHGetKnownFolderPath (FOLDERID_ProgramFilesCommon, 0, nullptr, &common)))
        bundle = juce::File (juce::String (common)).getChildFile ("VST3").getChildFile ("Quilven.vst3");

    CoTaskMemFree (common);
    return bundle;
}

// The framework's Windows hosting (unlike its Linux one) does not look inside a bundle: it loads
// the path it is given as the library, so it gets the binary in the bundle's x86_64-win folder.
juce::String BundleHost::hostingPath (const juce::File& bundle)
{
    if (bundle.isDirectory())
        return bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName()).getFullPathName();

    return bundle.getFullPathName();
}
