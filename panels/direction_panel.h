// Eleven command buttons with which the player walks: the eight compass directions,
// "out", "up" and "down". The server's "dirs" tag enables or disables them all and
// lights the exits of the current room.
#pragma once

#include "client/frame_interfaces/side_panel.h"
#include "draw/panel.h"

class kelv_button_target;
class kelv_command_button;

class kelv_direction_panel : public kelv_panel, public kelv_side_panel
{
public:
    enum
    {
        button_count = 11
    };

    // The buttons' clicks reach target (the frame's services; null: nothing).
    kelv_direction_panel(wxWindow* owner_window, kelv_button_target* target);

    // Labels and commands from the table, all disabled, "Out" highlighted.
    void setup_buttons();
    void enable_all();
    void disable_all();
    // Lights the direction buttons whose exit bit is set; "Out" stays lit.
    void set_exits(int mask);
    int get_width() const { return 97; }
    int get_height() const { return 130; }

    void set_visible_hook(int visible_flag) override;
    void do_layout() override;
    void rerender_buttons() override;

    void register_tags(kelv_tag_table& table) override;
    void disconnected() override { disable_all(); }
    void font_changed() override { rerender_buttons(); }

    // In table order: NW, N, NE, W, Out, E, SW, S, SE, Up, Down.
    kelv_command_button* buttons[button_count];
};
