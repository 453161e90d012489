// The real program under an X server: the main window opens at 984 x 728 titled
// "Morvane", and a close request runs the exit countdown to a clean end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/x11_top_window.h"
#include "tests/core/test_files.h"

namespace
{

const char exit_banner[] = "--------------------------- PROGRAM EXIT --------------------------\n";

// Polls a condition every 20 ms up to a generous limit (a safety net, not a timing).
template <typename F> bool wait_for(F condition, int seconds = 60)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class main_window_e2e : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/main_window_e2e.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "needs an X server";
    }
    void TearDown() override
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (display)
            XCloseDisplay(display);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    // The program as a shell starts it; with a signal ignored, as a script starts a
    // command in the background (SIGINT ignored, so that a Ctrl+C meant for the script
    // leaves it running) or as nohup starts it (SIGHUP ignored, so that it outlives its
    // terminal).
    void start(int ignored_signal = 0)
    {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + dir, "NO_AT_BRIDGE=1"};
        for (const char* name : {"DISPLAY", "XAUTHORITY"})
            if (const char* v = getenv(name))
                env.push_back(std::string(name) + "=" + v);
        std::vector<char*> env_p;
        for (auto& e : env)
            env_p.push_back(&e[0]);
        env_p.push_back(nullptr);
        char* argv[] = {const_cast<char*>(TESSEL_EXE), nullptr};
        pid = fork();
        if (pid == 0)
        {
            int fd = open("/dev/null", O_WRONLY);
            dup2(fd, 1);
            dup2(fd, 2);
            if (chdir(dir.c_str()) != 0)
                _exit(120);
            signal(SIGINT, SIG_DFL);
            signal(SIGHUP, SIG_DFL);
            if (ignored_signal)
                signal(ignored_signal, SIG_IGN);
            execve(TESSEL_EXE, argv, env_p.data());
            _exit(121);
        }
        ASSERT_GT(pid, 0);
    }
    // Exit status once the program has ended; -1 when it did not.
    int wait_exit()
    {
        int status = 0;
        bool ended = wait_for([&]() { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir;
    Display* display = nullptr;
    pid_t pid = -1;
};

TEST_F(main_window_e2e, opens_at_its_size_and_closes_through_the_exit_countdown)
{
    start();
    Window w = 0;
    ASSERT_TRUE(wait_for([&]() { return (w = x11_top_window::find(display, DefaultRootWindow(display), "Morvane")) != 0; }))
        << "no window titled Morvane";
    int width = 0, height = 0;
    ASSERT_TRUE(wait_for([&]() {
        return x11_top_window::size(display, w, &width, &height) && width == 984 && height == 728;
    })) << width << "x" << height;
    // The sound card and the updater start just after the window first shows; the close
    // is asked once that work is done (the updater's first log line), so that the exit it
    // checks is the one of a program at rest, not one racing its own start-up.
    const std::string log_file = dir + "/.Morvane/tessel_log.txt";
    ASSERT_TRUE(wait_for([&]() { return read_file(log_file).find("Filesystem updater -------") != std::string::npos; }))
        << read_file(log_file);

    // Offline, a close request is an orderly exit: the countdown closes the window.
    x11_top_window::request_close(display, w);
    EXPECT_EQ(wait_exit(), 0);

    std::string log = read_file(log_file);
    size_t shutdown = log.find("kelv_mw system_shutdown_handler.\n");
    size_t requested = log.find("kelv_mw::shutdown - requested exit\n");
    size_t banner = log.find(exit_banner);
    ASSERT_NE(shutdown, std::string::npos) << log;
    ASSERT_NE(requested, std::string::npos) << log;
    ASSERT_NE(banner, std::string::npos) << log;
    EXPECT_LT(shutdown, requested);
    EXPECT_LT(requested, banner);
    EXPECT_EQ(log.find("exit forced"), std::string::npos) << "the frame should close before the forced end";
    // the configuration was saved on the way out
    struct stat st;
    EXPECT_EQ(stat((dir + "/.Morvane/morvane.cfg").c_str(), &st), 0);
}

// SIGTERM (a logout, a shutdown, kill), SIGHUP and SIGINT (Ctrl+C in the terminal) end the
// program as closing the window does: the configuration is saved, the log gets its exit
// line and the status is 0.
TEST_F(main_window_e2e, a_terminating_signal_ends_the_program_in_order)
{
    const std::string config = dir + "/.Morvane/morvane.cfg";
    const std::string log_file = dir + "/.Morvane/tessel_log.txt";
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
    {
        SCOPED_TRACE(strsignal(sig));
        unlink(log_file.c_str());
        start();
        ASSERT_TRUE(wait_for([&]() { return x11_top_window::find(display, DefaultRootWindow(display), "Morvane") != 0; }))
            << "no window titled Morvane";
        // Whatever start-up wrote is gone: only the save on the way out brings the file back.
        ASSERT_TRUE(wait_for([&]() {
            std::string log = read_file(log_file);
            return log.find("OnInit(), got screen/display size") != std::string::npos;
        }));
        unlink(config.c_str());

        ASSERT_EQ(kill(pid, sig), 0);
        EXPECT_EQ(wait_exit(), 0);
        std::string log = read_file(log_file);
        EXPECT_NE(log.find(exit_banner), std::string::npos) << log;
        struct stat st;
        EXPECT_EQ(stat(config.c_str(), &st), 0) << "the configuration was not saved";
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
}

// Started with SIGINT ignored (in the background of a script), the program leaves it
// ignored: the Ctrl+C that ends the script does not end the program. Started with SIGHUP
// ignored (nohup), it leaves that ignored: the terminal that closes does not end it.
// SIGTERM is still taken. The process's own signal masks say which signals it ignores and
// which it takes.
TEST_F(main_window_e2e, an_ignored_interrupt_or_hangup_stays_ignored)
{
    const std::string log_file = dir + "/.Morvane/tessel_log.txt";
    struct start_case
    {
        int sig;
        bool ignored;
    };
    for (start_case c : {start_case{SIGINT, false}, start_case{SIGINT, true}, start_case{SIGHUP, false},
                         start_case{SIGHUP, true}})
    {
        SCOPED_TRACE(std::string("started with ") + strsignal(c.sig) + (c.ignored ? " ignored" : " at its default"));
        unlink(log_file.c_str());
        start(c.ignored ? c.sig : 0);
        ASSERT_TRUE(wait_for([&]() {
            return read_file(log_file).find("OnInit(), got screen/display size") != std::string::npos;
        }));
        std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
        auto mask = [&](const char* name) {
            size_t at = status.find(std::string(name) + ":\t");
            return at == std::string::npos ? 0ull : std::strtoull(status.c_str() + at + std::strlen(name) + 2, nullptr, 16);
        };
        auto bit = [](int sig) { return 1ull << (sig - 1); };
        EXPECT_EQ((mask("SigIgn") & bit(c.sig)) != 0, c.ignored) << status;
        EXPECT_EQ((mask("SigCgt") & bit(c.sig)) != 0, !c.ignored) << status;
        EXPECT_NE(mask("SigCgt") & bit(SIGTERM), 0u) << status;

        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(wait_exit(), 0);
        EXPECT_NE(read_file(log_file).find(exit_banner), std::string::npos);
    }
}

} // namespace
