#include "client/session/game_session.h"

#include <cstring>
#include <netinet/in.h>
#include <time.h>

#include "client/config/config_store.h"
#include "core/debug_log.h"
#include "core/site_settings.h"
#include "core/text_buffer.h"
#include "net/network_socket.h"
#include "sound/soundpack.h"

namespace
{
// A round trip longer than a minute is no measurement.
const int64_t longest_ping_ms = 60000;
// While a flood goes on, the main display is refreshed at most this often: the flood
// needs the time for reading more than for painting.
const int64_t refresh_interval_us = 40000;
} // namespace

int64_t kelv_monotonic_microseconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

kelv_game_session::kelv_game_session(kelv_session_view& v)
    : ping_send_time(0), view(v), stream_parser(this), seen(0), login(0), logged_in_at(0), ping_pending(0),
      ping_count(0), last_ping_ms(-1), current(nullptr), current_suspended(0), divert_to_channel(0),
      refresh_owed(0), last_refresh_us(0), watch_armed(0), input_ready(1), reading(0), dispatching(0),
      owed_teardown(teardown_none)
{
    register_tags();
}

kelv_game_session::~kelv_game_session()
{
    // The view may be going too: a frame takes its watch back itself when it goes.
    connection.close();
}

// ---------------------------------------------------------------------------
// Connecting, reading, writing

int kelv_game_session::is_connected()
{
    return (connection.get_state() & kelv_tcp_socket::state_connected) != 0;
}

void kelv_game_session::reset_stream()
{
    stream_parser.reset();
    out.clear();
    // An escape sequence cut by the end of a connection must not swallow the start of
    // the next one.
    view.main_display().forget_escape_state();
}

void kelv_game_session::print(const char* text)
{
    view.main_display().show_notice_text(text);
}

int kelv_game_session::connect(int port)
{
    if (port <= 0)
        port = kelv_default_game_port;
    stop_watch();
    if (!(connection.get_state() & kelv_tcp_socket::state_unconnected))
        connection.close();
    connection.enable_ssl();
    view.connecting();

    view.begin_notice();
    print("\n");
    print("Connecting to server...\n");

    const char* host = TESSEL_GAME_HOST;
    const char* reason = nullptr;
    struct sockaddr_in address;
    memset(&address, 0, sizeof(address));
    if (!kelv_resolve_host_ipv4(host, &address))
        reason = "Unable to look up address for game server.";
    else
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_mw::socket_connect() - dns lookup ok, address '%s', port %d.\n", host,
                                     port);
        connection.set_server_name(host);
        if (connection.blocking_connect(&address, port, kelv_connect_timeout_ms) != 1)
        {
            connection.close();
            reason = "Unable to connect to server.";
        }
    }
    if (reason)
    {
        drop(reason);
        view.main_display().show_added_text();
        return 0;
    }

    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_mw::socket_connect() - socket connect ok.\n");
    reset_stream();
    // The identifier is one word of the line: one with blanks or control bytes (from an
    // old file or the server) would break it, so such a one is replaced.
    if (!uuid_is_acceptable(client_uuid))
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_mw::socket_connect() - unusable client id, making a new one.\n");
        create_default_uuid();
    }
    kelv_text_buffer line("_Tessel ");
    line.append(client_uuid);
    line.append(" ");
    line.append(kelv_client_version);
    send_line(line.c_str());
    view.main_display().show_added_text();
    view.connected();
    return 1;
}

int kelv_game_session::service(long budget_us)
{
    // The count of a warning repeated in a burst goes out once its second is over, even
    // when no read follows the burst.
    kelv_flush_repeated_warnings();
    // A teardown owed by a window's handler that has returned by now.
    carry_out_teardown();
    int state = connection.get_state();
    if (!seen)
    {
        if (state & kelv_tcp_socket::state_connected)
            seen = 1;
        return 0;
    }
    if (!(state & kelv_tcp_socket::state_connected))
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("kelv_mw::socket_handler() - abnormal connection failure?\n");
        disconnect("Connection to server lost.");
        return 0;
    }

    // Anything beyond the budget stays in the socket, in order, for idle time or the next
    // tick; typed lines still leave below.
    int left = read_input(budget_us);
    if (left < 0)
        return 0;
    if (out.count > 0 && out.flush(connection) < 0)
    {
        disconnect("Connection to server lost.");
        return 0;
    }
    return left;
}

