// The readers of the button tags' data, without any window: every name and data a server
// can send gives one of the known answers, and never a button outside the rows.
#include <gtest/gtest.h>

#include <string>

#include "panels/fkey_manager.h"
#include "panels/hint_buttons.h"

TEST(hint_tag, names_and_data_to_label_command_and_action)
{
    using K = kelv_hint_tag;
    const struct
    {
        const char* name;
        const char* data;
        K::action_kind action;
        int number;
        const char* label;
        const char* command;
    } cases[] = {
        {"b3", "Look\nlook", K::set, 3, "Look", "look"},
        // Trailing line ends are cut: one line goes out, not an empty one after it.
        {"b3", "Look\nlook\n", K::set, 3, "Look", "look"},
        {"b3", "Look\nlook\r\n\n", K::set, 3, "Look", "look"},
        {"b12", "Say\nsay hello there", K::set, 12, "Say", "say hello there"},
        {"b1", "\nlook", K::set, 1, "", "look"},
        // No command: the button is emptied.
        {"b3", "Look", K::empty, 3, "Look", ""},
        {"b3", "Look\n", K::empty, 3, "Look", ""},
        {"b3", "Look\n\r\n", K::empty, 3, "Look", ""},
        {"b3", "", K::empty, 3, "", ""},
        // Numbers outside the column and the 't' tags.
        {"b13", "Look\nlook", K::bogus, 13, "", ""},
        {"b0", "Look\nlook", K::bogus, 0, "", ""},
        {"b99999999999", "Look\nlook", K::bogus, 0, "", ""},
        {"b3t", "Look\nlook", K::ignore, 3, "", ""},
        {"b13t", "Look\nlook", K::bogus, 13, "", ""},
    };
    for (const auto& c : cases)
    {
        kelv_hint_tag tag;
        kelv_read_hint_tag(c.name, c.data, tag);
        std::string what = std::string(c.name) + " '" + c.data + "'";
        EXPECT_EQ(tag.action, c.action) << what;
        EXPECT_EQ(tag.number, c.number) << what;
        if (c.action == K::set || c.action == K::empty)
        {
            EXPECT_EQ(tag.label, c.label) << what;
            EXPECT_EQ(tag.command, c.command) << what;
        }
    }
}

TEST(fkey_tag, names_and_data_to_caption_and_action)
{
    using K = kelv_fkey_tag;
    const struct
    {
        const char* name;
        const char* data;
        K::action_kind action;
        int number;
        const char* caption;
    } cases[] = {
        {"bf3", "\n\nRing the bell", K::set, 3, "Ring the bell"},
        {"bf1", "Look around\nsecond line", K::set, 1, "Look around"},
        {"bf8", "Recall", K::set, 8, "Recall"},
        {"bf2", "", K::empty, 2, ""},
        {"bf2", "\n\n", K::empty, 2, ""},
        // Keys without a button are ignored; anything else is refused before it reaches a button.
        {"bf9", "x", K::ignore, 9, ""},
        {"bf12", "x", K::ignore, 12, ""},
        {"bf13", "x", K::bogus, 13, ""},
        {"bf0", "x", K::bogus, 0, ""},
        {"bf", "x", K::bogus, 0, ""},
        {"bf-1", "x", K::bogus, 0, ""},
        {"bf4294967295", "x", K::bogus, 0, ""},
        {"b3", "x", K::bogus, 0, ""},
    };
    for (const auto& c : cases)
    {
        kelv_fkey_tag tag;
        kelv_read_fkey_tag(c.name, c.data, tag);
        std::string what = std::string(c.name) + " '" + c.data + "'";
        EXPECT_EQ(tag.action, c.action) << what;
        EXPECT_EQ(tag.number, c.number) << what;
        EXPECT_EQ(tag.caption, c.caption) << what;
    }
}
