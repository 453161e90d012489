// Readers of the status tags' data and the arithmetic of the status bars, kept free of
// windows so that they can be checked (and fuzzed) alone. Every number a server sends is
// read with a range check, and every bar is computed in 64 bits and clamped to the bar,
// whatever int arrives.
#pragma once

#include <cstdint>

#include "core/text_buffer.h"

// Word separators of the status tags: blank, TAB and newline.
inline bool kelv_status_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// The value of a number word read the way the C library's atoi reads it (leading white
// space, a sign, then the digits up to the first other character; no digits read 0), but
// a value outside the int range counts as malformed and reads 0 instead of wrapping.
int kelv_status_word_value(const char* word);
// Whether a word looks like an integer (a digit, '+', or '-' followed by a digit first)
// whose value fits an int; the value goes to out.
int kelv_status_integer_word(const char* word, int* out);
// The start of the next word after the one at p (null or the end when there is none).
const char* kelv_status_next_word(const char* p);
// The first word at or after p (skipping separators).
const char* kelv_status_skip_separators(const char* p);

// "hp": up to six values (hp, max hp, mana, max mana, move, max move), read in order and
// stopping at the first missing word. Returns how many were read; only those are set.
int kelv_read_hp_data(const char* data, int values[6]);

// "xpp": up to eight per-mille values. Returns how many were read; the rest of values
// become 0.
int kelv_read_xpp_data(const char* data, int values[8]);
// Sorts eight values in descending order.
void kelv_sort_xpp(int values[8]);

// "enemyhp": no word at all means no enemy (kind 0). Otherwise the first word is the
// percentage; with a second word the rest of the data from there is the name (kind 2),
// without one only the percentage came (kind 1).
struct kelv_enemyhp_data
{
    int kind;
    int percent;
    const char* name; // points into the data; null unless kind 2
};
void kelv_read_enemyhp_data(const char* data, kelv_enemyhp_data& out);

// One line of "group": six integers and a name. kind 0 plain, 1 a name marked '.', 2 a
// name marked '-'. Returns 1 when the line gave a member, 0 when it gave none (an empty
// text or a bad number; bad_index then names the failing word 0..5, or -1 for an empty
// text). next is set to the start of the following line, or to null at the end.
struct kelv_group_line
{
    int values[6];
    int kind;
    kelv_text_buffer name;
};
int kelv_read_group_line(const char* text, kelv_group_line& out, const char** next, int* bad_index);

// "skystate": three flags, terrain, minute and the clock text. Returns 0 when read, -1
// for a bad terrain word and -2 for a bad minute word (nothing should change then).
struct kelv_skystate_data
{
    int outdoors, sky_visible, cloudy;
    int terrain;
    int minute;
    kelv_text_buffer clock;
};
int kelv_read_skystate_data(const char* data, kelv_skystate_data& out);

// "icons": icon i is on exactly when the text has a '1' at position i.
void kelv_read_icons(const char* text, int on[5]);

// width x value / maximum (a maximum below 1 counts as 1), clamped to 0..width.
int kelv_bar_fill(int width, int value, int maximum);
// The hundred marks of a bar are drawn only when they stand at least this far apart.
enum { kelv_mark_min_spacing = 2 };
// Whether a bar of width with this maximum gets its hundred marks.
int kelv_bar_marks_drawn(int width, int maximum);
// x offset of mark m (a multiple of 100 below maximum) on a bar of width.
int kelv_bar_mark_offset(int width, int64_t m, int maximum);
// The experience percentage shown: per_mille / 10, at least 0; 100 or more shows FULL.
int kelv_xpp_percent(int per_mille);

// The average of the last four round trips.
struct kelv_ping_ring
{
    int average = 0;
    int count = 0;
    int position = 0;
    int samples[4] = {0, 0, 0, 0};
    void add(int ms);
    void clear() { *this = kelv_ping_ring(); }
};

// The status display's places, from its size, its three parts and the widths of the
// label texts (set 0..2, columns hp, mana, move, exp) in the display's font.
struct kelv_status_layout
{
    int label_set = 0;
    int row2_text_y = 0;
    int hp_x = 0, mana_x = 0, move_x = 0;
    int bar_height = 0, bar_width = 0, bar_y = 0;
    int exp_x = 0;
    int row1_bar_y = 0, row1_text_y = 0;
};
// The sample texts whose widths decide the label set.
extern const char* const kelv_status_label_samples[3][4];
// text_height: the height of the display font's texts. The values of the experience-only
// layout that it does not set keep what out held before.
void kelv_compute_status_layout(int W, int H, int show_hp, int show_exp, int show_enemy, const int widths[3][4],
                                int text_height, kelv_status_layout& out);

// The sky picture's numbers.
// Daylight for the minute with peak brightness P.
int kelv_sky_daylight(int minute, int peak);
// How far the day's band has scrolled: 2W x minute / 1440.
int64_t kelv_sky_offset(int width, int minute);
// A position on the band (already offset) folded back once when beyond its end.
int64_t kelv_sky_wrap(int64_t x, int width);
// The glow strength at dawn (-1 outside 330..479) and at dusk (-1 outside 1050..1229).
int kelv_sky_dawn_glow(int minute);
int kelv_sky_dusk_glow(int minute);
