// The custom-drawn scroll-back control behind every text display: stores coloured text,
// wraps it into display lines, paints the visible ones with the bitmap font, and handles
// the mouse (selection, copying, links, wheel, drag auto-scroll) and the colour flash.
#pragma once

#include <string>

#include <wx/timer.h>

#include "client/text_model/textctrl_lines.h"
#include "client/text_view/wheel_steps.h"
#include "core/threads.h"
#include "draw/embedded_window.h"

class kelv_ansi_display;
class kelv_frame_services;
class kelv_bitmap_font;

class kelv_textctrl : public kelv_embedded_window
{
public:
    kelv_textctrl(wxWindow* parent, wxWindowID id, const char* name, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, kelv_frame_services* services = nullptr);
    ~kelv_textctrl() override;

    void set_owner(kelv_ansi_display* display) { owner = display; }
    void set_font(kelv_bitmap_font* font);
    void measure_font();
    void get_char_size(int* width, int* height) const;
    // The attributes and colour code go with the text (the saved log names its class by
    // them); the control draws only the colour.
    void set_colours(const kelv_colour& text_colour, const kelv_colour& background, int attributes = 0,
                     int colour_code = 0);
    void set_word_wrap(int flag) { lines.set_word_wrap(flag); }
    void set_scroll_lock(int flag) { lines.set_scroll_lock(flag); }
    void set_top_anchored(int flag) { lines.set_top_anchored(flag); }

    void add_text(const char* text);
    void add_text(const char* text, size_t len);
    // As add_text; returns where in the text store the text starts when it was stored
    // exactly as given, else -1.
    int64_t add_text_at(const char* text, size_t len);
    // Hands the stored text over and starts empty (see kelv_textctrl_lines::take_store).
    std::unique_ptr<kelv_text_store> take_store();
    void clear();
    void rewrap();
    int get_last_line() const { return lines.get_last_line(); }
    int is_top_anchored() const { return lines.is_top_anchored(); }

    int get_visible_line_count() const { return lines.get_visible_line_count(); }
    void set_anchor_line(int n);
    int scroll_to(int n);
    void get_scroll_range(int* position, int* range, int* visible) const
    {
        lines.get_scroll_range(position, range, visible);
    }

    int has_selection() const { return lines.has_selection(); }
    void clear_selection();
    void translate_xy_to_line_and_offset(int x, int y, int* line, int* offset) const
    {
        lines.translate_xy_to_line_and_offset(x, y, line, offset);
    }
    void update_selection();
    void copy_selection_to_clipboard();
    int url_clicked_on(int line, int offset);
    char get_char_from_line_and_offset(int line, int offset) const
    {
        return lines.get_char_from_line_and_offset(line, offset);
    }

    void parse_colorflash(const char* text);
    static kelv_colour GetColorFromHexString(const char* text);
    kelv_colour current_flash_colour();
    kelv_colour get_background() const { return background; }

    void size_changed(int rebuilt) override;
    void paint(kelv_bitmap* back_buffer) override;
    int animation_callback(int elapsed_ms) override { return flash_tick(elapsed_ms); }
    int flash_tick(int elapsed_ms);

    // A width change is rewrapped once the width has settled (a drag-resize sends many
    // size events); this does a pending rewrap at once.
    void flush_rewrap();
    int rewrap_pending() const { return pending_rewrap; }
    // How many times the whole text was wrapped again.
    int get_rewrap_count() const { return rewrap_count; }

    // The text model, for the display's re-render and for measurements.
    const kelv_textctrl_lines& model() const { return lines; }

    void mouse_handler(wxMouseEvent& event);
    void mouse_event_handler(wxMouseCaptureLostEvent& event);
    void focus_handler(wxFocusEvent& event);

    // The grey that selected text is drawn on.
    static const kelv_colour selection_grey;

private:
    void repaint_internal(kelv_bitmap* bitmap);
    void draw_line(kelv_bitmap* bitmap, int index, int y);
    void start_auto_scroll();
    void rewrap_timer_handler(wxTimerEvent& event);

    kelv_mutex mutex;
    kelv_textctrl_lines lines;
    int last_width;
    kelv_ansi_display* owner;
    kelv_colour background;
    kelv_colour normal_background;
    kelv_bitmap_font* font;
    int drag_scroll;
    int link_click;
    int mouse_captured;
    int pending_rewrap;
    int rewrap_count;
    wxTimer rewrap_timer;
    kelv_wheel_steps wheel;
    // The frame, for links and the keyboard focus (null: no frame).
    kelv_frame_services* services;

    wxDECLARE_EVENT_TABLE();
};

inline kelv_colour kelv_colour_from_rgb(uint32_t rgb)
{
    return kelv_colour((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
}
inline uint32_t kelv_rgb_from_colour(const kelv_colour& c)
{
    return ((uint32_t)(c.r & 255) << 16) | ((uint32_t)(c.g & 255) << 8) | (uint32_t)(c.b & 255);
}
