/*
 * Tests a parser that splits a server byte stream into plain text, semicolon-delimited tags and
 * telnet commands, and hands each piece to a sink. recording_sink turns every sink call into a
 * string: "T:" for text, "G:name|data" for a tag, and "P" or "N" for the input mode. That lets a
 * table of inputs be compared against expected event lists. parse() feeds one input in slices at
 * chosen cut points, so a split read must give the same events as a whole one. Other tests check
 * the text chunk size, that reset drops a half-read tag, and that the debug log writes each read
 * once despite one warning per stray semicolon.
 */
#include "client/stream_parser.h"
#include "core/debug_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
    void display_socket_data(const char* text, int len) override
    {
        // No text call may exceed the parser's chunk; for example, 3000 bytes arrive as 2560 then
        // 440.
        EXPECT_LE(len, int(kelv_stream_parser::chunk_size));
        chunks.push_back(len);
        // rfind with position 0 is a prefix test. Text extends the previous event only when that
        // event is text, so text split across reads merges, while a tag or mode change between
        // them starts a new "T:".
        if (events.empty() || events.back().rfind("T:", 0) != 0)
            events.push_back("T:");
        events.back().append(text, size_t(len));
    }
    void process_tagged_data(const char* name, const char* data, int length) override
    {
        // Building a string from data stops at its first NUL, so this demands that the data
        // contain no NUL and end exactly at length.
        EXPECT_EQ(int(std::string(data).size()), length);
        events.push_back("G:" + std::string(name) + "|" + std::string(data, size_t(length)));
    }
    // The bell rings at once while text waits in the chunk, so only the count
    // of rings is compared.
    void ring_bell() override { bells++; }
    void set_password_input_mode() override { events.push_back("P"); }
    void set_normal_input_mode() override { events.push_back("N"); }

    std::vector<std::string> events;
    std::vector<int> chunks;
    int bells = 0;
};

// Cuts must be ascending and no larger than the input size. Each slice runs from the previous cut
// to this one, and a final call sends the rest. For example, "a;;b" with cuts {2} sends "a;" and
// then ";b"; no cuts means one call with the whole input.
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
    // Rings are added last as a count, because their order relative to text is not compared.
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

// Lets byte values such as 255, 254 and 0 be written directly; values above 127 are narrowed into
// char.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b)
        s.push_back(char(c));
    return s;
}

// These lengths bracket the name limit: the table expects 63 characters to make a tag, while 64
// fall back to text.
const std::string name63(63, 'n');
const std::string name64(64, 'n');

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
    for (const parse_case& c : cases())
        EXPECT_EQ(parse(c.input), c.events) << c.label;
}

// Every input split at every byte position gives the same result.
TEST(StreamParser, SplitAnywhere)
{
    for (const parse_case& c : cases()) {
        // Every cut position re-parses the whole input, so long cases such as the 14999-byte data
        // are left to the Table test.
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
    EXPECT_EQ(sink.chunks, (std::vector<int>{2560, 440}));
}

TEST(StreamParser, ResetAbandonsAHalfTag)
{
    recording_sink sink;
    kelv_stream_parser parser(&sink);
    parser.process(";sgroup;abc", 11);
    // Reset drops the half-read tag, so "hello" afterwards is plain text and the state is back to
    // state_text.
    parser.reset();
    parser.process("hello", 5);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"T:hello"}));
    EXPECT_EQ(parser.state(), int(kelv_stream_parser::state_text));
}


// A read full of stray semicolons logs its text once, not once per semicolon: one read
// of 10,000 bytes must not put megabytes into the log.
TEST(StreamParser, StraySemicolonsLogTheReadOnce)
{
    // mkdtemp rewrites the XXXXXX in place, so dir_template holds the created path for the later
    // rmdir.
    char dir_template[] = "/tmp/tessel-parser-log-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    std::string log_path = std::string(dir_template) + "/log.txt";
    // The global level is saved and put back after parsing, so later tests see it unchanged.
    int saved_level = kelv_debug_level;
    kelv_debug_level = 3;
    ASSERT_EQ(kelv_client_open_debug_logfile(log_path.c_str()), 1);

    std::string read;
    // 5000 repeats of ";x" make one 10,000-byte read.
    for (int i = 0; i < 5000; i++)
        read += ";x";
    recording_sink sink;
    kelv_stream_parser parser(&sink);
    parser.process(read.data(), int(read.size()));
    parser.process(";y;z", 4);
    kelv_client_debug_logfile_close();
    kelv_debug_level = saved_level;

    std::ifstream in(log_path, std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(log_path.c_str());
    rmdir(dir_template);
    auto count = [&log](const std::string& what) {
        size_t n = 0;
        // Searching again from at + 1 also counts matches that overlap.
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            n++;
        return n;
    };
    // Two process calls give two logged reads. The first is expected as the first 5999 bytes of
    // the 10,000-byte read, and 5002 warnings means 5000 from that read plus 2 from ";y;z".
    EXPECT_EQ(count("Current string data ->"), 2u);
    EXPECT_EQ(count("Current string data ->" + read.substr(0, 5999) + "<-\n"), 1u);
    EXPECT_EQ(count("Current string data ->;y;z<-\n"), 1u);
    EXPECT_EQ(count("Warning in kelv_mw::process_socket_data(), semicolon found?\n"), 5002u);
    // Stray semicolons are not tags, so both reads pass through whole as one merged text event.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"T:" + read + ";y;z"}));
}
