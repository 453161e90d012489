// The status tags' readers and the bars' arithmetic, without a display: tables of tag data
// to the values and bar widths the displays show, for any int a server can send.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "panels/status_readers.h"

namespace
{
struct hp_case
{
    const char* data;
    int count;
    std::vector<int> values;
};
} // namespace

TEST(status_readers, hp_words_are_read_in_order_with_range_checks)
{
    const hp_case cases[] = {
        {"120 150 30 100 80 80", 6, {120, 150, 30, 100, 80, 80}},
        {"120\t150\n30 100  80 80 99", 6, {120, 150, 30, 100, 80, 80}},
        {"1 2 3 4 5", 5, {1, 2, 3, 4, 5}},
        {"", 0, {}},
        {" \t\n", 0, {}},
        {"-5 0 -2147483648 2147483647 +7 12abc", 6, {-5, 0, INT_MIN, INT_MAX, 7, 12}},
        // Out of the int range: malformed, read as 0 like a word without digits.
        {"2147483648 -2147483649 99999999999999999999 abc - +", 6, {0, 0, 0, 0, 0, 0}},
        // White space that separates no words stays inside its word: a word of only such
        // bytes reads 0, never the number of the word after it.
        {"1\n\v\n 7 \r5 \f\t9", 6, {1, 0, 7, 5, 0, 9}},
    };
    for (const auto& c : cases)
    {
        int values[6] = {-77, -77, -77, -77, -77, -77};
        ASSERT_EQ(kelv_read_hp_data(c.data, values), c.count) << c.data;
        for (int i = 0; i < c.count; i++)
            EXPECT_EQ(values[i], c.values[i]) << c.data << " word " << i;
        for (int i = c.count; i < 6; i++)
            EXPECT_EQ(values[i], -77) << "word " << i << " was not in " << c.data;
    }
}

