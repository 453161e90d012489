// The blink counter: pure arithmetic.
#include <gtest/gtest.h>

#include "draw/flash_state.h"

TEST(kelv_flash_state_test, idle_until_started)
{
    kelv_flash_state f;
    EXPECT_FALSE(f.is_running());
    EXPECT_EQ(f.check_changed(), 0);
    EXPECT_EQ(f.period, 200);
}

TEST(kelv_flash_state_test, half_cycles_of_twenty_millisecond_ticks)
{
    kelv_flash_state f;
    f.start();
    EXPECT_EQ(f.check_changed(), 1);
    EXPECT_EQ(f.check_changed(), 0);
    EXPECT_EQ(f.phase(), 0); // 16: dark first
    for (int i = 0; i < 9; i++)
        f.advance(20);
    EXPECT_EQ(f.get_remaining(), 16);
    EXPECT_EQ(f.check_changed(), 0);
    f.advance(20);
    EXPECT_EQ(f.get_remaining(), 15);
    EXPECT_EQ(f.phase(), 1);
    EXPECT_EQ(f.check_changed(), 1);
    EXPECT_EQ(f.check_changed(), 0);

    // 3.2 s in all, with eight bright half-cycles.
    int bright_changes = 1, ticks = 10;
    while (f.is_running())
    {
        f.advance(20);
        ticks++;
        if (f.check_changed() && f.phase() == 1)
            bright_changes++;
        ASSERT_LT(ticks, 1000);
    }
    EXPECT_EQ(ticks, 160);
    EXPECT_EQ(bright_changes, 8);
}

TEST(kelv_flash_state_test, a_late_tick_counts_one_half_cycle_only)
{
    struct
    {
        int elapsed;
        int remaining_after, accumulated_after;
    } cases[] = {
        {250, 15, 0},   // a whole period or more in one call: the rest is dropped
        {5000, 15, 0},  // never more than one half-cycle
        {199, 16, 199}, // not yet
    };
    for (auto& c : cases)
    {
        kelv_flash_state f;
        f.start();
        f.advance(c.elapsed);
        EXPECT_EQ(f.get_remaining(), c.remaining_after) << c.elapsed;
        EXPECT_EQ(f.accumulated, c.accumulated_after) << c.elapsed;
    }
    kelv_flash_state f;
    f.start();
    f.advance(150);
    f.advance(150); // 300 gathered, from two calls: the 100 over carries on
    EXPECT_EQ(f.get_remaining(), 15);
    EXPECT_EQ(f.accumulated, 100);
}

TEST(kelv_flash_state_test, set_gives_other_counts_and_periods)
{
    kelv_flash_state f;
    f.set(3, 50);
    EXPECT_EQ(f.get_remaining(), 3);
    EXPECT_EQ(f.check_changed(), 1);
    f.advance(50);
    f.advance(50);
    f.advance(50);
    EXPECT_FALSE(f.is_running());
}
