// A bare X server such as Xvfb runs no window manager, so the atoms a window manager would
// have registered do not exist yet. The framework only looks WM_PROTOCOLS up, never creates
// it, and setting up a window with the missing atom fails with BadAtom, which ends the
// process. Registering the atoms before the framework connects avoids that.

#include <X11/Xlib.h>

#include <initializer_list>

namespace
{
[[maybe_unused]] const bool windowManagerAtomsRegistered = []
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_STATE",
                              "WM_CHANGE_STATE", "_NET_WM_PING" })
        XInternAtom (display, name, False);

    // Kept open for the life of the process: a server left without clients resets and
    // forgets its atoms.
    return true;
}();
} // namespace