int kelv_game_session::read_input(long budget_us)
{
    if (!seen || !is_connected() || reading)
        return 0;
    if (!input_may_wait())
        return 0;
    const int64_t start = kelv_monotonic_microseconds();
    if (!refresh_owed)
        view.stream_batch_begin();
    reading++;
    int result = 0;
    for (;;)
    {
        int n = connection.nonblocking_read(read_buffer, kelv_read_chunk_size);
        if (n > 0)
        {
            stream_parser.process(read_buffer, n);
            // What the data set off may have ended the connection.
            if (teardown_owed())
            {
                result = -1;
                break;
            }
            if (kelv_monotonic_microseconds() - start >= budget_us)
            {
                // The rest waits in the socket: the next read goes on without a report.
                input_ready = 1;
                result = 1;
                break;
            }
            continue;
        }
        if (n < 0)
        {
            disconnect(connection.get_last_error() == 0 ? "Connection closed by server."
                                                        : "Connection to server lost.");
            result = -1;
        }
        else
        {
            // Drained: the next read waits for the watch's report (a watch asked for now
            // reports at once what came meanwhile).
            input_ready = 0;
            if (!watch_armed)
                watch_armed = view.watch_socket(connection.get_descriptor());
        }
        break;
    }
    reading--;
    // The main display is refreshed once a call, and while a flood goes on at most every
    // refresh interval.
    const int64_t now = kelv_monotonic_microseconds();
    refresh_owed = result == 1 && now - last_refresh_us < refresh_interval_us;
    if (!refresh_owed)
    {
        view.stream_batch_end();
        last_refresh_us = now;
    }
    carry_out_teardown();
    return result;
}

int kelv_game_session::input_may_wait()
{
    // Input held by the TLS layer never makes the descriptor readable.
    if (input_ready || connection.input_held())
        return 1;
    // The watch reports what the descriptor gets; without one, the socket is asked
    // (cheaper than a read attempt that finds nothing).
    if (watch_armed)
        return 0;
    return connection.input_may_be_pending();
}

void kelv_game_session::stop_watch()
{
    view.unwatch_socket();
    watch_armed = 0;
    // The next connection's first read goes ahead and asks for a watch of its own.
    input_ready = 1;
}

void kelv_game_session::process_data(const char* data, int len)
{
    view.stream_batch_begin();
    reading++;
    stream_parser.process(data, len);
    reading--;
    view.stream_batch_end();
    carry_out_teardown();
}

void kelv_game_session::send_line(const char* text)
{
    if (!text)
        return;
    if (out.append_line(text))
        return;
    // The line and its newline go out whole or not at all.
    if (kelv_debug_level > 1)
    {
        kelv_client_debug_printf("Error in append_outgoing_string() - not enough space in outgoing buffer?\n");
        kelv_client_debug_printf("kelv_mw::send_line() - refused a line of %d characters, %d bytes free.\n",
                                 (int)strlen(text), out.free_space());
    }
    view.notice_later("\nThe server is not taking input fast enough: a command was not sent.\n");
}

