// The automap: painting a full map into its picture at the default and the largest cell
// size, and one animation tick (the slide's step and the view's repaint, with and without
// the compass). The view needs an X server:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./automap_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include "bench/window_bench_main.h"
#include <wx/app.h>
#include <wx/frame.h>

#include <cstdio>
#include <cstdlib>

#include "draw/bitmap.h"
#include "draw/bitmap_font.h"
#include "panels/automap_painter.h"
#include "panels/automap_renderer.h"

namespace
{

// Every room, a road or trail in most, walls, coloured borders and diagonals.
kelv_automap_grid dense_grid()
{
    kelv_automap_grid g;
    g.clear();
    for (int y = 0; y < kelv_automap_side; y++)
        for (int x = 0; x < kelv_automap_side; x++)
        {
            kelv_automap_cell& c = g.at(x, y);
            if (x % 2 && y % 2)
            {
                c.v[0] = (x * 7 + y * 3) % 35;
                c.v[1] = (x + y) % 3 == 0 ? 2 : ((x * y) % 5 == 0 ? 4 | 8 : 1);
                c.v[2] = x * 23 + y;
            }
            else if (x % 2 || y % 2)
                c.v[4] = (x * 5 + y * 11) % 7 == 0 ? 4 : (x + y) % 5 == 0 ? 2 : 0;
            else
                c.v[4] = ((x + y) % 8 == 0 ? 1 : 4) | (((x + y) % 8 == 4 ? 2 : 4) << 16);
        }
    return g;
}

void paint_full_map(benchmark::State& state)
{
    int c = int(state.range(0));
    kelv_automap_grid grid = dense_grid();
    kelv_bitmap b(23 * c + 1, 23 * c + 1);
    for (auto _ : state)
    {
        kelv_draw_automap(b, grid, c, 1);
        benchmark::ClobberMemory();
    }
    state.SetLabel("cell size " + std::to_string(c));
}
BENCHMARK(paint_full_map)->Arg(11)->Arg(41)->Unit(benchmark::kMillisecond);

// One tick of a slide: the step, then the view's whole picture as a paint draws it.
void animation_tick(benchmark::State& state)
{
    int c = int(state.range(0));
    int hover = int(state.range(1));
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromAscii("automap bench"));
    kelv_automap_renderer* view = new kelv_automap_renderer(frame, wxID_ANY, "bench automap", nullptr);
    view->set_cell_size(c);
    view->cells = dense_grid();
    view->hover = hover;
    view->hover_direction = kelv_automap_dir_north;
    view->exits = 0x3ff;
    kelv_bitmap b(view->view_side, view->view_side);
    for (auto _ : state)
    {
        if (!view->is_animating())
        {
            view->slide_y = 2 * c;
            view->animating = 1;
        }
        view->animate();
        view->paint_view(&b, 1);
        benchmark::ClobberMemory();
    }
    state.SetLabel("cell size " + std::to_string(c) + (hover ? ", compass" : ""));
    frame->Destroy();
    wxYield();
}
BENCHMARK(animation_tick)->Args({11, 0})->Args({11, 1})->Args({41, 0})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv, "automap_bench");
}
