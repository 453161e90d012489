/*
 * Tests the fixed-capacity text buffer and the plain C string helpers declared with it. The buffer
 * holds at most 5999 characters and silently drops what does not fit. It writes "(null)" for null
 * sources and can append or assign its own text. The helpers cover bounded copies, owned strings,
 * strict integer parsing, and walking and comparing whitespace-separated words case-insensitively.
 * They also cover option stripping, wildcard matching, keyword toggling, duration text and
 * direction angles, each checked for exact results including null and empty inputs.
 */
#include "core/text_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

TEST(TextBuffer, AppendStopsAtCapacity)
{
    kelv_text_buffer b;
    std::string big(7000, 'x');
    b.append(big.c_str());
    // 7000 characters are cut to 5999, the buffer's limit, which leaves it full, and a further
    // character is ignored.
    EXPECT_EQ(b.length(), 5999);
    EXPECT_EQ(strlen(b.c_str()), 5999u);
    EXPECT_TRUE(b.is_full());
    b.append_char('y');
    EXPECT_EQ(b.length(), 5999);
    EXPECT_EQ(b.c_str()[5998], 'x');

    kelv_text_buffer c;
    c.append(std::string(5998, 'a').c_str());
    EXPECT_FALSE(c.is_full());
    // 5998 characters plus one reach the limit exactly, after which appending more changes
    // nothing.
    c.append_char('b');
    EXPECT_EQ(c.length(), 5999);
    EXPECT_TRUE(c.is_full());
    c.append("more");
    EXPECT_EQ(c.length(), 5999);
    EXPECT_EQ(c.c_str()[5998], 'b');
}

TEST(TextBuffer, NullSources)
{
    // A null constructor source leaves the buffer empty, whereas append and assign write the text
    // "(null)".
    kelv_text_buffer a(nullptr);
    EXPECT_STREQ(a.c_str(), "");
    a.append(nullptr);
    EXPECT_STREQ(a.c_str(), "(null)");
    kelv_text_buffer b("x");
    b.assign(nullptr);
    EXPECT_STREQ(b.c_str(), "(null)");
    b.append_word(nullptr);
    EXPECT_STREQ(b.c_str(), "(null)");
    // copy_line replaces the contents even for a null source: it returns 0 and leaves the buffer
    // empty.
    EXPECT_EQ(b.copy_line(nullptr), 0);
    EXPECT_TRUE(b.is_empty());
}

TEST(TextBuffer, WordsLinesAndSelfAppend)
{
    kelv_text_buffer b;
    // Copies up to the newline and returns the length copied, 3 here.
    EXPECT_EQ(b.copy_line("abc\ndef"), 3);
    EXPECT_STREQ(b.c_str(), "abc");
    // Only the first word, up to the tab, is appended.
    b.append_word("ab\tcd");
    EXPECT_STREQ(b.c_str(), "abcab");
    // Appending or assigning the buffer's own text works: "abcab" doubles to "abcababcab", and
    // assigning it to itself keeps it.
    b.append(b.c_str());
    EXPECT_STREQ(b.c_str(), "abcababcab");
    b.assign(b.c_str());
    EXPECT_STREQ(b.c_str(), "abcababcab");

    // A copy is independent of the original.
    kelv_text_buffer copy = b;
    b.append("!");
    EXPECT_STREQ(copy.c_str(), "abcababcab");
}

TEST(TextBuffer, DestroyedBufferReadsDead)
{
    alignas(kelv_text_buffer) unsigned char storage[sizeof(kelv_text_buffer)];
    // Placement new into raw storage lets the test read the bytes the destructor leaves behind,
    // "dead".
    kelv_text_buffer* b = new (storage) kelv_text_buffer("alive");
    b->~kelv_text_buffer();
    EXPECT_STREQ(reinterpret_cast<const char*>(storage), "dead");
}

