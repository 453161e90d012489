/*
 * Manages the row of function key buttons at the bottom of the frame, each made with its 1-based
 * key number. The "bf" tag is read by kelv_read_fkey_tag into an action, a number and a caption,
 * and setup_button applies that action to the button at number - 1. The buttons are laid out as
 * squares whose side follows the panel's height, and layout_needs reports the row's width to the
 * frame's layout. Activation, clearing, showing and repainting simply pass to every button.
 */
#include "panels/fkey_manager.h"

#include <algorithm>
#include <cstring>

#include "client/frame_interfaces/frame_layout.h"
#include "client/session/tag_table.h"
#include "core/debug_log.h"
#include "panels/fkey_button.h"

kelv_fkey_manager::kelv_fkey_manager(wxWindow* owner_window, kelv_frame_services* services)
    : kelv_panel(owner_window)
{
    // Button i carries key number i + 1, which is why tag numbers are shifted down by one when
    // indexing.
    for (int i = 0; i < button_count; i++)
        buttons[i] = new kelv_fkey_button(owner_window, i + 1, services);
}

void kelv_fkey_manager::setup_button(const char* name, const char* data)
{
    kelv_fkey_tag tag;
    kelv_read_fkey_tag(name, data, tag);
    switch (tag.action)
    {
    case kelv_fkey_tag::bogus:
        // Bogus numbers are reported only when the debug level is above 1; the tag is dropped
        // either way.
        if (kelv_debug_level > 1)
            kelv_client_debug_printf(
                "Warning in kelv_fkey_manager::setup_button(), requested button number %d is bogus.  Ignoring.\n",
                tag.number);
        return;
    case kelv_fkey_tag::ignore:
        return;
    case kelv_fkey_tag::set:
        // An active button takes the tag's caption; the empty action clears it and makes the
        // button inactive.
        buttons[tag.number - 1]->setup(tag.caption.c_str(), 1);
        return;
    case kelv_fkey_tag::empty:
        buttons[tag.number - 1]->setup(nullptr, 0);
        return;
    }
}

void kelv_fkey_manager::set_active(int flag)
{
    for (kelv_fkey_button* b : buttons)
        b->set_active(flag);
}

void kelv_fkey_manager::clear_all()
{
    for (kelv_fkey_button* b : buttons)
        b->setup(nullptr, 0);
}

void kelv_fkey_manager::set_visible_hook(int visible_flag)
{
    for (kelv_fkey_button* b : buttons)
        b->Show(visible_flag != 0);
}

void kelv_fkey_manager::do_layout()
{
    // The side is the height less 5, at least 1; with h = 46 it is 41, so buttons sit at x + 3, x
    // + 47, x + 91 and on, three pixels below the top.
    int side = std::max(1, h - 5);
    for (int i = 0; i < button_count; i++)
        buttons[i]->move_and_resize(x + 3 + i * (side + 3), y + 3, side, side);
}

void kelv_fkey_manager::rerender_buttons()
{
    for (kelv_fkey_button* b : buttons)
        b->render_looks();
}

void kelv_fkey_manager::font_changed()
{
    // The captions wrap again for the new glyph widths.
    for (kelv_fkey_button* b : buttons)
        b->force_size_changed();
}

void kelv_fkey_manager::layout_needs(kelv_layout_input& in)
{
    // The bottom row is 46 pixels high.
    in.fkey_width = get_width(46);
}

void kelv_fkey_manager::register_tags(kelv_tag_table& table)
{
    table.add(kelv_tag_order_fkey_button, "bf", kelv_tag_fkey_number,
              [this](const char* name, const char* data, int) { setup_button(name, data); });
}
