/*
 * Sets up TLS tests once per process. A scratch folder under /tmp holds a test CA made by a shell
 * script, plus the debug log, and is removed at exit. SSL_CERT_FILE is pointed at that CA. Tests
 * take a byte mark with debug_log_mark and read what was logged after it with debug_log_since.
 * practice_server runs the Python server as a child in its own folder, where the record file and
 * an optional script live; stop kills and reaps the child and deletes that folder, so
 * recorded_lines must be read before stop.
 */
#include "tests/net/tls_test_support.h"
#include "tests/tools/python_server.h"

#include "core/debug_log.h"
#include "net/tls_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string scratch_root;
std::string log_path;

void remove_scratch()
{
    std::error_code ignored;
    // make_folder returns an empty string when mkdtemp fails, and then there is nothing to remove.
    if (!scratch_root.empty())
        std::filesystem::remove_all(scratch_root, ignored);
}

std::string make_folder(const char* prefix)
{
    std::string pattern = "/tmp/" + std::string(prefix) + "XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data()))
        return std::string();
    return std::string(name.data());
}

} // namespace

const std::string& tls_test_setup()
{
    static std::string ca_dir;
    // ca_dir is assigned only after every step below has run, so later calls return at once and
    // never repeat the set-up.
    if (!ca_dir.empty())
        return ca_dir;
    scratch_root = make_folder("tessel-net-test-");
    atexit(remove_scratch);
    std::string dir = scratch_root + "/ca";
    std::string command = "bash '" TESSEL_TEST_TOOLS_DIR "/make_test_ca.sh' '" + dir + "'";
    if (system(command.c_str()) != 0)
    {
        fprintf(stderr, "make_test_ca.sh failed\n");
        abort();
    }
    setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
    // With SSL_CERT_DIR unset, SSL_CERT_FILE is the only trust location the environment names.
    unsetenv("SSL_CERT_DIR");
    log_path = scratch_root + "/debug.log";
    kelv_debug_level = 3;
    kelv_client_open_debug_logfile(log_path.c_str());
    kelv_ssl_startup();
    ca_dir = dir;
    return ca_dir;
}

long debug_log_mark()
{
    struct stat st;
    // Before set-up, or while the log file does not exist, the mark is 0, so debug_log_since
    // returns the whole log.
    if (log_path.empty() || stat(log_path.c_str(), &st) != 0)
        return 0;
    return long(st.st_size);
}

std::string debug_log_since(long mark)
{
    std::ifstream in(log_path, std::ios::binary);
    in.seekg(mark);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool practice_server::start(const std::string& script, const std::vector<std::string>& extra_args)
{
    const std::string& ca_dir = tls_test_setup();
    folder = make_folder("tessel-practice-");
    std::vector<std::string> args = {"python3", TESSEL_TEST_TOOLS_DIR "/practice_server.py", "--port", "0",
                                     "--cert-dir", ca_dir, "--record", folder + "/record.txt", "--once"};
    if (!script.empty())
    {
        std::ofstream(folder + "/script.txt") << script;
        args.push_back("--script");
        args.push_back(folder + "/script.txt");
    }
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    listen_port = start_python_server(args, pid);
    return listen_port > 0;
}

int practice_server::wait_exit()
{
    if (pid <= 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    // A child killed by a signal gives -1, the same as when no server is running.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void practice_server::stop()
{
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        // Waiting after SIGTERM reaps the child so that no zombie is left behind.
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    if (!folder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
    }
}

std::vector<std::string> practice_server::recorded_lines() const
{
    std::vector<std::string> lines;
    std::ifstream in(folder + "/record.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}
