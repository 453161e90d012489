// What junk from the server costs: debug-log bytes per input byte for stray items (the
// stream parser, the tag table and the ANSI parser at debug level 3, 10,000 bytes of each
// kind in one read and in reads of 100 bytes); the scroll-back's memory after 1 MB of
// "ESC c" resets; the sound registry's time and memory for 40,000 distinct sound names and
// the cost of a cue after that.  No window, no sound output.
//
//   junk_input_bench [BYTES [NAMES]]
//
// The log and memory figures may be taken at any time; the registry times only on an
// otherwise idle machine.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/text_model/ansi_parser.h"
#include "client/session/stream_parser.h"
#include "client/session/tag_table.h"
#include "client/text_model/textctrl_lines.h"
#include "core/debug_log.h"
#include "sound/soundpack.h"

namespace
{
class junk_sink : public kelv_stream_sink
{
public:
    void display_socket_data(const char* text, int len) override { display.display_socket_data(text, len); }
    void process_tagged_data(const char* name, const char* data, int length) override
    {
        tags.dispatch(name, data, length);
    }
    void ring_bell() override {}
    void set_password_input_mode() override {}
    void set_normal_input_mode() override {}
    kelv_ansi_parser display;
    kelv_tag_table tags;
};

// An ANSI display without a window: its text goes to a scroll-back store.
struct store_display : kelv_ansi_parser
{
    kelv_textctrl_lines lines;
    int visible = 20;
    store_display()
    {
        int widths[256] = {0};
        for (int c = 32; c < 127; c++)
            widths[c] = 8;
        lines.set_glyph_widths(widths, 16);
        lines.set_size(640, 16 * visible);
    }
    void control_add_text(const char* text, size_t len) override { lines.add_text(text, len); }
    int control_visible_lines() override { return visible; }
};

long long file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : 0;
}

size_t heap_in_use()
{
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string repeated(const std::string& item, size_t bytes)
{
    std::string s;
    while (s.size() + item.size() <= bytes)
        s += item;
    return s;
}

void log_per_input_byte(const std::string& log_path, size_t bytes)
{
    const struct
    {
        const char* label;
        std::string item;
    } junk[] = {
        {";x", ";x"},         {";e;", ";e;"},           {"ESC x", "\x1bx"},
        {";tzz;", ";tzz;"},   {"ESC [99m", "\x1b[99m"}, {"ESC [1J", "\x1b[1J"},
    };
    printf("debug-log bytes per input byte\n");
    printf("%-10s %10s %14s %10s %14s %10s\n", "junk", "input", "log, 1 read", "per byte", "log, 100 B", "per byte");
    for (const auto& j : junk)
    {
        std::string input = repeated(j.item, bytes);
        long long log_bytes[2];
        for (int pass = 0; pass < 2; pass++)
        {
            junk_sink sink;
            sink.tags.add(kelv_tag_order_login, "login", kelv_tag_exact, [](const char*, const char*, int) {});
            kelv_stream_parser parser(&sink);
            long long before = file_size(log_path);
            const size_t read_size = pass == 0 ? input.size() : 100;
            for (size_t pos = 0; pos < input.size(); pos += read_size)
                parser.process(input.data() + pos, (int)std::min(read_size, input.size() - pos));
            // An empty read a second later writes whatever counts were held back.
            usleep(1100 * 1000);
            parser.process("", 0);
            log_bytes[pass] = file_size(log_path) - before;
        }
        printf("%-10s %10zu %14lld %10.3f %14lld %10.3f\n", j.label, input.size(), log_bytes[0],
               (double)log_bytes[0] / (double)input.size(), log_bytes[1],
               (double)log_bytes[1] / (double)input.size());
    }
}

void reset_memory(size_t bytes)
{
    printf("\nscroll-back memory for resets (20 visible lines, reads of 10,000 bytes)\n");
    for (const char* what : {"ESC c", "LF"})
    {
        std::string input = repeated(what[0] == 'E' ? "\x1b" "c" : "\n", bytes);
        size_t heap0 = heap_in_use();
        store_display* d = new store_display;
        d->display_socket_data("text\n", 5);
        for (size_t pos = 0; pos < input.size(); pos += 10000)
            d->display_socket_data(input.data() + pos, (int)std::min<size_t>(10000, input.size() - pos));
        size_t heap1 = heap_in_use();
        printf("%-6s %8zu bytes in: %10.1f MB heap, %8.2f bytes per input byte, %8d lines\n", what, input.size(),
               (heap1 - heap0) / 1e6, (double)(heap1 - heap0) / (double)input.size(), d->lines.get_last_line() + 1);
        delete d;
    }
}

void sound_registry(int names)
{
    printf("\nsound registry: %d distinct names, none with a file\n", names);
    size_t heap0 = heap_in_use();
    auto t0 = std::chrono::steady_clock::now();
    char name[64];
    for (int i = 0; i < names; i++)
    {
        snprintf(name, sizeof name, "bench/name%d", i);
        kelv_soundpack::get_sound_data(name);
    }
    double fill_s = seconds_since(t0);
    size_t heap1 = heap_in_use();
    printf("fill: %.3f s, %.1f MB heap\n", fill_s, (heap1 - heap0) / 1e6);

    const int cues = 2000;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < cues; i++)
        kelv_soundpack::get_sound_data("bench/name0");
    double oldest = seconds_since(t0) / cues;
    snprintf(name, sizeof name, "bench/name%d", names - 1);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < cues; i++)
        kelv_soundpack::get_sound_data(name);
    double newest = seconds_since(t0) / cues;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < cues; i++)
    {
        snprintf(name, sizeof name, "bench/fresh%d", i);
        kelv_soundpack::get_sound_data(name);
    }
    double fresh = seconds_since(t0) / cues;
    printf("cue after that: first name %.4f ms, last name %.4f ms, a new name %.4f ms\n", oldest * 1e3,
           newest * 1e3, fresh * 1e3);
}
} // namespace

int main(int argc, char** argv)
{
    const size_t bytes = argc > 1 ? (size_t)atol(argv[1]) : 10000;
    const int names = argc > 2 ? atoi(argv[2]) : 40000;
    char home[] = "/tmp/junk_input_bench.XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("HOME", home, 1);
    kelv_client_set_up_config_directory("Morvane");
    const std::string log_path = std::string(home) + "/log.txt";
    kelv_debug_level = 3;
    if (!kelv_client_open_debug_logfile(log_path.c_str()))
        return 1;
    log_per_input_byte(log_path, bytes);

    // The rest without the log: its cost is not what is measured.
    kelv_debug_level = 0;
    reset_memory(1000000);
    sound_registry(names);
    std::string clean = std::string("rm -rf '") + home + "'";
    return system(clean.c_str()) == 0 ? 0 : 1;
}
