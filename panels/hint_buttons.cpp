/*
 * Keeps a fixed column of twelve command buttons, created hidden as children of the owner window.
 * Tags "b<n>" and "bclear" reach setup_button and clear, connection events reset the column, and
 * each change ends in do_layout, which shows only the buttons in use and stacks them down from the
 * panel's top.
 */
#include "panels/hint_buttons.h"

#include <cstring>

#include "client/session/tag_table.h"
#include "core/debug_log.h"
#include "draw/command_button.h"

kelv_hint_buttons::kelv_hint_buttons(wxWindow* owner_window, kelv_button_target* target) : kelv_panel(owner_window)
{
    for (kelv_command_button*& b : buttons)
    {
        b = new kelv_command_button(owner_window, target);
        b->Hide();
    }
}

void kelv_hint_buttons::reset()
{
    for (kelv_command_button* b : buttons)
        b->set("", nullptr, 0);
    do_layout();
}

void kelv_hint_buttons::set_defaults()
{
    buttons[0]->set("Connect", "connect", 1);
    buttons[0]->set_highlight(1);
    buttons[button_count - 1]->set("Quit", "quit", 1);
    buttons[button_count - 1]->set_highlight(1);
}

void kelv_hint_buttons::setup_button(const char* name, const char* data)
{
    kelv_hint_tag tag;
    // The tag reader decides the action and a 1-based number; only set and empty touch a button,
    // at index number-1.
    kelv_read_hint_tag(name, data, tag);
    switch (tag.action)
    {
    case kelv_hint_tag::bogus:
        if (kelv_debug_level > 1)
            kelv_client_debug_printf(
                "Warning in kelv_hint_buttons::setup_button(), requested button number %d is bogus.  Ignoring.\n",
                tag.number);
        return;
    case kelv_hint_tag::ignore:
        return;
    case kelv_hint_tag::set:
        buttons[tag.number - 1]->set(tag.label.c_str(), tag.command.c_str(), 1);
        buttons[tag.number - 1]->set_highlight(1);
        break;
    case kelv_hint_tag::empty:
        buttons[tag.number - 1]->set("", nullptr, 0);
        buttons[tag.number - 1]->set_highlight(0);
        break;
    }
    do_layout();
}

void kelv_hint_buttons::clear()
{
    for (kelv_command_button* b : buttons)
        b->clear();
    do_layout();
}

void kelv_hint_buttons::flash()
{
    for (kelv_command_button* b : buttons)
        b->start_flash();
}

void kelv_hint_buttons::set_visible_hook(int visible_flag)
{
    // Flag 1 lets do_layout choose which buttons show; 0 hides all twelve and any other value
    // shows all.
    if (visible_flag == 1)
    {
        do_layout();
        return;
    }
    for (kelv_command_button* b : buttons)
        b->Show(visible_flag != 0);
}

void kelv_hint_buttons::do_layout()
{
    if (!visible)
        return;
    int top = y;
    bool previous_in_use = false;
    for (kelv_command_button* b : buttons)
    {
        bool in_use = b->is_enabled();
        if (!in_use)
        {
            b->Hide();
            previous_in_use = false;
            continue;
        }
        // Each run of buttons in use starts with a gap, the first run included.
        if (!previous_in_use)
            top += 16;
        b->Show();
        b->move_and_resize(x, top, 97, 26);
        b->request_repaint();
        top += 33;
        previous_in_use = true;
    }
}

void kelv_hint_buttons::rerender_buttons()
{
    for (kelv_command_button* b : buttons)
        b->render_states();
}

void kelv_hint_buttons::register_tags(kelv_tag_table& table)
{
    // The "b" entry, matched with kelv_tag_hint_number, passes the whole tag name on, so
    // setup_button can read the button's number from it.
    table.add(kelv_tag_order_hint_button, "b", kelv_tag_hint_number,
              [this](const char* name, const char* data, int) { setup_button(name, data); });
    table.add(kelv_tag_order_bclear, "bclear", kelv_tag_exact, [this](const char*, const char*, int) { clear(); });
}
