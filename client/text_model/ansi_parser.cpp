/*
 * Turns server text that carries ANSI escape sequences into text runs and colour changes.
 * display_socket_data splits each read into printable pieces, line feeds and escapes. add_text
 * hands pieces to the render and, unless suspended, to the text control, while colour escapes go
 * through process_ansi_code and process_ansi_color to set_colour. Escape and colour state persist
 * across reads, so a sequence split between two reads completes on the second. Completed lines are
 * also collected and passed to line_hook one at a time; a global flag keeps text added from inside
 * the hook out of that collection.
 */
#include "client/text_model/ansi_parser.h"

#include <cstring>

#include "core/debug_log.h"

// Each scheme holds 24 colours in eight rows of three, read by kelv_ansi_lookup at row*3+column,
// with column 0 dim, 1 normal and 2 bright.
const kelv_ansi_scheme kelv_ansi_schemes[4] = {
    // default
    {0x606060, 0xA0A0A0, 0xFFFFFF, 0x550000, 0xAA0000, 0xFF5555, 0x774000, 0xAA8800, 0xFFFF55,
     0x005500, 0x00AA00, 0x55FF55, 0x008060, 0x0080AA, 0x40FFFF, 0x000088, 0x0000CC, 0x5050FF,
     0x550088, 0xAA00CC, 0xFF40FF, 0x606060, 0xA0A0A0, 0xFFFFFF},
    // bright
    {0x404040, 0xCCCCCC, 0xFFFFFF, 0x800000, 0xCC0000, 0xFF8080, 0x808000, 0xCCCC00, 0xFFFF80,
     0x008000, 0x00CC00, 0x80FF80, 0x008080, 0x00CCCC, 0x80FFFF, 0x000080, 0x0000CC, 0x8080FF,
     0x800080, 0xCC00CC, 0xFF80FF, 0x404040, 0xCCCCCC, 0xFFFFFF},
    // ZMud-style
    {0x404040, 0x808080, 0xFFFFFF, 0x400000, 0x800000, 0xFF0000, 0x404000, 0x808000, 0xFFFF00,
     0x008000, 0x00B300, 0x00FF00, 0x004040, 0x008080, 0x00FFFF, 0x000040, 0x000080, 0x0000FF,
     0x400040, 0x800080, 0xFF00FF, 0x404040, 0x808080, 0xFFFFFF},
    // GMud-style
    {0x404040, 0xFFFFFF, 0x808080, 0x400000, 0x800000, 0xFF0000, 0x404000, 0x808000, 0xFFFF00,
     0x008000, 0x00B300, 0x00FF00, 0x004040, 0x008080, 0x00FFFF, 0x000040, 0x000080, 0x0000FF,
     0x400040, 0x800080, 0xFF00FF, 0x404040, 0xFFFFFF, 0x808080},
};

namespace
{
// Text from the server can hold any number of escapes the display does not know: each
// warning is written once a second at most, with a count of the rest.
kelv_repeated_warning unhandled_escape("process_ansi_code(1) - got unhandled codes.");
kelv_repeated_warning unhandled_sequence("process_ansi_code(2) - ignoring unhandled codes.");
kelv_repeated_warning bad_value("error in kelv_ansi_display::process_ansi_code() - bad values.");
kelv_repeated_warning bad_colour("error in kelv_ansi_display::process_ansi_color() - bad colors.");

// The && short-circuits: occur() is only consulted, and occurrences only counted, at debug level 2
// or above.
bool warn(kelv_repeated_warning& warning)
{
    return kelv_debug_level > 1 && warning.occur();
}
} // namespace

// Global, so every parser shares one scheme; scheme 0 is used until a setting is chosen.
const uint32_t* kelv_current_ansi_scheme = kelv_ansi_schemes[0];
// Global, not per parser: call_line_hook sets it for the length of one hook call.
int kelv_line_hook_running = 0;

void kelv_select_ansi_scheme(int setting)
{
    // Any setting outside 0 to 3, such as -1 or 7, falls back to scheme 0.
    if (setting >= 0 && setting <= 3)
        kelv_current_ansi_scheme = kelv_ansi_schemes[setting];
    else
        kelv_current_ansi_scheme = kelv_ansi_schemes[0];
}

