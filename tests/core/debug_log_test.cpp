#include "core/debug_log.h"
#include "core/text_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "tests/core/test_files.h"

namespace {

std::string make_temp_dir()
{
    char tmpl[] = "/tmp/tessel-log-test-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

// Each test writes into a log file of its own and puts the level back.
class DebugLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        path = dir + "/log.txt";
        saved_level = kelv_debug_level;
        ASSERT_EQ(kelv_client_open_debug_logfile(path.c_str()), 1);
    }
    void TearDown() override
    {
        kelv_debug_level = saved_level;
        debug_flags_enable();
        debug_flags_set_suppression_mask(0);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string dir;
    std::string path;
    int saved_level = 1;
};

} // namespace

TEST_F(DebugLog, CategoryGating)
{
    struct
    {
        int level;
        unsigned mask;
        bool on;
        unsigned suppress;
        bool written;
    } cases[] = {
        {2, log_trace, true, 0, false},        {3, log_trace, true, 0, true},
        {1, log_error, true, 0, true},         {0, log_error, true, 0, false},
        {1, log_error, false, 0, false},       {3, log_error | log_warning, true, log_error | log_warning, false},
        {1, log_error | log_trace, true, 0, false}, {3, log_error | log_trace, true, 0, true},
        {1, log_error | log_trace, true, log_trace, true}, {1, log_error | log_trace, true, log_error, false},
    };
    int n = 0;
    for (auto& c : cases) {
        kelv_debug_level = c.level;
        if (c.on)
            debug_flags_enable();
        else
            debug_flags_disable();
        debug_flags_set_suppression_mask(c.suppress);
        std::string text = "case-" + std::to_string(n++);
        debug_flag_log(text.c_str(), c.mask, module_util);
        std::string log = read_file(path);
        EXPECT_EQ(log.find(text + "\n") != std::string::npos, c.written) << text;
    }
}

TEST_F(DebugLog, LongMessageIsCut)
{
    std::string big(20000, 'q');
    kelv_client_debug_printf("%s", big.c_str());
    EXPECT_EQ(read_file(path).size(), 10239u);
}

TEST_F(DebugLog, WriteInt)
{
    kelv_signal_safe_logfile* f = kelv_client_get_debug_logfile();
    f->write_int(-2147483647 - 1);
    f->write(" ");
    f->write_int(0);
    f->write(" ");
    f->write_int(1234);
    EXPECT_EQ(read_file(path), "-2147483648 0 1234");
}

TEST_F(DebugLog, FileModeAndNameRefusedWhileOpen)
{
    kelv_client_debug_printf("x\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    std::string other = dir + "/other.txt";
    kelv_client_set_debug_logfile_name(other.c_str());
    EXPECT_STREQ(kelv_client_get_debug_logfile_name(), path.c_str());
    EXPECT_NE(read_file(path).find("Error in kelv_client_set_debug_logfile_name(), logfile already open."),
              std::string::npos);
}

TEST_F(DebugLog, FailingWriteReturnsZeroWithoutLooping)
{
    kelv_signal_safe_logfile f;
    ASSERT_EQ(f.open("/dev/full"), 1);
    EXPECT_EQ(f.write("lost\n"), 0);
    EXPECT_EQ(f.write("lost again\n"), 0);
    f.close();
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.write("closed\n"), 0);
}

// Two threads log while a third keeps moving the log between files: every
// message lands whole in one of the files.
TEST_F(DebugLog, ThreadsWriteWholeMessagesWhileTheFileChanges)
{
    const int per_thread = 2000;
    std::vector<std::string> files;
    for (int i = 0; i < 4; i++)
        files.push_back(dir + "/rot" + std::to_string(i) + ".txt");
    std::atomic<bool> stop(false);
    auto writer = [&](char tag) {
        for (int i = 0; i < per_thread; i++)
            kelv_client_debug_printf("<%c%05d-abcdefghijklmnopqrstuvwxyz>\n", tag, i);
    };
    std::thread mover([&] {
        int i = 0;
        while (!stop)
            kelv_client_open_debug_logfile(files[i++ % files.size()].c_str());
    });
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
    stop = true;
    mover.join();

    std::string all = read_file(path);
    for (auto& f : files)
        all += read_file(f);
    int count_a = 0, count_b = 0;
    std::istringstream lines(all);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("kelv_client_try_open_debug_logfile()", 0) == 0)
            continue;
        ASSERT_EQ(line.size(), 35u) << line;
        ASSERT_EQ(line.substr(7), "-abcdefghijklmnopqrstuvwxyz>") << line;
        (line[1] == 'A' ? count_a : count_b)++;
    }
    EXPECT_EQ(count_a, per_thread);
    EXPECT_EQ(count_b, per_thread);
}

