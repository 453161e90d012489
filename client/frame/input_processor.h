// How a line for the game is understood: the client's own control commands (most of
// them beginning with "//"), and the few words that work while offline. The main frame's
// process_input_line runs what these find.
#pragma once

enum kelv_control_command
{
    control_none = 0,
    control_commands,
    control_help,
    control_version,
    control_break,
    control_history,
    control_quit,
    control_disconnect,
    control_clear,
    control_chanclear,
    control_ping,
    control_echo,
    control_debuglevel,
    control_debugfilename,
    control_debugfill,
    control_icons,
    control_soundtest
};

// The control command that the line's first word selects, in the table's order;
// logged_in is login state 2, typed is true only for a line typed into the input line.
kelv_control_command kelv_match_control_command(const char* line, int logged_in, bool typed);

enum kelv_offline_word
{
    offline_none = 0,
    offline_connect,
    offline_quit
};

// What an offline line asks for.
kelv_offline_word kelv_match_offline_word(const char* line);

// The port of an offline connect line: 0 for the default port (no number, 0 or a
// negative number, or no number at all); -1 when the number is above 65535.
int kelv_offline_connect_port(const char* line);
