// A start through the run script with nothing to build, against the program started alone:
// the time from exec to the main window mapped on the X server, in rounds that take turns
// (the program alone, then the script), each start with a fresh HOME and temporary folder.
// Each is then ended with SIGTERM, as a signal from the desktop ends it, and waited for; after
// a start through the script the next waits until the game port is free again. One start of
// each comes first and is not counted (the practice game's certificates, the disk cache).
//
//     run_start_bench RUN_SCRIPT PROGRAM [ROUNDS]   (run under tests/tools/with_xvfb.sh)
//
// RUN_SCRIPT is scripts/run.sh of the tree whose build folder holds PROGRAM, built already;
// the toolkit's note of what it learnt about OpenGL on this X server is kept between starts.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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

constexpr int game_port = 3102;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool game_port_free()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(game_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return free;
}

// One start of the command: seconds from exec to the window "Morvane" mapped, or a negative
// number when it did not show. The command is ended and waited for before this returns.
double one_start(Display* display, const char* command)
{
    char work[] = "/tmp/run_start_bench.XXXXXX";
    if (!mkdtemp(work))
        return -1;
    std::string home = std::string(work) + "/home", tmp = std::string(work) + "/tmp";
    std::string log = std::string(work) + "/output";
    if (std::system(("mkdir " + home + " " + tmp).c_str()) != 0)
        return -1;
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; e++)
    {
        std::string entry = *e;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("TMPDIR=", 0) != 0)
            env_strings.push_back(entry);
    }
    env_strings.push_back("HOME=" + home);
    env_strings.push_back("TMPDIR=" + tmp);
    std::vector<char*> env;
    for (std::string& s : env_strings)
        env.push_back(&s[0]);
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* child_argv[] = {const_cast<char*>(command), nullptr};
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    int spawned = posix_spawn(&pid, command, &actions, nullptr, child_argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        std::fprintf(stderr, "cannot start %s\n", command);
        return -1;
    }
    double seconds = -1;
    for (;;)
    {
        double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (x11_top_window::find(display, DefaultRootWindow(display), "Morvane"))
        {
            seconds = now;
            break;
        }
        if (now > 60 || waitpid(pid, nullptr, WNOHANG) == pid)
        {
            std::fprintf(stderr, "%s: the main window did not show; it said:\n", command);
            std::system(("cat '" + log + "' >&2").c_str());
            break;
        }
        usleep(1000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    for (int i = 0; i < 10000 && !game_port_free(); i++)
        usleep(1000);
    std::system((std::string("rm -rf ") + work).c_str());
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: run_start_bench RUN_SCRIPT PROGRAM [ROUNDS]\n");
        return 2;
    }
    const char* script = argv[1];
    const char* program = argv[2];
    int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "no X server (run under tests/tools/with_xvfb.sh)\n");
        return 2;
    }
    if (one_start(display, program) < 0 || one_start(display, script) < 0)
        return 1;
    std::vector<double> alone, through_script;
    std::printf("%6s %16s %16s\n", "round", "program s", "run script s");
    for (int n = 0; n < rounds; n++)
    {
        double a = one_start(display, program), s = one_start(display, script);
        if (a < 0 || s < 0)
            return 1;
        alone.push_back(a);
        through_script.push_back(s);
        std::printf("%6d %16.3f %16.3f\n", n + 1, a, s);
        std::fflush(stdout);
    }
    double a = median(alone), s = median(through_script);
    std::printf("median of %d: program alone %.3f s, through the run script %.3f s (%.2f times)\n", rounds, a, s,
                a > 0 ? s / a : 0);
    XCloseDisplay(display);
    return 0;
}
