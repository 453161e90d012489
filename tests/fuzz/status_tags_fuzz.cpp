// The status tags' readers ("hp", "xpp", "enemyhp", "group", "skystate", "icons") on any
// text, and the bar arithmetic on any numbers they can give: every fill stays on its bar.
// The values stored for "hp", "xpp", "enemyhp" and "icons" are the ones the text says: its
// blank-, TAB- or newline-separated words in order, each read as a whole number that fits
// an int (any other word reads 0), and for "icons" a '1' in each of the first five places.
// "group" and "skystate" take only words that look like integers (a digit, '+', or '-' and a
// digit first) and fit an int: a "group" line is six of them, then its name (the rest of the
// line, or after a '-' or '.' mark up to a line end without a closing mark), and the next
// line starts after the newline that ends the name; "skystate" is three flags at the very
// start, the terrain and the minute as its second and third words, and the clock text after
// them up to the line's end.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/text_buffer.h"
#include "panels/status_readers.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
bool separator(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Where the words of the text begin.
std::vector<size_t> word_starts(const std::string& text, size_t at = 0)
{
    std::vector<size_t> starts;
    while (true)
    {
        while (at < text.size() && separator(text[at]))
            at++;
        if (at >= text.size())
            return starts;
        starts.push_back(at);
        while (at < text.size() && !separator(text[at]))
            at++;
    }
}

std::string word_at(const std::string& text, size_t at)
{
    size_t end = at;
    while (end < text.size() && !separator(text[end]))
        end++;
    return text.substr(at, end - at);
}

std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> words;
    for (size_t at : word_starts(text))
        words.push_back(word_at(text, at));
    return words;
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

// A word of "group" or "skystate": it must look like an integer and fit an int.
bool integer_word(const std::string& word, int* value)
{
    bool looks = !word.empty() && ((word[0] >= '0' && word[0] <= '9') || word[0] == '+' ||
                                   (word[0] == '-' && word.size() > 1 && word[1] >= '0' && word[1] <= '9'));
    if (!looks)
        return false;
    size_t at = 1;
    while (at < word.size() && word[at] >= '0' && word[at] <= '9')
        at++;
    // number_of reads 0 for a value beyond an int: only a real 0 counts.
    *value = number_of(word);
    if (*value == 0)
        for (size_t i = word[0] == '+' || word[0] == '-' ? 1 : 0; i < at; i++)
            if (word[i] != '0')
                return false;
    return true;
}

// One "group" line read from index from of the text, as the reader is to read it.
struct group_line
{
    bool member = false;
    int bad = -1;
    int values[6] = {0, 0, 0, 0, 0, 0};
    int kind = 0;
    std::string name;
    size_t next = std::string::npos; // start of the following line, or none
};

group_line expected_group_line(const std::string& text, size_t from)
{
    group_line g;
    if (from >= text.size())
        return g;
    std::vector<size_t> starts = word_starts(text, from);
    for (int i = 0; i < 6; i++)
    {
        if (size_t(i) >= starts.size() || !integer_word(word_at(text, starts[size_t(i)]), &g.values[i]))
        {
            g.bad = i;
            return g;
        }
    }
    g.member = true;
    size_t at = starts.size() > 6 ? starts[6] : text.size();
    size_t end;
    if (at < text.size() && (text[at] == '-' || text[at] == '.'))
    {
        g.kind = text[at] == '-' ? 2 : 1;
        end = text.find_first_of("\n\r", at + 1);
        if (end == std::string::npos)
            end = text.size();
        size_t stop = end;
        if (stop > at + 1 && (text[stop - 1] == '.' || text[stop - 1] == '-'))
            stop--;
        g.name = text.substr(at + 1, stop - at - 1);
    }
    else
    {
        end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        g.name = text.substr(at, end - at);
    }
    g.name = g.name.substr(0, kelv_text_buffer::max_length);
    size_t newline = text.find('\n', end);
    g.next = newline == std::string::npos ? std::string::npos : newline + 1;
    return g;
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
        int got = kelv_read_group_line(line, member, &next, &bad);
        FUZZ_CHECK(!next || (next > line && next <= t + seen.size()));
        const group_line expected = expected_group_line(seen, size_t(line - t));
        FUZZ_CHECK(got == (expected.member ? 1 : 0));
        if (expected.member)
        {
            for (int i = 0; i < 6; i++)
                FUZZ_CHECK(member.values[i] == expected.values[i]);
            FUZZ_CHECK(member.kind == expected.kind);
            FUZZ_CHECK(expected.name == member.name.c_str());
            FUZZ_CHECK(next == (expected.next == std::string::npos ? nullptr : t + expected.next));
        }
        else
        {
            FUZZ_CHECK(bad == expected.bad);
            break; // the display stops at the first line that gives no member
        }
        line = next;
        lines++;
    }

    // "skystate": flags, terrain, minute, clock text.
    int flags[3] = {0, 0, 0};
    for (size_t i = 0, at = 0; i < 3; i++)
        if (at < seen.size() && (seen[at] == '0' || seen[at] == '1'))
            flags[i] = seen[at++] == '1';
    const std::vector<size_t> starts = word_starts(seen);
    int terrain = 0, minute = 0;
    int sky_result = 0;
    if (starts.size() < 2 || !integer_word(words[1], &terrain))
        sky_result = -1;
    else if (starts.size() < 3 || !integer_word(words[2], &minute))
        sky_result = -2;
    kelv_skystate_data sky;
    sky.clock.append("kept");
    FUZZ_CHECK(kelv_read_skystate_data(t, sky) == sky_result);
    if (sky_result != 0)
        FUZZ_CHECK(strcmp(sky.clock.c_str(), "kept") == 0);
    else
    {
        FUZZ_CHECK(sky.outdoors == flags[0] && sky.sky_visible == flags[1] && sky.cloudy == flags[2]);
        FUZZ_CHECK(sky.terrain == terrain && sky.minute == minute);
        size_t at = starts[2] + words[2].size();
        while (at < seen.size() && (seen[at] == ' ' || seen[at] == '\t'))
            at++;
        size_t end = seen.find_first_of("\n\r", at);
        std::string clock = seen.substr(at, end == std::string::npos ? std::string::npos : end - at);
        FUZZ_CHECK(clock.substr(0, kelv_text_buffer::max_length) == sky.clock.c_str());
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
