#include "draw/embedded_window.h"

#include <wx/dcclient.h>

#include <algorithm>

#include "core/debug_log.h"

namespace
{
kelv_embedded_window* animation_head = nullptr;
// While a tick runs: the window whose callback is running (cleared if it is destroyed or
// leaves the list meanwhile) and the one to call next (advanced if that one leaves).
kelv_embedded_window* tick_current = nullptr;
kelv_embedded_window* tick_next = nullptr;
} // namespace

wxBEGIN_EVENT_TABLE(kelv_embedded_window, wxWindow)
    EVT_PAINT(kelv_embedded_window::paint_handler)
    EVT_ERASE_BACKGROUND(kelv_embedded_window::erase_background_handler)
    EVT_SIZE(kelv_embedded_window::size_handler)
wxEND_EVENT_TABLE()

kelv_embedded_window::kelv_embedded_window(wxWindow* parent, wxWindowID id, const char* name, const wxPoint& pos,
                                           const wxSize& size, long style)
    : wxWindow(parent, id, pos, size, style, wxString::FromAscii(name ? name : "")), next_animated(nullptr),
      back_buffer(nullptr)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The toolkit gives a default-sized window a size of its own; the buffer follows the
    // window rather than the request so the two never disagree.
    wxSize real = GetSize();
    back_buffer = new kelv_bitmap(std::max(1, real.GetWidth()), std::max(1, real.GetHeight()));
}

kelv_embedded_window::~kelv_embedded_window()
{
    kelv_animation_list_remove(this);
    delete back_buffer;
    back_buffer = nullptr;
}

int kelv_embedded_window::animation_callback(int)
{
    if (kelv_debug_level > 0)
        kelv_client_debug_printf(
            "Error in kelv_embedded_window::animation_callback(), this handler should never be called.\n");
    return 0;
}

int kelv_embedded_window::fit_back_buffer(int w, int h)
{
    if (back_buffer && back_buffer->GetWidth() == w && back_buffer->GetHeight() == h)
        return 0;
    delete back_buffer;
    back_buffer = new kelv_bitmap(w, h);
    return 1;
}

void kelv_embedded_window::move_and_resize(int x, int y, int w, int h)
{
    w = std::max(1, w);
    h = std::max(1, h);
    // Compared with the buffer itself, not the window: the two can differ after the
    // toolkit sized the window on its own.
    int rebuilt = fit_back_buffer(w, h);
    SetSize(x, y, w, h, wxSIZE_ALLOW_MINUS_ONE);
    size_changed(rebuilt);
}

void kelv_embedded_window::resize(int w, int h)
{
    w = std::max(1, w);
    h = std::max(1, h);
    int rebuilt = fit_back_buffer(w, h);
    SetSize(w, h);
    size_changed(rebuilt);
}

void kelv_embedded_window::force_size_changed()
{
    size_changed(1);
}

void kelv_embedded_window::request_repaint()
{
    Refresh(false);
}

void kelv_embedded_window::paint_handler(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!IsShown())
        return;
    // A window sized by the toolkit (not through move_and_resize) still gets a buffer of
    // its own size before it is painted.
    wxSize size = GetSize();
    if (fit_back_buffer(std::max(1, size.GetWidth()), std::max(1, size.GetHeight())))
        size_changed(1);
    paint(back_buffer);
    dc.DrawBitmap(*back_buffer, 0, 0, false);
}

void kelv_embedded_window::erase_background_handler(wxEraseEvent&) {}

void kelv_embedded_window::size_handler(wxSizeEvent&) {}

void kelv_animation_list_add(kelv_embedded_window* window)
{
    if (!window || kelv_animation_list_contains(window))
        return;
    window->next_animated = animation_head;
    animation_head = window;
}

int kelv_animation_list_contains(const kelv_embedded_window* window)
{
    for (kelv_embedded_window* w = animation_head; w; w = w->next_animated)
        if (w == window)
            return 1;
    return 0;
}

kelv_embedded_window* kelv_animation_list_remove(kelv_embedded_window* window)
{
    if (!window)
        return nullptr;
    kelv_embedded_window** link = &animation_head;
    while (*link && *link != window)
        link = &(*link)->next_animated;
    if (!*link)
        return nullptr;
    *link = window->next_animated;
    if (tick_next == window)
        tick_next = window->next_animated;
    if (tick_current == window)
        tick_current = nullptr;
    window->next_animated = nullptr;
    return window;
}

void kelv_animation_list_tick(int elapsed_ms)
{
    // A callback may remove or destroy any window, its own included (a dropped connection
    // deletes pop-up windows); the cursors are moved along by kelv_animation_list_remove.
    kelv_embedded_window* saved_current = tick_current;
    kelv_embedded_window* saved_next = tick_next;
    kelv_embedded_window* w = animation_head;
    while (w)
    {
        tick_current = w;
        tick_next = w->next_animated;
        int keep = w->animation_callback(elapsed_ms);
        if (!keep && tick_current)
            kelv_animation_list_remove(tick_current);
        w = tick_next;
    }
    tick_current = saved_current;
    tick_next = saved_next;
}
