// Every line for the server passes here: typed lines, walking and function keys, buttons,
// dialogs, menus and the client's own automatic lines. The line is echoed, run as a
// control command when it is one, and otherwise sent while connected; offline only the
// connect and quit words are understood.
#include "client/frame/input_processor.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "client/config/config_store.h"
#include "client/frame/input_window.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "core/debug_log.h"
#include "core/random_generator.h"
#include "core/text_buffer.h"

namespace
{
// A row of command_table: the control word, how far it may be shortened, and the command a match
// yields.
struct command_row
{
    const char* word;
    // Nonzero: the minimum length handed to word_abbrev_nocase.
    int min; // 0: the whole word only
    kelv_control_command command;
};

// In matching order; the first row that matches wins.
const command_row command_table[] = {
    {"//commands", 3, control_commands},
    {"//help", 3, control_help},
    {"//version", 3, control_version},
    {"//break", 3, control_break},
    {"//history", 3, control_history},
    {"//quit", 6, control_quit},
    {"//exit", 6, control_quit},
    {"//disconnect", 6, control_disconnect},
    {"//clear", 4, control_clear},
    {"//chanclear", 4, control_chanclear},
    {"//cclear", 4, control_chanclear},
    {"tsping", 0, control_ping},
    {"//ping", 3, control_ping},
    {"//echo", 3, control_echo},
    {"//debuglevel", 5, control_debuglevel},
    {"//debugfilename", 8, control_debugfilename},
    {"//debugfill", 0, control_debugfill},
    {"//icons", 0, control_icons},
    {"//soundtest", 0, control_soundtest},
};

// Returns nonzero when the line's first word fits the row. Rows with min 0 use word_equal_nocase;
// this includes "tsping", which has no "//". Other rows use word_abbrev_nocase with row.min.
int row_matches(const char* line, const command_row& row)
{
    if (row.min == 0)
        return word_equal_nocase(line, row.word);
    return word_abbrev_nocase(line, row.word, row.min) != 0;
}

} // namespace

// Walks command_table from the top and returns the first row that matches. A null line, or one
// that no row accepts, gives control_none, and the caller then sends it or reads it as an offline
// word.
kelv_control_command kelv_match_control_command(const char* line, int logged_in, bool typed)
{
    if (!line)
        return control_none;
    for (const command_row& row : command_table)
    {
        // The ping rows count only while logged_in is nonzero; otherwise "tsping" or "//ping"
        // matches nothing here and carries on like any other line.
        if (row.command == control_ping && !logged_in)
            continue;
        // Buttons, menus, walking keys and automatic lines pass typed false, so only a line typed
        // into the input line can change the debug file.
        if (row.command == control_debugfilename && !typed)
            continue;
        if (row_matches(line, row))
            return row.command;
    }
    return control_none;
}

// A null line gives offline_none. The connect words are tested before the quit words. "connect" is
// matched as a prefix word; the others go through word_abbrev_nocase with the minimum given beside
// each.
kelv_offline_word kelv_match_offline_word(const char* line)
{
    if (!line)
        return offline_none;
    if (word_prefix_nocase(line, "connect") || word_abbrev_nocase(line, "restart", 2) ||
        word_abbrev_nocase(line, "start", 2) || word_abbrev_nocase(line, "login", 4))
        return offline_connect;
    if (word_abbrev_nocase(line, "quit", 3) || word_abbrev_nocase(line, "exit", 2))
        return offline_quit;
    return offline_none;
}

// Reads the argument after the command word as a decimal number. "connect 4000" gives 4000, and
// "connect" alone, "connect abc" or "connect -5" give 0. "connect 70000" gives -1, as does a
// number too large for long, for which strtol returns LONG_MAX. Text after the digits, as in
// "4000x", is ignored.
int kelv_offline_connect_port(const char* line)
{
    const char* arg = line ? next_arg(line) : nullptr;
    if (!arg)
        return 0;
    // strtol sets errno only on a range error, so any value left from earlier calls is cleared
    // first.
    errno = 0;
    char* end = nullptr;
    long value = strtol(arg, &end, 10);
    // No digits were read.
    if (end == arg)
        return 0;
    if (value > 65535 || (errno == ERANGE && value == LONG_MAX))
        return -1;
    return value > 0 ? (int)value : 0;
}

