// The HTTP message engine, as the client half (a GET out, the response in) or the server
// half (a request in, an answer out). The same received bytes fed whole, cut once at every
// place (short inputs) and fed a byte at a time give the same heads, the same body bytes,
// the same completions, the same result and the same bytes to send. And a response the
// target makes from the input, with a body sent whole under its declared length or cut
// into chunks (sizes in either case of hex, with leading zeros, extensions and trailer
// fields), fed in pieces: the body delivered is exactly the body sent, and the message
// completes once.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/debug_log.h"
#include "net/http_data_processor_oline.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
struct settings
{
    bool client;
    bool answer;
    bool http_10;
};

// What the engine did, as text: every head with what it read, the body bytes (however
// they were cut into calls), every completion, the bytes it sent and the last result.
struct transcript
{
    std::string events;
    bool in_body_bytes = false;
    bool answer = false;
};

std::string fields_of(const kelv_http_data_processor_oline& e)
{
    return std::to_string(e.get_status()) + "|" + e.get_reason() + "|" + std::to_string(e.get_content_length()) +
           "|" + std::to_string(e.is_receiving_chunked()) + "|" + std::to_string(e.get_peer_version()) + "|" +
           std::to_string(e.get_content_type_code()) + "|" + e.get_content_type() + "|" +
           e.get_transfer_encoding() + "|" + e.get_received_method() + "|" + e.get_host() + "|" + e.get_path() +
           "|" + e.get_query() + "|" + std::to_string(e.get_expect_continue_received());
}

int on_head(kelv_http_data_processor_oline* engine, void* user)
{
    transcript* t = static_cast<transcript*>(user);
    FUZZ_CHECK(engine->get_content_length() >= -1);
    t->events += "\nH:" + fields_of(*engine);
    t->in_body_bytes = false;
    if (t->answer)
        engine->send_response_400("no");
    return 1;
}

int on_body(kelv_http_data_processor_oline*, void* user, const char* bytes, int count)
{
    FUZZ_CHECK(bytes && count > 0);
    transcript* t = static_cast<transcript*>(user);
    if (!t->in_body_bytes)
        t->events += "\nB:";
    t->in_body_bytes = true;
    t->events.append(bytes, size_t(count));
    return 1;
}

int on_complete(kelv_http_data_processor_oline* engine, void* user)
{
    transcript* t = static_cast<transcript*>(user);
    t->events += "\nC:" + std::to_string(engine->get_body_bytes_received());
    t->in_body_bytes = false;
    return 1;
}

void drain(kelv_http_data_processor_oline& engine, std::string& sent)
{
    char out[4096];
    int got;
    for (int i = 0; i < 1000 && (got = engine.get_tx_data(out, sizeof out)) > 0; i++)
        sent.append(out, size_t(got));
}

// Feeds the input in pieces ending at the given cuts (the last piece runs to the end).
std::string run(const settings& s, const std::string& input, const std::vector<size_t>& cuts)
{
    transcript t;
    t.answer = s.answer && !s.client;
    std::string sent;
    kelv_http_data_processor_oline engine;
    engine.set_user_data(&t);
    engine.set_message_received_callback(on_head);
    engine.set_message_complete_callback(on_complete);
    engine.set_data_callback(on_body);
    if (s.client)
    {
        if (s.http_10)
            engine.set_http_10_mode(1);
        FUZZ_CHECK(engine.start_http_GET("localhost", "/list.gz") == 1);
        drain(engine, sent);
    }
    int result = 1;
    size_t from = 0;
    for (size_t i = 0; i <= cuts.size() && result > 0; i++)
    {
        size_t to = i < cuts.size() ? cuts[i] : input.size();
        if (to <= from && i < cuts.size())
            continue;
        result = engine.feed_rx_block(input.data() + from, int(to - from));
        FUZZ_CHECK(result >= -1 && result <= 1);
        from = to;
    }
    // Drained once the feed is in, however it was cut: an answer that closes the
    // connection takes effect when it has been sent, so draining between the pieces
    // would make the engine's state depend on the owner's timing, not on the bytes.
    drain(engine, sent);
    t.events += "\nR:" + std::to_string(result) + "|" + std::to_string(engine.is_failed()) + "|" +
                std::to_string(engine.is_rejecting()) + "|" + std::to_string(engine.is_in_body()) + "|" +
                std::to_string(engine.get_body_bytes_received());
    engine.connection_closed();
    drain(engine, sent);
    // A failed engine sends nothing more, so what it sent depends on when its owner
    // drained it: the bytes count only while it has not failed.
    if (!engine.is_failed())
        t.events += "\nS:" + sent;
    t.events += "\nE:" + std::to_string(engine.is_failed());
    return t.events;
}

