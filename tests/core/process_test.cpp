/*
 * Runs the browser launcher against a shell script named firefox that is placed first on PATH in a
 * fresh temporary folder. Each launch leaves one record file, named by the script's process id,
 * that holds the argument count on a line and then each argument ending in a NUL byte. The tests
 * read and delete these records to see exactly what the launcher passed. kelv_http_fork reports 1
 * for a started browser and 0 for a refused link or a missing program. kelv_reap_children counts
 * children not yet collected, so a test waits for that count to reach 0.
 */
#include "core/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// A stand-in "firefox" on PATH that records its arguments (count, then each one ending in a
// NUL) in record.<pid> and, while the file "hold" exists, stays running until a line arrives
// on the fifo "release".
class BrowserLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/process_test.XXXXXX";
        // mkdtemp rewrites the X's in place, so afterwards pattern holds the name of the created
        // folder.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(mkdir((dir + "/bin").c_str(), 0700), 0);
        // records receives one file per launch, and empty is a folder with no programs, used to
        // take every browser off PATH.
        ASSERT_EQ(mkdir((dir + "/records").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir + "/empty").c_str(), 0700), 0);
        ASSERT_EQ(mkfifo((dir + "/release").c_str(), 0600), 0);
        // The record is written under a .tmp name and then moved, so records() never sees one half
        // written. When hold exists, the script blocks reading the fifo, which keeps the child
        // alive until a test writes a line.
        std::string script = "#!/bin/sh\n"
                             "d='" + dir + "'\n"
                             "out=\"$d/records/$$\"\n"
                             "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
                             "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.tmp\"; done\n"
                             "mv \"$out.tmp\" \"$out\"\n"
                             "if [ -e \"$d/hold\" ]; then read line < \"$d/release\"; fi\n"
                             "exit 0\n";
        std::string stub = dir + "/bin/firefox";
        FILE* f = fopen(stub.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(script.c_str(), f);
        fclose(f);
        ASSERT_EQ(chmod(stub.c_str(), 0700), 0);

        // An unset PATH is saved as an empty string and restored as one.
        const char* path = getenv("PATH");
        old_path = path ? path : "";
        // The script's folder comes first, so a browser named firefox resolves to it; /usr/bin and
        // /bin keep the commands the script uses reachable.
        set_path(dir + "/bin:/usr/bin:/bin");
    }
    void TearDown() override
    {
        setenv("PATH", old_path.c_str(), 1);
        // Children are collected before the folder is removed, so no running script still writes
        // into it.
        wait_until_reaped();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    static void set_path(const std::string& p) { setenv("PATH", p.c_str(), 1); }

    // Names of the finished records.
    std::vector<std::string> records() const
    {
        std::vector<std::string> names;
        // grep -v drops any name containing tmp, which hides records still being written.
        std::string cmd = "ls '" + dir + "/records' | grep -v tmp";
        FILE* p = popen(cmd.c_str(), "r");
        char line[256];
        while (p && fgets(line, sizeof(line), p))
        {
            std::string s(line);
            if (!s.empty() && s.back() == '\n')
                s.pop_back();
            names.push_back(s);
        }
        if (p)
            pclose(p);
        return names;
    }

    // Waits (bounded) for the stand-in to have written one record and returns its arguments.
    std::vector<std::string> wait_for_one_record()
    {
        // Polls every 10 ms for up to 20 s. Exactly one finished record is expected; more means
        // two launches left records.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<std::string> names;
        while ((names = records()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(names.size(), 1u);
        if (names.size() != 1)
            return {};
        std::string file = dir + "/records/" + names[0];
        std::string content;
        FILE* f = fopen(file.c_str(), "rb");
        int c;
        while (f && (c = fgetc(f)) != EOF)
            content += static_cast<char>(c);
        if (f)
            fclose(f);
        // Deleting the record lets the next call wait for the next launch only.
        unlink(file.c_str());
        std::vector<std::string> args;
        // Example: the arguments "a b" give the content "1\na b\0", so count is 1 and the loop
        // takes one argument "a b" up to the NUL.
        size_t nl = content.find('\n');
        int count = std::atoi(content.substr(0, nl).c_str());
        size_t pos = nl + 1;
        while (pos < content.size())
        {
            size_t end = content.find('\0', pos);
            args.push_back(content.substr(pos, end - pos));
            pos = end + 1;
        }
        // A count that differs from the pieces found means the record and the parsed argument list
        // disagree.
        EXPECT_EQ(count, static_cast<int>(args.size()));
        return args;
    }

    void wait_until_reaped()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Loops while any launched child is still uncollected, bounded like the record wait.
        while (kelv_reap_children() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(kelv_reap_children(), 0);
    }

    std::string dir;
    std::string old_path;
};

} // namespace

TEST_F(BrowserLaunch, UrlArrivesUnchangedAsTheOnlyArgument)
{
    // The last URL would create this file through $(...), backticks or a ; if a shell ever
    // interpreted it.
    std::string marker = dir + "/pwned";
    const std::string urls[] = {
        "http://example.com/",
        "https://example.org/a b/c?q=\"quoted\"&x='1';rm -rf /",
        "ftp://files.example.net/pub/f.txt",
        "HTTP://EXAMPLE.COM/Upper",
        "www.example.com",
        "example.com:8080/path",
        "localhost:80",
        "1.2.3.4/x",
        "http://x.org/$(touch " + marker + ")`touch " + marker + "`;touch " + marker,
    };
    for (const std::string& url : urls)
    {
        // Each launch is checked before the next, so every record belongs to one URL. Quotes,
        // spaces, mixed case, bare hosts, ports and addresses must all pass through as one
        // untouched argument.
        ASSERT_EQ(kelv_http_fork(url.c_str()), 1) << url;
        std::vector<std::string> args = wait_for_one_record();
        ASSERT_EQ(args.size(), 1u) << url;
        EXPECT_EQ(args[0], url);
    }
    wait_until_reaped();
    // Checked only after all children ended, so a late script cannot create the file afterwards.
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the URL reached a shell";
}

TEST_F(BrowserLaunch, RefusedLinksNeverStartTheBrowser)
{
    // Covers null and empty text, a leading dash that could pass as a browser option, a leading
    // space, paths, schemes other than the allowed ones, a port that is not a number, and a scheme
    // followed by a colon and digits.
    const char* refused[] = {
        nullptr,
        "",
        "-profile",
        "--profile=/tmp/x.com",
        " http://example.com",
        "/etc/passwd",
        ".hidden.com",
        "javascript:alert(1)",
        "JavaScript://%0aalert(1)",
        "file:///etc/passwd",
        "mailto:someone@example.com",
        "data:text/html,<b>hi</b>",
        "chrome://settings",
        "ftps://example.com/",
        "www.example.com:abc",
        "\xc3\xa9x.com",
        // A scheme followed by digits is not a host with a port.
        "javascript:1/alert(document.cookie)",
        "data:1/x",
        "file:1/etc/passwd",
        "view-source:1/http://example.com/",
        "JavaScript:80",
        "web+x.y:1/",
    };
    for (const char* url : refused)
        EXPECT_EQ(kelv_http_fork(url), 0) << (url ? url : "(null)");
    // Start one allowed link afterwards: its record must be the only one.
    ASSERT_EQ(kelv_http_fork("http://after.example/"), 1);
    // wait_for_one_record expects exactly one record, so any refused link that still launched
    // would leave a second record and fail here.
    std::vector<std::string> args = wait_for_one_record();
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], "http://after.example/");
}

