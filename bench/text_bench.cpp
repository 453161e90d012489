// Throughput of the text road in a real window (run under an X server, e.g.
// `xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/text_bench`): a long coloured game
// stream through the ANSI display into the scroll-back; memory per stored line; a full
// repaint of a 984 x 728 window; a rewrap of 100k lines; rewraps during a drag-resize.
#include <malloc.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// User and system CPU seconds of this process, and its minor page faults.
void cpu_use(double* user, double* system, long* faults)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    *user = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6;
    *system = ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    *faults = ru.ru_minflt;
}

size_t heap_in_use()
{
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// A realistic stream: room titles, descriptions, exits, combat and chat lines with
// several colour runs each, some long lines, some blank lines. Returns the line count.
int make_stream(std::string& out, int lines)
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
    int n = 0;
    for (; n < lines; n++)
    {
        int kind = n % 20;
        if (kind == 7)
        {
            out += "\n"; // blank line
            continue;
        }
        int runs = 2 + next() % 4;
        int words_per_run = kind == 13 ? 40 : 3 + next() % 4; // every 20th line is long
        for (int r = 0; r < runs; r++)
        {
            if (next() % 3 == 0)
                out += "\x1b[1m";
            out += "\x1b[";
            out += colours[next() % 7];
            out += "m";
            for (int w = 0; w < words_per_run; w++)
            {
                out += words[next() % (sizeof(words) / sizeof(words[0]))];
                out += ' ';
            }
            out += "\x1b[0m";
        }
        out += "\n";
    }
    return n;
}

void feed(kelv_ansi_display* d, const std::string& stream)
{
    // As the connection hands it over: reads of up to 10000 bytes.
    for (size_t at = 0; at < stream.size(); at += 10000)
    {
        size_t n = std::min<size_t>(10000, stream.size() - at);
        d->display_socket_data(stream.data() + at, (int)n);
    }
}

kelv_ansi_display* make_display(wxFrame* frame)
{
    kelv_ansi_display* d = new kelv_ansi_display(frame, wxID_ANY, "bench");
    wxSize client = frame->GetClientSize();
    d->move_and_resize(0, 0, client.GetWidth(), client.GetHeight());
    return d;
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(bench_app);

int main(int argc, char** argv)
{
    char home[] = "/tmp/text_bench.XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("HOME", home, 1);
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "cannot start the toolkit (is an X server running?)\n");
        return 2;
    }
    kelv_debug_level = 0;
    kelv_client_set_up_config_directory("Morvane");
    kelv_create_bitmap_fonts(8);
    load_system_config();

    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromAscii("text bench"), wxPoint(0, 0), wxSize(984, 728));
    frame->Show(true);
    wxTheApp->ProcessPendingEvents();
    wxYield();

    // 1. A million coloured lines through the ANSI display into the scroll-back.
    std::string block;
    int block_lines = make_stream(block, 100000);
    if (getenv("TEXT_BENCH_WARM"))
    {
        kelv_ansi_display* warm = make_display(frame);
        for (int i = 0; i < 10; i++)
            feed(warm, block);
        warm->Destroy();
    }
    kelv_ansi_display* d = make_display(frame);
    size_t heap0 = heap_in_use();
    size_t resident0 = resident_bytes();
    double user0, system0;
    long faults0;
    cpu_use(&user0, &system0, &faults0);
    auto t0 = std::chrono::steady_clock::now();
    long total_lines = 0;
    double total_bytes = 0;
    for (int i = 0; i < 10; i++)
    {
        feed(d, block);
        total_lines += block_lines;
        total_bytes += block.size();
    }
    double add_s = seconds_since(t0);
    double user1, system1;
    long faults1;
    cpu_use(&user1, &system1, &faults1);
    size_t heap1 = heap_in_use();
    size_t resident1 = resident_bytes();
    int display_lines = d->get_text_control()->get_last_line();
    std::printf("add: %ld lines, %.1f MB in %.3f s: %.1f MB/s, %.0f lines/s (%d display lines)\n", total_lines,
                total_bytes / 1e6, add_s, total_bytes / 1e6 / add_s, total_lines / add_s, display_lines);
    std::printf("add cpu: %.3f s user (%.0f lines/s of user time), %.3f s system, %ld page faults\n", user1 - user0,
                total_lines / (user1 - user0), system1 - system0, faults1 - faults0);
    std::printf("memory: %.0f bytes per stored line (text control %.0f, render list %.0f; stream %.1f bytes/line)\n",
                (double)(heap1 - heap0) / total_lines,
                (double)d->get_text_control()->model().bytes_used() / total_lines,
                (double)d->render.bytes_used() / total_lines, total_bytes / total_lines);
    std::printf("resident: %.0f bytes per stored line touched\n", (double)(resident1 - resident0) / total_lines);

    // 2. Full repaint of a 984 x 728 window full of coloured text.
    d->move_and_resize(0, 0, 984, 728);
    d->get_text_control()->flush_rewrap();
    kelv_textctrl* c = d->get_text_control();
    kelv_bitmap* buffer = c->get_back_buffer();
    const int paints = 200;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < paints; i++)
        c->paint(buffer);
    double paint_ms = seconds_since(t0) * 1000 / paints;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < paints; i++)
    {
        c->Refresh(false);
        c->Update();
    }
    double screen_ms = seconds_since(t0) * 1000 / paints;
    std::printf("repaint %dx%d: %.3f ms drawing the back buffer, %.3f ms with the blit to the screen\n",
                buffer->GetWidth(), buffer->GetHeight(), paint_ms, screen_ms);
    d->Destroy();

    // 3. Rewrap of 100k lines at a new width.
    kelv_ansi_display* r = make_display(frame);
    feed(r, block);
    kelv_textctrl* rc = r->get_text_control();
    int before = rc->get_last_line();
    r->move_and_resize(0, 0, 700, 728);
    t0 = std::chrono::steady_clock::now();
    rc->flush_rewrap();
    double rewrap_ms = seconds_since(t0) * 1000;
    std::printf("rewrap: %d lines (%d display lines, %d after) at a new width in %.1f ms\n", block_lines, before,
                rc->get_last_line(), rewrap_ms);

    // 4. A drag-resize: many size events, one rewrap once the width settles.
    int rewraps = rc->get_rewrap_count();
    for (int w = 700; w < 980; w += 4)
    {
        r->move_and_resize(0, 0, w, 728);
        wxTheApp->ProcessPendingEvents();
    }
    int during = rc->get_rewrap_count() - rewraps;
    while (rc->rewrap_pending())
    {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        usleep(1000);
    }
    std::printf("drag-resize: 70 size events, %d rewraps during the drag, %d after it settled\n", during,
                rc->get_rewrap_count() - rewraps - during);

    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxEntryCleanup();
    return 0;
}
