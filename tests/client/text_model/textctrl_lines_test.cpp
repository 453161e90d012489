// The scroll-back's text model: wrapping, TAB expansion, the view's anchor, clear and
// rewrap, selection copies, links over wrapped lines and the colour flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/text_model/ansi_parser.h"
#include "client/text_model/textctrl_lines.h"

namespace
{

// Every printable glyph 10 pixels wide, lines 10 pixels high.
struct lines_fixture
{
    kelv_textctrl_lines m;
    explicit lines_fixture(int width, int height = 100)
    {
        int widths[256] = {0};
        for (int c = 32; c < 127; c++)
            widths[c] = 10;
        m.set_glyph_widths(widths, 10);
        m.set_size(width, height);
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (int i = 0; i <= m.get_last_line(); i++)
        {
            std::string s;
            m.line_text(i, s);
            out.push_back(s);
        }
        return out;
    }
    // The stored text read back through the display lines: hard ends become line feeds.
    std::string joined() const
    {
        std::string out;
        for (int i = 0; i <= m.get_last_line(); i++)
        {
            m.line_text(i, out);
            if (m.line_hard_end(i))
                out.push_back('\n');
        }
        return out;
    }
};

typedef std::vector<std::string> lines_t;

TEST(textctrl_lines, wraps_at_word_boundaries_and_at_width)
{
    struct
    {
        int width;
        std::vector<std::string> adds;
        lines_t expected;
    } cases[] = {
        {100, {"aaaa bbbbbbbb"}, {"aaaa ", "bbbbbbbb"}},
        {100, {"abcdefghijklmno"}, {"abcdefghi", "jklmno"}},
        {5, {"abcdefghijklmnopq"}, {"abcdefghijklmnopq"}},
        // the break falls inside an earlier chunk of the line
        {100, {"aa bb", "cccccc"}, {"aa ", "bbcccccc"}},
        // a blank that reaches the width stays on the upper line
        {100, {"aaaaaaaaa bbb"}, {"aaaaaaaaa ", "bbb"}},
        // long text wraps over several lines in one go
        {50, {"abcdefghijklmnopqrstu"}, {"abcd", "efgh", "ijkl", "mnop", "qrst", "u"}},
        {100, {"one\ntwo\n"}, {"one", "two", ""}},
        {100, {"aaaaaaaaaaaa\nb"}, {"aaaaaaaaa", "aaa", "b"}},
    };
    for (auto& c : cases)
    {
        lines_fixture f(c.width);
        for (auto& a : c.adds)
            f.m.add_text(a.c_str());
        EXPECT_EQ(f.lines(), c.expected) << "width " << c.width << " first text " << c.adds[0];
    }
}

TEST(textctrl_lines, expands_tabs_maps_high_bytes_and_skips_leading_line_feeds)
{
    struct
    {
        std::vector<std::string> adds;
        lines_t expected;
    } cases[] = {
        {{"a\tb"}, {"a       b"}},
        {{"abcdefgh\tx"}, {"abcdefgh        x"}},
        {{"abc\n\tx"}, {"abc", "        x"}},
        // the column carries over between calls
        {{"abc", "\tx"}, {"abc     x"}},
        // a carriage return stays in the text and starts the column again
        {{"abcdef\rgh", "\tx"}, {"abcdef\rgh      x"}},
        {{"\xe9\x85"}, {"e-"}},
        {{"\n\nword\nnext"}, {"word", "next"}},
        {{"", "\nword"}, {"", "word"}},
    };
    for (auto& c : cases)
    {
        lines_fixture f(100000);
        for (auto& a : c.adds)
            f.m.add_text(a.c_str());
        EXPECT_EQ(f.lines(), c.expected) << c.adds[0];
    }
}

TEST(textctrl_lines, keeps_long_texts_whole)
{
    lines_fixture f(100000000);
    std::string big(7000, 'q');
    f.m.add_text(big.c_str());
    EXPECT_EQ(f.joined(), big);

    lines_fixture g(1000);
    std::string words;
    for (int i = 0; i < 3000; i++)
        words += "word ";
    g.m.add_text(words.c_str());
    EXPECT_EQ(g.joined(), words);
    EXPECT_GT(g.m.get_last_line(), 100);
}

TEST(textctrl_lines, anchor_follows_the_last_line_unless_scroll_lock_holds_it)
{
    lines_fixture f(1000, 50); // five visible lines
    for (int i = 0; i < 20; i++)
        f.m.add_text("line\n");
    EXPECT_EQ(f.m.get_anchor_line(), 20);
    int pos, range, visible;
    f.m.get_scroll_range(&pos, &range, &visible);
    EXPECT_EQ(visible, 5);
    EXPECT_EQ(pos, 15);
    EXPECT_EQ(range, 20);

    f.m.set_scroll_lock(1);
    f.m.set_anchor_line(8);
    for (int i = 0; i < 20; i++)
        f.m.add_text("more text that wraps over the width of the control\n");
    EXPECT_EQ(f.m.get_anchor_line(), 8);

    f.m.set_scroll_lock(0);
    f.m.add_text("x\n");
    EXPECT_EQ(f.m.get_anchor_line(), f.m.get_last_line());

    // set_anchor_line clamps to 0 and to the last line plus a view
    f.m.set_anchor_line(-4);
    EXPECT_EQ(f.m.get_anchor_line(), 0);
    f.m.set_anchor_line(1 << 30);
    EXPECT_EQ(f.m.get_anchor_line(), f.m.get_last_line() + 5);
    EXPECT_EQ(f.m.scroll_to(3), 8);

    lines_fixture top(1000, 50);
    top.m.set_top_anchored(1);
    for (int i = 0; i < 20; i++)
        top.m.add_text("line\n");
    EXPECT_EQ(top.m.get_anchor_line(), 0);
    top.m.get_scroll_range(&pos, &range, &visible);
    EXPECT_EQ(range, 20 + 5 + 1);
}

TEST(textctrl_lines, clear_and_rewrap_reset_hard_ends)
{
    lines_fixture f(100);
    f.m.add_text("a\nb\nc\nd\n");
    f.m.clear();
    EXPECT_EQ(f.m.get_last_line(), 0);
    f.m.add_text("\nabcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(f.lines(), (lines_t{"abcdefghi", "jklmnopqr", "stuvwxyz"}));
    // a copy of all of it holds no line feeds: the lines were ended by wrapping
    f.m.drag_anchor_line = 0;
    f.m.drag_anchor_offset = 0;
    f.m.drag_point_line = 2;
    f.m.drag_point_offset = 7;
    f.m.update_selection_range();
    std::string copy;
    ASSERT_EQ(f.m.selection_text(copy), 1);
    EXPECT_EQ(copy, "abcdefghijklmnopqrstuvwxyz");

    // rewrap at another width gives the same text and again no stray line ends
    lines_fixture g(100);
    g.m.add_text("one two three\nfour five six seven eight nine ten\n\televen");
    std::string before = g.joined();
    for (int width : {35, 1000, 70, 100})
    {
        g.m.set_size(width, 100);
        g.m.rewrap();
        EXPECT_EQ(g.joined(), before) << width;
    }
    g.m.set_size(35, 100);
    g.m.rewrap();
    g.m.set_size(1000, 100);
    g.m.rewrap();
    EXPECT_EQ(g.lines(), (lines_t{"one two three", "four five six seven eight nine ten", "        eleven"}));
}

TEST(textctrl_lines, selection_copies_exact_text)
{
    lines_fixture f(100000);
    f.m.add_text("abcdefg\nhijklmn\nopq");
    struct
    {
        int l1, o1, l2, o2;
        std::string expected;
    } cases[] = {
        {0, 2, 0, 4, "cde"},
        {0, 5, 1, 1, "fg\nhi"},
        {1, 1, 0, 5, "fg\nhi"}, // dragged backwards
        {0, 0, 2, 2, "abcdefg\nhijklmn\nopq"},
        {0, 6, 0, 7, "g"},      // one past the end stops at the line's end
        {2, 0, 2, 40, "opq"},
    };
    for (auto& c : cases)
    {
        f.m.drag_anchor_line = c.l1;
        f.m.drag_anchor_offset = c.o1;
        f.m.drag_point_line = c.l2;
        f.m.drag_point_offset = c.o2;
        f.m.update_selection_range();
        std::string copy;
        ASSERT_EQ(f.m.selection_text(copy), 1);
        EXPECT_EQ(copy, c.expected);
    }
}

TEST(textctrl_lines, translates_positions_to_lines_and_offsets)
{
    lines_fixture f(1000, 50); // bottom anchored: the last line at y 40..49
    f.m.add_text("l0\nl1\nl2\nl3\nline four");
    int line, offset;
    f.m.translate_xy_to_line_and_offset(0, 45, &line, &offset);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(offset, 0);
    f.m.translate_xy_to_line_and_offset(25, 45, &line, &offset);
    EXPECT_EQ(offset, 2);
    f.m.translate_xy_to_line_and_offset(500, 35, &line, &offset);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(offset, 2); // past the end
    f.m.translate_xy_to_line_and_offset(5, -1, &line, &offset);
    EXPECT_EQ(line, 0); // above the top is the line above, clamped at 0
    f.m.translate_xy_to_line_and_offset(5, 1000, &line, &offset);
    EXPECT_EQ(line, 4);
}

TEST(textctrl_lines, link_wrapped_over_two_lines_is_found_whole)
{
    lines_fixture f(300); // 30 characters a line: the address breaks after "very"
    f.m.add_text("see:http://example.com/a/very/long/path now\n");
    ASSERT_EQ(f.lines()[0], "see:http://example.com/a/very");
    std::string url;
    int l1, o1, l2, o2;
    // click on the second display line, inside the address
    ASSERT_EQ(f.m.find_url(1, 3, url, &l1, &o1, &l2, &o2), 1);
    EXPECT_EQ(url, "http://example.com/a/very/long/path");
    EXPECT_EQ(l1, 0);
    EXPECT_EQ(o1, 4);
    EXPECT_EQ(l2, 1);
    EXPECT_EQ(o2, 9);
    // and on the first line
    std::string again;
    ASSERT_EQ(f.m.find_url(0, 6, again, &l1, &o1, &l2, &o2), 1);
    EXPECT_EQ(again, url);
    // the selection of the link copies it whole
    f.m.drag_anchor_line = l1;
    f.m.drag_anchor_offset = o1;
    f.m.drag_point_line = l2;
    f.m.drag_point_offset = o2;
    f.m.update_selection_range();
    std::string copy;
    ASSERT_EQ(f.m.selection_text(copy), 1);
    EXPECT_EQ(copy, url);
    // not across a hard line end
    lines_fixture g(1000);
    g.m.add_text("http://example.com/a\nb/c\n");
    ASSERT_EQ(g.m.find_url(0, 3, url, &l1, &o1, &l2, &o2), 1);
    EXPECT_EQ(url, "http://example.com/a");
    EXPECT_EQ(g.m.find_url(1, 1, url, &l1, &o1, &l2, &o2), 0);
}

TEST(textctrl_lines, line_table_grows_past_its_first_block)
{
    lines_fixture f(100000);
    std::string text;
    for (int i = 0; i < 70000; i++)
        text += std::to_string(i) + "\n";
    f.m.add_text(text.c_str());
    EXPECT_EQ(f.m.get_last_line(), 70000);
    std::string s;
    f.m.line_text(65536, s);
    EXPECT_EQ(s, "65536");
    s.clear();
    f.m.line_text(3, s);
    EXPECT_EQ(s, "3");
}

// The colour flash: each call of current_flash_colour is one animation tick.
TEST(textctrl_lines, colour_flash_fades_and_ends_on_the_normal_background)
{
    lines_fixture f(100);
    const kelv_rgb normal = 0x000010;
    EXPECT_EQ(f.m.parse_colorflash("ff0000 000000 10"), 11);
    std::vector<kelv_rgb> seen;
    for (int i = 0; i < 12; i++)
        seen.push_back(f.m.current_flash_colour(normal));
    EXPECT_EQ(seen[0], 0xff0000u);
    EXPECT_EQ(seen[1], (kelv_rgb)((255 * 9 / 10) << 16));
    EXPECT_EQ(seen[10], 0x000000u);
    EXPECT_EQ(seen[11], normal);
    EXPECT_FALSE(f.m.flashes_running());

    struct
    {
        const char* text;
        int total;               // 0: refused
        std::vector<kelv_rgb> colours;
    } cases[] = {
        {"ff0000 00ff00", 0, {normal}},
        {"ff0000 00ff00 x", 0, {normal}},
        // a step of no duration jumps to its target
        {"ff0000 00ff00 0", 1, {0x00ff00, normal}},
        // a negative step shows its start colour once
        {"ff0000 00ff00 -5", 1, {0xff0000, normal}},
        // a five-character colour word is black; six hex digits followed by letters count
        {"ff000 0000ffzz 1", 2, {0x000000, 0x0000ff, normal}},
        // further pairs; a bad later duration ends the list
        {"000000 ffffff 1 0000ff 1 00ff00", 4, {0x000000, 0xffffff, 0xffffff, 0x0000ff, normal}},
    };
    for (auto& c : cases)
    {
        lines_fixture g(100);
        EXPECT_EQ(g.m.parse_colorflash(c.text), c.total) << c.text;
        for (size_t i = 0; i < c.colours.size(); i++)
            EXPECT_EQ(g.m.current_flash_colour(normal), c.colours[i]) << c.text << " tick " << i;
    }

    // a huge duration is clamped and blends without overflow
    lines_fixture h(100);
    EXPECT_EQ(h.m.parse_colorflash("ffffff 000000 2147483647"), kelv_textctrl_lines::max_flash_duration + 1);
    EXPECT_EQ(h.m.current_flash_colour(normal), 0xffffffu);
    EXPECT_EQ(h.m.current_flash_colour(normal), 0xfefefeu);

    // two overlapping flashes show the larger component of each
    lines_fixture o(100);
    o.m.parse_colorflash("ff0000 ff0000 5");
    o.m.parse_colorflash("0000ff 0000ff 5");
    EXPECT_EQ(o.m.current_flash_colour(normal), 0xff00ffu);
}

} // namespace

// A rewrap after the glyph widths changed gives the same lines as adding the text anew
// with the new widths, colours included; with unchanged widths it changes nothing.
TEST(textctrl_lines, rewrap_after_a_font_change_matches_a_fresh_wrap)
{
    const char* adds[] = {"the quick brown fox ", "jumps over\tthe lazy dog\n", "x", "yyyyyyyyyyyyyyyyyyyyyyyyy zz\n",
                          "\n", "short\n", "a b c d e f g h i j k l m n o p"};
    auto fill = [&](lines_fixture& f) {
        kelv_rgb colour = 0x112233;
        for (const char* a : adds)
        {
            f.m.set_text_colour(colour);
            f.m.add_text(a);
            colour += 0x010101;
        }
    };
    auto pieces = [](const kelv_textctrl_lines& m) {
        std::vector<std::string> out;
        for (int i = 0; i <= m.get_last_line(); i++)
        {
            std::string line = m.line_hard_end(i) ? "H:" : "S:";
            for (int p = m.line_piece_begin(i); p < m.line_piece_end(i); p++)
                line += std::to_string(m.piece(p).colour) + "/";
            std::string text;
            m.line_text(i, text);
            out.push_back(line + text);
        }
        return out;
    };

    lines_fixture before(120);
    fill(before);
    std::vector<std::string> unchanged = pieces(before.m);
    before.m.rewrap();
    EXPECT_EQ(pieces(before.m), unchanged);

    int wide[256] = {0};
    for (int c = 32; c < 127; c++)
        wide[c] = (c % 3) + 12;
    before.m.set_glyph_widths(wide, 10);
    before.m.rewrap();

    lines_fixture fresh(120);
    fresh.m.set_glyph_widths(wide, 10);
    fill(fresh);
    EXPECT_EQ(pieces(before.m), pieces(fresh.m));
    EXPECT_EQ(before.joined(), fresh.joined());
}

namespace
{
// A display without a window, wired as the real one: the text store holds the text once
// and the render list refers to it where it can.
struct stored_display : kelv_ansi_parser
{
    lines_fixture f;
    explicit stored_display(int width) : f(width) {}
    stored_text control_add_stored_text(const char* text, size_t len) override
    {
        int64_t at = f.m.add_text(text, len);
        if (at < 0)
            return stored_text{nullptr, 0};
        return stored_text{&f.m.text_store(), (uint64_t)at};
    }
    void control_set_style(uint32_t rgb, int attributes, int code) override { f.m.set_text_style(rgb, attributes, code); }
    void feed(const std::string& s) { display_socket_data(s.data(), (int)s.size()); }
};

// The render list character by character: "text|colour|attributes|code" of every run,
// neighbours of one colour joined, so that only what the saved log shows is compared.
std::vector<std::string> runs_of(kelv_ansi_parser& p)
{
    p.render.flush_if_pending();
    std::vector<std::string> out;
    std::string text;
    std::string key;
    for (size_t i = 0; i < p.render.node_count(); i++)
    {
        kelv_render_list r = p.render.node(i);
        std::string k = std::to_string(r.colour) + "|" + std::to_string(r.attributes) + "|" + std::to_string(r.colour_code);
        if (k != key && !text.empty())
        {
            out.push_back(text + "|" + key);
            text.clear();
        }
        key = k;
        text.append(r.text, r.length);
    }
    if (!text.empty())
        out.push_back(text + "|" + key);
    return out;
}

// Colour runs shown on each display line: "colour:text" per run.
std::vector<std::string> coloured_lines(const kelv_textctrl_lines& m)
{
    std::vector<std::string> out;
    const kelv_text_store& s = m.text_store();
    for (int i = 0; i <= m.get_last_line(); i++)
    {
        std::string line = m.line_hard_end(i) ? "H" : "S";
        for (int p = m.line_piece_begin(i); p < m.line_piece_end(i); p++)
        {
            uint64_t from = std::max<uint64_t>(s.run_start(p), m.line_begin(i));
            uint64_t to = std::min<uint64_t>(s.run_end(p), m.line_end(i));
            line += " " + std::to_string(m.piece(p).colour) + ":" + std::string(s.data() + from, to - from);
        }
        out.push_back(line);
    }
    return out;
}
} // namespace

// The render list read back from the text store is the one a list of its own copies
// makes: colours, attributes and codes, TAB runs (kept apart, as the store expands
// them), a code change alone, a reset, and a run far longer than the list's own pieces.
TEST(text_store, render_list_read_from_the_store_is_the_one_it_would_keep)
{
    const std::string esc = "\x1b[";
    std::string long_run(200000, 'L');
    for (size_t i = 7; i < long_run.size(); i += 9)
        long_run[i] = ' ';
    const std::vector<std::string> streams = {
        "\n\nplain " + esc + "31mred" + esc + "1m bright red\r\n" + esc + "0mdefault" + esc + "37mwhite\n",
        esc + "32mgreen\tafter tab" + esc + "33m yel\xe9low\n" + esc + "2m" + esc + "34mdim blue " + esc + "7mrev\n",
        esc + "36m" + long_run + "\n" + esc + "35mtail",
        std::string("before reset") + esc[0] + "c" + "after\n",
    };
    for (const std::string& stream : streams)
    {
        kelv_ansi_parser copies;
        copies.reset_colours();
        stored_display shared(120);
        shared.reset_colours();
        // in pieces, as reads arrive
        for (size_t at = 0; at < stream.size(); at += 37)
        {
            std::string piece = stream.substr(at, 37);
            copies.display_socket_data(piece.data(), (int)piece.size());
            shared.feed(piece);
        }
        EXPECT_EQ(runs_of(shared), runs_of(copies)) << stream.substr(0, 40);
        // the text is held once: the list keeps no copy of the long run, and hands it
        // out in pieces no longer than its own runs'
        EXPECT_LT(shared.render.bytes_used(), long_run.size() / 2);
        for (size_t i = 0; i < shared.render.node_count(); i++)
            EXPECT_LE(shared.render.node(i).length, (uint32_t)kelv_render_runs::max_pending);
        // and again after more text of the last colour
        copies.add_text("more\n");
        shared.add_text("more\n");
        EXPECT_EQ(runs_of(shared), runs_of(copies)) << stream.substr(0, 40);
    }
}

// Colours that change inside a word, a line longer than many display lines, and a
// rewrap at other widths: the lines and their colours are those of a fresh wrap.
TEST(text_store, colour_changes_mid_word_and_rewraps_match_a_fresh_wrap)
{
    const std::string esc = "\x1b[";
    std::string stream = "ab" + esc + "31mcd" + esc + "32me fg" + esc + "33mhi jklmnop" + esc + "34mqrstu\n" +
                         esc + "35m" + std::string(5000, 'x') + esc + "36m y z\n";
    stored_display d(60);
    d.feed(stream);
    // at 60 pixels (the sixth glyph reaches the edge): "abcde " in three colours, then
    // "fghi " whose word changes colour in the middle
    std::vector<std::string> lines = coloured_lines(d.f.m);
    ASSERT_GE(lines.size(), 3u);
    std::string red = std::to_string(kelv_ansi_lookup(0x31, 0, nullptr));
    std::string green = std::to_string(kelv_ansi_lookup(0x32, 0, nullptr));
    std::string yellow = std::to_string(kelv_ansi_lookup(0x33, 0, nullptr));
    std::string white = std::to_string(d.f.m.piece(0).colour);
    EXPECT_EQ(lines[0], "S " + white + ":ab " + red + ":cd " + green + ":e ");
    EXPECT_EQ(lines[1], "S " + green + ":fg " + yellow + ":hi ");

    for (int width : {45, 1000, 3, 60})
    {
        d.f.m.set_size(width, 100);
        d.f.m.rewrap();
        stored_display fresh(width);
        fresh.feed(stream);
        EXPECT_EQ(coloured_lines(d.f.m), coloured_lines(fresh.f.m)) << width;
        EXPECT_EQ(d.f.joined(), fresh.f.joined()) << width;
    }
    // the 5000-character line comes back whole through the lines
    std::string all = d.f.joined();
    EXPECT_NE(all.find(std::string(5000, 'x') + " y z\n"), std::string::npos);
}

// Handing the store over keeps its text readable for whoever took it, while the lines
// start again empty.
TEST(text_store, a_store_handed_over_stays_readable)
{
    stored_display d(100);
    d.feed("\x1b[31mkept text\n");
    std::unique_ptr<kelv_text_store> old = d.f.m.take_store();
    EXPECT_EQ(std::string(old->data(), old->size()), "kept text\n");
    EXPECT_EQ(d.f.lines(), lines_t({""}));
    d.f.m.add_text("\n\nnew");
    EXPECT_EQ(d.f.lines(), lines_t({"new"}));
}

// Many colours used over and over in changing orders: each gets one number that names
// it, and the run of any byte (the last run's, text just appended, or one far back) is
// the one a scan of the runs finds; the same after the store was emptied.
TEST(text_store, styles_keep_their_numbers_and_every_byte_finds_its_run)
{
    kelv_text_store store;
    for (int round = 0; round < 2; round++)
    {
        std::vector<uint32_t> numbers;
        for (uint32_t i = 0; i < 300; i++)
            numbers.push_back(store.style_index(0x010203 * i, (int)(i % 5), 0x31 + (int)(i % 7)));
        unsigned seed = 7;
        for (int step = 0; step < 5000; step++)
        {
            seed = seed * 1103515245u + 12345u;
            uint32_t i = (seed >> 16) % (step < 2500 ? 300 : 3); // then a few, as a game uses
            uint32_t n = store.style_index(0x010203 * i, (int)(i % 5), 0x31 + (int)(i % 7));
            ASSERT_EQ(n, numbers[i]) << i;
            const kelv_text_style& s = store.style(n);
            ASSERT_EQ(s.rgb, 0x010203 * i);
            std::string text(1 + (seed >> 8) % 5, (char)('a' + i % 26));
            uint64_t at = store.append(text.data(), text.size(), n);
            // the byte just appended, in the last run
            ASSERT_EQ(store.run_at(at), store.run_count() - 1);
            ASSERT_EQ(store.style(store.run_style(store.run_at(at + text.size() - 1))).rgb, 0x010203 * i);
        }
        size_t scan = 0;
        for (uint64_t offset = 0; offset < store.size(); offset++)
        {
            while (scan + 1 < store.run_count() && store.run_start(scan + 1) <= offset)
                scan++;
            ASSERT_EQ(store.run_at(offset), scan) << offset;
        }
        EXPECT_EQ(store.run_at(store.size()), store.run_count() - 1);
        store.clear();
        EXPECT_EQ(store.run_count(), 0u);
    }
}
