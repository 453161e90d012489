// The ANSI escape parser, the colour schemes, the render list and the line hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/text_model/ansi_parser.h"
#include "client/text_model/textctrl_lines.h"

namespace
{

// Records what a display would show: each text piece with the colour in force.
struct recorder : kelv_ansi_parser
{
    struct piece
    {
        std::string text;
        uint32_t rgb;
        int attributes;
    };
    std::vector<piece> pieces;
    std::vector<std::string> hooked;
    uint32_t rgb = 0;
    int attrs = 0;
    int visible = 30;
    bool echo_from_hook = false;

    void control_add_text(const char* text, size_t len) override { pieces.push_back({std::string(text, len), rgb, attrs}); }
    void control_set_colours(uint32_t text_rgb, int attributes) override
    {
        rgb = text_rgb;
        attrs = attributes;
    }
    int control_visible_lines() override { return visible; }
    void line_hook(kelv_text_buffer& line) override
    {
        hooked.push_back(line.c_str());
        if (echo_from_hook)
        {
            // what an echoed command does: it must not reach any hook again
            set_ansi_colour(0x33, 1);
            add_text("echo\n");
        }
    }
    void feed(const std::string& s) { display_socket_data(s.data(), (int)s.size()); }
    // The colour of the first piece holding the given character.
    uint32_t colour_of(char c) const
    {
        for (auto& p : pieces)
            if (p.text.find(c) != std::string::npos)
                return p.rgb;
        return 0xDEAD;
    }
    std::string shown() const
    {
        std::string s;
        for (auto& p : pieces)
            s += p.text;
        return s;
    }
};

struct scheme_guard
{
    ~scheme_guard() { kelv_select_ansi_scheme(0); }
};

TEST(ansi_parser, escape_sequences_give_the_schemes_colours)
{
    scheme_guard guard;
    // index into a scheme: colour row * 3 + (0 dim, 1 normal, 2 bright)
    enum { white = 0, red = 3, yellow = 6, green = 9, cyan = 12, blue = 15, purple = 18, deflt = 21 };
    struct
    {
        const char* stream;
        int entry; // -1: the colour in force before (white, normal)
    } cases[] = {
        {"\x1b[31mX", red + 1},
        {"\x1b[32mX", green + 1},
        {"\x1b[33mX", yellow + 1},
        {"\x1b[34mX", blue + 1},
        {"\x1b[35mX", purple + 1},
        {"\x1b[36mX", cyan + 1},
        {"\x1b[37mX", white + 1},
        {"\x1b[1m\x1b[31mX", red + 2},
        {"\x1b[31m\x1b[1mX", red + 2},
        {"\x1b[2m\x1b[32mX", green + 0},
        {"\x1b[1m\x1b[22m\x1b[34mX", blue + 1},
        {"\x1b[5m\x1b[36mX", cyan + 1},
        {"\x1b[0mX", deflt + 1},
        {"\x1b[mX", deflt + 1},
        {"\x1b[1m\x1b[0mX", deflt + 1},
        {"\x1b[31m\x1b[30mX", red + 1}, // a bad value keeps the colour
        {"\x1b[41mX", -1},
        {"\x1b[31mab\ncd\x1b[1mX", red + 2},
        {"\x1b[999999999999999m\x1b[34mX", blue + 1}, // long parameters do not overflow
        {"\x1b[1;31mX", -1},          // only one parameter: ';' ends it and is ignored
        {"\x1b[31", -1},              // unfinished: nothing applied yet
    };
    for (int scheme = 0; scheme < 4; scheme++)
    {
        kelv_select_ansi_scheme(scheme);
        for (auto& c : cases)
        {
            recorder r;
            r.reset_colours();
            r.feed(c.stream);
            uint32_t expected = c.entry < 0 ? kelv_ansi_schemes[scheme][white + 1] : kelv_ansi_schemes[scheme][c.entry];
            if (std::string(c.stream).find('X') != std::string::npos)
                EXPECT_EQ(r.colour_of('X'), expected) << "scheme " << scheme << " stream " << c.stream + 1;
            else
                EXPECT_EQ(r.rgb, expected) << "scheme " << scheme;
        }
    }
    // spot checks of the tables against their written values
    EXPECT_EQ(kelv_ansi_schemes[0][red + 1], 0xAA0000u);
    EXPECT_EQ(kelv_ansi_schemes[1][cyan + 2], 0x80FFFFu);
    EXPECT_EQ(kelv_ansi_schemes[2][green + 1], 0x00B300u);
    EXPECT_EQ(kelv_ansi_schemes[3][white + 1], 0xFFFFFFu);
    EXPECT_EQ(kelv_ansi_schemes[3][deflt + 2], 0x808080u);
    EXPECT_EQ(kelv_ansi_schemes[0][yellow + 0], 0x774000u);
}

TEST(ansi_parser, bad_and_partial_sequences)
{
    struct
    {
        std::vector<std::string> reads;
        std::string shown;
    } cases[] = {
        {{"\x1b[1;31mX"}, "31mX"},
        {{"a\x01\r\x7f\x07" "b"}, "ab"},
        {{"\xe9t\tx"}, ".t\tx"},
        {{"ab\x1b", "[32mcd"}, "abcd"},
        {{"ab\x1b[", "3", "2mcd"}, "abcd"},
        {{"\x1bZtext"}, "text"}, // an unknown ESC letter is dropped with the ESC
        {{"\x1b[12Htext"}, "text"}, // a final other than 'm' is ignored
    };
    for (auto& c : cases)
    {
        recorder r;
        for (auto& s : c.reads)
            r.feed(s);
        EXPECT_EQ(r.shown(), c.shown) << c.reads[0];
    }
    // the split escape still turns the text green
    recorder split;
    split.reset_colours();
    split.feed("ab\x1b");
    split.feed("[32mcd");
    EXPECT_EQ(split.colour_of('c'), kelv_ansi_schemes[0][10]);

    // a connect resets the escape state: the next session's bytes are text
    recorder cut;
    cut.feed("x\x1b[3");
    cut.reset_escape_state();
    cut.feed("1mhello");
    EXPECT_EQ(cut.shown(), "x1mhello");
}

TEST(ansi_parser, pieces_of_at_most_256_and_escape_c_scrolls)
{
    recorder r;
    r.feed(std::string(600, 'a'));
    std::vector<size_t> sizes;
    for (auto& p : r.pieces)
        if (!p.text.empty())
            sizes.push_back(p.text.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{256, 256, 88}));

