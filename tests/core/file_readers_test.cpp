/*
 * Tests the stream readers and writers in core/file_readers and the extra_desc list code, checking
 * each reader's return value, the text it stores and where it leaves the stream. file_with builds
 * a real temporary stream from exact bytes, and rest_of drains what a reader left, so every case
 * can check both the result and the stream position. The text readers return the stored length
 * plus one, so an empty text gives 1 and only end of input gives 0. The extra_desc tests write a
 * list with fput_extra_list and read it back, comparing records field by field.
 */
#include "core/file_readers.h"
#include "core/extra_desc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A real file with the given bytes, rewound for reading.
FILE* file_with(const std::string& bytes)
{
    // tmpfile gives a real stream that is removed when closed; on failure this returns null, which
    // is why the tests check it before use.
    FILE* f = tmpfile();
    if (f)
    {
        fwrite(bytes.data(), 1, bytes.size(), f);
        rewind(f);
    }
    return f;
}

std::string rest_of(FILE* f)
{
    std::string s;
    int c;
    // Reading byte by byte up to EOF keeps embedded NUL bytes, so the result shows exactly what a
    // reader left unread.
    while ((c = fgetc(f)) != EOF)
        s += (char)c;
    return s;
}

TEST(FileReaders, Lines)
{
    // The explicit length keeps the embedded NUL bytes; a plain C string literal would stop at the
    // first one.
    FILE* f = file_with(std::string("abc\r\nabcdef\nlast\0after\nend", 27));
    ASSERT_NE(nullptr, f);
    char s[100];
    // A CR ends the line by itself: 'abc' plus one gives 4, and the LF that follows is read next
    // as an empty line.
    EXPECT_EQ(4, fget_line(f, s, sizeof(s)));
    EXPECT_STREQ("abc", s);
    EXPECT_EQ(1, fget_line(f, s, sizeof(s)));  // the LF of CR LF
    EXPECT_STREQ("", s);
    // With a buffer of 4, three characters are kept and the result is still 4; the rest of
    // 'abcdef' and its LF are skipped, so the next call starts at 'last'.
    EXPECT_EQ(4, fget_line(f, s, 4));  // cut to the buffer, the rest of the line consumed
    EXPECT_STREQ("abc", s);
    // The NUL after 'last' ends the line just as a newline would.
    EXPECT_EQ(5, fget_line(f, s, sizeof(s)));
    EXPECT_STREQ("last", s);
    EXPECT_EQ(6, fget_line(f, s, sizeof(s)));
    EXPECT_STREQ("after", s);
    EXPECT_EQ(4, fget_line(f, s, sizeof(s)));  // a last line without an ending
    EXPECT_STREQ("end", s);
    EXPECT_EQ(0, fget_line(f, s, sizeof(s)));
    fclose(f);

    f = file_with("#prefix here\nno\n");
    // The line is consumed whether or not it matches, so the second call sees 'no' and the third
    // sees end of input.
    EXPECT_EQ(1, fget_line_has_prefix(f, "#pre"));
    EXPECT_EQ(0, fget_line_has_prefix(f, "#pre"));
    EXPECT_EQ(0, fget_line_has_prefix(f, "#pre"));
    fclose(f);
}

