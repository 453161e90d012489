// Bytes per second through the game stream parser alone, into a sink that only counts.
#include <benchmark/benchmark.h>

#include <string>

#include "client/session/stream_parser.h"
#include "core/debug_log.h"

namespace
{
// A sink that only adds up the lengths it is handed: display text into text, tagged data into
// tags; the other callbacks do nothing, so nearly all measured time is the parser's.
class counting_sink : public kelv_stream_sink
{
public:
    void display_socket_data(const char*, int len) override { text += len; }
    void process_tagged_data(const char*, const char*, int length) override { tags += length; }
    void ring_bell() override {}
    void set_password_input_mode() override {}
    void set_normal_input_mode() override {}
    long text = 0, tags = 0;
};

// Coloured text lines with a tag of about 1 KB every tenth line.
std::string game_stream(size_t size, bool with_tags)
{
    std::string s;
    int n = 0;
    // Whole lines are appended until the size is reached, so the stream can run over by one line
    // and its tag.
    while (s.size() < size)
    {
        n++;
        s += "\x1b[1m\x1b[33mThe guard\x1b[0m says, 'Move along;; nothing to see here.' (line ";
        s += std::to_string(n);
        s += ")\r\n";
        if (with_tags && n % 10 == 0)
        {
            s += ";smap;";
            s += std::string(1000, '@');
            s += ";emap;";
        }
    }
    return s;
}

void parse_in_reads(benchmark::State& state, bool with_tags)
{
    kelv_debug_level = 0;
    // 8 << 20 is 8388608 bytes, the target size.
    std::string stream = game_stream(8 << 20, with_tags);
    counting_sink sink;
    // One parser serves every iteration, so any state left at the end of a pass carries into the
    // next.
    kelv_stream_parser parser(&sink);
    const int read_size = 10000; // one socket read
    for (auto _ : state)
    {
        for (size_t pos = 0; pos < stream.size(); pos += read_size)
        {
            // Reads are 10000 bytes except the last, which takes whatever remains.
            int n = (int)std::min(stream.size() - pos, (size_t)read_size);
            parser.process(stream.data() + pos, n);
        }
        benchmark::DoNotOptimize(sink.text);
    }
    // Counts the whole stream per iteration so the report is in bytes per second.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)stream.size());
}

void BM_stream_parser_text(benchmark::State& state)
{
    parse_in_reads(state, false);
}
void BM_stream_parser_text_and_tags(benchmark::State& state)
{
    parse_in_reads(state, true);
}
} // namespace

BENCHMARK(BM_stream_parser_text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stream_parser_text_and_tags)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
