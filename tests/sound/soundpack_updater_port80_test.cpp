// The sound-pack updater against a real web host on 127.0.0.1 port 80 (the port the
// updater always uses, so these tests need root, and each runs in a network of its own or
// they take turns, see tests/CMakeLists.txt): whole update
// runs, the forms a list may come in, the faults a host or a network can cause, the lock
// file, and the thread itself.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/site_settings.h"
#include "net/network_socket.h"
#include "sound/file_manifest.h"
#include "sound/soundpack_updater.h"
#include "sound/update_engine.h"
#include "tests/net/http_test_support.h"

using namespace http_test;

namespace
{
// One record of the served list, kept in the order it is written to list.txt, which is also the
// order the updater fetches files in.
struct listed
{
    std::string hash;
    int size;
    std::string name;
};

// Builds a 40-digit hex hash: 8 digits of 0xabcdef01 + version, then version * 7919 zero-padded to
// 32 digits. For version 1 that is "abcdef02", 28 zeros, then "1eef"; the 48-byte buffer holds the
// 40 digits and the terminator.
std::string hash_text(int version)
{
    char text[48];
    std::snprintf(text, sizeof text, "%08x%032x", 0xabcdef01u + version, version * 7919);
    return text;
}

class soundpack_updater_port80 : public testing::Test
{
protected:
    // Lays out www (the host's document root), home with the .Morvane configuration folder, and
    // the pack folder inside it, then starts soundpack_peer.py serving www on port 80 and writing
    // each request target to peer_log.
    void SetUp() override
    {
        // Skipping here also skips the whole test body, so no test below runs without root.
        if (geteuid() != 0)
            GTEST_SKIP() << "the sound-pack updater always uses port 80, which only root may bind";
        const std::string& root = setup();
        www = root + "/www";
        home = root + "/home";
        config = home + "/.Morvane";
        // The trailing slash lets every path below be built by appending a name directly.
        pack = config + "/soundpack/";
        std::filesystem::create_directories(www + "/files");
        std::filesystem::create_directories(config);
        peer_log = root + "/requests.log";
        // An empty log makes the first requests() call return only this test's requests.
        write_file(peer_log, "");
        // control.json tells the peer how to serve; an empty object is the plain form, and tests
        // overwrite it to change encoding or inject faults.
        write_control("{}");
        ASSERT_TRUE(peer.start({python(), "-u", TESSEL_TEST_TOOLS_DIR "/soundpack_peer.py", "--root", www, "--port",
                                "80", "--log", peer_log},
                               "PORT ([0-9]+)"))
            << "could not start the web host on port 80";
    }

    // A file on the web host, listed with the given hash version (its real size unless
    // listed_size says otherwise).
    void serve(const std::string& name, const std::string& data, int version, int listed_size = -1)
    {
        std::filesystem::path path(www + "/files/" + name);
        std::filesystem::create_directories(path.parent_path());
        write_file(path.string(), data);
        // A negative listed_size means "use the real length", so passing a size lets a test list a
        // file with a size it does not have.
        set_listed(name, version, listed_size < 0 ? static_cast<int>(data.size()) : listed_size);
    }

    // Replaces the entry with the same name in place, keeping its list position, or appends a new
    // one; list.txt is rewritten either way. Names are compared exactly, so "./a.ogg" becomes a
    // separate entry from "a.ogg".
    void set_listed(const std::string& name, int version, int size)
    {
        for (listed& l : list)
            if (l.name == name)
            {
                l.hash = hash_text(version);
                l.size = size;
                // Returning the void call ends the loop once the entry is updated, so no duplicate
                // is appended below.
                return write_list();
            }
        list.push_back({hash_text(version), size, name});
        write_list();
    }

    void write_list()
    {
        // The header comment and blank line are not records; the logged record counts show that
        // the updater skips them.
        std::string text = "# sound pack\n\n";
        for (const listed& l : list)
            text += l.hash + " " + std::to_string(l.size) + " " + l.name + "\n";
        write_file(www + "/list.txt", text);
    }

