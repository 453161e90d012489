/*
 * Keeps a text control's scroll-back as display lines over one kelv_text_store. add_text cleans
 * incoming text (dropping line feeds at the very start, expanding TABs, replacing high bytes),
 * store_chunk appends it in the current style, and wrap_to with calc_break_position cuts it into
 * line records at line feeds and wherever the summed glyph widths reach control_width. wrapped_end
 * and last_line_width describe the still-open last line, so each append measures only its new
 * bytes. The rest maps pixels to lines and offsets for scrolling, selection and link finding, and
 * steps a list of background colour flashes, one tick per current_flash_colour call.
 */
#include "client/text_model/textctrl_lines.h"

#include <cstring>

#include "core/debug_log.h"
#include "core/text_buffer.h"
#include "core/url.h"

// One replacement byte for each byte from 0x80 up, indexed by the byte minus 0x80; add_text writes
// it in place of the original, so stored text holds no byte of 0x80 or more.
const char kelv_high_byte_replacement[128] = {
    'E', ' ', '\'', 'f', '"', '-', 't', 't', '^', '%', 'S', '<', 'O', ' ', 'Z', ' ',
    ' ', '\'', '\'', '"', '"', '*', '-', '-', '~', ' ', 's', '>', 'o', ' ', 'z', 'Y',
    ' ', '!', 'c', 'L', 'o', 'Y', '|', 'S', '-', 'C', 'a', '<', '!', '-', 'R', '-',
    'o', 'x', '2', '3', '\'', 'u', 'P', '.', '.', '1', 'o', '>', ' ', ' ', ' ', '?',
    'A', 'A', 'A', 'A', 'A', 'A', 'A', 'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',
    'D', 'N', 'O', 'O', 'O', 'O', 'O', 'x', 'O', 'U', 'U', 'U', 'U', 'Y', 'P', 'S',
    'a', 'a', 'a', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',
    'o', 'n', 'o', 'o', 'o', 'o', 'o', '/', 'o', 'u', 'u', 'u', 'u', 'y', 'p', 'y',
};

// text_style -1 means the style number is looked up on the first store.
kelv_textctrl_lines::kelv_textctrl_lines()
    : line_height(0), control_width(1), control_height(1), text_colour(0xFFFFFF), text_attributes(0),
      text_code(0), text_style(-1), top_anchored(0), anchor_line(0), scroll_lock(0), column(0), at_start(1),
      word_wrap(1), last_line_width(0), widths_nonnegative(1), store(new kelv_text_store), wrapped_end(0),
      colour_flashes(nullptr)
{
    // Until set_glyph_widths runs, every width is 0, so last_line_width (0) never reaches
    // control_width (1) and nothing wraps.
    memset(glyph_widths, 0, sizeof(glyph_widths));
    clear_selection();
    // The first line record, so that get_last_line always names an existing line.
    new_line(0);
}

kelv_textctrl_lines::~kelv_textctrl_lines()
{
    // Flashes and their steps are plain heap lists owned by this object.
    free_flashes();
}

void kelv_textctrl_lines::set_glyph_widths(const int widths[256], int height)
{
    memcpy(glyph_widths, widths, sizeof(glyph_widths));
    // A single negative width turns off calc_break_position's four-at-a-time scan.
    widths_nonnegative = 1;
    for (int i = 0; i < 256; i++)
        if (widths[i] < 0)
            widths_nonnegative = 0;
    line_height = height;
    // The last line goes on growing with the new widths.
    uint64_t b = line_begin(get_last_line());
    last_line_width = piece_width(store->data() + b, wrapped_end - b);
}

void kelv_textctrl_lines::set_text_style(kelv_rgb c, int attributes, int colour_code)
{
    // The cached style number is dropped only on a real change, so repeating the same style skips
    // the lookup.
    if (c != text_colour || attributes != text_attributes || colour_code != text_code)
        text_style = -1;
    text_colour = c;
    text_attributes = attributes;
    text_code = colour_code;
}