    recorder c;
    c.visible = 30;
    c.feed("\x1b[31mred\x1b" "c");
    std::string shown = c.shown();
    EXPECT_EQ(shown, "red" + std::string(61, '\n'));
    EXPECT_EQ(c.rgb, kelv_ansi_schemes[0][1]); // white again
}

// A reset right after a reset (nothing but line feeds since) leaves the screen as blank
// as it was: it adds no more blank lines to the scroll-back.
TEST(ansi_parser, a_reset_after_a_reset_adds_no_lines)
{
    recorder c;
    c.visible = 30;
    const std::string once = "red" + std::string(61, '\n');
    c.feed("\x1b[31mred\x1b" "c");
    ASSERT_EQ(c.shown(), once);
    std::string resets;
    for (int i = 0; i < 1000; i++)
        resets += "\x1b" "c";
    c.feed(resets);
    c.feed("\x1b");
    c.feed("c\x1b[32m\x1b" "c");
    EXPECT_EQ(c.shown(), once);
    EXPECT_EQ(c.rgb, kelv_ansi_schemes[0][1]); // each reset still resets the colours

    // Line feeds keep the screen blank; text does not.
    c.feed("\n\n\x1b" "c");
    EXPECT_EQ(c.shown(), once + "\n\n");
    c.feed("x\x1b" "c\x1b" "c");
    EXPECT_EQ(c.shown(), once + "\n\nx" + std::string(61, '\n'));
}