    void write_control(const std::string& json) { write_file(www + "/control.json", json); }

    // Runs one whole update against the local host, with the manifest, exclude list and temp file
    // all inside the pack; the tests expect 1 from a successful run.
    int run()
    {
        return update_filesystem("127.0.0.1", "/soundpack", "file_manifest_audio.txt.gz", pack.c_str(),
                                 (pack + "update_manifest.lst").c_str(), (pack + "update_exclude.lst").c_str(),
                                 (pack + "tmp/update.tmp").c_str());
    }

    // The request targets since the last call.
    std::vector<std::string> requests()
    {
        // Reading and then emptying the log means each call returns only the requests made since
        // the previous call.
        std::vector<std::string> lines;
        std::string text = read_file(peer_log);
        write_file(peer_log, "");
        size_t at = 0;
        while (at < text.size())
        {
            size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }

    std::vector<std::string> fetched(const std::vector<std::string>& names)
    {
        // The expected request targets: the list always comes first, then each file in list order,
        // under /soundpack/ with spaces sent as %20, so "sub/dir/b c.ogg" becomes
        // "/soundpack/sub/dir/b%20c.ogg".
        std::vector<std::string> expected = {"/soundpack/file_manifest_audio.txt.gz"};
        for (const std::string& n : names)
        {
            std::string escaped;
            for (char c : n)
                escaped += c == ' ' ? std::string("%20") : std::string(1, c);
            expected.push_back("/soundpack/" + escaped);
        }
        return expected;
    }

    // Every file below HOME, relative to it.
    std::set<std::string> files_in_home()
    {
        // Directories are left out, so empty folders the updater creates never count as writes
        // outside the pack.
        std::set<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(home))
            if (!e.is_directory())
                found.insert(std::filesystem::relative(e.path(), home).string());
        return found;
    }

    // rfind(prefix, 0) == 0 holds only when the path starts with prefix.
    void expect_nothing_outside_the_pack(const std::string& prefix = ".Morvane/soundpack/")
    {
        for (const std::string& f : files_in_home())
            EXPECT_EQ(f.rfind(prefix, 0), 0u) << f << " was written outside the sound pack";
    }