int kelv_textctrl_lines::piece_width(const char* text, uint64_t len) const
{
    const unsigned char* t = (const unsigned char*)text;
    // Four separate sums let consecutive additions proceed independently; with len 6, bytes 0 to 3
    // go one to each sum and bytes 4 and 5 go to w0.
    int w0 = 0, w1 = 0, w2 = 0, w3 = 0;
    uint64_t i = 0;
    for (; i + 4 <= len; i += 4)
    {
        w0 += glyph_widths[t[i]];
        w1 += glyph_widths[t[i + 1]];
        w2 += glyph_widths[t[i + 2]];
        w3 += glyph_widths[t[i + 3]];
    }
    for (; i < len; i++)
        w0 += glyph_widths[t[i]];
    return w0 + w1 + w2 + w3;
}

// Whether text holds a TAB or a byte of 0x80 or more; eight bytes at a time.
static bool needs_expansion(const char* text, size_t len)
{
    // ones times a byte value repeats that byte in all eight lanes; highs picks the top bit of
    // each lane.
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= len; i += 8)
    {
        uint64_t v;
        memcpy(&v, text + i, 8);
        uint64_t tabs = v ^ (ones * '\t'); // a zero byte where there is a TAB
        // (x - ones) & ~x & highs is non-zero exactly when some byte of x is zero, that is when v
        // held a TAB; v & highs catches any byte of 0x80 or more.
        if ((v & highs) || ((tabs - ones) & ~tabs & highs))
            return true;
    }
    for (; i < len; i++)
    {
        unsigned char c = (unsigned char)text[i];
        if (c == '\t' || c >= 0x80)
            return true;
    }
    return false;
}

int64_t kelv_textctrl_lines::add_text(const char* text)
{
    if (!text)
        return -1;
    return add_text(text, strlen(text));
}

// Returns the store offset only when the bytes were stored exactly as given; -1 when nothing was
// stored, leading line feeds were dropped or the text was expanded, since then the offset would
// not match the caller's text.
int64_t kelv_textctrl_lines::add_text(const char* text, size_t len)
{
    bool as_given = true;
    // Only line feeds at the very start of the scroll-back are dropped; a call holding nothing but
    // line feeds still ends that state.
    if (at_start)
    {
        while (len && *text == '\n')
        {
            text++;
            len--;
            as_given = false;
        }
        at_start = 0;
    }
    if (!len)
        return -1;

    // Most text needs no change: no TAB to expand and no byte to replace.
    if (!needs_expansion(text, len))
    {
        const char* lf = (const char*)memrchr(text, '\n', len);
        const char* cr = (const char*)memrchr(text, '\r', len);
        const char* last_break = lf > cr ? lf : cr;
        // The column after the last line break: for "ab\ncd" (len 5, break at index 2) it is 5 - 2
        // - 1 = 2; with no break the column just grows by len.
        column = last_break ? (int)(text + len - last_break - 1) : column + (int)len;
        uint64_t at = store_chunk(text, len);
        return as_given ? (int64_t)at : -1;
    }

    // Runs of any length are kept whole: the expansion goes to a growable scratch.
    scratch.clear();
    for (size_t i = 0; i < len; i++)
    {
        unsigned char c = (unsigned char)text[i];
        if (c >= 0x80)
        {
            scratch.push_back(kelv_high_byte_replacement[c - 0x80]);
            column++;
        }
        else if (c == '\t')
        {
            // Tab stops fall every eight columns: from column 5 the target is 8 (three spaces),
            // from column 8 it is 16 (eight spaces).
            int target = (column / 8 + 1) * 8;
            while (column < target)
            {
                scratch.push_back(' ');
                column++;
            }
        }
        else if (c == '\n' || c == '\r')
        {
            // A carriage return is stored and resets the column, but wrap_to only splits lines at
            // line feeds.
            scratch.push_back((char)c);
            column = 0;
        }
        else
        {
            scratch.push_back((char)c);
            column++;
        }
    }

    store_chunk(scratch.data(), scratch.size());
    return -1;
}

