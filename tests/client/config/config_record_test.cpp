// The character record: defaults, range checks on load, retired keys, the
// pop-up list and the "single_config" element written and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/config/char_config.h"
#include "client/config/config_store.h"
#include "core/xml.h"
#include "panels/popup_definition.h"
#include "tests/client/config/config_test_support.h"

namespace
{

// Serializes one record's "single_config" element and returns its text; the writer's finish must
// report 1.
std::string write_record(const kelv_char_config& record)
{
    FILE* f = tmpfile();
    EXPECT_NE(f, nullptr);
    {
        // The writer is scoped so that it is gone before the file is rewound and read back.
        kelv_xml_file_writer w(f);
        TConfig::write_single_config(record, w);
        EXPECT_EQ(w.finish(), 1);
    }
    std::string out;
    rewind(f);
    int ch;
    while ((ch = fgetc(f)) != EOF)
        out += (char)ch;
    fclose(f);
    return out;
}

// Reads text that begins with the "single_config" opening tag into the record.
void read_record(const std::string& text, kelv_char_config& record)
{
    // Opens the string as a read-only stream; the cast only drops const, since mode "r" never
    // writes to the buffer.
    FILE* f = fmemopen((void*)text.data(), text.size(), "r");
    ASSERT_NE(f, nullptr);
    {
        kelv_xml_file_reader r(f);
        char tag[kelv_xml_max_tag];
        // The opening tag is consumed here, because read_single_config starts from the element's
        // contents. An ASSERT failure returns from this function and leaves the record as it was.
        ASSERT_EQ(r.read_tag(tag, sizeof tag), 1) << text;
        ASSERT_STREQ(tag, "single_config");
        TConfig::read_single_config(record, r);
    }
    fclose(f);
}

std::string element(const std::string& body)
{
    return "<single_config>\n" + body + "</single_config>\n";
}

// One indented key line. For example, int_key("font_size", 12) gives "
// <font_size>12</font_size>\n".
std::string int_key(const std::string& key, long long v)
{
    return "  <" + key + ">" + std::to_string(v) + "</" + key + ">\n";
}

using config_test::fresh_store;
typedef fresh_store config_record;

TEST_F(config_record, new_record_has_the_default_options_and_no_name)
{
    kelv_char_config r;
    // A new record has no name, yet get_name gives "" and name_is treats null and "" as the same
    // name.
    EXPECT_EQ(r.name, nullptr);
    EXPECT_STREQ(r.get_name(), "");
    EXPECT_TRUE(r.name_is(nullptr));
    EXPECT_TRUE(r.name_is(""));
    // Without fonts yet, the sizes are those of start-up.
    EXPECT_EQ(r.font_size, 8);
    EXPECT_EQ(r.button_font_size, 6);
    struct
    {
        int kelv_char_config::*field;
        int value;
    } expected[] = {
        {&kelv_char_config::keypad_walking, 1},          {&kelv_char_config::url_hotlinking, 1},
        {&kelv_char_config::compact_mode, 0},            {&kelv_char_config::cmd_pushthrough, 0},
        {&kelv_char_config::local_echo, 1},              {&kelv_char_config::cmd_separator, 1},
        {&kelv_char_config::button_tooltips, 0},         {&kelv_char_config::direction_button_enable, 0},
        {&kelv_char_config::hint_button_enable, 1},      {&kelv_char_config::fkey_button_display, 0},
        {&kelv_char_config::status_bar, 1},              {&kelv_char_config::sky_bar, 1},
        {&kelv_char_config::exp_display, 1},             {&kelv_char_config::hp_display, 0},
        {&kelv_char_config::hpbar_enable, 1},            {&kelv_char_config::enemy_hp_display, 1},
        {&kelv_char_config::enemy_hpbar_enable, 1},      {&kelv_char_config::popup_display, 1},
        {&kelv_char_config::mw_scrollbar_enable, 1},     {&kelv_char_config::locking_scrollback_enable, 0},
        {&kelv_char_config::group_status_display, 1},    {&kelv_char_config::group_status_inverted_bars, 1},
        {&kelv_char_config::current_layout, 2},          {&kelv_char_config::current_theme, 1},
        {&kelv_char_config::current_background_theme, 2}, {&kelv_char_config::font_colors_setting, 0},
        {&kelv_char_config::theme_bg_setting, 3},        {&kelv_char_config::automap_docked, 1},
        {&kelv_char_config::automap_display, 1},         {&kelv_char_config::automap_size, 11},
        {&kelv_char_config::input_height, 48},           {&kelv_char_config::channel_window_enable, 0},
        {&kelv_char_config::channel_window_height, 25},  {&kelv_char_config::channel_window_dupe, 1},
        {&kelv_char_config::colorflash_enable, 1},
    };
    int count = 0;
    const kelv_char_config::int_option* options = kelv_char_config::int_options(&count);
    for (const auto& e : expected)
    {
        // The key is looked up only for the failure message; "?" marks a field that int_options
        // doesn't list.
        const char* key = "?";
        for (int i = 0; i < count; i++)
            if (options[i].field == e.field)
                key = options[i].key;
        EXPECT_EQ(r.*(e.field), e.value) << key;
    }
}

// Values written into a file and what a load makes of them.
TEST_F(config_record, values_outside_their_ranges_are_replaced_on_load)
{
    struct
    {
        const char* key;
        long long written;
        int read;
    } cases[] = {
        {"font_size", 1, 10},
        {"font_size", 2, 2},
        {"font_size", 150, 150},
        {"font_size", 151, 10},
        {"button_font_size", 0, 6},
        {"button_font_size", 1, 6},
        {"button_font_size", 2, 2},
        {"button_font_size", 150, 150},
        {"button_font_size", 100000, 6},
        {"automap_size", 0, 11},
        {"automap_size", 1, 1},
        {"automap_size", 400, 400},
        {"automap_size", 401, 11},
        {"input_height", 23, 48},
        {"input_height", 24, 24},
        {"input_height", 800, 800},
        {"input_height", 801, 48},
        {"channel_window_height", 9, 25},
        {"channel_window_height", 10, 10},
        {"channel_window_height", 80, 80},
        {"channel_window_height", 81, 25},
        {"theme_bg_setting", 6, 3},
        {"theme_bg_setting", 5, 5},
        {"theme_bg_setting", -1, 3},
        {"group_status_display", -1, 0},
        {"group_status_display", 2, 2},
        {"group_status_display", 3, 0},
        {"font_colors_setting", 3, 3},
        {"font_colors_setting", 4, 0},
        {"current_layout", 7, 2},
        {"current_layout", -3, 0},
        {"current_layout", 1, 1},
        {"current_theme", 33, 33},
        {"current_background_theme", -7, -7},
        {"keypad_walking", 2, 0},
        {"keypad_walking", 3, 1},
        {"local_echo", 0, 0},
        {"colorflash_enable", -1, 1},
        {"status_bar", 6, 0},
        // Not a number an int holds: the field keeps its value.
        {"automap_size", 99999999999LL, 11},
    };
    for (const auto& c : cases)
    {
        // A fresh record for each case, so a field left alone by a failed parse shows its default
        // and not the value from the previous case.
        kelv_char_config r;
        read_record(element("  <name>Bob</name>\n" + int_key(c.key, c.written)), r);
        int count = 0;
        const kelv_char_config::int_option* options = kelv_char_config::int_options(&count);
        bool found = false;
        // Every option entry with this key is checked; found fails the case if the key isn't in
        // the table at all.
        for (int i = 0; i < count; i++)
        {
            if (strcmp(options[i].key, c.key) == 0)
            {
                EXPECT_EQ(r.*(options[i].field), c.read) << c.key << " written as " << c.written;
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.key;
    }
}

TEST_F(config_record, every_option_round_trips_through_the_element)
{
    kelv_char_config r;
    r.set_name("Bob");
    r.font = strdup("Sans Bold 12");
    r.button_font = strdup("Monospace 7");
    int count = 0;
    const kelv_char_config::int_option* options = kelv_char_config::int_options(&count);
    // Give every option a value in its range but off its default.
    for (int i = 0; i < count; i++)
    {
        const kelv_char_config::int_option& o = options[i];
        int v;
        // Flags are flipped, unchecked options get 70 + i so each gets its own value, and ranged
        // options get their top value hi. Each of these differs from the default and still passes
        // the load checks.
        switch (o.rule)
        {
        case kelv_char_config::check_flag:
            v = !(r.*(o.field));
            break;
        case kelv_char_config::check_none:
            v = 70 + i;
            break;
        default:
            v = o.hi;
            break;
        }
        r.*(o.field) = v;
    }
    kelv_char_config back;
    std::string text = write_record(r);
    read_record(text, back);
    EXPECT_STREQ(back.get_name(), "Bob");
    EXPECT_STREQ(back.font, "Sans Bold 12");
    EXPECT_STREQ(back.button_font, "Monospace 7");
    for (int i = 0; i < count; i++)
        EXPECT_EQ(back.*(options[i].field), r.*(options[i].field)) << options[i].key;
    // Each key stands on its own line, in the element's order.
    size_t last = 0;
    // The keys must appear in exactly this order, each after the one before.
    for (const char* key : {"<name>", "<font>", "<font_size>", "<button_font>", "<button_font_size>",
                            "<keypad_walking>", "<colorflash_enable>", "<popup_window_list>"})
    {
        size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    // The element ends the text, with its closing tag followed by a single newline.
    EXPECT_EQ(text.rfind("</single_config>\n"), text.size() - strlen("</single_config>\n"));
}

TEST_F(config_record, retired_keys_and_key_case)
{
    struct
    {
        std::string body;
        int layout;
        int colors;
        int font_size;
    } cases[] = {
        {int_key("use_new_layout", 5), 1, 0, 8},
        {int_key("use_new_layout", 0), 0, 0, 8},
        {int_key("use_new_layout", 5) + int_key("current_layout", 0), 0, 0, 8},
        {int_key("zmud_color_display", 1) + int_key("gmud_color_display", 0), 2, 2, 8},
        {int_key("bright_color_display", 1), 2, 1, 8},
        {int_key("gmud_color_display", 1), 2, 3, 8},
        {"  <Font_Size>12</Font_Size>\n", 2, 0, 12},
        {"  <CURRENT_LAYOUT>0</CURRENT_LAYOUT>\n", 0, 0, 8},
    };
    for (const auto& c : cases)
    {
        kelv_char_config r;
        read_record(element("  <name>Bob</name>\n" + c.body), r);
        EXPECT_EQ(r.current_layout, c.layout) << c.body;
        EXPECT_EQ(r.font_colors_setting, c.colors) << c.body;
        EXPECT_EQ(r.font_size, c.font_size) << c.body;
    }
}

TEST_F(config_record, popup_entries_reverse_at_each_load_and_keep_their_geometry)
{
    kelv_char_config r;
    r.set_name("Bob");
    kelv_popup_geometry g;
    g.set_name("B");
    g.x = 5;
    g.y = 6;
    g.width = 300;
    g.height = 200;
    g.client_width = 298;
    g.client_height = 175;
    g.cols = 80;
    // Each add puts the entry at the head of the list, so after the next add A leads and B
    // follows.
    r.add_popup_at_head(g);
    g.set_name("A");
    g.x = -20;
    r.add_popup_at_head(g);
    ASSERT_STREQ(r.popup_geometry->name, "A");

    std::string text = write_record(r);
    // Written in list order, A before B, and cols is not written at all.
    EXPECT_LT(text.find("<name>A</name>"), text.find("<name>B</name>"));
    EXPECT_EQ(text.find("cols"), std::string::npos);

    kelv_char_config back;
    read_record(text, back);
    ASSERT_EQ(back.popup_count(), 2);
    // Reading prepends each entry, so B now leads; a second write and read would put A first
    // again.
    EXPECT_STREQ(back.popup_geometry->name, "B");
    EXPECT_STREQ(back.popup_geometry->next->name, "A");
    const kelv_popup_geometry* a = back.find_popup("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, -20);
    EXPECT_EQ(a->y, 6);
    EXPECT_EQ(a->width, 300);
    EXPECT_EQ(a->height, 200);
    EXPECT_EQ(a->client_width, 298);
    EXPECT_EQ(a->client_height, 175);
    EXPECT_EQ(a->cols, 0);  // columns live only for the run

    // An earlier release kept the outer size only: the size inside reads as not stored.
    kelv_char_config old;
    read_record(element("  <name>Bob</name>\n  <popup_window_list>\n    <single_popup_window>\n"
                        "      <name>P</name>\n      <width>338</width>\n      <height>187</height>\n"
                        "    </single_popup_window>\n  </popup_window_list>\n"),
                old);
    const kelv_popup_geometry* p = old.find_popup("P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 338);
    EXPECT_EQ(p->height, 187);
    // With only the outer size given, the inner width and height read as 0.
    EXPECT_EQ(p->client_width, 0);
    EXPECT_EQ(p->client_height, 0);
}

TEST_F(config_record, names_with_odd_bytes_survive_a_write_and_a_read)
{
    const char* names[] = {"Tab\there", "Caf\xe9", "Bob\r", "a<b&c>d", "Line\nbreak", "\xff\x80 top", "quote\"'"};
    for (const char* name : names)
    {
        kelv_char_config r;
        r.set_name(name);
        kelv_popup_geometry g;
        g.set_name(name);
        r.add_popup_at_head(g);
        std::string text = write_record(r);
        kelv_char_config back;
        read_record(text, back);
        EXPECT_STREQ(back.get_name(), name);
        ASSERT_NE(back.popup_geometry, nullptr);
        EXPECT_STREQ(back.popup_geometry->name, name);

        std::string path = config_test::home_dir() + "/element.xml";
        config_test::write_file(path, text);
        // The written text must also be well-formed XML; xmllint_complaint returns "" when xmllint
        // finds nothing wrong with it.
        EXPECT_EQ(config_test::xmllint_complaint(path), "") << text;
    }
}

// A pop-up's name is the key of its saved place.  Named with control bytes the file
// cannot carry, it must still find its place in the next session, and the sessions must
// not add a record each.
TEST_F(config_record, pop_up_names_with_control_bytes_find_their_place_again)
{
    // Each name holds bytes that XML text can't carry as they are, and the last is 120 bytes long.
    const std::string names[] = {"who\x01list", "\x1b[31mred", "a\x08\x0b\x0c\x0e\x1f", "tab\tand\rcr",
                                 std::string(120, '\x02')};
    for (const std::string& name : names)
    {
        SCOPED_TRACE(::testing::PrintToString(name));
        std::string file;
        // Session 0 creates the record; sessions 1 and 2 start from the file written by the
        // session before.
        for (int session = 0; session < 3; session++)
        {
            kelv_char_config r;
            if (session == 0)
                r.set_name("Bob");
            else
                read_record(file, r);
            kelv_popup_definition def;
            // The place is looked up by the name that the pop-up definition parser produces, the
            // same way the program does it, not by the raw string.
            ASSERT_EQ(kelv_parse_popup_definition((name + "\nTitle\n40 10\nwho\n").c_str(), def), 1);
            kelv_popup_geometry* place = r.find_popup(def.name);
            if (session > 0)
            {
                ASSERT_NE(place, nullptr) << "session " << session;
                // The x written by the previous session: 100 in session 1 and 101 in session 2.
                EXPECT_EQ(place->x, 100 + session - 1);
            }
            // Moved during the session: the place is kept as the program keeps it.
            kelv_popup_geometry g;
            g.set_name(def.name);
            g.x = 100 + session;
            if (place)
                place->x = g.x;
            else
                r.add_popup_at_head(g);
            // The lookup must hit the existing place each time, or a second entry would appear
            // here.
            EXPECT_EQ(r.popup_count(), 1);
            file = write_record(r);
        }
    }
}

TEST_F(config_record, damaged_elements_keep_what_could_be_read)
{
    struct
    {
        const char* what;
        std::string text;
        int automap_size;
        int input_height;
    } cases[] = {
        {"unknown keys, nested", element("  <name>Bob</name>\n  <automap_size>40</automap_size>\n"
                                          "  <gadget><inner>1</inner><x>3</x></gadget>\n"
                                          "  <input_height>100</input_height>\n"),
         40, 100},
        {"non-number", element("  <name>Bob</name>\n  <automap_size>big</automap_size>\n"
                               "  <input_height>100</input_height>\n"),
         11, 100},
        {"raw control byte in text", element("  <name>Bob</name>\n  <font>a\x01z</font>\n"
                                             "  <automap_size>40</automap_size>\n"),
         40, 48},
        {"cut off", "<single_config>\n  <name>Bob</name>\n  <automap_size>40</automap_size>\n  <input_he", 40, 48},
        {"cut inside popup list", "<single_config>\n  <name>Bob</name>\n  <automap_size>40</automap_size>\n"
                                  "  <popup_window_list>\n    <single_popup_window>\n      <name>P</name>\n",
         40, 48},
    };
    for (const auto& c : cases)
    {
        kelv_char_config r;
        read_record(c.text, r);
        EXPECT_STREQ(r.get_name(), "Bob") << c.what;
        EXPECT_EQ(r.automap_size, c.automap_size) << c.what;
        EXPECT_EQ(r.input_height, c.input_height) << c.what;
    }
}

TEST_F(config_record, copy_puts_copied_entries_first_and_replaces_strings)
{
    kelv_char_config from;
    from.set_name("Alice");
    from.font = strdup("Serif 9");
    from.automap_size = 33;
    kelv_popup_geometry g;
    g.set_name("P1");
    g.x = 1;
    from.add_popup_at_head(g);
    g.set_name("P2");
    g.x = 2;
    from.add_popup_at_head(g);

    kelv_char_config to;
    to.set_name("Bob");
    to.font = strdup("Mono 8");
    g.set_name("P1");
    g.x = 99;
    // to holds its own P1, with x 99, before the copy.
    to.add_popup_at_head(g);

    to.copy_from(from);
    EXPECT_STREQ(to.get_name(), "Alice");
    EXPECT_STREQ(to.font, "Serif 9");
    // The font is duplicated, not shared, and the button font null in from replaces nothing with
    // something.
    EXPECT_NE(to.font, from.font);
    EXPECT_EQ(to.button_font, nullptr);
    EXPECT_EQ(to.automap_size, 33);
    ASSERT_EQ(to.popup_count(), 3);
    // Copied in reverse, ahead of what was there: P1 from the copy is found first.
    EXPECT_STREQ(to.popup_geometry->name, "P1");
    EXPECT_EQ(to.find_popup("P1")->x, 1);
    EXPECT_STREQ(to.popup_geometry->next->name, "P2");
}

TEST_F(config_record, set_defaults_keeps_name_fonts_and_popups)
{
    kelv_char_config r;
    r.set_name("Bob");
    r.font = strdup("Sans 14");
    r.font_size = 14;
    r.automap_size = 200;
    r.compact_mode = 1;
    kelv_popup_geometry g;
    g.set_name("P");
    r.add_popup_at_head(g);
    // Only the options return to their defaults; the name, the font, its size and the pop-up list
    // are kept.
    r.set_defaults();
    EXPECT_STREQ(r.get_name(), "Bob");
    EXPECT_STREQ(r.font, "Sans 14");
    EXPECT_EQ(r.font_size, 14);
    EXPECT_EQ(r.automap_size, 11);
    EXPECT_EQ(r.compact_mode, 0);
    EXPECT_EQ(r.popup_count(), 1);
}

TEST_F(config_record, which_names_may_become_file_names)
{
    struct
    {
        const char* name;
        int usable;
    } cases[] = {
        {"Bob", 1}, {"Caf\xe9", 1}, {"Tab\there", 1}, {"Bob\r", 1}, {"", 0}, {".", 0}, {"..", 0},
        {"a/b", 0}, {"/etc/passwd", 0}, {"x\x01y", 0}, {"...", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(char_config_name_usable_for_file(c.name), c.usable) << c.name;
    EXPECT_EQ(char_config_name_usable_for_file(nullptr), 0);
    EXPECT_EQ(char_config_name_usable_for_file(std::string(300, 'a').c_str()), 0);
}

}  // namespace
