// The entry of the benchmarks that need the toolkit: it starts the toolkit once without
// running its loop (the benchmarks pump what they need), makes the fonts, lets the
// benchmark prepare what else it needs, and runs the registered benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <wx/app.h>

#include <cstdio>
#include <cstdlib>

#include "draw/bitmap_font.h"

class window_bench_app : public wxApp
{
public:
    bool OnInit() override { return true; }
};
wxIMPLEMENT_APP_NO_MAIN(window_bench_app);

inline int run_window_benchmarks(int argc, char** argv, const char* name, void (*prepare)() = nullptr,
                                 void (*finish)() = nullptr)
{
    setenv("GDK_SCALE", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    benchmark::Initialize(&argc, argv);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "%s needs an X server (run it under xvfb-run)\n", name);
        return 2;
    }
    kelv_create_bitmap_fonts(8);
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (finish)
        finish();
    wxEntryCleanup();
    return 0;
}
