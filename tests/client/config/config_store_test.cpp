// The configuration store with real files in a fresh configuration directory:
// first start, the client identifier, logins, character files, old-style files,
// vote links, damaged files, failed saves and saves killed half-way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "client/config/config_store.h"
#include "core/xml.h"
#include "tests/client/config/config_test_support.h"

namespace
{

using config_test::file_exists;
using config_test::log_watch;
using config_test::read_file;
using config_test::write_file;

// The declaration the program writes at the top of the system file. Hand-made system files below
// start with it, because a system file without it is not read at all. The first test compares the
// first strlen(header) bytes of a saved file against it.
const char header[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// Fixture on config_test::fresh_store. cfg() there turns a name inside the configuration directory
// into a full path, and the two helpers below build on it: the system file sits at the top and
// each character's file under char_configs.
class config_store : public config_test::fresh_store
{
protected:
    // A restart: the store forgets everything and reads the files again.
    void restart()
    {
        // Forgetting comes before loading so that no record from this run survives into the load.
        // Every value a test checks after a restart can then only have come from the files on
        // disk.
        TConfig::forget_all();
        load_system_config();
    }
    std::string system_file() const { return cfg("morvane.cfg"); }
    // The name is pasted into the path as it stands, so char_file("Bob") is
    // cfg("char_configs/Bob.cfg"). The names test does not use it for names holding slashes.
    std::string char_file(const std::string& name) const { return cfg("char_configs/" + name + ".cfg"); }
};

// Recognises an identifier the program made by itself: exactly 32 characters, the prefix "DFLT",
// then 28 lowercase hexadecimal digits. An identifier with an uppercase digit, such as one read
// from a file, fails, as does any other length.
bool is_default_uuid(const char* id)
{
    if (strlen(id) != 32 || strncmp(id, "DFLT", 4) != 0)
        return false;
    // Positions 4 to 31 are the 28 characters after the prefix.
    for (int i = 4; i < 32; i++)
        if (!strchr("0123456789abcdef", id[i]))
            return false;
    return true;
}

TEST_F(config_store, first_start_makes_a_default_identifier_and_an_unnamed_default_record)
{
    // With no system file present, the load makes a fresh default identifier and one unnamed
    // record with the defaults checked here: automap 11, layout 2, system audio 1.
    load_system_config();
    EXPECT_TRUE(is_default_uuid(client_uuid)) << client_uuid;
    kelv_char_config* c = TConfig::get_current();
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->get_name(), "");
    EXPECT_EQ(c->automap_size, 11);
    EXPECT_EQ(c->current_layout, 2);
    EXPECT_EQ(TConfig::GetSystemAudio(), 1);

    // save() returns 1 on success and 0 on failure, as the failing-save tests show.
    ASSERT_EQ(TConfig::save(), 1);
    std::string text = read_file(system_file());
    EXPECT_EQ(text.compare(0, strlen(header), header), 0) << text;
    // The current record has no name, so no curr_config element is written.
    EXPECT_EQ(text.find("curr_config"), std::string::npos);
    EXPECT_NE(text.find(std::string("<uuid>") + client_uuid + "</uuid>"), std::string::npos);
    EXPECT_FALSE(file_exists(cfg("char_configs")));  // the unnamed record is never written
    // A successful save leaves no temporary file beside the system file.
    EXPECT_FALSE(file_exists(system_file() + ".tmp"));
    expect_all_files_well_formed();

    // Two first starts do not make the same identifier.
    std::string first = client_uuid;
    TConfig::forget_all();
    // The file must go too; otherwise the load would read back the identifier just saved instead
    // of making a new one.
    unlink(system_file().c_str());
    load_system_config();
    EXPECT_NE(first, client_uuid);
}

TEST_F(config_store, files_of_older_releases_go_at_every_start)
{
    // Both files are written before the load, which must remove them.
    write_file(cfg("sound_version.cfg"), "3\n");
    write_file(cfg("bootname.txt"), "x\n");
    load_system_config();
    EXPECT_FALSE(file_exists(cfg("sound_version.cfg")));
    EXPECT_FALSE(file_exists(cfg("bootname.txt")));
}

TEST_F(config_store, identifier_keeps_32_characters_whichever_way_it_comes)
{
    // From the file: a 40-character identifier keeps its first 32.
    std::string forty = "0123456789abcdef0123456789ABCDEF01234567";
    // The 40-character value holds uppercase digits, so what is read cannot be mistaken for a
    // made-up default.
    write_file(system_file(), std::string(header) + "<system_config_list>\n  <uuid>" + forty +
                                  "</uuid>\n</system_config_list>\n");
    load_system_config();
    // The first 32 characters are "0123456789abcdef0123456789ABCDEF"; the last 8 are dropped.
    EXPECT_EQ(std::string(client_uuid), forty.substr(0, 32));

    // From the server: 33 characters are kept as 32, saved at once, and a restart
    // sends exactly what the running client sent.
    std::string thirty_three = "abcdefabcdefabcdefabcdefabcdef-99";
    // Guards the literal itself: the truncation checks below mean something only if it is one
    // character too long.
    ASSERT_EQ(thirty_three.size(), 33u);
    EXPECT_EQ(set_uuid(thirty_three.c_str()), 1);
    std::string sent = client_uuid;
    EXPECT_EQ(sent, thirty_three.substr(0, 32));
    // Accepting a server identifier stamps the creation time and both voting times with one
    // positive value.
    EXPECT_EQ(uuid_create_time, last_voting_time);
    EXPECT_EQ(uuid_create_time, last_voting_reminder_time);
    EXPECT_GT(uuid_create_time, 0);
    int stamp = uuid_create_time;
    // The file still held the 40-character identifier read at the start. Only if set_uuid wrote
    // the file itself does the restart bring back the 32 characters it sent, along with the same
    // stamp.
    restart();
    EXPECT_EQ(std::string(client_uuid), sent);
    EXPECT_EQ(uuid_create_time, stamp);
}

// An identifier is one word of the identification line: printable ASCII without blanks
// (33..126), at most 32 characters. The same rule holds for the server's uuid tag and for
// the system file; a refused one leaves the identifier as it was.
TEST_F(config_store, identifiers_are_printable_ascii_without_blanks)
{
    // Each case gives an identifier and whether it is accepted. The boundaries are 32 tildes
    // (exactly the maximum length), characters that XML must escape, space and tab, line ends,
    // byte 0x7f, a byte above 126, and a control byte.
    struct
    {
        std::string id;
        bool accepted;
    } cases[] = {
        {"server-given-1", true},
        {"a;b", true},
        {"!", true},
        {"~", true},
        {"{Mixed}.Case/With:Punct@2=x+y", true},
        {"<&>\"'", true},
        {std::string(32, '~'), true},
        {"abc def", false},
        {"abc\tdef", false},
        {"abc\ndef", false},
        {"abc\rdef", false},
        {"abc\x7f", false},
        {"caf\xe9", false},
        {"\x01x", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.id));
        // From the server.
        TConfig::forget_all();
        // A known accepted value is set before each case, so a refusal shows as that value staying
        // unchanged.
        load_system_config();
        ASSERT_EQ(set_uuid("before-1"), 1);
        // The watch is started here so that its checks cover what the next set_uuid call logs.
        log_watch log;
        EXPECT_EQ(set_uuid(c.id.c_str()), c.accepted ? 1 : 0);
        EXPECT_EQ(std::string(client_uuid), c.accepted ? c.id : "before-1");
        if (!c.accepted)
        {
            EXPECT_TRUE(log.has("refused identifier")) << log.text();
        }

        // From the file, written as the program writes it (escapes and character references
        // included), read by a fresh start.
        restart();
        EXPECT_EQ(std::string(client_uuid), c.accepted ? c.id : "before-1");
        std::string escaped;
        // Each byte is escaped on its own into a small buffer and appended, giving the file text
        // the program itself would write for this identifier.
        for (unsigned char ch : c.id)
        {
            char piece[8];
            xml_escape_byte(ch, piece);
            escaped += piece;
        }
        if (c.id.find_first_of("\x01") != std::string::npos)
            continue;  // '?' stands in the file for bytes XML cannot carry
        // The system file now holds only this identifier. An accepted one must read back exactly
        // after unescaping. A refused one leaves no usable identifier, so a fresh default one is
        // made, not "before-1".
        write_file(system_file(), std::string(header) + "<system_config_list>\n  <uuid>" + escaped +
                                      "</uuid>\n</system_config_list>\n");
        TConfig::forget_all();
        load_system_config();
        if (c.accepted)
            EXPECT_EQ(std::string(client_uuid), c.id);
        else
            EXPECT_TRUE(is_default_uuid(client_uuid)) << client_uuid;
    }
}

