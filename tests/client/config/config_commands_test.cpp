// The server's "config" commands: which window options change and which flashes start
// for each body, and what is logged for bad ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "client/config/config_commands.h"
#include "core/debug_log.h"
#include "tests/core/test_files.h"

namespace
{
// Looked up by the enum value passed to the target, so these entries must follow
// kelv_config_window's order.
const char* names[kelv_config_window_count] = {"automap",       "hint_buttons", "fkey_buttons",
                                               "hp_bars",       "popup_buttons", "main_window",
                                               "input_window",  "direction_buttons", "exp_bar"};

// Builds one string from every call the command processor makes, such as "automap on;automap
// flash;", so a whole command's calls compare at once.
class recording_target : public kelv_config_command_target
{
public:
    std::string calls;
    void set_window_option(kelv_config_window window, int on) override
    {
        calls += std::string(names[window]) + (on ? " on;" : " off;");
    }
    void flash_window(kelv_config_window window) override { calls += std::string(names[window]) + " flash;"; }
};

class config_commands : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in this buffer, so the buffer must be writable and is then
        // copied into dir.
        char pattern[] = "/tmp/config_commands.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        log_path = dir + "/log.txt";
        // Sends debug logging to a file inside this test's own directory, so log_since can read
        // back what one command logged.
        kelv_client_set_debug_logfile_name(log_path.c_str());
        // Level 2 is also where a null body is logged, as the next test shows.
        kelv_debug_level = 2;
    }
    // Removes the directory with the log in it; a failing shell command fails the test.
    void TearDown() override { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }
    // Returns only the log text written after offset start, which is taken just before each
    // command runs.
    std::string log_since(size_t start) { return read_file(log_path).substr(start); }

    std::string dir, log_path;
};

TEST_F(config_commands, each_body_changes_the_windows_it_names_or_logs_why_not)
{
    struct row
    {
        const char* body;
        const char* calls;
        const char* logged; // a part of the log line, or "" for none
    };
    // Flash turns some windows on before flashing them. main_window and input_window only flash,
    // and fkey_buttons and direction_buttons reject flash. Words match in any case, and a body
    // with no word after the window name does nothing and logs nothing.
    const row table[] = {
        {"automap enable", "automap on;", ""},
        {"automap disable", "automap off;", ""},
        {"automap flash", "automap on;automap flash;", ""},
        {"HINT_BUTTONS Flash", "hint_buttons on;hint_buttons flash;", ""},
        {"hint_buttons disable", "hint_buttons off;", ""},
        {"fkey_buttons enable", "fkey_buttons on;", ""},
        {"fkey_buttons flash", "", "Error in kelv_mw::parse_cmd_fkey_buttons(), bad command 'flash'."},
        // The word "status_bar" switches the status display's hit-point bars.
        {"status_bar disable", "hp_bars off;", ""},
        {"status_bar flash", "hp_bars on;hp_bars flash;", ""},
        {"popup_buttons enable", "popup_buttons on;", ""},
        {"popup_buttons flash", "popup_buttons on;popup_buttons flash;", ""},
        {"main_window flash", "main_window flash;", ""},
        {"main_window enable", "", "Error in kelv_mw::parse_cmd_main_display(), bad command 'enable'."},
        {"input_window flash", "input_window flash;", ""},
        {"input_window disable extra words", "",
         "Error in kelv_mw::parse_cmd_input_window(), bad command 'disable extra words'."},
        {"direction_buttons DISABLE", "direction_buttons off;", ""},
        {"direction_buttons flash", "", "parse_cmd_direction_buttons(), bad command 'flash'."},
        {"exp_bar enable", "exp_bar on;", ""},
        {"exp_bar", "", ""},
        {"exp_bar   ", "", ""},
        {"exp_bar blink", "", "Error in kelv_mw::parse_cmd_exp_bar(), bad command 'blink'."},
        // A word is compared whole: a longer or shorter one is no match.
        {"automaps enable", "", "got unknown command 'automaps enable'."},
        {"exp_bar enabled", "", "parse_cmd_exp_bar(), bad command 'enabled'."},
        {"sky_bar enable", "", "Warning in kelv_mw::config_cmd_process() - got unknown command 'sky_bar enable'."},
        {"", "", "Warning in kelv_mw::config_cmd_process() - got null string?"},
        // Server text is an argument of the log line, never its format.
        {"%s%n%s enable", "", "got unknown command '%s%n%s enable'."},
    };
    for (const row& r : table)
    {
        recording_target target;
        // The log length before the command, so the lines it writes can be told from those of
        // earlier rows.
        size_t start = read_file(log_path).size();
        kelv_config_cmd_process(r.body, target);
        EXPECT_EQ(target.calls, r.calls) << r.body;
        std::string logged = log_since(start);
        // An empty logged entry means the command must not log anything at all.
        if (*r.logged)
            EXPECT_NE(logged.find(r.logged), std::string::npos) << r.body << "\n" << logged;
        else
            EXPECT_EQ(logged, "") << r.body;
    }
}

TEST_F(config_commands, a_null_body_is_logged_only_from_level_two)
{
    recording_target target;
    // At level 1 a null body, an unknown window and an unknown word are all silent.
    kelv_debug_level = 1;
    kelv_config_cmd_process(nullptr, target);
    kelv_config_cmd_process("nonsense word", target);
    kelv_config_cmd_process("exp_bar nonsense", target);
    EXPECT_EQ(read_file(log_path), "");
    kelv_debug_level = 2;
    kelv_config_cmd_process(nullptr, target);
    EXPECT_NE(read_file(log_path).find("got null string?"), std::string::npos);
    // None of the bodies, at either level, made a single call on the target.
    EXPECT_EQ(target.calls, "");
}
} // namespace
