// The main frame's hand-made layout against its own figures.
#include <gtest/gtest.h>

#include "client/frame/main_frame.h"

// How a rectangle shows in failure messages.
std::ostream& operator<<(std::ostream& o, const kelv_layout_rect& r)
{
    // Prints a rectangle as "(x,y wxh)", with " not placed" added when the layout left it out, so
    // a failed EXPECT_EQ shows both sides readably.
    return o << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << (r.placed ? "" : " not placed") << ")";
}

namespace
{

kelv_layout_input defaults(int w, int h)
{
    // The flags not set below keep what kelv_layout_input() gives them; the tests rely on those
    // being off, since the direction buttons and channel window then go unplaced.
    kelv_layout_input in = kelv_layout_input();
    in.width = w;
    in.height = h;
    // Layout 0 is the embedded one, which leaves the group display and automap unplaced.
    in.layout = 0;
    in.hint_buttons = 1;
    in.status_bar = 1;
    in.input_height = 48;
    in.hpbar = 1;
    in.channel_height_percent = 25;
    in.group_height = 60;
    return in;
}

// Expected figures; placement is implied, as the comparison below shows.
struct rect
{
    int x, y, w, h;
};
// An unplaced rectangle never equals an expected one, so a missing panel fails even with matching
// numbers.
bool operator==(const kelv_layout_rect& a, const rect& b)
{
    return a.placed && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// The right column is always 101 pixels: at 640, right is 539 and the hint buttons sit at 541 with
// width 97, leaving a 2-pixel edge. The main height is h minus 90, so 390 at 480.
TEST(main_frame_layout, embedded_layout_at_several_sizes)
{
    struct
    {
        int w, h;
        int right;
        rect hint, main, input, status_bar, status_display;
    } cases[] = {
        // main column 883 wide at 984; from the bottom: status bar 21, input 48, status display 21
        {984, 728, 883, {885, 2, 97, 726}, {0, 0, 883, 728 - 21 - 48 - 21}, {0, 728 - 21 - 48, 883, 48},
         {0, 707, 883, 21}, {0, 728 - 21 - 48 - 21, 883, 21}},
        {640, 480, 539, {541, 2, 97, 478}, {0, 0, 539, 390}, {0, 411, 539, 48}, {0, 459, 539, 21}, {0, 390, 539, 21}},
        {1920, 1080, 1819, {1821, 2, 97, 1078}, {0, 0, 1819, 990}, {0, 1011, 1819, 48}, {0, 1059, 1819, 21},
         {0, 990, 1819, 21}},
    };
    for (auto& c : cases)
    {
        kelv_layout_result r;
        kelv_compute_layout(defaults(c.w, c.h), r);
        EXPECT_EQ(r.right, c.right) << c.w;
        EXPECT_EQ(r.hint, c.hint) << c.w;
        EXPECT_EQ(r.main_output, c.main) << c.w;
        EXPECT_EQ(r.input, c.input) << c.w;
        EXPECT_EQ(r.status_bar, c.status_bar) << c.w;
        EXPECT_EQ(r.status_display, c.status_display) << c.w;
        // Neither is switched on by the defaults.
        EXPECT_FALSE(r.direction.placed);
        EXPECT_FALSE(r.channel.placed);
    }
}

TEST(main_frame_layout, right_column_bottom_row_and_channel_window)
{
    // The direction buttons take 130 pixels at the top of the right column and the hint buttons
    // start 2 below them, at 134. The function keys and pop-up row share a 46-pixel bottom row at
    // 728 - 46 = 682. The status bar, input and status display then stack above it.
    kelv_layout_input in = defaults(984, 728);
    in.direction_buttons = 1;
    in.fkey_buttons = 1;
    in.fkey_width = 300;
    in.popup_buttons = 1;
    in.enemy_hpbar = 1;
    in.channel_window = 1;
    kelv_layout_result r;
    kelv_compute_layout(in, r);
    EXPECT_EQ(r.direction, (rect{885, 2, 97, 130}));
    EXPECT_EQ(r.hint, (rect{885, 134, 97, 728 - 134}));
    EXPECT_EQ(r.fkey, (rect{0, 682, 300, 46}));
    EXPECT_EQ(r.popup, (rect{300, 682, 684, 46})); // to the frame's right edge
    EXPECT_EQ(r.status_bar, (rect{0, 661, 883, 21}));
    EXPECT_EQ(r.input, (rect{0, 613, 883, 48}));
    EXPECT_EQ(r.status_display, (rect{0, 571, 883, 42})); // hit points and enemy: two rows
    // The channel window gets 25 percent of the 571 pixels above the status display: 142.75,
    // truncated to 142.
    EXPECT_EQ(r.channel, (rect{0, 0, 883, 571 * 25 / 100}));
    EXPECT_EQ(r.main_output, (rect{0, 142, 883, 571 - 142}));

    // 25 percent of 400 pixels
    kelv_layout_input c = kelv_layout_input();
    // No hint buttons, status bar or hit point bar here, so the main column spans all 500 pixels
    // and only the input's 30 pixels come off the height.
    c.width = 500;
    c.height = 400 + 30;
    c.input_height = 30;
    c.channel_window = 1;
    c.channel_height_percent = 25;
    kelv_compute_layout(c, r);
    EXPECT_EQ(r.channel.h, 100);
    EXPECT_EQ(r.main_output, (rect{0, 100, 500, 300}));
}

TEST(main_frame_layout, left_columns)
{
    kelv_layout_result r;

    // Left Top with a docked automap 200 wide
    kelv_layout_input a = defaults(984, 728);
    // Layout 1 is Left Top. The automap sits 2 pixels in, the group 10 below it (2 + 150 + 10 =
    // 162), and the left edge is 2 + 200 + 2 = 204.
    a.layout = 1;
    a.automap_docked_shown = 1;
    a.automap_width = 200;
    a.automap_height = 150;
    a.group_display = 1;
    kelv_compute_layout(a, r);
    EXPECT_EQ(r.automap, (rect{2, 2, 200, 150}));
    EXPECT_EQ(r.group, (rect{2, 162, 200, 60}));
    EXPECT_EQ(r.left, 204);
    EXPECT_EQ(r.main_output.x, 204);
    EXPECT_EQ(r.main_output.w, 883 - 204);

    // Left Top, automap undocked, group display on
    kelv_layout_input b = defaults(984, 728);
    b.layout = 1;
    b.group_display = 1;
    kelv_compute_layout(b, r);
    // Without the automap the group display is 160 wide, so the main column starts at 164.
    EXPECT_EQ(r.group, (rect{2, 2, 160, 60}));
    EXPECT_EQ(r.main_output.x, 164);
    EXPECT_FALSE(r.automap.placed);

    // Left Bottom without the automap, function keys on: the group's bottom at H - 48
    kelv_layout_input c = defaults(984, 728);
    c.layout = 2;
    c.group_display = 1;
    c.fkey_buttons = 1;
    c.fkey_width = 200;
    kelv_compute_layout(c, r);
    // The function key row starts after the left column, and the group ends 48 pixels above the
    // bottom, clear of that row.
    EXPECT_EQ(r.group.y + r.group.h, 728 - 48);
    EXPECT_EQ(r.fkey.x, 164);

    // Left Bottom with the automap docked
    kelv_layout_input d = defaults(984, 728);
    d.layout = 2;
    d.group_display = 1;
    d.automap_docked_shown = 1;
    d.automap_width = 120;
    d.automap_height = 100;
    kelv_compute_layout(d, r);
    // In Left Bottom the automap hugs the bottom edge with a 2-pixel margin, and the group sits 10
    // pixels above it.
    EXPECT_EQ(r.automap, (rect{2, 728 - 2 - 100, 120, 100}));
    EXPECT_EQ(r.group, (rect{2, 728 - 2 - 100 - 10 - 60, 120, 60}));
    EXPECT_EQ(r.left, 124);

    // Embedded layout leaves the group display and automap to the output window
    kelv_layout_input e = defaults(984, 728);
    e.group_display = 1;
    e.automap_docked_shown = 1;
    e.automap_width = 200;
    kelv_compute_layout(e, r);
    EXPECT_FALSE(r.group.placed);
    EXPECT_FALSE(r.automap.placed);
    EXPECT_EQ(r.left, 0);
}

TEST(main_frame_layout, tiny_windows_keep_every_size_at_least_one)
{
    // These sizes include zero and sizes smaller than the right column, so a subtraction can go
    // negative; every placed rectangle must still be at least 1 by 1.
    for (int w : {0, 1, 50, 101, 150})
        for (int h : {0, 1, 40, 100})
        {
            kelv_layout_input in = defaults(w, h);
            in.layout = 1;
            in.group_display = 1;
            in.direction_buttons = 1;
            in.fkey_buttons = 1;
            in.fkey_width = 90;
            in.popup_buttons = 1;
            in.channel_window = 1;
            kelv_layout_result r;
            kelv_compute_layout(in, r);
            for (const kelv_layout_rect* p : {&r.direction, &r.hint, &r.group, &r.fkey, &r.popup, &r.status_bar,
                                              &r.input, &r.status_display, &r.channel, &r.main_output})
                if (p->placed)
                {
                    EXPECT_GE(p->w, 1) << w << "x" << h;
                    EXPECT_GE(p->h, 1) << w << "x" << h;
                }
            // The main column keeps at least one pixel between the left and right columns.
            EXPECT_GT(r.right, r.left);
        }
}

} // namespace
