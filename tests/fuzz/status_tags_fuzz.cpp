// The status tags' readers ("hp", "xpp", "enemyhp", "group", "skystate", "icons") on any
// text, and the bar arithmetic on any numbers they can give: every fill stays on its bar.
// The values stored for "hp", "xpp", "enemyhp" and "icons" are the ones the text says: its
// blank-, TAB- or newline-separated words in order, each read as a whole number that fits
// an int (any other word reads 0), and for "icons" a '1' in each of the first five places.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "panels/status_readers.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
bool separator(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (true)
    {
        while (at < text.size() && separator(text[at]))
            at++;
        if (at >= text.size())
            return words;
        size_t end = at;
        while (end < text.size() && !separator(text[end]))
            end++;
        words.push_back(text.substr(at, end - at));
        at = end;
    }
}

// A word's number: leading white space, a sign, the digits up to the first other
// character; none, or a value beyond an int, reads 0.
int number_of(const std::string& word)
{
    size_t at = 0;
    while (at < word.size() && isspace(static_cast<unsigned char>(word[at])))
        at++;
    bool negative = false;
    if (at < word.size() && (word[at] == '+' || word[at] == '-'))
        negative = word[at++] == '-';
    long long value = 0;
    for (; at < word.size() && word[at] >= '0' && word[at] <= '9'; at++)
    {
        value = value * 10 + (word[at] - '0');
        if (value > 1LL << 32)
            return 0;
    }
    value = negative ? -value : value;
    return value < INT_MIN || value > INT_MAX ? 0 : int(value);
}
} // namespace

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

    // The text as the readers see it: up to its first NUL.
    const std::string seen = text.substr(0, text.find('\0'));
    const std::vector<std::string> words = words_of(seen);

    int hp[6];
    int hp_count = kelv_read_hp_data(t, hp);
    FUZZ_CHECK(size_t(hp_count) == std::min<size_t>(6, words.size()));
    for (int i = 0; i < hp_count; i++)
        FUZZ_CHECK(hp[i] == number_of(words[size_t(i)]));
    int xpp[8];
    int xpp_count = kelv_read_xpp_data(t, xpp);
    FUZZ_CHECK(size_t(xpp_count) == std::min<size_t>(8, words.size()));
    for (int i = 0; i < 8; i++)
        FUZZ_CHECK(xpp[i] == (i < xpp_count ? number_of(words[size_t(i)]) : 0));
    if (xpp_count)
    {
        kelv_sort_xpp(xpp);
        for (int i = 1; i < 8; i++)
            FUZZ_CHECK(xpp[i - 1] >= xpp[i]);
    }
    kelv_enemyhp_data enemy;
    kelv_read_enemyhp_data(t, enemy);
    FUZZ_CHECK(enemy.kind == std::min<int>(2, int(words.size())));
    if (enemy.kind)
        FUZZ_CHECK(enemy.percent == number_of(words[0]));
    if (enemy.kind == 2)
    {
        // The name is the rest of the text from the second word on.
        FUZZ_CHECK(enemy.name >= t && enemy.name <= t + seen.size());
        FUZZ_CHECK(std::string(enemy.name).compare(0, words[1].size(), words[1]) == 0);
        FUZZ_CHECK(words_of(enemy.name).size() == words.size() - 1);
    }
    else
        FUZZ_CHECK(enemy.name == nullptr);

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
    for (size_t i = 0; i < 5; i++)
        FUZZ_CHECK(icons[i] == (i < seen.size() && seen[i] == '1'));
    kelv_ping_ring ring;
    ring.add(value);
    return 0;
}
