// Starts the real tessel as a new user would (fresh HOME, under an X server) and checks its
// configuration directory, its debug log and its refusal to start without a usable
// directory. Run on its own X server (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef TESSEL_EXE
#error "TESSEL_EXE must name the built program"
#endif

#include "tests/client/x11_top_window.h"

namespace
{

const char tessel_exe[] = TESSEL_EXE;
const char boot_banner[] = "--------------------------- BOOT START --------------------------\n";
const char exit_banner[] = "--------------------------- PROGRAM EXIT --------------------------\n";
const char boot_failed[] = "Boot failed, unable to get at system config directory.\n";

std::string read_file(const std::string& p)
{
    std::string s;
    FILE* f = fopen(p.c_str(), "rb");
    if (!f)
        return "<missing>";
    int c;
    while ((c = fgetc(f)) != EOF)
        s += static_cast<char>(c);
    fclose(f);
    return s;
}

bool exists(const std::string& p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

int mode_of(const std::string& p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

bool is_dir(const std::string& p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void write_file(const std::string& p, const std::string& content)
{
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    fputs(content.c_str(), f);
    fclose(f);
}

size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size()))
        n++;
    return n;
}

// Each line must occur in the text, in this order.
void expect_in_order(const std::string& text, const std::vector<std::string>& lines)
{
    size_t pos = 0;
    for (const std::string& line : lines)
    {
        size_t found = text.find(line, pos);
        EXPECT_NE(found, std::string::npos) << "missing (in order): " << line << "\nin:\n" << text;
        if (found == std::string::npos)
            return;
        pos = found + line.size();
    }
}

struct run_result
{
    int status = -1; // exit status, or -1 when it did not exit normally
    std::string out;
};

class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/startup_e2e.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        home = dir + "/home";
        work = dir + "/work";
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    // Runs tessel in the working folder with only the environment a desktop session would
    // give it (HOME when has_home), standard output captured.
    // when_shown, if given, is called with the program's process id once its main window
    // is up, before the window is closed.
    run_result run(const std::vector<std::string>& args, bool has_home = true, const std::string& home_value = "",
                   const std::vector<std::string>& extra_env = {},
                   const std::function<void(pid_t)>& when_shown = nullptr)
    {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        for (const char* name : {"DISPLAY", "XAUTHORITY"})
            if (const char* v = getenv(name))
                env.push_back(std::string(name) + "=" + v);
        if (has_home)
            env.push_back("HOME=" + (home_value.empty() ? home : home_value));

        std::string out_file = dir + "/stdout.txt";
        std::vector<std::string> argv_s = {tessel_exe};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv_p, env_p;
        for (auto& a : argv_s)
            argv_p.push_back(&a[0]);
        argv_p.push_back(nullptr);
        for (auto& e : env)
            env_p.push_back(&e[0]);
        env_p.push_back(nullptr);

        pid_t pid = fork();
        if (pid == 0)
        {
            int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0 || chdir(work.c_str()) != 0)
                _exit(120);
            execve(tessel_exe, argv_p.data(), env_p.data());
            _exit(121);
        }
        run_result r;
        if (pid < 0)
            return r;
        // A safety net only: the program ends by itself.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        pid_t done = 0;
        Display* display = XOpenDisplay(nullptr);
        auto next_request = std::chrono::steady_clock::now();
        int requests = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        {
            // Once the main window is up the run ends as the user ends it: close box. On a
            // loaded machine a request sent while the window is still settling may go
            // unheard, so ask again now and then, as a user would click again.
            auto now = std::chrono::steady_clock::now();
            Window w = (display && now >= next_request)
                           ? x11_top_window::find(display, DefaultRootWindow(display), "Morvane")
                           : 0;
            if (w)
            {
                if (when_shown && requests == 0)
                    when_shown(pid);
                x11_top_window::request_close(display, w);
                requests++;
                next_request = now + std::chrono::seconds(5);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (requests > 1)
            std::printf("note: the close box was pressed %d times before the program ended\n", requests);
        if (display)
            XCloseDisplay(display);
        if (done == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "tessel did not end by itself";
        }
        if (WIFEXITED(status))
            r.status = WEXITSTATUS(status);
        r.out = read_file(out_file);
        return r;
    }

    std::string dir, home, work;
};

} // namespace

