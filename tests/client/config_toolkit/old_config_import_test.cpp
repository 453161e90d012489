// The import of older releases' settings from the toolkit's configuration store: an old
// store written with the toolkit's own file configuration at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <wx/fileconf.h>
#include <wx/init.h>

#include "tests/client/config/config_test_support.h"
#include "client/config_toolkit/old_config_import.h"
#include "core/debug_log.h"

namespace
{
using config_test::log_watch;
using config_test::read_file;

// The old store lives inside the configuration directory, so fresh_store's wipe removes it between
// tests. The voting globals are reset to values the import must change, so their imported values
// are visible: voting_reminders starts at 1, so an imported 0 shows up. The toolkit member starts
// wxWidgets for as long as the fixture lives.
class old_config_import : public config_test::fresh_store
{
protected:
    void SetUp() override
    {
        fresh_store::SetUp();
        path = cfg("old_store.ini");
        last_voting_time = 0;
        last_voting_reminder_time = 0;
        voting_reminders = 1;
    }
    // Each call opens a new object on the file, so reading back goes through what was flushed to
    // disk and not through an earlier object's memory.
    std::unique_ptr<wxFileConfig> open_store()
    {
        return std::unique_ptr<wxFileConfig>(new wxFileConfig(wxEmptyString, wxEmptyString, wxString::FromUTF8(path),
                                                              wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
    }
    // Keys are written as ASCII and values as UTF-8, and Flush puts them on disk before the next
    // open_store reads them.
    void write_store(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        auto store = open_store();
        for (const auto& e : entries)
            store->Write(wxString::FromAscii(e.first), wxString::FromUTF8(e.second));
        store->Flush();
    }
    // The keys left in the old store, read back from its file.
    std::vector<std::string> keys_left()
    {
        // Only entries at the store's top level are listed. That covers every key here, because
        // keys are flat names such as "pf001_name". The list is sorted so it can be compared with
        // the sorted literal vectors.
        auto store = open_store();
        std::vector<std::string> keys;
        wxString key;
        long index;
        for (bool more = store->GetFirstEntry(key, index); more; more = store->GetNextEntry(key, index))
            keys.push_back(key.utf8_string());
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    std::string path;
    wxInitializer toolkit;
};

TEST_F(old_config_import, the_first_record_and_the_system_values_move_into_the_store)
{
    // The name holds non-ASCII UTF-8 bytes, and the test looks the record up under an ASCII-only
    // name, the same one the log line shows.
    write_store({{"main_curr_config", "1"},
                 {"main_last_voting_time", "1700000000"},
                 {"main_last_voting_reminder_time", "1700000100"},
                 {"main_voting_reminders", "0"},
                 {"pf001_name", "Gr\xc3\xbc\xc3\x9f" "bert"},
                 {"pf001_font", "Monospace 9"},
                 {"pf001_font_size", "12"},
                 {"pf001_button_display", "0"},
                 {"pf001_automap_size", "500"},
                 {"pf001_input_height", "96"},
                 {"pf001_keypad_walking", "often"},
                 {"pf001_mini_hp_display", "1"},
                 {"pf001_use_new_layout", "1"},
                 {"pf001_zmud_color_display", "1"},
                 {"pf001_current_theme", "60"},
                 {"pf001_something_else", "5"},
                 {"pf002_name", "Other"}});
    // The watch starts before the import, so only the import's own messages are checked.
    log_watch log;
    {
        auto store = open_store();
        TConfig::migrate_old_store(*store);
        // The store is flushed and destroyed at the end of the block, so the import's deletions
        // are on disk before keys_left reads the file.
        store->Flush();
    }
    kelv_char_config* record = TConfig::find_config("Gruessbert");
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->font, "Monospace 9");
    EXPECT_EQ(record->font_size, 12);
    // The old key pf001_button_display lands in the record's hint_button_enable field.
    EXPECT_EQ(record->hint_button_enable, 0);
    EXPECT_EQ(record->automap_size, 11); // out of range: the record's default
    EXPECT_EQ(record->input_height, 96);
    EXPECT_EQ(record->current_theme, 60);
    kelv_char_config defaults;
    EXPECT_EQ(record->keypad_walking, defaults.keypad_walking); // not a number
    // Only the record that main_curr_config points to (1, hence the pf001 keys) is imported.
    // pf002's name stays in the store and gets no record.
    EXPECT_EQ(TConfig::find_config("Other"), nullptr);
    EXPECT_EQ(last_voting_time, 1700000000);
    EXPECT_EQ(last_voting_reminder_time, 1700000100);
    EXPECT_EQ(voting_reminders, 0);
    EXPECT_TRUE(log.has("Loading and deleting old style system config 1 'Gruessbert'."));
    // What was read is gone; the rest stays, and so does a key that held no number, with
    // its old value.
    EXPECT_EQ(keys_left(), (std::vector<std::string>{"pf001_keypad_walking", "pf001_something_else", "pf002_name"}));
    std::string kept;
    // Prefix and name join into one key: "pf001" and "keypad_walking" read pf001_keypad_walking.
    EXPECT_EQ(config_read_string(*open_store(), "pf001", "keypad_walking", kept), 1);
    EXPECT_EQ(kept, "often");
}

TEST_F(old_config_import, a_store_without_the_first_name_keeps_its_record)
{
    write_store({{"main_curr_config", "1"}, {"pf001_font_size", "12"}, {"pf001_local_echo", "0"}});
    {
        auto store = open_store();
        TConfig::migrate_old_store(*store);
        store->Flush();
    }
    // With no pf001_name the record's keys are left in place, while main_curr_config was still
    // taken out, as the key list shows.
    EXPECT_EQ(keys_left(), (std::vector<std::string>{"pf001_font_size", "pf001_local_echo"}));
    // Without "curr_config" no record is looked at.
    write_store({{"pf001_name", "Bob"}});
    {
        // The store now holds pf001_name but no longer main_curr_config, so the import has no
        // record to look at.
        auto store = open_store();
        TConfig::migrate_old_store(*store);
        store->Flush();
    }
    EXPECT_EQ(TConfig::find_config("Bob"), nullptr);
}

TEST_F(old_config_import, key_operations_read_write_and_take)
{
    auto store = open_store();
    config_write_int(*store, "main", "count", -42);
    config_write_string(*store, "pf001", "name", "Bob");
    int n = 0;
    EXPECT_EQ(config_read_int(*store, "main", "count", n), 1);
    EXPECT_EQ(n, -42);
    std::string text;
    // Taking reads the value and deletes the key, so the read that follows finds nothing.
    EXPECT_EQ(config_take_string(*store, "pf001", "name", text), 1);
    EXPECT_EQ(text, "Bob");
    EXPECT_EQ(config_read_string(*store, "pf001", "name", text), 0);

    const struct
    {
        const char* value;
        int ok;
    } numbers[] = {{"17", 1}, {" 17", 1}, {"17 ", 1}, {"", 0}, {"x", 0}, {"17x", 0}, {"99999999999", 0}};
    for (const auto& c : numbers)
    {
        config_write_string(*store, "t", "v", c.value);
        n = 5;
        EXPECT_EQ(config_read_int(*store, "t", "v", n), c.ok) << c.value;
        EXPECT_EQ(n, c.ok ? 17 : 5) << c.value;
    }

    // A missing part of the key writes nothing (no "(null)" key) and is logged.
    log_watch log;
    config_write_int(*store, nullptr, "count", 3);
    config_write_string(*store, "main", nullptr, "x");
    EXPECT_TRUE(log.has("Error in config_write_int(), NULL prefix?"));
    EXPECT_TRUE(log.has("Error in config_write_string(), NULL name?"));
    // A read with a null prefix fails the same way a write does.
    EXPECT_EQ(config_read_int(*store, nullptr, "count", n), 0);
    store->Flush();
    // The file is checked for any text "null", so no key built from a null part reached it.
    EXPECT_EQ(read_file(path).find("null"), std::string::npos);

    // Taking a key that holds no number leaves it; one that does is read and deleted.
    config_write_string(*store, "t", "word", "many");
    config_write_string(*store, "t", "number", "8");
    n = 5;
    // A value that is not a number fails the take, and the key stays, as the read that follows
    // shows.
    EXPECT_EQ(config_take_int(*store, "t", "word", n), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(config_read_string(*store, "t", "word", text), 1);
    EXPECT_EQ(text, "many");
    EXPECT_EQ(config_take_int(*store, "t", "number", n), 1);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(config_read_string(*store, "t", "number", text), 0);
}

// The messages for a key with a missing part, each on its own and exactly so (they
// carry no line feed, as the old releases wrote them).
TEST_F(old_config_import, a_missing_part_of_a_key_is_logged_in_the_old_words)
{
    auto store = open_store();
    int n = 0;
    const struct
    {
        std::function<void()> call;
        const char* logged;
    } cases[] = {
        {[&] { config_write_int(*store, nullptr, "count", 3); }, "Error in config_write_int(), NULL prefix?"},
        {[&] { config_write_int(*store, "main", nullptr, 3); }, "Error in config_write_int(), NULL name?"},
        {[&] { config_write_int(*store, nullptr, nullptr, 3); },
         "Error in config_write_int(), NULL prefix?Error in config_write_int(), NULL name?"},
        {[&] { config_read_int(*store, "main", nullptr, n); }, "Error in config_read_int(), NULL name?"},
        {[&] { config_take_int(*store, "main", nullptr, n); }, "Error in config_read_int(), NULL name?"},
    };
    // Something is written to the log before the first watch is made, so anything written when the
    // log is first opened lands before every case's text.
    kelv_client_debug_printf("the log is open before the first case\n");
    for (const auto& c : cases)
    {
        // A new watch per case lets EXPECT_EQ compare each case's output exactly. Two missing
        // parts log two messages back to back, and a failed take logs under config_read_int's
        // name.
        log_watch log;
        c.call();
        EXPECT_EQ(log.text(), c.logged);
    }
}
} // namespace
