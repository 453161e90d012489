// The parts of playing that need no window: the outgoing buffer (also over a real socket),
// the control-command matcher, the offline words and the client status line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/config/config_store.h"
#include "client/session/game_connection.h"
#include "client/frame/input_processor.h"
#include "client/frame/main_frame.h"
#include "core/debug_log.h"
#include "core/text_buffer.h"
#include "net/tcp_socket.h"
#include "tests/client/fresh_home.h"

// The capacity is reached exactly: 9000 a's plus the newline make 9001 bytes, and 998 b's plus the
// newline make 999 more. 9001 + 999 equals kelv_outgoing_capacity, as the count check after the
// second line shows.
TEST(OutgoingBuffer, LinesGoInWholeOrNotAtAll)
{
    kelv_outgoing_buffer b;
    // append_line returns 1 when the line and its added newline were queued, so count grows by the
    // line's length plus one.
    EXPECT_EQ(b.append_line(std::string(9000, 'a').c_str()), 1);
    EXPECT_EQ(b.count, 9001);
    // 998 characters and the newline fill the buffer to its last byte.
    EXPECT_EQ(b.append_line(std::string(998, 'b').c_str()), 1);
    EXPECT_EQ(b.count, kelv_outgoing_capacity);
    EXPECT_EQ(b.data[kelv_outgoing_capacity - 1], '\n');
    // Even an empty line needs one byte for its newline. With no byte free, append_line returns 0
    // and count does not move.
    EXPECT_EQ(b.append_line(""), 0);
    EXPECT_EQ(b.count, kelv_outgoing_capacity);

    // One byte short: refused, nothing of it queued.
    b.clear();
    EXPECT_EQ(b.append_line(std::string(9000, 'a').c_str()), 1);
    // 1000 c's plus the newline need 1001 bytes, but only 999 are free, so the whole line is
    // refused rather than cut to fit.
    EXPECT_EQ(b.append_line(std::string(1000, 'c').c_str()), 0);
    EXPECT_EQ(b.count, 9001);
    EXPECT_EQ(b.append_line("ok"), 1);
    // The next line starts right at offset 9001, so no byte of the refused line was left behind.
    EXPECT_EQ(std::string(b.data + 9001, 3), "ok\n");
}

TEST(OutgoingBuffer, APartialWriteKeepsTheRestInOrder)
{
    kelv_outgoing_buffer b;
    std::string text;
    // The text cycles through the 26 letters, so a wrong offset shows up. After consuming 1000
    // bytes the data must begin at 1000 mod 26 = 12, the letter 'm', not 'a'.
    for (int i = 0; i < 5000; i++)
        text += char('a' + i % 26);
    ASSERT_EQ(b.append(text.data(), 5000), 1);
    // consume drops bytes from the front, as a socket that took only part of the buffer needs. The
    // rest is then read from the start of data.
    b.consume(1000);
    ASSERT_EQ(b.count, 4000);
    EXPECT_EQ(std::string(b.data, 4000), text.substr(1000));
    // Consuming zero bytes leaves the buffer as it was, and consuming everything that is queued
    // empties it.
    b.consume(0);
    EXPECT_EQ(b.count, 4000);
    b.consume(4000);
    EXPECT_EQ(b.count, 0);
}