TEST_F(Startup, FreshHomeGetsPrivateConfigDirectoryAndLog)
{
    run_result r = run({"-l", "1.2.3", "-N", "--caf\xc3\xa9", "-n", "-l"});
    EXPECT_EQ(r.status, 0) << r.out;

    std::string config = home + "/.Morvane";
    ASSERT_TRUE(is_dir(config));
    EXPECT_EQ(mode_of(config), 0700);
    EXPECT_FALSE(exists(config + "/xx-rw-test.qqq"));
    EXPECT_FALSE(exists(work + "/.Morvane"));
    EXPECT_EQ(mode_of(config + "/tessel_log.txt"), 0644);

    std::string log = read_file(config + "/tessel_log.txt");
    expect_in_order(log, {
                             boot_banner,
                             std::string("DEBUG - Command line executable name:  ") + tessel_exe + "\n",
                             "DEBUG - Command line launcher flag:    -l\n",
                             "DEBUG - Command line launcher version: 1.2.3\n",
                             "DEBUG - Command line old launcher:     -N\n",
                             "DEBUG - Unknown command line arg:      --cafe\n", // shown in ASCII
                             "DEBUG - Command line old launcher:     -n\n",
                             "DEBUG - Command line launcher flag:    -l\n", // last: nothing follows
                             exit_banner,
                         });
    EXPECT_EQ(count_of(log, boot_banner), 1u);
    EXPECT_EQ(count_of(log, exit_banner), 1u);
    EXPECT_EQ(r.out.find(boot_banner), std::string::npos) << "the log went to standard output";

    // A second start appends to the same log.
    r = run({});
    EXPECT_EQ(r.status, 0);
    log = read_file(config + "/tessel_log.txt");
    EXPECT_EQ(count_of(log, boot_banner), 2u);
    EXPECT_EQ(count_of(log, exit_banner), 2u);
}

// TLS is started once: with a TLS library that cannot build a context (its configuration
// loads no algorithms at all) the failure is logged once and the program still runs.
TEST_F(Startup, TlsIsStartedOnceAndItsFailureLoggedOnce)
{
    std::string conf = dir + "/no-algorithms.cnf";
    write_file(conf, "openssl_conf = openssl_init\n[openssl_init]\nproviders = provider_sect\n"
                     "[provider_sect]\nnull = null_sect\n[null_sect]\nactivate = 1\n");
    run_result r = run({}, true, "", {"OPENSSL_CONF=" + conf});
    EXPECT_EQ(r.status, 0) << r.out;
    std::string log = read_file(home + "/.Morvane/tessel_log.txt");
    EXPECT_EQ(count_of(log, "Error in init_ssl(), unable to allocate context?"), 1u) << log;
    EXPECT_EQ(count_of(log, "Boot failed, SSL startup is broken.\n"), 1u) << log;
    expect_in_order(log, {boot_banner, "Boot failed, SSL startup is broken.\n", exit_banner});
}

TEST_F(Startup, WithoutHomeItRefusesToStart)
{
    run_result r = run({}, false);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(std::string("\n") + boot_failed), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - strlen(boot_failed)), boot_failed) << r.out;
    // No fall-back is tried without HOME.
    EXPECT_FALSE(exists(work + "/.Morvane"));
    EXPECT_FALSE(exists(work + "/Morvane"));
}

TEST_F(Startup, UnusableHomeFallsBackToTheWorkingDirectory)
{
    // HOME names a file, so nothing can be created below it.
    write_file(dir + "/not_a_dir", "x");
    run_result r = run({"-x"}, true, dir + "/not_a_dir");
    EXPECT_EQ(r.status, 0) << r.out;
    std::string config = work + "/.Morvane";
    ASSERT_TRUE(is_dir(config));
    EXPECT_EQ(mode_of(config), 0700);
    std::string log = read_file(config + "/tessel_log.txt");
    expect_in_order(log, {boot_banner, "DEBUG - Unknown command line arg:      -x\n", exit_banner});
}