TEST(StringHelpers, SafeStrcpy)
{
    char dest[3];
    // A copy that does not fit returns 0 but still keeps size minus one characters and the
    // terminator, "he".
    EXPECT_EQ(safe_strcpy(dest, "hello", 3), 0);
    EXPECT_STREQ(dest, "he");
    char ok[6];
    EXPECT_EQ(safe_strcpy(ok, "hello", 6), 1);
    EXPECT_STREQ(ok, "hello");
    // A null source leaves an empty string, and a null destination or a size of 0 returns 0.
    EXPECT_EQ(safe_strcpy(ok, nullptr, 6), 0);
    EXPECT_STREQ(ok, "");
    EXPECT_EQ(safe_strcpy(nullptr, "x", 6), 0);
    EXPECT_EQ(safe_strcpy(ok, "x", 0), 0);
}

TEST(StringHelpers, OwnedStrings)
{
    char* s = safe_strdup("abc");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "abc");
    free_and_null(&s);
    EXPECT_EQ(s, nullptr);
    // free_and_null on an already null pointer, or with a null address, does nothing.
    free_and_null(&s);
    free_and_null(nullptr);
    EXPECT_EQ(safe_strdup(nullptr), nullptr);
    char* t = safe_strdup("x");
    free_and_null_void(&t);
    EXPECT_EQ(t, nullptr);
    // positive_or_one maps 0 and negative values to 1.
    EXPECT_EQ(positive_or_one(5), 5);
    EXPECT_EQ(positive_or_one(0), 1);
    EXPECT_EQ(positive_or_one(-3), 1);
}

struct int_case
{
    const char* text;
    int ok;
    int value;
};

