#include "core/xml.h"
#include "core/debug_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// In-memory ends of the reader and the writer, so a test can see every byte.
class string_reader : public kelv_xml_reader
{
public:
    explicit string_reader(std::string text) : data(std::move(text)) {}
    int read_byte() override { return pos < data.size() ? (unsigned char)data[pos++] : -1; }
    std::string rest() const { return data.substr(pos); }

private:
    std::string data;
    size_t pos = 0;
};

class string_writer : public kelv_xml_writer
{
public:
    // Accepts `room` characters, then fails every write (a full disk).
    explicit string_writer(size_t room = std::string::npos) : room(room) {}
    int write_raw(const char* text) override
    {
        size_t n = strlen(text);
        if (out.size() + n > room)
            return -1;
        out += text;
        return (int)n;
    }
    std::string out;

private:
    size_t room;
};

std::string temp_path(const char* name)
{
    char dir[] = "/tmp/tessel-xml-test-XXXXXX";
    const char* d = mkdtemp(dir);
    return d ? std::string(d) + "/" + name : std::string();
}

std::string read_whole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Walks a document the way the configuration store does: every element that reads as
// text is recorded under its path; elements that hold elements are descended into.
// Values that fail to read are recorded as "!fail".
void walk(kelv_xml_reader& r, const std::string& path, std::map<std::string, std::string>& out, int depth = 0)
{
    char name[kelv_xml_max_tag];
    for (;;)
    {
        if (!r.read_tag(name, sizeof(name)))
        {
            // At the top a stray closing tag does not end the file.
            if (depth == 0 && !r.end_of_input())
                continue;
            break;
        }
        std::string child = path + "/" + name;
        if (name[0] == 'c' && depth < 20)  // containers are named c...
            walk(r, child, out, depth + 1);
        else
        {
            char value[4096];
            out[child] = r.read_data(value, sizeof(value)) ? value : "!fail";
        }
    }
}

bool cannot_carry(int byte)
{
    return (byte >= 1 && byte <= 8) || byte == 11 || byte == 12 || (byte >= 14 && byte <= 31);
}

bool xmllint_accepts(const std::string& path)
{
    std::string cmd = "xmllint --noout '" + path + "' 2>/dev/null";
    return system(cmd.c_str()) == 0;
}

TEST(XmlWriter, LayoutOfADocument)
{
    string_writer w;
    EXPECT_EQ(1, w.write_xml_header());
    EXPECT_EQ(1, w.write_tag("system_config_list", 1, nullptr));
    EXPECT_EQ(1, w.write_int_element("font_size", 12, nullptr));
    EXPECT_EQ(1, w.write_string_element("name", "a<b&c>", nullptr));
    EXPECT_EQ(1, w.write_tag("inner", 1, "kind=\"x\""));
    EXPECT_EQ(1, w.write_int_element("x", -5, nullptr));
    EXPECT_EQ(1, w.end_tag("inner", 1));
    EXPECT_EQ(1, w.end_current_tag(1));
    EXPECT_EQ(0, w.get_depth());
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
              "<system_config_list>\n"
              "  <font_size>12</font_size>\n"
              "  <name>a&lt;b&amp;c&gt;</name>\n"
              "  <inner kind=\"x\">\n"
              "    <x>-5</x>\n"
              "  </inner>\n"
              "</system_config_list>\n",
              w.out);
}

TEST(XmlWriter, EscapesEveryByteAsXmlCanCarryIt)
{
    struct
    {
        const char* text;
        const char* written;
    } cases[] = {
        {"a<b&c", "a&lt;b&amp;c"},
        {"tab\there", "tab&#9;here"},
        {"two\r\nlines", "two&#13;&#10;lines"},
        {"caf\xe9", "caf&#233;"},
        {"\x7f\x80\xff", "&#127;&#128;&#255;"},
        {"bell\x07 esc\x1b", "bell? esc?"},
        {"plain ~!\"'", "plain ~!\"'"},
    };
    for (const auto& c : cases)
    {
        string_writer w;
        EXPECT_EQ(1, w.write_string(c.text));
        EXPECT_EQ(c.written, w.out) << c.text;
    }
}