// The rows show that the matcher ignores case. Among words sharing a prefix it picks by table
// order: "//c" is commands, "//cl" is clear, and "//cc" and "//ch" are chanclear. Text running
// past a full word ("//commandsx") is rejected. Some words need a longer prefix: "//disc" matches
// but "//dis" does not, and "//quit" matches but "//qui" does not.
TEST(ControlCommands, FirstWordSelectsByTheTableOrder)
{
    struct row
    {
        const char* line;
        // logged_in is passed as the login state, and ping, as "//p" or "tsping", matches only
        // when it is nonzero. typed decides the debug-file command: "//debugfilename x" gives none
        // when typed is false.
        int logged_in;
        bool typed;
        kelv_control_command want;
    } rows[] = {
        {"//c", 0, false, control_commands},
        {"//COMMANDS", 0, false, control_commands},
        {"//commandsx", 0, false, control_none},
        {"//cl", 0, false, control_clear},
        {"//cc", 0, false, control_chanclear},
        {"//ch", 0, false, control_chanclear},
        {"//h", 0, false, control_help},
        {"//hi", 0, false, control_history},
        {"//v", 0, false, control_version},
        {"//b", 0, false, control_break},
        {"//e hello there", 0, false, control_echo},
        {"//p", 1, false, control_ping},
        {"//p", 0, false, control_none},
        {"tsping", 1, false, control_ping},
        {"tsping", 0, false, control_none},
        {"tspin", 1, false, control_none},
        {"//deb", 0, false, control_debuglevel},
        {"//debug 2", 0, false, control_debuglevel},
        {"//debugf x", 0, true, control_debugfilename},
        {"//debugfile x", 0, true, control_debugfilename},
        {"//debugfilename x", 0, false, control_none}, // only for a typed line
        {"//debugfill", 0, false, control_debugfill},
        {"//debugfil", 0, false, control_none},
        {"//icons 101", 0, false, control_icons},
        {"//soundtest a/b", 0, false, control_soundtest},
        {"//soundtes", 0, false, control_none},
        {"//quit", 0, false, control_quit},
        {"//exit", 0, false, control_quit},
        {"//qui", 0, false, control_none},
        {"//q", 0, false, control_none},
        {"//ex", 0, false, control_none},
        {"//d", 0, false, control_none},
        {"//disconnect", 0, false, control_disconnect},
        {"//dis", 0, false, control_none},
        {"//disc", 0, false, control_disconnect},
        {"look", 1, true, control_none},
        {"", 1, true, control_none},
    };
    // Each mismatch is reported with its line, since many rows share an expected result.
    for (const row& r : rows)
        EXPECT_EQ(kelv_match_control_command(r.line, r.logged_in, r.typed), r.want) << r.line;
}

TEST(OfflineWords, ConnectAndQuitWordsWithPorts)
{
    struct row
    {
        const char* line;
        kelv_offline_word want;
        // The expected port is the number after the word. It is 0 when there is no number, or it
        // is not positive or not a number. It is -1 when it is above 65535, even past any
        // integer's range.
        int port;
    } rows[] = {
        {"c 4000", offline_connect, 4000},
        {"connect", offline_connect, 0},
        {"CONNECT 3102", offline_connect, 3102},
        {"connectx", offline_none, 0},
        {"re", offline_connect, 0},
        {"r", offline_none, 0},
        {"st", offline_connect, 0},
        {"start 23", offline_connect, 23},
        {"log", offline_none, 0},
        {"logi", offline_connect, 0},
        {"qu", offline_none, 0},
        {"qui", offline_quit, 0},
        {"ex", offline_quit, 0},
        {"e", offline_none, 0},
        {"look", offline_none, 0},
        {"connect 0", offline_connect, 0},
        {"connect -5", offline_connect, 0},
        {"connect abc", offline_connect, 0},
        {"connect 65535", offline_connect, 65535},
        {"connect 65536", offline_connect, -1},
        {"connect 70000", offline_connect, -1},
        {"connect 99999999999999999999", offline_connect, -1},
    };
    // The rows show the prefixes that match and that case is ignored. "c", "re", "st" and "logi"
    // are connect words, and "qui" and "ex" are quit words, while "r", "log", "qu" and "e" match
    // nothing.
    for (const row& r : rows)
    {
        EXPECT_EQ(kelv_match_offline_word(r.line), r.want) << r.line;
        // Only connect words carry a port, so the port is checked for them alone.
        if (r.want == offline_connect)
        {
            EXPECT_EQ(kelv_offline_connect_port(r.line), r.port) << r.line;
        }
    }
}

