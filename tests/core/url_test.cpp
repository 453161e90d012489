/*
 * Checks the URL helpers from outside. is_url_char is tested against a character set rebuilt here
 * for every byte value, looks_like_url and has_url_scheme against fixed strings and null, and
 * find_url_at_position by clicking each test line at every index. The position tests rely on
 * find_url_at_position appending the address to the caller's buffer and filling the inclusive
 * bounds only on a hit, and leaving both untouched on a miss.
 */
#include "core/url.h"
#include "core/text_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Url, Characters)
{
    for (int c = 0; c < 256; c++)
    {
        // Accepted characters are the run from '#' (35) to '~' (126) less five. So space, '!' and
        // '"' fall below the run, and 60 '<' is excluded while 61 '=' is kept.
        bool expected = c >= '#' && c <= '~' && c != '\'' && c != '*' && c != '<' && c != '>' && c != '`';
        EXPECT_EQ(expected ? 1 : 0, is_url_char(c)) << c;
        // The answer for c + 256 must match the answer for c, so the check may depend only on the
        // low eight bits: 291 must get the same answer as 35.
        EXPECT_EQ(is_url_char(c), is_url_char(c + 256));
    }
}

TEST(Url, LooksLikeUrl)
{
    struct
    {
        const char* text;
        int ok;
    } cases[] = {
        {"http://localhost", 1},
        {"https://x", 1},
        {"ftp://files", 1},
        {"HTTP://example.org", 0},
        {"www.anything", 1},
        {"example.org", 1},
        {"example.org/path", 1},
        {"example.org:8080/x", 1},
        {"example.org:8080", 1},
        {"example.io", 1},
        {"example.info", 1},
        {"example.org:0", 0},
        {"example.org:80x", 0},
        {"example.museum", 0},
        {"EXAMPLE.ORG", 0},
        {"example.Org", 0},
        {"example..org", 0},
        {"example.o", 0},
        {"mail:me.org", 0},
        {"v1.2.3", 0},
        {"sub.example.museum.org/x", 1},
        {"a.b/c", 0},
        // A scheme with digits after its ':' is no host with a port, whatever the text
        // ends in.
        {"javascript:1/alert(document.cookie).com", 0},
        {"javascript:1/x.org", 0},
        {"data:1/x.org", 0},
        {"file:1/etc/passwd.org", 0},
        {"view-source:1/example.org", 0},
        {"a.b:1/x.org", 0},
        {"sub.example.org:1/x.org", 1},
        {"example.org/a:1", 1},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ok, looks_like_url(c.text)) << c.text;
    EXPECT_EQ(0, looks_like_url(nullptr));
    EXPECT_EQ(0, has_url_scheme(nullptr));
}

// Each line is clicked at every index: inside the expected address the address is
// found with its exact bounds; everywhere else nothing is.
TEST(Url, FindAtEveryPosition)
{
    struct
    {
        const char* line;
        const char* address;  // "" for none anywhere
    } cases[] = {
        {"see http://example.org/x).", "http://example.org/x)"},
        {"visit (www.example.org), now", "www.example.org"},
        {"xhttp://example.org", "http://example.org"},
        {"mail bob@example.org today", ""},
        {"at http://bob@example.org/ today", "http://bob@example.org/"},
        {"try http://localhost now", ""},
        // The walk back stops at the scheme, so the '(' in front is never stripped and
        // the closing ')' stays.
        {"wiki (https://en.example.org/a_(b)) end", "https://en.example.org/a_(b))"},
        {"wiki (en.example.org/a_(b)) end", "en.example.org/a_(b)"},
        {"[example.org/path].", "example.org/path"},
        {"{{example.com}}?", "example.com"},
        {"go to example.org:8080/x, then", "example.org:8080/x"},
        {"version 1.2.3 is out", ""},
        {"click javascript:1/alert(document.cookie).com now", ""},
        {"see data:1/x.org", ""},
        {"EXAMPLE.ORG shouting", ""},
        {"say \"quoted.org\" now", "quoted.org"},
        {"it's 'single.org', ok", "single.org"},
        {"tick`tick.org`", "tick.org"},
        {"no links here at all", ""},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        std::string line = c.line;
        // For a line with no address, at stays npos and from and to are meaningless; this is
        // harmless because inside is then false at every position.
        size_t at = *c.address ? line.find(c.address) : std::string::npos;
        if (*c.address)
        {
            ASSERT_NE(std::string::npos, at) << c.line;
        }
        int from = (int)at, to = (int)(at + strlen(c.address)) - 1;
        // Positions run from one before the line to one past its terminator, so clicks outside the
        // text must also find nothing.
        for (int pos = -1; pos <= (int)line.size() + 1; pos++)
        {
            // The buffer starts non-empty and first and last start at -7. This lets the checks
            // below confirm that a hit appends to the caller's output and that a miss leaves
            // everything untouched.
            kelv_text_buffer out("before ");
            int first = -7, last = -7;
            int found = find_url_at_position(out, c.line, pos, &first, &last);
            bool inside = *c.address && pos >= from && pos <= to;
            if (inside)
            {
                EXPECT_EQ(1, found) << c.line << " at " << pos;
                EXPECT_EQ(std::string("before ") + c.address, out.c_str()) << c.line << " at " << pos;
                EXPECT_EQ(from, first);
                EXPECT_EQ(to, last);
            }
            else
            {
                EXPECT_EQ(0, found) << c.line << " at " << pos;
                EXPECT_STREQ("before ", out.c_str()) << c.line << " at " << pos;
                EXPECT_EQ(-7, first);
                EXPECT_EQ(-7, last);
            }
        }
    }
    kelv_text_buffer out;
    // A null line finds nothing, while null bound pointers are allowed: clicking index 3 of a bare
    // host still reports a hit.
    EXPECT_EQ(0, find_url_at_position(out, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(1, find_url_at_position(out, "example.org", 3, nullptr, nullptr));
}

}  // namespace
