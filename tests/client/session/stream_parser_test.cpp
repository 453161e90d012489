/*
 * Tests the stream parser that splits server bytes into displayed text, tagged data, input-mode
 * switches and bells, by feeding it through a recording sink and comparing the event lists. A
 * table of cases is run in one read and again split at every byte, so that state carried between
 * process calls is exercised. Further tests check the chunk size for long text and that reset
 * drops a half-read tag. The second half routes the parser through an ANSI display and a tag table
 * and reads a per-test debug log, checking that repeated warnings are written once and later
 * summed up with a count.
 */
#include "client/text_model/ansi_parser.h"
#include "client/session/stream_parser.h"
#include "client/session/tag_table.h"
#include "core/debug_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Records what the parser hands on; consecutive text chunks are merged so that
// inputs split differently compare equal.
class recording_sink : public kelv_stream_sink
{
public:
    // Each text callback must fit in one chunk; lengths are kept for the chunk test, and text
    // joins the previous event when that one is text, so a split read or a collapsed ";;" still
    // gives one "T:" entry.
    void display_socket_data(const char* text, int len) override
    {
        EXPECT_LE(len, int(kelv_stream_parser::chunk_size));
        chunks.push_back(len);
        // rfind at position 0 only tests whether the last event starts with "T:"; a tag or
        // input-mode event as the last one starts a new text entry.
        if (events.empty() || events.back().rfind("T:", 0) != 0)
            events.push_back("T:");
        events.back().append(text, size_t(len));
    }
    void process_tagged_data(const char* name, const char* data, int length) override
    {
        // The data must end with a NUL exactly at length, so a NUL inside delivered tag data fails
        // this check.
        EXPECT_EQ(int(std::string(data).size()), length);
        events.push_back("G:" + std::string(name) + "|" + std::string(data, size_t(length)));
    }
    // The bell rings at once while text waits in the chunk, so only the count
    // of rings is compared.
    void ring_bell() override { bells++; }
    void set_password_input_mode() override { events.push_back("P"); }
    void set_normal_input_mode() override { events.push_back("N"); }

    // Events hold "T:" text, "G:name|data" tags and "P"/"N" input-mode switches in arrival order;
    // chunks hold each text callback's length.
    std::vector<std::string> events;
    std::vector<int> chunks;
    int bells = 0;
};

// Feeds the input in pieces ending at each cut, then the rest; cuts must rise and stay inside the
// input. For example "abcd" with cuts {1,3} gives the reads "a", "bc" and "d". A nonzero bell
// count is appended last, since bells are not ordered against text.
std::vector<std::string> parse(const std::string& input, const std::vector<size_t>& cuts = {})
{
    recording_sink sink;
    kelv_stream_parser parser(&sink);
    size_t pos = 0;
    for (size_t cut : cuts) {
        parser.process(input.data() + pos, int(cut - pos));
        pos = cut;
    }
    parser.process(input.data() + pos, int(input.size() - pos));
    if (sink.bells)
        sink.events.push_back("bells:" + std::to_string(sink.bells));
    return sink.events;
}

struct parse_case
{
    const char* label;
    std::string input;
    std::vector<std::string> events;
};

// Builds a byte string from ints so that cases can hold NUL and bytes above 127.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b)
        s.push_back(char(c));
    return s;
}

// The cases show a 63-byte tag name is accepted and a 64-byte one is not.
const std::string name63(63, 'n');
const std::string name64(64, 'n');