// Works in a fixed order: echo the line, then run it locally if a control command matches. Control
// lines are never sent. Other lines are sent while connected, and only offline are they read as
// connect or quit words. echo 1 asks for the echo; typed marks a line from the input line.
void kelv_mw::process_input_line(const char* text, int echo, bool typed)
{
    if (!text)
        return;
    // Set for every non-null line, whatever its source, before any matching.
    last_input_time = time(nullptr);

    kelv_input_window* input = get_input_window();
    // Without an input window the echo is allowed; with one, a line in password mode is not
    // echoed.
    int echo_allowed = input ? input->is_echo_allowed() : 1;
    if (echo_allowed && TConfig::GetLocalEcho() && echo == 1)
    {
        // The separator needs both the option and a non-empty line, so an empty line gets one
        // blank line and no dashed rule.
        int separator = TConfig::GetCmdSeparator() && text[0];
        main_output->reset_colours();
        print("\n");
        if (separator)
            print("\n");
        main_output->set_ansi_colour(1, 0x33);
        print(">");
        main_output->reset_colours();
        print(text);
        main_output->set_ansi_colour(1, 0x33);
        print("<");
        if (separator)
        {
            main_output->set_ansi_colour(1, 0x37);
            print("\n-------------------------------------------------------------------------");
        }
        main_output->reset_colours();
        main_output->refresh_text();
    }

    // The text after the command word, for the commands that take one. It may be null:
    // set_debug_level and set_debug_file then show the status, and the cases below use an empty
    // string instead.
    const char* rest = next_arg(text);
    switch (kelv_match_control_command(text, is_logged_in(), typed))
    {
    case control_commands:
        show_control_commands();
        return;
    case control_help:
        show_keyboard_help();
        return;
    case control_version:
        show_version();
        return;
    case control_break:
        send_break();
        return;
    case control_history:
        show_history();
        return;
    case control_quit:
        // Starts the exit countdown that the tick runs down; it does not end the program at once.
        system_shutdown_handler();
        return;
    case control_disconnect:
        drop_connection("Disconnecting.");
        return;
    case control_clear:
        main_output->clear();
        main_output->refresh_text();
        return;
    case control_chanclear:
        channel_clear_channels();
        main_output->refresh_text();
        return;
    case control_ping:
        ping();
        return;
    case control_echo:
        print("\n");
        print(rest ? rest : "");
        main_output->refresh_text();
        return;
    case control_debuglevel:
        set_debug_level(rest);
        return;
    case control_debugfilename:
        set_debug_file(rest);
        return;
    case control_debugfill:
        debug_fill();
        main_output->refresh_text();
        return;
    case control_icons:
        process_tagged_data("icons", rest ? rest : "", 1);
        main_output->refresh_text();
        return;
    case control_soundtest:
        process_tagged_data("sound", rest ? rest : "", 1);
        main_output->refresh_text();
        return;
    case control_none:
        break;
    }

    // While connected, every line that is not a control command goes out unchanged, including
    // "connect" and "quit", which only mean something offline.
    if (is_socket_connected())
    {
        send_line(text);
        return;
    }

    switch (kelv_match_offline_word(text))
    {
    case offline_connect:
    {
        // 0 leaves the port to socket_connect; -1 is refused below.
        int port = kelv_offline_connect_port(text);
        if (port < 0)
        {
            // Never connect to some other port that the number happens to wrap to.
            begin_system_text();
            print("\nThat is not a port number: use a number from 1 to 65535.\n");
            main_output->refresh_text();
            return;
        }
        socket_connect(port);
        return;
    }
    case offline_quit:
        system_shutdown_handler();
        return;
    case offline_none:
        // Any other offline line is dropped, and the debug log notes it only above level 2.
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("kelv_mw::process_input_line() - not connected, dropped '%s'.\n", text);
        return;
    }
}

// Prints a fixed text that is not built from command_table, so a new table row is not listed here
// unless this text changes too.
void kelv_mw::show_control_commands()
{
    static const char* const lines[] = {
        "Tessel Control Commands -------------------------------",
        "//commands               - this help screen",
        "//help                   - show keyboard shortcuts",
        "//version                - show client/server versions",
        "//break                  - send TTY *break*",
        "//history                - show recent client history",
        "//ping                   - check/update ping time",
        "//debug                  - display/change debug level",
        "//debugfile              - change name of debug file",
        "//cclear                 - quick clear of channel windows",
        "//clear                  - quick clear of all backscroll",
        "//quit                   - quick program exit",
        "//disconnect             - quick disconnect",
        "",
        "Commands Used While Disconnected -----------------------",
        "connect <port>           - connect on a specified port",
        "quit                     - quick program exit",
    };
    main_output->reset_colours();
    print("\n");
    for (const char* line : lines)
    {
        print("\n");
        print(line);
    }
    print("\n");
    main_output->refresh_text();
}

