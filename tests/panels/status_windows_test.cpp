// The status displays drawn under an X server: the group display, the status display, the
// sky and the status bar, checked pixel by pixel and against golden pictures.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/text_view/ansi_display.h"
#include "client/config/config_store.h"
#include "core/debug_log.h"
#include "core/random_generator.h"
#include "draw/bitmap_font.h"
#include "draw/builtin_images.h"
#include "draw/colour_themes.h"
#include "panels/group_display.h"
#include "panels/sky_display.h"
#include "panels/status_bar.h"
#include "panels/status_display.h"
#include "tests/draw/draw_test_support.h"
#include "tests/draw/window_test_support.h"
#include "tests/panels/status_test_support.h"

const std::string& status_test_environment()
{
    static std::string home;
    if (!home.empty())
        return home;
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable char array
    // rather than a string literal.
    char pattern[] = "/tmp/status_tests.XXXXXX";
    // Without a private folder nothing later can run, so failure aborts the whole test program.
    if (!mkdtemp(pattern))
        abort();
    home = pattern;
    // HOME is overwritten even if already set, so the configuration folder set up on the next line
    // is made under the temporary directory and not the user's own.
    setenv("HOME", home.c_str(), 1);
    kelv_client_set_up_config_directory("Morvane");
    kelv_debug_level = 3;
    kelv_client_set_debug_logfile_name((home + "/log.txt").c_str());
    // Fonts, themes, built-in pictures and system configuration are global and set up only once
    // per process, because the static home above makes every later call return at once.
    kelv_create_bitmap_fonts(8);
    build_colour_themes();
    switch_themes();
    load_builtin_images();
    load_system_config();
    TConfig::SetSystemAudio(0);
    // The character is chosen last, after the system configuration it reads is loaded.
    TConfig::select_character("Tester");
    return home;
}

// The relative prefix climbs out of the folder compare_with_golden resolves names in, so
// "status_display_hp_600" becomes "../../panels/golden/status_display_hp_600"; an empty result
// means the pictures match.
std::string compare_with_panel_golden(const kelv_bitmap& bitmap, const char* name)
{
    return compare_with_golden(bitmap, (std::string("../../panels/golden/") + name).c_str());
}