uint64_t kelv_textctrl_lines::store_chunk(const char* text, size_t len)
{
    // Looked up lazily, here, so that style changes with no text in between cost nothing.
    if (text_style < 0)
        text_style = store->style_index(text_colour, text_attributes, text_code);
    uint64_t at = store->append(text, len, (uint32_t)text_style);
    // wrapped_end already covers the earlier bytes, so only the new ones are measured and wrapped.
    wrap_to(store->size());
    return at;
}

void kelv_textctrl_lines::new_line(uint64_t start)
{
    // A record holds the start offset; hard_bit is ORed in later if a line feed ends the line.
    line_records.push_back(start);
    last_line_width = 0;
}

// Each pass measures up to the next line feed (or to end), wraps if needed, then on a line feed
// marks the line hard and opens the next one after it; without one the last line stays open for
// the next append.
void kelv_textctrl_lines::wrap_to(uint64_t end)
{
    const char* text = store->data();
    while (wrapped_end < end)
    {
        const char* p = text + wrapped_end;
        const char* lf = (const char*)memchr(p, '\n', end - wrapped_end);
        const char* stop = lf ? lf : text + end;
        // A line feed right at wrapped_end adds no width, so the measuring step is skipped.
        if (stop > p)
        {
            last_line_width += piece_width(p, (uint64_t)(stop - p));
            wrapped_end = (uint64_t)(stop - text);
            if (word_wrap && last_line_width >= control_width)
                calc_break_position();
        }
        if (!lf)
            break;
        line_records.back() |= hard_bit;
        wrapped_end = (uint64_t)(lf - text) + 1;
        new_line(wrapped_end);
        // Unless scrolling is locked or the view is held at the top, the view follows the newest
        // line.
        if (!scroll_lock && !top_anchored)
            anchor_line = get_last_line();
    }
}

// Splits the open last line again and again until its width is below control_width, each split
// opening a new line record.
void kelv_textctrl_lines::calc_break_position()
{
    const unsigned char* text = (const unsigned char*)store->data();
    while (last_line_width >= control_width)
    {
        uint64_t first = line_begin(get_last_line());
        uint64_t end = wrapped_end;
        // The first character whose width makes the line reach the control's width.
        int total = 0;
        uint64_t k = first;
        // Four characters at a time while they stay below the width (widths never shrink
        // the sum, so none of them can be the one that reaches it).
        if (widths_nonnegative)
            for (; k + 4 <= end; k += 4)
            {
                int four = glyph_widths[text[k]] + glyph_widths[text[k + 1]] + glyph_widths[text[k + 2]] +
                           glyph_widths[text[k + 3]];
                if (total + four >= control_width)
                    break;
                total += four;
            }
        bool reached = false;
        for (; k < end; k++)
        {
            total += glyph_widths[text[k]];
            if (total >= control_width)
            {
                reached = true;
                break;
            }
        }
        // The measured bytes never reached the width, so there is no place to break.
        if (!reached)
            return;
        uint64_t reach = k;
        // Break after the last blank up to and including that character (the blank
        // stays on the upper line), else before that character.
        uint64_t brk = 0;
        bool found = false;
        // Searching from reach itself means a blank that is the reaching character goes on the
        // upper line: brk becomes reach + 1 and nothing is subtracted below.
        for (uint64_t j = reach + 1; j > first; j--)
            if (text[j - 1] == ' ' || text[j - 1] == '\t')
            {
                brk = j;
                found = true;
                break;
            }
        if (!found)
        {
            // Returning, rather than looping, keeps the while loop from running forever on a line
            // that cannot be split.
            if (reach == first)
                return; // even the first character is too wide: the line stays whole
            brk = reach;
        }
        // The upper line's width: what was summed up to the reaching character, less
        // the characters after the break.
        int upper = total;
        // Example with widths 10 and width 100: "hello world" reaches at index 9, the blank at 5
        // gives brk 6, and upper is 100 - 40 = 60, the width of "hello ".
        for (uint64_t j = brk; j <= reach; j++)
            upper -= glyph_widths[text[j]];
        int rest = last_line_width - upper;
        new_line(brk);
        last_line_width = rest;
        if (!scroll_lock && !top_anchored)
            anchor_line = get_last_line();
    }
}

