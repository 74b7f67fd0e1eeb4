// Screen read-back through X11: the window's contents including the child windows embedded in
// it (a hosted plug-in's view), as the X server holds them.

#include "support/ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace quilven::test
{
namespace
{
/** The position of a colour channel in a pixel value, from the visual's mask. */
int channelAt (unsigned long mask, unsigned long pixel)
{
    int shift = 0;

    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }

    return static_cast<int> ((pixel >> shift) & mask);
}

/** Read-back of a window that is not (or no longer) viewable fails; that is an answer here, not
    an error that should end the process. */
int ignoreErrors (Display*, XErrorEvent*)
{
    return 0;
}

struct ImageDeleter
{
    void operator() (XImage* image) const { XDestroyImage (image); }
};
} // namespace

juce::Image captureScreenOf (juce::Component& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return {};

    std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr)
        return {};

    const auto handle = reinterpret_cast<Window> (peer->getNativeHandle());
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (display.get(), handle, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display.get(), handle, attributes.root, 0, 0, &x, &y, &child);

    const int width = juce::jmin (attributes.width, WidthOfScreen (attributes.screen) - x);
    const int height = juce::jmin (attributes.height, HeightOfScreen (attributes.screen) - y);

    if (width <= 0 || height <= 0)
        return {};

    const auto previousHandler = XSetErrorHandler (ignoreErrors);
    std::unique_ptr<XImage, ImageDeleter> pixels (
        XGetImage (display.get(), handle, 0, 0, static_cast<unsigned> (width), static_cast<unsigned> (height),
                   AllPlanes, ZPixmap));
    XSync (display.get(), False);
    XSetErrorHandler (previousHandler);

    if (pixels == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, width, height, false);

    for (int row = 0; row < height; ++row)
    {
        for (int column = 0; column < width; ++column)
        {
            const auto value = XGetPixel (pixels.get(), column, row);
            image.setPixelAt (column, row, juce::Colour (static_cast<juce::uint8> (channelAt (pixels->red_mask, value)),
                                                         static_cast<juce::uint8> (channelAt (pixels->green_mask, value)),
                                                         static_cast<juce::uint8> (channelAt (pixels->blue_mask, value))));
        }
    }

    return image;
}
} // namespace quilven::test
