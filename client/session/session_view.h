// What the game session asks of the windows around it. The session itself knows no
// toolkit: the main frame implements these two interfaces over its windows, and tests
// implement them with recorders.
#pragma once

// A text display the server's output can be routed to: the main output window or a
// pop-up window's display.
class kelv_session_display
{
public:
    virtual ~kelv_session_display() {}
    // Game text from the stream (ANSI sequences still in it).
    virtual void show_stream_text(const char* text, int len) = 0;
    // A client notice's text and colours (ANSI attribute and colour numbers).
    virtual void show_notice_text(const char* text) = 0;
    virtual void set_notice_colour(int attribute, int colour) = 0;
    virtual void use_plain_colours() = 0;
    // Shows what was added since the last time.
    virtual void show_added_text() = 0;
    // A "divert" starts: the display is emptied and stops drawing until it ends.
    virtual void begin_diverted_text() = 0;
    // A "divert" ends: the display draws again, at the line it was scrolled to.
    virtual void end_diverted_text() = 0;
    // An "append" ends: what came is shown and the display follows its end.
    virtual void end_appended_text() = 0;
    // The server's colour flash ("colorflash" event), with what follows the word.
    virtual void colour_flash(const char* arguments) = 0;
    // Forgets a half-read escape sequence (a connection ended inside one).
    virtual void forget_escape_state() = 0;
};

class kelv_session_view
{
public:
    virtual ~kelv_session_view() {}

    // Where game text goes when nothing diverts it.
    virtual kelv_session_display& main_display() = 0;
    // A pop-up window's display by name, or null.
    virtual kelv_session_display* find_display(const char* name) = 0;
    // Text during a channel diversion: 1 when a channel window took it.
    virtual int channel_text(const char* text, int len) = 0;

    // A client notice starts: a fresh line in the main display, in plain colours.
    virtual void begin_notice() = 0;
    // A notice printed on the next tick, after what is being read now.
    virtual void notice_later(const char* text) = 0;
    virtual void set_title(const char* title) = 0;

    // A connection is about to be opened; it came up and identified itself.
    virtual void connecting() = 0;
    virtual void connected() = 0;
    // A character entered the game (name: empty when the server sent none).
    virtual void logged_in(const char* name) = 0;
    // The connection ended and its notice was printed; the session is offline again.
    virtual void disconnected() = 0;
    // A round trip was measured (milliseconds, 0 to 60000).
    virtual void ping_measured(int ms) = 0;

    // One read of the stream is processed between these two calls.
    virtual void stream_batch_begin() = 0;
    virtual void stream_batch_end() = 0;
    virtual void ring_bell() = 0;
    // The server's telnet echo commands.
    virtual void set_password_input_mode() = 0;
    virtual void set_normal_input_mode() = 0;

    // The main loop's watch of the game socket, so that a tick with nothing to read asks
    // the system nothing. watch_socket asks for one report, by the session's
    // socket_input_reported, once the descriptor is readable, hung up or in error; it
    // answers 0 when there is no watch to be had (the session then asks the socket before
    // each read). unwatch_socket takes back a report not yet given.
    virtual int watch_socket(int descriptor)
    {
        (void)descriptor;
        return 0;
    }
    virtual void unwatch_socket() {}
};
