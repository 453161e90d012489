// End to end, from the socket to the scroll-back: the main frame connected over TLS to the
// practice server on loopback, which sends a burst of numbered text lines; timed from the
// connect until the last line is in the main output window's text.
//
//     play_stream_bench SOURCE_DIR [MEGABYTES]      (needs an X server: run under xvfb-run)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/play_bench_support.h"
#include "tests/client/practice_server_process.h"
#include "tests/core/test_files.h"

wxIMPLEMENT_APP_NO_MAIN(bench_app);

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: play_stream_bench SOURCE_DIR [MEGABYTES]\n");
        return 2;
    }
    std::string source = argv[1];
    long megabytes = argc > 2 ? atol(argv[2]) : 20;
    std::string dir, certs;
    if (!make_bench_home(source, "play_bench", dir, certs))
        return 1;

    kelv_mw* frame = start_bench_frame(argv);
    if (!frame)
        return 2;

    std::string script = dir + "/script";
    write_file(script, "wait _Tessel\nbulk " + std::to_string(megabytes << 20) + "\nline END OF BURST\n");
    double seconds = 0;
    {
        practice_server_process server(source, dir, dir + "/record", {"--script", script});
        auto start = std::chrono::steady_clock::now();
        int ok = server.port > 0 && frame->socket_connect(server.port);
        bool done = false;
        while (ok && !done)
        {
            wxTheApp->ProcessPendingEvents();
            wxYield();
            done = last_lines_text().find("END OF BURST") != std::string::npos;
            if (std::chrono::steady_clock::now() - start > std::chrono::minutes(5))
                break;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done)
        {
            fprintf(stderr, "the burst did not arrive\n");
            return 1;
        }
    }
    printf("socket to scroll-back: %ld MB in %.2f s = %.1f MB/s\n", megabytes, seconds, megabytes / seconds);
    fflush(stdout);
    if (system(("rm -rf " + dir).c_str()) != 0)
        return 1;
    // The frame and the toolkit are left to the process's end.
    _exit(0);
}
