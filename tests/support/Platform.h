#pragma once

// What the tests need of the operating system, one implementation per platform beside this
// header (Platform_linux.cpp, Platform_windows.cpp): the desktop a test run opens windows on, and
// the plug-in module opened as a host of that platform opens it.

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <utility>

namespace quilven::test
{
/** Lives for the whole test run, before the framework starts: supplies what a bare test
    display lacks for the framework to open windows on it. */
class DesktopSession
{
public:
    DesktopSession();
    ~DesktopSession();

private:
    struct State;
    std::unique_ptr<State> state;
};

/** The module binary inside a VST3 bundle (Contents/<architecture>/...). */
juce::File moduleBinaryIn (const juce::File& bundle);

/** What the framework's VST3 hosting wants to be given for a bundle. */
juce::String hostingPathOf (const juce::File& bundle);

/** The names of the module's entry and exit functions on this platform. */
struct ModuleEntryPoints
{
    const char* entry;
    const char* exit;
};

extern const ModuleEntryPoints moduleEntryPoints;

/** The VST3 platform type of the native window this platform's hosts attach a plug-in's view to
    (the SDK's kPlatformType... string). */
extern const char* const viewPlatformType;

/** Whether the system still has the module at this path mapped into the process. */
bool isModuleLoaded (const juce::File& binary);

/** The threads the process has now, where the system counts them apart from its own helpers;
    nothing on Windows, whose networking keeps worker threads of its own. */
std::optional<int> threadsInProcess();

/** A loaded module (shared library). Opening it runs no module entry function; it stays loaded
    until close(), as hosts keep it (the framework's hosting may hold the same module). */
class LoadedModule
{
public:
    explicit LoadedModule (const juce::File& binary);

    LoadedModule (const LoadedModule&) = delete;
    LoadedModule& operator= (const LoadedModule&) = delete;

    bool isOpen() const noexcept { return handle != nullptr; }

    /** Why opening failed, if it did. */
    const juce::String& getError() const noexcept { return error; }

    /** An exported function, or nullptr. */
    void* findExport (const char* name) const;

    /** Calls the module's entry function as this platform's hosts do; false if it fails or is missing. */
    bool enter();

    /** Calls the module's exit function, as hosts do before unloading; false if it fails or is missing. */
    bool exit()
    {
        auto* exitFunction = reinterpret_cast<bool (*)()> (findExport (moduleEntryPoints.exit));
        return exitFunction != nullptr && exitFunction();
    }

    /** Unloads the module now, whether or not its exit function was called. */
    void close();

private:
    void* handle = nullptr;
    juce::String error;
};
} // namespace quilven::test
