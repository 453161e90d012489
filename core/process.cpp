// Starting the web browser for links.
#include "core/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

#include "core/debug_log.h"

extern char** environ;

namespace
{

const char browser_program[] = "firefox";

// Browsers started and not yet collected. Deliberately never destroyed: it may be used
// until the very end of the process.
std::mutex& children_lock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::vector<pid_t>& children()
{
    static std::vector<pid_t>* pids = new std::vector<pid_t>;
    return *pids;
}

bool is_ascii_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool scheme_equal(const char* s, int length, const char* name)
{
    if (static_cast<int>(std::strlen(name)) != length)
        return false;
    for (int i = 0; i < length; i++)
    {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i])
            return false;
    }
    return true;
}

int reap_locked()
{
    std::vector<pid_t>& pids = children();
    for (size_t i = 0; i < pids.size();)
    {
        int status = 0;
        pid_t r = waitpid(pids[i], &status, WNOHANG);
        // Ended, or no longer ours to collect (someone else reaped it): forget it.
        if (r == pids[i] || (r < 0 && errno == ECHILD))
            pids.erase(pids.begin() + static_cast<long>(i));
        else
            i++;
    }
    return static_cast<int>(pids.size());
}

} // namespace

int kelv_link_is_allowed(const char* url)
{
    if (!url || !(is_ascii_alpha(url[0]) || is_ascii_digit(url[0])))
        return 0;
    // A scheme is a letter followed by letters, digits, '+', '-' or '.', then ':'.
    int n = 0;
    if (is_ascii_alpha(url[0]))
    {
        n = 1;
        while (is_ascii_alpha(url[n]) || is_ascii_digit(url[n]) || url[n] == '+' || url[n] == '-' || url[n] == '.')
            n++;
    }
    if (n == 0 || url[n] != ':')
        return 1; // no scheme written
    // "example.com:8080/path" names a port, not a scheme.  Only a host name can carry a
    // port: one with a dot in it, or "localhost".  "javascript:1/..." or "file:1/..." is
    // a scheme followed by digits, and the browser would take it as that scheme.
    const char* after = url + n + 1;
    bool host_name = !std::memchr(url, '+', static_cast<size_t>(n)) &&
                     (std::memchr(url, '.', static_cast<size_t>(n)) || scheme_equal(url, n, "localhost"));
    if (after[0] != '/' && host_name)
    {
        int digits = 0;
        while (is_ascii_digit(after[digits]))
            digits++;
        char end = after[digits];
        if (digits > 0 && (end == 0 || end == '/' || end == '?' || end == '#'))
            return 1;
    }
    return scheme_equal(url, n, "http") || scheme_equal(url, n, "https") || scheme_equal(url, n, "ftp") ? 1 : 0;
}

int kelv_http_fork(const char* url)
{
    std::lock_guard<std::mutex> guard(children_lock());
    reap_locked();
    if (!kelv_link_is_allowed(url))
    {
        debug_flag_log("Error in kelv_http_fork(), refused to open a link that is not a web address.", log_error,
                       module_util);
        return 0;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The browser gets none of our descriptors (game socket, log, lock files) beyond the
    // standard three, default signal handling for what we ignore, and an empty signal mask.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    char program[sizeof(browser_program)];
    std::memcpy(program, browser_program, sizeof(browser_program));
    char* argument = strdup(url);
    char* argv[] = {program, argument, nullptr};
    pid_t pid = -1;
    int rc = argument ? posix_spawnp(&pid, browser_program, &actions, &attributes, argv, environ) : ENOMEM;
    free(argument);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);

    if (rc != 0)
    {
        char msg[80];
        std::snprintf(msg, sizeof(msg), "kelv_http_fork() failed with errno %d.", rc);
        debug_flag_log(msg, log_warning, module_util);
        return 0;
    }
    children().push_back(pid);
    return 1;
}

int kelv_reap_children()
{
    std::lock_guard<std::mutex> guard(children_lock());
    return reap_locked();
}
