// The updater's file manifest, exclusion list and pointer array, and the parts of the
// update engine that need no web host: which listed names it refuses and its set-up
// checks.  Real files in a scratch folder; no network.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "sound/file_manifest.h"
#include "sound/soundpack_updater.h"
#include "sound/update_engine.h"
#include "tests/net/http_test_support.h"

using namespace http_test;

namespace
{
// One row of the parse_line table: the input line, the expected return value and the expected
// entry fields. A null hash means no entry may come back, whether the line was skipped or
// rejected.
struct line_case
{
    const char* line;
    int result;          // parse_line's result
    const char* hash;    // null: no entry
    // Checked only for rows whose hash is set.
    int size;
    const char* name;
};

// Per the table, leading blanks and tabs are skipped and the hash is the first token, at least ten
// characters, of which only the first ten must be lowercase hex. The size must be plain digits
// that fit; the name is everything after the next separator, with trailing blanks kept and only a
// final CR dropped. Blank and comment lines give 1 with no entry, and malformed lines give 0.
TEST(file_manifest, parse_line_reads_hash_size_and_the_rest_as_name)
{
    const line_case cases[] = {
        {"0123456789abcdef 1234 sounds/a b.ogg", 1, "0123456789abcdef", 1234, "sounds/a b.ogg"},
        {" \t0123456789 5 x.ogg", 1, "0123456789", 5, "x.ogg"},
        {"0123456789zz!\t7\tname", 1, "0123456789zz!", 7, "name"},
        {"0123456789abcdef 12 trailing blanks  ", 1, "0123456789abcdef", 12, "trailing blanks  "},
        // A list served with CR LF line ends names the same file.
        {"0123456789abcdef 12 crlf.ogg\r", 1, "0123456789abcdef", 12, "crlf.ogg"},
        {"", 1, nullptr, 0, nullptr},
        {"   ", 1, nullptr, 0, nullptr},
        {"\r", 1, nullptr, 0, nullptr},
        {"  # 0123456789 1 comment", 1, nullptr, 0, nullptr},
        {"01234567A9abcdef 1 upper.ogg", 0, nullptr, 0, nullptr},
        {"0123456789ABCDEF 1 upper-after-ten.ogg", 1, "0123456789ABCDEF", 1, "upper-after-ten.ogg"},
        {"012345678 1 short.ogg", 0, nullptr, 0, nullptr},
        {"0123456789abcdef x.ogg", 0, nullptr, 0, nullptr},
        {"0123456789abcdef 12k x.ogg", 0, nullptr, 0, nullptr},
        {"0123456789abcdef -1 x.ogg", 0, nullptr, 0, nullptr},
        {"0123456789abcdef 99999999999 x.ogg", 0, nullptr, 0, nullptr},
        {"0123456789abcdef 12", 0, nullptr, 0, nullptr},
        {"0123456789abcdef 12   \r", 0, nullptr, 0, nullptr},
    };
    setup();
    for (const line_case& c : cases)
    {
        // Preset to a non-null junk value, so the null check below proves parse_line clears the
        // pointer itself on skipped and rejected lines.
        vtu_file_entry* entry = reinterpret_cast<vtu_file_entry*>(1);
        EXPECT_EQ(vtu_file_manifest::parse_line("test", c.line, &entry), c.result) << c.line;
        if (!c.hash)
        {
            EXPECT_EQ(entry, nullptr) << c.line;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.line;
        EXPECT_STREQ(entry->hash, c.hash);
        EXPECT_EQ(entry->size, c.size);
        EXPECT_STREQ(entry->name, c.name);
        // Only parsed entries reach this point, so the test never frees a null entry.
        vtu_free_file_entry(entry);
    }
}

// The expected text shows the saved layout: the hash, one blank, the size right-aligned in ten
// places, one blank, then the name. For example, a 24-character hash is followed by four spaces
// and the seven digits 1234567. The entries appear in the reverse of the order they were added.
TEST(file_manifest, saved_file_reads_back_and_keeps_its_layout)
{
    const std::string dir = setup() + "/roundtrip";
    std::filesystem::create_directories(dir);
    vtu_file_manifest manifest;
    vtu_file_entry* a = vtu_new_file_entry("a.ogg", "0123456789abcdef0123456789", 5);
    vtu_file_entry* b = vtu_new_file_entry("dir/b c.ogg", "fedcba9876543210fedcba98", 1234567);
    manifest.update_entry(a);
    manifest.update_entry(b);
    // A second update of a known name changes it in place.
    a->size = 6;
    manifest.update_entry(a);
    // save_file returns 1 on success. The expected text holds a single a.ogg line with size 6, so
    // the second update did not add a duplicate.
    ASSERT_EQ(manifest.save_file((dir + "/m.lst").c_str()), 1);
    EXPECT_EQ(read_file(dir + "/m.lst"),
              "# This is an automatically generated file - do not modify\n"
              "# It contains a list of the files currently managed by the\n"
              "# updater.  Changing or deleting it may cause your next\n"
              "# update to download far more things than it needs.\n"
              "\n"
              "fedcba9876543210fedcba98    1234567 dir/b c.ogg\n"
              "0123456789abcdef0123456789          6 a.ogg\n");
    EXPECT_EQ(folder_entries(dir), std::vector<std::string>{"m.lst"}) << "no temporary file left";

    vtu_file_manifest again;
    // load_file returns the number of entries read. The five header lines and the blank line are
    // skipped and not counted.
    EXPECT_EQ(again.load_file((dir + "/m.lst").c_str()), 2);
    ASSERT_NE(again.find("a.ogg"), nullptr);
    EXPECT_EQ(again.find("a.ogg")->size, 6);
    ASSERT_NE(again.find("dir/b c.ogg"), nullptr);
    EXPECT_STREQ(again.find("dir/b c.ogg")->hash, "fedcba9876543210fedcba98");
    // Lookup needs the whole name: "dir/b" is a prefix of "dir/b c.ogg" and still finds nothing.
    EXPECT_EQ(again.find("dir/b"), nullptr);
    // The first entry after loading is the file's first line, so loading keeps the file's order.
    EXPECT_STREQ(again.get_entries()->name, "dir/b c.ogg") << "file order kept";

    // The same file with CR LF line ends names the same files.
    std::string text = read_file(dir + "/m.lst");
    // Every newline, including those in the header, becomes CR LF, so comment and blank lines must
    // also survive a trailing CR.
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write_file(dir + "/crlf.lst", crlf);
    vtu_file_manifest from_crlf;
    EXPECT_EQ(from_crlf.load_file((dir + "/crlf.lst").c_str()), 2);
    EXPECT_NE(from_crlf.find("a.ogg"), nullptr);
    vtu_free_file_entry(a);
    vtu_free_file_entry(b);
}

TEST(file_manifest, damaged_or_missing_file_loads_as_minus_one)
{
    const std::string dir = setup() + "/damaged";
    std::filesystem::create_directories(dir);
    // The second line's hash has uppercase within its first ten characters, which parse_line
    // rejects. The third line is valid on its own.
    write_file(dir + "/bad.lst", "0123456789abcdef 1 first.ogg\nABCDEF0123456789 2 second.ogg\n0123456789abcdef 3 third\n");
    vtu_file_manifest manifest;
    // A rejected line ends the load with -1; the valid third line is never reached, so reading
    // does not resume after the bad line.
    EXPECT_EQ(manifest.load_file((dir + "/bad.lst").c_str()), -1);
    EXPECT_NE(manifest.find("first.ogg"), nullptr) << "entries before the bad line stay";
    EXPECT_EQ(manifest.find("third"), nullptr);
    vtu_file_manifest none;
    // A file that does not exist gives the same -1 as a damaged one.
    EXPECT_EQ(none.load_file((dir + "/missing.lst").c_str()), -1);
}

TEST(file_manifest, failed_save_leaves_the_old_file_untouched)
{
    const std::string dir = setup() + "/unsaveable";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/m.lst";
    write_file(path, "old manifest\n");
    // The new list is written beside the old one first; a process that can open no
    // more files cannot make it.
    vtu_file_manifest manifest;
    vtu_file_entry* e = vtu_new_file_entry("a.ogg", "0123456789abcdef0123", 1);
    manifest.update_entry(e);
    // log_mark and log_since limit the check to debug-log text written during this save.
    long mark = log_mark();
    {
        // The limit lasts only for this block, so the read_file below can open files again.
        no_free_descriptors limit;
        EXPECT_EQ(manifest.save_file(path.c_str()), 0);
    }
    EXPECT_EQ(read_file(path), "old manifest\n");
    EXPECT_NE(log_since(mark).find("Error in vtu_file_manifest::save_file() - unable to save file '" + path + "'."),
              std::string::npos);
    vtu_free_file_entry(e);
}

// The old manifest is mode 0600, and a link with the temporary name points at another file. The
// save must still succeed without writing through or removing that link, and it must leave a
// regular file with the old mode.
TEST(file_manifest, a_save_keeps_the_mode_and_leaves_temporary_names_alone)
{
    const std::string dir = setup() + "/private";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/update_manifest.lst";
    write_file(path, "old manifest\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    write_file(dir + "/victim.ogg", "precious\n");
    ASSERT_EQ(symlink((dir + "/victim.ogg").c_str(), (path + ".tmp").c_str()), 0);
    vtu_file_manifest manifest;
    vtu_file_entry* e = vtu_new_file_entry("a.ogg", "0123456789abcdef0123", 1);
    manifest.update_entry(e);
    ASSERT_EQ(manifest.save_file(path.c_str()), 1);
    EXPECT_NE(read_file(path).find("a.ogg"), std::string::npos);
    EXPECT_EQ(read_file(dir + "/victim.ogg"), "precious\n");
    struct stat st;
    ASSERT_EQ(lstat((path + ".tmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A plain file of the temporary name stays too.
    ASSERT_EQ(unlink((path + ".tmp").c_str()), 0);
    write_file(path + ".tmp", "mine\n");
    ASSERT_EQ(manifest.save_file(path.c_str()), 1);
    EXPECT_EQ(read_file(path + ".tmp"), "mine\n");
    // Exactly these three names remain, so the save leaves no scratch file of its own behind.
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"update_manifest.lst", "update_manifest.lst.tmp", "victim.ogg"}));
    vtu_free_file_entry(e);
}

// create_directories makes sub/folder.ogg a directory, so that entry fails the regular-file test
// just as the absent gone.ogg does.
TEST(file_manifest, pruning_drops_entries_without_a_regular_file)
{
    const std::string dir = setup() + "/prune";
    std::filesystem::create_directories(dir + "/sub/folder.ogg");
    write_file(dir + "/sub/kept.ogg", "x");
    vtu_file_manifest manifest;
    const char* names[] = {"sub/kept.ogg", "gone.ogg", "sub/folder.ogg"};
    for (const char* n : names)
    {
        vtu_file_entry* e = vtu_new_file_entry(n, "0123456789abcdef0123", 1);
        manifest.update_entry(e);
        vtu_free_file_entry(e);
    }
    // It returns 1 here although two entries are dropped, so the result is not the number removed.
    EXPECT_EQ(manifest.prune_missing_files(dir.c_str()), 1);
    EXPECT_EQ(manifest.count(), 1);
    EXPECT_NE(manifest.find("sub/kept.ogg"), nullptr);
    EXPECT_EQ(manifest.find("gone.ogg"), nullptr);
    EXPECT_EQ(manifest.find("sub/folder.ogg"), nullptr);
}

// Per the cases, comment and blank lines are skipped and leading blanks and tabs are stripped.
// Trailing blanks stay part of the name, and a last line without a newline still counts. Matching
// is whole-name and case-sensitive. The read returns the count of names, or -1 for a missing file.
TEST(file_manifest, exclusion_list_matches_whole_names)
{
    const std::string dir = setup() + "/exclude";
    std::filesystem::create_directories(dir);
    write_file(dir + "/ex.lst", "# my own sounds\n\n  \t mine.ogg\nsounds/keep me.ogg  \nlast.ogg");
    vtu_file_entry* list = nullptr;
    EXPECT_EQ(read_exclude_file(&list, (dir + "/ex.lst").c_str()), 3);
    struct
    {
        const char* name;
        int excluded;
    } cases[] = {{"mine.ogg", 1}, {"sounds/keep me.ogg  ", 1}, {"sounds/keep me.ogg", 0}, {"last.ogg", 1},
                 {"Mine.ogg", 0}, {"mine.og", 0}, {"# my own sounds", 0}};
    for (const auto& c : cases)
    {
        // Only the name is filled in; the cases expect is_excluded to decide by the name alone.
        vtu_file_entry probe = {const_cast<char*>(c.name), nullptr, 0, nullptr};
        EXPECT_EQ(is_excluded(list, &probe), c.excluded) << c.name;
    }
    free_exclude_list(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(read_exclude_file(&list, (dir + "/none.lst").c_str()), -1);
}

TEST(file_manifest, pointer_array_moves_to_the_heap_after_64)
{
    vtu_pointer_array array;
    // Sized once for all 200 values, so the stored addresses never move during the test.
    std::vector<int> values(200);
    for (int i = 0; i < 65; i++)
        ASSERT_EQ(array.push(&values[i]), 1);
    EXPECT_EQ(array.size(), 65);
    // Past 64 entries the capacity doubles: 65 entries give 128, and 200 give 256.
    EXPECT_EQ(array.get_capacity(), 128);
    EXPECT_EQ(array.get(64), &values[64]);
    EXPECT_EQ(array.get(0), &values[0]);
    // Indexes outside 0 to size-1 give nullptr, on either side.
    EXPECT_EQ(array.get(65), nullptr);
    EXPECT_EQ(array.get(-1), nullptr);
    for (int i = 65; i < 200; i++)
        array.push(&values[i]);
    EXPECT_EQ(array.get_capacity(), 256);
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(array.get(i), &values[i]);
}

// Refused are absolute paths, any ".." component, anything under custom or tmp, and the updater's
// own files at the top level. Leading "./" and doubled slashes do not hide these. The same names
// inside a subfolder, or as part of a longer name such as customs or tmpfile.ogg, are allowed.
TEST(update_engine, refuses_names_outside_the_folder_and_on_its_own_files)
{
    vtu_file_updater updater;
    kelv_soundpack::protect_own_files(updater);
    struct
    {
        const char* name;
        int refused;
    } cases[] = {
        {"sounds/a.ogg", 0}, {"a.ogg", 0}, {"x..y.ogg", 0}, {"a//b.ogg", 0}, {"customs/x.ogg", 0},
        {"sounds/custom/x.ogg", 0}, {"sub/download.lck", 0}, {"tmpfile.ogg", 0}, {"...ogg", 0},
        {"/etc/passwd", 1}, {"../x.ogg", 1}, {"a/../../x.ogg", 1}, {"a/..", 1}, {"..", 1},
        {"custom/mine.ogg", 1}, {"./custom/mine.ogg", 1}, {"custom//mine.ogg", 1}, {"custom", 1},
        {"tmp/update.tmp", 1}, {"tmp", 1}, {"update_manifest.lst", 1}, {"./update_manifest.lst", 1},
        {"update_exclude.lst", 1}, {"download.lck", 1}, {"", 1}, {".", 1}, {"./", 1},
        // The manifest's temporary file, which the end-of-run save would overwrite.
        {"update_manifest.lst.tmp", 1}, {"./update_manifest.lst.tmp", 1}, {"sub/update_manifest.lst.tmp", 0},
        {"update_manifest.lst.tmp.ogg", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updater.name_is_refused(c.name), c.refused) << "'" << c.name << "'";
}

// A listed entry is taken only when the manifest will read it back as the same entry: no
// control bytes in its name or hash, and its saved line within the reader's limit.
TEST(update_engine, takes_only_entries_the_manifest_reads_back)
{
    setup();
    vtu_file_updater updater;
    kelv_soundpack::protect_own_files(updater);
    const std::string hash = "0123456789abcdef0123456789abcdef";  // 32 characters
    // Hash, blank, ten places of size, blank: the name may have the rest of 1023.
    const size_t longest_name = 1023 - hash.size() - 1 - 10 - 1;
    struct
    {
        std::string name;
        std::string hash;
        int size;
        bool taken;
    } cases[] = {
        {"sounds/a.ogg", hash, 100, true},
        {"a b ~!.ogg", hash, 100, true},
        {"caf\xe9.ogg", hash, 100, true},
        {"a\rb.ogg", hash, 100, false},
        {"a\tb.ogg", hash, 100, false},
        {"a\x1b[1mb.ogg", hash, 100, false},
        {"a\x7f.ogg", hash, 100, false},
        {"a.ogg", "0123456789ab\rcdef", 100, false},
        {std::string(longest_name, 'n'), hash, 100, true},
        {std::string(longest_name + 1, 'n'), hash, 100, false},
        // A longer hash text leaves less room for the name.
        {std::string(longest_name, 'n'), hash + "0", 100, false},
        {std::string(longest_name - 1, 'n'), hash + "0", 2147483647, true},
        {"update_manifest.lst.tmp", hash, 100, false},
        {"../a.ogg", hash, 100, false},
    };
    const std::string dir = setup() + "/reads-back";
    std::filesystem::create_directories(dir);
    for (const auto& c : cases)
    {
        // Names run to nearly a thousand characters, so the trace shows only the first 40 and the
        // length.
        SCOPED_TRACE(testing::PrintToString(c.name.substr(0, 40)) + " size " + std::to_string(c.name.size()));
        vtu_file_entry entry = {const_cast<char*>(c.name.c_str()), const_cast<char*>(c.hash.c_str()), c.size, nullptr};
        EXPECT_EQ(updater.entry_is_taken(&entry), c.taken ? 1 : 0);
        // The round trip runs only for taken names without a slash.
        if (!c.taken || c.name.find('/') != std::string::npos)
            continue;
        // What is taken comes back whole from a saved manifest, with the entries after it.
        vtu_file_manifest manifest;
        // Added before the tested entry, so, going by the reverse order seen in the first
        // round-trip test, it is saved below that entry's line. A long line that read back badly
        // would take this one with it.
        vtu_file_entry after = {const_cast<char*>("after.ogg"), const_cast<char*>(hash.c_str()), 1, nullptr};
        manifest.update_entry(&after);
        manifest.update_entry(&entry);
        ASSERT_EQ(manifest.save_file((dir + "/m.lst").c_str()), 1);
        vtu_file_manifest again;
        EXPECT_EQ(again.load_file((dir + "/m.lst").c_str()), 2);
        ASSERT_NE(again.find(c.name.c_str()), nullptr);
        EXPECT_EQ(again.find(c.name.c_str())->size, c.size);
        EXPECT_NE(again.find("after.ogg"), nullptr);
    }
}

// Collects the updater's messages. add receives the pointer given to set_user_data and casts it
// back.
struct message_log
{
    std::vector<std::string> lines;
    static void add(void* user, const char* text) { static_cast<message_log*>(user)->lines.push_back(text); }
};

// run_update checks its set-up in a fixed order, manifest name, then temporary file, then
// destination, and stops at the first one missing with its own result and exactly one message.
// Each setter fills one gap, and the next run reports the next one.
TEST(update_engine, run_without_set_up_names_what_is_missing)
{
    const std::string dir = setup() + "/setup-checks";
    message_log log;
    vtu_file_updater updater;
    updater.set_user_data(&log);
    updater.set_message_callback(message_log::add);
    EXPECT_EQ(updater.run_update("127.0.0.1", "/soundpack", "list.gz"), vtu_file_updater::result_no_manifest_name);
    // It returns 0 for a missing file, yet the next run passes the manifest-name check, so the
    // name is recorded anyway.
    EXPECT_EQ(updater.load_current_manifest((dir + "/manifest.lst").c_str()), 0) << "no manifest yet";
    EXPECT_EQ(updater.run_update("127.0.0.1", "/soundpack", "list.gz"), vtu_file_updater::result_no_temp_file);
    ASSERT_EQ(updater.set_temp_file((dir + "/tmp/deeper/update.tmp").c_str()), 1);
    // set_temp_file creates the missing parent folders and the file itself.
    EXPECT_TRUE(file_exists(dir + "/tmp/deeper/update.tmp"));
    EXPECT_EQ(updater.run_update("127.0.0.1", "/soundpack", "list.gz"), vtu_file_updater::result_no_destination);
    std::vector<std::string> expected = {"No manifest filename set.", "No temporary download filename set.",
                                         "No destination path set to store downloaded files."};
    EXPECT_EQ(log.lines, expected);

    write_file(dir + "/a-file", "x");
    // This fails because a part of the path is a regular file.
    EXPECT_EQ(updater.set_destination((dir + "/a-file/pack").c_str()), 0);
    ASSERT_EQ(updater.set_destination((dir + "/pack").c_str()), 1);
    // A host name that does not resolve fails the list fetch.
    log.lines.clear();
    // A .invalid host name does not resolve, so this reaches the list fetch without any network.
    EXPECT_EQ(updater.run_update("no-such-host.invalid", "/soundpack", "list.gz"),
              vtu_file_updater::result_fetch_failed);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Error fetching update file 'list.gz' from remote server, aborting update.");
}

// In each call a path runs through the regular file "file". update_filesystem then returns 0 and
// logs which of the two paths it could not use.
TEST(update_engine, update_filesystem_gives_up_on_unusable_folders)
{
    const std::string dir = setup() + "/unusable";
    std::filesystem::create_directories(dir);
    write_file(dir + "/file", "x");
    long mark = log_mark();
    EXPECT_EQ(update_filesystem("127.0.0.1", "/soundpack", "list.gz", (dir + "/file/pack/").c_str(),
                                (dir + "/m.lst").c_str(), nullptr, (dir + "/tmp/u.tmp").c_str()),
              0);
    EXPECT_NE(log_since(mark).find("Unable to access destination directory '" + dir + "/file/pack/', aborting update."),
              std::string::npos);
    mark = log_mark();
    EXPECT_EQ(update_filesystem("127.0.0.1", "/soundpack", "list.gz", (dir + "/pack/").c_str(),
                                (dir + "/m.lst").c_str(), nullptr, (dir + "/file/u.tmp").c_str()),
              0);
    EXPECT_NE(log_since(mark).find("Unable to access temporary download file '" + dir + "/file/u.tmp', aborting update."),
              std::string::npos);
}
}  // namespace