long long file_size(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// A log that passes the limit is moved aside and begun afresh with a line saying so;
// the next time round the older copy is replaced, so at most two logs are kept.
TEST_F(DebugLog, LogIsMovedAsideOncePastTheLimit)
{
    EXPECT_EQ(kelv_client_get_old_debug_logfile_name("/a/b/tessel_log.txt"), "/a/b/tessel_log.old.txt");
    EXPECT_EQ(kelv_client_get_old_debug_logfile_name("/a.d/log"), "/a.d/log.old");
    EXPECT_EQ(kelv_client_get_old_debug_logfile_name("/a/.log"), "/a/.log.old");

    std::string old_path = dir + "/log.old.txt";
    const std::string moved_line = "Log file passed 16 MB: the earlier log was moved to '" + old_path + "'.\n";
    kelv_debug_level = 3;
    std::string piece(9999, 'p');
    long long limit = kelv_debug_log_size_limit;
    for (int round = 1; round <= 2; round++) {
        SCOPED_TRACE(round);
        std::string mark = "round-" + std::to_string(round) + "\n";
        kelv_client_debug_printf("%s", mark.c_str());
        // Messages up to the limit stay in the one file.
        while (file_size(path) + 10000 <= limit)
            kelv_client_debug_printf("%s\n", piece.c_str());
        long long before = file_size(path);
        EXPECT_LE(before, limit);
        kelv_client_debug_printf("%s\n", piece.c_str());
        kelv_client_debug_printf("after\n");
        std::string old_log = read_file(old_path);
        EXPECT_EQ((long long)old_log.size(), before + 10000);
        EXPECT_EQ(old_log.compare(old_log.size() - 10000, 10000, piece + "\n"), 0);
        EXPECT_EQ(count_of(old_log, mark), 1u) << "the older copy was replaced";
        EXPECT_EQ(read_file(path), moved_line + "after\n");
    }

    // A log that an earlier run left past the limit moves aside at the first message.
    kelv_debug_level = 1;
    kelv_client_debug_logfile_close();
    ASSERT_EQ(truncate(path.c_str(), limit + 1), 0);
    ASSERT_EQ(kelv_client_open_debug_logfile(path.c_str()), 1);
    kelv_client_debug_printf("first\n");
    EXPECT_EQ(file_size(old_path), limit + 1 + 6);
    EXPECT_EQ(read_file(path), moved_line);
}

// A failing log reports "write failed." once, and again only after a write has
// succeeded in between.
TEST_F(DebugLog, WriteFailureIsReportedOnceUntilAWriteSucceeds)
{
    const std::string report = "Error in kelv_signal_safe_logfile::write(), write failed.\n";
    std::string good = dir + "/good.txt";
    kelv_signal_safe_logfile f;
    ASSERT_EQ(f.open("/dev/full"), 1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(f.write("lost\n"), 0);
    EXPECT_EQ(count_of(read_file(path), report), 1u);

    ASSERT_EQ(f.open(good.c_str()), 1);
    EXPECT_EQ(f.write("kept\n"), 1);
    ASSERT_EQ(f.open("/dev/full"), 1);
    EXPECT_EQ(f.write("lost\n"), 0);
    EXPECT_EQ(f.write("lost\n"), 0);
    EXPECT_EQ(count_of(read_file(path), report), 2u);
    EXPECT_EQ(read_file(good), "kept\n");
}

// With 25 write calls in progress a further call writes the limiter's report straight
// to the file instead of its text, and calls beyond that return at once; once the calls
// in progress are done the log writes normally again.
TEST_F(DebugLog, RecursionLimiterReportsInsteadOfWriting)
{
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // The log writes into a pipe that nobody reads yet, so its write calls stay in progress.
    ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK), 0);
    std::string filler(4096, 'f');
    size_t filled = 0;
    for (ssize_t n; (n = ::write(pipe_fds[1], filler.data(), filler.size())) > 0;)
        filled += size_t(n);
    kelv_signal_safe_logfile f;
    std::string through = "/proc/self/fd/" + std::to_string(pipe_fds[1]);
    ASSERT_EQ(f.open(through.c_str()), 1);

    std::vector<std::thread> writers;
    std::atomic<int> results[26];
    for (auto& r : results)
        r = -1;
    for (int i = 0; i < 25; i++) {
        writers.emplace_back([&f, &results, i] { results[i] = f.write("held\n"); });
        while (f.calls_in_progress() < i + 1)
            std::this_thread::yield();
    }
    // At the limit: this call reports, and waits for its turn at the file to do so.
    writers.emplace_back([&f, &results] { results[25] = f.write("not written\n"); });
    while (f.calls_in_progress() < 26)
        std::this_thread::yield();
    // Above the limit nothing is done at all.
    EXPECT_EQ(f.write("dropped\n"), 0);

    // Drain the pipe until every writer is done, then read what reached it.
    ASSERT_EQ(fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK), 0);
    std::string out;
    char buf[65536];
    auto all_done = [&] {
        for (int i = 0; i < 26; i++)
            if (results[i] < 0)
                return false;
        return true;
    };
    while (!all_done() || f.calls_in_progress() > 0) {
        ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n > 0)
            out.append(buf, size_t(n));
        else
            std::this_thread::yield();
    }
    for (auto& t : writers)
        t.join();
    EXPECT_EQ(f.write("normal again\n"), 1);
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    f.close();
    close(pipe_fds[0]);
    close(pipe_fds[1]);

    ASSERT_GE(out.size(), filled);
    out.erase(0, filled);
    EXPECT_EQ(count_of(out, "held\n"), 25u);
    EXPECT_EQ(count_of(out, "Error in kelv_signal_safe_logfile::write(), recursion limiter triggered.\n"), 1u);
    EXPECT_EQ(count_of(out, "not written"), 0u);
    EXPECT_EQ(count_of(out, "dropped"), 0u);
    EXPECT_EQ(out.substr(out.size() - 13), "normal again\n");
    for (int i = 0; i < 25; i++)
        EXPECT_EQ(results[i], 1);
    EXPECT_EQ(results[25], 0);
}

