// The main frame's own tags: logging in, events, the client identifier, sound cues,
// directions and where the server's output goes; and the table through which every
// tag reaches its handler.
#include <cstring>

#include "client/ansi_display.h"
#include "client/config_store.h"
#include "client/input_window.h"
#include "client/main_frame.h"
#include "client/main_output_window.h"
#include "client/textctrl.h"
#include "core/debug_log.h"
#include "core/text_buffer.h"
#include "sound/soundpack.h"

namespace
{
// A round trip longer than a minute is no measurement.
const int64_t longest_ping_ms = 60000;
} // namespace

// A null data pointer is passed on as an empty string, so every handler can read data[0] and call
// strchr or strcmp on it; the length is passed through unchanged.
void kelv_mw::process_tagged_data(const char* name, const char* data, int length)
{
    tags.dispatch(name, data ? data : "", length);
}

// Every row matches its name exactly and takes its place in the table by its order constant. Other
// parts add rows of their own to the same table, such as the direction buttons, the automap and
// the channel window.
void kelv_mw::register_frame_tags()
{
    tags.add(kelv_tag_order_login, "login", kelv_tag_exact, [this](const char*, const char* data, int) { login(data); });
    tags.add(kelv_tag_order_dirs, "dirs", kelv_tag_exact,
             [this](const char*, const char* data, int) { process_dirs(data); });
    tags.add(kelv_tag_order_uuid, "uuid", kelv_tag_exact, [](const char*, const char* data, int) {
        // When set_uuid refuses the identifier, the warning prints at most 64 characters of it.
        if (!set_uuid(data) && kelv_debug_level > 1)
            kelv_client_debug_printf("Warning in kelv_mw::process_tagged_data(), refused client id '%.64s'.\n", data);
    });
    tags.add(kelv_tag_order_event, "event", kelv_tag_exact,
             [this](const char*, const char* data, int) { process_event(data); });
    tags.add(kelv_tag_order_sound, "sound", kelv_tag_exact, [](const char*, const char* data, int) {
        // Sound cues are dropped unless system audio is on in the configuration.
        if (TConfig::GetSystemAudio())
            kelv_soundpack::parse_audio_tag(data);
    });
    tags.add(kelv_tag_order_append, "append", kelv_tag_exact,
             [this](const char*, const char* data, int) { append_output(data); });
    tags.add(kelv_tag_order_unappend, "unappend", kelv_tag_exact,
             [this](const char*, const char*, int) { unappend_output(); });
    tags.add(kelv_tag_order_chdiv, "chdiv", kelv_tag_exact,
             [this](const char*, const char* data, int) { set_divert_channel(data); });
    tags.add(kelv_tag_order_chudiv, "chudiv", kelv_tag_exact,
             [this](const char*, const char*, int) { clear_divert_channel(); });
    tags.add(kelv_tag_order_divert, "divert", kelv_tag_exact,
             [this](const char*, const char* data, int) { divert_output(data); });
    tags.add(kelv_tag_order_undivert, "undivert", kelv_tag_exact,
             [this](const char*, const char*, int) { undivert_output(); });
    tags.add(kelv_tag_order_config, "config", kelv_tag_exact,
             [this](const char*, const char* data, int) { config_cmd_process(data); });
}

// Marks the player as logged in and updates the frame to match. Only the first line of data is the
// character name: "Aria\nmore" gives "Aria" and the title "Morvane - Player Aria". With empty data
// the title and the selected character stay as they were, but the rest still runs. The input
// window checks are needed because the window may not exist yet.
void kelv_mw::login(const char* data)
{
    if (data[0])
    {
        kelv_text_buffer name;
        const char* end = strchr(data, '\n');
        for (const char* p = data; *p && p != end; p++)
            name.append_char(*p);
        kelv_text_buffer title("Morvane - Player ");
        title.append(name.c_str());
        SetTitle(wxString::From8BitData(title.c_str()));
        TConfig::select_character(name.c_str());
    }
    login_time = time(nullptr);
    login_state = 2;
    if (input_window)
        get_input_window()->select_history_set(2);
    apply_automap_visibility();
    for_each_panel([](kelv_side_panel& panel) { panel.logged_in(); });
    // Leaves password mode, so the line typed after logging in shows again.
    if (input_window)
        get_input_window()->set_normal_mode();
    do_layout();
    Refresh(true);
    // Flags the client status line to be sent again.
    mark_client_status();
}

// Only "colorflash" is matched on its first word and without regard to case. Every other event
// must equal the whole of data exactly, including case.
void kelv_mw::process_event(const char* data)
{
    // The first word, whatever separates it from the rest.
    if (word_equal_nocase(data, "colorflash"))
    {
        if (TConfig::GetColorflashEnable())
        {
            const char* rest = next_arg(data);
            // A bare "colorflash" with no arguments passes an empty string to the parser.
            if (!rest)
                rest = "";
            // The flash goes to the pop-up display that output is being sent to, if there is one,
            // else to the main output window.
            kelv_ansi_display* target = current_output ? current_output : main_output;
            target->get_text_control()->parse_colorflash(rest);
        }
        return;
    }
    if (strcmp(data, "tspong") == 0)
        receive_pong();
    else if (strcmp(data, "newcreate") == 0)
        login_state = 1;
    else if (strcmp(data, "logoff") == 0)
        login_state = 3;
    else if (kelv_debug_level > 1)
        kelv_client_debug_printf("Warning in kelv_mw::process_tagged_data(), got unhandled event '%s'.\n", data);
}

