// The group display: one row per member of the player's group, each with hit-point,
// mana and movement bars and the member's name. Either a child of the main frame in the
// left column (mode 1, bars fill from the left) or embedded at the right edge of the
// main output window (mode 2, bars fill from the right).
#pragma once

#include <memory>

#include "core/text_buffer.h"
#include "draw/embedded_window.h"

class kelv_bitmap_font;
class kelv_frame_services;

// One row of the group display (also the status display's health row).
struct kelv_group_member
{
    int hp = 0, max_hp = 0, mana = 0, max_mana = 0, move = 0, max_move = 0;
    int kind = 0; // 0 plain, 1 marked '.', 2 marked '-'
    kelv_text_buffer name;
    std::unique_ptr<kelv_group_member> next;

    // style: group_status_display (1 vertical bars, 2 horizontal); inverted: the bars show
    // what is missing.
    void draw_row(kelv_bitmap* bitmap, const kelv_bitmap_font* font, int x, int y, int w, int h, int mode,
                  int style, int inverted) const;
    static void draw_bar(kelv_bitmap* bitmap, int v, int m, int x, int y, int w, int h, int mode, int inverted,
                         int thin, const kelv_colour& fill, const kelv_colour& edge);
};

// Sets a window's tool tip only when the text changes (null removes it): setting it on
// every mouse motion makes the toolkit hide and restart it.
void kelv_set_tool_tip(wxWindow* window, const char* text);

class kelv_group_display : public kelv_embedded_window
{
public:
    // services: the frame, which takes the keyboard focus back (null: none).
    kelv_group_display(wxWindow* parent, wxWindowID id, const char* name, kelv_frame_services* services);
    ~kelv_group_display() override;

    // Hides the window and forgets every member.
    void clear_list();
    // Replaces the list from a "group" tag; returns 1 when the window's height changed.
    int update(const char* data);
    void set_mode(int m);
    int get_mode() const { return mode; }
    void font_changed();
    int is_empty() const { return !members; }
    int get_height() const;
    // Fits the window's height to its rows; returns 1 when it changed.
    int resize_to_rows();
    int member_count() const;
    const kelv_group_member* first_member() const { return members.get(); }
    int get_full_row_height() const { return full_row_height; }
    int get_short_row_height() const { return short_row_height; }

    void size_changed(int) override {}
    void paint(kelv_bitmap* bitmap) override;
    // The tool tip for a point (null: none).
    const char* tool_tip_at(int y, kelv_text_buffer& text) const;

private:
    void mouse_handler(wxMouseEvent& event);
    void focus_handler(wxFocusEvent& event);

    int mode;
    std::unique_ptr<kelv_group_member> members;
    int full_row_height;
    int short_row_height;
    kelv_frame_services* services;

    wxDECLARE_EVENT_TABLE();
};
