// Full repaints of the status displays into their back buffers: the status display at a
// main-window width with all parts (also with maxima of two billion, whose hundred marks
// are left out), the group display with three and with a hundred members, the sky at
// night and the status bar. Needs an X server for the fonts and windows:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./status_bench
#include <benchmark/benchmark.h>

#include "bench/window_bench_main.h"
#include <wx/app.h>
#include <wx/frame.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "draw/bitmap_font.h"
#include "draw/builtin_images.h"
#include "draw/colour_themes.h"
#include "panels/group_display.h"
#include "panels/sky_display.h"
#include "panels/status_bar.h"
#include "panels/status_display.h"

namespace
{
wxFrame* host = nullptr;

void status_display_repaint(benchmark::State& state)
{
    auto* d = new kelv_status_display(host, wxID_ANY, "status", nullptr);
    d->set_edges(15);
    d->set_parts(1, 1, 1);
    d->move_and_resize(0, 0, 984, 42);
    if (state.range(0))
        d->parse_hp("1000000000 2000000000 5 2000000000 7 2000000000");
    else
        d->parse_hp("1234 1500 300 800 80 90");
    d->parse_xpp("250 900 400 100", 1);
    d->parse_enemyhp("55 a big rat", 1, 1, 1);
    for (auto _ : state)
    {
        d->paint(d->get_back_buffer());
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) ? "984x42, maxima of two billion" : "984x42, maxima 1500/800/90");
    d->Destroy();
}
BENCHMARK(status_display_repaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void group_display_repaint(benchmark::State& state)
{
    auto* g = new kelv_group_display(host, wxID_ANY, "group", nullptr);
    g->move_and_resize(0, 0, 160, 20);
    std::string data;
    for (int i = 0; i < state.range(0); i++)
        data += std::to_string(100 + i) + " 200 50 60 70 80 " + (i % 3 == 2 ? "-" : "") + "Member" +
                std::to_string(i) + "\n";
    g->update(data.c_str());
    for (auto _ : state)
    {
        g->paint(g->get_back_buffer());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(state.range(0)) + " members, 160 wide");
    g->Destroy();
}
BENCHMARK(group_display_repaint)->Arg(3)->Arg(100)->Unit(benchmark::kMicrosecond);

void sky_repaint(benchmark::State& state)
{
    auto* sky = new kelv_sky_display(host, wxID_ANY, "sky");
    kelv_bitmap b(300, 19);
    sky->set_state(1, 1, 0, 0, int(state.range(0)));
    for (auto _ : state)
    {
        sky->draw(&b, 300, 19);
        benchmark::ClobberMemory();
    }
    state.SetLabel("300x19, minute " + std::to_string(state.range(0)));
    sky->Destroy();
}
BENCHMARK(sky_repaint)->Arg(0)->Arg(400)->Arg(720)->Unit(benchmark::kMicrosecond);

void status_bar_repaint(benchmark::State& state)
{
    auto* bar = new kelv_status_bar(host, wxID_ANY, "bar", nullptr);
    bar->move_and_resize(0, 0, 984, 21);
    bar->set_icons("11111");
    bar->update_sky_display("110 1 720 12:00 pm");
    bar->add_ping_sample(47);
    for (auto _ : state)
    {
        bar->paint(bar->get_back_buffer());
        benchmark::ClobberMemory();
    }
    state.SetLabel("984x21, five icons, clock and ping");
    bar->Destroy();
}
BENCHMARK(status_bar_repaint)->Unit(benchmark::kMicrosecond);

// Besides the fonts: the pictures, the schemes and a frame to hold the windows.
void prepare()
{
    wxImage::AddHandler(new wxPNGHandler);
    build_colour_themes();
    switch_themes();
    load_builtin_images();
    host = new wxFrame(nullptr, wxID_ANY, wxString::FromAscii("status bench"), wxPoint(0, 0), wxSize(1000, 200));
}
void finish()
{
    host->Destroy();
}
} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv, "status_bench", prepare, finish);
}
