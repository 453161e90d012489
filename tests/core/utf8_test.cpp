/*
 * Checks UTF-8 to ASCII transliteration against an expected table spelled out as text runs, which
 * expected_table parses into a map from code point to replacement. The whole-table test encodes
 * every code point from 1 to 9000 with encode_utf8 and compares both the transliterated string and
 * unicode_to_ascii_replacement with that map. The other tests push fixed strings, malformed ones
 * included, through the three output forms. They also drive next_utf8_code_point directly and
 * check the text buffer's length limit.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/text_buffer.h"

namespace
{

// The transliteration table as runs of consecutive code points: "first to last: r r r ..."
// with the replacements in code-point order separated by blanks, (sp) standing for a single
// blank and (dq) for a double quote.
const char table_runs[] = R"RUNS(
128 to 425: EU (sp) , f ,, ... . . ^ %. S < OE (sp) Z (sp) (sp) ' ' (dq) (dq) * - - ~ TM S > oe (sp) z Y (sp) i c L $ YEN | S - (C) a << ! (sp) (R) - . +- ^2 ^3 ' u P . , ^1 . >> 1/4 1/2 3/4 ? A A A A Ae A AE C E E E E I I I I D N O O O O Oe x O U U U Ue Y P ss a a a a ae a ae c e e e e i i i i o n o o o o oe / o u u u ue y p y A a A a A a C c C c C c C c D d D d E e E e E e E e E e G g G g G g G g H h H h I i I i I i I i I i IJ ij J j K k K L l L l L l L l L l N n N n N n n N n O o O o O o OE oe R r R r R r S s S s S s S s T t T t T t U u U u U u U u U u U u W w Y y Y Z z Z z Z z f b B b b b b C C c D D d d g E e e F f G V hj l I K k l la m N n O- O o Q q P p R S s E
427 to 449: t T t T U u U V Y y Z z 3 3 3 3 2 5 5 ts v | ||
451 to 575: ! DZ Dz dz LJ Lj lj NJ Nj nj A a I i O o U u U u U u U u U u e A a A a AE ae G g G g K k O o O o 3 3 j DZ Dz dz G g Hu Y N n A a AE ae O/ o/ A a A a E e E e I i I i O o O o R r R r U u U u S s T t 3 3 H h n d 8 8 Z z A a E e O o O o O o O o Y y l n t j db qp A C c L T s
688 to 692: h h j r r
694 to 740: r w y ' (dq) ' ' ' ) ( ? ? < > ^ ^ ^ ^ ' - ' ' . _ , , : * ) ( * * + - ^ * * , ~ (dq) ~ x Y l s x ?
749 to 750: = (dq)
752 to 760: ^ < > * ' (dq) (dq) ~ :
768 to 791: ' ' ^ ~ - - ^ . .. ) * (dq) ^ ' (dq) (dq) ^ ^ ' ' ' ' , ,
795 to 796: ' ,
799 to 800: + _
803 to 809: . .. . , , , ,
816 to 825: ~ _ _ = ~ - - / / ,
829: *
831 to 835: = ' ' ~ '
839 to 840: = (dq)
842 to 844: ~ ~ ~
846 to 849: . (sp) > (
851 to 858: x < > > ) * * (inf)
862 to 863: - _
884 to 885: ' ,
894: ;
900: '
1232 to 1239: A a A a AE ae E e
1254 to 1255: O o
8208 to 8226: - - - - - - || = ' ' , ' (dq) (dq) (dq) (dq) . . *
8228 to 8231: . .. ... .
8240: %.
8242 to 8247: ' (dq) (dq) ' (dq) (dq)
8249 to 8250: < >
8252 to 8254: !! ? -
8257: /
8260: /
8263 to 8265: ?? ?! !?
8270 to 8271: * ;
8274 to 8275: % ~
8277 to 8278: * (dq)
8282: :
8356: L
8364: EU
8482: TM
)RUNS";

// Each non-empty line has the form "first to last: items" or "first: items"; for "8249 to 8250: <
// >" the map gets 8249 as "<" and 8250 as ">".
std::map<int, std::string> expected_table()
{
    std::map<int, std::string> table;
    std::istringstream lines(table_runs);
    std::string line;
    while (std::getline(lines, line))
    {
        // The raw string opens with a line break, so the first line read is empty and is skipped
        // here.
        if (line.empty())
            continue;
        size_t colon = line.find(": ");
        std::string range = line.substr(0, colon);
        // std::stoi reads the leading digits and stops at the blank, so "128 to 425" gives 128
        // here, and the part after " to " gives 425.
        int first = std::stoi(range);
        size_t to = range.find(" to ");
        // Without " to " the run is a single code point, as in "829: *", where first and last are
        // both 829.
        int last = to == std::string::npos ? first : std::stoi(range.substr(to + 4));
        std::string rest = line.substr(colon + 2);
        std::vector<std::string> items;
        size_t start = 0;
        for (;;)
        {
            // Items are split at every single blank, so a replacement cannot itself contain a
            // blank; that is why a lone space is written (sp).
            size_t blank = rest.find(' ', start);
            items.push_back(rest.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
            if (blank == std::string::npos)
                break;
            start = blank + 1;
        }
        // A miscounted run is reported with its line, but its items are still stored from first
        // upward.
        EXPECT_EQ(static_cast<int>(items.size()), last - first + 1) << line;
        for (size_t i = 0; i < items.size(); i++)
        {
            std::string r = items[i];
            if (r == "(sp)")
                r = " ";
            else if (r == "(dq)")
                r = "\"";
            table[first + static_cast<int>(i)] = r;
        }
    }
    return table;
}

// Standard UTF-8 encoding chosen by value range, with no check for surrogates or values above the
// Unicode range. 8364 becomes 0xe2 0x82 0xac: 0xe0 | 2, then 0x80 | (130 & 0x3f), then 0x80 |
// 0x2c.
std::string encode_utf8(int code)
{
    std::string s;
    if (code < 0x80)
        s += static_cast<char>(code);
    else if (code < 0x800)
    {
        s += static_cast<char>(0xc0 | (code >> 6));
        s += static_cast<char>(0x80 | (code & 0x3f));
    }
    else if (code < 0x10000)
    {
        s += static_cast<char>(0xe0 | (code >> 12));
        s += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (code & 0x3f));
    }
    else
    {
        s += static_cast<char>(0xf0 | (code >> 18));
        s += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        s += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (code & 0x3f));
    }
    return s;
}

// Collects every code reported by next_utf8_code_point, which returns the position after the code
// it read, or null at the terminator.
std::vector<int> decode_all(const std::string& s)
{
    std::vector<int> codes;
    const char* p = s.c_str();
    int code = -1;
    while ((p = next_utf8_code_point(p, &code)) != nullptr)
        codes.push_back(code);
    return codes;
}

} // namespace

// Every code point from 1 to past the end of the table, each encoded as proper UTF-8, comes
// out exactly as the table (or the control/printable/bracket rule) says.
TEST(Utf8Transliteration, WholeTableAndEveryCodePointAround)
{
    std::map<int, std::string> table = expected_table();
    // 643 is the number of code points the runs define, and all of them lie below 9000, so the
    // loop must meet every one and count 643 again.
    EXPECT_EQ(table.size(), 643u);
    int with_entry = 0;
    for (int code = 1; code <= 9000; code++)
    {
        std::string expected;
        // Controls below 32 other than TAB, LF and CR become '.', and 32 to 126 pass through.
        // Anything else without a table entry becomes its decimal value in brackets, so 127 gives
        // "[127]" and 1488 gives "[1488]".
        if (code < 32 && code != 9 && code != 10 && code != 13)
            expected = ".";
        else if (code < 127)
            expected = std::string(1, static_cast<char>(code));
        else if (table.count(code))
            expected = table[code];
        else
            expected = "[" + std::to_string(code) + "]";
        ASSERT_EQ(utf8_to_ascii_string(encode_utf8(code)), expected) << "code point " << code;

        const char* r = unicode_to_ascii_replacement(code);
        if (table.count(code))
        {
            ASSERT_NE(r, nullptr) << code;
            EXPECT_EQ(std::string(r), table[code]) << code;
            with_entry++;
        }
        else
            EXPECT_EQ(r, nullptr) << code;
    }
    EXPECT_EQ(with_entry, 643);
    // Plain ASCII, zero, negatives and values past the table have no replacement entry; the string
    // functions pass ASCII through themselves rather than through this lookup.
    for (int code : {-1, 0, 65, 126, 8483, 20013, 0x10ffff})
        EXPECT_EQ(unicode_to_ascii_replacement(code), nullptr) << code;
}

TEST(Utf8Transliteration, Strings)
{
    struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"caf\xc3\xa9", "cafe"},
        {"Gr\xc3\xbc\xc3\x9f" "e", "Gruesse"},
        {"\xe2\x82\xac 5", "EU 5"},                      // euro sign
        {"wait\xe2\x80\xa6", "wait..."},                 // ellipsis
        {"\xe2\x80\x9cquoted\xe2\x80\x9d", "\"quoted\""}, // typographic double quotes
        {"\xc2\xa9 \xc2\xae \xc2\xbd", "(C) (R) 1/2"},
        {"\xcd\x9a", "(inf)"},                           // 858
        {"\xc2\x80\xc2\x99", "EUTM"},                    // 128 and 153 as Windows-1252
        {"\xd7\x90", "[1488]"},                          // Hebrew alef: no entry
        {"\xe4\xb8\xad", "[20013]"},
        {"\x7f", "[127]"},
        {"", ""},
        {"a\tb\nc\rd", "a\tb\nc\rd"},                    // TAB, LF and CR stay
        {"\x01\x1b[31m\x08", "..[31m."},                  // other controls (ESC too) become '.'
        {std::string("ab\0cd", 5), "ab"},                // a NUL ends the text
        // Malformed input, decoded leniently.
        {"\xe9t", "\tt"},         // lone Latin-1 e-acute: three-byte lead, low bits 9 = TAB
        {"\xa9", ")"},            // lone continuation byte: low six bits, 41
        {"\xff", "."},            // bytes 248..255
        {"\xf8\xfe", ".."},
        {"\xc3", "."},            // lead byte at the end: value 3
        {"\xc3" "A", ".A"},       // the byte that ends a sequence early is kept
        {"\xe2\x82", ","},        // short three-byte sequence keeps 2*64+2 = 130
        {"\xc0\xaf", "/"},        // overlong form accepted as decoded
        {"\xed\xa0\x80", "[55296]"}, // surrogate accepted as decoded
        {"\xf0\x9f\x98\x80", "[128512]"},
        {"\xf7\xbf\xbf\xbf", "[2097151]"}, // above the Unicode range
    };
    // Each case goes through all three entry points, and the appending forms must add exactly the
    // same text after whatever the string or buffer already held.
    for (const auto& c : cases)
    {
        EXPECT_EQ(utf8_to_ascii_string(c.in), c.out) << "input '" << c.in << "'";

        std::string appended = "x";
        utf8_append_ascii_to_string(c.in, appended);
        EXPECT_EQ(appended, "x" + c.out);

        kelv_text_buffer b("y");
        utf8_append_ascii_to_buffer(c.in, b);
        EXPECT_EQ(std::string(b.c_str()), "y" + c.out);
    }
}

TEST(Utf8Decoder, CodesAndPositions)
{
    struct
    {
        std::string in;
        std::vector<int> codes;
    } cases[] = {
        {"", {}},
        {"A\xc3\xa9", {65, 233}},
        {"\xe2\x82\xac", {8364}},
        {"\xe9t", {9, 't'}},
        {"\xa9\xa9", {41, 41}},
        {"\xc3", {3}},
        {"\xf0\x9f", {(0 << 6) | 0x1f}},
        {"\xf0\x9f\x98" "x", {(0x1f << 6) | 0x18, 'x'}},
        {"\xff" "a", {'.', 'a'}},
    };
    // The decoder reports the same lenient values as the transliteration. "\xf0\x9f" ends early
    // and keeps the continuation byte's low bits, 0x1f or 31, and a byte from 248 up comes back as
    // the code of '.'.
    for (const auto& c : cases)
        EXPECT_EQ(decode_all(c.in), c.codes) << "input '" << c.in << "'";

    // The returned position is just past the consumed bytes, never past the terminator.
    const char text[] = "\xe2\x82\xac!";
    int code = 0;
    // For the three-byte euro sign the returned position is text + 3, pointing at '!'; a call made
    // at the terminator returns null.
    const char* p = next_utf8_code_point(text, &code);
    EXPECT_EQ(p, text + 3);
    p = next_utf8_code_point(p, &code);
    EXPECT_EQ(code, '!');
    EXPECT_EQ(next_utf8_code_point(p, &code), nullptr);
}

TEST(Utf8Transliteration, BufferStopsSilentlyAtCapacity)
{
    // 5996 characters plus the six of "AeOeUe" would make 6002, but the buffer stops at 5999. It
    // keeps "AeO" and drops the rest without an error, even in the middle of a replacement.
    kelv_text_buffer b;
    b.append(std::string(5996, 'x').c_str());
    utf8_append_ascii_to_buffer("\xc3\x84\xc3\x96\xc3\x9c", b); // Ae Oe Ue
    EXPECT_EQ(b.length(), 5999);
    EXPECT_EQ(std::string(b.c_str() + 5996), "AeO");

    kelv_text_buffer n("z");
    // A null source appends nothing and leaves the buffer's text as it was.
    utf8_append_ascii_to_buffer(static_cast<const char*>(nullptr), n);
    EXPECT_STREQ(n.c_str(), "z");
}
