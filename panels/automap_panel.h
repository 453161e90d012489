// The frame around the map view: a one-pixel border and a tab strip above the view that
// names the area (or says "Combat!", or "  Map  " while not playing), and an outline
// that can flash. It holds the map view and drives its animation.
#pragma once

#include <wx/event.h>

#include "core/text_buffer.h"
#include "draw/embedded_window.h"

class kelv_automap_renderer;
class kelv_frame_services;

class kelv_automap_panel : public kelv_embedded_window
{
public:
    // services: the frame, for the keyboard focus, the map's clicks and whether the player
    // is playing (null: none).
    kelv_automap_panel(wxWindow* parent, wxWindowID id, const char* name, kelv_frame_services* services);
    ~kelv_automap_panel() override;

    // Sizes the panel to the view plus border and tab strip, and places the view.
    void do_layout();
    // Cell sizes are odd and kept within 5 to 41.
    void set_map_size(int n);
    void increase_map_size();
    void decrease_map_size();
    void flash();
    void theme_changed() { request_repaint(); }
    void button_font_changed() { request_repaint(); }
    void text_font_changed() { request_repaint(); }

    // A dropped connection: no area, no combat, an empty map, no compass.
    void reset();
    void set_area_name(const char* text);
    void set_combat();
    void clear_combat();

    // Repaints the tab strip and the view (after a login or a logout).
    void repaint_all();

    void size_changed(int) override {}
    void paint(kelv_bitmap* back_buffer) override;
    int animation_callback(int elapsed_ms) override;

    kelv_automap_renderer* renderer;
    kelv_text_buffer area_name;
    int combat;
    int quiet_ticks = 0; // ticks in a row with nothing to animate

private:
    void focus_handler(wxFocusEvent& event);

    kelv_frame_services* services;

    wxDECLARE_EVENT_TABLE();
};