TEST(StringHelpers, ParseIntStrict)
{
    // Leading digits are taken and trailing text is ignored ("12abc" gives 12), and a lone "+"
    // gives 0. The full int range parses, while one step beyond either end fails, as do a leading
    // space and empty text.
    const int_case cases[] = {
        {"12abc", 1, 12},         {"+", 1, 0},       {"-x", 0, 0},
        {"-7", 1, -7},            {"+42", 1, 42},    {"x1", 0, 0},
        {" 5", 0, 0},             {"", 0, 0},        {"2147483647", 1, 2147483647},
        {"-2147483648", 1, -2147483647 - 1},         {"2147483648", 0, 0},
        {"-2147483649", 0, 0},    {"99999999999999999999", 0, 0},
    };
    for (const int_case& c : cases) {
        // The 12345 sentinel shows that a failed parse leaves the output untouched.
        int v = 12345;
        EXPECT_EQ(parse_int_strict(c.text, &v), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_EQ(v, 12345) << c.text;
    }
    EXPECT_EQ(parse_int_strict(nullptr, nullptr), 0);
    // A null output is allowed, and only the return value tells success.
    EXPECT_EQ(parse_int_strict("3", nullptr), 1);
}

TEST(StringHelpers, ArgumentWalking)
{
    const char* s = "  one  two";
    // next_arg skips the first word and the spaces after it, giving nullptr when no word follows.
    ASSERT_NE(next_arg(s), nullptr);
    EXPECT_STREQ(next_arg(s), "two");
    EXPECT_EQ(next_arg("one"), nullptr);
    const char* one = "one";
    EXPECT_EQ(last_arg(one), one);
    EXPECT_STREQ(last_arg("a b\tc"), "c");
    EXPECT_EQ(next_arg(nullptr), nullptr);
    EXPECT_EQ(last_arg(nullptr), nullptr);
    // next_arg_eol does not cross a newline, and it gives nullptr when only spaces remain.
    EXPECT_STREQ(next_arg_eol("a\tb c"), "c");
    EXPECT_EQ(next_arg_eol("a\nb"), nullptr);
    EXPECT_EQ(next_arg_eol("a  "), nullptr);
}

// min applies only to word_abbrev_nocase; equal, prefix and abbrev are the expected results of the
// three compares.
struct word_case
{
    const char* a;
    const char* b;
    int min;
    int equal;
    int prefix;
    int abbrev;
};

TEST(StringHelpers, WordCompares)
{
    const word_case cases[] = {
        {"Help me", "HELP", 0, 1, 4, 4},
        {"help", "helpx", 0, 0, 4, 4},
        {"//co", "//commands", 3, 0, 4, 4},
        {"//c", "//commands", 4, 0, 3, 0},
        {"ab", "ab", 3, 1, 2, 2},
        {"ab", "abc", 3, 0, 2, 0},
        {"HTTP/", "http/1.1 200 OK", 0, 0, 5, 5},
        {"word\n", "WORD", 0, 1, 4, 4},
        {"", "", 0, 1, 0, 0},
        {"x", "y", 0, 0, 0, 0},
        {"\xe9t\xe9", "\xc9T\xc9", 0, 0, 0, 0},
    };
    // Only a's first word counts, ending at a space or newline. prefix gives its length when it
    // starts b's word, and abbrev does the same only when that length reaches min or the words are
    // equal. Example: "//c" against "//commands" with min 4 has prefix 3 but abbrev 0, while "ab"
    // against "ab" with min 3 still gives 2.
    for (const word_case& c : cases) {
        EXPECT_EQ(word_equal_nocase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(word_prefix_nocase(c.a, c.b), c.prefix) << c.a << " / " << c.b;
        EXPECT_EQ(word_abbrev_nocase(c.a, c.b, c.min), c.abbrev) << c.a << " / " << c.b;
    }
    // Words that agree for 400 characters without ending are not equal.
    std::string long_a(450, 'a'), long_b(450, 'A');
    EXPECT_EQ(word_equal_nocase(long_a.c_str(), long_b.c_str()), 0);
    EXPECT_EQ(word_equal_nocase(nullptr, "a"), 0);
}

TEST(StringHelpers, WordLists)
{
    EXPECT_EQ(word_in_list_nocase("Beta", "alpha beta gamma"), 1);
    // Whole words only: "bet" is not found in the list.
    EXPECT_EQ(word_in_list_nocase("bet", "alpha beta gamma"), 0);
    EXPECT_EQ(list_has_word_nocase("alpha beta", "ALPHA"), 1);
    EXPECT_EQ(list_has_all_words_nocase("a b c", "c a"), 1);
    EXPECT_EQ(list_has_all_words_nocase("a b c", "c d"), 0);
    // A null word list fails the all-words check but passes the all-prefixes check.
    EXPECT_EQ(list_has_all_words_nocase("a b c", nullptr), 0);
    EXPECT_EQ(word_prefix_in_list_nocase("connect quit", "con"), 1);
    EXPECT_EQ(list_has_all_prefixes_nocase("connect quit", "con qu"), 1);
    EXPECT_EQ(list_has_all_prefixes_nocase("connect quit", "con x"), 0);
    EXPECT_EQ(list_has_all_prefixes_nocase("connect quit", nullptr), 1);
    EXPECT_EQ(word_abbrev_in_list_nocase("//deb", "//debuglevel //debugfilename", 4), 1);
    // "//d" is three characters, below the minimum of 4.
    EXPECT_EQ(word_abbrev_in_list_nocase("//d", "//debuglevel //debugfilename", 4), 0);
}

TEST(StringHelpers, OptionsAndWildcards)
{
    // Text without a leading dash never matches, while "-fo" and "--fo" both match as
    // abbreviations.
    EXPECT_EQ(option_prefix_match("-fo", "force"), 1);
    EXPECT_EQ(option_prefix_match("fo", "force"), 0);
    EXPECT_EQ(option_prefix_match("--fo", "--force"), 1);
    EXPECT_EQ(option_prefix_match("-fx", "force"), 0);

    kelv_text_buffer rest;
    int found = 0;
    // strip_option removes the option word, abbreviated or not, sets found, and returns the rest
    // trimmed.
    EXPECT_STREQ(strip_option("drop sword -force", rest, "-force", &found), "drop sword");
    EXPECT_EQ(found, 1);
    EXPECT_STREQ(strip_force_option("-force drop", rest, &found), "drop");
    EXPECT_EQ(found, 1);
    const char* line = "drop sword";
    // When the option is absent, the original pointer comes back unchanged.
    EXPECT_EQ(strip_option(line, rest, "-force", &found), line);
    EXPECT_EQ(found, 0);
    EXPECT_STREQ(strip_option("a -fo b", rest, "-force", &found), "a b");
    kelv_text_buffer out;
    // Every occurrence of each listed option is removed, and the words left are joined with single
    // spaces.
    strip_options("x -a y -b -a z", out, "-a -b");
    EXPECT_STREQ(out.c_str(), "x y z");

    // * matches any run of characters, and the pattern must cover the whole text, so "*worl" fails
    // because the text ends in d.
    EXPECT_EQ(wildcard_match("hello world", "hel*wor*"), 1);
    EXPECT_EQ(wildcard_match("hello world", "*world"), 1);
    EXPECT_EQ(wildcard_match("hello world", "*worl"), 0);
    EXPECT_EQ(wildcard_match("abc", "abc"), 1);
    EXPECT_EQ(wildcard_match("abc", "ab"), 0);
    EXPECT_EQ(wildcard_match("aXbXc", "a**b*c"), 1);
}

TEST(StringHelpers, KeywordList)
{
    char* list = safe_strdup("a b c");
    // A keyword that is present is removed, and an absent one is added at the front.
    EXPECT_STREQ(add_remove_keyword_line("b", &list), "Keyword removed.");
    EXPECT_STREQ(list, "a c");
    EXPECT_STREQ(add_remove_keyword_line("d", &list), "Keyword added.");
    EXPECT_STREQ(list, "d a c");
    // "NULL" in any case frees the list and leaves nullptr, and removing the last keyword does the
    // same.
    EXPECT_STREQ(add_remove_keyword_line("NULL", &list), "List deleted.");
    EXPECT_EQ(list, nullptr);
    EXPECT_STREQ(add_remove_keyword_line("null", &list), "List is already empty.");
    EXPECT_STREQ(add_remove_keyword_line("b", &list), "Keyword added.");
    EXPECT_STREQ(list, "b");
    EXPECT_STREQ(add_remove_keyword_line("b", &list), "Keyword removed.");
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(add_remove_keyword_line(nullptr, &list), nullptr);
}

TEST(StringHelpers, CutLastWord)
{
    struct
    {
        const char* in;
        const char* out;
    } cases[] = {{"a b  ", "a"}, {"one", ""}, {"  one", ""}, {"", ""}, {"a b c", "a b"}, {"a\tb", "a"}};
    for (auto& c : cases) {
        char buf[32];
        strcpy(buf, c.in);
        // Drops trailing blanks, the last word and the blanks before it, so a single word leaves
        // an empty string.
        cut_last_word(buf);
        EXPECT_STREQ(buf, c.out) << '"' << c.in << '"';
    }
}

TEST(StringHelpers, FormatDuration)
{
    struct
    {
        int seconds;
        int units;
        const char* text;
    } cases[] = {
        {3725, 2, "1 hours, 2 minutes"},
        {0, 3, "0 seconds"},
        {3725, 3, "1 hours, 2 minutes, 5 seconds"},
        {59, 2, "59 seconds"},
        {90000, 1, "1 days"},
        {86400 + 70000, 1, "2 days"},
    };
    // units counts the largest non-zero units shown, and the last one is rounded. 3725 seconds is
    // 1 hour, 2 minutes and 5 seconds, so two units drop the 5 seconds. 156400 seconds is 1 day
    // and 19 hours, which rounds up to 2 days.
    for (auto& c : cases) {
        kelv_text_buffer out;
        format_duration(out, c.seconds, c.units);
        EXPECT_STREQ(out.c_str(), c.text) << c.seconds << " " << c.units;
    }
}

TEST(StringHelpers, DirectionAngles)
{
    struct
    {
        int dx, dy, deg;
    } cases[] = {{0, 0, 90}, {1, 0, 0}, {0, 5, 90}, {-1, 0, 180}, {0, -5, 270}, {1, 1, 45}, {-1, -1, 225}};
    // Angles run from the positive x axis toward positive y and stay non-negative: (-1,-1) gives
    // 225 rather than -135, and (0,0) gives 90.
    for (auto& c : cases)
        EXPECT_EQ(direction_angle_degrees(c.dx, c.dy), c.deg) << c.dx << "," << c.dy;
    EXPECT_DOUBLE_EQ(direction_angle_degrees_double(0, 1), 90.0);
    EXPECT_DOUBLE_EQ(direction_angle_degrees_double(0, -1), 270.0);
    EXPECT_NEAR(direction_angle_degrees_double(-1, 1), 135.0, 1e-6);
}
