// The downloader against real HTTP servers on loopback: python's http.server for ordinary
// files and a scripted peer for the ways a transfer can go wrong.  A download either leaves
// a byte-identical file or fails and leaves none.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <utility>
#include <vector>

#include "net/http_downloader.h"
#include "tests/net/http_test_support.h"

using namespace http_test;

namespace
{
class downloader : public testing::Test
{
protected:
    // Runs once before any test: it fills a www directory under the root returned by setup() and
    // starts the scripted peer over it. The peer logs raw requests to requests.log. If the peer
    // fails to start, the ASSERT only returns from this function.
    static void SetUpTestSuite()
    {
        const std::string& root = setup();
        www = root + "/www";
        std::filesystem::create_directories(www);
        // The big body is kept in memory as well as on disk, so the callback-mode tests can
        // compare received data against it directly.
        big = random_bytes(300001, 7);
        write_file(www + "/big.bin", big);
        write_file(www + "/small.bin", random_bytes(3000, 8));
        write_file(www + "/empty.bin", "");
        // The blank in this name is what request_is_a_plain_get_with_escaped_path expects to see
        // sent as %20.
        write_file(www + "/name with blank.bin", "blank\n");
        peer_log = root + "/requests.log";
        // The peer is allocated with new because it is static and shared by every test;
        // TearDownTestSuite deletes it and resets the pointer.
        peer = new child_server;
        ASSERT_TRUE(start_peer(*peer, www, peer_log));
    }

    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }

    // Builds a path under scratch(); each test passes its own name, so destinations from different
    // cases do not collide.
    std::string destination(const std::string& name) { return scratch() + "/" + name; }

    static std::string www;
    static std::string big;
    static std::string peer_log;
    static child_server* peer;
};

std::string downloader::www;
std::string downloader::big;
std::string downloader::peer_log;
child_server* downloader::peer;

// Returns -1 when set_connection fails, so a setup failure is distinct from a failed download (0)
// and a successful one (1). The idle limit defaults to 60000 ms.
int fetch(int port, const std::string& path, const std::string& dest, int idle_ms = 60000)
{
    kelv_http_downloader d;
    d.set_idle_limit_ms(idle_ms);
    if (!d.set_connection("127.0.0.1", port, 0))
        return -1;
    return d.download("example.test", path.c_str(), dest.c_str());
}

TEST_F(downloader, files_from_http_server_arrive_byte_identical)
{
    child_server server;
    ASSERT_TRUE(start_http_server(server, www));
    const std::pair<const char*, const char*> files[] = {
        {"/big.bin", "big.bin"}, {"/empty.bin", "empty.bin"}, {"/name with blank.bin", "name with blank.bin"}};
    for (const auto& f : files)
    {
        std::string dest = destination(std::string("real-") + f.second);
        EXPECT_EQ(fetch(server.port(), f.first, dest), 1) << f.first;
        ASSERT_TRUE(file_exists(dest)) << f.first;
        // Comparing with EXPECT_TRUE on == keeps gtest from printing both full file contents when
        // they differ.
        EXPECT_TRUE(read_file(dest) == read_file(www + "/" + f.second)) << f.first;
    }
}

// A 404 must return 0 and leave an existing destination with its earlier content. The log text
// between log_mark() and log_since() must name the destination.
TEST_F(downloader, not_found_leaves_existing_destination_untouched)
{
    child_server server;
    ASSERT_TRUE(start_http_server(server, www));
    std::string dest = destination("keep.bin");
    write_file(dest, "previous content");
    long mark = log_mark();
    EXPECT_EQ(fetch(server.port(), "/missing.bin", dest), 0);
    EXPECT_EQ(read_file(dest), "previous content");
    EXPECT_NE(log_since(mark).find("download failed for file '" + dest + "'.  Aborting download."), std::string::npos);
}

struct peer_case
{
    const char* path;
    bool ok;
    const char* logged; // expected in the debug log on failure
};