uint32_t kelv_ansi_lookup(int code, int attributes, int* ok)
{
    // code is the escape value with its digits packed as nibbles, so "31" arrives as 0x31. Code 0,
    // the value after a full reset, has a row of its own, and any other code sets *ok to 0 and
    // returns 0.
    int row;
    switch (code)
    {
    case 0x37: row = 0; break;
    case 0x31: row = 1; break;
    case 0x33: row = 2; break;
    case 0x32: row = 3; break;
    case 0x36: row = 4; break;
    case 0x34: row = 5; break;
    case 0x35: row = 6; break;
    case 0: row = 7; break;
    default:
        if (ok)
            *ok = 0;
        return 0;
    }
    // Bright wins when both bits are set. Example: code 0x31 with bright gives row 1, column 2, so
    // entry 5.
    int column = (attributes & ansi_attr_bright) ? 2 : (attributes & ansi_attr_dim) ? 0 : 1;
    if (ok)
        *ok = 1;
    return kelv_current_ansi_scheme[row * 3 + column];
}

// parser_state 1 is plain text and 2 is inside an escape; escape_stage 0 is right after ESC and 1
// after '['. The applied_ fields start equal to attributes and colour_code, so no colour is sent
// until one of them changes or force_colour is called.
kelv_ansi_parser::kelv_ansi_parser()
    : parser_state(1), escape_stage(0), escape_value(0), escape_digits(0), attributes(0),
      applied_attributes(0), colour_code(0), applied_colour_code(0), suspended(0), text_added_flag(0),
      blank_since_reset(0)
{
}

kelv_ansi_parser::~kelv_ansi_parser() {}

// These defaults do nothing and store nothing, so the render gets a null store for each run, and a
// reset writes 2*20+1 = 41 line feeds.
void kelv_ansi_parser::control_add_text(const char*, size_t) {}
void kelv_ansi_parser::control_set_colours(uint32_t, int) {}

kelv_ansi_parser::stored_text kelv_ansi_parser::control_add_stored_text(const char* text, size_t len)
{
    control_add_text(text, len);
    return stored_text{nullptr, 0};
}

void kelv_ansi_parser::control_set_style(uint32_t text_rgb, int attrs, int)
{
    control_set_colours(text_rgb, attrs);
}
int kelv_ansi_parser::control_visible_lines() { return 20; }
void kelv_ansi_parser::line_hook(kelv_text_buffer&) {}

// Drops a half-read escape so the next byte is read as text; colours stay as they are.
void kelv_ansi_parser::reset_escape_state()
{
    parser_state = 1;
    escape_stage = 0;
    escape_value = 0;
    escape_digits = 0;
}

// The end of the run of printable characters (32..126) that starts at p; eight bytes
// at a time while they last.
static const unsigned char* printable_run_end(const unsigned char* p, const unsigned char* limit)
{
    // Per-byte tests on eight bytes at once: subtracting 32 from each byte borrows into its high
    // bit only where the byte is below 32. XOR with 127 turns a DEL into 0, which the second
    // subtraction detects the same way. memcpy avoids an unaligned load.
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (limit - p >= 8)
    {
        uint64_t v;
        memcpy(&v, p, 8);
        uint64_t dels = v ^ (ones * 127);
        // A high byte, a byte below 32 (with the high bit clear) or a DEL stops the run.
        if ((v & highs) || ((v - ones * 32) & ~v & highs) || ((dels - ones) & ~dels & highs))
            break;
        p += 8;
    }
    // Leftover bytes, and the block that broke the fast loop, are checked one at a time; (unsigned
    // char)(c-32) < 95 holds for 32 to 126 only.
    while (p < limit && (unsigned char)(*p - 32) < 95)
        p++;
    return p;
}

