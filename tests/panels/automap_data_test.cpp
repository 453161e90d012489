// The automap's map texts, queue and animation state, without any window.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "panels/automap_data.h"
#include "tests/core/test_files.h"
#include "tests/panels/automap_test_maps.h"

namespace
{

// The debug log goes to a file of the test's own, so that warnings can be read back.
class logged : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/automap_data.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(kelv_client_open_debug_logfile((dir + "/log.txt").c_str()), 1);
        kelv_debug_level = 3;
    }
    static void TearDownTestSuite()
    {
        kelv_client_debug_logfile_close();
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    void SetUp() override { start = read_file(dir + "/log.txt").size(); }
    std::string log_since() { return read_file(dir + "/log.txt").substr(start); }

    static std::string dir;
    size_t start = 0;
};
std::string logged::dir;

// Parses from a heap block of exactly the given bytes, with no NUL behind them, so that
// the address sanitizer sees any read past the end.
void parse_exact(const std::string& text, kelv_automap_grid& grid, kelv_automap_text_result& out)
{
    std::unique_ptr<char[]> bytes(new char[text.size() ? text.size() : 1]);
    std::copy(text.begin(), text.end(), bytes.get());
    kelv_parse_automap_text(text.size() ? bytes.get() : nullptr, int(text.size()), grid, out);
}

bool same_grid(const kelv_automap_grid& a, const kelv_automap_grid& b)
{
    for (int y = 0; y < kelv_automap_side; y++)
        for (int x = 0; x < kelv_automap_side; x++)
            for (int k = 0; k < 5; k++)
                if (a.at(x, y).v[k] != b.at(x, y).v[k])
                    return false;
    return true;
}

test_map sample_map()
{
    test_map m;
    m.room(11, 11, 3, 2, 17, 5).room(13, 11, 25, 1 | 8, 40, 0).room(1, 1, 34, 16, 63, -63);
    m.room(21, 21, 0, 4, -3, 0);
    m.link(12, 11, 4).link(11, 12, 2).link(1, 0, 3).link(22, 21, 4).link(0, 1, 2);
    m.corner(12, 12, 2, 3).corner(0, 0, 0, 63).corner(22, 22, 1, 4);
    return m;
}

// Map state with its window effects recorded: redraws, repaints, bumps; the slide's
// random part is fixed.
class recorded_state : public kelv_automap_state
{
public:
    int draws = 0, repaints = 0, bumps = 0, random_value = 0;

protected:
    void draw_map() override
    {
        draws++;
        animating = 1;
    }
    void request_map_repaint() override { repaints++; }
    void play_bump() override { bumps++; }
    int random_0_to_3() override { return random_value; }
};

// A map whose only room, at the centre, carries n (to tell maps apart): seed and fourth
// value together, as one character holds -63 to 63.
std::string numbered_map(int n, char slide = 'A')
{
    test_map m;
    m.room(11, 11, 1, 0, 1 + n % 60, n / 60);
    return m.text(slide);
}
int shown_number(const kelv_automap_state& s)
{
    const kelv_automap_cell& c = s.cells.at(11, 11);
    return c.v[2] ? c.v[2] - 1 + 60 * c.v[3] : -1;
}

} // namespace

using automap_text = logged;

TEST_F(automap_text, WholeMapsFillTheGridWithSlideAndZoom)
{
    test_map m = sample_map();
    const struct
    {
        char slide, zoom;
        int expect_slide, direction, counter;
    } cases[] = {
        {'A', 0, 'A', 0, 0}, {'H', 'A', 'H', 1, 1}, {'C', 'B', 'C', 2, 9}, {'Z', 'C', 'Z', 3, 0}, {'B', '@', 'B', 0, 0},
    };
    for (const auto& c : cases)
    {
        std::string text = m.text(c.slide, c.zoom);
        EXPECT_EQ(text.size(), c.zoom ? 1096u : 1095u);
        kelv_automap_grid grid;
        kelv_automap_text_result out;
        parse_exact(text, grid, out);
        EXPECT_TRUE(same_grid(grid, m.grid)) << c.slide << c.zoom;
        EXPECT_EQ(out.slide_letter, c.expect_slide);
        EXPECT_EQ(out.zoom_direction, c.direction);
        EXPECT_EQ(out.zoom_counter, c.counter);
    }
    EXPECT_EQ(log_since().find("bogus"), std::string::npos);
}