// Every byte 1..255 written by our writer comes back from our reader, except the bytes
// XML cannot carry, which come back as '?'; and a real XML parser accepts the file.
TEST(XmlRoundTrip, EveryByteThroughAFile)
{
    std::string path = temp_path("bytes.cfg");
    ASSERT_FALSE(path.empty());
    std::string all;
    for (int b = 1; b <= 255; b++)
        all += (char)b;

    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    {
        kelv_xml_file_writer w(f);
        w.write_xml_header();
        w.write_tag("c_bytes", 1, nullptr);
        for (int b = 1; b <= 255; b++)
        {
            std::string text = std::string("<") + (char)b + ">";
            w.write_string_element(("v" + std::to_string(b)).c_str(), text.c_str(), nullptr);
        }
        w.write_string_element("all", all.c_str(), nullptr);
        w.end_current_tag(1);
        EXPECT_EQ(1, w.finish());
    }
    fclose(f);

    EXPECT_TRUE(xmllint_accepts(path)) << read_whole(path);

    f = fopen(path.c_str(), "r");
    ASSERT_NE(nullptr, f);
    char line[10000];
    ASSERT_NE(nullptr, fgets(line, sizeof(line), f));
    EXPECT_EQ(1, kelv_xml_reader::check_xml_header_string(line));
    std::map<std::string, std::string> got;
    {
        kelv_xml_file_reader r(f);
        walk(r, "", got);
        EXPECT_EQ(0, r.problem_count());
        EXPECT_EQ(0, r.open_tag_count());
    }
    fclose(f);

    std::string expected_all;
    for (int b = 1; b <= 255; b++)
    {
        char back = cannot_carry(b) ? '?' : (char)b;
        expected_all += back;
        EXPECT_EQ(std::string("<") + back + ">", got["/c_bytes/v" + std::to_string(b)]) << "byte " << b;
    }
    EXPECT_EQ(expected_all, got["/c_bytes/all"]);
    EXPECT_EQ(256u, got.size());
}

TEST(XmlRoundTrip, CdataBytes)
{
    std::string bytes;
    for (int i = 0; i < 70; i++)
        bytes += (char)(i * 37);
    string_writer w;
    w.write_tag("blob", 1, nullptr);
    EXPECT_EQ(1, w.write_cdata(bytes.data(), (int)bytes.size()));
    w.end_current_tag(1);
    w.write_int_element("after", 3, nullptr);

    string_reader r(w.out);
    char name[100];
    ASSERT_EQ(1, r.read_tag(name, sizeof(name)));
    char back[200];
    ASSERT_EQ(70, r.read_cdata(back, sizeof(back)));
    EXPECT_EQ(bytes, std::string(back, 70));
    EXPECT_EQ(0, r.open_tag_count());
    ASSERT_EQ(1, r.read_tag(name, sizeof(name)));
    EXPECT_STREQ("after", name);
    int v = 0;
    EXPECT_EQ(1, r.read_data(&v));
    EXPECT_EQ(3, v);
}

// A write that does not reach the output makes the writer report failure from then on.
TEST(XmlWriter, WriteFailuresReachTheCaller)
{
    string_writer w(40);
    EXPECT_EQ(1, w.write_tag("c_list", 1, nullptr));
    EXPECT_EQ(1, w.write_int_element("a", 1, nullptr));
    EXPECT_EQ(0, w.write_string_element("name", "this does not fit any more", nullptr));
    EXPECT_TRUE(w.has_failed());
    EXPECT_EQ(0, w.write_int_element("b", 2, nullptr));
    EXPECT_EQ(0, w.end_current_tag(1));

    // A full disk shows when the buffered bytes are pushed out.
    FILE* f = fopen("/dev/full", "w");
    ASSERT_NE(nullptr, f);
    kelv_xml_file_writer fw(f);
    EXPECT_EQ(1, fw.write_xml_header());
    EXPECT_EQ(0, fw.finish());
    EXPECT_EQ(0, fw.write_newline());
    fclose(f);

    kelv_xml_file_writer none(nullptr);
    EXPECT_EQ(0, none.write_xml_header());
}

