// The game session: the one connection to the game server and everything that lives
// as long as it does. It owns the TLS socket, the stream parser, the outgoing buffer,
// the login and ping state, where the server's output goes (divert, append, channel
// diversion) and the tag table with its own rows. It knows no toolkit: the main frame's
// tick drives it and it reports through a kelv_session_view.
//
// Teardown: a disconnect or close asked while the session reads or dispatches (a tag
// handler, a line sent from a window's handler) is recorded, and carried out when the
// read or the dispatch returns. Nothing of the rest of that read reaches the view.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "client/session/game_connection.h"
#include "client/session/session_view.h"
#include "client/session/stream_parser.h"
#include "client/session/tag_table.h"
#include "net/tcp_socket.h"

class kelv_game_session : private kelv_stream_sink
{
public:
    explicit kelv_game_session(kelv_session_view& view);
    ~kelv_game_session() override;
    kelv_game_session(const kelv_game_session&) = delete;
    kelv_game_session& operator=(const kelv_game_session&) = delete;

    // The table every tag goes through; the frame and the side panels add their rows.
    kelv_tag_table& tag_table() { return tags; }

    // Connects to the game host (port 0: the default port) and identifies; 1 when up.
    // A failure is reported as the end of the connection, with its reason.
    int connect(int port);
    // The tick's share: notices the connection coming up or going, reads for at most
    // budget_us microseconds and writes what is queued. 1 when input may be left over.
    int service(long budget_us);
    // Reads and parses what arrived for at most budget_us microseconds (at least one
    // read): 1 when input may be left in the socket, 0 when it is drained, -1 when the
    // connection ended.
    int read_input(long budget_us);
    // The view's watch found the socket readable, hung up or in error: the next read
    // goes to it.
    void socket_input_reported()
    {
        watch_armed = 0;
        input_ready = 1;
    }
    // Processes bytes as if they had been read (one batch).
    void process_data(const char* data, int len);

    // Queues a typed or button line and its newline, whole or not at all (a refused line
    // is reported by a notice).
    void send_line(const char* text);
    // Queues a whole text without a newline; refused (0) when it does not fit.
    int append_outgoing(const char* text);

    // Ends the connection with a notice giving the reason: now, or when the running read
    // or dispatch returns.
    void disconnect(const char* reason);
    // Ends the connection without a notice, by the same rule.
    void close();
    // A line from a window's handler is being run: teardown asked meanwhile waits for
    // end_dispatch, which answers 1 when some is still owed (the caller carries it out
    // with carry_out_teardown once the handler has returned).
    void begin_dispatch() { dispatching++; }
    int end_dispatch();
    int teardown_owed() const { return owed_teardown != teardown_none; }
    // Carries out a teardown owed, unless a read or dispatch still runs.
    void carry_out_teardown();

    // Sends "tsping" while playing; answers 1 on every fifth ping (the voting reminder).
    int ping();

    int is_connected();
    // 0 offline, 1 creating a character, 2 playing, 3 logging off.
    int login_state() const { return login; }
    void set_login_state(int state) { login = state; }
    const std::string& character_name() const { return name; }
    time_t login_time() const { return logged_in_at; }
    void set_login_time(time_t when) { logged_in_at = when; }
    int ping_outstanding() const { return ping_pending; }
    // The last round trip measured, in milliseconds (-1: none yet).
    int last_ping() const { return last_ping_ms; }
    // When the outstanding "tsping" left, on the monotonic clock (microseconds).
    int64_t ping_send_time;

    // Where game text goes now: the main display unless diverted or appended.
    kelv_session_display& current_display() { return current ? *current : view.main_display(); }
    int channel_diverted() const { return divert_to_channel; }
    // The pop-up displays are gone: text goes to the main display again.
    void forget_displays()
    {
        current = nullptr;
        current_suspended = 0;
    }

    kelv_outgoing_buffer& outgoing() { return out; }
    kelv_tcp_socket& socket() { return connection; }
    kelv_stream_parser& parser() { return stream_parser; }

private:
    // The stream parser's results.
    void display_socket_data(const char* text, int len) override;
    void process_tagged_data(const char* name, const char* data, int length) override;
    void ring_bell() override;
    void set_password_input_mode() override;
    void set_normal_input_mode() override;

    void register_tags();
    void reset_stream();
    void drop(const char* reason);
    void print(const char* text);
    void login_tag(const char* data);
    void event_tag(const char* data);
    void receive_pong();
    void dirs_tag(const char* data);
    void divert_output(const char* name);
    void undivert_output();
    void append_output(const char* name);
    void unappend_output();
    void undivert_or_unappend();
    void no_popup_notice();
    int busy() const { return reading || dispatching; }
    int input_may_wait();
    void stop_watch();

    kelv_session_view& view;
    kelv_tcp_socket connection;
    kelv_stream_parser stream_parser;
    kelv_outgoing_buffer out;
    kelv_tag_table tags;

    // Set on the first service that finds the connection up; cleared when it ends.
    int seen;
    int login;
    std::string name;
    time_t logged_in_at;
    int ping_pending;
    int ping_count;
    int last_ping_ms;

    // Output routing: the display diverted or appended to (null: the main display),
    // whether a "divert" suspended it, and the channel diversion.
    kelv_session_display* current;
    int current_suspended;
    int divert_to_channel;

    // Reading: the main display's refresh owed by a read cut short by its budget, when
    // the last one was made, and the read buffer.
    int refresh_owed;
    int64_t last_refresh_us;
    char read_buffer[kelv_read_chunk_size];
    // The view's watch of the socket: asked for and not yet reported; and input to read
    // (reported by the watch, or left by a read cut short by its budget).
    int watch_armed;
    int input_ready;

    // Teardown asked while busy.
    enum { teardown_none, teardown_close, teardown_disconnect };
    int reading;
    int dispatching;
    int owed_teardown;
    std::string owed_reason;
};

// Microseconds on the monotonic clock.
int64_t kelv_monotonic_microseconds();