    std::string www, home, config, pack, peer_log;
    // Mirror of list.txt; tests edit it and call write_list() to change what the host lists.
    std::vector<listed> list;
    child_server peer;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(soundpack_updater_port80, runs_fill_the_pack_then_fetch_only_what_changed)
{
    // Three files of different sizes, one of them 300000 bytes.
    const std::string a = random_bytes(1000, 1), b = random_bytes(20000, 2), big = random_bytes(300000, 3);
    serve("a.ogg", a, 1);
    serve("sub/dir/b c.ogg", b, 1);
    serve("big.ogg", big, 1);

    long mark = log_mark();
    // First run: the pack is empty, so every listed file counts as missing and is fetched.
    ASSERT_EQ(run(), 1);
    std::string log = log_since(mark);
    EXPECT_EQ(read_file(pack + "a.ogg"), a);
    EXPECT_EQ(read_file(pack + "sub/dir/b c.ogg"), b);
    EXPECT_EQ(read_file(pack + "big.ogg"), big);
    for (const char* line : {"Filesystem updater -------\n", "Server name:       127.0.0.1\n",
                             "Remote file list:  file_manifest_audio.txt.gz\n", "Retrieved 3 records from remote server.\n",
                             "File 'big.ogg' missing, should update.\n", "3 files to update.\n",
                             "Updating file 'sub/dir/b c.ogg'.\n", "Saving file manifest due to completion.\n",
                             "3/3 files successfully updated.\n"})
        EXPECT_TRUE(contains(log, line)) << line;
    // One request for the list, then one per file in list order; any extra or repeated request
    // fails this check.
    EXPECT_EQ(requests(), fetched({"a.ogg", "sub/dir/b c.ogg", "big.ogg"}));
    {
        vtu_file_manifest manifest;
        // The saved manifest holds one entry per downloaded file, with the listed size and hash.
        ASSERT_EQ(manifest.load_file((pack + "update_manifest.lst").c_str()), 3);
        ASSERT_NE(manifest.find("sub/dir/b c.ogg"), nullptr);
        EXPECT_EQ(manifest.find("sub/dir/b c.ogg")->size, 20000);
        EXPECT_EQ(manifest.find("sub/dir/b c.ogg")->hash, hash_text(1));
    }

    // Nothing changed: only the list is fetched.
    mark = log_mark();
    // Same list, same files: the run compares against the manifest and fetches no file.
    ASSERT_EQ(run(), 1);
    EXPECT_TRUE(contains(log_since(mark), "Everything appears to be up to date already.\n"));
    EXPECT_EQ(requests(), fetched({}));

    // A changed file, a file the player deleted, and a hash that differs only in case.
    const std::string a2 = random_bytes(1500, 4);
    // Version 2 changes a.ogg's listed hash, so it is fetched again.
    serve("a.ogg", a2, 2);
    // Removing big.ogg locally leaves 2 of the 3 manifest entries, and the run fetches it again
    // even though its listed hash is unchanged.
    std::filesystem::remove(pack + "big.ogg");
    std::string upper = hash_text(1);
    upper[20] = 'A';
    // list[1] is "sub/dir/b c.ogg", the second file served, so that record's hash is rewritten.
    list[1].hash = upper;
    write_list();
    mark = log_mark();
    ASSERT_EQ(run(), 1);
    log = log_since(mark);
    EXPECT_EQ(requests(), fetched({"a.ogg", "sub/dir/b c.ogg", "big.ogg"}));
    EXPECT_TRUE(contains(log, "Some files were deleted.  Only 2 entries remain.\n"));
    EXPECT_TRUE(contains(log, "3/3 files successfully updated.\n"));
    EXPECT_EQ(read_file(pack + "a.ogg"), a2);
    EXPECT_EQ(read_file(pack + "big.ogg"), big);

    // An excluded file is never touched, whatever the list says or however it writes the
    // name.
    write_file(pack + "update_exclude.lst", "# mine\na.ogg\n");
    // Local content differs from both the manifest and the host, so only the exclusion keeps it
    // from being replaced.
    write_file(pack + "a.ogg", "the player's own version");
    serve("a.ogg", random_bytes(1700, 5), 3);
    // Adds a second record, "./a.ogg", next to "a.ogg"; the exclusion must match both spellings.
    set_listed("./a.ogg", 3, 1700);
    mark = log_mark();
    ASSERT_EQ(run(), 1);
    log = log_since(mark);
    EXPECT_TRUE(contains(log, "Skipping file 'a.ogg'.\n"));
    EXPECT_TRUE(contains(log, "Skipping file './a.ogg'.\n"));
    // Both records are skipped, so only the list is requested.
    EXPECT_EQ(requests(), fetched({}));
    EXPECT_EQ(read_file(pack + "a.ogg"), "the player's own version");
    expect_nothing_outside_the_pack();
}

TEST_F(soundpack_updater_port80, list_is_read_in_every_served_form)
{
    // Each control object selects one way the peer serves the compressed list: gzip or zlib, with
    // or without a length, CRLF line ends, or no line feed after the last line.
    struct form
    {
        const char* control;
    } forms[] = {
        {R"({"encoding": "gzip", "length": true})"},
        {R"({"encoding": "zlib", "length": false, "crlf": true})"},
        {R"({"encoding": "gzip", "length": false, "final_lf": false})"},
        {R"({"encoding": "zlib", "length": true, "crlf": true, "final_lf": false})"},
        {R"({"encoding": "gzip", "length": false, "crlf": true, "final_lf": false})"},
        // Inflates to many times the 64 KB output buffer from one received block.
        {R"({"encoding": "gzip", "length": true, "padding": 400000})"},
    };
    const std::string first = random_bytes(3000, 6), last = random_bytes(5000, 7);
    serve("first.ogg", first, 1);
    serve("folder/last one.ogg", last, 1);
    int n = 0;
    for (const form& f : forms)
    {
        SCOPED_TRACE(f.control);
        // A fresh pack folder per form makes each form's first run download everything; the
        // folders are named pack0, pack1 and so on, hence the prefix checked at the end.
        pack = config + "/pack" + std::to_string(n++) + "/";
        write_control(f.control);
        // Discards requests left from the previous form.
        requests();
        ASSERT_EQ(run(), 1);
        EXPECT_EQ(read_file(pack + "first.ogg"), first);
        EXPECT_EQ(read_file(pack + "folder/last one.ogg"), last) << "the last line counts without its line feed";
        // Both files are fetched exactly once, so the last record is read even without its final
        // line feed.
        EXPECT_EQ(requests(), fetched({"first.ogg", "folder/last one.ogg"}));
        vtu_file_manifest manifest;
        EXPECT_EQ(manifest.load_file((pack + "update_manifest.lst").c_str()), 2);
        EXPECT_NE(manifest.find("folder/last one.ogg"), nullptr);
        // Names without a stray CR match on the next run: nothing is fetched again.
        ASSERT_EQ(run(), 1);
        EXPECT_EQ(requests(), fetched({}));
    }
    expect_nothing_outside_the_pack(".Morvane/pack");
}

TEST_F(soundpack_updater_port80, bad_files_and_bad_names_never_land_in_the_pack)
{
    const std::string old_cut = random_bytes(4000, 8), good = random_bytes(2500, 9);
    // The first run stores version 1 of cut.ogg in the pack and the manifest, so a failed update
    // later can be checked against it.
    serve("cut.ogg", old_cut, 1);
    ASSERT_EQ(run(), 1);
    requests();

    // The next list: a new version cut short by the server (with and without a length),
    // a wrong size, names that climb out of the folder, and names of the updater's own
    // files and of the player's own sounds (all served, so only refusal keeps them out).
    serve("cut.ogg", random_bytes(9000, 10), 2);
    serve("cut-nolength.ogg", random_bytes(7000, 11), 1);
    // Served with 3000 bytes but listed as 3001, so the received size does not match the list.
    serve("wrong-size.ogg", random_bytes(3000, 12), 1, 3001);
    serve("good.ogg", good, 1);
    std::filesystem::create_directories(pack + "custom");
    // A player's file inside the pack, which the list will also name.
    write_file(pack + "custom/mine.ogg", "the player's sound");
    // Names the manifest could not read back are refused too: a CR inside a name, other
    // control bytes, and a name longer than a manifest line.
    std::string long_name = "long";
    // The name grows to 4 + 5 × 201 + 6 = 1015 characters.
    for (int i = 0; i < 5; i++)
        long_name += "/" + std::string(200, 'd');
    long_name += "/x.ogg";
    const std::string refused[] = {"custom/mine.ogg", "./custom/mine.ogg", "update_manifest.lst",
                                   "update_manifest.lst.tmp", "update_exclude.lst", "download.lck", "tmp/update.tmp",
                                   "tmp/other.ogg", "odd\rname.ogg", "tab\tname.ogg", long_name};
    // Every refused name is really served, so its absence afterwards shows it was refused, not
    // that the host lacked it.
    for (const std::string& name : refused)
        serve(name, "from the host", 1);
    // These names are only listed, with size 10; they must be skipped before any request.
    for (const char* name : {"../escape.ogg", "sub/../../escape2.ogg", "/abs.ogg"})
        set_listed(name, 1, 10);
    // The peer cuts these two files short, one still sending a length and one without.
    write_control(R"({"cut": ["cut.ogg"], "cut_nolength": ["cut-nolength.ogg"]})");

    long mark = log_mark();
    EXPECT_EQ(run(), 1) << "single bad files do not fail the run";
    std::string log = log_since(mark);
    for (const std::string& name : refused)
        EXPECT_TRUE(contains(log, "Skipping file '" + name + "'.\n")) << name;
    for (const char* name : {"../escape.ogg", "sub/../../escape2.ogg", "/abs.ogg"})
        EXPECT_TRUE(contains(log, std::string("Skipping file '") + name + "'.\n")) << name;
    for (const char* name : {"cut.ogg", "cut-nolength.ogg", "wrong-size.ogg"})
        EXPECT_TRUE(contains(log, std::string("Unable to update file '") + name + "' - download failed.\n")) << name;
    // Four files are attempted (cut, cut-nolength, wrong-size, good); the other records are
    // skipped before any request, and only good.ogg succeeds.
    EXPECT_TRUE(contains(log, "1/4 files successfully updated.\n"));
    EXPECT_EQ(requests(), fetched({"cut.ogg", "cut-nolength.ogg", "wrong-size.ogg", "good.ogg"}));

    EXPECT_EQ(read_file(pack + "cut.ogg"), old_cut) << "the old version stays";
    EXPECT_FALSE(file_exists(pack + "cut-nolength.ogg"));
    EXPECT_FALSE(file_exists(pack + "wrong-size.ogg"));
    EXPECT_EQ(read_file(pack + "good.ogg"), good);
    EXPECT_EQ(read_file(pack + "custom/mine.ogg"), "the player's sound");
    EXPECT_FALSE(file_exists(pack + "tmp/other.ogg"));
    EXPECT_FALSE(file_exists(home + "/.Morvane/escape.ogg"));
    EXPECT_FALSE(file_exists(home + "/.Morvane/escape2.ogg"));
    EXPECT_FALSE(file_exists("/abs.ogg"));
    // The temp file may remain only if it is empty.
    EXPECT_TRUE(!file_exists(pack + "tmp/update.tmp") || read_file(pack + "tmp/update.tmp").empty())
        << "no half file left behind";

    vtu_file_manifest manifest;
    // Two entries: cut.ogg with its old hash and good.ogg; failed and skipped names add none.
    EXPECT_EQ(manifest.load_file((pack + "update_manifest.lst").c_str()), 2);
    ASSERT_NE(manifest.find("cut.ogg"), nullptr);
    EXPECT_EQ(manifest.find("cut.ogg")->hash, hash_text(1)) << "a failed file keeps its old entry";
    EXPECT_NE(manifest.find("good.ogg"), nullptr);
    expect_nothing_outside_the_pack();

    // Once the host serves them whole, the failed files arrive.
    write_control("{}");
    // The listed size now matches the 3000 bytes served.
    set_listed("wrong-size.ogg", 1, 3000);
    mark = log_mark();
    EXPECT_EQ(run(), 1);
    // Three files are attempted: cut, cut-nolength and wrong-size; good.ogg is already current.
    EXPECT_TRUE(contains(log_since(mark), "3/3 files successfully updated.\n"));
    EXPECT_EQ(read_file(pack + "cut.ogg"), read_file(www + "/files/cut.ogg"));
}

// The engine on its own with a clock the test moves: the manifest is saved during a run
// once more than 10 seconds passed with changes unsaved, and a save that fails during the
// run ends it with result 6.
struct timed_run
{
    // Static because the clock callback is a plain function with no user pointer; run() resets it
    // to 1000 each time.
    static long long now;
    static long long seconds() { return now; }