void kelv_ansi_parser::display_socket_data(const char* data, int length)
{
    if (length <= 0 || !data)
        return;
    // Set for any non-empty read, even one that holds only escapes.
    text_added_flag = 1;
    // 256 bytes of text plus the NUL; a piece is handed on as soon as it holds more than 255
    // bytes.
    char piece[257];
    int n = 0;
    const unsigned char* bytes = (const unsigned char*)data;
    for (int i = 0; i < length; i++)
    {
        unsigned char c = bytes[i];
        if (parser_state == 1)
        {
            if (c >= 32 && c <= 126)
            {
                // The common case: a run of printable characters.
                int stop = i + (256 - n);
                if (stop > length)
                    stop = length;
                const unsigned char* run = bytes + i;
                const unsigned char* limit = bytes + stop;
                const unsigned char* q = printable_run_end(run, limit);
                memcpy(piece + n, run, (size_t)(q - run));
                n += (int)(q - run);
                // i lands on the run's last byte because the loop's i++ then moves past it.
                i = (int)(q - bytes) - 1;
                if (n > 255)
                {
                    piece[n] = 0;
                    add_text(piece, n);
                    n = 0;
                }
            }
            else if (c == 27)
            {
                // Text before the escape is added first, so it keeps the colour that was in force
                // before the escape changes it.
                if (n)
                {
                    piece[n] = 0;
                    add_text(piece, n);
                    n = 0;
                }
                parser_state = 2;
                escape_stage = 0;
                escape_value = 0;
                escape_digits = 0;
            }
            else if (c == '\n')
            {
                piece[n++] = '\n';
                piece[n] = 0;
                add_text(piece, n);
                n = 0;
                // At each line end the colour is checked against the applied one and sent again if
                // it differs.
                process_ansi_color();
            }
            else if (c == 9 || (c >= 28 && c < 32) || c >= 0x80)
            {
                // Tab and bytes 28 to 31 are kept as they are, and each byte of 0x80 or above
                // shows as one '.', so a multi-byte character shows as several dots.
                piece[n++] = c >= 0x80 ? '.' : (char)c;
                if (n > 255)
                {
                    piece[n] = 0;
                    add_text(piece, n);
                    n = 0;
                }
            }
            // every other control byte is dropped
        }
        else if (escape_stage == 0)
        {
            if (c == '[')
                escape_stage = 1;
            else
            {
                parser_state = 1;
                // ESC followed by anything but '[' is a one-character code; only 'c' is acted on.
                process_ansi_code((int)c);
            }
        }
        else
        {
            if (c >= '0' && c <= '9')
            {
                // Digits are packed as nibbles ("31" reads 0x31); past eight digits the
                // value would overflow, so further digits are read but not kept.
                if (escape_digits < 8)
                {
                    // Example: ESC [ 3 1 m gives 0x31 with final 'm', and ESC [ m gives 0, the
                    // full reset.
                    escape_value = (escape_value << 4) + (unsigned)(c - '0');
                    escape_digits++;
                }
            }
            else
            {
                parser_state = 1;
                // Any non-digit ends the sequence as its final character; the bytes up to it never
                // reach the text.
                process_ansi_code(escape_value, (int)c);
            }
        }
    }
    // A read that ends in an escape or a dropped byte leaves nothing to add: an empty
    // add would still count as text for the text control, which then keeps the leading
    // line feed of the next read.
    if (n)
    {
        piece[n] = 0;
        add_text(piece, n);
    }
}

void kelv_ansi_parser::add_text(const char* text)
{
    if (text)
        add_text(text, strlen(text));
}

void kelv_ansi_parser::add_text(const char* text, size_t len)
{
    // A null or empty text adds nothing and leaves blank_since_reset as it is.
    if (!text || !len)
        return;
    // Line feeds alone leave a blank screen blank.
    for (size_t i = 0; blank_since_reset && i < len; i++)
        if (text[i] != '\n')
            blank_since_reset = 0;
    stored_text stored{nullptr, 0};
    // While suspended the control gets nothing, but the render still records the run, with no
    // store.
    if (!suspended)
        stored = control_add_stored_text(text, len);
    render.append_run_text(text, len, stored.store, stored.offset);
    if (!kelv_line_hook_running)
        feed_line_hook(text, len);
}

void kelv_ansi_parser::feed_line_hook(const char* text)
{
    if (text)
        feed_line_hook(text, strlen(text));
}

void kelv_ansi_parser::feed_line_hook(const char* text, size_t len)
{
    const char* end = text + len;
    while (text < end)
    {
        // Each line feed ends a line and calls the hook; text after the last line feed waits in
        // line_text for a later call or for flush_partial_line.
        const char* lf = (const char*)memchr(text, '\n', end - text);
        size_t part = lf ? (size_t)(lf - text) : (size_t)(end - text);
        // A line longer than kelv_text_buffer::max_length keeps its first max_length bytes, and
        // the rest up to its line feed is dropped.
        size_t room = (size_t)kelv_text_buffer::max_length - line_text.size();
        line_text.append(text, part < room ? part : room);
        if (!lf)
            break;
        call_line_hook();
        text = lf + 1;
    }
}

void kelv_ansi_parser::call_line_hook()
{
    // line_text is copied and cleared before the hook runs, so the next line starts empty whatever
    // the hook does.
    kelv_text_buffer line(line_text.c_str());
    line_text.clear();
    lines_handed++;
    // While the flag is set, add_text skips feed_line_hook, so text the hook itself adds never
    // comes back to it as a line.
    kelv_line_hook_running = 1;
    line_hook(line);
    kelv_line_hook_running = 0;
}

