// Finding the program's top-level window on the X server and asking it to close, as a
// window manager's close box does (WM_DELETE_WINDOW), for tests that start the real
// program under Xvfb.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>

namespace x11_top_window
{

// Windows come and go while we look (the program starts up and closes): a request
// about a window that just vanished is not an error for these tests.
inline int ignore_errors(Display*, XErrorEvent*)
{
    return 0;
}

// The first mapped window whose name is title, searched below the root; 0 when none.
inline Window find(Display* display, Window parent, const char* title, int depth = 0)
{
    XSetErrorHandler(ignore_errors);
    Window root_return, parent_return, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; i++)
    {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name)
        {
            if (strcmp(name, title) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
        if (!found && depth < 2)
            found = find(display, children[i], title, depth + 1);
    }
    if (children)
        XFree(children);
    return found;
}

// Size of a window; false when it is gone.
inline bool size(Display* display, Window w, int* width, int* height)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, w, &attributes))
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

inline void request_close(Display* display, Window w)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace x11_top_window
