/*
 * Wraps one socket descriptor in thin POSIX calls, turning each failure into a negative library
 * code read from errno, and resolves IPv4 hosts. A dotted quad is parsed directly, and any other
 * name goes to getaddrinfo. Descriptors are created and accepted with close-on-exec, and sends
 * pass MSG_NOSIGNAL so a broken pipe comes back as a code. close resets the descriptor to -1,
 * which makes repeated closes and the destructor's close harmless.
 */
#include "net/network_socket.h"

#include "core/debug_log.h"
#include "core/text_buffer.h"
#include "net/network_error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Parses a dotted quad into its four values; 1 on success.  Each number is read in decimal,
// so leading zeros never switch to octal ("010" is ten).
int parse_dotted_quad(const char* text, int values[4])
{
    if (!text)
        return 0;
    int dots = 0;
    int digits = 0;
    for (const char* p = text; *p; p++)
    {
        if (*p == '.')
            dots++;
        else if (*p >= '0' && *p <= '9')
            digits++;
        else
            return 0;
    }
    if (dots != 3 || digits < 4 || digits > 12)
        return 0;
    const char* part = text;
    for (int i = 0; i < 4; i++)
    {
        int value = 0;
        if (!parse_int_strict(part, &value) || value < 0 || value > 255)
            return 0;
        values[i] = value;
        if (i < 3)
        {
            // The dot ending this part is found, and the next part starts after it; three dots
            // were counted above, so the search can succeed for the first three parts.
            part = strchr(part, '.');
            if (!part)
                return 0;
            part++;
        }
    }
    return 1;
}

// errno is read at once, so this must run straight after the failing system call, before anything
// else can overwrite errno.
int last_code()
{
    return kelv_network_translate_errno(errno);
}

} // namespace

int kelv_is_dotted_quad(const char* text)
{
    int values[4];
    return parse_dotted_quad(text, values);
}

int kelv_resolve_host_ipv4(const char* host, struct sockaddr_in* address)
{
    if (!host || !address)
        return 0;
    int values[4];
    // A numeric host never reaches the resolver, so no name lookup happens for it.
    if (parse_dotted_quad(host, values))
    {
        uint32_t host_order = (uint32_t(values[0]) << 24) | (uint32_t(values[1]) << 16) |
                              (uint32_t(values[2]) << 8) | uint32_t(values[3]);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(host_order);
        return 1;
    }
    // Limiting the hints to AF_INET makes getaddrinfo return only IPv4 entries. Only the first
    // entry is used, and the port field is never written.
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    struct addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result)
        return 0;
    int found = 0;
    // Family and length are checked before the cast, so reading the entry as sockaddr_in stays
    // within the returned address.
    if (result->ai_addr && result->ai_family == AF_INET && result->ai_addrlen >= sizeof(struct sockaddr_in))
    {
        const struct sockaddr_in* first = reinterpret_cast<const struct sockaddr_in*>(result->ai_addr);
        address->sin_family = AF_INET;
        address->sin_addr = first->sin_addr;
        found = 1;
    }
    // The result list belongs to getaddrinfo and is released on both the found and not-found
    // paths.
    freeaddrinfo(result);
    return found;
}

int kelv_network_socket::create(int family, int type, int protocol)
{
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started by exec. On failure the
    // stored descriptor is left as it was.
    int d = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (d < 0)
        return 0;
    descriptor = d;
    return 1;
}

int kelv_network_socket::connect(const struct sockaddr* address, socklen_t length)
{
    if (::connect(descriptor, address, length) != 0)
        return last_code();
    return 0;
}

int kelv_network_socket::read(void* buffer, int size)
{
    // 0 means the peer closed the connection, and negative values are translated codes, so callers
    // tell the cases apart by sign.
    ssize_t n = ::recv(descriptor, buffer, size_t(size), 0);
    if (n < 0)
        return last_code();
    return int(n);
}

int kelv_network_socket::write(const void* data, int length)
{
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, which is reported as
    // kelv_net_broken_pipe instead of a signal.
    ssize_t n = ::send(descriptor, data, size_t(length), MSG_NOSIGNAL);
    if (n < 0)
        return last_code();
    return int(n);
}

int kelv_network_socket::select(int count, fd_set* read_set, fd_set* write_set, fd_set* exception_set,
                                struct timeval* timeout)
{
    int n = ::select(count, read_set, write_set, exception_set, timeout);
    if (n < 0)
        return last_code();
    return n;
}

int kelv_network_socket::poll(short events, int timeout_ms, short* returned_events)
{
    struct pollfd p;
    p.fd = descriptor;
    p.events = events;
    p.revents = 0;
    // Any negative timeout becomes -1, poll's wait-without-limit value. The returned events are
    // zero unless poll reported readiness, so callers never see leftover revents.
    int n = ::poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (returned_events)
        *returned_events = n > 0 ? p.revents : 0;
    if (n < 0)
        return last_code();
    return n;
}

int kelv_network_socket::pending_error()
{
    int error_number = 0;
    socklen_t length = sizeof(error_number);
    // SO_ERROR holds the outcome of a nonblocking connect, and reading it clears it. -1 marks a
    // failed getsockopt, which cannot be confused with an error number because those are positive.
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error_number, &length) != 0)
        return -1;
    return error_number;
}

int kelv_network_socket::set_blocking()
{
    // The current flags are read first, so only O_NONBLOCK changes and the other status flags are
    // kept.
    int flags = fcntl(descriptor, F_GETFL, 0);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0)
    {
        debug_flag_log("Error in kelv_network_socket::set_blocking(), setting blocking mode failed.", log_warning,
                       module_socket);
        return 0;
    }
    return 1;
}

int kelv_network_socket::set_nonblocking()
{
    int flags = fcntl(descriptor, F_GETFL, 0);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0)
    {
        debug_flag_log("Error in kelv_network_socket::set_nonblocking(), setting nonblocking mode failed.",
                       log_warning, module_socket);
        return 0;
    }
    return 1;
}

void kelv_network_socket::close()
{
    if (descriptor != -1)
    {
        ::close(descriptor);
        // Resetting to -1 is what makes a second close, including the destructor's, do nothing.
        descriptor = -1;
    }
}

void kelv_network_socket::shutdown()
{
    // shutdown ends both directions but keeps the descriptor open, so close is still needed
    // afterwards.
    if (descriptor != -1)
        ::shutdown(descriptor, SHUT_RDWR);
}

bool kelv_network_socket::set_reuse_address()
{
    int one = 1;
    return setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) == 0;
}

bool kelv_network_socket::bind(const struct sockaddr* address, socklen_t length)
{
    return ::bind(descriptor, address, length) == 0;
}

bool kelv_network_socket::listen()
{
    return ::listen(descriptor, 3) == 0;
}

int kelv_network_socket::accept(kelv_network_socket& new_socket, struct sockaddr* address, socklen_t* length)
{
    // new_socket's previous descriptor is closed only after a successful accept, so a failed
    // accept leaves new_socket untouched.
    int d = ::accept4(descriptor, address, length, SOCK_CLOEXEC);
    if (d < 0)
        return last_code();
    new_socket.close();
    new_socket.descriptor = d;
    return 1;
}