TEST(XmlWriter, RefusedCalls)
{
    string_writer w;
    EXPECT_EQ(0, w.write_tag(nullptr, 1, nullptr));
    EXPECT_EQ(0, w.write_string(nullptr));
    EXPECT_EQ("", w.out);
    EXPECT_EQ(1, w.end_current_tag(0));  // nothing open: logged, a stand-in name written
    EXPECT_EQ("</_BOGUS_ENDING_TAG_>\n", w.out);
    w.out.clear();
    w.write_tag("a", 0, nullptr);
    EXPECT_EQ(1, w.end_tag("b", 0));  // wrong name: logged, the open one is closed anyway
    EXPECT_EQ("<a></a>\n", w.out);
    EXPECT_FALSE(w.has_failed());
}

TEST(XmlReader, IntegerValues)
{
    struct
    {
        const char* text;
        int ok;
        int value;
    } cases[] = {
        {"12", 1, 12},
        {"-5", 1, -5},
        {"0", 1, 0},
        {"2147483647", 1, 2147483647},
        {"x12", 0, 99},
        {"", 0, 99},
        {"4294967297", 0, 99},
        {"99999999999999999999", 0, 99},
        {"1\t2", 0, 99},
    };
    for (const auto& c : cases)
    {
        string_reader r(std::string("<c><n>") + c.text + "</n><m>7</m></c>");
        char name[100];
        ASSERT_EQ(1, r.read_tag(name, sizeof(name)));
        ASSERT_EQ(1, r.read_tag(name, sizeof(name)));
        int v = 99;
        EXPECT_EQ(c.ok, r.read_data(&v)) << c.text;
        EXPECT_EQ(c.value, v) << c.text;
        // Either way the element was consumed whole: the sibling reads next.
        ASSERT_EQ(1, r.read_tag(name, sizeof(name))) << c.text;
        EXPECT_STREQ("m", name);
        EXPECT_EQ(1, r.read_data(&v));
        EXPECT_EQ(7, v);
        EXPECT_EQ(0, r.read_tag(name, sizeof(name)));
        EXPECT_STREQ("/c", name);
        EXPECT_EQ(0, r.open_tag_count());
    }
    // A long run of digits is cut, never taken as the number its first digits make.
    string_reader r("<n>" + std::string(150, '1') + "</n>");
    char name[100];
    ASSERT_EQ(1, r.read_tag(name, sizeof(name)));
    int v = 99;
    EXPECT_EQ(0, r.read_data(&v));
    EXPECT_EQ(99, v);
}

