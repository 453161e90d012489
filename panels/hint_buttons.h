// A column of up to twelve command buttons whose labels and commands the server chooses
// (tags "b1" to "b12", "bclear"); offline it offers "Connect" and "Quit".
#pragma once

#include "client/frame_interfaces/side_panel.h"
#include "panels/button_tags.h"
#include "draw/panel.h"

class kelv_button_target;
class kelv_command_button;

class kelv_hint_buttons : public kelv_panel, public kelv_side_panel
{
public:
    enum
    {
        button_count = 12
    };

    // The buttons' clicks reach target (the frame's services; null: nothing).
    kelv_hint_buttons(wxWindow* owner_window, kelv_button_target* target);

    // Every button empty and disabled, then laid out again.
    void reset();
    // "Connect" first and "Quit" last, both lit.
    void set_defaults();
    // A "b<n>" tag.
    void setup_button(const char* name, const char* data);
    // The "bclear" tag.
    void clear();
    // Blinks all twelve.
    void flash();
    int get_width() const { return 97; }

    void set_visible_hook(int visible_flag) override;
    void do_layout() override;
    void rerender_buttons() override;

    void register_tags(kelv_tag_table& table) override;
    void connecting() override { reset(); }
    void disconnected() override
    {
        reset();
        set_defaults();
    }
    void font_changed() override { rerender_buttons(); }
    // The server's "config" command flashes the column.
    int serve(kelv_frame_request request, int) override
    {
        if (request != kelv_request_flash_hint_buttons)
            return -1;
        flash();
        return 0;
    }

    // Buttons 1 to 12 at indices 0 to 11.
    kelv_command_button* buttons[button_count];
};
