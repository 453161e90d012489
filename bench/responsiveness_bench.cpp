// How the client behaves under a flood and at rest, measured on a real event loop: the main
// frame connected over TLS to the practice server on loopback.
//
//  1. At rest: connected, nothing arriving, for IDLE_SECONDS; the process's CPU time over
//     that span as a share of one core.
//  2. Flood: a peer of the bench's own sends MEGABYTES of text lines at once. A second thread samples
//     the bottom of the main output window on the screen every 10 ms and notes each change;
//     one second in it types a line (xdotool) and times its arrival at the server. Reported:
//     the end-to-end rate (connect until the last line is in the scroll-back), the window's
//     changes per second and its longest still spell during the flood, and the typed line's
//     delay.
//
//     responsiveness_bench SOURCE_DIR [MEGABYTES [IDLE_SECONDS]]
//         (needs an X server and xdotool: run under tests/tools/with_xvfb.sh)
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include "bench/play_bench_support.h"
#include "tests/client/flood_peer.h"
#include "tests/client/practice_server_process.h"
#include "tests/core/test_files.h"

extern char** environ;

namespace
{
typedef std::chrono::steady_clock clock_type;

double seconds_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

double process_cpu_seconds()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int run_command(const std::vector<std::string>& args)
{
    std::vector<char*> av;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        av.push_back(&a[0]);
    av.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, av[0], nullptr, nullptr, av.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the toolkit's event loop until done() holds (checked every 10 ms) or the time runs out.
template <class F> void run_loop_until(F done, double limit_seconds)
{
    wxGUIEventLoop loop;
    clock_type::time_point start = clock_type::now();
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || seconds_since(start) > limit_seconds)
            loop.Exit();
    });
    check.Start(10);
    loop.Run();
    check.Stop();
}

// Runs the toolkit's event loop for a while with nothing else waking it.
void run_loop_for(double seconds)
{
    wxGUIEventLoop loop;
    wxTimer end;
    end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    end.StartOnce(int(seconds * 1000));
    loop.Run();
}

// What the sampling thread saw.
struct flood_observation
{
    std::vector<double> changes; // seconds since the connect at which the sampled pixels changed
    double line_delay = -1;      // seconds from the Return key to the typed line at the server
};

void sample_window(const wxRect area, const std::string& record, std::atomic<bool>& stop, flood_observation& seen,
                   clock_type::time_point start)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    Window root = DefaultRootWindow(display);
    unsigned long long last_hash = 0;
    bool typed = false;
    std::thread typist;
    std::atomic<bool> key_pressed(false);
    clock_type::time_point key_time;
    while (!stop.load())
    {
        XImage* image = XGetImage(display, root, area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
        if (image)
        {
            unsigned long long h = 1469598103934665603ULL;
            const unsigned char* p = reinterpret_cast<const unsigned char*>(image->data);
            size_t n = (size_t)image->bytes_per_line * image->height;
            for (size_t i = 0; i < n; i += 4)
                h = (h ^ (p[i] | p[i + 1] << 8 | p[i + 2] << 16)) * 1099511628211ULL;
            XDestroyImage(image);
            if (h != last_hash)
            {
                seen.changes.push_back(seconds_since(start));
                last_hash = h;
            }
        }
        if (!typed && seconds_since(start) > 1.0)
        {
            // Typed from a thread of its own, so that the sampling goes on meanwhile.
            typed = true;
            typist = std::thread([&] {
                run_command({"xdotool", "type", "--delay", "1", "flood probe line"});
                key_time = clock_type::now();
                key_pressed = true;
                run_command({"xdotool", "key", "Return"});
            });
        }
        if (key_pressed && seen.line_delay < 0 && read_file(record).find("flood probe line") != std::string::npos)
            seen.line_delay = seconds_since(key_time);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (typist.joinable())
        typist.join();
    XCloseDisplay(display);
}
} // namespace