TEST(FileReaders, TagsAndTerminatedTexts)
{
    char s[100];
    FILE* f = file_with("  junk #E 1 2 3\n#A\ttext");
    // fget_tag skips everything up to the '#', stores the tag word and returns its length plus
    // one; the blank after the tag is consumed as well, as the rest shows.
    EXPECT_EQ(2, fget_tag(f, s, sizeof(s)));
    EXPECT_STREQ("E", s);
    EXPECT_EQ("1 2 3\n#A\ttext", rest_of(f));
    fclose(f);
    f = file_with("no tags here");
    EXPECT_EQ(0, fget_tag(f, s, sizeof(s)));
    EXPECT_STREQ("", s);
    fclose(f);

    f = file_with(std::string("some\ntext;\nnext\0x;", 19));
    // The text runs up to the ';' and keeps the newline inside it: nine characters plus one gives
    // 10.
    EXPECT_EQ(10, fget_long(f, s, sizeof(s)));
    EXPECT_STREQ("some\ntext", s);
    // The newline left after the previous ';' does not appear in this text.
    EXPECT_EQ(5, fget_long(f, s, sizeof(s)));  // a NUL ends it too
    EXPECT_STREQ("next", s);
    EXPECT_EQ(2, fget_long(f, s, sizeof(s)));
    EXPECT_STREQ("x", s);
    EXPECT_EQ(0, fget_long(f, s, sizeof(s)));
    fclose(f);

    f = file_with("hello ~World~~ end~xnext");
    // The inner tildes stay in the text. The reader also takes the byte after the ending tilde,
    // which is why the rest starts at 'next': 18 characters plus one gives 19.
    EXPECT_EQ(19, fget_tilde_text(f, s, sizeof(s)));
    EXPECT_STREQ("hello ~World~~ end", s);
    EXPECT_EQ("next", rest_of(f));
    fclose(f);
    f = file_with("abcdefghij~ rest");
    // With a buffer of 6, only four characters are kept, so the result is 5.
    EXPECT_EQ(5, fget_tilde_text(f, s, 6));  // cut to the caller's buffer
    EXPECT_STREQ("abcd", s);
    fclose(f);

    f = file_with(" text;xnext");
    // The leading blank is skipped, and the byte after the ';' is consumed too.
    EXPECT_EQ(5, fget_semicolon_text(f, s, sizeof(s)));
    EXPECT_STREQ("text", s);
    EXPECT_EQ("next", rest_of(f));
    fclose(f);
    f = file_with(" a long text;x");
    // Three characters fit in a buffer of 4, yet the reader still runs on through the ';' and the
    // byte after it, so nothing is left.
    EXPECT_EQ(4, fget_semicolon_text(f, s, 4));
    EXPECT_STREQ("a l", s);
    EXPECT_EQ("", rest_of(f));
    fclose(f);

    f = file_with("junk\n#key and more\nnext");
    // Lines not starting with '#' are skipped; the '#' and the newline are not stored, so 12
    // characters plus one gives 13.
    EXPECT_EQ(13, fget_hash_line(f, s, sizeof(s)));
    EXPECT_STREQ("key and more", s);
    EXPECT_EQ("next", rest_of(f));
    fclose(f);
    f = file_with("#0123456789\n");
    // Five digits fit in the buffer of 6. The rest of the line is consumed, so the next call
    // reaches end of input and returns 0.
    EXPECT_EQ(6, fget_hash_line(f, s, 6));
    EXPECT_STREQ("01234", s);
    EXPECT_EQ(0, fget_hash_line(f, s, 6));
    fclose(f);
}

// A NUL byte that a reader takes into its text ends the text the caller gets: the length
// returned is that text's, and the reader still stops where its own ending says.
TEST(FileReaders, NulByteInsideATextEndsIt)
{
    struct reader_case
    {
        const char* name;
        int (*read)(FILE*, char*, int);
        std::string bytes;
        const char* rest;
    };
    using namespace std::string_literals;
    // Each case puts 'cd' after the NUL and one more byte after the ending, so the expected rest
    // proves the reader kept reading past the NUL.
    const reader_case cases[] = {
        {"fget_tag", fget_tag, "#ab\0cd next"s, "next"},
        {"fget_tilde_text", fget_tilde_text, "ab\0cd~xnext"s, "next"},
        {"fget_semicolon_text", fget_semicolon_text, "xab\0cd;ynext"s, "next"},
        {"fget_hash_line", fget_hash_line, "#ab\0cd\nnext"s, "next"},
    };
    for (const reader_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FILE* f = file_with(c.bytes);
        ASSERT_NE(nullptr, f);
        char s[100];
        // Three is the length of 'ab' plus one, even though 'cd' was also consumed.
        EXPECT_EQ(3, c.read(f, s, sizeof(s)));
        EXPECT_STREQ("ab", s);
        EXPECT_EQ(c.rest, rest_of(f));
        fclose(f);
    }
}

