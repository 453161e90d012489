// The parts of playing that need no window: the outgoing buffer, the control-command
// matcher and the offline words.
#include <gtest/gtest.h>

#include <string>

#include "client/game_connection.h"
#include "client/input_processor.h"
#include "core/debug_log.h"

// Each append_line call queues the text plus a newline. From 9000 + 1 and then 998 + 1 bytes,
// kelv_outgoing_capacity works out to 10000.
TEST(OutgoingBuffer, LinesGoInWholeOrNotAtAll)
{
    kelv_outgoing_buffer b;
    EXPECT_EQ(b.append_line(std::string(9000, 'a').c_str()), 1);
    EXPECT_EQ(b.count, 9001);
    // 998 characters and the newline fill the buffer to its last byte.
    EXPECT_EQ(b.append_line(std::string(998, 'b').c_str()), 1);
    EXPECT_EQ(b.count, kelv_outgoing_capacity);
    EXPECT_EQ(b.data[kelv_outgoing_capacity - 1], '\n');
    // An empty line still needs one byte for its newline, so a full buffer refuses it and count
    // stays where it was.
    EXPECT_EQ(b.append_line(""), 0);
    EXPECT_EQ(b.count, kelv_outgoing_capacity);

    // One byte short: refused, nothing of it queued.
    b.clear();
    EXPECT_EQ(b.append_line(std::string(9000, 'a').c_str()), 1);
    // After the first line, 999 bytes are free. A 1000-character line needs 1001, so it returns 0
    // and queues none of its bytes.
    EXPECT_EQ(b.append_line(std::string(1000, 'c').c_str()), 0);
    EXPECT_EQ(b.count, 9001);
    EXPECT_EQ(b.append_line("ok"), 1);
    // The refused line left nothing behind, so "ok\n" lands right after the first line at offset
    // 9001.
    EXPECT_EQ(std::string(b.data + 9001, 3), "ok\n");
}

// consume drops bytes from the front, as after a partial socket write. What is left must move to
// data[0] with its order unchanged.
TEST(OutgoingBuffer, APartialWriteKeepsTheRestInOrder)
{
    kelv_outgoing_buffer b;
    std::string text;
    for (int i = 0; i < 5000; i++)
        text += char('a' + i % 26);
    ASSERT_EQ(b.append(text.data(), 5000), 1);
    b.consume(1000);
    ASSERT_EQ(b.count, 4000);
    EXPECT_EQ(std::string(b.data, 4000), text.substr(1000));
    // Consuming zero bytes changes nothing, and consuming exactly count bytes empties the buffer.
    b.consume(0);
    EXPECT_EQ(b.count, 4000);
    b.consume(4000);
    EXPECT_EQ(b.count, 0);
}

TEST(OutgoingBuffer, AppendOutgoingStringRefusesWhatDoesNotFit)
{
    kelv_debug_level = 0;
    outgoing_buffer.clear();
    // append_outgoing_string adds no newline, so a string of exactly capacity bytes fills the
    // global buffer and is accepted.
    EXPECT_EQ(append_outgoing_string(std::string(kelv_outgoing_capacity, 'x').c_str()), 1);
    EXPECT_EQ(append_outgoing_string("y"), 0);
    EXPECT_EQ(outgoing_buffer.count, kelv_outgoing_capacity);
    // outgoing_buffer is global, so it is cleared again before other tests run.
    outgoing_buffer.clear();
}

// Rows are columns of the input line, the logged-in flag and whether the line was typed, plus the
// expected command. Short forms resolve by table order: "//c" gives commands but "//cl" gives
// clear. Some words need a minimum prefix ("//disc" but not "//dis"). Ping needs logged_in.
// "tsping" counts only in full. debugfilename matches only with typed set.
TEST(ControlCommands, FirstWordSelectsByTheTableOrder)
{
    struct row
    {
        const char* line;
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
    // The row's line is streamed into any failure message, so the failing row can be identified.
    for (const row& r : rows)
        EXPECT_EQ(kelv_match_control_command(r.line, r.logged_in, r.typed), r.want) << r.line;
}

// Short forms such as "re", "st" and "logi" count as connect, and "qui" or "ex" count as quit. The
// port comes back as 0 when it is absent, not positive or not a number, and as -1 above 65535 or
// on overflow.
TEST(OfflineWords, ConnectAndQuitWordsWithPorts)
{
    struct row
    {
        const char* line;
        kelv_offline_word want;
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
    for (const row& r : rows)
    {
        EXPECT_EQ(kelv_match_offline_word(r.line), r.want) << r.line;
        // Ports are checked only for rows expected to be connect words.
        if (r.want == offline_connect)
        {
            EXPECT_EQ(kelv_offline_connect_port(r.line), r.port) << r.line;
        }
    }
}
