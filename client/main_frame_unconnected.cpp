// Main-frame operations served by parts that are connected later: the game
// connection, the input processor, the menu bar, the exit dialogs, the background and
// the pop-up windows. Until then each does the least that keeps the frame working;
// the parts that bring them replace these definitions.
#include "client/main_frame.h"

#include "core/debug_log.h"

void kelv_mw::socket_handler() {}

int kelv_mw::socket_connect(int)
{
    return 0;
}

int kelv_mw::is_socket_connected()
{
    return 0;
}

void kelv_mw::send_line(const char*) {}

void kelv_mw::process_input_line(const char* line, int)
{
    last_input_time = time(nullptr);
    if (kelv_debug_level > 2)
        kelv_client_debug_printf("kelv_mw::process_input_line() - not connected, dropped '%s'.\n", line ? line : "");
}

// Without the exit dialogs every close request is an orderly exit.
void kelv_mw::verify_program_exit()
{
    system_shutdown_handler();
}

void kelv_mw::build_menus() {}

void kelv_mw::update_background() {}

void kelv_mw::check_voting_reminder() {}

void kelv_mw::popups_save_positions() {}

void kelv_mw::popups_destroy_all() {}