namespace
{
const rgba white{255, 255, 255, 255};

// The golden pictures hold no text: the windows lay out and paint without a font while
// one of these lives, so the pictures do not depend on the fonts installed.
struct without_text
{
    // The default member initializer runs before the constructor body, so the current font is
    // captured before it is cleared, and the destructor restores it even when an ASSERT leaves the
    // test early.
    kelv_bitmap_font* saved = large_button_font;
    without_text() { large_button_font = nullptr; }
    ~without_text() { large_button_font = saved; }
};

// Lays out and paints a window without text and compares it with its golden picture.
template <class W> std::string golden_without_text(W* window, const char* name)
{
    // The guard lives in an inner scope so the font is back before the second layout; the window
    // is then laid out and painted again with text, leaving it as later checks expect.
    std::string result;
    {
        without_text guard;
        // Layout depends on the font, so the size must be recomputed before painting without it.
        window->force_size_changed();
        window->paint(window->get_back_buffer());
        result = compare_with_panel_golden(*window->get_back_buffer(), name);
    }
    window->force_size_changed();
    window->paint(window->get_back_buffer());
    return result;
}

class status_windows : public testing::Test
{
protected:
    // Runs once per suite; later calls find the home already set and return.
    static void SetUpTestSuite() { status_test_environment(); }
    void SetUp() override
    {
        // Every window a test creates is a child of this frame, so the tests allocate them with
        // new and never delete them: destroying the frame in TearDown takes them along.
        host = new wxFrame(nullptr, wxID_ANY, wxString::FromAscii("status windows"), wxPoint(0, 0), wxSize(900, 300));
        host->Show();
        // Drawing checks are meaningless before the frame is mapped, so the test stops here if it
        // never shows.
        ASSERT_TRUE(pump_until([this]() { return host->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        host->Destroy();
        // Pending events are processed so the destroyed frame is gone before the next test builds
        // its own.
        pump_pending();
    }
    // Returns the same window so a test can lay out, paint and keep working with it in one
    // expression.
    template <class W> W* painted(W* window, int w, int h)
    {
        window->move_and_resize(0, 0, w, h);
        window->paint(window->get_back_buffer());
        return window;
    }
    // Pixels of a colour along one row from x0 up to x1 (exclusive).
    static int count_in_row(const kelv_bitmap& b, int y, int x0, int x1, rgba colour)
    {
        int n = 0;
        for (int x = x0; x < x1; x++)
            n += pixel_at(b, x, y) == colour;
        return n;
    }

    wxFrame* host = nullptr;
};

TEST_F(status_windows, hit_point_bars_fill_and_mark_the_hundreds)
{
    auto* d = new kelv_status_display(host, wxID_ANY, "status", nullptr);
    d->set_parts(1, 0, 0);
    d->parse_hp("120 150 30 100 80 80");
    painted(d, 600, 21);
    const kelv_bitmap& b = *d->get_back_buffer();
    const kelv_status_layout& p = d->places;
    ASSERT_EQ(p.label_set, 0);
    const rgba hp_fill{128, 0, 0, 255}, hp_edge{255, 32, 32, 255};
    // Fill width scales by value over maximum with integer division: a 150 pixel bar at 120 of 150
    // gives 150 * 120 / 150 = 120 filled columns.
    const int fill = p.bar_width * 120 / 150;
    EXPECT_EQ(count_in_row(b, p.bar_y + 2, p.hp_x, p.hp_x + p.bar_width, hp_fill), fill);
    EXPECT_EQ(count_in_row(b, p.bar_y, p.hp_x, p.hp_x + p.bar_width, hp_edge), fill - 1); // black end pixel
    // The 100 point lies in the filled part: one pixel above the bar, one below.
    const int mark = p.hp_x + p.bar_width * 100 / 150;
    // The mark column is found the same way; for a 150 pixel bar the 100 point sits at column 100
    // from hp_x.
    EXPECT_EQ(pixel_at(b, mark, p.bar_y - 1), hp_edge);
    EXPECT_EQ(pixel_at(b, mark, p.bar_y + p.bar_height + 1), hp_fill);
    // Only one hundred, the 100 point, lies within a maximum of 150, so exactly one edge-coloured
    // pixel may appear on the row above the bars.
    EXPECT_EQ(count_in_row(b, p.bar_y - 1, 0, 600, hp_edge), 1);
    // No marks on mana (maximum 100) or movement (80).
    EXPECT_EQ(count_in_row(b, p.bar_y - 1, 0, 600, rgba{64, 96, 255, 255}), 0);
    EXPECT_EQ(count_in_row(b, p.bar_y - 1, 0, 600, rgba{255, 255, 64, 255}), 0);

    // With 60 of 150 the mark stands in the empty part as a short white line.
    d->parse_hp("60 150 30 100 80 80");
    // Parsing alone does not draw, so the buffer is repainted before reading it again; b still
    // refers to the same back buffer.
    d->paint(d->get_back_buffer());
    for (int dy = -1; dy <= 1; dy++)
        EXPECT_EQ(pixel_at(b, mark, p.bar_y + p.bar_height / 2 + dy), white) << dy;
    EXPECT_EQ(count_in_row(b, p.bar_y + 2, p.hp_x, p.hp_x + p.bar_width, hp_fill), p.bar_width * 60 / 150);
    EXPECT_EQ(golden_without_text(d, "status_display_hp_600"), "");
}

TEST_F(status_windows, any_int_gives_a_bounded_bar_and_no_endless_marks)
{
    auto* d = new kelv_status_display(host, wxID_ANY, "status", nullptr);
    d->set_parts(1, 1, 1);
    painted(d, 500, 42);
    const kelv_status_layout& p = d->places;
    const rgba hp_fill{128, 0, 0, 255}, mana_fill{0, 64, 160, 255}, move_fill{160, 160, 0, 255};
    // Each case gives the expected filled columns of the three bars; the bars must stay between 0
    // and bar_width whatever the values, for example 2147483647 of 1 is a full bar and -2147483648
    // of 1 an empty one, and any positive value over a maximum of 0 fills the bar.
    const struct
    {
        const char* hp;
        int hp_fill, mana_fill, move_fill;
    } cases[] = {
        // Marks every 2.5e-5 pixels would take a loop step per hundred: none are drawn.
        {"1000000000 2000000000 2147483647 2147483647 -5 -2147483648", p.bar_width / 2, p.bar_width, 0},
        {"2147483647 1 -2147483648 1 2147483647 0", p.bar_width, 0, p.bar_width},
        {"5 0 0 0 -1 -1", p.bar_width, 0, 0},
    };
    for (const auto& c : cases)
    {
        d->parse_hp(c.hp);
        // Extreme experience and enemy values are fed on every case; the enemy percentage
        // 2147483647 must still fill exactly the bar width on the second row.
        d->parse_xpp("2147483647 -2147483648 21474837", 1);
        d->parse_enemyhp("2147483647 a huge thing", 1, 1, 1);
        d->paint(d->get_back_buffer());
        const kelv_bitmap& b = *d->get_back_buffer();
        EXPECT_EQ(count_in_row(b, p.bar_y + 2, p.hp_x, p.hp_x + p.bar_width, hp_fill), c.hp_fill) << c.hp;
        EXPECT_EQ(count_in_row(b, p.bar_y + 2, p.mana_x, p.mana_x + p.bar_width, mana_fill), c.mana_fill) << c.hp;
        EXPECT_EQ(count_in_row(b, p.bar_y + 2, p.move_x, p.move_x + p.bar_width, move_fill), c.move_fill) << c.hp;
        EXPECT_EQ(count_in_row(b, p.row1_bar_y + 2, p.hp_x, p.hp_x + p.bar_width, rgba{128, 64, 32, 255}),
                  p.bar_width)
            << "the enemy bar ends at its width";
    }
}

TEST_F(status_windows, two_rows_with_enemy_and_experience)
{
    auto* d = new kelv_status_display(host, wxID_ANY, "status", nullptr);
    d->set_edges(15);
    d->set_parts(1, 1, 1);
    d->parse_hp("120 150 30 100 80 80");
    d->parse_xpp("250 900", 1);
    d->parse_enemyhp("55 a big rat", 1, 1, 1);
    painted(d, 400, 42);
    // The stored experience values come out largest first: "250 900" gives 900 then 250.
    EXPECT_EQ(d->xpp[0], 900);
    EXPECT_EQ(d->xpp[1], 250);
    EXPECT_STREQ(d->enemy_name.c_str(), "a big rat");
    EXPECT_EQ(d->enemy_health, 55);
    EXPECT_EQ(golden_without_text(d, "status_display_two_rows"), "");
    // Tool tips are found by position: a point inside the first row's hp bar gives the player's
    // health, the same column on the second row the enemy's, and the far corner none.
    EXPECT_STREQ(d->tool_tip_at(d->places.hp_x + 1, d->places.bar_y + 1), "Your current health.");
    EXPECT_STREQ(d->tool_tip_at(d->places.hp_x + 1, d->places.row1_bar_y + 1), "Your current enemy's health.");
    EXPECT_EQ(d->tool_tip_at(399, 0), nullptr);

    // Eight experience values: eight shades, the largest first.
    d->set_parts(0, 1, 0);
    d->parse_xpp("800 700 600 500 400 300 200 100", 1);
    d->paint(d->get_back_buffer());
    const kelv_status_layout& p = d->places;
    const kelv_bitmap& b = *d->get_back_buffer();
    // Segments are drawn largest first, so shorter ones paint over the longer ones where they
    // overlap.
    const int shades[8] = {48, 80, 112, 144, 176, 192, 192, 192};
    for (int i = 0; i < 8; i++)
    {
        // Each segment ends at its own length; only the last one drawn shows there.
        int x = p.exp_x + p.bar_width * (800 - 100 * i) / 1000 - 1;
        // The expected shade at a segment's end is that of the shortest segment still reaching
        // that column; with a bar_width of 5, 700 and 600 both end at column 2, so that column
        // shows the shade of 600, 112, not that of 700.
        int s = shades[7];
        for (int j = 7; j >= 0; j--)
            if (p.bar_width * (800 - 100 * j) / 1000 - 1 >= x - p.exp_x)
            {
                s = shades[j];
                break;
            }
        // Each shade is used for both the red and blue channels, with green zero.
        EXPECT_EQ(pixel_at(b, x, p.row1_bar_y + 2), (rgba{s, 0, s, 255})) << i;
    }
}

TEST_F(status_windows, tags_repaint_only_on_a_change)
{
    auto* d = new kelv_status_display(host, wxID_ANY, "status", nullptr);
    d->set_parts(1, 1, 1);
    // Each step gives the tag, its data, the options passed with it and how many repaint requests
    // it must add; a repaint is counted only when a shown value changes.
    const struct
    {
        const char* tag;
        const char* data;
        int exp_display, enemy_option;
        int repaints;
    } steps[] = {
        {"hp", "10 20 30 40 50 60", 1, 1, 1},
        {"hp", "10 20 30 40 50 60", 1, 1, 0},
        {"hp", "11 20 30 40 50", 1, 1, 0}, // five words: stored, no repaint
        {"hp", "11 20 30 40 50 60", 1, 1, 0},
        {"xpp", "500", 1, 1, 1},
        {"xpp", "500", 1, 1, 0},
        {"xpp", "600", 0, 1, 0},
        {"enemyhp", "80 a rat", 1, 1, 1},
        {"enemyhp", "80 a rat", 1, 1, 0},
        {"enemyhp", "70 a rat", 1, 1, 1},
        {"enemyhp", "60", 1, 1, 1}, // only the percentage: still shown
        {"enemyhp", "60", 1, 1, 0},
        {"enemyhp", "", 1, 1, 1},
        {"enemyhp", "", 1, 0, 0},
    };
    for (const auto& s : steps)
    {
        // repaint_requests counts requests made by parsing, so the difference per step shows
        // whether that step asked for one.
        int before = d->repaint_requests;
        std::string tag = s.tag;
        if (tag == "hp")
            d->parse_hp(s.data);
        else if (tag == "xpp")
            d->parse_xpp(s.data, s.exp_display);
        else
            d->parse_enemyhp(s.data, s.enemy_option, 1, 1);
        EXPECT_EQ(d->repaint_requests - before, s.repaints) << s.tag << " " << s.data;
    }
    // The five-word hp line stored 11 without a repaint, which is why the next full line found
    // nothing new.
    EXPECT_EQ(d->hp, 11);
    EXPECT_EQ(d->max_move, 60);
    EXPECT_EQ(d->xpp[0], 600);
    EXPECT_EQ(d->enemy_health, -1);
    EXPECT_STREQ(d->enemy_name.c_str(), "(no enemy)");
    EXPECT_EQ(d->show_enemy, 0) << "no enemy with the enemy bar off clears the flag";
    // Reset puts hp and its maximum back to -1 and 1 and hides the display.
    d->reset();
    EXPECT_EQ(d->hp, -1);
    EXPECT_EQ(d->max_hp, 1);
    EXPECT_FALSE(d->IsShown());
}

TEST_F(status_windows, group_of_three_in_both_modes)
{
    without_text guard; // row heights from the default font size
    auto* g = new kelv_group_display(host, wxID_ANY, "group", nullptr);
    g->move_and_resize(0, 0, 160, 20);
    // Each line holds six numbers and a name; update returns 1 when all three members are
    // accepted.
    EXPECT_EQ(g->update("100 120 50 60 80 90 Alice\n30 120 0 0 30 30 Bob\n10 20 0 0 30 30 -Cleo-"), 1);
    ASSERT_EQ(g->member_count(), 3);
    EXPECT_TRUE(g->IsShown());
    const int full = g->get_full_row_height(), small = g->get_short_row_height();
    // Each row takes its height plus one pixel; with a full row of 10 and a short row of 6 that is
    // 22 + 7 + 1 + 6 = 36.
    EXPECT_EQ(g->GetSize().GetHeight(), 2 * (full + 1) + (small + 1) + 1 + 6);
    kelv_text_buffer tip;
    // The tool tip shows the name without the dashes around it, as Cleo's row shows.
    EXPECT_STREQ(g->tool_tip_at(2, tip), "Status for group member 'Alice'.");
    EXPECT_STREQ(g->tool_tip_at(full + 4, tip), "Status for group member 'Bob'.");
    EXPECT_STREQ(g->tool_tip_at(2 * (full + 1) + 6, tip), "Status for group member 'Cleo'.");

    // Both display modes are painted from the same members and compared with their own goldens.
    for (int mode : {1, 2})
    {
        g->set_mode(mode);
        g->paint(g->get_back_buffer());
        std::string name = "group_display_mode" + std::to_string(mode);
        EXPECT_EQ(compare_with_panel_golden(*g->get_back_buffer(), name.c_str()), "");
    }
    // A bad first line hides the display and empties it.
    EXPECT_EQ(g->update("1 2 x 4 5 6 Dan"), 0);
    EXPECT_FALSE(g->IsShown());
    EXPECT_TRUE(g->is_empty());
}

TEST_F(status_windows, group_bars_fill_from_their_side_and_invert)
{
    kelv_bitmap b(60, 12);
    const kelv_colour fill(160, 0, 0), edge(255, 64, 128);
    const rgba f{160, 0, 0, 255};
    // Each case gives the first and last column of fill colour on row 4, just below the bar's edge
    // row, with -1 for none.
    const struct
    {
        int v, m, mode, inverted;
        int from, to; // the coloured columns on the row below the edge
    } cases[] = {
        {30, 120, 1, 0, 10, 19},  // a quarter from the left
        {30, 120, 1, 1, 19, 48},  // three quarters, from the hp boundary to the right frame
        {30, 120, 2, 0, 40, 49},  // a quarter from the right
        {30, 120, 2, 1, 10, 40},
        {0, 0, 1, 0, -1, -1},     // nothing at all
        {2147483647, 2, 2, 0, 10, 49},
    };
    for (const auto& c : cases)
    {
        b.Clear(kelv_greys[0]);
        // The bar sits at x 10, y 2, 40 wide and 8 high, so a quarter of it is 10 columns: 10 to
        // 19 from the left, or 40 to 49 from the right.
        kelv_group_member::draw_bar(&b, c.v, c.m, 10, 2, 40, 8, c.mode, c.inverted, 0, fill, edge);
        // A scan of one row finds the leftmost and rightmost fill pixels.
        int first = -1, last = -1;
        for (int x = 0; x < 60; x++)
            if (pixel_at(b, x, 4) == f)
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        EXPECT_EQ(first, c.from) << c.v << "/" << c.m << " mode " << c.mode << " inverted " << c.inverted;
        EXPECT_EQ(last, c.to) << c.v << "/" << c.m << " mode " << c.mode << " inverted " << c.inverted;
    }
}

TEST_F(status_windows, sky_at_dawn_noon_and_night)
{
    // Reset so random sky details come out the same on every run and the goldens can match.
    global_random_reset();
    auto* sky = new kelv_sky_display(host, wxID_ANY, "sky");
    kelv_bitmap b(240, 19);
    const struct
    {
        int minute;
        const char* golden;
    } times[] = {{400, "sky_dawn"}, {720, "sky_noon"}, {0, "sky_night"}, {1150, "sky_dusk"}};
    for (const auto& t : times)
    {
        sky->set_state(1, 1, 0, 0, t.minute);
        sky->draw(&b, 240, 19);
        EXPECT_EQ(compare_with_panel_golden(b, t.golden), "") << t.minute;
    }
    // Noon: the day sky, the sun at 0.425 W, the moon out of view, no stars showing.
    sky->set_state(1, 1, 0, 0, 720);
    sky->draw(&b, 240, 19);
    EXPECT_EQ(pixel_at(b, 200, 3), (rgba{85, 170, 255, 255}));
    // 240 * 2052 / 1440 + 240 - 480 is 342 - 240 = 102, that is 0.425 of the 240 pixel width.
    EXPECT_EQ(pixel_at(b, 240 * 2052 / 1440 + 240 - 480, 9), white);
    EXPECT_EQ(pixels_of(b, 192, 192, 192), "");
    // Midnight: the moon at 0.425 W in a black sky.
    sky->set_state(1, 1, 0, 0, 0);
    sky->draw(&b, 240, 19);
    // 240 * 612 / 1440 is also 102, so the moon stands where the sun did at noon, and four columns
    // further lies a grey pixel.
    EXPECT_EQ(pixel_at(b, 240 * 612 / 1440, 9), white);
    EXPECT_EQ(pixel_at(b, 240 * 612 / 1440 + 4, 9), (rgba{192, 192, 192, 255}));
    // Cloudy: dimmed; not visible: black with grey sides.
    sky->set_state(1, 1, 1, 0, 720);
    sky->draw(&b, 240, 19);
    EXPECT_EQ(pixel_at(b, 200, 3), (rgba{69, 138, 208, 255}));
    EXPECT_STREQ(sky->tool_tip(), "It is cloudy and overcast.");
    sky->set_state(0, 0, 0, 0, 720);
    sky->draw(&b, 240, 19);
    // When the sky is not visible, the non-black pixels are exactly the grey ones.
    EXPECT_EQ(pixels_not(b, 0, 0, 0), pixels_of(b, 160, 160, 160));
    EXPECT_EQ(pixel_at(b, 0, 5), (rgba{160, 160, 160, 255}));
    EXPECT_STREQ(sky->tool_tip(), "You can't see the sky from here.");
    // Minutes far outside the day push the sun, moon and stars out of view.
    for (int minute : {INT_MAX, INT_MIN, 100000})
    {
        // Even minutes that would overflow arithmetic must leave no pixels of either colour in the
        // picture.
        sky->set_state(1, 1, 0, 0, minute);
        sky->draw(&b, 240, 19);
        EXPECT_EQ(pixels_of(b, 255, 255, 0), "") << minute;
        EXPECT_EQ(pixels_of(b, 192, 192, 192), "") << minute;
    }
}

TEST_F(status_windows, status_bar_icons_clock_ping_and_scroll_lock)
{
    auto* text = new kelv_ansi_display(host, wxID_ANY, "text");
    text->move_and_resize(0, 40, 400, 100);
    auto* bar = new kelv_status_bar(host, wxID_ANY, "bar", nullptr);
    bar->set_text_display(text);
    bar->Show();
    bar->set_icons("10101");
    // The words are parsed as a whole: the terrain word must be a number, or the following update
    // is ignored entirely.
    bar->update_sky_display("111 3 720 12:00 pm");
    EXPECT_EQ(bar->text_colour, kelv_colour(192, 192, 192));
    EXPECT_STREQ(bar->clock_text.c_str(), "12:00 pm");
    EXPECT_EQ(bar->sky->minute, 720);
    bar->update_sky_display("111 x 800 1:00 pm");
    EXPECT_EQ(bar->sky->minute, 720) << "a bad terrain word changes nothing";
    EXPECT_STREQ(bar->clock_text.c_str(), "12:00 pm");

    painted(bar, 600, 21);
    const kelv_bitmap& b = *bar->get_back_buffer();
    // The ping text is green, drawn with the glyphs' coverage.
    auto green_pixels = [&b, bar]() {
        // Counting tolerates the glyphs' partial coverage: any pixel with no red or blue and green
        // above 100 counts as ping text.
        int n = 0;
        for (int y = 0; y < 21; y++)
            for (int x = bar->ping_x; x <= bar->ping_right; x++)
            {
                rgba p = pixel_at(b, x, y);
                n += p.r == 0 && p.b == 0 && p.g > 100;
            }
        return n;
    };
    EXPECT_EQ(green_pixels(), 0) << "no ping text before the first sample";
    for (int ms : {100, 200})
        bar->add_ping_sample(ms);
    bar->paint(bar->get_back_buffer());
    // The average of the samples 100 and 200 is 150.
    EXPECT_EQ(bar->pings.average, 150);
    EXPECT_GT(green_pixels(), 20);
    EXPECT_EQ(golden_without_text(bar, "status_bar_600"), "");
    // Icon tool tips depend on the column: column 21 lies between icons and gives none.
    EXPECT_STREQ(bar->tool_tip_at(3), "You are not wielding anything.");
    EXPECT_EQ(bar->tool_tip_at(21), nullptr);
    EXPECT_STREQ(bar->tool_tip_at(40), "Spell 'burning hands'");
    EXPECT_STREQ(bar->tool_tip_at(bar->clock_x), "This is the in-game time of day.");
    EXPECT_EQ(bar->tool_tip_at(bar->lock_x + 2), nullptr);

    // Scroll lock: the padlock shows; a press on it unlocks the text window.
    text->lock_scrolling();
    ASSERT_FALSE(text->is_following_end());
    bar->paint(bar->get_back_buffer());
    EXPECT_NE(pixels_not(*bar->get_back_buffer(), 0, 0, 0), "");
    bool padlock = false;
    // Any non-black pixel inside the lock area, away from its edges, counts as the padlock being
    // drawn.
    for (int y = 2; y < 19 && !padlock; y++)
        for (int x = bar->lock_x + 3; x < bar->lock_x + 18; x++)
            if (!(pixel_at(b, x, y) == rgba{0, 0, 0, 255}))
                padlock = true;
    EXPECT_TRUE(padlock);
    EXPECT_STREQ(bar->tool_tip_at(bar->lock_x + 2), "Scrolling is locked (click to unlock).");
    // The press is built by hand and passed straight to the bar's event handler, so no real mouse
    // is needed; its position lies inside the lock area.
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(bar);
    press.m_x = bar->lock_x + 5;
    press.m_y = 5;
    press.m_leftDown = true;
    bar->GetEventHandler()->ProcessEvent(press);
    EXPECT_TRUE(text->is_following_end());

    // Too narrow for the sky: it keeps 21 pixels and the rest moves right.
    bar->move_and_resize(0, 0, 150, 21);
    // At 150 pixels the sky keeps its 21-pixel width and the clock and lock move right, the lock
    // now ending beyond the bar's width.
    EXPECT_EQ(bar->sky->GetSize().GetWidth(), 21);
    EXPECT_EQ(bar->clock_x, 131);
    EXPECT_GT(bar->lock_right, 150);
    // Reset hides the bar and clears the ping samples.
    bar->reset();
    EXPECT_FALSE(bar->IsShown());
    EXPECT_EQ(bar->pings.count, 0);
}

} // namespace
