/*
 * Tests how the command line is read: -l or -L takes the next argument as the launcher version, -n
 * or -N records an old launcher, and anything else is logged as unknown. The fixture points the
 * debug log at a file in a fresh temporary directory. Each case returns only the log text its own
 * run added. The global launcher_version and kelv_debug_level are shared by every case, so each
 * case resets or restores them.
 */
#include "client/frame/app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/debug_log.h"

namespace
{

// The command line's log lines go to a log file of this test; each case reads what it added.
class CommandLine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp fills in the six X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/app_command_line.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        log_path = dir + "/log.txt";
        kelv_debug_level = 3;
        kelv_client_set_debug_logfile_name(log_path.c_str());
        kelv_client_debug_printf("command line test\n"); // opens the log
    }
    static void TearDownTestSuite()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    static std::string log_text()
    {
        std::string s;
        FILE* f = fopen(log_path.c_str(), "rb");
        int c;
        // Before the log file exists, f is null and the text is empty.
        while (f && (c = fgetc(f)) != EOF)
            s += static_cast<char>(c);
        if (f)
            fclose(f);
        return s;
    }
    // Runs the reader on the arguments (an executable name first) and returns the log it wrote.
    static std::string read(std::vector<std::string> args)
    {
        // Cleared so each case sees only what its own run sets; the empty argument list expects
        // "".
        launcher_version[0] = 0;
        args.insert(args.begin(), "tessel");
        std::vector<const char*> p;
        for (const auto& a : args)
            p.push_back(a.c_str());
        // The log grows across the whole suite, so only the bytes past this size belong to this
        // run.
        size_t before = log_text().size();
        kelv_read_command_line(static_cast<int>(p.size()), p.data());
        return log_text().substr(before);
    }

    static std::string dir, log_path;
};

std::string CommandLine::dir;
std::string CommandLine::log_path;

// Every run logs this line first, because read puts "tessel" ahead of the arguments.
const char exe_line[] = "DEBUG - Command line executable name:  tessel\n";

} // namespace

TEST_F(CommandLine, LauncherFlagsAndVersion)
{
    struct
    {
        std::vector<std::string> args;
        std::string version;
        std::string log;
    } cases[] = {
        {{}, "", ""},
        {{"-l", "2.0.1"}, "2.0.1",
         "DEBUG - Command line launcher flag:    -l\nDEBUG - Command line launcher version: 2.0.1\n"},
        {{"-L", "X"}, "X", "DEBUG - Command line launcher flag:    -L\nDEBUG - Command line launcher version: X\n"},
        {{"-l"}, "", "DEBUG - Command line launcher flag:    -l\n"},
        // The pending version is taken before the flags are looked at.
        {{"-l", "-n"}, "-n", "DEBUG - Command line launcher flag:    -l\nDEBUG - Command line launcher version: -n\n"},
        {{"-N"}, "(old style launcher)", "DEBUG - Command line old launcher:     -N\n"},
        {{"-n", "-l", "3"}, "3",
         "DEBUG - Command line old launcher:     -n\nDEBUG - Command line launcher flag:    -l\n"
         "DEBUG - Command line launcher version: 3\n"},
        {{"--help", "-lx", "-l2"}, "",
         "DEBUG - Unknown command line arg:      --help\nDEBUG - Unknown command line arg:      -lx\n"
         "DEBUG - Unknown command line arg:      -l2\n"},
        // Arguments are shown in ASCII.
        {{"-l", "v\xc3\xa9rsion\xe2\x80\xa6"}, "version...",
         "DEBUG - Command line launcher flag:    -l\nDEBUG - Command line launcher version: version...\n"},
    };
    for (const auto& c : cases)
    {
        std::string log = read(c.args);
        EXPECT_EQ(std::string(launcher_version), c.version) << c.log;
        EXPECT_EQ(log, exe_line + c.log);
    }
}

TEST_F(CommandLine, LongVersionKeepsItsFirst256Characters)
{
    std::string v(300, 'v');
    // The letters cycle a to z, so index 255 is 'v' (255 % 26 = 21); a cut at any other length
    // would not match.
    for (int i = 0; i < 300; i++)
        v[i] = static_cast<char>('a' + i % 26);
    read({"-l", v});
    EXPECT_EQ(std::string(launcher_version), v.substr(0, 256));
}

TEST_F(CommandLine, NothingIsLoggedBelowLevelTwo)
{
    kelv_debug_level = 1;
    std::string log = read({"-l", "1.0", "junk"});
    // Restored before the checks so the later cases log again.
    kelv_debug_level = 3;
    EXPECT_EQ(log, "");
    // The version is still taken when nothing is logged.
    EXPECT_EQ(std::string(launcher_version), "1.0");
}

// A warning repeated in a burst just before the end is not lost: its count goes out with
// the exit banner, ahead of it.
TEST_F(CommandLine, WarningsStillCountedGoOutBeforeTheExitBanner)
{
    static kelv_repeated_warning late("Warning in a test, late junk.");
    // Earlier pending counts are written out first, so the text measured from before holds only
    // this burst.
    kelv_flush_repeated_warnings(true);
    size_t before = log_text().size();
    // There are four occurrences, but only the first returns true; the other 3 are counted and
    // appear as "(3 more times)".
    for (int i = 0; i < 4; i++)
        if (late.occur())
            kelv_client_debug_printf("Warning in a test, late junk.\n");
    kelv_log_program_exit();
    EXPECT_EQ(log_text().substr(before),
              "Warning in a test, late junk.\n"
              "Warning in a test, late junk. (3 more times)\n"
              "--------------------------- PROGRAM EXIT --------------------------\n");
}