TEST_F(automap_text, BytesAboveOneHundredTwentySevenCountAsNegative)
{
    std::string text = test_map().text('A');
    // Section 1's first cell, section 2a's first corner and the first room's four values.
    size_t section3 = 1 + 144 + 143 + 156 + 156;
    text[1] = char(0xC8);
    text[1 + 144 + 143] = char(0xC8);
    text[section3] = char(0x80);
    text[section3 + 2] = char(0xFF);
    kelv_automap_grid grid;
    kelv_automap_text_result out;
    parse_exact(text, grid, out);
    EXPECT_EQ(grid.at(1, 0).v[4], -56 - 64);
    EXPECT_EQ(grid.at(0, 0).v[4], (0xC8 & 63) | (4 << 16));
    EXPECT_EQ(grid.at(1, 1).v[0], -128 - 64);
    EXPECT_EQ(grid.at(1, 1).v[2], -1 - 64);
}

TEST_F(automap_text, DataCutAtEveryLengthIsReadOnlyAsFarAsItGoes)
{
    test_map m = sample_map();
    // Every room present, so that a cut inside any room entry shows.
    for (int y = 1; y < kelv_automap_side; y += 2)
        for (int x = 1; x < kelv_automap_side; x += 2)
            if (!m.grid.at(x, y).v[2])
                m.room(x, y, (x + y) % 35, 0, (x * 3 + y) % 60 + 1, 7);
    std::string full = m.text('D', 'B');
    for (size_t n = 0; n <= full.size(); n++)
    {
        kelv_automap_grid grid;
        kelv_automap_text_result out;
        parse_exact(full.substr(0, n), grid, out);
        // Every value read is the full map's; every value not reached stays 0. Corners are
        // filled in two halves by two sections.
        for (int y = 0; y < kelv_automap_side; y++)
            for (int x = 0; x < kelv_automap_side; x++)
                for (int k = 0; k < 5; k++)
                {
                    int got = grid.at(x, y).v[k], want = m.grid.at(x, y).v[k];
                    if (k == 4 && x % 2 == 0 && y % 2 == 0)
                    {
                        EXPECT_TRUE((got & 63) == 0 || (got & 63) == (want & 63)) << n;
                        EXPECT_TRUE((got >> 16) == 0 || (got >> 16) == (want >> 16)) << n;
                    }
                    else
                        EXPECT_TRUE(got == 0 || got == want) << n << " at " << x << "," << y << "[" << k << "]";
                }
        EXPECT_EQ(out.slide_letter, n ? 'D' : 0);
        EXPECT_EQ(out.zoom_counter, n == full.size() ? 9 : 0) << n;
        if (n == full.size() - 1)
        {
            EXPECT_TRUE(same_grid(grid, m.grid));
        }
    }
}

TEST_F(automap_text, UnterminatedLineIsLoggedWithTheValueFound)
{
    const struct
    {
        std::string text;
        const char* logged; // nullptr: nothing logged
    } cases[] = {
        // Data that ends inside section 1: the unended line is logged with 0.
        {"A@@@", "bogus char '0' found in section 1."},
        // A line of twelve cells in section 1: the twelfth is logged.
        {"A" + std::string(11, '@') + "X\n", "bogus char '88' found in section 1."},
        // Section 3 ends without its newline.
        {test_map().text('A').substr(0, 1095 - 1), "bogus char '0' found in section 3."},
        {"", nullptr},
        {"A", nullptr},
    };
    for (const auto& c : cases)
    {
        SetUp();
        kelv_automap_grid grid;
        kelv_automap_text_result out;
        parse_exact(c.text, grid, out);
        std::string log = log_since();
        if (c.logged)
            EXPECT_NE(log.find(std::string("Error in kelv_automap_renderer::display_socket_data() - ") + c.logged),
                      std::string::npos)
                << log;
        else
            EXPECT_EQ(log.find("bogus"), std::string::npos) << log;
    }
}

