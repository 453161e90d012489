// Start-up of the real program: the time from exec to its main window mapped on the X
// server, and its resident memory just after (when the window is mapped, and half a second
// later), over several starts with a fresh HOME each. The program is closed through its
// window (as a close box does) and, should it linger, ended.
//
// The toolkit notes on the X server what it learnt about OpenGL the first time it ran
// there (the root window's property GDK_VISUALS), and skips its probe in later programs.
// Each start here is made a first one by deleting that note; with "warm" it is kept.
//
//     startup_bench TESSEL_EXECUTABLE [STARTS [warm]]   (run under tests/tools/with_xvfb.sh)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/client/x11_top_window.h"

extern char** environ;

namespace
{

// Resident kilobytes of a process (VmRSS), 0 when it is gone.
long resident_kb(pid_t pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld", &kb) == 1)
            break;
    std::fclose(f);
    return kb;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: startup_bench TESSEL_EXECUTABLE [STARTS [warm]]\n");
        return 2;
    }
    const char* exe = argv[1];
    int starts = argc > 2 ? std::atoi(argv[2]) : 5;
    bool warm = argc > 3 && std::string(argv[3]) == "warm";
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "no X server (run under tests/tools/with_xvfb.sh)\n");
        return 2;
    }
    std::vector<double> mapped_s, rss_mapped_mb, rss_later_mb;
    std::printf("%6s %12s %16s %16s\n", "start", "mapped s", "RSS mapped MB", "RSS +0.5 s MB");
    for (int n = 0; n < starts; n++)
    {
        char home[] = "/tmp/startup_bench.XXXXXX";
        if (!mkdtemp(home))
            return 1;
        std::vector<std::string> env_strings;
        for (char** e = environ; *e; e++)
            if (std::string(*e).rfind("HOME=", 0) != 0)
                env_strings.push_back(*e);
        env_strings.push_back(std::string("HOME=") + home);
        std::vector<char*> env;
        for (std::string& s : env_strings)
            env.push_back(&s[0]);
        env.push_back(nullptr);
        char* child_argv[] = {const_cast<char*>(exe), nullptr};
        if (!warm)
        {
            Atom note = XInternAtom(display, "GDK_VISUALS", True);
            if (note != None)
                XDeleteProperty(display, DefaultRootWindow(display), note);
            XSync(display, False);
        }

        auto t0 = std::chrono::steady_clock::now();
        pid_t pid;
        if (posix_spawn(&pid, exe, nullptr, nullptr, child_argv, env.data()) != 0)
        {
            std::perror("posix_spawn");
            return 1;
        }
        Window w = 0;
        double seconds = 0;
        while (!w)
        {
            w = x11_top_window::find(display, DefaultRootWindow(display), "Morvane");
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (!w)
            {
                if (seconds > 30 || waitpid(pid, nullptr, WNOHANG) == pid)
                {
                    std::fprintf(stderr, "the main window did not show\n");
                    return 1;
                }
                usleep(1000);
            }
        }
        long rss_mapped = resident_kb(pid);
        usleep(500000);
        long rss_later = resident_kb(pid);
        mapped_s.push_back(seconds);
        rss_mapped_mb.push_back(rss_mapped / 1024.0);
        rss_later_mb.push_back(rss_later / 1024.0);
        std::printf("%6d %12.3f %16.1f %16.1f\n", n + 1, seconds, rss_mapped / 1024.0, rss_later / 1024.0);
        std::fflush(stdout);

        x11_top_window::request_close(display, w);
        for (int i = 0; i < 3000 && waitpid(pid, nullptr, WNOHANG) != pid; i++)
            usleep(1000);
        if (kill(pid, 0) == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (std::system((std::string("rm -rf ") + home).c_str()) != 0)
            return 1;
    }
    std::printf("%s starts; ", warm ? "warm" : "first");
    std::printf("median: mapped %.3f s, resident %.1f MB when mapped, %.1f MB half a second later\n",
                median(mapped_s), median(rss_mapped_mb), median(rss_later_mb));
    XCloseDisplay(display);
    return 0;
}
