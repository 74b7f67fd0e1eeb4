/*
 * Keeps no desktop state, loads modules through LoadLibraryW and GetProcAddress, and calls the
 * entry function with no arguments. Both the tests and the framework's hosting are given the DLL
 * inside the bundle, and the thread count is reported as unknown.
 */
#include "support/Platform.h"

#include <windows.h>

namespace quilven::test
{
// Windows always has a window manager: nothing to stand in for.
struct DesktopSession::State
{
};

DesktopSession::DesktopSession() : state (std::make_unique<State>()) {}
DesktopSession::~DesktopSession() = default;

juce::File moduleBinaryIn (const juce::File& bundle)
{
    // For example, Foo.vst3 gives Foo.vst3/Contents/x86_64-win/Foo.vst3: the DLL keeps the
    // bundle's full name.
    return bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
}

// The framework's Windows hosting loads the path it is given as the library itself.
juce::String hostingPathOf (const juce::File& bundle)
{
    return moduleBinaryIn (bundle).getFullPathName();
}

bool isModuleLoaded (const juce::File& binary)
{
    // GetModuleHandleW only finds modules already loaded and adds no reference, so nothing needs
    // releasing.
    return GetModuleHandleW (binary.getFullPathName().toWideCharPointer()) != nullptr;
}

std::optional<int> threadsInProcess()
{
    return {};
}

const ModuleEntryPoints moduleEntryPoints { "InitDll", "ExitDll" };
const char* const viewPlatformType = "HWND"; // kPlatformTypeHWND

LoadedModule::LoadedModule (const juce::File& binary)
    : handle (LoadLibraryW (binary.getFullPathName().toWideCharPointer()))
{
    // GetLastError is read at once, before another call can overwrite it.
    if (handle == nullptr)
        error = "LoadLibrary failed with error " + juce::String ((int) GetLastError());
}

void* LoadedModule::findExport (const char* name) const
{
    return handle != nullptr ? reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name))
                             : nullptr;
}

bool LoadedModule::enter()
{
    auto* entry = reinterpret_cast<bool (*)()> (findExport (moduleEntryPoints.entry));
    return entry != nullptr && entry();
}

void LoadedModule::close()
{
    // The handle is cleared before FreeLibrary, so a second close does nothing.
    if (handle != nullptr)
        FreeLibrary (static_cast<HMODULE> (std::exchange (handle, nullptr)));
}
} // namespace quilven::test
