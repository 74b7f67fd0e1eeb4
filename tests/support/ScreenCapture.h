#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quilven::test
{
/** What the screen shows of a component's desktop window, read back from the windowing system:
    the pixels its peer has drawn, at the window's size in device pixels, cut to the part that
    lies on the screen. Null if the component has no window. */
juce::Image captureScreenOf (juce::Component& window);
} // namespace quilven::test
