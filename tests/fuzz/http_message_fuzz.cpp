// The HTTP message engine, as the client half (a GET out, the response in) or the server
// half (a request in, an answer out), fed the input in pieces of chosen sizes.
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/debug_log.h"
#include "net/http_data_processor_oline.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
struct observed
{
    long body_bytes = 0;
    int answer = 0;
};

int on_head(kelv_http_data_processor_oline* engine, void* user)
{
    observed* o = static_cast<observed*>(user);
    FUZZ_CHECK(engine->get_content_length() >= -1);
    if (o->answer)
        engine->send_response_400("no");
    return 1;
}

int on_body(kelv_http_data_processor_oline*, void* user, const char* bytes, int count)
{
    FUZZ_CHECK(bytes && count > 0);
    static_cast<observed*>(user)->body_bytes += count;
    return 1;
}

int on_complete(kelv_http_data_processor_oline*, void*) { return 1; }

void drain(kelv_http_data_processor_oline& engine)
{
    char out[4096];
    for (int i = 0; i < 1000 && engine.get_tx_data(out, sizeof out) > 0; i++)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelv_debug_level = 0;
    FuzzedDataProvider in(data, size);
    const bool client = in.ConsumeBool();
    observed seen;
    seen.answer = in.ConsumeBool();
    kelv_http_data_processor_oline engine;
    engine.set_user_data(&seen);
    engine.set_message_received_callback(on_head);
    engine.set_message_complete_callback(on_complete);
    engine.set_data_callback(on_body);
    if (client)
    {
        if (in.ConsumeBool())
            engine.set_http_10_mode(1);
        engine.start_http_GET("localhost", "/list.gz");
        drain(engine);
    }
    while (in.remaining_bytes() > 0)
    {
        std::string piece = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, 300));
        int result = engine.feed_rx_block(piece.data(), int(piece.size()));
        FUZZ_CHECK(result >= -1 && result <= 1);
        drain(engine);
        if (result <= 0)
            break;
    }
    engine.connection_closed();
    drain(engine);
    return 0;
}
