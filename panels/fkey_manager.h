// The row of function-key buttons F1 to F8 along the bottom of the main frame; the
// server captions them with the tags "bf1" to "bf8".
#pragma once

#include "client/frame_interfaces/side_panel.h"
#include "panels/button_tags.h"
#include "draw/panel.h"

class kelv_fkey_button;
class kelv_frame_services;

class kelv_fkey_manager : public kelv_panel, public kelv_side_panel
{
public:
    enum
    {
        button_count = 8
    };

    // The buttons send their commands through services (null: none).
    kelv_fkey_manager(wxWindow* owner_window, kelv_frame_services* services);

    // A "bf<n>" tag.
    void setup_button(const char* name, const char* data);
    void set_active(int flag);
    void clear_all();
    // The row's width for a given height: eight squares with their gaps.
    int get_width(int height) const { return 8 * height - 10; }

    void set_visible_hook(int visible_flag) override;
    void do_layout() override;
    void rerender_buttons() override;

    void register_tags(kelv_tag_table& table) override;
    void logged_in() override { set_active(1); }
    void disconnected() override { set_active(0); }
    void layout_needs(kelv_layout_input& in) override;
    void font_changed() override;

    // Keys 1 to 8 at indices 0 to 7.
    kelv_fkey_button* buttons[button_count];
};