TEST_F(BrowserLaunch, CallerDoesNotWaitForTheBrowser)
{
    FILE* hold = fopen((dir + "/hold").c_str(), "w");
    ASSERT_NE(hold, nullptr);
    fclose(hold);

    // The hold file makes the script block on the fifo after it has written its record.
    ASSERT_EQ(kelv_http_fork("http://example.com/slow"), 1);
    // The stand-in is now parked on the fifo and stays there until released: it has
    // started and is still running, and nothing collected it yet.
    std::vector<std::string> args = wait_for_one_record();
    ASSERT_EQ(args.size(), 1u);
    // The call returned while the child is still running, and the child is counted as not yet
    // collected.
    EXPECT_EQ(kelv_reap_children(), 1);

    // Release it; once it ends it is collected without anyone blocking on it.
    int fd = open((dir + "/release").c_str(), O_WRONLY);
    // Opening the fifo for writing blocks until the script has it open for reading. The line
    // written next ends its read, and the script exits 0.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
    wait_until_reaped();
}

TEST_F(BrowserLaunch, MissingBrowserIsAFailure)
{
    // Only the empty folder is on PATH, so no program named firefox exists and no child is left to
    // collect.
    set_path(dir + "/empty");
    EXPECT_EQ(kelv_http_fork("http://example.com/"), 0);
    EXPECT_EQ(kelv_reap_children(), 0);

    // A program on the path that is not executable is no browser either.
    ASSERT_EQ(chmod((dir + "/bin/firefox").c_str(), 0600), 0);
    // With the execute bit removed, the script is found but cannot run, so the launch must fail
    // and no record may appear.
    set_path(dir + "/bin");
    EXPECT_EQ(kelv_http_fork("http://example.com/"), 0);
    EXPECT_TRUE(records().empty());
}