// The shared "/tmp/Morvane" candidate is only used when it is a real directory of this user
// that nobody else can enter. Home and both working-directory candidates are blocked by
// plain files, so "/tmp/Morvane" is the only one left.
TEST_F(Startup, SharedTmpCandidateOnlyWhenPrivate)
{
    const std::string shared = "/tmp/Morvane";
    if (exists(shared))
        GTEST_SKIP() << shared << " exists already; not touching it";
    write_file(dir + "/not_a_dir", "x");
    write_file(work + "/.Morvane", "x");
    write_file(work + "/Morvane", "x");
    std::string elsewhere = dir + "/elsewhere";

    struct
    {
        const char* name;
        int prepare; // 0 none, 1 mode 0777, 2 other owner, 3 link to a private directory, 4 mode 0750
        bool used;
    } cases[] = {
        {"absent: created private and used", 0, true},
        {"open to everybody", 1, false},
        {"owned by another user", 2, false},
        {"symbolic link to a private directory", 3, false},
        {"readable by the group", 4, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Whatever happens below (a failed assertion returns early), the shared name is
        // cleared again so that later runs are not skipped.
        struct remove_on_exit
        {
            std::string command;
            ~remove_on_exit() { EXPECT_EQ(system(command.c_str()), 0); }
        } cleanup{"rm -rf '" + shared + "' '" + elsewhere + "'"};
        switch (c.prepare)
        {
        case 1:
            ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
            ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
            break;
        case 2:
            if (geteuid() != 0)
                continue; // only the super-user can give a directory away
            ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
            ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
            break;
        case 3:
            ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
            ASSERT_EQ(symlink(elsewhere.c_str(), shared.c_str()), 0);
            break;
        case 4:
            ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
            ASSERT_EQ(chmod(shared.c_str(), 0750), 0);
            break;
        }
        run_result r = run({}, true, dir + "/not_a_dir");
        if (c.used)
        {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_TRUE(is_dir(shared));
            EXPECT_EQ(mode_of(shared), 0700);
            expect_in_order(read_file(shared + "/tessel_log.txt"), {boot_banner, exit_banner});
        }
        else
        {
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find(boot_failed), std::string::npos) << r.out;
            EXPECT_FALSE(exists(shared + "/tessel_log.txt"));
            EXPECT_FALSE(exists(shared + "/xx-rw-test.qqq"));
            EXPECT_FALSE(exists(elsewhere + "/tessel_log.txt"));
            EXPECT_FALSE(exists(elsewhere + "/xx-rw-test.qqq"));
        }
    }
}

// The program draws everything itself: the toolkit is told not to probe for OpenGL, which
// would load the system's GL driver, unless the player set the toolkit's GL option. Each
// run is the first of the X server as far as the toolkit knows (it notes what it learnt
// on the root window, and later programs skip the probe).
TEST_F(Startup, TheToolkitLeavesOpenGlAloneUnlessThePlayerSaysOtherwise)
{
    if (access("/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0", F_OK) != 0)
        GTEST_SKIP() << "no GL driver on this machine to be loaded or not";
    auto gl_loaded = [&](const std::vector<std::string>& env) {
        Display* display = XOpenDisplay(nullptr);
        if (display)
        {
            Atom note = XInternAtom(display, "GDK_VISUALS", True);
            if (note != None)
                XDeleteProperty(display, DefaultRootWindow(display), note);
            XCloseDisplay(display);
        }
        bool loaded = false, seen = false;
        run_result r = run({}, true, "", env, [&](pid_t pid) {
            seen = true;
            loaded = read_file("/proc/" + std::to_string(pid) + "/maps").find("libGLX_mesa") != std::string::npos;
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(seen);
        return loaded;
    };
    EXPECT_FALSE(gl_loaded({}));
    // the player's own setting is left as it is ("legacy" only picks a kind of GL context)
    EXPECT_TRUE(gl_loaded({"GDK_GL=legacy"}));
}