void kelv_ansi_parser::flush_partial_line()
{
    // A partial line goes to the hook only if it holds at least one byte.
    if (!line_text.empty())
        call_line_hook();
}

void kelv_ansi_parser::process_ansi_code(int character)
{
    if (character == 'c')
    {
        // ESC c resets the colours, then pushes the old text off the screen with line feeds.
        reset_colours();
        // Nothing but line feeds since the last reset: the screen is blank already, and
        // more blank lines would only fill the scroll-back.
        if (blank_since_reset)
            return;
        // With 20 visible lines this gives 41 line feeds; line feeds alone never clear
        // blank_since_reset, so the flag set afterwards stays set until other text arrives.
        int lines = 2 * control_visible_lines() + 1;
        for (int i = 0; i < lines; i++)
            add_text("\n");
        blank_since_reset = 1;
        return;
    }
    if (warn(unhandled_escape))
        kelv_client_debug_printf("process_ansi_code(1) - got unhandled code %d.\n", character);
}

void kelv_ansi_parser::process_ansi_code(unsigned value, int final_character)
{
    if (final_character != 'm')
    {
        if (warn(unhandled_sequence))
            kelv_client_debug_printf("process_ansi_code(2) - ignoring unhandled code %d.\n", final_character);
        return;
    }
    // Each attribute value replaces the previous one rather than combining, so ESC[1m then ESC[2m
    // leaves only dim. 0 clears attributes and colour, 0x22 clears attributes only, and 0x31 to
    // 0x37 set the colour.
    switch (value)
    {
    case 0:
        attributes = 0;
        colour_code = 0;
        break;
    case 1: attributes = ansi_attr_bright; break;
    case 2: attributes = ansi_attr_dim; break;
    case 5: attributes = ansi_attr_blink; break;
    case 7: attributes = ansi_attr_reverse; break;
    case 0x22: attributes = 0; break;
    case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: case 0x36: case 0x37:
        colour_code = (int)value;
        break;
    default:
        if (warn(bad_value))
            kelv_client_debug_printf("error in kelv_ansi_display::process_ansi_code() - bad value '%d'.\n",
                                     (int)value);
        break;
    }
    // Reached for every 'm' sequence, even one with a bad value; process_ansi_color sends nothing
    // when nothing has changed.
    process_ansi_color();
}

void kelv_ansi_parser::process_ansi_color()
{
    // Nothing changed (every escape and every line end comes here): a colour that is
    // applied was looked up successfully when it was applied.
    if (attributes == applied_attributes && colour_code == applied_colour_code)
        return;
    int ok = 0;
    uint32_t rgb = kelv_ansi_lookup(colour_code, attributes, &ok);
    // A failed lookup leaves the applied fields unchanged, so the next escape or line end tries
    // again.
    if (!ok)
    {
        if (warn(bad_colour))
            kelv_client_debug_printf("error in kelv_ansi_display::process_ansi_color() - bad color '%d'?\n",
                                     colour_code);
        return;
    }
    set_colour(rgb, colour_code, attributes);
    applied_attributes = attributes;
    applied_colour_code = colour_code;
}

void kelv_ansi_parser::force_colour()
{
    // -1 is a value process_ansi_code never stores in attributes, so the current colour is sent
    // even when it has not changed.
    applied_attributes = -1;
    process_ansi_color();
}

void kelv_ansi_parser::reset_colours()
{
    // Applying 0x33 before 0x37 makes at least one of the two calls differ from what is applied,
    // so 0x37 with no attributes is always sent last, even if it was already in force.
    attributes = 0;
    colour_code = 0x33;
    process_ansi_color();
    colour_code = 0x37;
    process_ansi_color();
}

void kelv_ansi_parser::set_ansi_colour(int a, int b)
{
    // Two 'm' values are applied in turn; set_ansi_colour(1, 0x31) gives bright with code 0x31,
    // and each call may send a colour.
    process_ansi_code((unsigned)a, 'm');
    process_ansi_code((unsigned)b, 'm');
}

void kelv_ansi_parser::set_colour(uint32_t rgb, int code, int attrs)
{
    // The render always takes the colour for its next run, but the control takes it only when not
    // suspended, as in add_text.
    render.set_pending_colour(rgb, code, attrs);
    if (!suspended)
        control_set_style(rgb, attrs, code);
}
