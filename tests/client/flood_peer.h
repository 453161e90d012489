// A game peer that floods: a child process with the whole flood ready in memory, so that
// nothing but the client limits the rate (the practice server, in Python, is slower than
// the client). It serves one TLS connection with the certificates of the test CA: once the
// client's identification line arrives it sends the flood of numbered lines and then
// "END OF BURST", and it appends every line it receives to the record file.
//
// Made with fork: the child uses only OpenSSL and sockets, and ends with _exit.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <openssl/ssl.h>

// A socket listening on a free port of 127.0.0.1 (its number in port), or -1.
inline int loopback_listener(int& port)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, (struct sockaddr*)&address, &length) != 0)
    {
        if (listener >= 0)
            close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

// In a peer's child process: takes one connection on the listener and completes the TLS
// handshake with the test CA's localhost certificate; the child ends on any failure.
inline SSL* accept_tls_peer(int listener, const std::string& certs, int& connection)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate_chain_file(context, (certs + "/localhost.pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, (certs + "/localhost.key").c_str(), SSL_FILETYPE_PEM) != 1)
        _exit(1);
    connection = accept(listener, nullptr, nullptr);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, connection);
    if (SSL_accept(ssl) != 1)
        _exit(1);
    return ssl;
}

struct flood_peer
{
    pid_t pid = -1;
    int port = 0;

    flood_peer() = default;
    flood_peer(const flood_peer&) = delete;
    flood_peer& operator=(const flood_peer&) = delete;
    ~flood_peer() { stop(); }

    // certs: the folder with "localhost.pem" and "localhost.key". The flood is bytes long,
    // lines of 64 bytes "bulk line NNNNNNNN the quick brown fox ..." (the last one cut),
    // after the prefix when one is given.
    bool start(const std::string& certs, long bytes, const std::string& record, const std::string& prefix = "")
    {
        int listener = loopback_listener(port);
        if (listener < 0)
            return false;
        std::string flood = prefix;
        flood.reserve(prefix.size() + bytes + 64);
        char line[128];
        for (long number = 1; (long)flood.size() < bytes; number++)
        {
            snprintf(line, sizeof line, "bulk line %08ld the quick brown fox jumps over the lazy dog\r\n", number);
            flood += line;
        }
        flood.resize(prefix.size() + bytes);
        flood += "END OF BURST\r\n";
        fflush(nullptr);
        pid = fork();
        if (pid < 0)
        {
            close(listener);
            return false;
        }
        if (pid > 0)
        {
            close(listener);
            return true;
        }
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        serve(listener, certs, flood, record);
        _exit(0);
    }

    void stop()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

private:
    static void serve(int listener, const std::string& certs, const std::string& flood, const std::string& record)
    {
        int connection = -1;
        SSL* ssl = accept_tls_peer(listener, certs, connection);
        fcntl(connection, F_SETFL, fcntl(connection, F_GETFL) | O_NONBLOCK);
        SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        FILE* out = fopen(record.c_str(), "w");
        if (!out)
            _exit(1);
        std::string received;
        size_t sent = 0;
        bool sending = false;
        char buffer[65536];
        for (;;)
        {
            struct pollfd p = {connection, short(POLLIN | (sending && sent < flood.size() ? POLLOUT : 0)), 0};
            if (!SSL_pending(ssl))
                poll(&p, 1, 1000);
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n > 0)
            {
                received.append(buffer, n);
                size_t end;
                while ((end = received.find('\n')) != std::string::npos)
                {
                    std::string got = received.substr(0, end);
                    received.erase(0, end + 1);
                    if (!got.empty() && got.back() == '\r')
                        got.pop_back();
                    fprintf(out, "%s\n", got.c_str());
                    fflush(out);
                    if (got.find("_Tessel") != std::string::npos)
                        sending = true;
                }
            }
            else
            {
                int error = SSL_get_error(ssl, n);
                if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                    break;
            }
            while (sending && sent < flood.size())
            {
                int w = SSL_write(ssl, flood.data() + sent, (int)std::min<size_t>(flood.size() - sent, 1 << 20));
                if (w <= 0)
                    break;
                sent += w;
            }
        }
        fclose(out);
    }
};