// Bad input: each document is walked like a configuration file; the walk must end,
// report the problem, and keep what can be kept.
TEST(XmlReader, BadInputIsReportedAndTheWalkGoesOn)
{
    struct
    {
        const char* what;
        std::string doc;
        std::map<std::string, std::string> values;
        bool problem;
    } cases[] = {
        {"clean", "<c><a>1</a><b>2</b></c>", {{"/c/a", "1"}, {"/c/b", "2"}}, false},
        {"raw tab in a value", "<c><a>1</a><b>x\ty</b><d>3</d></c>", {{"/c/a", "1"}, {"/c/b", "!fail"}, {"/c/d", "3"}}, true},
        {"latin-1 byte in a value", "<c><b>caf\xe9</b><d>3</d></c>", {{"/c/b", "!fail"}, {"/c/d", "3"}}, true},
        {"line break in a value", "<c><b>x\ny</b><d>3</d></c>", {{"/c/b", "!fail"}, {"/c/d", "3"}}, true},
        {"wrong closing name", "<c><a>1</b><d>3</d></c>", {{"/c/a", "1"}, {"/c/d", "3"}}, true},
        {"unknown entity", "<c><a>x&nbsp;y&amp;</a></c>", {{"/c/a", "x&nbsp;y&"}}, true},
        {"reference outside 8 bits", "<c><a>&#8364;&#0;&#x41;</a></c>", {{"/c/a", "&#8364;&#0;A"}}, true},
        {"element holding elements", "<c><a>t<x>1</x>u</a><d>3</d></c>", {{"/c/a", "!fail"}, {"/c/d", "3"}}, true},
        {"stray closing bracket", "<c><a>1>2</a><d>3</d></c>", {{"/c/a", "1"}, {"/c/d", "3"}}, true},
        {"more closing than opening tags", "<c><a>1</a></c></c></zz><c><d>3</d></c>", {{"/c/a", "1"}, {"/c/d", "3"}}, true},
        {"truncated in a value", "<c><a>1</a><b>23", {{"/c/a", "1"}, {"/c/b", "!fail"}}, true},
        {"truncated in a tag", "<c><a>1</a><b", {{"/c/a", "1"}}, true},
        {"truncated after an opening tag", "<c><a>1</a>", {{"/c/a", "1"}}, true},
        {"comments and empty elements", "<c><!-- note --><a/><b>2</b><c2/></c>", {{"/c/a", ""}, {"/c/b", "2"}}, false},
        {"comments holding markup", "<c><!-- <a>9</a> -> --><a>1</a><!----></c>", {{"/c/a", "1"}}, false},
        {"long comment", "<c><!--" + std::string(5000, '-') + "x\xe9--><a>1</a></c>", {{"/c/a", "1"}}, false},
        {"unterminated comment", "<c><a>1</a><!-- <b>2</b></c>", {{"/c/a", "1"}}, true},
    };
    for (const auto& c : cases)
    {
        string_reader r(c.doc);
        std::map<std::string, std::string> got;
        walk(r, "", got);
        EXPECT_EQ(c.values, got) << c.what;
        EXPECT_EQ(c.problem, r.problem_count() > 0) << c.what;
    }
}

TEST(XmlReader, OverlongNames)
{
    std::string name(1500, 'n');
    string_reader r("<" + name + "><a>1</a></" + name + "><b>2</b>");
    char tag[2000];
    ASSERT_EQ(1, r.read_tag(tag, sizeof(tag)));
    EXPECT_EQ(std::string(999, 'n'), tag);
    EXPECT_GT(r.problem_count(), 0);
    char value[10];
    ASSERT_EQ(1, r.read_tag(tag, sizeof(tag)));
    EXPECT_EQ(1, r.read_data(value, sizeof(value)));
    EXPECT_EQ(0, r.read_tag(tag, sizeof(tag)));  // the long closing tag matches its cut opening
    EXPECT_EQ(0, r.open_tag_count());
    ASSERT_EQ(1, r.read_tag(tag, sizeof(tag)));
    EXPECT_STREQ("b", tag);

    // A caller's small buffer cuts the name it sees, not the one on the stack.
    string_reader r2("<abcdefgh>1</abcdefgh>");
    char small[4];
    ASSERT_EQ(1, r2.read_tag(small, sizeof(small)));
    EXPECT_STREQ("abc", small);
    EXPECT_EQ(1, r2.read_data(value, sizeof(value)));
    EXPECT_EQ(0, r2.open_tag_count());

    // A value longer than the caller's buffer is cut and reported; numeric references
    // count as the one byte they stand for.
    string_reader r3("<a>&#233;&#233;&#233;&#233;</a><b>abcdefghijk</b>");
    ASSERT_EQ(1, r3.read_tag(tag, sizeof(tag)));
    EXPECT_EQ(1, r3.read_data(value, 5));
    EXPECT_STREQ("\xe9\xe9\xe9\xe9", value);
    EXPECT_EQ(0, r3.problem_count());
    ASSERT_EQ(1, r3.read_tag(tag, sizeof(tag)));
    EXPECT_EQ(1, r3.read_data(value, 5));
    EXPECT_STREQ("abcd", value);
    EXPECT_EQ(1, r3.problem_count());
}