void kelv_textctrl_lines::clear()
{
    // Line numbers are about to change, so the selection no longer refers to anything.
    clear_selection();
    column = 0;
    anchor_line = 0;
    at_start = 1;
    store->clear();
    // Style numbers belong to the store that was just emptied.
    text_style = -1;
    line_records.release();
    wrapped_end = 0;
    // Restores the single empty line the constructor starts with.
    new_line(0);
}

std::unique_ptr<kelv_text_store> kelv_textctrl_lines::take_store()
{
    // A fresh store is swapped in first, so clear below empties only the new, empty store; the
    // caller owns the old text.
    std::unique_ptr<kelv_text_store> old(new kelv_text_store);
    old.swap(store);
    // The old text is no longer here: forget it as clear does, without freeing it.
    clear();
    return old;
}

// Rebuilds every line record from the stored text, for example after control_width changes; the
// selection and anchor refer to old line numbers and are reset.
void kelv_textctrl_lines::rewrap()
{
    clear_selection();
    anchor_line = 0;
    // The lines follow from the stored text alone (its line feeds and the width), so
    // they are placed afresh from the start.
    line_records.release();
    wrapped_end = 0;
    new_line(0);
    wrap_to(store->size());
}

int kelv_textctrl_lines::line_length(int i) const
{
    // Out-of-range lines have length 0.
    if (!line_exists(i))
        return 0;
    return (int)(line_end(i) - line_begin(i));
}

int kelv_textctrl_lines::line_width(int i) const
{
    if (!line_exists(i))
        return 0;
    uint64_t b = line_begin(i);
    return piece_width(store->data() + b, line_end(i) - b);
}

void kelv_textctrl_lines::line_text(int i, std::string& out) const
{
    if (!line_exists(i))
        return;
    uint64_t b = line_begin(i);
    out.append(store->data() + b, line_end(i) - b);
}

char kelv_textctrl_lines::get_char_from_line_and_offset(int line, int offset) const
{
    if (!line_exists(line))
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in get_char_from_line_and_offset(), null line %d.\n", line);
        // 'x' is returned for any line or offset outside the text.
        return 'x';
    }
    int length = line_length(line);
    if (offset >= 0 && offset < length)
        return store->data()[line_begin(line) + offset];
    if (kelv_debug_level > 1)
        kelv_client_debug_printf(
            "Error in get_char_from_line_and_offset(), remaining offset was %d for line %d.\n",
            offset - length, line);
    return 'x';
}

int kelv_textctrl_lines::get_visible_line_count() const
{
    if (line_height <= 0)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in kelv_textctrl::get_visible_line_count(), font height %d.\n",
                                     line_height);
        // A fallback line count while no line height is known.
        return 20;
    }
    int n = control_height / line_height;
    return n < 1 ? 1 : n;
}

// The limit is last line plus visible lines when bottom-anchored, because anchor_line then names
// the bottom row of the view.
void kelv_textctrl_lines::set_anchor_line(int n)
{
    if (n < 0)
        n = 0;
    int limit = get_last_line();
    if (!top_anchored)
        limit += get_visible_line_count();
    if (n > limit)
        n = limit;
    anchor_line = n;
}

int kelv_textctrl_lines::scroll_to(int n)
{
    // In bottom-anchored mode n is a top line turned into a bottom one: with 10 visible lines,
    // scroll_to(5) gives anchor 15.
    if (!top_anchored)
        n += get_visible_line_count();
    set_anchor_line(n);
    return n;
}

void kelv_textctrl_lines::get_scroll_range(int* position, int* range, int* visible) const
{
    // Bottom-anchored, the reported position is the top line: anchor 15 with 10 visible gives
    // position 5.
    int v = get_visible_line_count();
    *visible = v;
    if (top_anchored)
    {
        *position = anchor_line;
        *range = get_last_line() + v + 1;
    }
    else
    {
        *position = anchor_line - v;
        *range = get_last_line();
    }
}

