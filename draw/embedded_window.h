// Base of every custom-drawn child window: the subclass paints its whole picture into an
// owned back buffer, which is blitted in one piece. Windows that move or blink join the
// global animation list, which the main frame ticks every 20 ms.
#pragma once

#include <wx/window.h>

#include "draw/bitmap.h"
#include "draw/flash_state.h"

class kelv_embedded_window : public wxWindow
{
public:
    // name is ASCII. The back buffer starts at the window's real size (each side at least 1).
    kelv_embedded_window(wxWindow* parent, wxWindowID id, const char* name, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize, long style = 0);
    // Leaves the animation list, then frees the back buffer.
    ~kelv_embedded_window() override;
    kelv_embedded_window(const kelv_embedded_window&) = delete;
    kelv_embedded_window& operator=(const kelv_embedded_window&) = delete;

    // Called after every geometry change; rebuilt is 1 when the back buffer was replaced.
    virtual void size_changed(int rebuilt) = 0;
    // Draw the complete picture into the back buffer.
    virtual void paint(kelv_bitmap* back_buffer) = 0;
    // Advance the animation by elapsed_ms; returning 0 takes the window off the list.
    virtual int animation_callback(int elapsed_ms);
    // The only ways owners place and size these windows. Sizes below 1 become 1.
    virtual void move_and_resize(int x, int y, int w, int h);
    virtual void resize(int w, int h);
    virtual void force_size_changed();

    // Invalidates the whole window without erasing; the picture is drawn on the next paint.
    virtual void request_repaint();

    kelv_bitmap* get_back_buffer() { return back_buffer; }

    // Link of the animation list; null when last or not listed.
    kelv_embedded_window* next_animated;
    // Blink counter for the subclass (named so that subclasses may have a flash() method).
    kelv_flash_state flash_state;

protected:
    void paint_handler(wxPaintEvent& event);
    void erase_background_handler(wxEraseEvent& event);
    void size_handler(wxSizeEvent& event);

    kelv_bitmap* back_buffer;

private:
    // Replaces the back buffer when its size differs from w by h; returns 1 if it did.
    int fit_back_buffer(int w, int h);

    wxDECLARE_EVENT_TABLE();
};

// The one global animation list (not owning, GUI thread only).
void kelv_animation_list_add(kelv_embedded_window* window);
// Returns the window, or null when it was not listed.
kelv_embedded_window* kelv_animation_list_remove(kelv_embedded_window* window);
// Calls every listed window's animation_callback; windows may leave or be destroyed meanwhile.
void kelv_animation_list_tick(int elapsed_ms);
int kelv_animation_list_contains(const kelv_embedded_window* window);
