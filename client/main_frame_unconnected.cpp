// Main-frame operations served by parts that are connected later: the menu bar, the tag
// dispatch, the background, and the channel and pop-up windows. Until then each does the
// least that keeps the frame working; the parts that bring them replace these
// definitions.
#include "client/main_frame.h"

#include "core/debug_log.h"

// Complete tags are only logged until their dispatcher exists.
void kelv_mw::process_tagged_data(const char* name, const char* data, int length)
{
    if (kelv_debug_level > 2)
        kelv_client_debug_printf("kelv_mw::process_tagged_data() - tag '%s', %d bytes: '%.200s'\n", name, length,
                                 data);
}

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