TEST_F(automap_text, EmptyLinesAreSwallowedAndANulEndsTheData)
{
    // An empty line after the slide letter counts as section 1's first row; later empty
    // lines go with the newline before them.
    kelv_automap_grid grid;
    kelv_automap_text_result out;
    parse_exact("A\nBBBBBBBBBBB\n\n\nCCCCCCCCCCC\n", grid, out);
    EXPECT_EQ(grid.at(1, 0).v[4], 0);
    EXPECT_EQ(grid.at(1, 2).v[4], 2);
    EXPECT_EQ(grid.at(21, 4).v[4], 3);
    EXPECT_EQ(grid.at(1, 6).v[4], 0);

    std::string with_nul = std::string("AB") + '\0' + "CCC";
    parse_exact(with_nul, grid, out);
    EXPECT_EQ(grid.at(1, 0).v[4], 2);
    EXPECT_EQ(grid.at(3, 0).v[4], 0);
    EXPECT_EQ(out.zoom_direction, 0);
}

TEST(automap_cell_size, OddAndWithinFiveToFortyOne)
{
    const int cases[][2] = {{INT_MIN, 5}, {-3, 5}, {0, 5}, {1, 5}, {4, 5}, {5, 5}, {6, 7}, {10, 11},
                            {11, 11}, {40, 41}, {41, 41}, {42, 41}, {400, 41}, {INT_MAX, 41}};
    for (const auto& c : cases)
        EXPECT_EQ(kelv_automap_clamp_cell_size(c[0]), c[1]) << c[0];
}

using automap_queue = logged;

TEST_F(automap_queue, MapsWaitForTheSlideAndAreShownInOrder)
{
    recorded_state s;
    s.receive_map(numbered_map(1).c_str(), 1095);
    EXPECT_EQ(shown_number(s), 1);
    EXPECT_EQ(s.slide_y, 22);
    s.receive_map(numbered_map(2).c_str(), 1095);
    EXPECT_EQ(s.queued_count(), 1);
    EXPECT_EQ(shown_number(s), 1);
    // Steps of (11 + 0) / 4 = 2 pixels: the second map is parsed in the tick in which the
    // first slide reaches 0, and its own slide starts there.
    for (int tick = 1; tick <= 10; tick++)
    {
        s.animate();
        EXPECT_EQ(s.slide_y, 22 - 2 * tick);
    }
    s.animate();
    EXPECT_EQ(shown_number(s), 2);
    EXPECT_EQ(s.slide_y, 22);
    EXPECT_EQ(s.queued_count(), 0);
    while (s.animating)
        s.animate();
    EXPECT_EQ(s.slide_y, 0);
    EXPECT_EQ(s.speed, 0);
}

TEST_F(automap_queue, NewMapAfterQueuedUnslidMapsIsShownLast)
{
    recorded_state s;
    s.receive_map(numbered_map(1).c_str(), 1095);
    s.receive_map(numbered_map(2, 'Z').c_str(), 1095);
    s.receive_map(numbered_map(3, 'Z').c_str(), 1095);
    while (s.queued_count() == 2)
        s.animate();
    // Map 2 is shown without a slide while map 3 still waits: a new map waits behind it.
    EXPECT_EQ(shown_number(s), 2);
    EXPECT_FALSE(s.is_animating());
    s.receive_map(numbered_map(4, 'Z').c_str(), 1095);
    EXPECT_EQ(shown_number(s), 2);
    std::vector<int> shown;
    for (int tick = 0; tick < 10 && s.animating; tick++)
    {
        s.animate();
        shown.push_back(shown_number(s));
    }
    EXPECT_EQ(shown_number(s), 4);
    EXPECT_EQ(shown.front(), 3);
    EXPECT_EQ(s.animating, 0);
}

TEST_F(automap_queue, HoldsAtMost256AndDropsTheOldest)
{
    recorded_state s;
    s.receive_map(numbered_map(1).c_str(), 1095);
    for (int n = 2; n <= 301; n++)
        s.receive_map(numbered_map(n).c_str(), 1095);
    EXPECT_EQ(s.queued_count(), 256);
    while (shown_number(s) == 1)
        s.animate();
    EXPECT_EQ(shown_number(s), 46); // maps 2 to 45 were dropped
    // A backlog speeds the slides up; the last map is the one left on screen.
    int ticks = 0;
    while (s.animating && ticks < 100000)
    {
        s.animate();
        ticks++;
    }
    EXPECT_LT(ticks, 256 * 11);
    EXPECT_EQ(shown_number(s), 301);
    EXPECT_EQ(s.queued_count(), 0);
}

