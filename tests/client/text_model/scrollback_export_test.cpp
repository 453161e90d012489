// Saving the scroll-back: HTML with one span per run of one colour, plain text byte for
// byte, and a save that fails reported as failed with any earlier file left alone.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/text_model/ansi_parser.h"
#include "client/text_model/scrollback_export.h"
#include "tests/core/test_files.h"

namespace
{
// Latin-1 bytes as UTF-8, as the HTML's charset wants them.
std::string latin1_to_utf8(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        if (c < 0x80)
            out += (char)c;
        else
        {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        }
    return out;
}

std::string unescape(std::string s)
{
    for (auto [from, to] : {std::pair<const char*, const char*>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1))
            s.replace(p, strlen(from), to);
    return s;
}

class export_test : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/scrollback_export.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        kelv_select_ansi_scheme(0);
    }
    void TearDown() override { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

    // A session: colours, a link, a run of 7000 characters in one colour, markup
    // characters and bytes above 127; the last run is still pending.
    void fill(kelv_ansi_parser& d)
    {
        const std::string esc = "\x1b[";
        std::string server = "plain start\r\n" + esc + "1m" + esc + "31m" + "a<b & c>" + esc + "0m\n" +
                             "See http://localhost/maps?ts for maps\n" + esc + "2m" + "dim text\n" + esc + "0m" +
                             esc + "32m" + std::string(7000, 'g') + "\n" + esc + "36m" + "tab\there\n";
        d.display_socket_data(server.data(), (int)server.size());
        d.add_text("Gr\xfc\xdf" "e aus M\xfcnchen\n");
        d.set_ansi_colour(1, 0x33);
        d.add_text("still pending");
    }
    // What the display holds after the parser, run by run (the pending run closed).
    std::vector<std::string> runs(kelv_ansi_parser& d)
    {
        d.render.flush_if_pending();
        std::vector<std::string> out;
        for (size_t i = 0; i < d.render.node_count(); i++)
        {
            kelv_render_list r = d.render.node(i);
            out.emplace_back(r.text, r.length);
        }
        return out;
    }
    std::string dir;
};