TEST_F(config_store, empty_server_identifier_makes_a_default_one_without_saving)
{
    load_system_config();
    ASSERT_FALSE(file_exists(system_file()));
    log_watch log;
    // An empty identifier is refused with 0 and logged. The default identifier made by the load
    // stays, and no system file is written.
    EXPECT_EQ(set_uuid(""), 0);
    EXPECT_TRUE(is_default_uuid(client_uuid));
    EXPECT_TRUE(log.has("Error in set_uuid(), null string?"));
    EXPECT_FALSE(file_exists(system_file()));
    // A null pointer is refused in the same way and also writes nothing.
    EXPECT_EQ(set_uuid(nullptr), 0);
    EXPECT_FALSE(file_exists(system_file()));
}

TEST_F(config_store, a_file_without_declaration_is_not_read)
{
    // Apart from the missing declaration, this is a valid file with an identifier and a current
    // character, and neither is taken.
    write_file(system_file(), "<system_config_list>\n  <uuid>keepme</uuid>\n  <curr_config>Bob</curr_config>\n"
                              "</system_config_list>\n");
    log_watch log;
    load_system_config();
    EXPECT_TRUE(is_default_uuid(client_uuid));
    EXPECT_STREQ(TConfig::get_current()->get_name(), "");
    EXPECT_TRUE(log.has("bad XML header, bailing")) << log.text();
}

