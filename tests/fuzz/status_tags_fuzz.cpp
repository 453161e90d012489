// The status tags' readers ("hp", "xpp", "enemyhp", "group", "skystate", "icons") on any
// text, and the bar arithmetic on any numbers they can give: every fill stays on its bar.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "panels/status_readers.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int width = in.ConsumeIntegralInRange<int>(0, 5000);
    int value = in.ConsumeIntegral<int>();
    int maximum = in.ConsumeIntegral<int>();
    std::string text = in.ConsumeRemainingBytesAsString();
    const char* t = text.c_str();

    int fill = kelv_bar_fill(width, value, maximum);
    FUZZ_CHECK(fill >= 0 && fill <= width);
    if (kelv_bar_marks_drawn(width, maximum))
        for (int64_t m = 100; m < maximum && m <= 100 * 64; m += 100)
        {
            int x = kelv_bar_mark_offset(width, m, maximum);
            FUZZ_CHECK(x >= 0 && x <= width);
        }
    FUZZ_CHECK(kelv_xpp_percent(value) >= 0);

    int hp[6];
    kelv_read_hp_data(t, hp);
    int xpp[8];
    if (kelv_read_xpp_data(t, xpp))
        kelv_sort_xpp(xpp);
    kelv_enemyhp_data enemy;
    kelv_read_enemyhp_data(t, enemy);
    if (enemy.name)
        FUZZ_CHECK(enemy.name >= t && enemy.name <= t + text.size());

    const char* line = t;
    int lines = 0;
    while (line && *line && lines < 100000)
    {
        kelv_group_line member;
        const char* next = nullptr;
        int bad = -7;
        kelv_read_group_line(line, member, &next, &bad);
        FUZZ_CHECK(!next || (next > line && next <= t + text.size()));
        line = next;
        lines++;
    }

    kelv_skystate_data sky;
    if (kelv_read_skystate_data(t, sky) == 0)
    {
        kelv_sky_wrap(kelv_sky_offset(300, sky.minute), 300);
        kelv_sky_daylight(sky.minute, 255);
        kelv_sky_dawn_glow(sky.minute);
        kelv_sky_dusk_glow(sky.minute);
    }
    int icons[5];
    kelv_read_icons(t, icons);
    for (int i : icons)
        FUZZ_CHECK(i == 0 || i == 1);
    kelv_ping_ring ring;
    ring.add(value);
    return 0;
}