TEST(FileReaders, NumberRows)
{
    struct
    {
        const char* text;
        std::vector<int> values;
        const char* left;
    } cases[] = {
        {"1 2 3\nnext", {1, 2, 3}, "next"},
        {"\nnext", {}, "next"},
        {"-7 +8\t9\r\nnext", {-7, 8, 9}, "\nnext"},
        // A blank before the line end does not pull in the next line's numbers.
        {"1 2 \n3 4\n", {1, 2}, "3 4\n"},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14\nnext", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "next"},
        {"2147483647 -2147483648\n", {2147483647, -2147483647 - 1}, ""},
        // Out of the int range: malformed, never wrapped.
        {"5 2147483648 6\n", {5}, " 6\n"},
        {"5 99999999999999999999999 6\n", {5}, "999 6\n"},
        {"x 1\n", {}, "x 1\n"},
        {"1 2 3", {1, 2, 3}, ""},
    };
    for (const auto& c : cases)
    {
        FILE* f = file_with(c.text);
        int values[12];
        // The 0x55 fill makes any entry the reader leaves alone nonzero, so the zero expectations
        // below prove that fget_block clears every entry past the numbers it read.
        memset(values, 0x55, sizeof(values));
        // fget_block reads at most 12 integers from one line and returns how many it stored.
        EXPECT_EQ((int)c.values.size(), fget_block(f, values)) << c.text;
        for (int i = 0; i < 12; i++)
            EXPECT_EQ(i < (int)c.values.size() ? c.values[i] : 0, values[i]) << c.text << " index " << i;
        // The rest shows where reading stopped. In the CR LF case it stops at the CR and leaves
        // the LF; with 14 numbers the two extra ones are consumed along with the line end.
        EXPECT_EQ(c.left, rest_of(f)) << c.text;
        fclose(f);
    }

    // fget_dblock follows the same shape for doubles, with decimal and exponent forms, and zeroes
    // the unused entries.
    FILE* f = file_with("1.5 -2e3 .25 7\n");
    double d[12];
    EXPECT_EQ(4, fget_dblock(f, d));
    EXPECT_DOUBLE_EQ(1.5, d[0]);
    EXPECT_DOUBLE_EQ(-2000.0, d[1]);
    EXPECT_DOUBLE_EQ(0.25, d[2]);
    EXPECT_DOUBLE_EQ(7.0, d[3]);
    EXPECT_DOUBLE_EQ(0.0, d[4]);
    fclose(f);
}

TEST(FileReaders, RowsRoundTrip)
{
    std::vector<int> ints(25);
    std::vector<signed char> chars(25);
    for (int i = 0; i < 25; i++)
    {
        ints[i] = i * 1000 - 7000;
        chars[i] = (signed char)(i * 11 - 128);
    }
    FILE* f = tmpfile();
    // fput_int_rows writes the label plus a row index and then up to ten values per line, so 25
    // values make rows 0, 1 and 2, the last holding five.
    ASSERT_EQ(1, fput_int_rows(f, "map", ints.data(), 25));
    ASSERT_EQ(1, fput_char_rows(f, "row", chars.data(), 25));
    rewind(f);
    std::string written = rest_of(f);
    // Row 0 holds values 0 to 9 (-7000 to 2000); the 'map2' line ends the group with an empty line
    // before the char rows.
    EXPECT_EQ(0u, written.find("map0 -7000 -6000 -5000 -4000 -3000 -2000 -1000 0 1000 2000\nmap1 3000"));
    EXPECT_NE(std::string::npos, written.find("map2 13000 14000 15000 16000 17000\n\nrow0 -128 -117"));

    rewind(f);
    std::vector<int> ints_back(25, 0);
    std::vector<signed char> chars_back(25, 0);
    char label[20];
    for (int row = 0; row < 3; row++)
    {
        // fscanf reads a label such as 'map1', and label + 3 passes just the row index, which
        // tells fget_int_row where in the array the row starts.
        ASSERT_EQ(1, fscanf(f, "%19s", label));
        EXPECT_EQ(1, fget_int_row(f, label + 3, ints_back.data(), 25));
    }
    char blank[4];
    // Consumes the empty line that separates the two groups of rows.
    fget_line(f, blank, sizeof(blank));
    for (int row = 0; row < 3; row++)
    {
        ASSERT_EQ(1, fscanf(f, "%19s", label));
        EXPECT_EQ(1, fget_char_row(f, label + 3, chars_back.data(), 25));
    }
    EXPECT_EQ(ints, ints_back);
    EXPECT_EQ(chars, chars_back);
    fclose(f);

    // A row whose first index lies outside the array stores nothing.
    f = file_with(" 1 2 3\n 4 5\n");
    int small[5] = {0, 0, 0, 0, 0};
    // Row '1' would start at index 10 of a five-entry array, and 'x' is not a row index, so both
    // return 0.
    EXPECT_EQ(0, fget_int_row(f, "1", small, 5));
    EXPECT_EQ(0, fget_int_row(f, "x", small, 5));
    EXPECT_EQ(0, small[0]);
    fclose(f);
}

