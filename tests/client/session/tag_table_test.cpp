// The tag table's matching rules and order, the button numbers and the "dirs" words,
// without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/session/tag_table.h"

namespace
{

// One tag name checked against a row string under a rule, with the expected result of matches as 1
// or 0.
struct rule_case
{
    const char* name;
    const char* row;
    kelv_tag_rule rule;
    int match;
};

TEST(TagTable, RulesMatchAsTheProtocolSays)
{
    // Exact matching is whole and case-sensitive, and prefix matching needs the whole row at the
    // start. The number rules need a positive number that fits in an int right after "bf" or "b".
    // Digits may be followed by other characters, and "bf3" is not a hint number.
    const rule_case cases[] = {
        {"login", "login", kelv_tag_exact, 1},
        {"Login", "login", kelv_tag_exact, 0},
        {"login2", "login", kelv_tag_exact, 0},
        {"votemenu", "votemenu", kelv_tag_prefix, 1},
        {"votemenu3", "votemenu", kelv_tag_prefix, 1},
        {"votemen", "votemenu", kelv_tag_prefix, 0},
        {"bf3", "", kelv_tag_fkey_number, 1},
        {"bf0", "", kelv_tag_fkey_number, 0},
        {"bf", "", kelv_tag_fkey_number, 0},
        {"b12", "", kelv_tag_hint_number, 1},
        {"b13", "", kelv_tag_hint_number, 1},
        {"b3t", "", kelv_tag_hint_number, 1},
        {"b0", "", kelv_tag_hint_number, 0},
        {"b", "", kelv_tag_hint_number, 0},
        {"bclear", "", kelv_tag_hint_number, 0},
        {"bf3", "", kelv_tag_hint_number, 0},
        {"b99999999999999999999", "", kelv_tag_hint_number, 0},
        {"bf2147483648", "", kelv_tag_fkey_number, 0},
        {"bf2147483647", "", kelv_tag_fkey_number, 1},
    };
    for (const rule_case& c : cases)
        EXPECT_EQ(kelv_tag_table::matches(c.name, c.row, c.rule), c.match) << c.name << " against '" << c.row << "'";
}

TEST(TagTable, FirstMatchingPositionRunsAllItsHandlersInStepOrder)
{
    kelv_tag_table table;
    std::vector<std::string> calls;
    // record builds a handler that logs its label with the name, data and length it was called
    // with.
    auto record = [&calls](const char* what) {
        return [&calls, what](const char* name, const char* data, int length) {
            calls.push_back(std::string(what) + ":" + name + ":" + data + ":" + std::to_string(length));
        };
    };
    // Added out of order: the table keeps the fixed order of positions and steps.
    table.add(kelv_tag_order_hint_button, "", kelv_tag_hint_number, record("hint"));
    // The last argument is a step; the cases show that a row added without one runs before step 1,
    // since frame is expected first.
    table.add(kelv_tag_order_dirs, "dirs", kelv_tag_exact, record("map"), 2);
    table.add(kelv_tag_order_dirs, "dirs", kelv_tag_exact, record("frame"));
    table.add(kelv_tag_order_dirs, "dirs", kelv_tag_exact, record("buttons"), 1);
    table.add(kelv_tag_order_fkey_button, "", kelv_tag_fkey_number, record("fkey"));

    // dispatch returns 1 when some row matched and 0 when none did, as for "b0", whose number is
    // 0.
    EXPECT_EQ(table.dispatch("dirs", "on AB", 5), 1);
    EXPECT_EQ(table.dispatch("bf3", "F3", 2), 1);
    EXPECT_EQ(table.dispatch("b12", "x", 1), 1);
    EXPECT_EQ(table.dispatch("b0", "", 0), 0);
    EXPECT_EQ(table.dispatch("nothing", "", 0), 0);
    // Only the three dirs rows run for "dirs", in step order, and each other name runs its one
    // row.
    const std::vector<std::string> expected = {"frame:dirs:on AB:5", "buttons:dirs:on AB:5", "map:dirs:on AB:5",
                                               "fkey:bf3:F3:2", "hint:b12:x:1"};
    EXPECT_EQ(calls, expected);
}

TEST(TagTable, AHandlerMayAddRowsWhileItRuns)
{
    kelv_tag_table table;
    int late = 0;
    // The handler adds 50 rows during its own dispatch; the next dispatch of "map" finds and runs
    // all of them.
    table.add(kelv_tag_order_login, "login", kelv_tag_exact, [&](const char*, const char*, int) {
        for (int i = 0; i < 50; i++)
            table.add(kelv_tag_order_map, "map", kelv_tag_exact, [&](const char*, const char*, int) { late++; });
    });
    EXPECT_EQ(table.dispatch("login", "", 0), 1);
    EXPECT_EQ(table.dispatch("map", "", 0), 1);
    EXPECT_EQ(late, 50);
}

TEST(ButtonTagNumber, DigitsUpToTheFirstOtherCharacter)
{
    const struct
    {
        const char* digits;
        int value;
    } cases[] = {{"1", 1}, {"12", 12}, {"3t", 3}, {"", 0}, {"x1", 0}, {"007", 7}, {"2147483647", 2147483647},
                 {"2147483648", 0}, {"99999999999999999999999", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(kelv_button_tag_number(c.digits), c.value) << c.digits;
}

TEST(DirsData, WordsAndExitMask)
{
    // The result is 1 with a two-letter mask, 0 when no letters follow, and -1 for bad letters;
    // enable is 1 for on, 0 for off in any case, and -1 for other words. Each letter from 'A' to
    // '`' gives 0 to 31, the first as the high five bits: "BD" is 1*32+3 = 35 and "``" is 31*32+31
    // = 1023.
    const struct
    {
        const char* data;
        int result, enable, mask;
    } cases[] = {
        {"off BD", 1, 0, 35},
        {"ON AA", 1, 1, 0},
        {"on ``", 1, 1, 1023},
        {"Off", 0, 0, 0},
        {"sideways BD", 1, -1, 35},
        {"on B", -1, 1, 0},   // one letter carries no mask
        {"on a@", -1, 1, 0},  // outside 'A'..'`'
        {"on B\xff", -1, 1, 0},
        {"", 0, -1, 0},
        {"onward BD", 1, -1, 35},
    };
    for (const auto& c : cases)
    {
        kelv_dirs_data d;
        EXPECT_EQ(kelv_parse_dirs(c.data, d), c.result) << c.data;
        EXPECT_EQ(d.enable, c.enable) << c.data;
        EXPECT_EQ(d.mask, c.mask) << c.data;
    }
}

} // namespace
