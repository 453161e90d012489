// Shared pieces of the HTTP tests: a scratch folder, the debug log in it, test files and
// HTTP servers (the scripted peer or python's http.server) as child processes on loopback.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "tests/core/test_files.h"

extern char** environ;

namespace http_test
{

using ::read_file;
using ::write_file;
inline std::string& scratch()
{
    static std::string folder;
    return folder;
}

inline void remove_scratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratch(), ignored);
}

// Once per process: a scratch folder, SIGPIPE ignored, and the debug log at level 3.
inline const std::string& setup()
{
    if (!scratch().empty())
        return scratch();
    signal(SIGPIPE, SIG_IGN);
    char name[] = "/tmp/tessel-http-test-XXXXXX";
    if (!mkdtemp(name))
        abort();
    scratch() = name;
    atexit(remove_scratch);
    kelv_debug_level = 3;
    // Tests read back what was logged, so the log must be a named file (an earlier test in
    // the same process may have left it on standard output or opened a file of its own).
    if (!kelv_client_get_debug_logfile_name() || !kelv_client_is_debug_logfile_open())
        kelv_client_open_debug_logfile((scratch() + "/debug.log").c_str());
    return scratch();
}

inline long log_mark()
{
    const char* path = kelv_client_get_debug_logfile_name();
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return 0;
    return static_cast<long>(st.st_size);
}

inline std::string log_since(long mark)
{
    const char* path = kelv_client_get_debug_logfile_name();
    if (!path)
        return std::string();
    std::ifstream in(path, std::ios::binary);
    in.seekg(mark);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string random_bytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, 0);
    for (char& c : s)
        c = static_cast<char>(gen() & 255);
    return s;
}

inline bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A server as a child process; the port is read from its first lines of output.
class child_server
{
public:
    child_server() = default;
    ~child_server() { stop(); }
    child_server(const child_server&) = delete;
    child_server& operator=(const child_server&) = delete;

    // Starts argv; waits (by reading its output, no sleeping) for a line that the pattern
    // matches, its first group being the port.  False when the child ends first.
    bool start(const std::vector<std::string>& argv, const std::string& port_pattern)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // Request logs on standard error would fill a pipe nobody reads.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0)
        {
            pid = -1;
            close(fds[0]);
            return false;
        }
        output = fdopen(fds[0], "r");
        std::regex re(port_pattern);
        char line[1024];
        while (fgets(line, sizeof line, output))
        {
            std::smatch m;
            std::string text(line);
            if (std::regex_search(text, m, re))
            {
                listen_port = std::atoi(m[1].str().c_str());
                return true;
            }
        }
        return false;
    }

    int port() const { return listen_port; }

    void stop()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
            pid = -1;
        }
        if (output)
        {
            fclose(output);
            output = nullptr;
        }
    }

private:
    pid_t pid = -1;
    FILE* output = nullptr;
    int listen_port = 0;
};

// The system's interpreter when there is one: version-manager shims start slowly.
inline std::string python()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline bool start_peer(child_server& server, const std::string& root, const std::string& log, int port = 0)
{
    return server.start({python(), "-u", TESSEL_TEST_TOOLS_DIR "/http_peer.py", "--root", root, "--port",
                         std::to_string(port), "--log", log},
                        "PORT ([0-9]+)");
}

inline bool start_http_server(child_server& server, const std::string& root, int port = 0)
{
    return server.start({python(), "-u", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1",
                         "--directory", root},
                        "port ([0-9]+)");
}
}  // namespace http_test