void kelv_mw::receive_pong()
{
    // Only the answer to a ping that is still out counts: anything else would measure
    // from a stale or missing send time.
    if (!ping_pending)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Warning in kelv_mw::process_tagged_data(), tspong with no ping outstanding.\n");
        return;
    }
    ping_pending = 0;
    // The round trip is measured on the monotonic clock and truncated to whole milliseconds, then
    // clamped to 0..60000. For example, a ping sent at 5,000,000 µs and answered at 5,183,400 µs
    // gives 183 ms.
    int64_t ms = (kelv_monotonic_microseconds() - ping_send_time) / 1000;
    if (ms < 0)
        ms = 0;
    if (ms > longest_ping_ms)
        ms = longest_ping_ms;
    last_ping_ms = (int)ms;
    if (kelv_debug_level > 2)
        kelv_client_debug_printf("kelv_mw::receive_pong() - round trip %d ms.\n", last_ping_ms);
    // Each panel gets the same clamped sample that last_ping reports.
    for_each_panel([ms](kelv_side_panel& panel) { panel.ping_sample((int)ms); });
    repaint_status_bar();
}

// Only checks the string and logs problems at debug level 2 and above. The parsed values are
// thrown away here.
void kelv_mw::process_dirs(const char* data)
{
    kelv_dirs_data dirs;
    int found = kelv_parse_dirs(data, dirs);
    if (dirs.enable < 0 && kelv_debug_level > 1)
        kelv_client_debug_printf("Warning in kelv_mw::process_tagged_data(), bad dirs string '%s'.\n", data);
    if (found < 0 && kelv_debug_level > 1)
        kelv_client_debug_printf("Warning in kelv_mw::process_tagged_data(), bad exit mask in dirs string '%s'.\n",
                                 data);
    // The direction buttons and the automap add their own rows after this one, and read
    // the same words with kelv_parse_dirs.
}

// The channel name is ignored: any "chdiv" sends the following text through the channel path in
// display_socket_data.
void kelv_mw::set_divert_channel(const char*)
{
    // The channel window, once it exists, adds its own row in front of this effect.
    divert_to_channel = 1;
}

void kelv_mw::clear_divert_channel()
{
    divert_to_channel = 0;
}

void kelv_mw::divert_output(const char* name)
{
    // A display diverted or appended to earlier is ended first, so none stays suspended.
    if (current_output && current_output != main_output)
        undivert_or_unappend();
    // Without a popup directory, no name is found and the notice is shown.
    kelv_ansi_display* display = popup_directory ? popup_directory->find_display(name) : nullptr;
    if (display)
    {
        current_output = display;
        // The display is suspended and cleared, so it shows only the new text, and only once
        // "undivert" resumes it.
        display->suspend_updates();
        current_output_suspended = 1;
        display->clear();
        return;
    }
    // The notice also sends output back to the main window.
    no_popup_notice();
}

void kelv_mw::undivert_output()
{
    kelv_ansi_display* display = current_output ? current_output : main_output;
    display->refresh_text();
    // The scroll position is read before resuming and set again afterwards, so the reader stays on
    // the same line.
    int position = display->get_scroll_position();
    display->resume_updates();
    display->scroll_to_line(position);
    current_output_suspended = 0;
    // Called with no divert active, this just refreshes the main window and leaves output there.
    current_output = main_output;
}

void kelv_mw::append_output(const char* name)
{
    if (current_output && current_output != main_output)
        undivert_or_unappend();
    kelv_ansi_display* display = popup_directory ? popup_directory->find_display(name) : nullptr;
    if (display)
    {
        // Unlike divert, the display keeps its text and goes on updating while new text is added
        // to it.
        current_output = display;
        return;
    }
    no_popup_notice();
}

void kelv_mw::unappend_output()
{
    // After a "divert", the display is suspended: resume it as "undivert" would.
    if (current_output_suspended)
    {
        undivert_output();
        return;
    }
    kelv_ansi_display* display = current_output ? current_output : main_output;
    display->refresh_text();
    // Scrolls to the end so the appended text is in view.
    display->scroll_to_end();
    current_output = main_output;
}

void kelv_mw::undivert_or_unappend()
{
    if (current_output_suspended)
        undivert_output();
    else
        unappend_output();
}

void kelv_mw::no_popup_notice()
{
    current_output = main_output;
    // Colours are reset so the notice does not take on colours left over from the server's text.
    main_output->reset_colours();
    main_output->add_text("\n");
    main_output->add_text("Sorry, no popup window by that name has been defined.\n");
    main_output->add_text("\n");
    main_output->refresh_text();
}