TEST_F(config_store, logins_name_the_blank_record_then_copy_the_current_one)
{
    load_system_config();
    // The first start's unnamed record, kept so the test can check whether later logins reuse it.
    kelv_char_config* blank = TConfig::get_current();
    TConfig::SetAutomapSize(77);
    // The first login gives the unnamed record the name instead of making a new one, so 77, set
    // before the login, stays with Bob.
    TConfig::select_character("Bob");
    EXPECT_EQ(TConfig::get_current(), blank);
    EXPECT_STREQ(blank->get_name(), "Bob");
    EXPECT_EQ(TConfig::GetAutomapSize(), 77);

    kelv_popup_geometry g;
    g.set_name("inventory");
    g.x = 300;
    TConfig::SetPopupGeometry(g);
    // A login to an unknown name makes a new record copied from the current one, popup geometry
    // included, so Alice starts with 77 and x = 300.
    TConfig::select_character("Alice");
    kelv_char_config* alice = TConfig::get_current();
    EXPECT_NE(alice, blank);
    EXPECT_STREQ(alice->get_name(), "Alice");
    EXPECT_EQ(TConfig::GetAutomapSize(), 77);
    EXPECT_EQ(TConfig::GetPopupGeometry("inventory").x, 300);
    TConfig::SetAutomapSize(55);
    // Alice's record is a copy, not shared with Bob's: changing Alice to 55 leaves Bob at 77.
    EXPECT_EQ(blank->automap_size, 77);

    ASSERT_EQ(TConfig::save(), 1);
    EXPECT_TRUE(file_exists(char_file("Bob")));
    EXPECT_TRUE(file_exists(char_file("Alice")));
    // curr_config names the character selected last, which the next start makes current.
    EXPECT_NE(read_file(system_file()).find("<curr_config>Alice</curr_config>"), std::string::npos);
    expect_all_files_well_formed();

    // The next run starts as the last character; the other one loads at login.
    restart();
    EXPECT_STREQ(TConfig::get_current()->get_name(), "Alice");
    EXPECT_EQ(TConfig::GetAutomapSize(), 55);
    EXPECT_EQ(TConfig::GetPopupGeometry("inventory").x, 300);
    // Only the current character is loaded at start. Bob comes from its file at login, with the 77
    // it was saved with, which brings the record count to two.
    EXPECT_EQ(TConfig::find_config("Bob"), nullptr);
    TConfig::select_character("Bob");
    EXPECT_STREQ(TConfig::get_current()->get_name(), "Bob");
    EXPECT_EQ(TConfig::GetAutomapSize(), 77);
    EXPECT_EQ(TConfig::get()->configs.size(), 2u);
}

// Values set at run time are kept as given; the next start replaces those
// outside their ranges (most by their default, the layout by its nearest end).
TEST_F(config_store, values_beyond_their_bounds_come_back_as_the_record_allows)
{
    load_system_config();
    TConfig::select_character("Bob");
    // Each case pairs a setter and getter with a value given at run time and the value expected
    // after the next start. For example, automap 0 becomes 11, input height 801 becomes 48, layout
    // 7 becomes 2 and colour flash 3 becomes 1. Channel window height 80, font colours 3 and theme
    // 33 are kept.
    struct
    {
        void (*set)(int);
        int (*get)();
        int set_to;
        int after_restart;
    } cases[] = {
        {TConfig::SetAutomapSize, TConfig::GetAutomapSize, 0, 11},
        {TConfig::SetInputHeight, TConfig::GetInputHeight, 801, 48},
        {TConfig::SetChannelWindowHeight, TConfig::GetChannelWindowHeight, 80, 80},
        {TConfig::SetCurrentLayout, TConfig::GetCurrentLayout, 7, 2},
        {TConfig::SetGroupStatusDisplay, TConfig::GetGroupStatusDisplay, -1, 0},
        {TConfig::SetThemeBgSetting, TConfig::GetThemeBgSetting, 6, 3},
        {TConfig::SetFontColorsSetting, TConfig::GetFontColorsSetting, 3, 3},
        {TConfig::SetCurrentTheme, TConfig::GetCurrentTheme, 33, 33},
        {TConfig::SetLocalEcho, TConfig::GetLocalEcho, 2, 0},
        {TConfig::SetColorflashEnable, TConfig::GetColorflashEnable, 3, 1},
    };
    for (const auto& c : cases)
    {
        c.set(c.set_to);
        // The setters store the value unchecked; only the next start applies the ranges.
        EXPECT_EQ(c.get(), c.set_to);
    }
    // Font sizes are set on the record directly. After the restart, 151 comes back as 10 and 0 as
    // 6.
    TConfig::get_current()->font_size = 151;
    TConfig::get_current()->button_font_size = 0;
    ASSERT_EQ(TConfig::save(), 1);
    expect_all_files_well_formed();
    restart();
    // ASSERT, because the loop below would otherwise check some other record's values.
    ASSERT_STREQ(TConfig::get_current()->get_name(), "Bob");
    for (const auto& c : cases)
        EXPECT_EQ(c.get(), c.after_restart) << "set to " << c.set_to;
    EXPECT_EQ(TConfig::GetFontSize(), 10);
    EXPECT_EQ(TConfig::GetButtonFontSize(), 6);
}

