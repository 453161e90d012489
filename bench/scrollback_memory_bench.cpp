// What a long session's scroll-back costs: a coloured game stream through the ANSI display
// into its text control (the road the client's text takes), in reads of up to 10000 bytes,
// with the resident memory per stored line at 20, 100 and 200 MB received and the rate.
//
//     scrollback_memory_bench [MEGABYTES...]      (needs an X server: run under xvfb-run)
//
// The corpus: lines of 82 bytes, 65 visible characters in three colour runs (three
// five-byte colour escapes) ended by CR LF, as a game sends them.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>

#include "bench/resident_memory.h"
#include "client/text_view/ansi_display.h"
#include "client/config/config_store.h"
#include "client/text_view/textctrl.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"

namespace
{

class bench_app : public wxApp
{
public:
    bool OnInit() override { return true; }
};

// One block of the corpus, `lines` lines long; every line is exactly 82 bytes.
std::string make_corpus(int lines)
{
    static const char* colours[] = {"31", "32", "33", "34", "35", "36", "37"};
    static const char* words[] = {"the", "goblin", "swings", "at", "you", "with", "a", "rusty", "dagger",
                                  "north", "east", "dusty", "corridor", "stretches", "into", "darkness",
                                  "Zorg", "tells", "group", "heal", "please", "gold", "coins"};
    unsigned seed = 12345;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    std::string out;
    out.reserve((size_t)lines * 82);
    for (int n = 0; n < lines; n++)
    {
        // 65 visible characters: runs of 20, 25 and 20.
        static const int run_length[3] = {20, 25, 20};
        for (int r = 0; r < 3; r++)
        {
            out += "\x1b[";
            out += colours[next() % 7];
            out += 'm';
            std::string run;
            while ((int)run.size() < run_length[r])
            {
                run += words[next() % (sizeof(words) / sizeof(words[0]))];
                run += ' ';
            }
            run.resize(run_length[r]);
            out += run;
        }
        out += "\r\n";
    }
    return out;
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(bench_app);

int main(int argc, char** argv)
{
    std::vector<long> marks;
    for (int i = 1; i < argc; i++)
        marks.push_back(atol(argv[i]));
    if (marks.empty())
        marks = {20, 100, 200};
    std::sort(marks.begin(), marks.end());

    char home[] = "/tmp/scrollback_memory_bench.XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("HOME", home, 1);
    setenv("GDK_SCALE", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    int wx_argc = 1;
    if (!wxEntryStart(wx_argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "cannot start the toolkit (is an X server running?)\n");
        return 2;
    }
    kelv_debug_level = 0;
    kelv_client_set_up_config_directory("Morvane");
    kelv_create_bitmap_fonts(8);
    load_system_config();

    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromAscii("scroll-back bench"), wxPoint(0, 0),
                                 wxSize(984, 728));
    frame->Show(true);
    wxTheApp->ProcessPendingEvents();
    wxYield();

    const int block_lines = 12800; // about 1 MB
    std::string block = make_corpus(block_lines);
    if (block.size() != (size_t)block_lines * 82)
    {
        std::fprintf(stderr, "corpus lines are not 82 bytes\n");
        return 1;
    }

    kelv_ansi_display* d = new kelv_ansi_display(frame, wxID_ANY, "bench");
    d->move_and_resize(0, 0, 980, 700);
    d->get_text_control()->flush_rewrap();
    wxTheApp->ProcessPendingEvents();

    size_t resident0 = resident_bytes();
    std::printf("resident before the stream: %.1f MB\n", resident0 / 1e6);
    std::printf("%10s %12s %14s %14s %10s\n", "received", "lines", "resident MB", "bytes/line", "MB/s");
    double received = 0;
    long lines = 0;
    double busy = 0;
    for (long mark : marks)
    {
        while (received < mark * 1e6)
        {
            auto t0 = std::chrono::steady_clock::now();
            for (size_t at = 0; at < block.size(); at += 10000)
            {
                size_t n = std::min<size_t>(10000, block.size() - at);
                d->display_socket_data(block.data() + at, (int)n);
            }
            busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            received += block.size();
            lines += block_lines;
        }
        size_t resident = resident_bytes();
        std::printf("%7.0f MB %12ld %14.1f %14.1f %10.1f\n", received / 1e6, lines, resident / 1e6,
                    (double)(resident - resident0) / lines, received / 1e6 / busy);
        std::fflush(stdout);
    }
    std::printf("bytes received per line: 82; display lines: %d\n", d->get_text_control()->get_last_line());

    // The same text must still be whole: the last line shown is the corpus's last.
    const kelv_textctrl_lines& m = d->get_text_control()->model();
    std::string last;
    m.line_text(m.get_last_line() - 1, last);
    if (last.size() != 65)
    {
        std::fprintf(stderr, "the last line holds %zu characters, not 65\n", last.size());
        return 1;
    }
    std::fflush(stdout);
    _exit(0);
}