// The same bytes give the same text in a fresh scroll-back however the reads cut them:
// a read with nothing to show (a dropped control byte, an escape) must not end the
// start of the store, where leading line feeds are dropped.
TEST(ansi_parser, a_fresh_display_shows_the_same_text_whole_or_split)
{
    struct store_display : kelv_ansi_parser
    {
        kelv_textctrl_lines lines;
        store_display()
        {
            int widths[256] = {0};
            for (int c = 32; c < 127; c++)
                widths[c] = 8;
            lines.set_glyph_widths(widths, 16);
            lines.set_size(640, 320);
        }
        void control_add_text(const char* text, size_t len) override { lines.add_text(text, len); }
        std::string text() const
        {
            std::string all, line;
            for (int i = 0; i <= lines.get_last_line(); i++)
            {
                line.clear();
                lines.line_text(i, line);
                all += line + "|";
            }
            return all;
        }
    };
    auto show = [](const std::vector<std::string>& reads) {
        store_display d;
        for (const std::string& r : reads)
            d.display_socket_data(r.data(), (int)r.size());
        return d.text();
    };
    const struct
    {
        std::string whole;
        std::string shown;
    } cases[] = {
        {"\r\nHelp", "Help|"},
        {"\x01\nHelp", "Help|"},
        {"\x1b[32m\nHelp", "Help|"},
        {"\r\x07\x1b[1m\r\nHelp\r\n", "Help||"},
        {"\n\nHelp", "|Help|"}, // only the first line feed is at the start
    };
    for (const auto& c : cases)
    {
        const std::string& whole = c.whole;
        SCOPED_TRACE(::testing::PrintToString(whole));
        const std::string expected = show({whole});
        EXPECT_EQ(expected, c.shown);
        for (size_t cut = 1; cut < whole.size(); cut++)
            EXPECT_EQ(show({whole.substr(0, cut), whole.substr(cut)}), expected) << "cut at " << cut;
        std::vector<std::string> bytes;
        for (char ch : whole)
            bytes.push_back(std::string(1, ch));
        EXPECT_EQ(show(bytes), expected) << "a byte a read";
    }
}

TEST(ansi_parser, line_hook_sees_each_complete_line_once)
{
    recorder r;
    r.feed("first li");
    r.feed("ne\nsecond\n\x1b[32mthird");
    r.feed(" line\n");
    EXPECT_EQ(r.hooked, (std::vector<std::string>{"first line", "second", "third line"}));

    // a prompt without a line feed is handed over by the flush, once
    r.feed("prompt> ");
    EXPECT_TRUE(r.has_partial_line());
    r.flush_partial_line();
    r.flush_partial_line();
    EXPECT_FALSE(r.has_partial_line());
    r.feed("rest\n");
    EXPECT_EQ(r.hooked, (std::vector<std::string>{"first line", "second", "third line", "prompt> ", "rest"}));

    // text added from inside a hook reaches no hook
    recorder e;
    e.echo_from_hook = true;
    e.feed("one\ntwo\n");
    EXPECT_EQ(e.hooked, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(e.shown(), "one\necho\ntwo\necho\n");

    // a line longer than a text buffer reaches the hook cut, not lost otherwise
    recorder l;
    l.feed(std::string(7000, 'z') + "\n");
    ASSERT_EQ(l.hooked.size(), 1u);
    EXPECT_EQ(l.hooked[0].size(), (size_t)kelv_text_buffer::max_length);
}

TEST(ansi_parser, render_list_runs_end_only_at_colour_changes)
{
    recorder r;
    r.reset_colours();
    r.feed("white\nstill white\x1b[31mred");
    r.feed(" more red\n\x1b[31mred again\x1b[0m");
    r.feed(std::string(7000, 'd'));
    r.render.flush_if_pending();
    ASSERT_EQ(r.render.node_count(), 3u);
    auto text = [&](size_t i) { return std::string(r.render.node(i).text, r.render.node(i).length); };
    EXPECT_EQ(text(0), "white\nstill white");
    EXPECT_EQ(text(1), "red more red\nred again");
    EXPECT_EQ(r.render.node(1).colour, kelv_ansi_schemes[0][4]);
    EXPECT_EQ(r.render.node(1).colour_code, 0x31);
    EXPECT_EQ(text(2), std::string(7000, 'd'));
    EXPECT_EQ(r.render.node(2).colour, kelv_ansi_schemes[0][22]);
}

} // namespace