TEST_F(config_store, a_character_file_holding_another_name_is_not_taken)
{
    ASSERT_EQ(mkdir(cfg("char_configs").c_str(), 0700), 0);
    // The file under Bob's name claims the name Mallory and holds automap 99.
    write_file(char_file("Bob"), "<single_config>\n  <name>Mallory</name>\n  <automap_size>99</automap_size>\n"
                                 "</single_config>\n");
    load_system_config();
    TConfig::select_character("Carol");  // names the blank record
    log_watch log;
    TConfig::select_character("Bob");
    // The mismatch is logged and the file's contents are not used.
    EXPECT_TRUE(log.has("got bad name 'Mallory' for loaded config 'Bob'")) << log.text();
    EXPECT_STREQ(TConfig::get_current()->get_name(), "Bob");
    EXPECT_EQ(TConfig::GetAutomapSize(), 11);  // a copy of Carol's options
    // The name written inside the file never becomes a record.
    EXPECT_EQ(TConfig::find_config("Mallory"), nullptr);
}

TEST_F(config_store, names_that_cannot_be_file_names_stay_in_memory)
{
    load_system_config();
    // Names with slashes, a parent-directory name and a control byte. Each gets a record in
    // memory, but no file is written for it anywhere.
    const char* names[] = {"../escape", "a/b", "..", "x\x02y"};
    for (const char* name : names)
        TConfig::select_character(name);
    TConfig::select_character("Fine");
    EXPECT_EQ(TConfig::save(), 1);
    std::vector<std::string> files;
    // After the save, the configuration directory may hold only the system file, Fine's file and
    // the log.
    config_test::list_files(config_test::config_dir(), files);
    for (const std::string& f : files)
        EXPECT_TRUE(f == system_file() || f == char_file("Fine") || f == config_test::log_path()) << f;
    EXPECT_FALSE(file_exists(config_test::home_dir() + "/escape.cfg"));
    EXPECT_FALSE(file_exists(cfg("escape.cfg")));
}

TEST_F(config_store, character_names_with_odd_bytes_survive_a_restart)
{
    load_system_config();
    // A tab, a byte above 127 and a trailing carriage return. The first name takes the unnamed
    // record and the others are copies; each gets its own automap size: 30, 31 and 32.
    const char* names[] = {"Tab\tName", "Ren\xe9", "Bob\r"};
    int size = 30;
    for (const char* name : names)
    {
        TConfig::select_character(name);
        TConfig::SetAutomapSize(size++);
    }
    ASSERT_EQ(TConfig::save(), 1);
    expect_all_files_well_formed();
    restart();
    // The last name selected, trailing carriage return included, is read back from the system file
    // as the current character.
    EXPECT_STREQ(TConfig::get_current()->get_name(), "Bob\r");
    size = 30;
    for (const char* name : names)
    {
        // Each login loads that character's file and finds the size it was saved with.
        TConfig::select_character(name);
        EXPECT_STREQ(TConfig::get_current()->get_name(), name);
        EXPECT_EQ(TConfig::GetAutomapSize(), size++) << name;
    }
}

TEST_F(config_store, old_style_files_move_into_char_configs)
{
    // An old-style file sits at the top of the configuration directory instead of under
    // char_configs.
    write_file(cfg("Bob.cfg"), "<single_config>\n  <name>Bob</name>\n  <input_height>99</input_height>\n"
                               "</single_config>\n");
    load_system_config();
    log_watch log;
    // The load finds the old file, logs it, writes its contents under char_configs and removes the
    // old one.
    ASSERT_NE(TConfig::get_or_load("Bob"), nullptr);
    EXPECT_TRUE(log.has("got old style per-char config file")) << log.text();
    EXPECT_FALSE(file_exists(cfg("Bob.cfg")));
    ASSERT_TRUE(file_exists(char_file("Bob")));
    EXPECT_NE(read_file(char_file("Bob")).find("<input_height>99</input_height>"), std::string::npos);
    expect_all_files_well_formed();
}