TEST_F(downloader, scripted_peer_complete_file_or_no_file)
{
    // The successful cases cover the three ways a body can end: Content-Length, chunked encoding
    // and connection close. The /status cases have no file, because they only produce that status.
    const peer_case cases[] = {
        {"/plain/big.bin", true, ""},
        {"/chunked/big.bin", true, ""},
        {"/close/big.bin", true, ""},
        {"/plain/empty.bin", true, ""},
        {"/truncate/big.bin", false, "connection closed before the response was complete."},
        {"/chunk-truncate/big.bin", false, "connection closed before the response was complete."},
        {"/nothing/big.bin", false, "connection closed before the response was complete."},
        {"/reset/big.bin", false, "blocking read failed, unknown file state.  Deleting file."},
        {"/badchunk/big.bin", false, "http data fetch failed."},
        {"/gzipchunked/big.bin", false, "http data fetch failed."},
        {"/stall/big.bin", false, "nothing sent or received for"},
        {"/stall-head/big.bin", false, "nothing sent or received for"},
        {"/status/301", false, "download failed for file"},
        {"/status/500", false, "download failed for file"},
    };
    int n = 0;
    for (const peer_case& c : cases)
    {
        std::string dest = destination("peer-" + std::to_string(n++) + ".bin");
        long mark = log_mark();
        // Only the stalling peers wait out the idle limit; a short one keeps the test quick.
        bool stalls = std::string(c.path).rfind("/stall", 0) == 0;
        // The stall cases get a 1000 ms idle limit; all other cases get 60000 ms.
        int result = fetch(peer->port(), c.path, dest, stalls ? 1000 : 60000);
        EXPECT_EQ(result, c.ok ? 1 : 0) << c.path;
        if (c.ok)
        {
            ASSERT_TRUE(file_exists(dest)) << c.path;
            // Takes the text after the last '/', e.g. "/chunked/big.bin" gives "big.bin", the file
            // to compare against.
            std::string name = std::string(c.path).substr(std::string(c.path).rfind('/') + 1);
            EXPECT_TRUE(read_file(dest) == read_file(www + "/" + name)) << c.path;
        }
        else
        {
            EXPECT_FALSE(file_exists(dest)) << c.path << ": partial file left";
            // On a mismatch the whole log since the mark is printed, to show which failure path
            // was actually taken.
            EXPECT_NE(log_since(mark).find(c.logged), std::string::npos) << c.path << "\n" << log_since(mark);
        }
    }
}

TEST_F(downloader, request_is_a_plain_get_with_escaped_path)
{
    // The log size before the fetch marks where this request's bytes start, so substr(before)
    // holds only the request sent here.
    long before = static_cast<long>(read_file(peer_log).size());
    EXPECT_EQ(fetch(peer->port(), "/plain/name with blank.bin", destination("blank.bin")), 1);
    EXPECT_EQ(read_file(destination("blank.bin")), "blank\n");
    EXPECT_EQ(read_file(peer_log).substr(before),
              "GET /plain/name%20with%20blank.bin HTTP/1.1\r\nHost: example.test\r\nContent-Length: 0\r\n"
              "Accept-Encoding: identity\r\nConnection: close\r\n\r\n");
}

// data accumulates the delivered bytes, and progress records each (so_far, expected) report.
// data_calls counts accepted chunks. A stop_after of 0 or more makes the callback refuse once that
// many chunks were taken; -1 never refuses.
struct collected
{
    std::string data;
    std::vector<std::pair<int, int>> progress;
    int data_calls = 0;
    int stop_after = -1;
};

// With stop_after = 2, the first two calls append and return 1. The third returns 0 without
// appending and without counting.
int collect_data(void* user, const char* bytes, int count)
{
    collected* c = static_cast<collected*>(user);
    if (c->stop_after >= 0 && c->data_calls >= c->stop_after)
        return 0;
    c->data.append(bytes, count);
    c->data_calls++;
    return 1;
}

void collect_progress(void* user, int so_far, int expected)
{
    static_cast<collected*>(user)->progress.emplace_back(so_far, expected);
}

// Passing no destination selects callback mode. The set_connection result is ignored here, unlike
// in fetch.
int fetch_to_callback(int port, const std::string& path, collected& c)
{
    kelv_http_downloader d;
    d.set_data_callback(collect_data, &c);
    d.set_progress_callback(collect_progress, &c);
    d.set_connection("127.0.0.1", port, 0);
    return d.download("example.test", path.c_str());
}

TEST_F(downloader, data_callback_and_progress)
{
    for (const char* mode : {"plain", "chunked", "close"})
    {
        collected c;
        ASSERT_EQ(fetch_to_callback(peer->port(), std::string("/") + mode + "/big.bin", c), 1) << mode;
        EXPECT_TRUE(c.data == big) << mode;
        // Only the plain mode sends a length, so expected is the body size there. For chunked and
        // close the test expects -1.
        int expected = std::string(mode) == "plain" ? static_cast<int>(big.size()) : -1;
        // This requires one initial (0, expected) report plus exactly one report per data
        // callback, with so_far strictly increasing up to the full size.
        ASSERT_EQ(c.progress.size(), static_cast<size_t>(c.data_calls) + 1) << mode;
        EXPECT_EQ(c.progress.front(), std::make_pair(0, expected)) << mode;
        EXPECT_EQ(c.progress.back(), std::make_pair(static_cast<int>(big.size()), expected)) << mode;
        for (size_t i = 1; i < c.progress.size(); i++)
            EXPECT_GT(c.progress[i].first, c.progress[i - 1].first) << mode;
    }
}

