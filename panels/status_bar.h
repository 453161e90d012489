// The status bar at the very bottom of the main window: the state icons, the sky
// picture, the in-game clock, the average ping time and, while the main text window has
// stopped following the end of its text, the scroll-lock icon.
#pragma once

#include "core/text_buffer.h"
#include "panels/sky_display.h"
#include "panels/status_display.h"

class kelv_ansi_display;

class kelv_status_bar : public kelv_status_bar_base
{
public:
    kelv_status_bar(wxWindow* parent, wxWindowID id, const char* name, kelv_frame_services* services);

    void size_changed(int) override { do_layout(); }
    void paint(kelv_bitmap* bitmap) override;
    // No ping, no clock, no icons; hidden; the sky by its option.
    void reset();
    void add_ping_sample(int ms);
    void set_icons(const char* text);
    void update_sky_display(const char* data);
    void do_layout();
    // The text window whose scroll lock the bar shows and releases (null: none).
    void set_text_display(kelv_ansi_display* display) { text_display = display; }

    const char* tool_tip_at(int x) const;

    kelv_ping_ring pings;
    int text_y, ping_x, ping_right, clock_x, clock_right, lock_x, lock_right;
    kelv_text_buffer clock_text;
    kelv_colour text_colour;
    kelv_sky_display* sky;
    int icon_on[5];

private:
    int following_end() const;
    void mouse_handler(wxMouseEvent& event);

    kelv_ansi_display* text_display;

    wxDECLARE_EVENT_TABLE();
};