TEST_F(config_store, an_old_style_file_stays_when_its_move_fails)
{
    write_file(cfg("Bob.cfg"), "<single_config>\n  <name>Bob</name>\n  <input_height>99</input_height>\n"
                               "</single_config>\n");
    // A plain file where the folder should be: nothing can be saved under it.
    write_file(cfg("char_configs"), "in the way");
    load_system_config();
    kelv_char_config* bob = TConfig::get_or_load("Bob");
    ASSERT_NE(bob, nullptr);
    // The record is still loaded from the old file. The old file is not removed because its
    // contents could not be moved, and the save reports failure.
    EXPECT_EQ(bob->input_height, 99);
    EXPECT_TRUE(file_exists(cfg("Bob.cfg")));
    EXPECT_EQ(TConfig::save(), 0);
    EXPECT_TRUE(file_exists(cfg("Bob.cfg")));
}

TEST_F(config_store, the_char_configs_file_wins_over_a_stale_old_one)
{
    ASSERT_EQ(mkdir(cfg("char_configs").c_str(), 0700), 0);
    // Both files exist for Bob. The one under char_configs holds 200 and the old one 99; 200 must
    // win.
    write_file(char_file("Bob"), "<single_config>\n  <name>Bob</name>\n  <input_height>200</input_height>\n"
                                 "</single_config>\n");
    write_file(cfg("Bob.cfg"), "<single_config>\n  <name>Bob</name>\n  <input_height>99</input_height>\n"
                               "</single_config>\n");
    load_system_config();
    ASSERT_NE(TConfig::get_or_load("Bob"), nullptr);
    EXPECT_EQ(TConfig::find_config("Bob")->input_height, 200);
}

TEST_F(config_store, the_system_file_is_never_read_as_a_character_file)
{
    load_system_config();
    ASSERT_EQ(TConfig::save(), 1);
    std::string before = read_file(system_file());
    // A character named like the system file maps to char_configs/morvane.cfg. Logging in neither
    // reads nor rewrites the system file.
    TConfig::select_character("morvane");
    EXPECT_EQ(read_file(system_file()), before);
    EXPECT_EQ(TConfig::save(), 1);
    EXPECT_TRUE(file_exists(char_file("morvane")));
    // After the save the system file is still the system file, with its own root element.
    EXPECT_NE(read_file(system_file()).find("<system_config_list>"), std::string::npos);
}

TEST_F(config_store, vote_links_round_trip_and_empty_slots_write_nothing)
{
    // Slots are numbered 0 to 15. Slot 15's name appears twice and its address tag is in capitals.
    // Slot 3 has a name but no address, and slot 16 is outside the range.
    std::string text = std::string(header) +
                       "<system_config_list>\n"
                       "  <vote_menu0_name>first</vote_menu0_name>\n"
                       "  <vote_menu0_url>http://one.example/</vote_menu0_url>\n"
                       "  <vote_menu3_name>no address</vote_menu3_name>\n"
                       "  <vote_menu15_name>old</vote_menu15_name>\n"
                       "  <vote_menu15_name>new \xe2\x80\x93 dash</vote_menu15_name>\n"
                       "  <VOTE_MENU15_URL>http://a.example/?a=1&amp;b=2</VOTE_MENU15_URL>\n"
                       "  <vote_menu16_name>out of range</vote_menu16_name>\n"
                       "  <voting_reminders>0</voting_reminders>\n"
                       "</system_config_list>\n";
    // The raw bytes of the dash cannot stand in the file; written as references they can.
    std::string escaped = text;
    // The three raw bytes become three numeric character references, one per byte, which decode
    // back to the same bytes.
    escaped.replace(escaped.find("\xe2\x80\x93"), 3, "&#226;&#128;&#147;");
    write_file(system_file(), escaped);
    load_system_config();
    EXPECT_STREQ(vote_menu_slots[0].name, "first");
    // A slot with a name but no address keeps a null address. A slot never mentioned has a null
    // name.
    EXPECT_STREQ(vote_menu_slots[3].name, "no address");
    EXPECT_EQ(vote_menu_slots[3].url, nullptr);
    // The later of the two names for slot 15 is kept, the capitalised address tag is read, and
    // &amp; is decoded.
    EXPECT_STREQ(vote_menu_slots[15].name, "new \xe2\x80\x93 dash");
    EXPECT_STREQ(vote_menu_slots[15].url, "http://a.example/?a=1&b=2");
    EXPECT_EQ(vote_menu_slots[1].name, nullptr);
    EXPECT_EQ(voting_reminders, 0);

    log_watch log;
    ASSERT_EQ(TConfig::save(), 1);
    EXPECT_FALSE(log.has("NULL data")) << log.text();
    std::string saved = read_file(system_file());
    // Slot 3's null address is written as an empty element, so after the restart it reads back as
    // "" rather than null.
    EXPECT_NE(saved.find("<vote_menu3_url></vote_menu3_url>"), std::string::npos) << saved;
    // Slots without a name write nothing, and the out-of-range slot is not carried over.
    EXPECT_EQ(saved.find("vote_menu1_"), std::string::npos);
    EXPECT_EQ(saved.find("vote_menu16"), std::string::npos);
    expect_all_files_well_formed();

    restart();
    EXPECT_STREQ(vote_menu_slots[3].url, "");
    EXPECT_STREQ(vote_menu_slots[15].name, "new \xe2\x80\x93 dash");
    EXPECT_STREQ(vote_menu_slots[0].url, "http://one.example/");
}

