// Finding the program's top-level window on the X server, reading where it stands and how
// large it is, and asking it to close, as a window manager's close box does
// (WM_DELETE_WINDOW), to move or take another size, as a player's drag does, or to be
// minimised, for tests under Xvfb.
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

// The outermost window holding a top-level window: the window manager's frame, with the
// decorations, or the window itself without a manager. 0 when it is gone.
inline Window outermost(Display* display, Window w)
{
    XSetErrorHandler(ignore_errors);
    Window root = DefaultRootWindow(display);
    for (;;)
    {
        Window root_return, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, w, &root_return, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return w;
        w = parent;
    }
}

// Where the window manager put a top-level window: the root position of the outermost
// window holding it, which is the corner the toolkit's frame position names. False when it
// is gone.
inline bool frame_origin(Display* display, Window w, int* x, int* y)
{
    XWindowAttributes attributes;
    Window frame = outermost(display, w);
    if (!frame || !XGetWindowAttributes(display, frame, &attributes))
        return false;
    *x = attributes.x;
    *y = attributes.y;
    return true;
}

// The outer size of a top-level window, with the window manager's decorations: the size
// of the outermost window holding it. False when it is gone.
inline bool frame_size(Display* display, Window w, int* width, int* height)
{
    Window frame = outermost(display, w);
    return frame && size(display, frame, width, height);
}

// A client message of the given type about window w, with 32-bit data to fill in.
inline XEvent client_message(Display* display, Window w, const char* type)
{
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    return event;
}

// Asks the window manager to move a window or give it another size, as a player's drag or
// a pager does (_NET_MOVERESIZE_WINDOW, north-west gravity, from a user action): given
// names the values sent (bits 8 to 11: x, y, width, height).
inline void request_move_resize(Display* display, Window w, long given, int x, int y, int width, int height)
{
    XEvent event = client_message(display, w, "_NET_MOVERESIZE_WINDOW");
    // Gravity 1 (north-west), source 2 (the user).
    event.xclient.data.l[0] = 1 | given | (2 << 12);
    event.xclient.data.l[1] = x;
    event.xclient.data.l[2] = y;
    event.xclient.data.l[3] = width;
    event.xclient.data.l[4] = height;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

// The window's frame corner to (x, y).
inline void request_move(Display* display, Window w, int x, int y)
{
    request_move_resize(display, w, (1 << 8) | (1 << 9), x, y, 0, 0);
}

// The window's own area (inside the decorations) to width by height, as a drag of its border.
inline void request_resize(Display* display, Window w, int width, int height)
{
    request_move_resize(display, w, (1 << 10) | (1 << 11), 0, 0, width, height);
}

// Asks the window manager to minimise a window, as a player's minimise box or a taskbar
// does (WM_CHANGE_STATE to IconicState, sent to the root window).
inline void request_minimise(Display* display, Window w)
{
    XEvent event = client_message(display, w, "WM_CHANGE_STATE");
    event.xclient.data.l[0] = IconicState;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

inline void request_close(Display* display, Window w)
{
    XEvent event = client_message(display, w, "WM_PROTOCOLS");
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace x11_top_window