// Each case lists the merged events expected. An over-long name is dropped and what follows shows
// as text, while over-long data is discarded up to its end tag.
std::vector<parse_case> cases()
{
    return {
        {"plain text", "hello world\n", {"T:hello world\n"}},
        {"double semicolon", "a;;b", {"T:a;b"}},
        {"stray semicolon", "a;xb", {"T:a;xb"}},
        {"bare tag", ";tcombat;", {"G:combat|"}},
        {"tag with data", "x;sgroup;abcde\r\nfghij;egroup;y", {"T:x", "G:group|abcde\nfghij", "T:y"}},
        {"two tags in a row", ";sa;1;ea;;sb;2;eb;", {"G:a|1", "G:b|2"}},
        {"mismatched end still ends", ";sa;1;eb;z", {"G:a|1", "T:z"}},
        {"name of 63", ";t" + name63 + ";", {"G:" + name63 + "|"}},
        {"name of 64 shows the rest", ";s" + name64 + "x;data", {"T:x;data"}},
        {"bare name of 64", ";t" + name64 + "rest", {"T:rest"}},
        {"data of 14999", ";sd;" + std::string(14999, 'q') + ";ed;", {"G:d|" + std::string(14999, 'q')}},
        {"oversized data never shows", ";sd;" + std::string(15000, 'q') + "more;ed;after", {"T:after"}},
        {"IAC IAC", bytes({255, 255}) + "x", {"T:x"}},
        {"DONT ECHO", "pw:" + bytes({255, 254, 1}) + "x", {"T:pw:\n", "P", "T:x"}},
        {"DO ECHO", bytes({255, 253, 1}), {"N"}},
        {"WILL and WONT ECHO ignored", bytes({255, 251, 1, 255, 252, 1}) + "k", {"T:k"}},
        {"other option dropped", bytes({255, 253, 24}) + "k", {"T:k"}},
        {"other command dropped", bytes({255, 241}) + "k", {"T:k"}},
        {"bell", bytes({'a', 7, 7, 'b'}), {"T:ab", "bells:2"}},
        {"NUL and control bytes are text", bytes({'a', 0, 1, 'b'}), {"T:" + bytes({'a', 0, 1, 'b'})}},
        {"end without start", ";ex;text", {"T:text"}},
        {"unterminated tag shows nothing", ";sx;abc", {}},
        {"text, tags and telnet interleaved",
         "a;tb;c;sd;e;ed;" + bytes({255, 254, 1}) + "f;;g" + bytes({7}) + ";sh;;eh;i",
         {"T:a", "G:b|", "T:c", "G:d|e", "T:\n", "P", "T:f;g", "G:h|", "T:i", "bells:1"}},
        {"oversized data then a normal tag",
         ";sd;" + std::string(20000, 'q') + ";ed;;tok;x",
         {"G:ok|", "T:x"}},
    };
}

} // namespace

TEST(StreamParser, Table)
{
    // Each case is fed in a single read.
    for (const parse_case& c : cases())
        EXPECT_EQ(parse(c.input), c.events) << c.label;
}

// Every input split at every byte position gives the same result.
TEST(StreamParser, SplitAnywhere)
{
    for (const parse_case& c : cases()) {
        // Inputs above 200 bytes (the long data cases) are skipped, because an n-byte input is
        // parsed whole n times: n - 1 single cuts plus one byte-by-byte run.
        if (c.input.size() > 200)
            continue;
        for (size_t cut = 1; cut < c.input.size(); cut++)
            ASSERT_EQ(parse(c.input, {cut}), c.events) << c.label << " cut at " << cut;
        std::vector<size_t> every;
        for (size_t i = 1; i < c.input.size(); i++)
            every.push_back(i);
        ASSERT_EQ(parse(c.input, every), c.events) << c.label << " byte by byte";
    }
}

TEST(StreamParser, LongTextComesInChunks)
{
    recording_sink sink;
    kelv_stream_parser parser(&sink);
    std::string text(3000, 'a');
    parser.process(text.data(), int(text.size()));
    // 3000 bytes of text come out as a full chunk of 2560 followed by the remaining 440.
    EXPECT_EQ(sink.chunks, (std::vector<int>{2560, 440}));
}