// A real connection on loopback whose peer reads nothing until told: the socket takes only
// part of a full outgoing buffer, the rest stays queued in order, and once the peer reads,
// the bytes arrive whole and in order.
TEST(OutgoingBuffer, APartialWriteOnARealSocketKeepsTheRestInOrder)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    int small = 2048; // the kernel's least buffers, so that 10000 bytes cannot all fit
    // The buffer is set on the listener before any connection is accepted, so the accepted peer
    // socket starts with the small receive buffer.
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    // Port 0 is left in the zeroed address, so bind picks a free loopback port, which getsockname
    // reads back below.
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, (struct sockaddr*)&address, sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, (struct sockaddr*)&address, &length), 0);

    kelv_tcp_socket client;
    ASSERT_EQ(client.blocking_connect(&address, ntohs(address.sin_port), 5000), 1);
    // The client's send buffer is shrunk too, so neither end can hold the whole queue.
    setsockopt(client.get_descriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    kelv_outgoing_buffer b;
    std::string sent;
    // Lines are queued until append_line refuses one, which leaves the buffer full to within one
    // line. sent mirrors exactly the bytes queued.
    for (int i = 0; b.append_line(("line " + std::to_string(i)).c_str()); i++)
        sent += "line " + std::to_string(i) + "\n";
    ASSERT_GT(b.count, 9990);

    // flush returns how many bytes the socket took. A count below the queued size proves the write
    // was partial.
    int first = b.flush(client);
    ASSERT_GE(first, 0);
    EXPECT_LT(first, (int)sent.size()) << "the socket took everything; nothing was left over";
    EXPECT_EQ(b.count, (int)sent.size() - first);
    EXPECT_EQ(std::string(b.data, b.count), sent.substr(first));

    // The peer reads; every later flush sends what is left, in order.
    fcntl(peer, F_SETFL, O_NONBLOCK);
    std::string received;
    // The loop is bounded to 100000 rounds, sleeping 100 microseconds whenever nothing arrived, so
    // a stalled transfer fails instead of hanging.
    for (int rounds = 0; rounds < 100000 && received.size() < sent.size(); rounds++)
    {
        ASSERT_GE(b.flush(client), 0);
        char chunk[4096];
        ssize_t n = recv(peer, chunk, sizeof(chunk), 0);
        if (n > 0)
            received.append(chunk, (size_t)n);
        else
            usleep(100);
    }
    // An empty buffer and a byte-for-byte match show that no flush skipped, repeated or reordered
    // bytes.
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(received, sent);
    client.close();
    close(peer);
    close(listener);
}

// The client status line: "tslstatus ", one character for each of 20 options in a fixed
// order, then the three theme numbers.
class client_status_line : public testing::Test
{
protected:
    // Runs once for the suite: it makes a fresh home directory, turns debug output off and loads
    // the configuration that the setters in positions() change.
    static void SetUpTestSuite()
    {
        home = make_fresh_home("client_status");
        ASSERT_FALSE(home.empty());
        kelv_debug_level = 0;
        load_system_config();
    }
    static void TearDownTestSuite()
    {
        // The directory name is single-quoted for the shell, and the removal must exit with 0.
        std::string cleanup = "rm -rf '" + home + "'";
        EXPECT_EQ(system(cleanup.c_str()), 0);
    }
    // Every option off (or 0) and the theme numbers 0.
    void SetUp() override
    {
        for (const position& p : positions())
            p.set(0);
        // Theme numbers of 0 give the line its "  0  0  0" ending, which the tests' expected
        // strings assume.
        TConfig::SetCurrentTheme(0);
        TConfig::SetCurrentBackgroundTheme(0);
        TConfig::SetThemeBgSetting(0);
    }
    static std::string line()
    {
        // build_client_status is called without an object and writes into the given buffer, so
        // each call gives the line for the current settings.
        kelv_text_buffer b;
        kelv_mw::build_client_status(b);
        return b.c_str();
    }

