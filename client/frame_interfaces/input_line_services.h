// What the input line asks of the main frame. The frame implements it and hands itself to
// the input line it makes; the line's keys, its wheel and its history listing reach the
// frame through this alone.
#pragma once

#include "client/frame_interfaces/side_panel.h"

class kelv_ansi_display;

class kelv_input_line_services
{
public:
    virtual ~kelv_input_line_services() {}

    // A line for the input processor: one sent with Enter (typed: the one road that may
    // run the debug-file command), a keypad step or a function key's command. echo: show
    // it first.
    virtual void process_input_line(const char* line, int echo, bool typed) = 0;
    // 1 while a character plays: the function keys and the push-through of a sent line
    // wait for it.
    virtual int is_logged_in() const = 0;
    // The main output window: the keys and the wheel scroll it, lock its view or make it
    // follow its end again, and clear its selection.
    virtual kelv_ansi_display* main_output_display() = 0;
    // The client's own text at the end of the main output window (the command history).
    virtual void begin_system_text() = 0;
    virtual void print(const char* text) = 0;

    // The break (Ctrl-C) and suspend (Ctrl-Z) lines to the server; the main output
    // window follows its end again.
    virtual void send_break() = 0;
    virtual void send_suspend() = 0;
    // The text font one point larger or smaller; the input line 12 pixels taller or lower.
    virtual void font_bigger() = 0;
    virtual void font_smaller() = 0;
    virtual void grow_input_window() = 0;
    virtual void shrink_input_window() = 0;
    // What a side panel serves (the automap, the channel window, the pop-ups): the answer
    // of the first panel that serves the request, else fallback.
    virtual int ask_panels(kelv_frame_request request, int argument, int fallback) = 0;
};