TEST(StreamParser, ResetAbandonsAHalfTag)
{
    recording_sink sink;
    kelv_stream_parser parser(&sink);
    // 11 is the length of ";sgroup;abc", which leaves the parser inside tag data with no end tag.
    parser.process(";sgroup;abc", 11);
    parser.reset();
    parser.process("hello", 5);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"T:hello"}));
    // After reset the parser is back in text state, and the abandoned tag's data is never
    // delivered.
    EXPECT_EQ(parser.state(), int(kelv_stream_parser::state_text));
}


namespace {

// The log of one test in a file of its own, at debug level 3.
struct scratch_log
{
    scratch_log()
    {
        // mkdtemp replaces the XXXXXX in place, so the array must be writable.
        char dir_template[] = "/tmp/tessel-parser-log-XXXXXX";
        EXPECT_NE(mkdtemp(dir_template), nullptr);
        dir = dir_template;
        path = dir + "/log.txt";
        // The previous level is kept so that the destructor can restore it for later tests.
        saved_level = kelv_debug_level;
        kelv_debug_level = 3;
        EXPECT_EQ(kelv_client_open_debug_logfile(path.c_str()), 1);
        // Counts held back by earlier tests go to the log they belong to.
        kelv_flush_repeated_warnings(true);
    }
    // The file is removed before the directory, because rmdir only removes an empty directory.
    ~scratch_log()
    {
        kelv_client_debug_logfile_close();
        kelv_debug_level = saved_level;
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
    std::string text() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    size_t count(const std::string& what) const
    {
        std::string log = text();
        size_t n = 0;
        // Searching again from at + 1 also counts matches that overlap.
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            n++;
        return n;
    }
    std::string dir, path;
    int saved_level;
};

// The stream parser in front of a tag table and an ANSI parser, as in the client.
class client_sink : public recording_sink
{
public:
    // Text goes both to the recording and to the ANSI parser, so escape sequences in the junk
    // reach the display and its warnings.
    void display_socket_data(const char* text, int len) override
    {
        recording_sink::display_socket_data(text, len);
        display.display_socket_data(text, len);
    }
    void process_tagged_data(const char* name, const char* data, int length) override
    {
        recording_sink::process_tagged_data(name, data, length);
        // Tag data is also dispatched to the table, where a name without a matching row gives the
        // no-handler warning the ";tzz;" case expects.
        tags.dispatch(name, data, length);
    }
    kelv_ansi_parser display;
    kelv_tag_table tags;
};

} // namespace

// Junk from the server repeats a warning at will: each kind is written once, with one
// line giving how many more came, in one read or in many small ones; the log never
// grows as fast as the junk.
TEST(StreamParser, RepeatedWarningsAreWrittenOnceWithTheirCount)
{
    struct
    {
        const char* item;
        const char* warning;
        const char* count_line;
    } cases[] = {
        {";x", "Warning in kelv_mw::process_socket_data(), semicolon found?\n",
         "Warning in kelv_mw::process_socket_data(), semicolon found? ("},
        {";e;", "Warning in kelv_mw::process_socket_data(), end tag '' without start tag.\n",
         "Warning in kelv_mw::process_socket_data(), end tag without start tag. ("},
        {";tzz;", "Warning in kelv_mw::process_tagged_data(), no handler for tag 'zz'.\n",
         "Warning in kelv_mw::process_tagged_data(), no handler for a tag. ("},
        {"\x1bx", "process_ansi_code(1) - got unhandled code 120.\n", "process_ansi_code(1) - got unhandled codes. ("},
        {"\x1b[99m", "error in kelv_ansi_display::process_ansi_code() - bad value '153'.\n",
         "error in kelv_ansi_display::process_ansi_code() - bad values. ("},
        {"\x1b[1J", "process_ansi_code(2) - ignoring unhandled code 74.\n",
         "process_ansi_code(2) - ignoring unhandled codes. ("},
    };
    for (const auto& c : cases)
    {
        for (size_t read_size : {size_t(10000), size_t(100), size_t(1)})
        {
            SCOPED_TRACE(::testing::PrintToString(std::string(c.item)) + " in reads of " + std::to_string(read_size));
            std::string junk;
            int items = 0;
            // As many whole items as fit in 10000 bytes: 5000 for ";x", and 3333 for ";e;".
            for (; junk.size() + strlen(c.item) <= 10000; items++)
                junk += c.item;
            scratch_log log;
            client_sink sink;
            // The one row is for "login", so "zz" finds no handler.
            sink.tags.add(kelv_tag_order_login, "login", kelv_tag_exact, [](const char*, const char*, int) {});
            kelv_stream_parser parser(&sink);
            // The last read may be short: 9999 bytes in reads of 100 end with a read of 99.
            for (size_t pos = 0; pos < junk.size(); pos += read_size)
                parser.process(junk.data() + pos, int(std::min(read_size, junk.size() - pos)));
            EXPECT_EQ(log.count(c.warning), 1u);
            EXPECT_EQ(log.count(c.count_line), 0u); // held until its second is over
            kelv_flush_repeated_warnings(true);
            // After the flush, the held-back count is items - 1, because the first item was
            // written in full; for ";x" that reads "(4999 more times)".
            EXPECT_EQ(log.count(c.count_line + std::to_string(items - 1) + " more times)\n"), 1u) << log.text();
            // The whole log stays smaller than the junk that produced it.
            EXPECT_LT(log.text().size(), junk.size());
        }
    }
}

// A read with stray semicolons goes to the log with the warning, once.
TEST(StreamParser, StraySemicolonsLogTheReadOnce)
{
    scratch_log log;
    std::string read;
    for (int i = 0; i < 5000; i++)
        read += ";x";
    recording_sink sink;
    kelv_stream_parser parser(&sink);
    parser.process(read.data(), int(read.size()));
    parser.process(";y;z", 4);
    kelv_flush_repeated_warnings(true);

    EXPECT_EQ(log.count("Current string data ->"), 1u);
    // The read's data is logged once, cut to its first 5999 bytes; the later read with strays adds
    // no second dump.
    EXPECT_EQ(log.count("Current string data ->" + read.substr(0, 5999) + "<-\n"), 1u);
    EXPECT_EQ(log.count("Warning in kelv_mw::process_socket_data(), semicolon found?\n"), 1u);
    // 5000 strays in the first read and 2 in ";y;z" make 5002; one is written, so 5001 are
    // counted.
    EXPECT_EQ(log.count("Warning in kelv_mw::process_socket_data(), semicolon found? (5001 more times)\n"), 1u);
    // Stray semicolons reach the display unchanged, so all the input merges into one text event.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"T:" + read + ";y;z"}));
}

// Once its second is over a warning is written again, and the count of the ones held
// back goes out at the end of the next read, stray item or not.
TEST(StreamParser, AWarningIsWrittenAgainAfterItsSecond)
{
    scratch_log log;
    recording_sink sink;
    kelv_stream_parser parser(&sink);
    // Three strays in one read: the first is written and the other two are held back.
    parser.process(";x;x;x", 6);
    const std::string warning = "Warning in kelv_mw::process_socket_data(), semicolon found?\n";
    ASSERT_EQ(log.count(warning), 1u);
    // Plain reads until the second is over: then the count of the two held back goes out.
    const std::string count_line = "Warning in kelv_mw::process_socket_data(), semicolon found? (2 more times)\n";
    // Polls up to 400 times at 10 ms, about four seconds, feeding plain text, because the count
    // goes out at the end of a read only once the second has passed.
    for (int i = 0; i < 400 && log.count(count_line) == 0; i++)
    {
        usleep(10000);
        parser.process("text", 4);
    }
    EXPECT_EQ(log.count(count_line), 1u);
    // With the second over, a new stray is written in full again.
    parser.process(";x", 2);
    EXPECT_EQ(log.count(warning), 2u);
}