void kelv_textctrl_lines::translate_xy_to_line_and_offset(int x, int y, int* line, int* offset) const
{
    int h = line_height;
    if (h <= 0)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf(
                "Error in kelv_textctrl::translate_xy_to_line_and_offset(), font height %d.\n", h);
        *line = 0;
        *offset = 0;
        return;
    }
    int base_line, base_y;
    // Top-anchored, anchor_line is drawn at y 0; otherwise it is drawn on the bottom row,
    // control_height - h.
    if (top_anchored)
    {
        base_line = anchor_line < 0 ? 0 : anchor_line;
        base_y = 0;
    }
    else
    {
        base_line = anchor_line;
        base_y = control_height - h;
    }
    // Floor division, also above the first line (negative y).
    int d = y - base_y;
    // With h 10: d -1 gives -1 and d -11 gives -2, where plain integer division would round -1 up
    // to 0.
    int q = d >= 0 ? d / h : -((-d + h - 1) / h);
    int l = base_line + q;
    if (l > get_last_line())
        l = get_last_line();
    if (l < 0)
        l = 0;
    *line = l;
    *offset = 0;
    if (!line_exists(l))
    {
        if (l != 0 && kelv_debug_level > 1)
            kelv_client_debug_printf("Error in kelv_textctrl::translate_xy_to_line_and_offset(), null line %d\n", l);
        return;
    }
    if (x < 0)
        x = 0;
    int total = 0;
    const unsigned char* text = (const unsigned char*)store->data() + line_begin(l);
    int length = line_length(l);
    // The offset is the first character whose running width reaches x; an x past the line's width
    // gives its length.
    for (int index = 0; index < length; index++)
    {
        total += glyph_widths[text[index]];
        if (total >= x)
        {
            *offset = index;
            return;
        }
    }
    *offset = length;
}

void kelv_textctrl_lines::clear_selection()
{
    selection_shown = 0;
    selection_start_line = selection_start_offset = selection_end_line = selection_end_offset = 0;
    drag_anchor_line = drag_anchor_offset = drag_point_line = drag_point_offset = 0;
}

void kelv_textctrl_lines::update_selection_range()
{
    // Orders the two ends of a drag, so that start comes first whether the drag went up or down.
    bool anchor_first = drag_anchor_line < drag_point_line ||
                        (drag_anchor_line == drag_point_line && drag_anchor_offset < drag_point_offset);
    if (anchor_first)
    {
        selection_start_line = drag_anchor_line;
        selection_start_offset = drag_anchor_offset;
        selection_end_line = drag_point_line;
        selection_end_offset = drag_point_offset;
    }
    else
    {
        selection_start_line = drag_point_line;
        selection_start_offset = drag_point_offset;
        selection_end_line = drag_anchor_line;
        selection_end_offset = drag_anchor_offset;
    }
}

// The end offset is inclusive; a line feed goes between lines only where a line feed ended them,
// so wrapped lines join back up. Returns 0 on a missing line, possibly after appending earlier
// lines.
int kelv_textctrl_lines::selection_text(std::string& out) const
{
    std::string line;
    for (int l = selection_start_line; l <= selection_end_line; l++)
    {
        if (!line_exists(l))
        {
            if (kelv_debug_level > 1)
                kelv_client_debug_printf("Error in copy_selection_to_clipboard(), line %d NULL.\n", l);
            return 0;
        }
        line.clear();
        line_text(l, line);
        int from = l == selection_start_line ? selection_start_offset : 0;
        // Middle lines and the first line are taken to their last byte.
        int to = l == selection_end_line ? selection_end_offset : (int)line.size() - 1;
        if (from < 0)
            from = 0;
        if (to > (int)line.size() - 1)
            to = (int)line.size() - 1;
        if (to >= from)
            out.append(line, from, to - from + 1);
        if (l != selection_end_line && line_hard_end(l))
            out.push_back('\n');
    }
    return 1;
}

