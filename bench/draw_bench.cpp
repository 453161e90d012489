// Drawing paths of the text windows: text into a main-window-sized bitmap, whole-window
// blits, per-pixel lines, glyph rendering and the on-screen repaint of a custom window.
// Needs an X server for the fonts and the window:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./draw_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include "bench/window_bench_main.h"
#include <wx/app.h>
#include <wx/frame.h>

#include <cstdio>
#include <cstdlib>

#include "draw/bitmap.h"
#include "draw/bitmap_font.h"
#include "draw/embedded_window.h"

namespace
{
// Every bitmap here and the repainted window have this size, so the benchmarks' times compare with
// one another.
const int window_w = 984, window_h = 728;

// 45 lines of 120 printable characters, as a busy scroll-back screen shows them.
const char* screen_line(int i)
{
    // Each row holds 120 characters and the terminating zero.
    static char lines[45][121];
    static bool made = false;
    // Filled on the first call only; later calls return the same static rows.
    if (!made)
    {
        for (int l = 0; l < 45; l++)
        {
            for (int c = 0; c < 120; c++)
                lines[l][c] = static_cast<char>(33 + (l * 7 + c * 13) % 94);
            lines[l][120] = 0;
        }
        made = true;
    }
    return lines[i % 45];
}

void text_into_window_bitmap(benchmark::State& state)
{
    bool transparent = state.range(0) != 0;
    kelv_bitmap b(window_w, window_h);
    int line_h = 0;
    // Rows are spaced by the height reported for "M" in text_font, starting 2 pixels down.
    text_font->get_text_extent("M", nullptr, &line_h);
    for (auto _ : state)
    {
        // The clear is inside the loop, so its cost is part of each timing, as the label says.
        b.Clear(kelv_greys[0]);
        for (int l = 0; l < 45; l++)
        {
            // Only the opaque call is given a background colour.
            if (transparent)
                b.DrawTextTransparent(text_font, screen_line(l), 2, 2 + l * line_h, kelv_greys[3]);
            else
                b.DrawText(text_font, screen_line(l), 2, 2 + l * line_h, kelv_greys[3], kelv_greys[0]);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(transparent ? "clear + 45x120 chars, transparent" : "clear + 45x120 chars, opaque");
}
BENCHMARK(text_into_window_bitmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void full_window_blit(benchmark::State& state)
{
    kelv_bitmap src(window_w, window_h), dst(window_w, window_h);
    src.Clear(kelv_blue);
    for (auto _ : state)
    {
        // Arg 0 times the copy that ignores alpha, Arg 1 the one that uses it.
        if (state.range(0) == 0)
            dst.DrawBitmapIgnoreAlpha(&src, 0, 0);
        else
            dst.DrawBitmapUseAlpha(&src, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == 0 ? "DrawBitmapIgnoreAlpha 984x728" : "DrawBitmapUseAlpha 984x728");
}
BENCHMARK(full_window_blit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void lines_of_pixels(benchmark::State& state)
{
    kelv_bitmap b(1100, 200);
    bool per_pixel_calls = state.range(0) != 0;
    for (auto _ : state)
    {
        // 100 lines, each 1000 pixels wide and falling 49 rows; the lowest row is 99 + 49 = 148,
        // inside the 200-row bitmap.
        for (int l = 0; l < 100; l++)
        {
            if (per_pixel_calls)
                for (int x = 0; x < 1000; x++)
                    b.SetPixel(x, l + (x * 50) / 1000, kelv_white);
            else
                b.DrawLine(0, l, 999, l + 49, kelv_white);
        }
    }
    // Both modes count 1000 pixels per line, the length of the longer axis.
    state.SetItemsProcessed(state.iterations() * 100 * 1000);
    state.SetLabel(per_pixel_calls ? "SetPixel per pixel (items = pixels)" : "DrawLine (items = pixels)");
}
BENCHMARK(lines_of_pixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void render_three_fonts(benchmark::State& state)
{
    int size = 8;
    for (auto _ : state)
    {
        // Alternating 8 and 9 makes every call a change of size.
        size = size == 8 ? 9 : 8;
        text_font->SetPointSize(size);
        button_font->SetPointSize(size - 2);
        large_button_font->SetPointSize(size);
    }
    state.SetLabel("SetPointSize on the three program fonts");
}
BENCHMARK(render_three_fonts)->Unit(benchmark::kMillisecond);

class bench_window : public kelv_embedded_window
{
public:
    explicit bench_window(wxWindow* parent) : kelv_embedded_window(parent, wxID_ANY, "bench") {}
    // paint uses a fixed 14-pixel row step, so the size is ignored.
    void size_changed(int) override {}
    void paint(kelv_bitmap* b) override
    {
        b->Clear(kelv_greys[0]);
        for (int l = 0; l < 45; l++)
            b->DrawText(text_font, screen_line(l + paints), 2, 2 + l * 14, kelv_greys[3], kelv_greys[0]);
        // The counter lets window_repaint see a finished paint and shifts the text, so each paint
        // differs from the last.
        paints++;
    }
    int paints = 0;
};

void window_repaint(benchmark::State& state)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromAscii("bench"), wxPoint(0, 0),
                                 wxSize(window_w + 20, window_h + 20));
    wxWindow* host = new wxWindow(frame, wxID_ANY);
    bench_window* w = new bench_window(host);
    w->move_and_resize(0, 0, window_w, window_h);
    frame->Show();
    // At most 50 yields are spent waiting for the frame to be mapped.
    for (int i = 0; i < 50 && !frame->IsShownOnScreen(); i++)
        wxYield();
    // Paints done while showing the window are left out of the counter.
    int yields = 0, start_paints = w->paints;
    for (auto _ : state)
    {
        int before = w->paints;
        w->request_repaint();
        w->Update();
        // Each iteration waits for one more paint; the yield cap is shared by all iterations and
        // never reset, so once it is reached iterations stop waiting.
        while (w->paints == before && yields < 1000000)
        {
            wxYield();
            yields++;
        }
    }
    state.counters["paints"] = w->paints - start_paints;
    state.counters["yields"] = yields;
    state.SetLabel("Refresh + Update of a 984x728 window: paint text, blit to screen");
    // The destruction of a top-level frame is deferred, so the yield lets it finish before the
    // next benchmark.
    frame->Destroy();
    wxYield();
}
BENCHMARK(window_repaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv, "draw_bench");
}