TEST_F(downloader, callback_mode_failures)
{
    collected reset;
    // The reset peer delivers part of the body before the error, so some data reached the callback
    // but not all of it.
    EXPECT_EQ(fetch_to_callback(peer->port(), "/reset/big.bin", reset), 0);
    EXPECT_LT(reset.data.size(), big.size());

    collected refused;
    // Refusing the third chunk must make the whole download fail rather than skip that chunk.
    refused.stop_after = 2;
    long mark = log_mark();
    EXPECT_EQ(fetch_to_callback(peer->port(), "/chunked/big.bin", refused), 0);
    EXPECT_NE(log_since(mark).find("http data fetch failed."), std::string::npos);

    collected not_found;
    mark = log_mark();
    EXPECT_EQ(fetch_to_callback(peer->port(), "/status/404", not_found), 0);
    // For a 404, no body bytes may reach the callback.
    EXPECT_TRUE(not_found.data.empty());
    EXPECT_NE(log_since(mark).find("download failed in callback mode."), std::string::npos);
}

// A full disk often shows only when the last buffered bytes are flushed: the destination
// here is a link to /dev/full, where every write fails with ENOSPC, and the body is small
// enough to sit in the stream's buffer until the file is closed.  The download must fail
// and the destination (the link, never the device) must go.
TEST_F(downloader, failed_flush_fails_and_removes_file)
{
    ASSERT_TRUE(file_exists("/dev/full"));
    std::string dest = destination("full-disk.bin");
    ASSERT_EQ(symlink("/dev/full", dest.c_str()), 0);
    long mark = log_mark();
    EXPECT_EQ(fetch(peer->port(), "/plain/small.bin", dest), 0);
    struct stat st;
    // lstat checks the link itself; stat would follow it to /dev/full, which still exists.
    EXPECT_NE(lstat(dest.c_str(), &st), 0) << "destination left behind";
    EXPECT_TRUE(file_exists("/dev/full"));
    std::string logged = log_since(mark);
    EXPECT_NE(logged.find("unable to finish writing file '" + dest + "'"), std::string::npos) << logged;
}

TEST_F(downloader, no_address_no_connection)
{
    kelv_http_downloader unresolved;
    // Names under .invalid never resolve, so set_connection returns 0.
    EXPECT_EQ(unresolved.set_connection("no-such-host.invalid", peer->port(), 0), 0);
    long before = static_cast<long>(read_file(peer_log).size());
    long mark = log_mark();
    EXPECT_EQ(unresolved.download("example.test", "/plain/big.bin", destination("unresolved.bin").c_str()), 0);
    EXPECT_NE(log_since(mark).find("no server address"), std::string::npos);
    // The unchanged peer log shows that no request reached the peer.
    EXPECT_EQ(static_cast<long>(read_file(peer_log).size()), before);
    EXPECT_FALSE(file_exists(destination("unresolved.bin")));

    kelv_http_downloader never_set;
    // Calling download without any set_connection must also fail.
    EXPECT_EQ(never_set.download("example.test", "/plain/big.bin", destination("unset.bin").c_str()), 0);

    // A port nobody listens on: the connect is refused.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads it back. The
    // socket is closed without ever listening, so a later connect to that port is refused.
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int closed_port = ntohs(a.sin_port);
    close(s);
    mark = log_mark();
    EXPECT_EQ(fetch(closed_port, "/plain/big.bin", destination("refused.bin")), 0);
    EXPECT_FALSE(file_exists(destination("refused.bin")));
    EXPECT_NE(log_since(mark).find("connect failed."), std::string::npos);
}

TEST_F(downloader, argument_checks)
{
    kelv_http_downloader d;
    d.set_connection("127.0.0.1", peer->port(), 0);
    long mark = log_mark();
    EXPECT_EQ(d.download(nullptr, "/x", "y"), 0);
    EXPECT_EQ(d.download("h", nullptr, "y"), 0);
    EXPECT_EQ(d.download("h", "/x", nullptr), 0);
    // The two-argument form with no data callback set has neither a destination nor a callback,
    // and must fail.
    EXPECT_EQ(d.download("h", "/x"), 0);
    collected c;
    d.set_data_callback(collect_data, &c);
    // Once a data callback is set, asking for a file destination as well is rejected.
    EXPECT_EQ(d.download("h", "/plain/big.bin", destination("mixed.bin").c_str()), 0);
    std::string logged = log_since(mark);
    for (const char* text : {"NULL host.", "NULL path.", "NULL destination file name.",
                             "NULL destination file name and NULL download data callback.",
                             "attempt to do file based download after setting data callback."})
        EXPECT_NE(logged.find(text), std::string::npos) << text;
    // A null host makes set_connection return 0.
    EXPECT_EQ(kelv_http_downloader().set_connection(nullptr, 80, 0), 0);
}
}  // namespace