    // Holds an option's name, used only in failure messages, and the function that sets it.
    struct position
    {
        const char* option;
        void (*set)(int);
    };
    static const std::vector<position>& positions()
    {
        // The order here is the order of the characters on the line: entry i is shown at index 10
        // + i, after the 10 characters of "tslstatus ". The first and last entries set values
        // directly rather than through a TConfig setter.
        static const std::vector<position> all = {
            {"system audio", [](int v) { TConfig::get()->system_audio = v; }},
            {"cmd_separator", TConfig::SetCmdSeparator},
            {"direction_button_enable", TConfig::SetDirectionButtonEnable},
            {"hint_button_enable", TConfig::SetHintButtonEnable},
            {"fkey_button_display", TConfig::SetFkeyButtonDisplay},
            {"status_bar", TConfig::SetStatusBar},
            {"sky_bar", TConfig::SetSkyBar},
            {"exp_display", TConfig::SetExpDisplay},
            {"hpbar_enable", TConfig::SetHpbarEnable},
            {"enemy_hpbar_enable", TConfig::SetEnemyHpbarEnable},
            {"popup_display", TConfig::SetPopupDisplay},
            {"group_status_display", TConfig::SetGroupStatusDisplay},
            {"current_layout", TConfig::SetCurrentLayout},
            {"automap_display", TConfig::SetAutomapDisplay},
            {"automap_docked", TConfig::SetAutomapDocked},
            {"channel_window_enable", TConfig::SetChannelWindowEnable},
            {"channel_window_dupe", TConfig::SetChannelWindowDupe},
            {"colorflash_enable", TConfig::SetColorflashEnable},
            {"font_colors_setting", TConfig::SetFontColorsSetting},
            {"voting reminders", [](int v) { voting_reminders = v; }},
        };
        return all;
    }
    // Static, because the suite's static setup and teardown fill it and remove it.
    static std::string home;
};
std::string client_status_line::home;

TEST_F(client_status_line, each_option_has_its_own_position_in_order)
{
    // The line's length is 10 + 20 + 9 = 39: the prefix, one character for each option, and three
    // themes of three characters each.
    ASSERT_EQ(positions().size(), 20u);
    EXPECT_EQ(line(), "tslstatus 00000000000000000000  0  0  0");
    for (size_t i = 0; i < positions().size(); i++)
    {
        positions()[i].set(1);
        std::string expected = "tslstatus " + std::string(20, '0') + "  0  0  0";
        // Setting one option to 1 must change only its own character. Resetting it afterwards
        // keeps the later cases independent.
        expected[10 + i] = '1';
        EXPECT_EQ(line(), expected) << positions()[i].option;
        positions()[i].set(0);
    }
}

// Some options show their value only when it is in range. Positions 11 and 12 show 1 and 2 but
// turn 3 or -1 into '0'. Position 18 shows 0, 1 and 3 as digits but turns 4, 7 or -1 into '9'.
TEST_F(client_status_line, numbered_options_and_the_themes)
{
    struct row
    {
        size_t index; // 0-based position
        int value;
        char shown;
    };
    const row rows[] = {
        {11, 1, '1'}, {11, 2, '2'}, {11, 3, '0'}, {11, -1, '0'}, // group_status_display
        {12, 1, '1'}, {12, 2, '2'}, {12, 3, '0'},                // current_layout
        {18, 0, '0'}, {18, 1, '1'}, {18, 3, '3'}, {18, 4, '9'}, {18, 7, '9'}, {18, -1, '9'}, // font colours
    };
    for (const row& r : rows)
    {
        positions()[r.index].set(r.value);
        std::string got = line();
        // The length stays 39 for every value, so an out-of-range value never takes more than one
        // character.
        ASSERT_EQ(got.size(), 39u) << got;
        EXPECT_EQ(got[10 + r.index], r.shown) << positions()[r.index].option << " " << r.value;
        // Resetting to 0 lets the next row start from the all-off line that SetUp made.
        positions()[r.index].set(0);
    }

    // Font colours 7 shows '9'; themes 40, 2 and 3 end the line right-aligned in two places.
    TConfig::SetFontColorsSetting(7);
    TConfig::SetCurrentTheme(40);
    TConfig::SetCurrentBackgroundTheme(2);
    TConfig::SetThemeBgSetting(3);
    // Index 18 shows '9' for 7 and index 19 stays '0'. Each theme takes three characters, a blank
    // before a right-aligned number, so 40 becomes " 40" and 2 becomes "  2".
    EXPECT_EQ(line(), "tslstatus 000000000000000000" "90 40  2  3");
}
