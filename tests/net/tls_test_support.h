// Shared set-up for tests that talk TLS to the practice server on loopback.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Once per process: makes a throw-away test CA, points SSL_CERT_FILE at it, sends the debug
// log (level 3) to a temporary file and runs kelv_ssl_startup.  Returns the CA folder.
const std::string& tls_test_setup();

// The debug log's size now, and what was logged after such a mark.
long debug_log_mark();
std::string debug_log_since(long mark);

// The practice server (tests/tools/practice_server.py) as a child process on a free port.
class practice_server
{
public:
    practice_server() = default;
    ~practice_server() { stop(); }
    practice_server(const practice_server&) = delete;
    practice_server& operator=(const practice_server&) = delete;

    // Starts the server with its script text (empty: the built-in greeting and echo) and the
    // extra arguments (e.g. "--cert", "expired"); true once it listens.
    bool start(const std::string& script, const std::vector<std::string>& extra_args = {});
    int port() const { return listen_port; }
    // Waits for a server started with "--once" to end; its exit status.
    int wait_exit();
    void stop();
    // Every line the server recorded (raw bytes, without line ends).
    std::vector<std::string> recorded_lines() const;

private:
    pid_t pid = -1;
    int listen_port = 0;
    std::string folder;
};
