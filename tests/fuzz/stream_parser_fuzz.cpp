// The game stream parser: the input parsed whole and split at a chosen byte gives the same
// text, tags and telnet actions in the same order (and as many bells: a bell rings as its
// byte is read, while text waits for the end of its chunk), and every piece stays within
// its promised size.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "client/session/stream_parser.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
struct recording_sink : kelv_stream_sink
{
    std::string events;
    char last = 0;
    int bells = 0;
    void display_socket_data(const char* text, int len) override
    {
        FUZZ_CHECK(len > 0 && len <= kelv_stream_parser::chunk_size);
        if (last != 'T')
            events += "\nT:";
        last = 'T';
        events.append(text, size_t(len));
    }
    void process_tagged_data(const char* name, const char* data, int length) override
    {
        FUZZ_CHECK(length >= 0 && length <= kelv_stream_parser::max_data);
        FUZZ_CHECK(strlen(name) <= size_t(kelv_stream_parser::max_name));
        events += "\nG:" + std::string(name) + "|" + std::string(data, size_t(length));
        last = 'G';
    }
    void ring_bell() override { bells++; }
    void set_password_input_mode() override { event("\nP"); }
    void set_normal_input_mode() override { event("\nN"); }
    void event(const char* e)
    {
        events += e;
        last = 'E';
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    size_t split = in.ConsumeIntegral<uint16_t>();
    std::string stream = in.ConsumeRemainingBytesAsString();
    split = stream.empty() ? 0 : split % (stream.size() + 1);

    recording_sink whole_sink, split_sink;
    std::unique_ptr<kelv_stream_parser> whole(new kelv_stream_parser(&whole_sink));
    std::unique_ptr<kelv_stream_parser> parts(new kelv_stream_parser(&split_sink));
    whole->process(stream.data(), int(stream.size()));
    parts->process(stream.data(), int(split));
    parts->process(stream.data() + split, int(stream.size() - split));
    FUZZ_CHECK(whole_sink.events == split_sink.events);
    FUZZ_CHECK(whole_sink.bells == split_sink.bells);
    FUZZ_CHECK(whole->state() == parts->state());
    return 0;
}
