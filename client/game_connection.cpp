// The connection to the game server: connect and identify, service it on every tick
// (read what arrived into the stream parser within a time budget, write what is queued
// without blocking), and put the client back offline when it ends.
#include "client/game_connection.h"

#include <chrono>
#include <cstring>
#include <netinet/in.h>

#include <wx/app.h>

#include "client/config_store.h"
#include "client/input_window.h"
#include "client/main_frame.h"
#include "client/main_output_window.h"
#include "core/debug_log.h"
#include "core/site_settings.h"
#include "core/text_buffer.h"
#include "net/network_socket.h"
#include "net/tcp_socket.h"

const char kelv_client_version[] = "1.096-gtk-rc4";

kelv_outgoing_buffer outgoing_buffer;
int kelv_auto_connect_done = 0;
int kelv_connection_seen = 0;

int kelv_outgoing_buffer::append(const char* bytes, int length)
{
    if (length < 0 || length > free_space())
        return 0;
    memcpy(data + count, bytes, (size_t)length);
    count += length;
    return 1;
}

int kelv_outgoing_buffer::append_line(const char* text)
{
    int length = (int)strlen(text);
    if (length + 1 > free_space())
        return 0;
    append(text, length);
    append("\n", 1);
    return 1;
}

void kelv_outgoing_buffer::consume(int n)
{
    if (n <= 0)
        return;
    if (n >= count)
    {
        count = 0;
        return;
    }
    memmove(data, data + n, (size_t)(count - n));
    count -= n;
}

int kelv_outgoing_buffer::flush(kelv_tcp_socket& socket)
{
    if (count <= 0)
        return 0;
    int written = socket.nonblocking_write(data, count);
    if (written > 0)
        consume(written);
    return written;
}

int append_outgoing_string(const char* text)
{
    if (!text)
        return 0;
    if (!outgoing_buffer.append(text, (int)strlen(text)))
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in append_outgoing_string() - not enough space in outgoing buffer?\n");
        return 0;
    }
    return 1;
}

void close_game_connection()
{
    if (!main_frame)
        return;
    main_frame->game_connection.close();
    main_frame->reset_stream();
}

void kelv_mw::send_line(const char* text)
{
    if (!text)
        return;
    if (outgoing_buffer.append_line(text))
        return;
    // The line and its newline go out whole or not at all.
    if (kelv_debug_level > 1)
    {
        kelv_client_debug_printf("Error in append_outgoing_string() - not enough space in outgoing buffer?\n");
        kelv_client_debug_printf("kelv_mw::send_line() - refused a line of %d characters, %d bytes free.\n",
                                 (int)strlen(text), outgoing_buffer.free_space());
    }
    queue_system_text("\nThe server is not taking input fast enough: a command was not sent.\n");
}

void kelv_mw::reset_stream()
{
    stream_parser.reset();
    outgoing_buffer.clear();
    // An escape sequence cut by the end of a connection must not swallow the start of
    // the next one.
    main_output->reset_escape_state();
}

int kelv_mw::is_socket_connected()
{
    return (game_connection.get_state() & kelv_tcp_socket::state_connected) != 0;
}

void kelv_mw::clear_login_state()
{
    set_login_state(0);
}

int kelv_mw::socket_connect(int port)
{
    if (port <= 0)
        port = kelv_default_game_port;
    if (!(game_connection.get_state() & kelv_tcp_socket::state_unconnected))
        game_connection.close();
    game_connection.enable_ssl();
    for_each_panel([](kelv_side_panel& panel) { panel.connecting(); });

    begin_system_text();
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
        game_connection.set_server_name(host);
        if (game_connection.blocking_connect(&address, port, kelv_connect_timeout_ms) != 1)
        {
            game_connection.close();
            reason = "Unable to connect to server.";
        }
    }
    if (reason)
    {
        drop_connection(reason);
        main_output->refresh_text();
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
    main_output->refresh_text();
    if (input_window)
        get_input_window()->select_history_set(1);
    return 1;
}

