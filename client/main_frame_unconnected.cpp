// Main-frame operations whose windows are not built yet (the menu bar, the background,
// the automap, and the channel and pop-up windows): each does the least that keeps the
// frame working.
#include "client/main_frame.h"

#include "core/debug_log.h"

void kelv_mw::build_menus() {}

void kelv_mw::update_background() {}

void kelv_mw::check_voting_reminder() {}

void kelv_mw::popups_save_positions() {}

void kelv_mw::popups_destroy_all() {}

void kelv_mw::show_keyboard_help() {}

void kelv_mw::show_version() {}

void kelv_mw::toggle_automap() {}

void kelv_mw::toggle_popup(int) {}

void kelv_mw::font_bigger() {}

void kelv_mw::font_smaller() {}

void kelv_mw::grow_channel_window() {}

void kelv_mw::shrink_channel_window() {}

void kelv_mw::increase_map_size() {}

void kelv_mw::decrease_map_size() {}

void kelv_mw::grow_input_window() {}

void kelv_mw::shrink_input_window() {}

void kelv_mw::channel_clear_selection() {}

void kelv_mw::channel_set_following_end(int) {}

int kelv_mw::channel_is_following_end()
{
    return 1;
}

void kelv_mw::channel_clear_channels() {}