// The configuration directory candidates, tried from a working directory where
// the relative ones cannot be created.
class ConfigDirectory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = make_temp_dir();
        ASSERT_FALSE(root.empty());
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        old_cwd = buf;
        const char* h = getenv("HOME");
        old_home = h ? h : "";
        had_home = h != nullptr;
        name = "tessel-cfg-test-" + std::to_string(getpid());
        tmp_candidate = "/tmp/" + name;
        system(("rm -rf '" + tmp_candidate + "'").c_str());
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        if (had_home)
            setenv("HOME", old_home.c_str(), 1);
        else
            unsetenv("HOME");
        system(("rm -rf '" + root + "' '" + tmp_candidate + "'").c_str());
    }
    // HOME and the working directory hold plain files where the directories
    // would go, so only the "/tmp/" candidate can pass.
    void block_home_and_cwd()
    {
        std::string blocked = root + "/blocked";
        ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
        std::ofstream(blocked + "/." + name) << "file";
        std::ofstream(blocked + "/" + name) << "file";
        std::string home_file = root + "/homefile";
        std::ofstream(home_file) << "file";
        setenv("HOME", home_file.c_str(), 1);
        ASSERT_EQ(chdir(blocked.c_str()), 0);
    }
    std::string root, old_cwd, old_home, name, tmp_candidate;
    bool had_home = false;
};

TEST_F(ConfigDirectory, HomeCandidateIsCreatedPrivate)
{
    setenv("HOME", root.c_str(), 1);
    ASSERT_EQ(kelv_client_set_up_config_directory("Morvane"), 1);
    std::string want = root + "/.Morvane";
    EXPECT_STREQ(kelv_client_get_config_directory(), want.c_str());
    struct stat st;
    ASSERT_EQ(stat(want.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ConfigDirectory, UnusableHomeFallsBackToWorkingDirectory)
{
    std::string home_file = root + "/homefile";
    std::ofstream(home_file) << "file";
    setenv("HOME", home_file.c_str(), 1);
    ASSERT_EQ(chdir(root.c_str()), 0);
    ASSERT_EQ(kelv_client_set_up_config_directory(name.c_str()), 1);
    EXPECT_EQ(std::string(kelv_client_get_config_directory()), "." + name);
}

TEST_F(ConfigDirectory, NoHomeFails)
{
    unsetenv("HOME");
    EXPECT_EQ(kelv_client_set_up_config_directory("Morvane"), 0);
}

TEST_F(ConfigDirectory, SharedTmpCandidateMustBePrivate)
{
    block_home_and_cwd();
    // Created by us: accepted.
    ASSERT_EQ(kelv_client_set_up_config_directory(name.c_str()), 1);
    EXPECT_EQ(std::string(kelv_client_get_config_directory()), tmp_candidate);

    // Open to others: refused.
    ASSERT_EQ(chmod(tmp_candidate.c_str(), 0777), 0);
    EXPECT_EQ(kelv_client_set_up_config_directory(name.c_str()), 0);

    // A symbolic link to a private directory: refused.
    ASSERT_EQ(system(("rm -rf '" + tmp_candidate + "'").c_str()), 0);
    std::string target = root + "/target";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), tmp_candidate.c_str()), 0);
    EXPECT_EQ(kelv_client_set_up_config_directory(name.c_str()), 0);
    ASSERT_EQ(unlink(tmp_candidate.c_str()), 0);

    // Owned by someone else: refused (needs root to hand the folder away).
    if (getuid() == 0) {
        ASSERT_EQ(mkdir(tmp_candidate.c_str(), 0700), 0);
        ASSERT_EQ(chown(tmp_candidate.c_str(), 65534, 65534), 0);
        EXPECT_EQ(kelv_client_set_up_config_directory(name.c_str()), 0);
    }
}
