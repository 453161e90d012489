// Custom-drawn buttons: an image button shows one of five stored looks chosen by its
// state and the mouse, fires a toolkit button event and a click sound when pressed, and
// can blink its outline.
#pragma once

#include <wx/event.h>

#include "draw/bitmap.h"
#include "draw/embedded_window.h"

class kelv_bitmap_font;

class kelv_image_button : public kelv_embedded_window
{
public:
    enum
    {
        state_up = 0,
        state_down = 1,
        state_disabled = 2
    };
    enum
    {
        bevel_none = 0,
        bevel_raised = 1,
        bevel_sunken = 2
    };

    // 20 by 20 without border, five black 16 by 16 looks, up.
    kelv_image_button(wxWindow* parent, wxWindowID id);

    // Each stores a deep copy and repaints.
    void set_normal_bitmap(const kelv_bitmap& bitmap);
    void set_hover_bitmap(const kelv_bitmap& bitmap);
    void set_pressed_bitmap(const kelv_bitmap& bitmap);
    void set_pressed_hover_bitmap(const kelv_bitmap& bitmap);
    void set_disabled_bitmap(const kelv_bitmap& bitmap);

    // Up when the flag is set, else disabled; hover is cleared either way.
    void set_enabled(int flag);
    void set_state(int new_state);
    int get_state() const { return state; }
    int is_enabled() const { return state != state_disabled; }
    int is_hovered() const { return hover; }
    void set_toggle_mode(int flag) { toggle_mode = flag; }
    int get_toggle_mode() const { return toggle_mode; }

    // Blinks the outline for 3.2 s on the animation tick.
    void start_flash();

    bool Show(bool show = true) override;

    // Clears the bitmap to the fill colour and draws that colour's bevel at the window's size.
    void fill_with_bevel(kelv_bitmap* bitmap, const kelv_colour& fill, int style);
    // A two-pixel bevel: raised (light top-left) or sunken (dark top-left); style 0 draws nothing.
    static void draw_bevel(kelv_bitmap* bitmap, int w, int h, const kelv_colour& colour, int style);

    void paint(kelv_bitmap* back_buffer) override;
    int animation_callback(int elapsed_ms) override;

    // Every mouse event of the window (entered in the event table).
    void mouse_handler(wxMouseEvent& event);

protected:
    // Posts a button event to the button's own queue and plays the click.
    void fire_click();

    kelv_bitmap normal_look;
    kelv_bitmap hover_look;
    int has_hover_look;
    kelv_bitmap pressed_look;
    kelv_bitmap pressed_hover_look;
    int has_pressed_hover_look;
    kelv_bitmap disabled_look;
    int toggle_mode;
    int state;
    int hover;

    wxDECLARE_EVENT_TABLE();
};

// How many leading characters of text fit into width - 2 pixels in the font: the longest
// prefix that fits, at least 1 and at most 254 (an empty text gives 1, which draws nothing).
int fit_text_to_width(const kelv_bitmap_font* font, const char* text, int width);