int kelv_game_session::append_outgoing(const char* text)
{
    if (!text)
        return 0;
    if (!out.append(text, (int)strlen(text)))
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in append_outgoing_string() - not enough space in outgoing buffer?\n");
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Teardown

void kelv_game_session::disconnect(const char* reason)
{
    if (busy())
    {
        // The first reason stands: it is why the connection ended.
        if (owed_teardown != teardown_disconnect)
        {
            owed_teardown = teardown_disconnect;
            owed_reason = reason ? reason : "";
        }
        return;
    }
    drop(reason);
}

void kelv_game_session::close()
{
    if (busy())
    {
        if (owed_teardown == teardown_none)
            owed_teardown = teardown_close;
        return;
    }
    stop_watch();
    connection.close();
    reset_stream();
}

int kelv_game_session::end_dispatch()
{
    if (dispatching > 0)
        dispatching--;
    return teardown_owed();
}

void kelv_game_session::carry_out_teardown()
{
    if (busy())
        return;
    int what = owed_teardown;
    owed_teardown = teardown_none;
    std::string reason;
    reason.swap(owed_reason);
    if (what == teardown_disconnect)
        drop(reason.c_str());
    else if (what == teardown_close)
        close();
}

void kelv_game_session::drop(const char* reason)
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_mw::drop_connection() - %s\n", reason ? reason : "");
    stop_watch();
    connection.close();
    reset_stream();
    // Seen again only when a new connection comes up, so this end is reported once.
    seen = 0;
    login = 0;
    ping_pending = 0;
    view.set_title("Morvane");

    kelv_session_display& main = view.main_display();
    main.set_notice_colour(0, 0x37);
    print("\n");
    print("\n");
    print(reason ? reason : "");
    print("\n");
    print("\n");
    print("To log in again, type '");
    main.set_notice_colour(1, 0x33);
    print("connect");
    main.set_notice_colour(0, 0x37);
    print("' or use the ");
    main.set_notice_colour(1, 0x33);
    print("File / Connect");
    main.set_notice_colour(0, 0x37);
    print(" menu option.\n");
    print("\n");
    main.show_added_text();

    // No output of the next connection may go to a window or channel of this one (the
    // pop-up windows go with the connection).
    current = nullptr;
    current_suspended = 0;
    divert_to_channel = 0;
    view.disconnected();
}

// ---------------------------------------------------------------------------
// The stream's results

void kelv_game_session::display_socket_data(const char* text, int len)
{
    // The rest of a read that ended the connection belongs to that connection.
    if (teardown_owed())
        return;
    // Channel text goes to the channel window, and to the main display too when the
    // channel window is switched off or duplicate sends are on (or no window takes it).
    if (divert_to_channel)
    {
        int taken = view.channel_text(text, len);
        if (!taken || !TConfig::GetChannelWindowEnable() || TConfig::GetChannelWindowDupe())
            view.main_display().show_stream_text(text, len);
        return;
    }
    current_display().show_stream_text(text, len);
}

void kelv_game_session::process_tagged_data(const char* tag, const char* data, int length)
{
    if (teardown_owed())
        return;
    tags.dispatch(tag, data ? data : "", length);
}

void kelv_game_session::ring_bell()
{
    if (!teardown_owed())
        view.ring_bell();
}

void kelv_game_session::set_password_input_mode()
{
    if (!teardown_owed())
        view.set_password_input_mode();
}

void kelv_game_session::set_normal_input_mode()
{
    if (!teardown_owed())
        view.set_normal_input_mode();
}

// ---------------------------------------------------------------------------
// The session's own tags

void kelv_game_session::register_tags()
{
    tags.add(kelv_tag_order_login, "login", kelv_tag_exact,
             [this](const char*, const char* data, int) { login_tag(data); });
    tags.add(kelv_tag_order_dirs, "dirs", kelv_tag_exact,
             [this](const char*, const char* data, int) { dirs_tag(data); });
    tags.add(kelv_tag_order_uuid, "uuid", kelv_tag_exact, [](const char*, const char* data, int) {
        if (!set_uuid(data) && kelv_debug_level > 1)
            kelv_client_debug_printf("Warning in kelv_mw::process_tagged_data(), refused client id '%.64s'.\n", data);
    });
    tags.add(kelv_tag_order_event, "event", kelv_tag_exact,
             [this](const char*, const char* data, int) { event_tag(data); });
    tags.add(kelv_tag_order_sound, "sound", kelv_tag_exact, [](const char*, const char* data, int) {
        if (TConfig::GetSystemAudio())
            kelv_soundpack::parse_audio_tag(data);
    });
    tags.add(kelv_tag_order_append, "append", kelv_tag_exact,
             [this](const char*, const char* data, int) { append_output(data); });
    tags.add(kelv_tag_order_unappend, "unappend", kelv_tag_exact,
             [this](const char*, const char*, int) { unappend_output(); });
    // The channel window, once it exists, adds its own "chdiv" row in front of this one.
    tags.add(kelv_tag_order_chdiv, "chdiv", kelv_tag_exact,
             [this](const char*, const char*, int) { divert_to_channel = 1; });
    tags.add(kelv_tag_order_chudiv, "chudiv", kelv_tag_exact,
             [this](const char*, const char*, int) { divert_to_channel = 0; });
    tags.add(kelv_tag_order_divert, "divert", kelv_tag_exact,
             [this](const char*, const char* data, int) { divert_output(data); });
    tags.add(kelv_tag_order_undivert, "undivert", kelv_tag_exact,
             [this](const char*, const char*, int) { undivert_output(); });
}