// Cutting a valid file anywhere before its end is reported and never loops or crashes.
TEST(XmlReader, TruncatedAtEveryByte)
{
    string_writer w;
    w.write_tag("c_list", 1, nullptr);
    w.write_string_element("name", "K\xe9l & <x>", nullptr);
    w.write_tag("c_inner", 1, nullptr);
    w.write_int_element("n", 42, nullptr);
    w.end_current_tag(1);
    w.write_int_element("m", 7, nullptr);
    w.end_current_tag(1);
    std::string doc = w.out;
    size_t last = doc.rfind('>');
    for (size_t len = 0; len <= doc.size(); len++)
    {
        string_reader r(doc.substr(0, len));
        std::map<std::string, std::string> got;
        walk(r, "", got);
        if (len >= 1 && len <= last)
            EXPECT_GT(r.problem_count(), 0) << "cut at " << len;
        else
            EXPECT_EQ(0, r.problem_count()) << "cut at " << len;
    }
}

TEST(XmlReader, SkipDataStopsAfterItsElement)
{
    string_reader r("<c><skip><x>1</x><!-- <y> --><y><z>2</z></y><e/></skip><keep>3</keep></c>");
    char tag[100];
    ASSERT_EQ(1, r.read_tag(tag, sizeof(tag)));
    ASSERT_EQ(1, r.read_tag(tag, sizeof(tag)));
    EXPECT_STREQ("skip", tag);
    EXPECT_EQ(1, r.skip_data());
    EXPECT_EQ(1, r.open_tag_count());
    ASSERT_EQ(1, r.read_tag(tag, sizeof(tag)));
    EXPECT_STREQ("keep", tag);
    char value[10];
    EXPECT_EQ(1, r.read_data(value, sizeof(value)));
    EXPECT_STREQ("3", value);
    EXPECT_EQ(0, r.read_tag(tag, sizeof(tag)));
    EXPECT_STREQ("/c", tag);

    string_reader none("<a>1</a>");
    EXPECT_EQ(0, none.skip_data());
    EXPECT_STREQ("<a>1</a>", none.rest().c_str());
}

TEST(XmlReader, RefusedArguments)
{
    string_reader r("<a>1</a>");
    char buf[10];
    EXPECT_EQ(0, r.read_tag(nullptr, 10));
    EXPECT_EQ(0, r.read_tag(buf, 0));
    EXPECT_EQ(0, r.read_data(nullptr, 10));
    EXPECT_EQ(0, r.read_data((int*)nullptr));
    EXPECT_EQ(0, r.read_block(nullptr, 10, 0));
    EXPECT_EQ(0, r.read_cdata(buf, 0));
    EXPECT_EQ("<a>1</a>", r.rest());
}

TEST(XmlReader, DeclarationLine)
{
    struct
    {
        const char* line;
        int ok;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 1},
        {"<?xml encoding=\"ISO-8859-1\" version=\"1.0\"?>", 1},
        {"<?XML version = \"1.0\"  encoding= \"x\" ?>", 1},
        {"<?xml version=\"1.0\"?>", 0},
        {"<?xml encoding=\"x\"?>", 0},
        {"<?xml ?>", 0},
        {"<xml version=\"1.0\" encoding=\"x\"?>", 0},
        {"<?xml version \"1.0\" encoding=\"x\"?>", 0},
        {"<?xml version=1.0 encoding=\"x\"?>", 0},
        {"<?xml version=\"1.0 encoding=x?>", 0},
        {"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"x\"?>", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ok, kelv_xml_reader::check_xml_header_string(c.line)) << c.line;
    EXPECT_EQ(0, kelv_xml_reader::check_xml_header_string(nullptr));
}

// The messages land in the debug log, naming the problem.
TEST(XmlReader, ProblemsReachTheLog)
{
    std::string path = temp_path("debug.log");
    ASSERT_FALSE(path.empty());
    kelv_client_debug_logfile_close();
    ASSERT_EQ(1, kelv_client_open_debug_logfile(path.c_str()));
    int old_level = kelv_debug_level;
    kelv_debug_level = 3;
    {
        string_reader r("<c><a>1</b></c>");
        std::map<std::string, std::string> got;
        walk(r, "", got);
    }
    kelv_debug_level = old_level;
    kelv_client_debug_logfile_close();
    std::string log = read_whole(path);
    EXPECT_NE(std::string::npos,
              log.find("Warning in kelv_xml_reader::pop_stack_entry() - popped tag 'b' did not match expected tag 'a'.\n"))
        << log;
}

}  // namespace