    std::vector<std::string> messages;
    std::string manifest_path;
    // Stays as this text if d.ogg is never started.
    std::string manifest_when_d_started = "<not started>";
    bool break_manifest_at_c = false;

    // Message callback; user is the pointer passed to set_user_data, so each line is recorded on
    // this object.
    static void message(void* user, const char* text)
    {
        timed_run* self = static_cast<timed_run*>(user);
        std::string line = text;
        self->messages.push_back(line);
        // The clock moves while a file is received: 5 s for the first, then to 10 s after
        // the start for the second (not more than 10: no save), then one second more.
        if (line.rfind("Received ", 0) == 0)
            now = now == 1000 ? 1005 : now == 1005 ? 1010 : now + 1;
        if (line == "Updating file 'c.ogg'." && self->break_manifest_at_c)
            std::filesystem::create_directories(self->manifest_path);
        if (line == "Updating file 'd.ogg'.")
            self->manifest_when_d_started = file_exists(self->manifest_path) ? read_file(self->manifest_path)
                                                                              : "<missing>";
    }

    int run(const std::string& pack)
    {
        now = 1000;
        manifest_path = pack + "update_manifest.lst";
        vtu_file_updater updater;
        updater.set_clock(seconds);
        updater.set_verbose(1);
        updater.set_user_data(this);
        updater.set_message_callback(message);
        // -1 marks a destination or temp file the updater rejected, which is distinct from any run
        // result.
        if (!updater.set_destination(pack.c_str()) || !updater.set_temp_file((pack + "tmp/update.tmp").c_str()))
            return -1;
        // The manifest path is loaded here so the run can save back to it.
        updater.load_current_manifest(manifest_path.c_str());
        return updater.run_update("127.0.0.1", "/soundpack", "file_manifest_audio.txt.gz");
    }

