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

#include <wx/app.h>

#include "client/config_store.h"
#include "client/game_connection.h"
#include "client/main_frame.h"
#include "client/main_output_window.h"
#include "client/textctrl.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"
#include "net/tls_context.h"

extern char** environ;

namespace
{
class bench_app : public wxApp
{
public:
    bool OnInit() override { return true; }
};

std::string last_line_text()
{
    kelv_textctrl* c = main_frame->get_main_output()->get_text_control();
    const kelv_textctrl_lines& m = c->model();
    std::string out;
    for (int i = std::max(0, m.get_last_line() - 3); i <= m.get_last_line(); i++)
        m.line_text(i, out);
    return out;
}
} // namespace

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
    char pattern[] = "/tmp/play_bench.XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    std::string dir = pattern;
    std::string certs = dir + "/certs";
    if (system(("bash " + source + "/tests/tools/make_test_ca.sh " + certs).c_str()) != 0)
        return 1;
    setenv("SSL_CERT_FILE", (certs + "/ca.pem").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);

    int wx_argc = 1;
    if (!wxEntryStart(wx_argc, argv) || !wxTheApp->CallOnInit())
    {
        fprintf(stderr, "cannot start the toolkit (is an X server running?)\n");
        return 2;
    }
    kelv_client_set_up_config_directory("Morvane");
    kelv_debug_level = 0;
    kelv_ssl_startup();
    kelv_create_bitmap_fonts(8);
    load_system_config();
    TConfig::SetSystemAudio(0);
    kelv_auto_connect_done = 1;
    kelv_mw* frame = new kelv_mw("Morvane", wxPoint(0, 0), wxSize(984, 728));
    frame->Show(true);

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
        done = last_line_text().find("END OF BURST") != std::string::npos;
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
