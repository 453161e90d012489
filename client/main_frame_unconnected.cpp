// Main-frame operations whose parts are not built yet (the menu bar, the background, the
// voting reminder, the keyboard help and the font and input-size commands): each does
// the least that keeps the frame working.
#include "client/main_frame.h"

void kelv_mw::build_menus() {}

void kelv_mw::update_background() {}

void kelv_mw::check_voting_reminder() {}

void kelv_mw::show_keyboard_help() {}

void kelv_mw::show_version() {}

void kelv_mw::font_bigger() {}

void kelv_mw::font_smaller() {}

void kelv_mw::grow_input_window() {}

void kelv_mw::shrink_input_window() {}