TEST_F(config_store, every_system_value_round_trips)
{
    load_system_config();
    // set_uuid stamps all three times with one value. They are then set apart, so each time is
    // checked from its own element.
    ASSERT_EQ(set_uuid("0123456789abcdef0123456789abcdef"), 1);
    TConfig::get()->system_audio = 0;
    last_voting_time = 1700000000;
    last_voting_reminder_time = 2000000000;
    // A negative creation time and values near the top of int must also survive the round trip.
    uuid_create_time = -5;
    voting_reminders = 0;
    TConfig::select_character("Bob");
    ASSERT_EQ(TConfig::save(), 1);
    restart();
    EXPECT_STREQ(client_uuid, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(TConfig::GetSystemAudio(), 0);
    EXPECT_EQ(last_voting_time, 1700000000);
    EXPECT_EQ(last_voting_reminder_time, 2000000000);
    EXPECT_EQ(uuid_create_time, -5);
    EXPECT_EQ(voting_reminders, 0);
    EXPECT_STREQ(TConfig::get_current()->get_name(), "Bob");
}

// Files that did not come from this program: nothing crashes, what can be read
// is kept and the problem shows in the log.
TEST_F(config_store, damaged_and_foreign_system_files)
{
    // Every case but the non-XML ones reads the identifier before reaching the damage, so the
    // identifier can be kept.
    const std::string uuid_line = "  <uuid>keep-this-id</uuid>\n";
    struct
    {
        const char* what;
        std::string text;
        bool uuid_kept;
        const char* current;
        int automap_size;  // of the current record
        const char* logged;
    } cases[] = {
        {"cut off", std::string(header) + "<system_config_list>\n" + uuid_line + "  <curr_config>Bo", true, "", 11,
         "EOF"},
        {"unknown elements", std::string(header) + "<system_config_list>\n" + uuid_line +
                                 "  <gizmo><part>1</part></gizmo>\n  <curr_config>Bob</curr_config>\n"
                                 "  <single_config><name>Bob</name><automap_size>66</automap_size>"
                                 "<widget>9</widget></single_config>\n</system_config_list>\n<extra>1</extra>\n",
         true, "Bob", 66, "got unknown tag 'extra'"},
        {"element at the wrong depth", std::string(header) + "<automap_size>5</automap_size>\n"
                                           "<system_config_list>\n" + uuid_line +
                                           "  <single_config><name>Bob</name><uuid>inner</uuid>"
                                           "<system_config_list><automap_size>3</automap_size>"
                                           "</system_config_list><automap_size>44</automap_size>"
                                           "</single_config>\n  <curr_config>Bob</curr_config>\n"
                                           "</system_config_list>\n",
         true, "Bob", 44, "got unknown tag 'automap_size'"},
        {"closing tags out of order", std::string(header) + "<system_config_list>\n" + uuid_line +
                                          "  </curr_config>\n</wrong>\n</system_config_list>\n</more>\n",
         true, "", 11, "Warning in kelv_xml_reader"},
        {"not XML", "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR garbage <<<>>> &&& \xff\xfe", false, "", 11,
         "bad XML header"},
        {"declaration then garbage", std::string(header) + "just text, no tags \x01\x02 at all", false, "", 11, ""},
        {"empty file", "", false, "", 11, "bad XML header"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TConfig::forget_all();
        write_file(system_file(), c.text);
        log_watch log;
        load_system_config();
        if (c.uuid_kept)
        {
            EXPECT_STREQ(client_uuid, "keep-this-id");
        }
        else
        {
            EXPECT_TRUE(is_default_uuid(client_uuid)) << client_uuid;
        }
        ASSERT_NE(TConfig::get_current(), nullptr);
        EXPECT_STREQ(TConfig::get_current()->get_name(), c.current);
        EXPECT_EQ(TConfig::GetAutomapSize(), c.automap_size);
        // An empty logged text skips the log check.
        if (*c.logged)
        {
            EXPECT_TRUE(log.has(c.logged)) << log.text();
        }
        // What was kept is written back as a proper file.
        EXPECT_EQ(TConfig::save(), 1);
        expect_all_files_well_formed();
        unlink(system_file().c_str());
    }
}

TEST_F(config_store, damaged_character_files)
{
    // The bytes include NULs, so the string is built with an explicit length; sizeof - 1 drops the
    // literal's terminating NUL.
    static const char elf_bytes[] = "\x7f" "ELF\x02\x01\x01\x00\x00\x00 binary";
    ASSERT_EQ(mkdir(cfg("char_configs").c_str(), 0700), 0);
    struct
    {
        const char* what;
        std::string text;
        int loaded;
        int input_height;
    } cases[] = {
        {"cut off", "<single_config>\n  <name>Bob</name>\n  <input_height>99</input_height>\n  <popup_win", 1, 99},
        {"other top-level elements", "<junk>1</junk>\n<single_config>\n  <name>Bob</name>\n"
                                     "  <input_height>99</input_height>\n</single_config>\n<more/>\n",
         1, 99},
        {"no name", "<single_config>\n  <input_height>99</input_height>\n</single_config>\n", 0, 0},
        {"not XML", std::string(elf_bytes, sizeof elf_bytes - 1), 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TConfig::forget_all();
        write_file(char_file("Bob"), c.text);
        load_system_config();
        kelv_char_config* r = TConfig::get_or_load("Bob");
        EXPECT_EQ(r != nullptr, c.loaded != 0);
        if (r)
        {
            EXPECT_EQ(r->input_height, c.input_height);
        }
        // A login still gets a record.
        TConfig::select_character("Bob");
        EXPECT_STREQ(TConfig::get_current()->get_name(), "Bob");
    }
}

// A save that fails part-way leaves the old file as it was and says so.
TEST_F(config_store, a_failed_save_keeps_the_old_file_and_reports_failure)
{
    load_system_config();
    TConfig::select_character("Bob");
    ASSERT_EQ(TConfig::save(), 1);
    std::string old_system = read_file(system_file());
    std::string old_bob = read_file(char_file("Bob"));
    // The old file is longer than the 64-byte limit below, so no complete rewrite can fit under
    // it.
    ASSERT_GT(old_system.size(), 100u);

    // The files may not grow beyond 64 bytes in this child: every write fails.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // Without ignoring SIGXFSZ, a write past the limit would kill the child. Ignored, the
        // write fails with an error that save() must report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {64, 64};
        setrlimit(RLIMIT_FSIZE, &lim);
        // Both the character file and the system file get new values, so the save has content to
        // write for each.
        TConfig::SetAutomapSize(300);
        TConfig::get()->system_audio = 0;
        int saved = TConfig::save();
        // The exit status carries the result: 0 means save() reported the failure.
        _exit(saved == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
    // Both files are byte for byte what they were, and no temporary file is left behind.
    EXPECT_EQ(read_file(system_file()), old_system);
    EXPECT_EQ(read_file(char_file("Bob")), old_bob);
    EXPECT_FALSE(file_exists(system_file() + ".tmp"));
    EXPECT_FALSE(file_exists(char_file("Bob") + ".tmp"));

    // No file can be opened: the temporary file cannot be made.
    log_watch log;
    voting_reminders = 0;
    {
        // The limit lasts only for this block, so the log and the file are checked after file
        // opening works again.
        no_free_descriptors limit;
        EXPECT_EQ(TConfig::save(), 0);
    }
    EXPECT_TRUE(log.has("Unable to save system config - cannot open config file")) << log.text();
    EXPECT_EQ(read_file(system_file()), old_system);
}

// Saving beside the old file harms nothing of the player's: a file or a link that
// happens to have the temporary name is left as it was, and a private file stays private.
TEST_F(config_store, a_save_keeps_the_files_mode_and_leaves_temporary_names_alone)
{
    load_system_config();
    TConfig::select_character("Bob");
    ASSERT_EQ(TConfig::save(), 1);
    // Modes that differ from what a plain new file would get, so keeping them can be told apart.
    ASSERT_EQ(chmod(system_file().c_str(), 0600), 0);
    ASSERT_EQ(chmod(char_file("Bob").c_str(), 0640), 0);
    write_file(system_file() + ".tmp", "the player's own\n");
    std::string victim = cfg("victim.txt");
    write_file(victim, "precious\n");
    // A link with the temporary name points at another file, which must stay unchanged.
    ASSERT_EQ(symlink(victim.c_str(), (char_file("Bob") + ".tmp").c_str()), 0);

    // Both files get new content, so both are rewritten.
    TConfig::SetAutomapSize(99);  // Bob's
    TConfig::get()->system_audio = 0;
    ASSERT_EQ(TConfig::save(), 1);
    EXPECT_NE(read_file(char_file("Bob")).find("99"), std::string::npos);
    EXPECT_EQ(read_file(system_file() + ".tmp"), "the player's own\n");
    EXPECT_EQ(read_file(victim), "precious\n");
    struct stat st;
    ASSERT_EQ(lstat((char_file("Bob") + ".tmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(system_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // lstat, so a link put in place of Bob's file would show. The file must be a regular file that
    // kept 0640.
    ASSERT_EQ(lstat(char_file("Bob").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The five-minute save covers every character met in the run, but only files
// whose content changed are replaced.
TEST_F(config_store, unchanged_files_are_left_alone)
{
    load_system_config();
    TConfig::select_character("Alice");
    TConfig::select_character("Bob");
    ASSERT_EQ(TConfig::save(), 1);
    // Replacing a file by a new file and a rename gives it a new inode, so an unchanged inode
    // shows the file was left alone. -1 means stat failed.
    auto inode = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (long long)st.st_ino : -1LL;
    };
    long long system_before = inode(system_file());
    long long alice_before = inode(char_file("Alice"));
    long long bob_before = inode(char_file("Bob"));
    // Nothing changed since the last save, so none of the three files is replaced.
    ASSERT_EQ(TConfig::save(), 1);
    EXPECT_EQ(inode(system_file()), system_before);
    EXPECT_EQ(inode(char_file("Alice")), alice_before);
    EXPECT_EQ(inode(char_file("Bob")), bob_before);

    // Only Bob's content changes, so only Bob's file gets a new inode.
    TConfig::SetAutomapSize(99);  // Bob's
    ASSERT_EQ(TConfig::save(), 1);
    EXPECT_EQ(inode(system_file()), system_before);
    EXPECT_EQ(inode(char_file("Alice")), alice_before);
    EXPECT_NE(inode(char_file("Bob")), bob_before);
    EXPECT_NE(read_file(char_file("Bob")).find("<automap_size>99</automap_size>"), std::string::npos);

    // A file changed or damaged behind the program's back is written again.
    write_file(char_file("Alice"), "<single_config>\n");
    ASSERT_EQ(TConfig::save(), 1);
    EXPECT_NE(read_file(char_file("Alice")).find("<name>Alice</name>"), std::string::npos);
}

// A process killed at any moment of a save leaves a whole file: the old one or
// the new one.
TEST_F(config_store, a_killed_save_leaves_the_whole_old_or_the_whole_new_file)
{
    load_system_config();
    TConfig::select_character("Bob");
    // Forty popups make Bob's file large, so a save takes longer and a kill is more likely to land
    // inside a write.
    for (int i = 0; i < 40; i++)
    {
        kelv_popup_geometry g;
        g.set_name(("window number " + std::to_string(i)).c_str());
        TConfig::SetPopupGeometry(g);
    }
    // The two versions the child alternates between.
    TConfig::SetAutomapSize(100);
    ASSERT_EQ(TConfig::save(), 1);
    std::string system_a = read_file(system_file()), bob_a = read_file(char_file("Bob"));
    TConfig::SetAutomapSize(200);
    last_voting_time = 12345;
    ASSERT_EQ(TConfig::save(), 1);
    std::string system_b = read_file(system_file()), bob_b = read_file(char_file("Bob"));
    ASSERT_NE(system_a, system_b);
    ASSERT_NE(bob_a, bob_b);

    // A fixed seed makes the kill points the same on every run.
    std::mt19937 rng(20261214);
    const int rounds = 60;
    for (int round = 0; round < rounds; round++)
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            // The child keeps only the write end. After each finished save it sends one byte, and
            // it exits if that byte cannot be sent.
            close(fds[0]);
            for (int n = 0;; n++)
            {
                TConfig::SetAutomapSize(n % 2 ? 200 : 100);
                last_voting_time = n % 2 ? 12345 : 0;
                TConfig::save();
                char b = 's';
                if (write(fds[1], &b, 1) != 1)
                    _exit(1);
            }
        }
        // The parent keeps only the read end. Each byte read tells it that one more save has
        // finished.
        close(fds[1]);
        // Let the child finish a few saves (or none), then kill it wherever it is.
        int wanted = std::uniform_int_distribution<int>(0, 4)(rng);
        char b;
        for (int i = 0; i < wanted; i++)
            ASSERT_EQ(read(fds[0], &b, 1), 1);
        // SIGKILL cannot be caught, so the child gets no chance to finish or tidy a save.
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(fds[0]);

        std::string system_now = read_file(system_file());
        std::string bob_now = read_file(char_file("Bob"));
        // Whatever moment the kill hit, each file equals one of the two recorded versions, never a
        // mix or a cut-off file.
        EXPECT_TRUE(system_now == system_a || system_now == system_b) << "round " << round;
        EXPECT_TRUE(bob_now == bob_a || bob_now == bob_b) << "round " << round;
    }
    // A leftover temporary file does not disturb the next save or load.
    ASSERT_EQ(TConfig::save(), 1);
    restart();
    EXPECT_STREQ(TConfig::get_current()->get_name(), "Bob");
    EXPECT_EQ(TConfig::find_config("Bob")->popup_count(), 40);
}

}  // namespace
