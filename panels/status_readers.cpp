/*
 * Parses the data of the status tags and computes the geometry of the status bars and the sky
 * picture without touching any window. The word helpers (separator skipping, word stepping and the
 * two number readers) underlie every tag reader. Each reader walks its data word by word and fills
 * a plain array or struct, leaving the caller to decide what changes. The arithmetic functions
 * widen to 64 bits before multiplying and clamp the result. The layout function picks the first
 * label set whose bars are wider than a threshold.
 */
#include "panels/status_readers.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

int kelv_status_word_value(const char* word)
{
    if (!word)
        return 0;
    // Leading white space is skipped only within the word: past a separator lies the
    // next word, whose number is not this one's.
    const char* p = word;
    // Since blank, TAB and newline are separators, this loop only ever skips the other white-space
    // characters, such as a carriage return.
    while (*p && isspace((unsigned char)*p) && !kelv_status_separator(*p))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
    {
        value = value * 10 + (*p - '0');
        // Out of range: malformed, which reads 0 like any other bad word.
        if (value > (int64_t)INT_MAX + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return 0;
    return (int)value;
}

int kelv_status_integer_word(const char* word, int* out)
{
    if (!word)
        return 0;
    const char* p = word;
    // Only a '-' needs a digit after it; a word starting with '+' passes this check even when no
    // digit follows.
    if (!(*p >= '0' && *p <= '9') && *p != '+' && !(*p == '-' && p[1] >= '0' && p[1] <= '9'))
        return 0;
    if (*p == '+' || *p == '-')
        p++;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
    {
        value = value * 10 + (*p - '0');
        if (value > (int64_t)INT_MAX + 1)
            return 0;
    }
    if (word[0] == '-')
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return 0;
    if (out)
        *out = (int)value;
    return 1;
}

const char* kelv_status_skip_separators(const char* p)
{
    if (!p)
        return p;
    while (kelv_status_separator(*p))
        p++;
    return p;
}

const char* kelv_status_next_word(const char* p)
{
    if (!p)
        return p;
    while (*p && !kelv_status_separator(*p))
        p++;
    return kelv_status_skip_separators(p);
}

namespace
{
// Reads up to n numbers in the atoi manner; returns how many words there were.
int read_numbers(const char* data, int* values, int n)
{
    const char* p = kelv_status_skip_separators(data ? data : "");
    int count = 0;
    while (count < n && *p)
    {
        values[count++] = kelv_status_word_value(p);
        p = kelv_status_next_word(p);
    }
    return count;
}
} // namespace

int kelv_read_hp_data(const char* data, int values[6])
{
    // Values past the returned count are left untouched, so the caller keeps its earlier numbers
    // for the words that did not come.
    return read_numbers(data, values, 6);
}

int kelv_read_xpp_data(const char* data, int values[8])
{
    int n = read_numbers(data, values, 8);
    for (int i = n; i < 8; i++)
        values[i] = 0;
    return n;
}

void kelv_sort_xpp(int values[8])
{
    // Exchange sort: eight values.
    for (int i = 0; i < 8; i++)
        for (int j = i + 1; j < 8; j++)
            if (values[j] > values[i])
                std::swap(values[i], values[j]);
}

void kelv_read_enemyhp_data(const char* data, kelv_enemyhp_data& out)
{
    out.kind = 0;
    out.percent = -1;
    out.name = nullptr;
    const char* p = kelv_status_skip_separators(data ? data : "");
    if (!*p)
        return;
    out.percent = kelv_status_word_value(p);
    // The name starts at the second word and runs to the end of the data, inner separators
    // included.
    const char* name = kelv_status_next_word(p);
    if (!*name)
    {
        out.kind = 1;
        return;
    }
    out.kind = 2;
    out.name = name;
}

int kelv_read_group_line(const char* text, kelv_group_line& out, const char** next, int* bad_index)
{
    *next = nullptr;
    *bad_index = -1;
    out.kind = 0;
    out.name.clear();
    if (!text || !*text)
        return 0;
    // Trailing separators after the sixth number include a newline, which is why the name can come
    // from the next line.
    const char* p = kelv_status_skip_separators(text);
    for (int i = 0; i < 6; i++)
    {
        if (!kelv_status_integer_word(p, &out.values[i]))
        {
            *bad_index = i;
            return 0;
        }
        p = kelv_status_next_word(p);
    }
    // The name may stand on the next line: words are separated by newlines as well.
    const char* end;
    // A marked name stops at a carriage return as well and loses one trailing '.' or '-'. A plain
    // name keeps everything up to the newline. Both are cut short silently once the buffer is
    // full.
    if (*p == '-' || *p == '.')
    {
        out.kind = *p == '-' ? 2 : 1;
        p++;
        end = p;
        while (*end && *end != '\n' && *end != '\r')
            end++;
        const char* stop = end;
        if (stop > p && (stop[-1] == '.' || stop[-1] == '-'))
            stop--;
        for (const char* c = p; c < stop && !out.name.is_full(); c++)
            out.name.append_char(*c);
    }
    else
    {
        end = p;
        while (*end && *end != '\n')
            end++;
        for (const char* c = p; c < end && !out.name.is_full(); c++)
            out.name.append_char(*c);
    }
    // When six numbers end the text, the name is empty, the member still counts, and next becomes
    // null.
    const char* newline = strchr(end, '\n');
    *next = newline ? newline + 1 : nullptr;
    return 1;
}

int kelv_read_skystate_data(const char* data, kelv_skystate_data& out)
{
    const char* d = data ? data : "";
    int flags[3] = {0, 0, 0};
    const char* f = d;
    for (int i = 0; i < 3; i++)
    {
        // The flags come from the first three characters. A character other than '0' or '1' does
        // not advance f, so every later flag reads that same character and stays 0: "1x..." gives
        // 1, 0, 0.
        if (*f == '1')
        {
            flags[i] = 1;
            f++;
        }
        else if (*f == '0')
            f++;
    }
    const char* p = kelv_status_skip_separators(d);
    // Skips the flags word itself, so terrain is the second word and minute the third.
    p = kelv_status_next_word(p);
    int terrain;
    if (!kelv_status_integer_word(p, &terrain))
        return -1;
    p = kelv_status_next_word(p);
    int minute;
    if (!kelv_status_integer_word(p, &minute))
        return -2;
    // The clock text: the rest of the minute's line from the next word on.
    while (*p && !kelv_status_separator(*p))
        p++;
    while (*p == ' ' || *p == '\t')
        p++;
    // On the -1 or -2 returns above, out has not been written at all, so the caller's old sky
    // state survives a bad tag.
    out.clock.clear();
    for (; *p && *p != '\n' && *p != '\r' && !out.clock.is_full(); p++)
        out.clock.append_char(*p);
    out.outdoors = flags[0];
    out.sky_visible = flags[1];
    out.cloudy = flags[2];
    out.terrain = terrain;
    out.minute = minute;
    return 0;
}

void kelv_read_icons(const char* text, int on[5])
{
    const char* t = text ? text : "";
    bool ended = false;
    for (int i = 0; i < 5; i++)
    {
        // Once the terminator is met, the later positions are not read, so a text shorter than
        // five characters never reads past its end.
        if (!ended && !t[i])
            ended = true;
        on[i] = !ended && t[i] == '1';
    }
}

int kelv_bar_fill(int width, int value, int maximum)
{
    if (width <= 0)
        return 0;
    int64_t m = std::max(maximum, 1);
    // For example, width 100, value 50 and maximum 200 give 25. A negative value clamps to 0 and a
    // value above the maximum fills the whole bar.
    int64_t f = (int64_t)width * value / m;
    return (int)std::clamp<int64_t>(f, 0, width);
}

int kelv_bar_marks_drawn(int width, int maximum)
{
    if (maximum <= 100 || width <= 0)
        return 0;
    // The spacing of two hundred-marks is width × 100 / maximum. With width 150, a maximum of 5000
    // gives 3 and the marks are drawn, while 10000 gives 1 and they are not.
    return (int64_t)width * 100 / maximum >= kelv_mark_min_spacing;
}

int kelv_bar_mark_offset(int width, int64_t m, int maximum)
{
    if (maximum < 1)
        return 0;
    return (int)std::clamp<int64_t>((int64_t)width * m / maximum, 0, std::max(width, 0));
}

int kelv_xpp_percent(int per_mille)
{
    // 567 per mille shows 56; negative values show 0.
    int64_t p = (int64_t)per_mille * 100 / 1000;
    return (int)std::clamp<int64_t>(p, 0, 100);
}

void kelv_ping_ring::add(int ms)
{
    samples[position] = ms;
    if (count < 4)
        count++;
    // The position wraps over 0..3. Until four samples exist, the slots 0..count-1 are exactly the
    // ones written, so the average never counts the zero slots that are still empty.
    position = (position + 1) & 3;
    int64_t sum = 0;
    for (int i = 0; i < count; i++)
        sum += samples[i];
    average = (int)(sum / count);
}

const char* const kelv_status_label_samples[3][4] = {
    {" hp:0000/0000   ", " mana:0000/0000   ", " move:0000/0000   ", " exp: FULL "},
    {" hp:0000/0000 ", " mn:0000/0000 ", " mv:0000/0000 ", " xp: FULL"},
    {" hp:0000  ", " mn:0000  ", " mv:0000  ", " xp: FULL"},
};

void kelv_compute_status_layout(int W, int H, int show_hp, int show_exp, int show_enemy, const int widths[3][4],
                                int th, kelv_status_layout& out)
{
    if (!show_enemy && !show_hp && show_exp)
    {
        out.exp_x = 10;
        // Only the experience bar is shown: it starts at 10 and takes two thirds of the width, and
        // the other fields keep their old values.
        out.bar_width = 2 * W / 3;
    }
    else
    {
        // Four columns with the experience bar beside the others, else three.
        const bool four = !show_enemy && show_hp && show_exp;
        const int columns = four ? 4 : 3;
        const int threshold = four ? W / 10 : W / 7;
        int set = 0;
        for (; set < 3; set++)
        {
            const int* w = widths[set];
            int exp_width = four ? w[3] : 0;
            // Each set is tried from the widest labels down. For example, W 700 in three columns
            // gives threshold 100. A set with labels 90, 90, 90 gives (700 − 270 − 20) / 3 = 136,
            // so that set wins, with mana at 10 + 136 + 90 = 236 and move at 462.
            int bar_width = (W - w[0] - w[1] - w[2] - exp_width - 20) / columns;
            if (bar_width > threshold)
            {
                out.label_set = set;
                out.bar_width = bar_width;
                out.hp_x = 10;
                out.mana_x = out.hp_x + bar_width + w[0];
                out.move_x = out.mana_x + bar_width + w[1];
                out.exp_x = four ? out.move_x + bar_width + w[2] : out.move_x;
                break;
            }
        }
        if (set == 3)
        {
            // When no set's bars get wide enough, set 3 is used, past the three sample sets, with
            // bars of at least 15 and fixed 10-pixel gaps.
            out.label_set = 3;
            out.bar_width = std::max(15, (W - 50) / columns);
            out.hp_x = 10;
            out.mana_x = out.bar_width + 20;
            out.move_x = 2 * out.bar_width + 30;
            out.exp_x = four ? 3 * out.bar_width + 40 : out.move_x;
        }
    }
    // Enemy and health together need two rows. With H 40 and a text height of 12, the bars are 10
    // high at y 5 and 25, and the texts sit at y 4 and 24.
    if (show_enemy && show_hp)
    {
        out.bar_height = H / 4;
        out.bar_y = H / 8 + H / 2;
        out.row1_bar_y = H / 8;
        out.row1_text_y = (H / 2 - th) / 2;
        out.row2_text_y = out.row1_text_y + H / 2;
    }
    else
    {
        out.bar_height = H / 2;
        out.bar_y = out.row1_bar_y = H / 4;
        out.row1_text_y = out.row2_text_y = (H - th) / 2;
    }
}

int kelv_sky_daylight(int minute, int peak)
{
    if (minute < 360 || minute >= 1200)
        return 0;
    // Light rises over 75 minutes from minute 360; for example, minute 400 with peak 150 gives 150
    // × 40 / 75 = 80. It falls symmetrically before minute 1200.
    if (minute < 435)
        return peak * (minute - 360) / 75;
    if (minute < 1125)
        return peak;
    return peak * (1200 - minute) / 75;
}

int64_t kelv_sky_offset(int width, int minute)
{
    // The band is 2W wide and scrolls once across per 1440-minute day, so noon (minute 720) gives
    // an offset of W.
    return 2 * (int64_t)width * minute / 1440;
}

int64_t kelv_sky_wrap(int64_t x, int width)
{
    // Only positions strictly past 2W are folded, and only once; exactly 2W stays.
    if (x > 2 * (int64_t)width)
        x -= 2 * (int64_t)width;
    return x;
}

namespace
{
int fold(int t)
{
    // This turns a 0..510 ramp into a rise to 255 and a fall back to 0.
    return t >= 256 ? 510 - t : t;
}
} // namespace

int kelv_sky_dawn_glow(int minute)
{
    if (minute < 330 || minute > 479)
        return -1;
    // t runs from 0 at minute 330 to 506 at minute 479, so the glow peaks at 255 around minute
    // 405.
    return fold((minute - 330) * 510 / 150);
}

int kelv_sky_dusk_glow(int minute)
{
    if (minute < 1050 || minute > 1229)
        return -1;
    // Here the ramp runs backwards in time: minute 1050 gives t 510 (glow 0), minute 1140 gives
    // 255, and minute 1229 gives 2.
    return fold((1230 - minute) * 510 / 180);
}
