// The HTTP message engine driven alone: raw responses and requests fed whole, byte by byte and
// in odd pieces must give the same result; requests and responses come out byte-exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "net/http_data_processor_oline.h"
#include "tests/net/http_test_support.h"

namespace
{
// Callback sink shared by the tests. events spells the callbacks in order, such as "H200C"; body
// gathers delivered data; the last three fields drive the outgoing body.
struct recorder
{
    std::string events; // H<status> head, C complete, X close
    std::string body;
    int data_calls = 0;
    // Makes on_data return 0, which the engine answers by failing (see
    // refused_data_fails_and_later_feeds_fail).
    bool refuse_data = false;
    std::string to_send; // outgoing body offered through the transmit callback
    size_t sent = 0;
    // Most bytes on_transmit hands out per call: the default 1 << 30 sets no practical bound, and
    // 0 hands out nothing yet.
    int transmit_chunk = 1 << 30;
};

// Returning 1 from the callbacks lets the engine go on.
int on_head(kelv_http_data_processor_oline* e, void* u)
{
    static_cast<recorder*>(u)->events += "H" + std::to_string(e->get_status());
    return 1;
}

int on_complete(kelv_http_data_processor_oline*, void* u)
{
    static_cast<recorder*>(u)->events += "C";
    return 1;
}

void on_close(kelv_http_data_processor_oline*, void* u)
{
    static_cast<recorder*>(u)->events += "X";
}

int on_data(kelv_http_data_processor_oline*, void* u, const char* bytes, int count)
{
    recorder* r = static_cast<recorder*>(u);
    if (r->refuse_data)
        return 0;
    r->body.append(bytes, count);
    r->data_calls++;
    return 1;
}

// Copies the next part of to_send, bounded by the room offered, what is left and transmit_chunk.
// Returns -1 once all of to_send has been handed out, and 0 while transmit_chunk is 0.
int on_transmit(kelv_http_data_processor_oline*, void* u, char* buffer, int most)
{
    recorder* r = static_cast<recorder*>(u);
    if (r->sent >= r->to_send.size())
        return -1;
    size_t n = std::min({static_cast<size_t>(most), r->to_send.size() - r->sent, static_cast<size_t>(r->transmit_chunk)});
    std::memcpy(buffer, r->to_send.data() + r->sent, n);
    r->sent += n;
    return static_cast<int>(n);
}

// Every callback receives r as its user data; tests that skip wire leave the engine with no
// callbacks.
void wire(kelv_http_data_processor_oline& e, recorder& r)
{
    e.set_user_data(&r);
    e.set_message_received_callback(on_head);
    e.set_message_complete_callback(on_complete);
    e.set_close_callback(on_close);
    e.set_data_callback(on_data);
    e.set_transmit_callback(on_transmit);
}

// Reads pending output in 100-byte pieces until get_tx_data returns 0 or -1. Used to capture
// requests and to clear a request before a response is fed.
std::string drain(kelv_http_data_processor_oline& e)
{
    std::string out;
    char buffer[100];
    int n;
    while ((n = e.get_tx_data(buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    return out;
}

// What is compared between feeding patterns; failed joins a negative feed return and is_failed.
struct outcome
{
    std::string events;
    std::string body;
    bool failed;
    int status;
    bool operator==(const outcome& o) const
    {
        return events == o.events && body == o.body && failed == o.failed && status == o.status;
    }
};

std::ostream& operator<<(std::ostream& os, const outcome& o)
{
    return os << "{events=" << o.events << " body=" << testing::PrintToString(o.body) << " failed=" << o.failed
              << " status=" << o.status << "}";
}

// Feeds a response to a client engine that sent the given request, cutting the bytes into
// pieces of the given sizes (cycled); 0 means the whole message at once.
outcome run_client(const char* method, const std::string& raw, bool close_at_end, std::vector<int> pieces)
{
    kelv_http_data_processor_oline e;
    recorder r;
    wire(e, r);
    if (std::string(method) == "HEAD")
        e.start_http_HEAD("example", "/");
    else
        e.start_http_GET("example", "/");
    // The request is drained, so the engine now waits for its response.
    drain(e);
    bool failed = false;
    size_t pos = 0, k = 0;
    while (pos < raw.size() && !failed)
    {
        // The whole rest by default; a positive piece size caps it. For example, pieces {2, 3, 7}
        // on a 20-byte message feed 2, 3, 7, 2, 3, 3.
        size_t n = raw.size() - pos;
        if (!pieces.empty() && pieces[k % pieces.size()] > 0)
            n = std::min(n, static_cast<size_t>(pieces[k % pieces.size()]));
        k++;
        // The first negative return ends feeding; the rest of the bytes are never offered.
        if (e.feed_rx_block(raw.data() + pos, static_cast<int>(n)) < 0)
            failed = true;
        pos += n;
    }
    // Tells the engine the peer closed, which ends a body that runs until close.
    if (close_at_end && !failed)
        e.connection_closed();
    // failed also catches an engine that went wrong without a negative feed return, such as after
    // connection_closed.
    return outcome{r.events, r.body, failed || e.is_failed() != 0, e.get_status()};
}

struct response_case
{
    const char* name;
    const char* method;
    std::string raw;
    bool close_at_end;
    outcome expected;
};

const std::vector<response_case>& response_cases()
{
    // Each expected outcome is (events, body, failed, status). A status with no "H" means the
    // status line was read but the head was refused before the head callback, as with a length out
    // of int range or a gzip coding. "H200" without "C" means the message never completed, as with
    // a bad chunk size or a body still waiting for close. Several messages in a row add their
    // events one after the other, with the body collected across all of them.
    static const std::vector<response_case> cases = {
        {"length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, {"H200C", "hello", false, 200}},
        {"length_extra_ignored", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", false,
         {"H200C", "abc", false, 200}},
        {"zero_length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, {"H200C", "", false, 200}},
        {"reason_with_blanks", "GET", "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno", false,
         {"H404C", "no", false, 404}},
        // HTTP/1.1 allows an empty reason phrase; servers also leave out the blank before it.
        {"no_reason", "GET", "HTTP/1.1 200\r\nContent-Length: 5\r\n\r\nhello", false, {"H200C", "hello", false, 200}},
        {"empty_reason", "GET", "HTTP/1.1 200 \r\nContent-Length: 5\r\n\r\nhello", false,
         {"H200C", "hello", false, 200}},
        {"no_code", "GET", "HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", false, {"", "", true, 0}},
        {"no_code_but_blanks", "GET", "HTTP/1.1   \r\n\r\n", false, {"", "", true, 0}},
        {"status_zero", "GET", "HTTP/1.1 0 Zero\r\n\r\n", false, {"", "", true, 0}},
        {"status_not_number", "GET", "HTTP/1.1 abc OK\r\n\r\n", false, {"", "", true, 0}},
        {"status_out_of_range", "GET", "HTTP/1.1 99999999999 Big\r\n\r\n", false, {"", "", true, 0}},
        {"chunked", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", false,
         {"H200C", "hello", false, 200}},
        {"chunked_ext_trailer", "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=val\r\nhello\r\nA \r\n, world!!!\r\n"
         "0;last\r\nX-Trailer: 1\r\nX-Other: 2\r\n\r\n",
         false, {"H200C", "hello, world!!!", false, 200}},
        {"chunked_upper_hex_leading_zeros", "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0000000B\r\nhello world\r\n0\r\n\r\n", false,
         {"H200C", "hello world", false, 200}},
        {"chunked_wins_over_length", "GET",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false,
         {"H200C", "ok", false, 200}},
        {"chunked_last_coding", "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false,
         {"H200C", "ok", false, 200}},
        {"chunk_size_above_int", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\nxx", false,
         {"H200", "", true, 200}},
        {"chunk_size_nine_digits", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n000000005\r\nhello",
         false, {"H200", "", true, 200}},
        {"chunk_size_huge", "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\nhello", false,
         {"H200", "", true, 200}},
        {"chunk_size_largest", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffff\r\nhello",
         false, {"H200", "hello", false, 200}},
        {"chunk_size_not_hex", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello", false,
         {"H200", "", true, 200}},
        {"chunk_size_empty", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\nhello", false,
         {"H200", "", true, 200}},
        {"chunk_not_ended", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloX\r\n0\r\n\r\n",
         false, {"H200", "hello", true, 200}},
        {"gzip_chunked_refused", "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", false,
         {"", "", true, 200}},
        {"gzip_refused", "GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nabc", true, {"", "", true, 200}},
        {"identity_coding_by_length", "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 3\r\n\r\nabcdef", false,
         {"H200C", "abc", false, 200}},
        {"length_above_int", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nabc", false,
         {"", "", true, 200}},
        {"length_huge", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc", false,
         {"", "", true, 200}},
        {"length_negative", "GET", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc", false, {"", "", true, 200}},
        {"length_not_number", "GET", "HTTP/1.1 200 OK\r\nContent-Length: many\r\n\r\nabc", false, {"", "", true, 200}},
        {"length_largest", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\nabc", false,
         {"H200", "abc", false, 200}},
        {"length_without_blank_is_no_header", "GET", "HTTP/1.1 200 OK\r\nContent-Length:3\r\n\r\nabcdef", true,
         {"H200C", "abcdef", false, 200}},
        {"until_close", "GET", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nall of it", true,
         {"H200C", "all of it", false, 200}},
        {"until_close_not_closed", "GET", "HTTP/1.0 200 OK\r\n\r\npart", false, {"H200", "part", false, 200}},
        {"until_close_empty_body", "GET", "HTTP/1.0 200 OK\r\n\r\n", true, {"H200", "", false, 200}},
        {"no_content_204", "GET", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", false,
         {"H204C", "", false, 204}},
        {"not_modified_304", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", false,
         {"H304C", "", false, 304}},
        {"head_response", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", false, {"H200C", "", false, 200}},
        {"lf_only", "GET", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", false, {"H200C", "abc", false, 200}},
        {"lf_cr_pairs", "GET", "HTTP/1.1 200 OK\n\rContent-Length: 3\n\r\n\rabc", false,
         {"H200C", "abc", false, 200}},
        {"empty_lines_first", "GET", "\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", false,
         {"H200C", "hi", false, 200}},
        {"two_messages", "GET",
         "HTTP/1.1 100 Continue\r\n\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi\r\n", false,
         {"H100CH200C", "hi", false, 200}},
        {"chunked_then_next", "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\nHTTP/1.1 201 Made\r\n"
         "Content-Length: 1\r\n\r\nx",
         false, {"H200CH201C", "hix", false, 201}},
        {"connection_close", "GET", "HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\nContent-Length: 2\r\n\r\nhi",
         false, {"H200CX", "hi", false, 200}},
        {"questionable_connection_goes_on", "GET",
         "HTTP/1.1 200 OK\r\nConnection: upgrade\r\nContent-Length: 2\r\n\r\nhi", false, {"H200C", "hi", false, 200}},
        {"bad_header_skipped", "GET", "HTTP/1.1 200 OK\r\nContent-Type:\r\nExpect: nothing\r\nContent-Length: 2\r\n\r\nhi",
         false, {"H200C", "hi", false, 200}},
        {"request_in_client_mode", "GET", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", false, {"", "", true, 0}},
    };
    return cases;
}

// Gives gtest the case's name instead of a dump of its fields.
void PrintTo(const response_case& c, std::ostream* os)
{
    *os << c.name;
}

class response_table : public testing::TestWithParam<response_case>
{
};

// Each response is fed whole and in three split patterns, and all must match the whole-message
// outcome, so parsing must not depend on where the bytes are cut.
TEST_P(response_table, same_result_whole_bytewise_and_split)
{
    const response_case& c = GetParam();
    outcome whole = run_client(c.method, c.raw, c.close_at_end, {});
    EXPECT_EQ(whole, c.expected);
    EXPECT_EQ(run_client(c.method, c.raw, c.close_at_end, {1}), whole) << "byte by byte";
    EXPECT_EQ(run_client(c.method, c.raw, c.close_at_end, {2, 3, 7}), whole) << "odd pieces";
    // Thirteen bytes, then one, repeated.
    EXPECT_EQ(run_client(c.method, c.raw, c.close_at_end, {13, 1}), whole) << "odd pieces";
}

// The case name becomes the test's name, so names must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(http, response_table, testing::ValuesIn(response_cases()),
                         [](const testing::TestParamInfo<response_case>& info) { return info.param.name; });

TEST(http_engine, body_in_blocks_gives_one_head_two_data_calls_one_complete)
{
    kelv_http_data_processor_oline e;
    recorder r;
    wire(e, r);
    ASSERT_EQ(e.start_http_GET("h", "/"), 1);
    drain(e);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    // The head is fed alone and the body in two feeds. Each feed gives one data call, and
    // completion comes with the fifth body byte.
    ASSERT_EQ(e.feed_rx_block(head.data(), static_cast<int>(head.size())), 1);
    ASSERT_EQ(e.feed_rx_block("he", 2), 1);
    ASSERT_EQ(e.feed_rx_block("llo", 3), 1);
    EXPECT_EQ(r.events, "H200C");
    EXPECT_EQ(r.data_calls, 2);
    EXPECT_EQ(e.get_content_length(), 5);
}

TEST(http_engine, refused_data_fails_and_later_feeds_fail)
{
    kelv_http_data_processor_oline e;
    recorder r;
    r.refuse_data = true;
    wire(e, r);
    e.start_http_GET("h", "/");
    drain(e);
    std::string raw = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    // The data callback's refusal makes the feed return -1, and the engine stays failed: later
    // feeds and get_tx_data return -1 too.
    EXPECT_EQ(e.feed_rx_block(raw.data(), static_cast<int>(raw.size())), -1);
    EXPECT_TRUE(e.is_failed());
    EXPECT_EQ(e.feed_rx_block("x", 1), -1);
    char buffer[16];
    EXPECT_EQ(e.get_tx_data(buffer, sizeof buffer), -1);
}

TEST(http_engine, missing_callbacks_fail_the_engine)
{
    kelv_http_data_processor_oline e;
    e.start_http_GET("h", "/");
    drain(e);
    std::string raw = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx";
    // Without wire no callbacks are set, and receiving a head and body then fails the engine.
    EXPECT_EQ(e.feed_rx_block(raw.data(), static_cast<int>(raw.size())), -1);
    EXPECT_TRUE(e.is_failed());
}

TEST(http_engine, response_headers_are_kept)
{
    kelv_http_data_processor_oline e;
    recorder r;
    wire(e, r);
    e.start_http_GET("h", "/");
    drain(e);
    // The lower-case header name and the mixed-case media type with a charset still map to
    // http_content_json; get_peer_version reports HTTP/1.0 as 10.
    std::string raw = "HTTP/1.0 301 Moved Elsewhere Now\r\ncontent-type: Application/JSON; charset=utf-8\r\n"
                      "Content-Length: 0\r\n\r\n";
    ASSERT_EQ(e.feed_rx_block(raw.data(), static_cast<int>(raw.size())), 1);
    EXPECT_EQ(e.get_status(), 301);
    EXPECT_STREQ(e.get_reason(), "Moved Elsewhere Now");
    EXPECT_EQ(e.get_peer_version(), 10);
    EXPECT_EQ(e.get_content_type_code(), http_content_json);
}

TEST(http_engine, reason_phrase_is_the_rest_of_the_status_line)
{
    // After the code and one blank, the rest of the line is kept as it stands, inner and trailing
    // blanks included. A code followed by nothing, by a blank or by a tab gives an empty reason.
    struct
    {
        const char* line;
        const char* reason;
    } cases[] = {
        {"HTTP/1.1 200 OK", "OK"},
        {"HTTP/1.1 404 Not  Found ", "Not  Found "},
        {"HTTP/1.1 200 ", ""},
        {"HTTP/1.1 200", ""},
        {"HTTP/1.0 204\t", ""},
    };
    for (const auto& c : cases)
    {
        kelv_http_data_processor_oline e;
        recorder r;
        wire(e, r);
        e.start_http_GET("h", "/");
        drain(e);
        std::string raw = std::string(c.line) + "\r\nContent-Length: 0\r\n\r\n";
        EXPECT_EQ(e.feed_rx_block(raw.data(), static_cast<int>(raw.size())), 1) << c.line;
        EXPECT_STREQ(e.get_reason(), c.reason) << c.line;
        EXPECT_FALSE(e.is_failed()) << c.line;
    }
}

// Cookie lines belong to requests: a client takes none from a response.
TEST(http_engine, client_takes_no_cookies_from_a_response)
{
    kelv_http_data_processor_oline e;
    recorder r;
    wire(e, r);
    e.start_http_GET("h", "/");
    drain(e);
    std::string raw = "HTTP/1.1 200 OK\r\nCookie: sid=abc; lang=en\r\nContent-Length: 2\r\n\r\nhi";
    ASSERT_EQ(e.feed_rx_block(raw.data(), static_cast<int>(raw.size())), 1);
    EXPECT_EQ(r.events, "H200C");
    // Neither name is stored, though the server tests show the same line being taken from a
    // request.
    EXPECT_EQ(e.get_received_cookie("sid"), nullptr);
    EXPECT_EQ(e.get_received_cookie("lang"), nullptr);
}

// The body count goes on past 2^31 bytes: two chunks of the largest size, and a body that
// runs until the connection closes.
TEST(http_engine, body_byte_count_passes_two_gigabytes)
{
    const std::string block(1 << 20, 'z');
    // Feeds n bytes of the 1 MiB block in pieces no larger than the block, stopping at the first
    // feed that does not return 1.
    auto feed_bytes = [&block](kelv_http_data_processor_oline& e, long long n) {
        while (n > 0)
        {
            int piece = n < static_cast<long long>(block.size()) ? static_cast<int>(n) : static_cast<int>(block.size());
            if (e.feed_rx_block(block.data(), piece) != 1)
                return false;
            n -= piece;
        }
        return true;
    };
    auto feed_text = [](kelv_http_data_processor_oline& e, const std::string& text) {
        return e.feed_rx_block(text.data(), static_cast<int>(text.size())) == 1;
    };
    // count adds each delivery to the long long behind user data, so the test's own total does not
    // wrap; yes accepts the head and the completion.
    struct counter
    {
        static int count(kelv_http_data_processor_oline*, void* u, const char*, int n)
        {
            *static_cast<long long*>(u) += n;
            return 1;
        }
        static int yes(kelv_http_data_processor_oline*, void*) { return 1; }
    };
    for (bool chunked : {true, false})
    {
        SCOPED_TRACE(chunked ? "chunked" : "until close");
        kelv_http_data_processor_oline e;
        long long delivered = 0;
        e.set_user_data(&delivered);
        e.set_data_callback(counter::count);
        e.set_message_received_callback(counter::yes);
        e.set_message_complete_callback(counter::yes);
        e.start_http_GET("h", "/");
        drain(e);
        // 0x7fffffff is the largest chunk size accepted (see chunk_size_largest); two chunks make
        // 4294967294 bytes.
        const long long largest_chunk = 0x7fffffffLL;
        long long expected;
        if (chunked)
        {
            ASSERT_TRUE(feed_text(e, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"));
            for (int i = 0; i < 2; i++)
            {
                ASSERT_TRUE(feed_text(e, "7fffffff\r\n"));
                ASSERT_TRUE(feed_bytes(e, largest_chunk));
                ASSERT_TRUE(feed_text(e, "\r\n"));
            }
            ASSERT_TRUE(feed_text(e, "0\r\n\r\n"));
            expected = 2 * largest_chunk;
        }
        else
        {
            ASSERT_TRUE(feed_text(e, "HTTP/1.0 200 OK\r\n\r\n"));
            // 3LL << 30 is 3221225472 bytes, past the int range, delivered as a body that runs
            // until close.
            expected = 3LL << 30;
            ASSERT_TRUE(feed_bytes(e, expected));
            e.connection_closed();
        }
        EXPECT_EQ(delivered, expected);
        // The engine's own count must agree with the 64-bit callback total.
        EXPECT_EQ(e.get_body_bytes_received(), expected);
        // 0 after the last chunk or after the close.
        EXPECT_EQ(e.is_in_body(), 0) << "the message ended";
        EXPECT_FALSE(e.is_failed());
    }
}

// ------------------------------------------------------------------------------------------
// Requests built byte-exact.

struct request_case
{
    // Prepares the engine and recorder, starts a request and returns the drained bytes.
    const char* name;
    std::string (*build)(kelv_http_data_processor_oline& e, recorder& r);
    std::string expected;
};

const std::vector<request_case>& request_cases()
{
    // Paths are escaped as %xx in lower-case hex for blanks, control bytes and bytes above 127,
    // while '%' and ':' pass unchanged; an empty or null path becomes "/". Every request carries
    // Host and Accept-Encoding: identity, and Content-Length (0 with no body) unless the body is
    // sent chunked. Set-Cookie lines follow Accept-Encoding.
    static const std::vector<request_case> cases = {
        {"get_close_wanted",
         [](kelv_http_data_processor_oline& e, recorder&) {
             e.set_close_wanted();
             e.start_http_GET("www.example.org", "/soundpack/file list.txt");
             return drain(e);
         },
         "GET /soundpack/file%20list.txt HTTP/1.1\r\nHost: www.example.org\r\nContent-Length: 0\r\n"
         "Accept-Encoding: identity\r\nConnection: close\r\n\r\n"},
        {"get_escapes",
         [](kelv_http_data_processor_oline& e, recorder&) {
             e.start_http_GET("h", "/a b\xc3\xbc\r\nX:\x7f%");
             return drain(e);
         },
         "GET /a%20b%c3%bc%0d%0aX:%7f% HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n\r\n"},
        {"get_empty_path",
         [](kelv_http_data_processor_oline& e, recorder&) {
             e.start_http_GET("h", "");
             return drain(e);
         },
         "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n\r\n"},
        {"get_null_path",
         [](kelv_http_data_processor_oline& e, recorder&) {
             e.start_http_GET("h", nullptr);
             return drain(e);
         },
         "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n\r\n"},
        {"head_escapes",
         [](kelv_http_data_processor_oline& e, recorder&) {
             e.start_http_HEAD("h", "/a b\r\n");
             return drain(e);
         },
         "HEAD /a%20b%0d%0a HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n\r\n"},
        {"post_escapes_with_body",
         [](kelv_http_data_processor_oline& e, recorder& r) {
             r.to_send = "a=1&b=2";
             e.start_http_POST("h", "/form post", http_content_form_urlencoded, 7);
             return drain(e);
         },
         "POST /form%20post HTTP/1.1\r\nHost: h\r\n"
         "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\nContent-Length: 7\r\n"
         "Accept-Encoding: identity\r\n\r\na=1&b=2"},
        {"post_chunked",
         [](kelv_http_data_processor_oline& e, recorder& r) {
             r.to_send = "hello world, again";
             // Pieces of 11 turn the 18 body bytes into chunks of hex size b and 7, then the zero
             // chunk.
             r.transmit_chunk = 11;
             e.set_chunked_sending_allowed(1);
             e.start_http_POST("h", "/p", http_content_json, 18);
             return drain(e);
         },
         "POST /p HTTP/1.1\r\nHost: h\r\nContent-Type: application/json; charset=utf-8\r\n"
         "Transfer-Encoding: chunked\r\nAccept-Encoding: identity\r\n\r\nb\r\nhello world\r\n7\r\n, again\r\n"
         "0\r\n\r\n"},
        {"http10_auth_expect",
         [](kelv_http_data_processor_oline& e, recorder&) {
             // HTTP/1.0 mode writes HTTP/1.0 and adds Connection: close; the expect flag adds
             // Expect: 100-continue even to a GET.
             e.set_http_10_mode(1);
             e.set_expect_continue(1);
             e.set_basic_authenticaion_credentials("user", "pass");
             e.start_http_GET("h", "/x");
             return drain(e);
         },
         "GET /x HTTP/1.0\r\nHost: h\r\nContent-Length: 0\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"
         "Accept-Encoding: identity\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n"},
        {"cookie_lines",
         [](kelv_http_data_processor_oline& e, recorder&) {
             e.set_cookie_prefix("ts_");
             // Both names take the ts_ prefix. The last argument 1 adds Secure, and the expired
             // cookie goes out empty with Max-Age=0.
             e.set_cookie_to_send("sid", "abc", "example.org", 60, 1);
             e.expire_cookie("old", "example.org");
             e.start_http_GET("h", "/");
             return drain(e);
         },
         "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n"
         "Set-Cookie: ts_old=; Domain=example.org; Path=/; Max-Age=0; HttpOnly\r\n"
         "Set-Cookie: ts_sid=abc; Domain=example.org; Path=/; Max-Age=60; HttpOnly; Secure\r\n\r\n"},
    };
    return cases;
}

void PrintTo(const request_case& c, std::ostream* os)
{
    *os << c.name;
}

class request_table : public testing::TestWithParam<request_case>
{
};

TEST_P(request_table, built_byte_exact)
{
    kelv_http_data_processor_oline e;
    recorder r;
    wire(e, r);
    // Byte for byte, with the engine not failed afterwards.
    EXPECT_EQ(GetParam().build(e, r), GetParam().expected);
    EXPECT_FALSE(e.is_failed());
}

INSTANTIATE_TEST_SUITE_P(http, request_table, testing::ValuesIn(request_cases()),
                         [](const testing::TestParamInfo<request_case>& info) { return info.param.name; });

TEST(http_engine, second_request_refused_after_close_wanted_and_while_body_unfinished)
{
    kelv_http_data_processor_oline e;
    recorder r;
    wire(e, r);
    e.set_close_wanted();
    ASSERT_EQ(e.start_http_GET("h", "/"), 1);
    // After set_close_wanted, a second request on the same engine is refused with 0.
    EXPECT_EQ(e.start_http_GET("h", "/again"), 0);

    kelv_http_data_processor_oline p;
    recorder pr;
    wire(p, pr);
    pr.to_send = "abc";
    // on_transmit now returns 0, so the POST body stays unsent, and a GET is refused while it is
    // unfinished.
    pr.transmit_chunk = 0; // nothing yet
    ASSERT_EQ(p.start_http_POST("h", "/", http_content_text_plain, 3), 1);
    EXPECT_EQ(p.start_http_GET("h", "/"), 0);
    pr.transmit_chunk = 100;
    std::string out = drain(p);
    // The head ends in its blank line and the three body bytes follow. Only once they have gone
    // out is a new request accepted.
    EXPECT_EQ(out.substr(out.size() - 7), "\r\n\r\nabc");
    EXPECT_EQ(p.start_http_GET("h", "/"), 1);
}

TEST(http_engine, too_long_request_head_is_refused_not_cut)
{
    kelv_http_data_processor_oline e;
    // Each of the 3000 blanks escapes to %20, giving over 9000 bytes. The head is refused whole
    // and nothing is queued, instead of sending a cut request.
    std::string long_path = "/" + std::string(3000, ' ');
    EXPECT_EQ(e.start_http_GET("h", long_path.c_str()), 0);
    char buffer[64];
    EXPECT_EQ(e.get_tx_data(buffer, sizeof buffer), 0);
}

TEST(http_engine, credentials_and_cookie_fields_refuse_long_texts)
{
    kelv_http_data_processor_oline e;
    // Limits: credentials 63, cookie prefix 31, cookie key 63 and cookie value 255 characters. One
    // more returns 0, and a refused key leaves the old key in place.
    std::string t63(63, 'a'), t64(64, 'a'), t255(255, 'v'), t256(256, 'v');
    EXPECT_EQ(e.set_basic_authenticaion_credentials(t63.c_str(), nullptr), 1);
    EXPECT_EQ(e.set_basic_authenticaion_credentials(t64.c_str(), "p"), 0);
    EXPECT_EQ(e.set_cookie_prefix(std::string(31, 'p').c_str()), 1);
    EXPECT_EQ(e.set_cookie_prefix(std::string(32, 'p').c_str()), 0);

    kelv_http_cookie c;
    EXPECT_EQ(c.set_key(t63.c_str()), 1);
    EXPECT_EQ(c.set_key(t64.c_str()), 0);
    EXPECT_EQ(std::string(c.key), t63);
    EXPECT_EQ(c.set_value(t255.c_str()), 1);
    EXPECT_EQ(c.set_value(t256.c_str()), 0);
    EXPECT_EQ(c.set_domain(nullptr), 1);
    // A null domain is stored as an empty text.
    EXPECT_STREQ(c.domain, "");

    EXPECT_EQ(e.set_cookie_to_send(t64.c_str(), "v", "d", 1, 1), 0);
    EXPECT_EQ(e.get_cookie_to_send(t64.c_str()), nullptr);
    EXPECT_EQ(e.set_cookie_to_send("k", "one", "d", 1, 1), 1);
    EXPECT_EQ(e.set_cookie_to_send("K", "two", "d", 1, 1), 1);
    // Keys match without regard to case, so "K" replaces the value set for "k".
    EXPECT_STREQ(e.get_cookie_to_send("k"), "two");
}

// ------------------------------------------------------------------------------------------
// Server half.

std::string feed_all(kelv_http_data_processor_oline& e, const std::string& raw, bool bytewise, int* last)
{
    *last = 1;
    // Feeds all at once or byte by byte. last keeps the latest feed's return, a negative return
    // stops feeding, and the engine's output is returned.
    for (size_t i = 0; i < raw.size();)
    {
        size_t n = bytewise ? 1 : raw.size();
        *last = e.feed_rx_block(raw.data() + i, static_cast<int>(n));
        if (*last < 0)
            break;
        i += n;
    }
    return drain(e);
}

TEST(http_engine_server, request_line_target_and_cookies)
{
    for (bool bytewise : {false, true})
    {
        kelv_http_data_processor_oline e;
        recorder r;
        wire(e, r);
        // An engine that started no request parses what it is fed as a request. The prefix matches
        // regardless of case: ts_sid and TS_lang are stored without it and looked up regardless of
        // case. "other" lacks the prefix, and "plain" after the blank is not taken.
        e.set_cookie_prefix("TS_");
        int last;
        std::string out = feed_all(e,
                                   "GET //files/list.txt?x=1&y=2 HTTP/1.1\r\nHost: example.org\r\n"
                                   "Cookie: ts_sid=abc; other=1;TS_lang=en plain\r\n\r\n",
                                   bytewise, &last);
        EXPECT_EQ(last, 1);
        EXPECT_EQ(out, "");
        // A request has no status, hence "H0"; a GET gets no automatic reply, so out is empty.
        EXPECT_EQ(r.events, "H0C");
        EXPECT_STREQ(e.get_received_method(), "GET");
        // Leading slashes are dropped from the path, and the query after '?' is kept apart.
        EXPECT_STREQ(e.get_path(), "files/list.txt");
        EXPECT_STREQ(e.get_query(), "x=1&y=2");
        EXPECT_STREQ(e.get_host(), "example.org");
        EXPECT_STREQ(e.get_received_cookie("sid"), "abc");
        EXPECT_STREQ(e.get_received_cookie("LANG"), "en");
        EXPECT_EQ(e.get_received_cookie("other"), nullptr);
        EXPECT_EQ(e.get_received_cookie("plain"), nullptr);
        EXPECT_EQ(e.remove_received_cookie("sid"), 1);
        EXPECT_EQ(e.get_received_cookie("sid"), nullptr);
    }
}

// A head of about 900 KB of Cookie lines with a new name in every pair keeps only the
// first names up to the limit; the request itself goes through, and the refusal is logged
// once.
TEST(http_engine_server, cookie_store_is_bounded)
{
    http_test::setup();
    kelv_http_data_processor_oline e;
    recorder r;
    wire(e, r);
    std::string raw = "GET /x HTTP/1.1\r\nHost: example.org\r\n";
    int names = 0;
    // Lines of about 5900 bytes, each naming new cookies n0, n1, and so on with value v, until the
    // head passes 900 KB; the last line gives n0 a new value.
    while (raw.size() < 900 * 1024)
    {
        std::string line = "Cookie:";
        while (line.size() < 5900)
            line += " n" + std::to_string(names++) + "=v;";
        raw += line + "\r\n";
    }
    raw += "Cookie: n0=changed\r\n\r\n";
    long mark = http_test::log_mark();
    int last;
    EXPECT_EQ(feed_all(e, raw, false, &last), "");
    EXPECT_EQ(last, 1);
    EXPECT_EQ(r.events, "H0C");
    // Names n0 up to n(kept-1) are stored; n(kept) and every later new name are dropped.
    const int kept = kelv_http_data_processor_oline::max_received_cookies;
    EXPECT_STREQ(e.get_received_cookie("n0"), "changed") << "a kept name still takes a new value";
    EXPECT_STREQ(e.get_received_cookie(("n" + std::to_string(kept - 1)).c_str()), "v");
    EXPECT_EQ(e.get_received_cookie(("n" + std::to_string(kept)).c_str()), nullptr);
    EXPECT_EQ(e.get_received_cookie(("n" + std::to_string(names - 1)).c_str()), nullptr);
    std::string log = http_test::log_since(mark);
    // The warning names the first refused cookie and appears only once in the log written since
    // mark.
    const std::string warning = "too many cookies, ignoring 'n" + std::to_string(kept) + "' and any further new ones.";
    EXPECT_NE(log.find(warning), std::string::npos) << log.substr(0, 500);
    EXPECT_EQ(log.find("too many cookies", log.find(warning) + 1), std::string::npos) << "logged once";

    // Once one is removed, there is room for one new name again.
    EXPECT_EQ(e.remove_received_cookie("n1"), 1);
    // The freed slot goes to fresh, after which another finds the store full again.
    std::string next = "GET /y HTTP/1.1\r\nHost: example.org\r\nCookie: fresh=1; another=2\r\n\r\n";
    feed_all(e, next, false, &last);
    EXPECT_STREQ(e.get_received_cookie("fresh"), "1");
    EXPECT_EQ(e.get_received_cookie("another"), nullptr);
}

TEST(http_engine_server, absolute_target_and_conflicting_host)
{
    kelv_http_data_processor_oline e;
    recorder r;
    wire(e, r);
    int last;
    std::string out = feed_all(e, "GET http://a.example/p/q HTTP/1.1\r\nHost: b.example\r\n\r\nignored", false, &last);
    // The host in the absolute target is the one reported, and the path loses its leading slash.
    EXPECT_STREQ(e.get_host(), "a.example");
    EXPECT_STREQ(e.get_path(), "p/q");
    // A Host line that disagrees with the target is a bad request.
    EXPECT_EQ(out.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << out;
    EXPECT_NE(out.find("Connection: close\r\n"), std::string::npos);
    // Only the close callback fires; the head callback is never called for this request.
    EXPECT_EQ(r.events, "X");
    EXPECT_TRUE(e.is_failed());
}

TEST(http_engine_server, response_written_byte_exact_and_head_gets_no_body)
{
    kelv_http_data_processor_oline e;
    recorder r;
    wire(e, r);
    int last;
    feed_all(e, "GET /index.html HTTP/1.1\r\nHost: h\r\n\r\n", false, &last);
    r.to_send = "hello";
    // Arguments are the status, the content type, the body length and the reason; the body itself
    // is taken from on_transmit.
    ASSERT_EQ(e.send_response(200, http_content_text_html, 5, "OK"), 1);
    EXPECT_EQ(drain(e), "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 5\r\n\r\nhello");

    kelv_http_data_processor_oline h;
    recorder hr;
    wire(h, hr);
    feed_all(h, "HEAD / HTTP/1.0\r\n\r\n", false, &last);
    // 77 is written as binary/unknown. For a HEAD the length goes out as 0 with no body, and the
    // HTTP/1.0 request gets Connection: close and the close callback.
    ASSERT_EQ(h.send_response(200, 77, 5, "OK"), 1);
    EXPECT_EQ(drain(h), "HTTP/1.1 200 OK\r\nContent-Type: binary/unknown; charset=utf-8\r\nContent-Length: 0\r\n"
                        "Connection: close\r\n\r\n");
    EXPECT_EQ(hr.events, "H0CX");
}

TEST(http_engine_server, post_gets_100_continue_then_body)
{
    kelv_http_data_processor_oline e;
    recorder r;
    wire(e, r);
    int last;
    // The request comes byte by byte with no Expect line, and the engine still answers 100
    // continue before taking the body.
    std::string out = feed_all(e, "POST /f HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc", true, &last);
    EXPECT_EQ(out, "HTTP/1.1 100 continue\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(r.events, "H0C");
    EXPECT_EQ(r.body, "abc");
}

TEST(http_engine_server, bad_content_length_rejects_with_400)
{
    kelv_http_data_processor_oline e;
    recorder r;
    wire(e, r);
    int last;
    // 5000000000 is past the int range, so the feed returns 0, the engine answers 400 with
    // Connection: close, and it fails.
    std::string out =
        feed_all(e, "PUT /f HTTP/1.1\r\nContent-Length: 5000000000\r\n\r\nlots of data", false, &last);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(out, "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n"
                   "Connection: close\r\n\r\n");
    EXPECT_TRUE(e.is_failed());
    EXPECT_EQ(r.events, "X");
}

TEST(http_engine_server, fixed_replies)
{
    struct reply
    {
        int (*send)(kelv_http_data_processor_oline&);
        const char* start;
    };
    // Each reply must open with its status line and carry Content-Length: 0. The 301 adds
    // Location, 413 with null uses its default reason, and 415 uses the given text.
    const reply replies[] = {
        {[](kelv_http_data_processor_oline& e) { return e.send_response_301("http://x/"); },
         "HTTP/1.1 301 Moved Permanently\r\nLocation: http://x/\r\n"},
        {[](kelv_http_data_processor_oline& e) { return e.send_response_413(nullptr); },
         "HTTP/1.1 413 Content Body Too Large\r\n"},
        {[](kelv_http_data_processor_oline& e) { return e.send_response_415("Nope"); }, "HTTP/1.1 415 Nope\r\n"},
        {[](kelv_http_data_processor_oline& e) { return e.send_response_501(); }, "HTTP/1.1 501 Unimplemented\r\n"},
    };
    for (const reply& rp : replies)
    {
        kelv_http_data_processor_oline e;
        // Sent on a fresh engine that has received no request.
        ASSERT_EQ(rp.send(e), 1);
        std::string out = drain(e);
        EXPECT_EQ(out.rfind(rp.start, 0), 0u) << out;
        EXPECT_NE(out.find("Content-Length: 0\r\n\r\n"), std::string::npos) << out;
    }
}
}  // namespace
