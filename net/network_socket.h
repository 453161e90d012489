// One socket descriptor, and IPv4 name resolution.
#pragma once

#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>

// 1 when the text is a dotted quad: exactly three dots, 4 to 12 digits, nothing else, and
// each of the four numbers 0..255 (leading zeros allowed, read as decimal).
int kelv_is_dotted_quad(const char* text);

// Resolves a host (dotted quad or name, IPv4 only) into address: on success stores the
// address and the family AF_INET (the port is left alone) and returns 1; else 0, nothing stored.
int kelv_resolve_host_ipv4(const char* host, struct sockaddr_in* address);

// Thin wrapper of one descriptor.  Operations return the network error codes of
// network_error.h where the system call fails.
class kelv_network_socket
{
public:
    kelv_network_socket() : descriptor(-1) {}
    ~kelv_network_socket() { close(); }
    kelv_network_socket(const kelv_network_socket&) = delete;
    kelv_network_socket& operator=(const kelv_network_socket&) = delete;

    // 1 on success, 0 on failure (descriptor stays -1).
    int create(int family, int type, int protocol);
    // 0, or the translated code.
    int connect(const struct sockaddr* address, socklen_t length);
    // Byte count, or the translated code.  Writes never raise SIGPIPE.
    int read(void* buffer, int size);
    int write(const void* data, int length);
    // Ready count, or the translated code.
    int select(int count, fd_set* read_set, fd_set* write_set, fd_set* exception_set, struct timeval* timeout);
    // Waits for events (POLLIN, POLLOUT) on this descriptor for up to timeout_ms (negative:
    // no limit); stores the returned events.  Ready count (0 when the wait ran out), or the
    // translated code.  Unlike select it works for any descriptor number.
    int poll(short events, int timeout_ms, short* returned_events);
    // The socket's pending error (SO_ERROR) as a system error number; -1 when it cannot be read.
    int pending_error();

    int set_blocking();
    int set_nonblocking();
    void close();
    bool is_open() const { return descriptor != -1; }
    int get_descriptor() const { return descriptor; }

    // Server side, for loopback peers.
    void shutdown();
    bool set_reuse_address();
    bool bind(const struct sockaddr* address, socklen_t length);
    bool listen();
    // Stores the accepted descriptor in new_socket and returns 1, or the translated code.
    int accept(kelv_network_socket& new_socket, struct sockaddr* address, socklen_t* length);

private:
    int descriptor;
};
