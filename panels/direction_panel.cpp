/*
 * Builds a walking pad of eleven command buttons from a fixed table of label, command and exit
 * bit, and ties their state to the server's "dirs" tag. The buttons are placed as a 3x3 compass
 * grid under a row holding Down and Up. setup_buttons must run after construction to give the
 * buttons their labels and commands; it leaves them all disabled until a tag enables them. The tag
 * handler enables or disables the whole pad and then hands the exit mask to set_exits, which
 * changes the light only on buttons that have a nonzero bit.
 */
#include "panels/direction_panel.h"

#include "client/session/tag_table.h"
#include "draw/command_button.h"

namespace
{
struct direction
{
    const char* label;
    const char* command;
    int exit_bit; // 0: none, always lit
};

// The order must match the buttons array and the grid: the first nine entries fill the grid row by
// row at index row * 3 + column, so "Out" at index 4 lands in the centre.
const direction directions[kelv_direction_panel::button_count] = {
    {"NW", "nwest", 0x80}, {"N", "north", 0x01},   {"NE", "neast", 0x02}, {"W", "west", 0x40},
    {"Out", "out", 0},     {"E", "east", 0x04},    {"SW", "swest", 0x20}, {"S", "south", 0x10},
    {"SE", "seast", 0x08}, {"Up", "up", 0x100},    {"Down", "down", 0x200},
};
const int out_button = 4, up_button = 9, down_button = 10;
} // namespace

kelv_direction_panel::kelv_direction_panel(wxWindow* owner_window, kelv_button_target* target)
    : kelv_panel(owner_window)
{
    for (kelv_command_button*& b : buttons)
        b = new kelv_command_button(owner_window, target);
}

void kelv_direction_panel::setup_buttons()
{
    for (int i = 0; i < button_count; i++)
        buttons[i]->set(directions[i].label, directions[i].command, 0);
    // "Out" has exit bit 0, so set_exits skips it and this highlight stays on.
    buttons[out_button]->set_highlight(1);
    disable_all();
}

void kelv_direction_panel::enable_all()
{
    for (kelv_command_button* b : buttons)
        b->set_enabled(1);
}

void kelv_direction_panel::disable_all()
{
    for (kelv_command_button* b : buttons)
        b->set_enabled(0);
}

void kelv_direction_panel::set_exits(int mask)
{
    for (int i = 0; i < button_count; i++)
    {
        if (!directions[i].exit_bit)
            continue;
        // For example, mask 0x05 lights N (0x01) and E (0x04) and darkens every other button that
        // has an exit bit.
        int lit = (mask & directions[i].exit_bit) != 0;
        // Every move brings a mask: render only the buttons whose light changes.
        if (buttons[i]->get_highlight() != lit)
            buttons[i]->set_highlight(lit);
    }
}

void kelv_direction_panel::set_visible_hook(int visible_flag)
{
    // The layout is redone only when the flag is exactly 1; any other nonzero flag shows the
    // buttons where they already are.
    if (visible_flag == 1)
        do_layout();
    for (kelv_command_button* b : buttons)
        b->Show(visible_flag != 0);
}

void kelv_direction_panel::do_layout()
{
    // Down and Up share a 31-pixel row of 48 + 1 + 48 = 97 pixels, the width get_width reports.
    buttons[down_button]->move_and_resize(x, y, 48, 31);
    buttons[up_button]->move_and_resize(x + 49, y, 48, 31);
    // Cells are 31 pixels on a 33-pixel pitch, starting 33 below the top; the last row ends at 33
    // + 66 + 31 = 130, matching get_height.
    for (int row = 0; row < 3; row++)
        for (int column = 0; column < 3; column++)
            buttons[row * 3 + column]->move_and_resize(x + 33 * column, y + 33 + 33 * row, 31, 31);
}

void kelv_direction_panel::rerender_buttons()
{
    for (kelv_command_button* b : buttons)
        b->render_states();
}

void kelv_direction_panel::register_tags(kelv_tag_table& table)
{
    // The frame reads the words first and logs bad ones; this row only acts on them.
    table.add(kelv_tag_order_dirs, "dirs", kelv_tag_exact,
              [this](const char*, const char* data, int) {
                  kelv_dirs_data dirs;
                  int found = kelv_parse_dirs(data, dirs);
                  // An enable value other than 0 or 1 leaves every button's enabled state as it
                  // was.
                  if (dirs.enable == 1)
                      enable_all();
                  else if (dirs.enable == 0)
                      disable_all();
                  if (found > 0)
                      set_exits(dirs.mask);
              },
              1);
}