TEST(FileReaders, HasPrefix)
{
    EXPECT_EQ(1, has_prefix("abc", "ab"));
    // An empty prefix matches; the comparison is case-sensitive, and a null argument on either
    // side gives 0.
    EXPECT_EQ(1, has_prefix("abc", ""));
    EXPECT_EQ(0, has_prefix("abc", "AB"));
    EXPECT_EQ(0, has_prefix("ab", "abc"));
    EXPECT_EQ(0, has_prefix(nullptr, "a"));
    EXPECT_EQ(0, has_prefix("a", nullptr));
}

std::string written_list(const extra_desc* list)
{
    FILE* f = tmpfile();
    // fput_extra_list returns 1 on success; the whole written text is returned for an exact
    // comparison.
    EXPECT_EQ(1, fput_extra_list(f, list));
    rewind(f);
    std::string s = rest_of(f);
    fclose(f);
    return s;
}

extra_desc* record(int a, int b, int c, const char* s, const char* l, const char* t)
{
    // The texts are duplicated, so the list owns them and extra_desc_free_list can release them; a
    // null text stays null.
    extra_desc* r = extra_desc_new();
    r->number1 = a;
    r->number2 = b;
    r->number3 = c;
    r->s_text = s ? strdup(s) : nullptr;
    r->l_text = l ? strdup(l) : nullptr;
    r->a_text = t ? strdup(t) : nullptr;
    return r;
}

bool same(const char* a, const char* b)
{
    // Two null texts count as equal; a null and a non-null text do not.
    return (!a && !b) || (a && b && strcmp(a, b) == 0);
}

bool same_list(const extra_desc* a, const extra_desc* b)
{
    // Walks both lists together; the final check rejects lists of different length.
    for (; a && b; a = a->next, b = b->next)
        if (a->number1 != b->number1 || a->number2 != b->number2 || a->number3 != b->number3 ||
            !same(a->s_text, b->s_text) || !same(a->l_text, b->l_text) || !same(a->a_text, b->a_text))
            return false;
    return !a && !b;
}

