// Pop-up definitions read from "window_create" data, the text rules for menu labels, and
// the lists of pop-ups by name and number.
#include <gtest/gtest.h>

#include <string>

#include "core/debug_log.h"
#include "panels/popup_definition.h"
#include "panels/popup_list.h"

namespace
{
// Each row gives the data, whether the parse accepts it, and the fields it should fill. The fourth
// line must end in a newline, though it may be empty. A size line of one number gives 1 row. Sizes
// clamp to 1..500, so 100000 reads 500 and -5 or 0 read 1. An int overflow reads as the top of the
// range, 500. The fifth line's flags match in any case, and unknown words are skipped. An empty
// name is refused.
TEST(popup_definition, reads_the_five_lines_and_clamps_the_size)
{
    kelv_debug_level = 0;
    struct row
    {
        std::string data;
        int ok;
        const char* name;
        const char* title;
        int cols, rows;
        const char* command;
        int noscroll, nowrap, menuonly;
    };
    const row table[] = {
        {"score\nScore sheet\n40 10\nscore\n", 1, "score", "Score sheet", 40, 10, "score", 0, 0, 0},
        {"score\nScore sheet\n40 10\nscore", 0, "", "", 0, 0, "", 0, 0, 0},
        {"score\nScore sheet\n40 10\n", 0, "", "", 0, 0, "", 0, 0, 0},
        {"score\nScore sheet\n40 10\n\n", 1, "score", "Score sheet", 40, 10, "", 0, 0, 0},
        {"score\nScore sheet\n40\n\n", 1, "score", "Score sheet", 40, 1, "", 0, 0, 0},
        {"a\nb\n100000 100000\nc\nNoScroll MENUONLY", 1, "a", "b", 500, 500, "c", 1, 0, 1},
        {"a\nb\n-5 0\nc\n\tnowrap  other\n", 1, "a", "b", 1, 1, "c", 0, 1, 0},
        {"a\nb\n99999999999999999999 x\nc\n", 1, "a", "b", 500, 1, "c", 0, 0, 0},
        {"a\nb\n\nc\n", 1, "a", "b", 1, 1, "c", 0, 0, 0},
        {"", 0, "", "", 0, 0, "", 0, 0, 0},
        {"name only", 0, "", "", 0, 0, "", 0, 0, 0},
        {"\ntitle\n1 1\nc\n", 0, "", "", 0, 0, "", 0, 0, 0},
    };
    // Refused rows carry only placeholder fields, so nothing past the return value is checked for
    // them.
    for (const row& r : table)
    {
        kelv_popup_definition d;
        // A wrong accept or refuse stops the test, since the field checks below would then mean
        // nothing.
        ASSERT_EQ(kelv_parse_popup_definition(r.data.c_str(), d), r.ok) << r.data;
        if (!r.ok)
            continue;
        EXPECT_STREQ(d.name, r.name) << r.data;
        EXPECT_EQ(d.title, r.title) << r.data;
        EXPECT_EQ(d.cols, r.cols) << r.data;
        EXPECT_EQ(d.rows, r.rows) << r.data;
        EXPECT_STREQ(d.command, r.command) << r.data;
        EXPECT_EQ(d.noscroll, r.noscroll) << r.data;
        EXPECT_EQ(d.nowrap, r.nowrap) << r.data;
        EXPECT_EQ(d.menuonly, r.menuonly) << r.data;
    }
}

// A 300-byte name keeps its first 99 bytes and a 1000-byte command its first 400, each cut a
// single time.
TEST(popup_definition, names_and_commands_are_cut_once)
{
    std::string name(300, 'N');
    std::string command(1000, 'c');
    kelv_popup_definition d;
    ASSERT_EQ(kelv_parse_popup_definition((name + "\nt\n1 1\n" + command + "\n").c_str(), d), 1);
    EXPECT_EQ(std::string(d.name), std::string(99, 'N'));
    EXPECT_EQ(std::string(d.command), std::string(400, 'c'));
}

// Tabs become spaces and each '&' is doubled, so no label gains an accelerator or mnemonic.
// Control bytes 0x01, 0x1b and 0x7f each become a space, bytes above 0x7f stay, and null gives an
// empty label.
TEST(popup_definition, server_names_make_no_accelerator_or_mnemonic)
{
    EXPECT_EQ(kelv_plain_menu_label("who\tCtrl+V"), "who Ctrl+V");
    EXPECT_EQ(kelv_plain_menu_label("R&D &&"), "R&&D &&&&");
    EXPECT_EQ(kelv_plain_menu_label("a\x01\x1b\x7f" "b"), "a   b");
    EXPECT_EQ(kelv_plain_menu_label("caf\xe9"), "caf\xe9");
    EXPECT_EQ(kelv_plain_menu_label(nullptr), "");
}

// After adds of A, B (menu-only) and C, number 1 is C and 2 is A, newest first, then 3 is B.
// Numbers start at 1, and 0, past the count or negative give null.
TEST(popup_list, numbers_count_the_row_newest_first_then_the_menu_only_ones)
{
    kelv_popup_list list;
    list.add("A", 0);
    list.add("B", 1);
    list.add("C", 0);
    const char* want[] = {"C", "A", "B"};
    for (int n = 1; n <= 3; n++)
        EXPECT_STREQ(list.by_number(n)->name, want[n - 1]) << n;
    EXPECT_EQ(list.by_number(0), nullptr);
    EXPECT_EQ(list.by_number(4), nullptr);
    EXPECT_EQ(list.by_number(-7), nullptr);
    EXPECT_STREQ(list.find("B")->name, "B");
    EXPECT_EQ(list.find("b"), nullptr) << "names compare byte for byte";
}

TEST(popup_list, long_names_are_found_again_and_the_lists_are_bounded)
{
    kelv_debug_level = 0;
    kelv_popup_list list;
    std::string name(200, 'x');
    ASSERT_NE(list.add(name.c_str(), 0), nullptr);
    EXPECT_NE(list.find(name.c_str()), nullptr);
    // A name sharing the stored 99-byte prefix finds the entry, so lookups compare the cut name.
    EXPECT_NE(list.find((std::string(99, 'x') + "other").c_str()), nullptr);
    // The 99 adds would make 100 pop-ups, but the count stops at max_popups, and the late "99" is
    // not found.
    for (int i = 1; i < 100; i++)
        list.add(std::to_string(i).c_str(), i % 2);
    EXPECT_EQ(list.count(), int(kelv_popup_list::max_popups));
    EXPECT_EQ(list.find("99"), nullptr);
    auto taken = list.take_all();
    EXPECT_EQ(taken.size(), size_t(kelv_popup_list::max_popups));
    EXPECT_EQ(list.count(), 0);
}
} // namespace
