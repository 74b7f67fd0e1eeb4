// Screen read-back through GDI: the window's client area including the child windows embedded
// in it (a hosted plug-in's view), copied from the window's device context.

#include "support/ScreenCapture.h"

#include <windows.h>

#include <vector>

namespace quilven::test
{
juce::Image captureScreenOf (juce::Component& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return {};

    const auto handle = static_cast<HWND> (peer->getNativeHandle());
    RECT client {};

    if (! IsWindowVisible (handle) || ! GetClientRect (handle, &client))
        return {};

    // Cut to the screen as on other platforms: Wine keeps no pixels for the part of a window
    // beyond the screen's edge and reads it back black.
    POINT origin {};
    ClientToScreen (handle, &origin);
    const int width = juce::jmin (static_cast<int> (client.right),
                                  GetSystemMetrics (SM_XVIRTUALSCREEN) + GetSystemMetrics (SM_CXVIRTUALSCREEN) - static_cast<int> (origin.x));
    const int height = juce::jmin (static_cast<int> (client.bottom),
                                   GetSystemMetrics (SM_YVIRTUALSCREEN) + GetSystemMetrics (SM_CYVIRTUALSCREEN) - static_cast<int> (origin.y));

    if (width <= 0 || height <= 0)
        return {};

    HDC windowDc = GetDC (handle);
    HDC memoryDc = CreateCompatibleDC (windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap (windowDc, width, height);
    const auto previous = SelectObject (memoryDc, bitmap);
    const bool copied = BitBlt (memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != 0;
    SelectObject (memoryDc, previous);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    std::vector<juce::uint8> bgra (static_cast<size_t> (width) * static_cast<size_t> (height) * 4);
    const bool read = copied && GetDIBits (memoryDc, bitmap, 0, static_cast<UINT> (height), bgra.data(), &info, DIB_RGB_COLORS) == height;

    DeleteObject (bitmap);
    DeleteDC (memoryDc);
    ReleaseDC (handle, windowDc);

    if (! read)
        return {};

    juce::Image image (juce::Image::RGB, width, height, false);

    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const auto* pixel = &bgra[(static_cast<size_t> (row) * static_cast<size_t> (width) + static_cast<size_t> (column)) * 4];
            image.setPixelAt (column, row, juce::Colour (pixel[2], pixel[1], pixel[0]));
        }

    return image;
}
} // namespace quilven::test
