#include "tests/draw/window_test_support.h"

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

bool pump_until(const std::function<bool()>& condition, int deadline_ms)
{
    // The condition is asked once a turn and never again once it holds: a condition that
    // acts (presses a key until the line changes) must not act once more after it is met.
    wxStopWatch clock;
    bool met = condition();
    while (!met)
    {
        if (clock.Time() > deadline_ms)
            return false;
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxTheApp->ProcessIdle();
        met = condition();
        if (!met)
            wxMilliSleep(1); // give the X server a moment; the loop waits for the condition
    }
    return true;
}

void pump_pending()
{
    for (int i = 0; i < 5; i++)
    {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxTheApp->ProcessIdle();
    }
}

kelv_bitmap* read_back_window(wxWindow* window)
{
    // Straight from the X server over a connection of our own: what is really on screen.
    wxPoint origin = window->GetScreenPosition();
    wxSize size = window->GetSize();
    int w = std::max(1, size.GetWidth()), h = std::max(1, size.GetHeight());
    kelv_bitmap* result = new kelv_bitmap(w, h);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return result;
    XImage* image = XGetImage(display, DefaultRootWindow(display), origin.x, origin.y, w, h, AllPlanes, ZPixmap);
    if (image)
    {
        auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1))
            {
                mask >>= 1;
                shift++;
            }
            return static_cast<int>((pixel >> shift) & 0xff);
        };
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
            {
                unsigned long p = XGetPixel(image, x, y);
                result->SetPixelRGB(x, y, channel(p, image->red_mask), channel(p, image->green_mask),
                                    channel(p, image->blue_mask));
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return result;
}
