// The "config" command table: each window word has its parser's name (used in its log
// message) and the actions it accepts.
#include "client/config/config_commands.h"

#include "core/debug_log.h"
#include "core/text_buffer.h"

namespace
{
// A row's index is its kelv_config_window value, because run_action converts the one into the
// other, so the table must stay in the enum's order.
struct window_row
{
    const char* word;
    // Appears only in the bad-action log message.
    const char* parser;
    int can_switch; // "enable" and "disable"
    int can_flash;
    int flash_enables; // "flash" switches the option on first
};

// In the order in which the words are compared.
const window_row window_table[kelv_config_window_count] = {
    {"automap", "parse_cmd_automap", 1, 1, 1},
    {"hint_buttons", "parse_cmd_hint_buttons", 1, 1, 1},
    {"fkey_buttons", "parse_cmd_fkey_buttons", 1, 0, 0},
    {"status_bar", "parse_cmd_status_bar", 1, 1, 1},
    {"popup_buttons", "parse_cmd_popup_display", 1, 1, 1},
    {"main_window", "parse_cmd_main_display", 0, 1, 0},
    {"input_window", "parse_cmd_input_window", 0, 1, 0},
    {"direction_buttons", "parse_cmd_direction_buttons", 1, 0, 0},
    {"exp_bar", "parse_cmd_exp_bar", 1, 0, 0},
};

// With "automap flash", the option is switched on and then the window flashes. "fkey_buttons
// flash" and "main_window enable" match no allowed action and are logged at debug level above 1. A
// missing or empty action does nothing and logs nothing.
void run_action(int index, const char* action, kelv_config_command_target& target)
{
    if (!action || !*action)
        return;
    const window_row& row = window_table[index];
    kelv_config_window window = kelv_config_window(index);
    if (row.can_switch && word_equal_nocase(action, "enable"))
        target.set_window_option(window, 1);
    else if (row.can_switch && word_equal_nocase(action, "disable"))
        target.set_window_option(window, 0);
    else if (row.can_flash && word_equal_nocase(action, "flash"))
    {
        if (row.flash_enables)
            target.set_window_option(window, 1);
        target.flash_window(window);
    }
    else if (kelv_debug_level > 1)
        kelv_client_debug_printf("Error in kelv_mw::%s(), bad command '%s'.\n", row.parser, action);
}
} // namespace

void kelv_config_cmd_process(const char* body, kelv_config_command_target& target)
{
    if (!body || !*body)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Warning in kelv_mw::config_cmd_process() - got null string?\n");
        return;
    }
    // The first row whose word word_equal_nocase accepts takes the command, with next_arg
    // supplying the action, so a later row with the same word would never be reached.
    for (int i = 0; i < kelv_config_window_count; i++)
    {
        if (word_equal_nocase(body, window_table[i].word))
        {
            run_action(i, next_arg(body), target);
            return;
        }
    }
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("Warning in kelv_mw::config_cmd_process() - got unknown command '%s'.\n", body);
}