void kelv_mw::socket_handler()
{
    if (!kelv_auto_connect_done)
    {
        kelv_auto_connect_done = 1;
        socket_connect(0);
    }
    int state = game_connection.get_state();
    if (!kelv_connection_seen)
    {
        if (state & kelv_tcp_socket::state_connected)
            kelv_connection_seen = 1;
        return;
    }
    if (!(state & kelv_tcp_socket::state_connected))
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("kelv_mw::socket_handler() - abnormal connection failure?\n");
        drop_connection("Connection to server lost.");
        return;
    }

    // Anything beyond the budget stays in the socket, in order, for idle time or the next
    // tick; typed lines still leave below.
    int left = read_socket_input(kelv_tick_read_budget_us);
    if (left < 0)
        return;
    set_input_backlog(left);

    if (outgoing_buffer.count > 0 && outgoing_buffer.flush(game_connection) < 0)
        drop_connection("Connection to server lost.");
}

int kelv_mw::read_socket_input(long budget_us)
{
    // Nothing there: no read attempt, which costs more than the question.
    if (!game_connection.input_may_be_pending())
        return 0;
    typedef std::chrono::steady_clock clock;
    // The main output window is refreshed once a call, and while a flood goes on at most
    // every refresh_interval: the flood needs the time for reading more than for painting.
    const clock::duration refresh_interval = std::chrono::milliseconds(40);
    static clock::time_point last_refresh;
    static int refresh_owed = 0;
    static char buffer[kelv_read_chunk_size];
    const clock::time_point start = clock::now();
    if (!refresh_owed)
        begin_socket_data();
    int result = 0;
    for (;;)
    {
        int n = game_connection.nonblocking_read(buffer, kelv_read_chunk_size);
        if (n > 0)
        {
            stream_parser.process(buffer, n);
            // What the data set off may have ended the connection.
            if (!kelv_connection_seen)
            {
                result = -1;
                break;
            }
            if (clock::now() - start >= std::chrono::microseconds(budget_us))
            {
                result = 1;
                break;
            }
            continue;
        }
        if (n < 0)
        {
            drop_connection(game_connection.get_last_error() == 0 ? "Connection closed by server."
                                                                  : "Connection to server lost.");
            result = -1;
        }
        break;
    }
    const clock::time_point now = clock::now();
    refresh_owed = result == 1 && now - last_refresh < refresh_interval;
    if (!refresh_owed)
    {
        end_socket_data();
        last_refresh = now;
    }
    return result;
}

void kelv_mw::set_input_backlog(int pending)
{
    // Idle events reach only the windows that ask for them: this one asks only while
    // input is left over.
    bool asking = HasExtraStyle(wxWS_EX_PROCESS_IDLE);
    if (pending && !asking)
    {
        Bind(wxEVT_IDLE, &kelv_mw::service_input_backlog, this);
        SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
        // The tick does not wake the toolkit's idle processing by itself.
        wxWakeUpIdle();
    }
    else if (!pending && asking)
    {
        Unbind(wxEVT_IDLE, &kelv_mw::service_input_backlog, this);
        SetExtraStyle(GetExtraStyle() & ~wxWS_EX_PROCESS_IDLE);
    }
}

void kelv_mw::service_input_backlog(wxIdleEvent& event)
{
    event.Skip();
    int left = 0;
    if (kelv_connection_seen && is_socket_connected() && !is_being_destroyed())
        left = read_socket_input(kelv_idle_read_budget_us);
    set_input_backlog(left > 0);
    if (left > 0)
        event.RequestMore();
}

void kelv_mw::drop_connection(const char* reason)
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_mw::drop_connection() - %s\n", reason ? reason : "");
    game_connection.close();
    reset_stream();
    set_input_backlog(0);
    // Seen again only when a new connection comes up, so this end is reported once.
    kelv_connection_seen = 0;
    if (input_window)
        get_input_window()->select_history_set(0);
    clear_login_state();
    SetTitle(wxString::FromAscii("Morvane"));
    apply_automap_visibility();

    main_output->set_ansi_colour(0, 0x37);
    print("\n");
    print("\n");
    print(reason ? reason : "");
    print("\n");
    print("\n");
    print("To log in again, type '");
    main_output->set_ansi_colour(1, 0x33);
    print("connect");
    main_output->set_ansi_colour(0, 0x37);
    print("' or use the ");
    main_output->set_ansi_colour(1, 0x33);
    print("File / Connect");
    main_output->set_ansi_colour(0, 0x37);
    print(" menu option.\n");
    print("\n");
    main_output->refresh_text();
    ping_pending = 0;
    for_each_panel([](kelv_side_panel& panel) { panel.disconnected(); });

    popups_destroy_all();
    // No output of the next connection may go to a window or channel of this one.
    set_current_output(main_output);
    current_output_suspended = 0;
    divert_to_channel = 0;
    do_layout();
    Refresh(true);
}