    int count(const std::string& line) const { return static_cast<int>(std::count(messages.begin(), messages.end(), line)); }
    size_t index(const std::string& line) const
    {
        // Returns messages.size() when the line is absent, so a missing line compares as later
        // than every logged one.
        return static_cast<size_t>(std::find(messages.begin(), messages.end(), line) - messages.begin());
    }
};
long long timed_run::now = 0;

std::set<std::string> manifest_names(const std::string& text)
{
    std::set<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#')
            names.insert(line.substr(line.rfind(' ') + 1));
    return names;
}

TEST_F(soundpack_updater_port80, manifest_is_saved_during_a_run_after_ten_seconds)
{
    for (const char* name : {"a.ogg", "b.ogg", "c.ogg", "d.ogg"})
        serve(name, random_bytes(2000, name[0]), 1);
    timed_run r;
    EXPECT_EQ(r.run(pack), vtu_file_updater::result_ok);
    // Saved once after the third file (11 s), not after the second (10 s) ...
    EXPECT_EQ(r.count("Saving file manifest."), 1);
    // The manifest on disk at d.ogg's start holds exactly the three files done before the save.
    EXPECT_EQ(manifest_names(r.manifest_when_d_started), (std::set<std::string>{"a.ogg", "b.ogg", "c.ogg"}))
        << r.manifest_when_d_started;
    EXPECT_LT(r.index("Saving file manifest."), r.index("Updating file 'd.ogg'."));
    EXPECT_GT(r.index("Saving file manifest."), r.index("Updating file 'c.ogg'."));
    // ... and once more at the end for the fourth.
    EXPECT_EQ(r.count("Saving file manifest due to completion."), 1);
    vtu_file_manifest manifest;
    EXPECT_EQ(manifest.load_file(r.manifest_path.c_str()), 4);
}

TEST_F(soundpack_updater_port80, manifest_save_failing_during_a_run_ends_it_with_result_6)
{
    for (const char* name : {"a.ogg", "b.ogg", "c.ogg", "d.ogg"})
        serve(name, random_bytes(2000, name[0]), 1);
    timed_run r;
    // Set before run() so the message callback sees it when c.ogg starts.
    r.break_manifest_at_c = true;  // the manifest's name becomes a folder: no save can replace it
    EXPECT_EQ(r.run(pack), vtu_file_updater::result_manifest_unsaved);
    EXPECT_EQ(r.count("Saving file manifest."), 1);
    EXPECT_EQ(r.count("Error - unable to save manifest file.  Bailing out."), 1);
    EXPECT_EQ(r.messages.back(), "Error - unable to save manifest file.  Bailing out.");
    EXPECT_EQ(r.count("Updating file 'd.ogg'."), 0) << "the run stopped at the failed save";
    // d.ogg is never requested because the run stops before it.
    EXPECT_EQ(requests(), fetched({"a.ogg", "b.ogg", "c.ogg"}));
    for (const char* name : {"a.ogg", "b.ogg", "c.ogg"})
        EXPECT_EQ(read_file(pack + name), read_file(www + "/files/" + name)) << name;
    EXPECT_FALSE(file_exists(pack + "d.ogg"));
    for (const std::string& name : folder_entries(pack))
        EXPECT_EQ(name.rfind("update_manifest.lst.tmp", 0), std::string::npos) << "half-written manifest " << name;
}

TEST_F(soundpack_updater_port80, failed_runs_are_reported_and_the_process_lives_on)
{
    serve("a.ogg", random_bytes(1000, 13), 1);
    // One way a round can fail; reaches_host says whether the peer logs any request for that
    // fault.
    struct fault
    {
        const char* what;
        const char* host;
        const char* control;
        const char* expected;  // in the log
        bool reaches_host;
    } faults[] = {
        {"host name that does not resolve", "no-such-host.invalid", "{}",
         "Error fetching update file 'file_manifest_audio.txt.gz' from remote server, aborting update.\n", false},
        {"list over 16 MB once inflated", "127.0.0.1", R"({"padding": 17000000})",
         "the list inflates to more than 16 MB, refusing it.", true},
        {"list that is not compressed data", "127.0.0.1", R"({"encoding": "none"})", "ZLip inflate failed?", true},
        {"compressed list cut short", "127.0.0.1", R"({"encoding": "gzip", "length": false, "cut_list": true})",
         "the compressed list ended early.", true},
    };
    for (const fault& f : faults)
    {
        SCOPED_TRACE(f.what);
        write_control(f.control);
        requests();
        long mark = log_mark();
        // Every failure makes the round return the retry wait, not the success wait.
        EXPECT_EQ(kelv_soundpack::run_updater_round(config.c_str(), f.host), kelv_soundpack::retry_wait_ms);
        std::string log = log_since(mark);
        EXPECT_TRUE(contains(log, f.expected));
        EXPECT_TRUE(contains(log, "Soundpack update failed?  Trying again in ten minutes.\n"));
        // A host name that does not resolve sends nothing to the peer; every other fault fetches
        // the list first.
        EXPECT_EQ(requests().empty(), !f.reaches_host);
        EXPECT_FALSE(file_exists(pack + "a.ogg"));
    }

    // A manifest that cannot be written fails the run; the files stay and the program
    // goes on.
    write_control("{}");
    // A folder where the manifest file belongs makes the final save fail after the files arrive.
    std::filesystem::create_directories(pack + "update_manifest.lst");
    long mark = log_mark();
    EXPECT_EQ(kelv_soundpack::run_updater_round(config.c_str(), "127.0.0.1"), kelv_soundpack::retry_wait_ms);
    std::string log = log_since(mark);
    EXPECT_TRUE(contains(log, "Error - unable to save manifest file.  Bailing out.\n"));
    EXPECT_TRUE(contains(log, "Soundpack update failed?  Trying again in ten minutes.\n"));
    // Removed so the next round can save a manifest again.
    std::filesystem::remove_all(pack + "update_manifest.lst");

    // No server at all on the port.
    peer.stop();
    mark = log_mark();
    EXPECT_EQ(kelv_soundpack::run_updater_round(config.c_str(), "127.0.0.1"), kelv_soundpack::retry_wait_ms);
    EXPECT_TRUE(contains(log_since(mark), "Soundpack update failed?  Trying again in ten minutes.\n"));
    expect_nothing_outside_the_pack();
}

TEST_F(soundpack_updater_port80, below_debug_level_3_only_failures_are_logged)
{
    serve("a.ogg", random_bytes(50000, 16), 1);
    // Level 2 silences routine messages; level 3 is set again at 506, before the checks.
    kelv_debug_level = 2;
    long mark = log_mark();
    EXPECT_EQ(kelv_soundpack::run_updater_round(config.c_str(), "127.0.0.1"), kelv_soundpack::success_wait_ms);
    // A successful round at this level writes nothing to the log.
    EXPECT_EQ(log_since(mark), "") << "no progress, no routine messages";
    EXPECT_TRUE(file_exists(pack + "a.ogg"));

    write_control(R"({"encoding": "none"})");
    mark = log_mark();
    EXPECT_EQ(kelv_soundpack::run_updater_round(config.c_str(), "127.0.0.1"), kelv_soundpack::retry_wait_ms);
    std::string log = log_since(mark);
    kelv_debug_level = 3;
    EXPECT_TRUE(contains(log, "Soundpack update failed?  Trying again in ten minutes.\n"));
    // The engine's own error text needs level 3, so only the round's failure line appears.
    EXPECT_FALSE(contains(log, "Error fetching update file")) << "engine messages need level 3";
}

TEST_F(soundpack_updater_port80, lock_file_keeps_a_second_client_out)
{
    serve("a.ogg", random_bytes(1000, 14), 1);
    std::filesystem::create_directories(pack);
    const std::string lock = pack + "download.lck";

    // Another client process holding the lock; it lets go when the pipe closes.
    int ready[2], release[2];
    // ready carries one byte telling whether the child got the lock; release keeps the child
    // waiting until the parent closes its write end.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Each side closes the ends it does not use; if the child kept release[1] open, its read
        // would never see end of file.
        close(ready[0]);
        close(release[1]);
        char held = lock_file_acquire(lock.c_str()) >= 0 ? '1' : '0';
        // Exit status 2 if the parent cannot be told; the parent's read then fails its assertion.
        if (write(ready[1], &held, 1) != 1)
            _exit(2);
        char c;
        // Blocks until the parent closes release[1]; read then returns 0 and the child exits.
        while (read(release[0], &c, 1) > 0)
        {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    // '1' means the child holds the lock, so the round below must find it taken.
    ASSERT_EQ(held, '1');

    long mark = log_mark();
    EXPECT_EQ(kelv_soundpack::run_updater_round(config.c_str(), "127.0.0.1"), kelv_soundpack::retry_wait_ms);
    EXPECT_TRUE(contains(log_since(mark), "Soundpack update already in progress, doing nothing.\n"));
    // A locked-out round makes no request and writes no file.
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(file_exists(pack + "a.ogg"));

    // Closing the write end ends the child's wait; waitpid makes sure it has exited before the
    // next round.
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);

    mark = log_mark();
    // With the lock free, the round completes and returns the success wait.
    EXPECT_EQ(kelv_soundpack::run_updater_round(config.c_str(), "127.0.0.1"), kelv_soundpack::success_wait_ms);
    EXPECT_TRUE(contains(log_since(mark), "Soundpack update success, sleeping six hours.\n"));
    EXPECT_TRUE(file_exists(pack + "a.ogg"));

    // The round let go of the lock: another process can take it now.
    pid_t checker = fork();
    ASSERT_GE(checker, 0);
    if (checker == 0)
        _exit(lock_file_acquire(lock.c_str()) >= 0 ? 0 : 1);
    waitpid(checker, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(soundpack_updater_port80, thread_updates_the_pack_of_the_configuration_directory)
{
    struct sockaddr_in web = {};
    if (!kelv_resolve_host_ipv4(TESSEL_WEB_HOST, &web) || ntohl(web.sin_addr.s_addr) != INADDR_LOOPBACK)
        GTEST_SKIP() << "the web host '" TESSEL_WEB_HOST "' is not this machine's loopback address";
    const std::string data = random_bytes(12000, 15);
    serve("sounds/thread.ogg", data, 1);
    // HOME points at the test home so the configuration folder, and with it the pack, lands under
    // home.
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(kelv_client_set_up_config_directory("Morvane"), 1);
    ASSERT_EQ(std::string(kelv_client_get_config_directory()), config);

    long mark = log_mark();
    // start_updater returns at once; the round runs on the new thread.
    ASSERT_EQ(kelv_soundpack::start_updater(), 1);
    // The thread waits 3 s before its first run; allow a slow machine far more.
    bool done = false;
    // Up to 600 polls 100 ms apart, about 60 seconds in all.
    for (int i = 0; i < 600 && !done; i++)
    {
        done = contains(log_since(mark), "Soundpack update success, sleeping six hours.\n");
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(done) << log_since(mark);
    EXPECT_EQ(read_file(pack + "sounds/thread.ogg"), data);
    // The thread's round makes the same requests as a direct run: the list, then the one file.
    EXPECT_EQ(requests(), fetched({"sounds/thread.ogg"}));
}
}  // namespace
