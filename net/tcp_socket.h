// TCP client socket with optional TLS, connecting, reading and writing without blocking
// or with a bounded wait.
#pragma once

#include "net/network_error.h"
#include "net/network_socket.h"

typedef struct ssl_st SSL;

// Results: 1 done, 0 nothing now (pending, would block, or the wait ran out), -1 failed with
// the reason in the last read or write error; reads and writes return byte counts.
// A socket belongs to one thread at a time.
class kelv_tcp_socket
{
public:
    enum
    {
        state_unconnected = 1,
        state_connecting = 2,
        state_ssl_connecting = 4,
        state_connected = 8
    };

    kelv_tcp_socket();
    ~kelv_tcp_socket();
    kelv_tcp_socket(const kelv_tcp_socket&) = delete;
    kelv_tcp_socket& operator=(const kelv_tcp_socket&) = delete;

    // Only in the unconnected state; 1, or 0 with a log message.
    int enable_ssl();
    int disable_ssl();

    // The host name (or dotted quad) that the server's certificate must match.  A TLS
    // connect without one fails: the certificate is never accepted unchecked.
    void set_server_name(const char* name);
    const char* get_server_name() const { return server_name; }

    // 1 connected at once, 0 pending, -1 or a negative network error code on failure.
    int start_nonblocking_connect(const struct sockaddr_in* address, int port);
    // TCP connect and, with TLS, the handshake, all within timeout_ms (negative: no limit).
    // 1 connected, -1 failed.  A failed handshake leaves the descriptor open for the caller
    // to close; a connect that runs out of time is closed with write error -41.
    int blocking_connect(const struct sockaddr_in* address, int port, int timeout_ms);

    // Advances a pending connect, then returns the state.
    int get_state();
    int check_connect_progress();

    int nonblocking_read(void* buffer, int size);
    // 0 only when a read now would surely find nothing: no bytes or records held in the TLS
    // layer and a connected descriptor that is neither readable, hung up nor in error. 1
    // otherwise (also when not connected: the read then reports the state). Cheaper than a
    // read attempt that finds nothing.
    int input_may_be_pending();
    // 1 when the TLS layer holds input of a connected socket: bytes decrypted but not yet
    // taken, or a record (whole or in part) already read off the descriptor. Such input
    // never makes the descriptor readable again. Asks the system nothing.
    int input_held();
    // May accept fewer bytes than given; the caller keeps the rest and offers it again.
    int nonblocking_write(const void* data, int length);
    // As the non-blocking forms after waiting up to timeout_ms (negative: no limit) for the
    // descriptor; 0 when the wait ran out.
    int blocking_read(void* buffer, int size, int timeout_ms);
    int blocking_write(const void* data, int length, int timeout_ms);

    // Back to the unconnected state with the descriptor closed; the TLS object is kept.
    void close();

    // The last read error: after a read returned -1, 0 means the peer closed cleanly.
    int get_last_error() const { return last_read_error; }
    // The last write or connect error.
    int get_last_write_error() const { return last_write_error; }
    int get_descriptor() const { return descriptor.get_descriptor(); }
    int is_ssl_enabled() const { return ssl_flag; }

private:
    int wait_until_ready(short events, int timeout_ms, int& error_slot);
    int finish_tcp_connect(short returned_events);
    int ssl_try_connect();
    int ssl_retry_connect();
    int ssl_check_peer();
    void log_ssl_error(int code);
    void log_certificate_refusal();

    SSL* ssl;
    int ssl_flag;
    kelv_network_socket descriptor;
    struct sockaddr_in address;
    int state;
    int last_read_error;
    int last_write_error;
    char* server_name;
    short ssl_wants; // POLLIN or POLLOUT after a handshake step that has to wait
};
