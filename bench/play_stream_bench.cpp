// End to end, from the socket to the scroll-back: the main frame connected over TLS to the
// practice server on loopback, which sends a burst of numbered text lines; timed from the
// connect until the last line is in the main output window's text.
//
//     play_stream_bench SOURCE_DIR [MEGABYTES]      (needs an X server: run under xvfb-run)
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/play_bench_support.h"

extern char** environ;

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
    FILE* f = fopen(script.c_str(), "w");
    fprintf(f, "wait _Tessel\nbulk %ld\nline END OF BURST\n", megabytes << 20);
    fclose(f);
    int out[2];
    if (pipe(out) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string server = source + "/tests/tools/practice_server.py";
    std::vector<std::string> args = {"python3", server, "--port", "0", "--cert-dir", certs, "--script", script};
    std::vector<char*> av;
    for (std::string& a : args)
        av.push_back(&a[0]);
    av.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "python3", &actions, nullptr, av.data(), environ) != 0)
        return 1;
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    int port = atoi(line.c_str() + line.rfind(' ') + 1);

    auto start = std::chrono::steady_clock::now();
    int ok = frame->socket_connect(port);
    bool done = false;
    while (ok && !done)
    {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        done = last_lines_text().find("END OF BURST") != std::string::npos;
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(5))
            break;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (!done)
    {
        fprintf(stderr, "the burst did not arrive\n");
        return 1;
    }
    printf("socket to scroll-back: %ld MB in %.2f s = %.1f MB/s\n", megabytes, seconds, megabytes / seconds);
    fflush(stdout);
    if (system(("rm -rf " + dir).c_str()) != 0)
        return 1;
    // The frame and the toolkit are left to the process's end.
    _exit(0);
}