wxIMPLEMENT_APP_NO_MAIN(bench_app);

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: responsiveness_bench SOURCE_DIR [MEGABYTES [IDLE_SECONDS]]\n");
        return 2;
    }
    std::string source = argv[1];
    long megabytes = argc > 2 ? atol(argv[2]) : 200;
    double idle_seconds = argc > 3 ? atof(argv[3]) : 30;
    std::string dir, certs;
    if (!make_bench_home(source, "responsiveness_bench", dir, certs))
        return 1;
    std::string record = dir + "/flood.record";
    flood_peer loud;
    if (!loud.start(certs, megabytes << 20, record))
        return 1;

    kelv_mw* frame = start_bench_frame(argv);
    if (!frame)
        return 2;
    run_loop_for(0.5);

    // At rest.
    {
        write_file(dir + "/quiet", "wait _Tessel\nline Welcome to the quiet bench.\n");
        practice_server_process quiet(source, dir, dir + "/quiet.record", {"--script", dir + "/quiet"});
        if (quiet.port <= 0 || !frame->socket_connect(quiet.port))
        {
            fprintf(stderr, "cannot connect to the practice server\n");
            return 1;
        }
        run_loop_until([] { return last_lines_text().find("quiet bench") != std::string::npos; }, 10);
        run_loop_for(1.0);
        double cpu_before = process_cpu_seconds();
        clock_type::time_point idle_start = clock_type::now();
        run_loop_for(idle_seconds);
        double idle_wall = seconds_since(idle_start);
        double idle_cpu = process_cpu_seconds() - cpu_before;
        printf("connected and idle: %.2f s CPU in %.1f s = %.2f%% of a core\n", idle_cpu, idle_wall,
               100.0 * idle_cpu / idle_wall);
        fflush(stdout);
        frame->session().close();
    }

    // Flood.
    wxRect area = frame->get_main_output()->GetScreenRect();
    area.y += area.height * 2 / 3;
    area.height /= 3;
    // The keyboard goes to the frame (there is no window manager to give it).
    if (run_command({"xdotool", "search", "--name", "^Morvane$", "windowfocus", "--sync"}) != 0)
        fprintf(stderr, "could not give the frame the keyboard focus\n");
    run_loop_for(0.2);

    clock_type::time_point start = clock_type::now();
    std::atomic<bool> stop(false);
    flood_observation seen;
    std::thread sampler(sample_window, area, record, std::ref(stop), std::ref(seen), start);
    bool done = false;
    if (frame->socket_connect(loud.port))
        run_loop_until(
            [&] {
                done = last_lines_text().find("END OF BURST") != std::string::npos;
                return done;
            },
            300);
    double seconds = seconds_since(start);
    // Let the typed line through when the flood ended before it was sent.
    run_loop_until([&] { return seen.line_delay >= 0 || seconds_since(start) > seconds + 2; }, 5);
    stop = true;
    sampler.join();
    loud.stop();
    if (!done)
    {
        fprintf(stderr, "the flood did not arrive\n");
        return 1;
    }
    printf("flood: %ld MB in %.2f s = %.1f MB/s end to end\n", megabytes, seconds, megabytes / seconds);
    double longest = 0, longest_from = 0;
    int during = 0;
    double previous = 0;
    for (double t : seen.changes)
    {
        if (t > seconds)
            break;
        if (t - previous > longest)
        {
            longest = t - previous;
            longest_from = previous;
        }
        previous = t;
        during++;
    }
    if (seconds - previous > longest)
    {
        longest = seconds - previous;
        longest_from = previous;
    }
    printf("window during the flood: %d changes = %.1f a second, longest still spell %.0f ms (from %.2f s)\n",
           during, during / seconds, longest * 1000, longest_from);
    if (seen.line_delay >= 0)
        printf("typed line reached the server %.0f ms after the Return key\n", seen.line_delay * 1000);
    else
        printf("typed line did not reach the server\n");
    fflush(stdout);
    run_command({"rm", "-rf", dir});
    // The frame and the toolkit are left to the process's end.
    _exit(0);
}
