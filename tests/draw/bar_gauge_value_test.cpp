// How much of the bar is filled: clamped in floating point before converting.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "draw/bar_gauge.h"

TEST(kelv_bar_gauge_test, filled_width_table)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct
    {
        double value;
        int w;
        int filled;
    } cases[] = {
        {50, 101, 50},   // 50.5 truncated
        {0, 100, 0},      {100, 100, 100}, {99.9, 100, 99}, {-5, 100, 0},
        {250, 100, 100},  {1e300, 100, 100}, {-1e300, 100, 0}, {inf, 100, 100},
        {-inf, 100, 0},   {nan, 100, 0},    {50, 0, 0},       {50, -3, 0},
    };
    // Each row gives a value, a bar width and the expected fill. The fill is value percent of the
    // width, truncated. Values at or below 0, NaN, and widths of zero or less give 0. Values at or
    // above 100 fill the whole width.
    for (auto& c : cases)
        EXPECT_EQ(kelv_bar_gauge::filled_width(c.value, c.w), c.filled) << c.value << " on " << c.w;
}