void kelv_game_session::login_tag(const char* data)
{
    name.clear();
    if (data[0])
    {
        const char* end = strchr(data, '\n');
        for (const char* p = data; *p && p != end; p++)
            name += *p;
        std::string title = "Morvane - Player " + name;
        view.set_title(title.c_str());
        TConfig::select_character(name.c_str());
    }
    logged_in_at = time(nullptr);
    login = 2;
    view.logged_in(name.c_str());
}

void kelv_game_session::event_tag(const char* data)
{
    // The first word, whatever separates it from the rest.
    if (word_equal_nocase(data, "colorflash"))
    {
        if (TConfig::GetColorflashEnable())
        {
            const char* rest = next_arg(data);
            if (!rest)
                rest = "";
            current_display().colour_flash(rest);
        }
        return;
    }
    if (strcmp(data, "tspong") == 0)
        receive_pong();
    else if (strcmp(data, "newcreate") == 0)
        login = 1;
    else if (strcmp(data, "logoff") == 0)
        login = 3;
    else if (kelv_debug_level > 1)
        kelv_client_debug_printf("Warning in kelv_mw::process_tagged_data(), got unhandled event '%s'.\n", data);
}

int kelv_game_session::ping()
{
    if (login != 2)
        return 0;
    send_line("tsping");
    ping_send_time = kelv_monotonic_microseconds();
    ping_pending = 1;
    ping_count++;
    if (ping_count > 4)
    {
        ping_count = 0;
        return 1;
    }
    return 0;
}

void kelv_game_session::receive_pong()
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
    int64_t ms = (kelv_monotonic_microseconds() - ping_send_time) / 1000;
    if (ms < 0)
        ms = 0;
    if (ms > longest_ping_ms)
        ms = longest_ping_ms;
    last_ping_ms = (int)ms;
    if (kelv_debug_level > 2)
        kelv_client_debug_printf("kelv_mw::receive_pong() - round trip %d ms.\n", last_ping_ms);
    view.ping_measured(last_ping_ms);
}

void kelv_game_session::dirs_tag(const char* data)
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

void kelv_game_session::divert_output(const char* display_name)
{
    // A display diverted or appended to earlier is ended first, so none stays suspended.
    if (current)
        undivert_or_unappend();
    kelv_session_display* display = view.find_display(display_name);
    if (display)
    {
        current = display;
        current_suspended = 1;
        display->begin_diverted_text();
        return;
    }
    no_popup_notice();
}

void kelv_game_session::undivert_output()
{
    current_display().end_diverted_text();
    current_suspended = 0;
    current = nullptr;
}

void kelv_game_session::append_output(const char* display_name)
{
    if (current)
        undivert_or_unappend();
    kelv_session_display* display = view.find_display(display_name);
    if (display)
    {
        current = display;
        return;
    }
    no_popup_notice();
}

void kelv_game_session::unappend_output()
{
    // After a "divert", the display is suspended: resume it as "undivert" would.
    if (current_suspended)
    {
        undivert_output();
        return;
    }
    current_display().end_appended_text();
    current = nullptr;
}

void kelv_game_session::undivert_or_unappend()
{
    if (current_suspended)
        undivert_output();
    else
        unappend_output();
}

void kelv_game_session::no_popup_notice()
{
    current = nullptr;
    kelv_session_display& main = view.main_display();
    main.use_plain_colours();
    print("\n");
    print("Sorry, no popup window by that name has been defined.\n");
    print("\n");
    main.show_added_text();
}
