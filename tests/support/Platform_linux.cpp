/*
 * Keeps one X connection open for the whole run after interning the atoms the framework expects
 * from a window manager. Modules are opened, searched and unloaded through dlopen, dlsym and
 * dlclose, and the entry function receives the library handle. Whether a module is loaded is asked
 * of the dynamic loader without loading it, and threads are counted from the process's task
 * directory.
 */
#include "support/Platform.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace quilven::test
{
/** A bare virtual display has no window manager, so the window-manager atoms the framework
    only looks up (and never creates) do not exist and opening a window fails. Interning them
    here, on a connection kept open for the whole run, stands in for the window manager. */
struct DesktopSession::State
{
    State() : display (XOpenDisplay (nullptr))
    {
        // With no display, the session does nothing and the framework meets the bare display as it
        // is.
        if (display == nullptr)
            return;

        // Passing False makes the server create each atom that does not exist yet.
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_MOTIF_WM_HINTS",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA" })
            XInternAtom (display, name, False);

        XFlush (display);
    }

    ~State()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display;
};

DesktopSession::DesktopSession() : state (std::make_unique<State>()) {}
DesktopSession::~DesktopSession() = default;

juce::File moduleBinaryIn (const juce::File& bundle)
{
    // For example, Foo.vst3 gives Foo.vst3/Contents/x86_64-linux/Foo.so; only the x86_64 folder is
    // searched.
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::String hostingPathOf (const juce::File& bundle)
{
    // Here the framework's hosting is given the bundle folder itself, not the binary inside it.
    return bundle.getFullPathName();
}

bool isModuleLoaded (const juce::File& binary)
{
    // RTLD_NOLOAD returns a handle only for a library already mapped and takes a reference, which
    // dlclose hands back; the probe never loads the library.
    auto* probe = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);

    if (probe != nullptr)
        dlclose (probe);

    return probe != nullptr;
}

std::optional<int> threadsInProcess()
{
    // Each thread has one directory under /proc/self/task, so the count includes the calling
    // thread.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

const ModuleEntryPoints moduleEntryPoints { "ModuleEntry", "ModuleExit" };
const char* const viewPlatformType = "X11EmbedWindowID"; // kPlatformTypeX11EmbedWindowID

LoadedModule::LoadedModule (const juce::File& binary)
    : handle (dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL))
{
    if (handle == nullptr)
        error = dlerror();
}

void* LoadedModule::findExport (const char* name) const
{
    return handle != nullptr ? dlsym (handle, name) : nullptr;
}

bool LoadedModule::enter()
{
    // The library handle is passed to ModuleEntry, and a false return is treated like a missing
    // export.
    auto* entry = reinterpret_cast<bool (*) (void*)> (findExport (moduleEntryPoints.entry));
    return entry != nullptr && entry (handle);
}

void LoadedModule::close()
{
    // The handle is cleared before dlclose, so a second close does nothing and isOpen turns false.
    if (handle != nullptr)
        dlclose (std::exchange (handle, nullptr));
}
} // namespace quilven::test
