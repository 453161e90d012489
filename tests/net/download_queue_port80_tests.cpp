// The download queue end to end: it always fetches from the web host on port 80, so these
// tests bind port 80 on loopback (root only; elsewhere they skip), each in a network of its
// own or one at a time (see tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/site_settings.h"
#include "net/download_queue.h"
#include "net/network_socket.h"
#include "tests/net/http_test_support.h"

using namespace http_test;

namespace
{
// Gathers callback results from the download worker under one mutex: done in arrival order, and
// percents as one list per request number.
struct completion_log
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> done; // (request number, result)
    std::vector<std::vector<int>> percents;

    // Returns false if fewer than count completions arrived before the timeout; the predicate
    // reads done under the same lock on_done takes.
    bool wait_for(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        // Generous bound so that a broken worker fails the test instead of hanging it.
        return changed.wait_for(hold, std::chrono::seconds(60), [&] { return done.size() >= count; });
    }
};

// What queue_download passes back to the callbacks as user data: the log to write to and the
// request's index.
struct request_tag
{
    completion_log* log;
    int number;
};

// Records (number, result) and wakes any waiter; the lock keeps done consistent with wait_for's
// predicate.
void on_done(void* user, int result)
{
    request_tag* tag = static_cast<request_tag*>(user);
    std::lock_guard<std::mutex> hold(tag->log->lock);
    tag->log->done.emplace_back(tag->number, result);
    tag->log->changed.notify_all();
}

// Indexes percents by request number without a check, so percents must be resized to the request
// count before anything is queued.
void on_percent(void* user, int percent)
{
    request_tag* tag = static_cast<request_tag*>(user);
    std::lock_guard<std::mutex> hold(tag->log->lock);
    tag->log->percents[tag->number].push_back(percent);
}

class download_queue_port80 : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "the download queue always uses port 80, which only root may bind";
        // The web host must resolve to loopback, or the queue's requests would not reach the peer
        // started below.
        struct sockaddr_in web = {};
        if (!kelv_resolve_host_ipv4(TESSEL_WEB_HOST, &web) || ntohl(web.sin_addr.s_addr) != INADDR_LOOPBACK)
            GTEST_SKIP() << "the web host '" TESSEL_WEB_HOST "' is not this machine's loopback address";
        const std::string& root = setup();
        www = root + "/www";
        std::filesystem::create_directories(www);
        // 250000 random bytes (seed 3) make a download long enough for several progress reports;
        // small.bin holds 5000 bytes (seed 4).
        big = random_bytes(250000, 3);
        write_file(www + "/big.bin", big);
        write_file(www + "/small.bin", random_bytes(5000, 4));
        // HOME points at the scratch root, so the configuration directory, and every destination
        // under it, lies inside the test's own directory; it is set up only when none exists yet.
        setenv("HOME", root.c_str(), 1);
        if (!kelv_client_get_config_directory())
        {
            ASSERT_EQ(kelv_client_set_up_config_directory("tessel-queue-test"), 1);
        }
        config = kelv_client_get_config_directory();
        peer_log = root + "/requests.log";
        // The peer serves www on port 80 and writes every request it receives to peer_log, which
        // the tests read to check order and the absence of traffic.
        ASSERT_TRUE(start_peer(peer, www, peer_log, 80)) << "could not start the HTTP peer on port 80";
    }

    std::string www, big, config, peer_log;
    child_server peer;
};

TEST_F(download_queue_port80, requests_complete_in_queue_order_with_callbacks)
{
    completion_log log;
    // A plain body, a chunked one, a 404, and a request with no destination, which is saved under
    // its URL path.
    const char* urls[] = {"plain/big.bin", "chunked/small.bin", "status/404", "close/small.bin"};
    const char* dests[] = {"dl/big.bin", "dl/deeper/small.bin", "dl/missing.bin", nullptr};
    const int count = 4;
    log.percents.resize(count);
    std::vector<request_tag> tags;
    for (int i = 0; i < count; i++)
        tags.push_back({&log, i});
    for (int i = 0; i < count; i++)
        EXPECT_EQ(kelv_download::get_instance()->queue_download(urls[i], on_done, on_percent, &tags[i], dests[i]), 0);
    ASSERT_TRUE(log.wait_for(count));

    // Completions come in queue order; result 0 is success and 1 is failure, here the 404, which
    // leaves no file behind.
    std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {2, 1}, {3, 0}};
    EXPECT_EQ(log.done, expected);
    EXPECT_TRUE(read_file(config + "/dl/big.bin") == big);
    EXPECT_TRUE(read_file(config + "/dl/deeper/small.bin") == read_file(www + "/small.bin"));
    EXPECT_TRUE(read_file(config + "/close/small.bin") == read_file(www + "/small.bin")) << "destination = url";
    EXPECT_FALSE(file_exists(config + "/dl/missing.bin"));

    // Whole percentages, each reported once, rising to 100; none without a known length.
    ASSERT_FALSE(log.percents[0].empty());
    EXPECT_EQ(log.percents[0].back(), 100);
    for (size_t i = 1; i < log.percents[0].size(); i++)
        EXPECT_GT(log.percents[0][i], log.percents[0][i - 1]);
    // The chunked response gives no length, so it reports no percentages at all.
    EXPECT_TRUE(log.percents[1].empty());

    // The server saw the requests in the same order.
    std::string requests = read_file(peer_log);
    // Each URL is searched from just past the previous match, so the log must hold them in queue
    // order.
    size_t at = 0;
    for (const char* url : urls)
    {
        size_t found = requests.find(std::string("GET /") + url + " HTTP/1.1\r\n", at);
        ASSERT_NE(found, std::string::npos) << url;
        at = found + 1;
    }
}

TEST_F(download_queue_port80, unsafe_or_unusable_destinations_fail_without_traffic)
{
    // A plain file named blocker stands where blocker/file.bin needs a folder.
    write_file(config + "/blocker", "a file where a folder should be");
    completion_log log;
    // Two destinations climb out with "..", one is absolute, and one cannot be created; each must
    // complete with result 1.
    const char* dests[] = {"../escape.bin", "/tmp/tessel-absolute.bin", "dl/../../up.bin", "blocker/file.bin"};
    const int count = 4;
    log.percents.resize(count);
    std::vector<request_tag> tags;
    for (int i = 0; i < count; i++)
        tags.push_back({&log, i});
    for (int i = 0; i < count; i++)
        kelv_download::get_instance()->queue_download("plain/small.bin", on_done, on_percent, &tags[i], dests[i]);
    ASSERT_TRUE(log.wait_for(count));
    for (const auto& d : log.done)
        EXPECT_EQ(d.second, 1) << dests[d.first];
    EXPECT_FALSE(file_exists(config + "/../escape.bin"));
    EXPECT_FALSE(file_exists("/tmp/tessel-absolute.bin"));
    EXPECT_FALSE(file_exists(scratch() + "/up.bin"));
    // An empty request log shows that every bad destination was refused before any connection was
    // made.
    EXPECT_EQ(read_file(peer_log), "") << "no request may reach the server";
}
}  // namespace
