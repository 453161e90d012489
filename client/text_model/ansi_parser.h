// The text side of a game text display, free of the toolkit: the ANSI escape parser,
// the colour state and schemes, the render list and the feed of the line hook.
// kelv_ansi_display derives from it and connects it to its text control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/text_model/render_list.h"
#include "core/text_buffer.h"

// Attribute values.
enum
{
    ansi_attr_none = 0,
    ansi_attr_blink = 2,
    ansi_attr_bright = 4,
    ansi_attr_dim = 8,
    ansi_attr_reverse = 16
};

// A scheme: for white, red, yellow, green, cyan, blue, purple and default, the dim,
// normal and bright value (0xRRGGBB).
typedef uint32_t kelv_ansi_scheme[24];
extern const kelv_ansi_scheme kelv_ansi_schemes[4];
// The scheme every display uses when a colour escape arrives.
extern const uint32_t* kelv_current_ansi_scheme;
// Selects the scheme by the option font_colors_setting (0..3; others keep the default).
void kelv_select_ansi_scheme(int setting);
// The RGB value of a colour code (0 or 0x31..0x37) with attributes in the current
// scheme; 0 when the code is unknown (ok is then 0).
uint32_t kelv_ansi_lookup(int colour_code, int attributes, int* ok);

class kelv_ansi_parser
{
public:
    kelv_ansi_parser();
    virtual ~kelv_ansi_parser();

    // Stream text in: escapes become colour changes, the rest goes to add_text.
    void display_socket_data(const char* data, int length);
    // Plain text in the current colour: to the render list, the text control and the
    // line hook.
    void add_text(const char* text);
    void add_text(const char* text, size_t len);
    void feed_line_hook(const char* text);
    void feed_line_hook(const char* text, size_t len);
    int has_partial_line() const { return !line_text.empty(); }
    // Counts the lines handed to the line hook: a partial line seen under two different
    // counts is two different lines, however alike their text.
    unsigned long lines_handed_over() const { return lines_handed; }
    void flush_partial_line();
    // Hands the current line to the line hook, marked as running, and empties it.
    void call_line_hook();
    virtual void line_hook(kelv_text_buffer& line);

    int text_added() const { return text_added_flag; }
    void clear_text_added() { text_added_flag = 0; }

    void process_ansi_code(unsigned value, int final_character);
    void process_ansi_code(int character);
    void process_ansi_color();
    void force_colour();
    void reset_colours();
    void set_ansi_colour(int a, int b);
    void set_colour(uint32_t rgb, int colour_code, int attributes);
    // Back to plain text, as after a connect: a sequence cut by a dropped connection
    // does not swallow the first bytes of the next session.
    void reset_escape_state();

    int is_suspended() const { return suspended; }

    kelv_render_runs render;

protected:
    // What the display does with text and colours; the base does nothing.
    virtual void control_add_text(const char* text, size_t len);
    virtual void control_set_colours(uint32_t text_rgb, int attributes);
    // As control_add_text, for a display whose text store can stand in for the render
    // list's copy: the store, and where the text now starts in it, when it holds the
    // text exactly as given (else a null store). The base calls control_add_text.
    struct stored_text
    {
        const kelv_text_store* store;
        uint64_t offset;
    };
    virtual stored_text control_add_stored_text(const char* text, size_t len);
    // As control_set_colours, with the colour code; the base calls control_set_colours.
    virtual void control_set_style(uint32_t text_rgb, int attributes, int colour_code);
    virtual int control_visible_lines();

    int parser_state; // 1 plain text, 2 inside an escape sequence
    int escape_stage;
    unsigned escape_value;
    int escape_digits;
    int attributes;
    int applied_attributes;
    int colour_code;
    int applied_colour_code;
    int suspended;
    int text_added_flag;
    // Set by a reset (ESC c); cleared by any text but line feeds.
    int blank_since_reset;
    // The current line for the line hook, at most a text buffer's length.
    std::string line_text;
    unsigned long lines_handed = 0;
};

// Set while any display's line hook runs: text added from inside a hook (the echo of
// a command it sends) reaches no line hook.
extern int kelv_line_hook_running;
