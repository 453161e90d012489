// The server's "config" tag: one command of a window word and an action word with which
// the server switches some of the client's windows on or off or makes one flash.
#pragma once

// The windows the command can name, in the order their words are compared.
enum kelv_config_window
{
    kelv_config_automap,
    kelv_config_hint_buttons,
    kelv_config_fkey_buttons,
    kelv_config_hp_bars, // the word "status_bar": the status display's hit-point bars
    kelv_config_popup_buttons,
    kelv_config_main_window,
    kelv_config_input_window,
    kelv_config_direction_buttons,
    kelv_config_exp_bar,
    kelv_config_window_count
};

// What a command does to the client; the main frame implements it, tests record it.
class kelv_config_command_target
{
public:
    virtual ~kelv_config_command_target() {}
    // Switches the window's option on or off (for the automap: shows or hides it when
    // it is not so already).
    virtual void set_window_option(kelv_config_window window, int on) = 0;
    // Starts the window's flash animation.
    virtual void flash_window(kelv_config_window window) = 0;
};

// Runs one command body (NUL-terminated, may be null); bad commands are logged.
void kelv_config_cmd_process(const char* body, kelv_config_command_target& target);