struct delivery
{
    std::string body;
    int heads = 0;
    int completions = 0;
};

int count_head(kelv_http_data_processor_oline*, void* user)
{
    static_cast<delivery*>(user)->heads++;
    return 1;
}

int keep_body(kelv_http_data_processor_oline*, void* user, const char* bytes, int count)
{
    FUZZ_CHECK(bytes && count > 0);
    static_cast<delivery*>(user)->body.append(bytes, size_t(count));
    return 1;
}

int count_completion(kelv_http_data_processor_oline*, void* user)
{
    static_cast<delivery*>(user)->completions++;
    return 1;
}

std::string hex_size(size_t n, bool upper, int zeros)
{
    char text[24];
    snprintf(text, sizeof text, upper ? "%zX" : "%zx", n);
    return std::string(size_t(zeros), '0') + text;
}

void generated_response(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool chunked = in.ConsumeBool();
    const bool http_10 = in.ConsumeBool();
    std::string body = in.ConsumeRandomLengthString(3000);
    std::string feed = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    if (chunked)
    {
        feed += "Transfer-Encoding: chunked\r\n\r\n";
        for (size_t at = 0; at < body.size();)
        {
            size_t n = in.ConsumeIntegralInRange<size_t>(1, body.size() - at);
            feed += hex_size(n, in.ConsumeBool(), in.ConsumeIntegralInRange<int>(0, 3));
            if (in.ConsumeBool())
                feed += ";name=value";
            feed += "\r\n" + body.substr(at, n) + "\r\n";
            at += n;
        }
        feed += std::string(size_t(in.ConsumeIntegralInRange<int>(1, 3)), '0') + "\r\n";
        if (in.ConsumeBool())
            feed += "Trailer-Field: 1\r\n";
        feed += "\r\n";
    }
    else
        feed += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;

    delivery got;
    kelv_http_data_processor_oline engine;
    engine.set_user_data(&got);
    engine.set_message_received_callback(count_head);
    engine.set_message_complete_callback(count_completion);
    engine.set_data_callback(keep_body);
    if (http_10)
        engine.set_http_10_mode(1);
    FUZZ_CHECK(engine.start_http_GET("localhost", "/list.gz") == 1);
    std::string sent;
    drain(engine, sent);
    size_t from = 0;
    while (from < feed.size())
    {
        size_t n = in.remaining_bytes() ? in.ConsumeIntegralInRange<size_t>(1, feed.size() - from) : feed.size() - from;
        FUZZ_CHECK(engine.feed_rx_block(feed.data() + from, int(n)) == 1);
        from += n;
    }
    FUZZ_CHECK(!engine.is_failed());
    FUZZ_CHECK(got.heads == 1 && got.completions == 1);
    FUZZ_CHECK(got.body == body);
    FUZZ_CHECK(engine.is_receiving_chunked() == (chunked ? 1 : 0));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelv_debug_level = 0;
    FuzzedDataProvider in(data, size);
    settings s;
    s.client = in.ConsumeBool();
    s.answer = in.ConsumeBool();
    s.http_10 = in.ConsumeBool();
    const std::string input = in.ConsumeRemainingBytesAsString();

    const std::string whole = run(s, input, {});
    // Short feeds are cut once at every place, and fed a byte at a time; longer ones
    // are cut at a few places picked from the input itself.
    if (input.size() <= 160)
    {
        for (size_t cut = 1; cut < input.size(); cut++)
            FUZZ_CHECK(run(s, input, {cut}) == whole);
        std::vector<size_t> bytes;
        for (size_t cut = 1; cut < input.size(); cut++)
            bytes.push_back(cut);
        FUZZ_CHECK(run(s, input, bytes) == whole);
    }
    else
    {
        std::vector<size_t> cuts;
        uint32_t seed = 2166136261u;
        for (unsigned char c : input)
            seed = (seed ^ c) * 16777619u;
        size_t at = 0;
        while (cuts.size() < 24)
        {
            seed = seed * 1103515245u + 12345u;
            at += 1 + (seed >> 8) % 97;
            if (at >= input.size())
                break;
            cuts.push_back(at);
        }
        FUZZ_CHECK(run(s, input, cuts) == whole);
        for (size_t cut : cuts)
            FUZZ_CHECK(run(s, input, {cut}) == whole);
    }

    generated_response(data, size);
    return 0;
}