TEST(scrollback_export_classes, colour_codes_and_attributes_name_the_classes)
{
    const struct
    {
        int code, attributes;
        const char* name;
    } cases[] = {
        {0, 0, "white"},        {0x37, 4, "bwhite"},   {0, 8, "dwhite"},     {0x31, 4, "bred"},
        {0x31, 4 | 8, "bred"},  {0x32, 0, "green"},    {0x33, 8, "dyellow"}, {0x34, 2, "blue"},
        {0x35, 16, "purple"},   {0x36, 4, "bcyan"},    {0x30, 0, "bogus"},   {0x38, 4, "bogus"},
        {-1, 0, "bogus"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(render_get_html_color(c.code, c.attributes), c.name) << c.code << " " << c.attributes;
}

TEST_F(export_test, html_has_one_span_per_run_and_every_character)
{
    kelv_ansi_parser d;
    fill(d);
    std::string path = dir + "/log.html";
    ASSERT_EQ(kelv_save_logfile(d, path.c_str(), 0), 1);
    std::string html = read_file(path);

    std::vector<std::string> expected = runs(d);
    ASSERT_GE(expected.size(), 6u);
    std::regex span("<span class=\"([a-z]+)\">([^<]*)</span>");
    std::vector<std::string> found, classes;
    for (std::sregex_iterator it(html.begin(), html.end(), span), end; it != end; ++it)
    {
        classes.push_back((*it)[1]);
        found.push_back(unescape((*it)[2]));
    }
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(found[i], latin1_to_utf8(expected[i])) << "run " << i;
    EXPECT_NE(html.find("<span class=\"bred\">a&lt;b &amp; c&gt;</span>"), std::string::npos);
    EXPECT_NE(html.find(std::string(7000, 'g')), std::string::npos);
    EXPECT_NE(html.find("\">still pending</span>"), std::string::npos);
    EXPECT_EQ(std::count(classes.begin(), classes.end(), "bogus"), 0);

    // Header lines: each class name padded to nine characters, default scheme colours.
    EXPECT_NE(html.find("\n.red     {color:"), std::string::npos);
    EXPECT_NE(html.find("\n.dwhite  {color:"), std::string::npos);
    EXPECT_NE(html.find("\n.bpurple {color:"), std::string::npos);
    EXPECT_EQ(html.rfind("\n</tt></pre></body>\n</html>\n"), html.size() - 28);

    std::string errors = dir + "/xmllint.txt";
    EXPECT_EQ(system(("xmllint --html --noout '" + path + "' 2>'" + errors + "'").c_str()), 0);
    EXPECT_EQ(read_file(errors), "");
}

TEST_F(export_test, html_header_keeps_the_default_colours_whatever_the_scheme)
{
    kelv_ansi_parser d;
    std::string a = dir + "/a.html", b = dir + "/b.html";
    ASSERT_EQ(kelv_save_logfile(d, a.c_str(), 0), 1);
    kelv_select_ansi_scheme(2);
    ASSERT_EQ(kelv_save_logfile(d, b.c_str(), 0), 1);
    kelv_select_ansi_scheme(0);
    auto styles = [](const std::string& html) { return html.substr(html.find("<style"), html.find("</style>")); };
    EXPECT_EQ(styles(read_file(a)), styles(read_file(b)));
    // No runs: the header and the footer only.
    std::string html = read_file(a);
    EXPECT_EQ(html.find("<span"), std::string::npos);
    EXPECT_EQ(html.find("<!DOCTYPE HTML PUBLIC"), 0u);
}

TEST_F(export_test, plain_text_is_the_parsed_text_byte_for_byte)
{
    kelv_ansi_parser d;
    fill(d);
    std::string path = dir + "/log.txt";
    ASSERT_EQ(kelv_save_logfile(d, path.c_str(), 1), 1);
    std::string all;
    for (const std::string& r : runs(d))
        all += r;
    EXPECT_EQ(read_file(path), all);
    EXPECT_NE(all.find(std::string(7000, 'g')), std::string::npos);

    kelv_ansi_parser empty;
    ASSERT_EQ(kelv_save_logfile(empty, path.c_str(), 1), 1);
    EXPECT_EQ(read_file(path), "");
}

// One session written out by hand: the colours and attributes leave no trace, the
// server's line feeds stay (a carriage return does not), markup is not escaped and the
// program's 8-bit text is kept as it is.
TEST_F(export_test, plain_text_of_a_short_session)
{
    kelv_ansi_parser d;
    const std::string esc = "\x1b[";
    std::string server = "Welcome to Morvane\r\n" + esc + "1m" + esc + "31m" + "a<b & c>" + esc + "0m done\n" + esc + "2m" +
                         "dim" + esc + "0m\n" + esc + "36m" + "tab\there\n";
    d.display_socket_data(server.data(), (int)server.size());
    d.add_text("Gr\xfc\xdf" "e\n");
    d.set_ansi_colour(1, 0x33);
    d.add_text("still pending");
    std::string path = dir + "/short.txt";
    ASSERT_EQ(kelv_save_logfile(d, path.c_str(), 1), 1);
    EXPECT_EQ(read_file(path), "Welcome to Morvane\na<b & c> done\ndim\ntab\there\nGr\xfc\xdf" "e\nstill pending");
}

TEST_F(export_test, a_failed_save_says_so_and_leaves_the_earlier_file)
{
    kelv_ansi_parser d;
    fill(d);
    // A device that takes no bytes.
    EXPECT_EQ(kelv_save_logfile(d, "/dev/full", 1), -1);
    EXPECT_EQ(kelv_save_logfile(d, "/dev/full", 0), -1);
    EXPECT_EQ(access("/dev/full.tmp", F_OK), -1);
    // A folder that does not exist.
    EXPECT_EQ(kelv_save_logfile(d, (dir + "/missing/log.txt").c_str(), 1), 0);

    // A disk that fills up half-way: the earlier file stays whole.
    std::string path = dir + "/log.txt";
    write_file(path, "earlier log\n");
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 4096;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int text_result = kelv_save_logfile(d, path.c_str(), 1);
    int html_result = kelv_save_logfile(d, path.c_str(), 0);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(text_result, -1);
    EXPECT_EQ(html_result, -1);
    EXPECT_EQ(read_file(path), "earlier log\n");
    EXPECT_EQ(folder_entries(dir), std::vector<std::string>{"log.txt"}) << "no temporary file left";
}

TEST_F(export_test, a_link_to_a_file_is_kept_and_the_file_replaced)
{
    kelv_ansi_parser d;
    d.add_text("hello\n");
    std::string target = dir + "/real.txt", link = dir + "/link.txt";
    write_file(target, "old");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(kelv_save_logfile(d, link.c_str(), 1), 1);
    char buf[256];
    EXPECT_GT(readlink(link.c_str(), buf, sizeof buf), 0);
    EXPECT_EQ(read_file(target), "hello\n");
}

// Saving over a log harms nothing else of the player's: a file or a link of the
// temporary name is left as it was, and a private log stays private.
TEST_F(export_test, a_save_keeps_the_mode_and_leaves_temporary_names_alone)
{
    kelv_ansi_parser d;
    d.add_text("hello\n");
    std::string path = dir + "/log.txt", victim = dir + "/victim.txt";
    write_file(path, "earlier log\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    write_file(victim, "precious\n");
    ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
    ASSERT_EQ(kelv_save_logfile(d, path.c_str(), 1), 1);
    EXPECT_EQ(read_file(path), "hello\n");
    EXPECT_EQ(read_file(victim), "precious\n");
    struct stat st;
    ASSERT_EQ(lstat((path + ".tmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was not renamed into the log's name";
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_EQ(unlink((path + ".tmp").c_str()), 0);
    write_file(path + ".tmp", "the player's own\n");
    ASSERT_EQ(kelv_save_logfile(d, path.c_str(), 0), 1);
    EXPECT_EQ(read_file(path + ".tmp"), "the player's own\n");
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"log.txt", "log.txt.tmp", "victim.txt"}));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}
} // namespace