// Elements nest at most 64 deep. A deeper document is refused as malformed wherever the
// reader meets the 65th level (reading tags, skipping, or a value holding elements), and
// its input is passed over to the end, so a file of nothing but "<a>" costs neither
// memory nor an endless walk.
TEST(XmlReader, NestingDeeperThan64IsRefused)
{
    auto nested = [](int levels, const std::string& inner) {
        std::string doc;
        for (int i = 0; i < levels; i++)
            doc += "<c" + std::to_string(i) + ">";
        doc += inner;
        for (int i = levels - 1; i >= 0; i--)
            doc += "</c" + std::to_string(i) + ">";
        return doc + "<after>1</after>";
    };
    {
        // 64 levels, the innermost holding a value: read whole.
        string_reader r(nested(63, "<leaf>v</leaf>"));
        char name[kelv_xml_max_tag];
        char value[100];
        for (int i = 0; i < 63; i++)
            ASSERT_EQ(1, r.read_tag(name, sizeof(name))) << i;
        ASSERT_EQ(1, r.read_tag(name, sizeof(name)));
        EXPECT_STREQ(name, "leaf");
        EXPECT_EQ(64, r.open_tag_count());
        ASSERT_EQ(1, r.read_data(value, sizeof(value)));
        EXPECT_STREQ(value, "v");
        for (int i = 0; i < 63; i++)
            ASSERT_EQ(0, r.read_tag(name, sizeof(name))) << i;
        ASSERT_EQ(1, r.read_tag(name, sizeof(name)));
        ASSERT_EQ(1, r.read_data(value, sizeof(value)));
        EXPECT_STREQ(value, "1");
        EXPECT_EQ(0, r.problem_count());
    }
    struct
    {
        const char* how;
        int reads;  // read_tag calls before the one that meets level 65
        int then;   // 0 read_tag, 1 skip_data, 2 read_data
    } ways[] = {{"reading tags", 64, 0}, {"skipping", 1, 1}, {"reading a value", 64, 2}};
    for (const auto& w : ways)
    {
        SCOPED_TRACE(w.how);
        string_reader r(nested(66, "x"));
        char name[kelv_xml_max_tag];
        for (int i = 0; i < w.reads; i++)
            ASSERT_EQ(1, r.read_tag(name, sizeof(name))) << i;
        char value[100];
        if (w.then == 0)
            EXPECT_EQ(0, r.read_tag(name, sizeof(name)));
        else if (w.then == 1)
            EXPECT_EQ(0, r.skip_data());
        else
            EXPECT_EQ(0, r.read_data(value, sizeof(value)));
        EXPECT_GT(r.problem_count(), 0);
        EXPECT_TRUE(r.end_of_input());
        EXPECT_EQ(r.rest(), "") << "the input is passed over to its end";
        EXPECT_LE(r.open_tag_count(), 64);
        EXPECT_EQ(0, r.read_tag(name, sizeof(name))) << "nothing more is read";
    }

    // A 3 MB file of opening tags read the way the configuration store reads its files:
    // the loop ends at the end of the file with the document refused.
    std::string path = temp_path("deep.xml");
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 1000000; i++)
            out << "<a>";
    }
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    kelv_xml_file_reader r(f);
    char name[kelv_xml_max_tag];
    int tags = 0;
    for (int guard = 0; guard < 1000; guard++)
    {
        if (r.read_tag(name, sizeof(name)))
            tags++;
        else if (feof(f) || ferror(f))
            break;
    }
    EXPECT_TRUE(feof(f));
    EXPECT_EQ(tags, 64);
    EXPECT_EQ(r.open_tag_count(), 64);
    EXPECT_GT(r.problem_count(), 0);
    fclose(f);
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}
