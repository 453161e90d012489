// The status display: the strip under the main text with the player's hit points, mana
// and movement as bars with their numbers, the experience towards the next level, and
// the current enemy's name and health. kelv_status_bar_base is shared with the status
// bar: the outline and its flash.
#pragma once

#include "core/text_buffer.h"
#include "draw/embedded_window.h"
#include "panels/status_readers.h"

class kelv_frame_services;

class kelv_status_bar_base : public kelv_embedded_window
{
public:
    // services: the frame, which takes the keyboard focus back (null: none).
    kelv_status_bar_base(wxWindow* parent, wxWindowID id, const char* name, kelv_frame_services* services);

    void set_edges(int mask) { edges = mask; }
    int get_edges() const { return edges; }
    // The edges round w by h; while flashing with the top edge added, white or black.
    void draw_outline(kelv_bitmap* bitmap, int w, int h);
    void flash();
    int animation_callback(int elapsed_ms) override;
    // The button font changed: lay out again and repaint.
    void font_changed();

protected:
    void focus_handler(wxFocusEvent& event);

    int mode;
    int edges;
    kelv_frame_services* services;

    wxDECLARE_EVENT_TABLE();
};

class kelv_status_display : public kelv_status_bar_base
{
public:
    kelv_status_display(wxWindow* parent, wxWindowID id, const char* name, kelv_frame_services* services);

    void size_changed(int) override { layout(); }
    void paint(kelv_bitmap* bitmap) override;
    void set_mode(int m) { mode = m; }
    // The values back to "unknown", no enemy, no experience; hidden.
    void reset();
    void layout();

    // The three tags; the option values decide what is shown.
    void parse_hp(const char* data);
    void parse_xpp(const char* data, int exp_display);
    void parse_enemyhp(const char* data, int enemy_hpbar, int hpbar, int exp_display);

    void set_parts(int hp_bars, int exp, int enemy);
    int show_hp_bars, show_exp, show_enemy;
    int hp, max_hp, mana, max_mana, move, max_move;
    int xpp[8];
    kelv_text_buffer enemy_name;
    int enemy_health;
    kelv_status_layout places;
    // How many repaints were asked for (tests see whether a tag changed the picture).
    int repaint_requests;
    void request_repaint() override;

    const char* tool_tip_at(int x, int y) const;

private:
    void mouse_handler(wxMouseEvent& event);
    void draw_health_row(kelv_bitmap* bitmap, int W, int H);

    wxDECLARE_EVENT_TABLE();
};

// One bar of the status display with its white frame one pixel outside; fill below 0
// fills from the right.
void kelv_status_draw_bar(kelv_bitmap* bitmap, int x, int y, int w, int h, int fill, const kelv_colour& fill_colour,
                          const kelv_colour& edge_colour);