int kelv_textctrl_lines::find_url(int line, int offset, std::string& url, int* first_line,
                                  int* first_offset, int* last_line, int* last_offset) const
{
    if (!line_exists(line))
    {
        if (line != 0 && kelv_debug_level > 1)
            kelv_client_debug_printf("Error in url_clicked_on(), null line %d.\n", line);
        return 0;
    }
    // An address wrapped over several display lines is one address: join the lines
    // that were ended by wrapping (a few each way is plenty for a link).
    enum { max_join = 8 };
    int from = line;
    // Walks back over lines that ended by wrapping, at most max_join of them.
    while (from > 0 && line > from - max_join && !line_hard_end(from - 1))
        from--;
    int to = line;
    while (to < get_last_line() && to < line + max_join && !line_hard_end(to))
        to++;
    std::string joined;
    std::vector<int> starts;
    int pos = 0;
    for (int l = from; l <= to; l++)
    {
        starts.push_back((int)joined.size());
        if (l == line)
            pos = (int)joined.size() + offset;
        line_text(l, joined);
    }
    // The window is keep bytes around pos, shifted back when it would pass the end; entries of
    // starts may become negative, which locate allows.
    if (joined.size() >= (size_t)kelv_text_buffer::max_length)
    {
        // The recogniser works on one text buffer: keep a window around the click.
        int keep = kelv_text_buffer::max_length - 1;
        int cut = pos - keep / 2;
        if (cut < 0)
            cut = 0;
        if (cut + keep > (int)joined.size())
            cut = (int)joined.size() - keep;
        joined = joined.substr(cut, keep);
        pos -= cut;
        for (int& s : starts)
            s -= cut;
    }
    kelv_text_buffer out;
    int first = 0, last = 0;
    if (!find_url_at_position(out, joined.c_str(), pos, &first, &last))
        return 0;
    url.assign(out.c_str());
    // Maps an index in joined back to a line: with starts {0, 40, 80}, index 95 gives the third
    // line, offset 15.
    auto locate = [&](int index, int* l_out, int* o_out) {
        int l = (int)starts.size() - 1;
        while (l > 0 && starts[l] > index)
            l--;
        *l_out = from + l;
        *o_out = index - starts[l];
    };
    locate(first, first_line, first_offset);
    locate(last, last_line, last_offset);
    return 1;
}

// Reads the first six hex digits, either case, ignoring the rest: "ff8000" gives 0xFF8000; a short
// or non-hex string gives 0.
kelv_rgb kelv_textctrl_lines::GetColorFromHexString(const char* text)
{
    if (!text || strlen(text) < 6)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_textctrl::GetColorFromHexString() - string too short.\n");
        return 0;
    }
    kelv_rgb value = 0;
    for (int i = 0; i < 6; i++)
    {
        char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
        {
            if (kelv_debug_level > 1)
                kelv_client_debug_printf("kelv_textctrl::GetColorFromHexString() - string doesn't appear to be hex.\n");
            return 0;
        }
        value = (value << 4) | (kelv_rgb)d;
    }
    return value;
}

static int clamp_flash_duration(int d)
{
    if (d > kelv_textctrl_lines::max_flash_duration)
        return kelv_textctrl_lines::max_flash_duration;
    if (d < -kelv_textctrl_lines::max_flash_duration)
        return -kelv_textctrl_lines::max_flash_duration;
    return d;
}

