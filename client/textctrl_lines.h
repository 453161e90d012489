// The scroll-back's text model, free of the toolkit: coloured text as it was added,
// the display lines it wraps into, the view's anchor, the mouse
// selection and the background colour flashes. kelv_textctrl paints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/text_arena.h"

// Colours here are packed 0xRRGGBB.
typedef uint32_t kelv_rgb;

// A piece of a display line: a stretch of text in one colour. The pieces and the hard
// line ends hold every character that was added, so a rewrap needs no other copy.
// Packed to four-byte alignment: 20 bytes instead of 24 for the most numerous record.
struct __attribute__((packed, aligned(4))) kelv_textctrl_piece
{
    const char* text;
    uint32_t length;
    kelv_rgb colour;
    int32_t width;
};

struct kelv_colour_flash_step
{
    kelv_rgb target;
    int duration; // animation ticks
    int elapsed;
    kelv_colour_flash_step* next;
};

struct kelv_colour_flash
{
    kelv_rgb current;
    kelv_colour_flash_step* first;
    kelv_colour_flash* next;
};

class kelv_textctrl_lines
{
public:
    // Longest flash step accepted from the server, in 20 ms ticks (five minutes).
    enum { max_flash_duration = 15000 };

    kelv_textctrl_lines();
    ~kelv_textctrl_lines();
    kelv_textctrl_lines(const kelv_textctrl_lines&) = delete;
    kelv_textctrl_lines& operator=(const kelv_textctrl_lines&) = delete;

    // Font metrics and geometry.
    void set_glyph_widths(const int widths[256], int line_height);
    int glyph_width(unsigned char c) const { return glyph_widths[c]; }
    int get_line_height() const { return line_height; }
    void set_size(int width, int height) { control_width = width; control_height = height; }
    int get_width() const { return control_width; }
    int get_height() const { return control_height; }

    void set_text_colour(kelv_rgb c) { text_colour = c; }
    kelv_rgb get_text_colour() const { return text_colour; }
    void set_word_wrap(int flag) { word_wrap = flag; }
    int get_word_wrap() const { return word_wrap; }
    void set_scroll_lock(int flag) { scroll_lock = flag; }
    int get_scroll_lock() const { return scroll_lock; }
    void set_top_anchored(int flag) { top_anchored = flag; }
    int is_top_anchored() const { return top_anchored; }

    // Text.
    void add_text(const char* text);
    void add_text(const char* text, size_t len);
    void clear();
    void rewrap();
    int get_last_line() const { return (int)line_start.size() - 1; }

    // Display lines.
    int line_exists(int i) const { return i >= 0 && i < (int)line_start.size(); }
    int line_piece_begin(int i) const { return line_start[i]; }
    int line_piece_end(int i) const
    {
        return i + 1 < (int)line_start.size() ? (int)line_start[i + 1] : (int)pieces.size();
    }
    const kelv_textctrl_piece& piece(int p) const { return pieces[p]; }
    int line_hard_end(int i) const { return line_exists(i) ? hard_end[i] : 0; }
    int line_length(int i) const;
    int line_width(int i) const;
    // Appends the characters of a display line to out.
    void line_text(int i, std::string& out) const;
    // The byte at a character offset of a line; 'x' when there is none.
    char get_char_from_line_and_offset(int line, int offset) const;

    // View.
    int get_visible_line_count() const;
    int get_anchor_line() const { return anchor_line; }
    void set_anchor_line(int n);
    int scroll_to(int n);
    void get_scroll_range(int* position, int* range, int* visible) const;

    // Selection.
    void translate_xy_to_line_and_offset(int x, int y, int* line, int* offset) const;
    int has_selection() const { return selection_shown; }
    void clear_selection();
    int selection_start_line, selection_start_offset, selection_end_line, selection_end_offset;
    int drag_anchor_line, drag_anchor_offset, drag_point_line, drag_point_offset;
    int selection_shown;
    // Orders the drag anchor and drag point into the selection.
    void update_selection_range();
    // The selected text with line feeds at hard line ends; 0 when a line is missing.
    int selection_text(std::string& out) const;
    // The web address at (line, offset), joining the soft-wrapped neighbours of the
    // line; on success the address and its first and last (line, offset).
    int find_url(int line, int offset, std::string& url, int* first_line, int* first_offset,
                 int* last_line, int* last_offset) const;

    // Colour flashes.
    static kelv_rgb GetColorFromHexString(const char* text);
    // Starts a flash; returns the tick count it needs (at least 1), or 0 when the text
    // was refused.
    int parse_colorflash(const char* text);
    kelv_rgb current_flash_colour(kelv_rgb normal_background);
    int flashes_running() const { return colour_flashes != nullptr; }
    void free_flashes();

    // Memory accounting for the benchmark.
    size_t bytes_used() const;

private:
    // Stores text in the current colour and wraps it.
    void store_chunk(const char* text, size_t len);
    void wrap_text(const char* text, size_t len, kelv_rgb colour);
    void append_to_line(const char* text, uint32_t len, kelv_rgb colour, int width);
    void calc_break_position();
    void new_line();
    int piece_width(const char* text, uint32_t len) const;

    int glyph_widths[256];
    int line_height;
    int control_width;
    int control_height;
    kelv_rgb text_colour;
    int top_anchored;
    int anchor_line;
    int scroll_lock;
    int column;
    int at_start;
    int word_wrap;
    int last_line_width; // sum of the piece widths of the last line
    int stored_widths_current; // the pieces' widths were measured with the current glyphs
    int widths_nonnegative;

    kelv_text_arena arena;
    kelv_record_array<kelv_textctrl_piece> pieces;
    kelv_record_array<uint32_t> line_start; // first piece of each display line
    kelv_record_array<uint8_t> hard_end;
    std::string scratch;

    kelv_colour_flash* colour_flashes;
};

// The replacement character of each byte 0x80..0xFF.
extern const char kelv_high_byte_replacement[128];