// A minute of three maps a tick: the backlog speeds the slides up, but by at most a cell,
// so that once the flood ends every single move slides again.
TEST_F(automap_queue, SpeedStaysBoundedThroughALongFloodAndSlidesComeBack)
{
    recorded_state s;
    const std::string map = numbered_map(1);
    int fastest = 0;
    for (int tick = 0; tick < 60 * 50; tick++)
    {
        for (int i = 0; i < 3; i++)
            s.receive_map(map.c_str(), int(map.size()));
        s.animate();
        fastest = std::max(fastest, s.speed);
    }
    EXPECT_GT(fastest, 0) << "a backlog speeds the slides up";
    EXPECT_LE(fastest, s.cell_size);
    while (s.animating)
        s.animate();
    EXPECT_EQ(s.queued_count(), 0);
    // Each single move now shows at least one step of its slide.
    for (int move = 0; move < 20; move++)
    {
        s.receive_map(map.c_str(), int(map.size()));
        ASSERT_EQ(s.slide_y, 22) << move;
        s.animate();
        EXPECT_GT(s.slide_y, 0) << "move " << move << " shows no slide at speed " << s.speed;
        while (s.animating)
            s.animate();
    }
}

TEST_F(automap_queue, OverlongMapIsCutAndLogged)
{
    recorded_state s;
    s.walk_failed("0"); // something moving, so the map is queued
    std::string big = numbered_map(5) + std::string(5000, 'x');
    s.receive_map(big.c_str(), int(big.size()));
    EXPECT_NE(log_since().find("queue_socket_data() - automap too big, got len 6095."), std::string::npos);
    while (s.queued_count())
        s.animate();
    EXPECT_EQ(shown_number(s), 5);
}

TEST_F(automap_queue, ResetEmptiesGridAndQueue)
{
    recorded_state s;
    s.receive_map(numbered_map(7).c_str(), 1095);
    s.receive_map(numbered_map(8).c_str(), 1095);
    s.speed = 3;
    int draws = s.draws;
    s.reset();
    EXPECT_EQ(s.queued_count(), 0);
    EXPECT_EQ(shown_number(s), -1);
    EXPECT_FALSE(s.is_animating());
    EXPECT_EQ(s.speed, 0);
    EXPECT_EQ(s.draws, draws + 1);
}

TEST(automap_walkfail, BumpsTwoThirdsOfACellTowardTheWall)
{
    const struct
    {
        const char* data;
        int x, y, bumps;
    } cases[] = {
        {"0", 0, -7, 1},  {"1", 7, 0, 1},   {"2", 0, 7, 1},    {"3", -7, 0, 1},  {"4", 7, -7, 1},
        {"5", 7, 7, 1},   {"6", -7, 7, 1},  {"7", -7, -7, 1},  {"+3", -7, 0, 1}, {"8", 0, 0, 0},
        {"-1", 0, 0, 0},  {"+", 0, 0, 0},   {"-", 0, 0, 0},    {"x", 0, 0, 0},   {"", 0, 0, 0},
        {nullptr, 0, 0, 0}, {"99999999999", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        recorded_state s;
        s.walk_failed(c.data);
        EXPECT_EQ(s.slide_x, c.x) << (c.data ? c.data : "null");
        EXPECT_EQ(s.slide_y, c.y) << (c.data ? c.data : "null");
        EXPECT_EQ(s.bumps, c.bumps) << (c.data ? c.data : "null");
        EXPECT_EQ(s.animating, c.bumps);
    }
    // While the map still moves, a failed step does nothing, not even a sound.
    recorded_state s;
    s.walk_failed("1");
    s.walk_failed("0");
    EXPECT_EQ(s.bumps, 1);
    EXPECT_EQ(s.slide_y, 0);
}

TEST(automap_zoom, CountersRunToZero)
{
    const struct
    {
        char zoom;
        std::vector<int> counters;
    } cases[] = {
        {'A', {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
        {'B', {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {'C', {0}},
    };
    for (const auto& c : cases)
    {
        recorded_state s;
        std::string text = test_map().text('Z', c.zoom);
        s.receive_map(text.c_str(), int(text.size()));
        std::vector<int> seen = {s.zoom_counter};
        while (s.zoom_counter)
        {
            s.animate();
            seen.push_back(s.zoom_counter);
        }
        EXPECT_EQ(seen, c.counters) << c.zoom;
    }
}