// Parses a start colour, then colour and duration pairs; each step lasts duration + 1 ticks, and
// the total is returned. "000000 ffffff 10 ff0000 5" gives 11 + 6 = 17. A bad first duration adds
// no flash; a bad later pair ends parsing but keeps the steps so far.
int kelv_textctrl_lines::parse_colorflash(const char* text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n')
        text++;
    const char* w2 = *text ? next_arg(text) : nullptr;
    const char* w3 = w2 ? next_arg(w2) : nullptr;
    // A missing or bad start colour becomes 0.
    kelv_rgb from = GetColorFromHexString(*text ? text : nullptr);
    kelv_rgb to = GetColorFromHexString(w2);
    int duration = 0;
    if (!w3 || !parse_int_strict(w3, &duration))
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_textctrl::parse_colorflash() - bad duration.\n");
        return 0;
    }
    duration = clamp_flash_duration(duration);
    kelv_colour_flash* flash = new kelv_colour_flash;
    flash->current = from;
    flash->next = colour_flashes;
    colour_flashes = flash;
    kelv_colour_flash_step* step = new kelv_colour_flash_step{to, duration, 0, nullptr};
    flash->first = step;
    kelv_colour_flash_step** tail = &step->next;
    long total = duration + 1;

    const char* w = next_arg(w3);
    while (w)
    {
        kelv_rgb colour = GetColorFromHexString(w);
        const char* dw = next_arg(w);
        int d = 0;
        if (!dw || !parse_int_strict(dw, &d))
        {
            if (kelv_debug_level > 1)
                kelv_client_debug_printf("kelv_textctrl::parse_colorflash() - bad subsequent duration.\n");
            break;
        }
        d = clamp_flash_duration(d);
        kelv_colour_flash_step* s = new kelv_colour_flash_step{colour, d, 0, nullptr};
        *tail = s;
        tail = &s->next;
        total += d + 1;
        w = next_arg(dw);
    }
    // A flash always gets at least one tick, so negative durations cannot leave the
    // blink counter below zero.
    if (total < 1)
        total = 1;
    if (total > 1000000)
        total = 1000000;
    return (int)total;
}

// Moves linearly from current to target as e goes from 0 to d: current 0, target 255, d 10, e 5
// gives 1275 / 10 = 127.
static int blend_component(int current, int target, int d, int e)
{
    return (int)(((int64_t)(d - e) * current + (int64_t)e * target) / d);
}

// One tick: each flash gives the colour of its first step, the channels of all flashes are
// combined by their maximum, and each step advances. A step shows e = 0 through d, so d + 1 ticks,
// matching parse_colorflash's total; a negative duration shows the current colour for one tick.
// Returns normal_background when no flash is running.
kelv_rgb kelv_textctrl_lines::current_flash_colour(kelv_rgb normal_background)
{
    int red = -1, green = -1, blue = -1;
    kelv_colour_flash** link = &colour_flashes;
    while (*link)
    {
        kelv_colour_flash* flash = *link;
        kelv_colour_flash_step* step = flash->first;
        // A flash whose steps are all used is unlinked; link stays put because it now points at
        // the next flash.
        if (!step)
        {
            *link = flash->next;
            delete flash;
            continue;
        }
        int d = step->duration, e = step->elapsed;
        int r, g, b;
        if (d == 0)
        {
            // A step without duration jumps straight to its target.
            r = (step->target >> 16) & 255;
            g = (step->target >> 8) & 255;
            b = step->target & 255;
        }
        else
        {
            r = blend_component((flash->current >> 16) & 255, (step->target >> 16) & 255, d, e);
            g = blend_component((flash->current >> 8) & 255, (step->target >> 8) & 255, d, e);
            b = blend_component(flash->current & 255, step->target & 255, d, e);
        }
        if (r > red)
            red = r;
        if (g > green)
            green = g;
        if (b > blue)
            blue = b;
        if (e < d)
            step->elapsed++;
        else
        {
            // The next step blends from this step's target.
            flash->current = step->target;
            flash->first = step->next;
            delete step;
        }
        link = &flash->next;
    }
    if (red < 0)
        return normal_background;
    return ((kelv_rgb)red << 16) | ((kelv_rgb)green << 8) | (kelv_rgb)blue;
}

void kelv_textctrl_lines::free_flashes()
{
    while (colour_flashes)
    {
        kelv_colour_flash* flash = colour_flashes;
        colour_flashes = flash->next;
        while (flash->first)
        {
            kelv_colour_flash_step* s = flash->first;
            flash->first = s->next;
            delete s;
        }
        delete flash;
    }
}

size_t kelv_textctrl_lines::bytes_used() const
{
    return store->bytes_held() + line_records.bytes_held();
}