// If the debug file failed to open, this shows the failed name; otherwise it shows the level and
// the current name. A null name prints as nothing.
void kelv_mw::show_debug_status()
{
    print("\n");
    const char* name = kelv_client_get_debug_logfile_name();
    if (kelv_client_debug_logfile_failed())
    {
        print("\n");
        print("Debug logging is currently DISABLED - unable to open debug file.\n");
        print("The failed filename is:  ");
        print(name ? name : "");
        print("\n");
    }
    else
    {
        char text[64];
        snprintf(text, sizeof(text), "The current debug level is:     %d\n", (int)kelv_debug_level);
        print(text);
        print("The current debug filename is:  ");
        print(name ? name : "");
    }
    print("\n");
}

// With an argument, the level becomes atoi of it, with no range check. At level 1, "//debuglevel
// 2" prints "Debug level changed from 1 to 2.", and a non-number sets 0. Without an argument it
// shows the status and the hint.
void kelv_mw::set_debug_level(const char* argument)
{
    if (argument)
    {
        int old_level = kelv_debug_level;
        kelv_debug_level = atoi(argument);
        char text[96];
        snprintf(text, sizeof(text), "Debug level changed from %d to %d.\n", old_level, (int)kelv_debug_level);
        print("\n");
        print(text);
        print("\n");
    }
    else
    {
        show_debug_status();
        print("\n");
        print("To change the debug level, you must give a number between 0 and 3.\n");
        print("\n");
    }
    main_output->refresh_text();
}

void kelv_mw::set_debug_file(const char* argument)
{
    if (!argument)
    {
        show_debug_status();
        print("\n");
        print("You must give a filename to change the debug file.\n");
        print("\n");
        main_output->refresh_text();
        return;
    }
    // The log forgets (frees) its name when it closes: keep a copy of our own.
    const char* current = kelv_client_get_debug_logfile_name();
    // Whether a name existed decides if a failed open may fall back to it.
    int had_old = current != nullptr;
    kelv_text_buffer old_name;
    if (current)
        old_name.assign(current);
    kelv_text_buffer new_name(argument);

    // The open log is closed before the new name is tried, so the fallback must reopen the old
    // file from its saved copy.
    if (kelv_client_is_debug_logfile_open())
        kelv_client_debug_logfile_close();
    const char* notice;
    // There are four outcomes: the new file opens; it fails with no old name; it fails and the old
    // file reopens; or both fail and no log is left.
    if (kelv_client_open_debug_logfile(new_name.c_str()))
        notice = "Debug logfile changed.\n";
    else if (!had_old)
        notice = "Unable to open logfile.  Please try again with a different name/path.\n";
    else if (kelv_client_open_debug_logfile(old_name.c_str()))
        notice = "Unable to open new logfile, old logfile not changed.\n";
    else
        notice = "Unable to open new logfile, and could not re-open old logfile.  No logfile currently set.\n";
    print("\n");
    print(notice);
    print("\n");
    main_output->refresh_text();
}

// Fills the main output window with a large amount of coloured test text, straight into
// its text control (not the render list and not the line hook).
void kelv_mw::debug_fill()
{
    kelv_textctrl* control = main_output->get_text_control();
    long characters = 0;
    // Writes 100000 lines, each with a random number of words. Each word is length characters,
    // written with c counting down, followed by a space. For length 3, c runs 100, 99, 98: three
    // characters plus the space, so n is 4 and the nul goes at word[4].
    for (int line = 0; line < 100000; line++)
    {
        int words = global_random_below(50);
        for (int w = 0; w < words; w++)
        {
            int length = global_random_below(10) + 1;
            char word[16];
            int n = 0;
            for (int c = 97 + length; c >= 98; c--)
                word[n++] = (char)c;
            word[n++] = ' ';
            word[n] = 0;
            // Each word sets its own random text and background colour on the control before it is
            // added.
            kelv_colour text_colour(global_random_below(255), global_random_below(255), global_random_below(255));
            kelv_colour background(global_random_below(255), global_random_below(255), global_random_below(255));
            control->set_colours(text_colour, background);
            control->add_text(word);
            // Counts each word's characters and its space, but not the newlines; the kb figure
            // divides by 1000.
            characters += n;
        }
        control->add_text("\n");
    }
    char text[96];
    snprintf(text, sizeof(text), "%ld characters written (%ld kb).\n", characters, characters / 1000);
    control->add_text(text);
}
