// The scroll-back's text model, free of the toolkit: coloured text as it was added,
// the display lines it wraps into, the view's anchor, the mouse
// selection and the background colour flashes. kelv_textctrl paints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/text_model/text_arena.h"

// Colours here are packed 0xRRGGBB.
typedef uint32_t kelv_rgb;

// A piece of a display line: the colour of one colour run that the line shows.
struct kelv_textctrl_piece
{
    kelv_rgb colour;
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

    void set_text_colour(kelv_rgb c) { set_text_style(c, 0, 0); }
    // The colour of the text added next, with the attributes and colour code it came with.
    void set_text_style(kelv_rgb c, int attributes, int colour_code);
    kelv_rgb get_text_colour() const { return text_colour; }
    void set_word_wrap(int flag) { word_wrap = flag; }
    int get_word_wrap() const { return word_wrap; }
    void set_scroll_lock(int flag) { scroll_lock = flag; }
    int get_scroll_lock() const { return scroll_lock; }
    void set_top_anchored(int flag) { top_anchored = flag; }
    int is_top_anchored() const { return top_anchored; }

    // Text. add_text returns the offset in the store where the text now starts when it
    // was stored exactly as given, else -1 (TABs expanded, high bytes replaced, leading
    // line feeds skipped, or nothing stored).
    int64_t add_text(const char* text);
    int64_t add_text(const char* text, size_t len);
    void clear();
    void rewrap();
    int get_last_line() const { return (int)line_records.size() - 1; }
    const kelv_text_store& text_store() const { return *store; }
    // Hands the stored text over (it stays valid for whoever holds it) and starts empty,
    // as after clear.
    std::unique_ptr<kelv_text_store> take_store();

    // Display lines: a line is the text from its start offset to the next line's start,
    // less the line feed that ended it.
    int line_exists(int i) const { return i >= 0 && i < (int)line_records.size(); }
    uint64_t line_begin(int i) const { return line_records[i] & ~hard_bit; }
    uint64_t line_end(int i) const
    {
        if (i + 1 < (int)line_records.size())
            return line_begin(i + 1) - ((line_records[i] & hard_bit) ? 1 : 0);
        return wrapped_end;
    }
    // The colour runs a line shows, as numbers of runs: from begin to end (excluded).
    int line_piece_begin(int i) const { return (int)store->run_at(line_begin(i)); }
    int line_piece_end(int i) const
    {
        uint64_t b = line_begin(i), e = line_end(i);
        return e > b ? (int)store->run_at(e - 1) + 1 : (int)store->run_at(b);
    }
    kelv_textctrl_piece piece(int p) const { return kelv_textctrl_piece{store->style(store->run_style(p)).rgb}; }
    int line_hard_end(int i) const { return line_exists(i) ? (int)(line_records[i] >> 63) : 0; }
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
    static constexpr uint64_t hard_bit = (uint64_t)1 << 63;
    // Stores text in the current colour and wraps it; returns its offset.
    uint64_t store_chunk(const char* text, size_t len);
    // Places the stored text from the wrapped end up to end into display lines.
    void wrap_to(uint64_t end);
    void calc_break_position();
    void new_line(uint64_t start);
    int piece_width(const char* text, uint64_t len) const;

    int glyph_widths[256];
    int line_height;
    int control_width;
    int control_height;
    kelv_rgb text_colour;
    int text_attributes;
    int text_code;
    int64_t text_style; // its number in the store, -1 until text is added in it
    int top_anchored;
    int anchor_line;
    int scroll_lock;
    int column;
    int at_start;
    int word_wrap;
    int last_line_width; // width of the last line's text
    int widths_nonnegative;

    std::unique_ptr<kelv_text_store> store;
    // Each display line's start offset, with the top bit set when a line feed ended it.
    kelv_record_array<uint64_t> line_records;
    uint64_t wrapped_end; // the text before this offset is in display lines
    std::string scratch;

    kelv_colour_flash* colour_flashes;
};

// The replacement character of each byte 0x80..0xFF.
extern const char kelv_high_byte_replacement[128];