TEST(ExtraDesc, WritesAndReadsBack)
{
    extra_desc* list = nullptr;
    extra_desc_append(&list, record(1, 2, 3, nullptr, nullptr, nullptr));
    extra_desc_append(&list, record(0, 0, 0, nullptr, nullptr, "only a text"));
    extra_desc_append(&list, record(-4, 0, 9, "short", "long text\nover lines", "a"));
    extra_desc_append(&list, record(0, 0, 0, nullptr, nullptr, nullptr));
    extra_desc_append(&list, record(0, 0, 0, "s", nullptr, nullptr));

    // The second record needs its "#E" line, or it would read back as part of the first.
    std::string text = written_list(list);
    // Each record is written in the order #E numbers, #A, #S, #L, and only the fields a record has
    // appear; #L text ends with ';' and can span lines, and '#end' closes the list.
    EXPECT_EQ("#E 1 2 3\n"
              "#E 0 0 0\n#A only a text\n"
              "#E -4 0 9\n#A a\n#S short\n#L long text\nover lines;\n"
              "#E 0 0 0\n"
              "#E 0 0 0\n#S s\n"
              "#end\n",
              text);

    FILE* f = file_with(text + "after the list");
    extra_desc* back = nullptr;
    // The return value is the record count, and reading stops right after the '#end' line.
    EXPECT_EQ(5, fget_extra_list(f, &back));
    EXPECT_TRUE(same_list(list, back));
    EXPECT_EQ("after the list", rest_of(f));
    fclose(f);

    extra_desc* copy = extra_desc_copy_list(list);
    EXPECT_TRUE(same_list(list, copy));
    // The copy holds its own duplicates of the texts, not the same pointers.
    EXPECT_NE(list->next->a_text, copy->next->a_text);  // texts are duplicated
    // The source list is part of the destination, so the copy must be made before the old records
    // are released; the next check confirms it.
    extra_desc_assign_list(&copy, copy->next);          // from a part of itself
    EXPECT_TRUE(same_list(list->next, copy));

    extra_desc_free_list(&list);
    extra_desc_free_list(&back);
    extra_desc_free_list(&copy);
    // Freeing sets the caller's head pointer to null.
    EXPECT_EQ(nullptr, list);

    // On its own, or after a record that ends later in the tag order, a text-only
    // record with zero numbers needs no "#E" line.
    extra_desc_append(&list, record(0, 0, 0, nullptr, nullptr, "t"));
    extra_desc_append(&list, record(0, 0, 0, "s", "l", nullptr));
    extra_desc_append(&list, record(0, 0, 0, "s2", nullptr, "a2"));
    // The second record needs '#E 0 0 0' because its '#S' would otherwise join the first record's
    // '#A'; the third needs none, since its '#A' cannot continue a record that has reached '#L'.
    EXPECT_EQ("#A t\n#E 0 0 0\n#S s\n#L l;\n#A a2\n#S s2\n#end\n", written_list(list));
    extra_desc_free_list(&list);
}

TEST(ExtraDesc, RecordBoundariesAndBadTags)
{
    struct
    {
        const char* text;
        int records;
    } cases[] = {
        {"#E 1 2 3\n#A x\n#end\n", 1},
        {"#S a\n#A b\n#end\n", 2},
        {"#A a\n#S b\n#L c;\n#E 0 0 1\n#L d;\n#L e;\n", 3},
        {"#E 1 2 3\n#Q bad\n#E 4 5 6\n", 1},
        {"#E 1 2 3\n#A a\n#S b\n#A again\n#END\n#E 9 9 9\n", 2},
        {"", 0},
    };
    for (const auto& c : cases)
    {
        FILE* f = file_with(c.text);
        // The count check below shows that this starting record does not survive the read.
        extra_desc* list = record(5, 5, 5, "old", nullptr, nullptr);  // replaced by the read
        EXPECT_EQ(c.records, fget_extra_list(f, &list)) << c.text;
        int n = 0;
        for (extra_desc* r = list; r; r = r->next)
            n++;
        EXPECT_EQ(c.records, n) << c.text;
        extra_desc_free_list(&list);
        fclose(f);
    }
}

TEST(ExtraDesc, KeyTextList)
{
    // Each '#' line gives a key in s_text, followed by a tilde-ended text in l_text. '#END' stops
    // the read, so '#ignored' is never taken.
    FILE* f = file_with("#greeting\nHello ~There you~\n#farewell\nBye~~ now~\n#END\n#ignored\nx~");
    extra_desc* list = nullptr;
    EXPECT_EQ(2, fget_key_text_list(f, &list));
    ASSERT_NE(nullptr, list);
    EXPECT_STREQ("greeting", list->s_text);
    // The ending tilde and the newline after it are not part of the text.
    EXPECT_STREQ("Hello ~There you", list->l_text);
    ASSERT_NE(nullptr, list->next);
    EXPECT_STREQ("farewell", list->next->s_text);
    EXPECT_STREQ("Bye~~ now", list->next->l_text);
    extra_desc_free_list(&list);
    fclose(f);
}

}  // namespace
