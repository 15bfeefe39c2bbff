/*
 * Captures the default screen's root window with one XGetImage call on a fresh connection, then
 * converts each pixel to RGBA using the image's channel masks. Server errors during the read are
 * counted by a temporary handler instead of ending the process.
 */
#include "platform/screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <memory>
#include <mutex>

namespace {
// Xlib's default error handler ends the process; a refused read must only fail the call.
int g_xErrors = 0;
// Returning 0 lets Xlib carry on; the count is checked after the sync.
int count_error(Display*, XErrorEvent*)
{
    ++g_xErrors;
    return 0;
}

struct DisplayClose {
    void operator()(Display* d) const noexcept { XCloseDisplay(d); }
};
struct ImageDestroy {
    void operator()(XImage* i) const noexcept { XDestroyImage(i); }
};

// One channel of a pixel by its mask, scaled to 8 bits.
uint8_t channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    // Example: mask 0xF800 gives shift 11, bits 5 and top 31. A value of 16 becomes (4080+15)/31 =
    // 132 and 31 becomes 255; adding half of top rounds to nearest.
    const int shift = std::countr_zero(mask), bits = std::popcount(mask);
    const unsigned long value = (pixel & mask) >> shift, top = (1ul << bits) - 1;
    return uint8_t((value * 255 + top / 2) / top);
}
} // namespace

bool capture_screen(ScreenPicture& picture)
{
    picture = {};
    std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
    if (!display)
        return false;
    Display* d = display.get();
    const int screen = DefaultScreen(d);
    const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
    // The handler and the counter are process-wide, so concurrent captures take turns here.
    static std::mutex handlerLock;
    std::unique_ptr<XImage, ImageDestroy> image;
    {
        std::lock_guard lock(handlerLock);
        g_xErrors = 0;
        XErrorHandler previous = XSetErrorHandler(count_error);
        image.reset(XGetImage(d, RootWindow(d, screen), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap));
        // XSync makes any error for the read arrive while the counting handler is still installed.
        XSync(d, False);
        XSetErrorHandler(previous);
        if (g_xErrors)
            image.reset();
    }
    if (!image || width <= 0 || height <= 0)
        return false;
    picture.width = width;
    picture.height = height;
    // Four bytes per pixel, rows from the top, with no padding between rows.
    picture.rgba.resize(size_t(width) * size_t(height) * 4);
    XImage* im = image.get();
    uint8_t* out = picture.rgba.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, out += 4) {
            const unsigned long pixel = XGetPixel(im, x, y);
            out[0] = channel(pixel, im->red_mask);
            out[1] = channel(pixel, im->green_mask);
            out[2] = channel(pixel, im->blue_mask);
            out[3] = 255;
        }
    return true;
}