TEST(status_readers, bar_fills_are_clamped_for_any_int)
{
    const struct
    {
        int width, value, maximum, fill;
    } cases[] = {
        {100, 120, 150, 80},
        {100, 150, 150, 100},
        {100, 300, 150, 100},          // above the maximum: a full bar
        {100, -1, 1, 0},               // the reset values
        {100, -50, 100, 0},
        {100, 5, 0, 100},              // a maximum of 0 counts as 1
        {100, 5, -20, 100},
        {100, 0, 0, 0},
        {300, INT_MAX, INT_MAX, 300},  // no overflow of width x value
        {300, INT_MAX / 2, INT_MAX, 149},
        {300, 1000000000, 2000000000, 150},
        {300, INT_MIN, INT_MAX, 0},
        {300, INT_MAX, 1, 300},
        {0, 50, 100, 0},
        {-5, 50, 100, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelv_bar_fill(c.width, c.value, c.maximum), c.fill)
            << c.width << " x " << c.value << " / " << c.maximum;
}

TEST(status_readers, hundred_marks_stand_two_pixels_apart_or_are_left_out)
{
    const struct
    {
        int width, maximum, drawn;
    } cases[] = {
        {150, 150, 1}, {150, 100, 0}, {150, 80, 0},  {200, 10000, 1}, {200, 10001, 0},
        {200, 2000000000, 0}, {200, INT_MAX, 0}, {0, 500, 0}, {200, -5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelv_bar_marks_drawn(c.width, c.maximum), c.drawn) << c.width << " " << c.maximum;
    EXPECT_EQ(kelv_bar_mark_offset(150, 100, 150), 100);
    // 64-bit positions: width x m overflows an int long before m reaches the maximum.
    EXPECT_EQ(kelv_bar_mark_offset(1000, 2000000000LL, INT_MAX), 931);
}

TEST(status_readers, experience_values_are_sorted_and_shown_as_percent)
{
    int v[8];
    EXPECT_EQ(kelv_read_xpp_data("250 900", v), 2);
    kelv_sort_xpp(v);
    EXPECT_EQ(std::vector<int>(v, v + 8), (std::vector<int>{900, 250, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(kelv_read_xpp_data("1 2 3 4 5 6 7 8 9 10", v), 8); // the rest is ignored
    kelv_sort_xpp(v);
    EXPECT_EQ(std::vector<int>(v, v + 8), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(kelv_read_xpp_data("-3 99999999999 7", v), 3);
    kelv_sort_xpp(v);
    EXPECT_EQ(std::vector<int>(v, v + 8), (std::vector<int>{7, 0, 0, 0, 0, 0, 0, -3}));

    const struct
    {
        int per_mille, percent;
    } percents[] = {{900, 90}, {999, 99}, {1000, 100}, {5000, 100}, {0, 0}, {-400, 0},
                    // 32-bit arithmetic would overflow on x 100 and show a small or negative figure.
                    {21474837, 100}, {INT_MAX, 100}, {INT_MIN, 0}};
    for (const auto& p : percents)
        EXPECT_EQ(kelv_xpp_percent(p.per_mille), p.percent) << p.per_mille;
}

TEST(status_readers, enemy_data_names_the_enemy_or_only_its_health)
{
    const struct
    {
        const char* data;
        int kind, percent;
        const char* name;
    } cases[] = {
        {"", 0, -1, nullptr},
        {" \n ", 0, -1, nullptr},
        {"55 a big rat", 2, 55, "a big rat"},
        {"40", 1, 40, nullptr},
        {"40 \t", 1, 40, nullptr},
        {"x the thing\nwith two lines", 2, 0, "the thing\nwith two lines"},
        {"99999999999 giant", 2, 0, "giant"},
    };
    for (const auto& c : cases)
    {
        kelv_enemyhp_data d;
        kelv_read_enemyhp_data(c.data, d);
        EXPECT_EQ(d.kind, c.kind) << c.data;
        EXPECT_EQ(d.percent, c.percent) << c.data;
        EXPECT_EQ(d.name ? std::string(d.name) : std::string("(null)"), c.name ? c.name : "(null)") << c.data;
    }
}

namespace
{
// All members of a "group" tag as "kind:name:v0,v1,..;" and the failing word, if any.
std::string read_group(const char* data, int* bad = nullptr)
{
    std::string out;
    kelv_group_line line;
    const char* p = data;
    int bad_index = -1;
    while (p && *p)
    {
        const char* next;
        if (!kelv_read_group_line(p, line, &next, &bad_index))
            break;
        out += std::to_string(line.kind) + ":" + line.name.c_str() + ":";
        for (int i = 0; i < 6; i++)
            out += std::to_string(line.values[i]) + (i < 5 ? "," : ";");
        p = next;
    }
    if (bad)
        *bad = bad_index;
    return out;
}
} // namespace

TEST(status_readers, group_lines_give_members_until_the_first_bad_one)
{
    const struct
    {
        const char* data;
        const char* members;
        int bad;
    } cases[] = {
        {"100 120 50 60 80 90 Alice\n10 20 0 0 30 30 -Bob", "0:Alice:100,120,50,60,80,90;2:Bob:10,20,0,0,30,30;", -1},
        {"1 2 3 4 5 6 .Carl.\n1 2 3 4 5 6 -Dee-\n", "1:Carl:1,2,3,4,5,6;2:Dee:1,2,3,4,5,6;", -1},
        {"1 2 3 4 5 6 -Eve-.\r\n", "2:Eve-:1,2,3,4,5,6;", -1},
        {"1 2 3 4 5 6 Sir Fred\r\n", "0:Sir Fred\r:1,2,3,4,5,6;", -1},
        {"1 2 x 4 5 6 Gus\n1 2 3 4 5 6 Hal", "", 2},
        {"1 2 3 4 5 6 Ida\n1 2 3 4 5 y Jo\n1 2 3 4 5 6 Kim", "0:Ida:1,2,3,4,5,6;", 5},
        // Words may be separated by newlines: the name comes from the next line.
        {"1 2 3 4 5 6\nLen\n7 8 9 10 11 12 Mo", "0:Len:1,2,3,4,5,6;0:Mo:7,8,9,10,11,12;", -1},
        // A number out of the int range is a bad word, not a wrapped value.
        {"1 2147483648 3 4 5 6 Ned", "", 1},
        {"-1 +2 -2147483648 2147483647 +x 6 Ol", "0:Ol:-1,2,-2147483648,2147483647,0,6;", -1},
        {"1 2 3 4 5 -x Pat", "", 5},
        // Six numbers and then the end: kept, without a name.
        {"1 2 3 4 5 6", "0::1,2,3,4,5,6;", -1},
        {"", "", -1},
    };
    for (const auto& c : cases)
    {
        int bad = -9;
        EXPECT_EQ(read_group(c.data, &bad), c.members) << c.data;
        EXPECT_EQ(bad, c.bad) << c.data;
    }
}

TEST(status_readers, sky_state_flags_terrain_minute_and_clock)
{
    const struct
    {
        const char* data;
        int result, outdoors, visible, cloudy, terrain, minute;
        const char* clock;
    } cases[] = {
        {"111 3 720 12:00 pm", 0, 1, 1, 1, 3, 720, "12:00 pm"},
        {"010 -2 0", 0, 0, 1, 0, -2, 0, ""},
        {"1x1 0 5 dawn\nnext line", 0, 1, 0, 0, 0, 5, "dawn"},
        {"0 +4 1439 11:59 pm\r", 0, 0, 0, 0, 4, 1439, "11:59 pm"},
        {"111 3 99999 far", 0, 1, 1, 1, 3, 99999, "far"},
        {"111 x 720 12:00 pm", -1, 0, 0, 0, 0, 0, nullptr},
        {"111 3 noon", -2, 0, 0, 0, 0, 0, nullptr},
        {"111 3", -2, 0, 0, 0, 0, 0, nullptr},
        {"111 3 2147483648", -2, 0, 0, 0, 0, 0, nullptr},
        {"", -1, 0, 0, 0, 0, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        kelv_skystate_data d;
        d.outdoors = d.sky_visible = d.cloudy = d.terrain = d.minute = -5;
        ASSERT_EQ(kelv_read_skystate_data(c.data, d), c.result) << c.data;
        if (c.result != 0)
        {
            EXPECT_EQ(d.minute, -5) << "a refused state is not half taken: " << c.data;
            continue;
        }
        EXPECT_EQ(d.outdoors, c.outdoors) << c.data;
        EXPECT_EQ(d.sky_visible, c.visible) << c.data;
        EXPECT_EQ(d.cloudy, c.cloudy) << c.data;
        EXPECT_EQ(d.terrain, c.terrain) << c.data;
        EXPECT_EQ(d.minute, c.minute) << c.data;
        EXPECT_STREQ(d.clock.c_str(), c.clock) << c.data;
    }
}

TEST(status_readers, icons_and_ping_average)
{
    const struct
    {
        const char* text;
        std::vector<int> on;
    } cases[] = {{"10100", {1, 0, 1, 0, 0}}, {"1", {1, 0, 0, 0, 0}}, {"", {0, 0, 0, 0, 0}},
                 {"1111111", {1, 1, 1, 1, 1}}, {"0x1 1", {0, 0, 1, 0, 1}}};
    for (const auto& c : cases)
    {
        int on[5];
        kelv_read_icons(c.text, on);
        EXPECT_EQ(std::vector<int>(on, on + 5), c.on) << c.text;
    }

    kelv_ping_ring ring;
    std::vector<int> averages;
    for (int ms : {100, 200, 300, 400, 500})
    {
        ring.add(ms);
        averages.push_back(ring.average);
    }
    EXPECT_EQ(averages, (std::vector<int>{100, 150, 200, 250, 350}));
    for (int i = 0; i < 4; i++)
        ring.add(60000);
    EXPECT_EQ(ring.average, 60000);
}

namespace
{
// Label widths of a font whose every character is six pixels wide.
void six_pixel_widths(int widths[3][4])
{
    for (int s = 0; s < 3; s++)
        for (int c = 0; c < 4; c++)
            widths[s][c] = 6 * int(strlen(kelv_status_label_samples[s][c]));
}
} // namespace

TEST(status_readers, status_layout_falls_back_through_the_label_sets)
{
    int widths[3][4];
    six_pixel_widths(widths);
    const struct
    {
        int W, H, hp, exp, enemy;
        int set, bar_width, hp_x, mana_x, move_x, exp_x, bar_y, bar_height, row1_bar_y, row1_text_y, row2_text_y;
    } cases[] = {
        // Hit-point bars only, one row: (600 - 96 - 108 - 108 - 20) / 3 = 89 > 600 / 7.
        {600, 21, 1, 0, 0, 0, 89, 10, 195, 392, 392, 5, 10, 5, 3, 3},
        // Four columns: set 0 gives (600 - 398) / 4 = 50, not above 60; set 1 gives 68.
        {600, 21, 1, 1, 0, 1, 68, 10, 162, 314, 466, 5, 10, 5, 3, 3},
        // Too narrow for any labels: bars only, at least 15 wide.
        {120, 21, 1, 0, 0, 3, 23, 10, 43, 76, 76, 5, 10, 5, 3, 3},
        {40, 21, 1, 1, 0, 3, 15, 10, 35, 60, 85, 5, 10, 5, 3, 3},
        // Both rows: the enemy above the hit points.
        {600, 42, 1, 1, 1, 0, 89, 10, 195, 392, 392, 26, 10, 5, 3, 24},
    };
    for (const auto& c : cases)
    {
        kelv_status_layout l;
        kelv_compute_status_layout(c.W, c.H, c.hp, c.exp, c.enemy, widths, 15, l);
        EXPECT_EQ(l.label_set, c.set) << c.W;
        EXPECT_EQ(l.bar_width, c.bar_width) << c.W;
        EXPECT_EQ(l.hp_x, c.hp_x) << c.W;
        EXPECT_EQ(l.mana_x, c.mana_x) << c.W;
        EXPECT_EQ(l.move_x, c.move_x) << c.W;
        EXPECT_EQ(l.exp_x, c.exp_x) << c.W;
        EXPECT_EQ(l.bar_y, c.bar_y) << c.W;
        EXPECT_EQ(l.bar_height, c.bar_height) << c.W;
        EXPECT_EQ(l.row1_bar_y, c.row1_bar_y) << c.W;
        EXPECT_EQ(l.row1_text_y, c.row1_text_y) << c.W;
        EXPECT_EQ(l.row2_text_y, c.row2_text_y) << c.W;
    }
    // Experience only: two thirds of the width, and the label set stays as it was.
    kelv_status_layout l;
    l.label_set = 2;
    kelv_compute_status_layout(600, 21, 0, 1, 0, widths, 15, l);
    EXPECT_EQ(l.exp_x, 10);
    EXPECT_EQ(l.bar_width, 400);
    EXPECT_EQ(l.label_set, 2);
}

TEST(status_readers, sky_numbers_for_any_minute)
{
    const struct
    {
        int minute, daylight, dawn, dusk;
    } cases[] = {
        {0, 0, -1, -1},      {330, 0, 0, -1},      {359, 0, 98, -1},   {360, 0, 102, -1}, {400, 136, 238, -1},
        {405, 153, 255, -1}, {434, 251, 157, -1},  {435, 255, 153, -1}, {479, 255, 4, -1}, {720, 255, -1, -1},
        {1050, 255, -1, 0}, {1124, 255, -1, 210}, {1199, 3, -1, 87},
        {1200, 0, -1, 85},  {1229, 0, -1, 2},     {1230, 0, -1, -1},  {-5, 0, -1, -1},
        {INT_MAX, 0, -1, -1}, {INT_MIN, 0, -1, -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(kelv_sky_daylight(c.minute, 255), c.daylight) << c.minute;
        EXPECT_EQ(kelv_sky_dawn_glow(c.minute), c.dawn) << c.minute;
        EXPECT_EQ(kelv_sky_dusk_glow(c.minute), c.dusk) << c.minute;
    }
    EXPECT_EQ(kelv_sky_offset(300, 720), 300);
    EXPECT_EQ(kelv_sky_offset(300, 1439), 599);
    // 2W x minute in 64 bits: far outside the day, never a wrapped small offset.
    EXPECT_EQ(kelv_sky_offset(1000, INT_MAX), 2982616176LL);
    EXPECT_EQ(kelv_sky_offset(1000, INT_MIN), -2982616177LL);
    EXPECT_EQ(kelv_sky_wrap(300 * 2052 / 1440 + 300, 300), 127); // the noon sun at 0.425 W
    EXPECT_EQ(kelv_sky_wrap(700, 300), 100);
    EXPECT_EQ(kelv_sky_wrap(600, 300), 600);
}

// Every reader takes any bytes a server can send: random data never reads out of bounds
// (the sanitizer build checks) and never gives a bar outside its width.
TEST(status_readers, random_data_stays_in_bounds)
{
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const char alphabet[] = "0123456789 -+.\t\n\rx9999999999";
    for (int round = 0; round < 20000; round++)
    {
        std::string data;
        int length = int(next() % 40);
        for (int i = 0; i < length; i++)
            data += (next() % 8 == 0) ? char(next() & 0xff) : alphabet[next() % (sizeof(alphabet) - 1)];
        if (data.find('\0') != std::string::npos)
            data.resize(data.find('\0'));
        const char* d = data.c_str();
        int values[8];
        int n = kelv_read_hp_data(d, values);
        ASSERT_LE(n, 6);
        for (int i = 0; i < n; i++)
        {
            int fill = kelv_bar_fill(137, values[i], values[(i + 1) % n]);
            ASSERT_GE(fill, 0);
            ASSERT_LE(fill, 137);
        }
        ASSERT_LE(kelv_read_xpp_data(d, values), 8);
        kelv_enemyhp_data e;
        kelv_read_enemyhp_data(d, e);
        kelv_group_line line;
        const char* p = d;
        int guard = 0;
        while (p && *p && guard++ < 100)
        {
            const char* next_line;
            int bad;
            if (!kelv_read_group_line(p, line, &next_line, &bad))
                break;
            ASSERT_TRUE(next_line == nullptr || next_line > p);
            p = next_line;
        }
        kelv_skystate_data s;
        kelv_read_skystate_data(d, s);
        int on[5];
        kelv_read_icons(d, on);
    }
}
