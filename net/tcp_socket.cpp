/*
 * Runs one TCP client connection, with optional TLS, as a state machine: unconnected, connecting
 * (TCP pending), ssl_connecting (handshake pending) and connected. start_nonblocking_connect
 * begins the connection. Either blocking_connect then polls it to completion under one deadline,
 * or repeated get_state calls advance it; both paths pass through finish_tcp_connect and
 * ssl_try_connect into ssl_retry_connect. TLS needs a server name set beforehand and a verified
 * peer certificate. Reads and writes take the TLS path whenever an SSL object exists, and a fatal
 * error closes the descriptor, leaving the reason in last_read_error or last_write_error.
 */
#include "net/tcp_socket.h"

#include "core/debug_log.h"
#include "core/text_buffer.h"
#include "net/tls_context.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

namespace {

void log_socket(const char* text, unsigned mask)
{
    debug_flag_log(text, mask, module_socket);
}

} // namespace

kelv_tcp_socket::kelv_tcp_socket()
    : ssl(nullptr), ssl_flag(0), state(state_unconnected), last_read_error(0), last_write_error(0),
      server_name(nullptr), ssl_wants(0)
{
    // The address is zeroed so that fields a connect does not set, such as the padding, stay zero.
    memset(&address, 0, sizeof(address));
}

kelv_tcp_socket::~kelv_tcp_socket()
{
    // close() leaves the SSL object allocated, so it is freed here as well as in disable_ssl and
    // at the next TLS connect.
    if (descriptor.is_open())
    {
        log_socket("Error in ~kelv_tcp_socket(), socket not closed.", log_warning);
        descriptor.close();
    }
    if (ssl)
        SSL_free(ssl);
    free_and_null(&server_name);
}

int kelv_tcp_socket::enable_ssl()
{
    // Switching is refused once a connect has begun, so TLS cannot change in the middle of a
    // handshake or session.
    if (state != state_unconnected)
    {
        log_socket("Error in kelv_tcp_socket::enable_ssl(), socket not in unconnected state.", log_warning);
        return 0;
    }
    ssl_flag = 1;
    return 1;
}

int kelv_tcp_socket::disable_ssl()
{
    if (state != state_unconnected)
    {
        log_socket("Error in kelv_tcp_socket::disable_ssl(), socket not in unconnected state.", log_warning);
        return 0;
    }
    ssl_flag = 0;
    // Reads and writes choose TLS by whether ssl is non-null, not by ssl_flag, so the object must
    // be freed too or the plain connection would still go through it.
    if (ssl)
    {
        SSL_free(ssl);
        ssl = nullptr;
    }
    return 1;
}

void kelv_tcp_socket::set_server_name(const char* name)
{
    // The name is copied. A null or empty name clears it, and any later TLS connect then fails at
    // the name check.
    free_and_null(&server_name);
    if (name && *name)
        server_name = safe_strdup(name);
}

// Returns 1 when both TCP and TLS finished at once, 0 while the connect is still under way, and a
// negative value on failure. That value is -1 for a busy socket or a null address; otherwise it is
// the translated connect code, after closing.
int kelv_tcp_socket::start_nonblocking_connect(const struct sockaddr_in* to, int port)
{
    if (state == state_connecting || state == state_ssl_connecting)
    {
        last_write_error = kelv_net_in_progress;
        return -1;
    }
    if (state == state_connected)
    {
        last_write_error = kelv_net_already_connected;
        return -1;
    }
    if (!to)
    {
        last_write_error = kelv_net_bad_argument;
        return -1;
    }
    // A descriptor left open from earlier is dropped, so each attempt starts on a new socket.
    if (descriptor.is_open())
    {
        log_socket("Error in kelv_tcp_socket::start_nonblocking_connect(), socket not closed.", log_warning);
        descriptor.close();
    }
    if (!descriptor.create(AF_INET, SOCK_STREAM, 0))
    {
        log_socket("Error in kelv_tcp_socket::start_nonblocking_connect(), unable to create new socket?",
                   log_alloc);
        last_write_error = kelv_net_out_of_descriptors;
        return -1;
    }
    state = state_connecting;
    ssl_wants = 0;
    address = *to;
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    // Nonblocking mode is set before connect, so connect returns at once with in-progress instead
    // of waiting.
    descriptor.set_nonblocking();
    int code = descriptor.connect(reinterpret_cast<const struct sockaddr*>(&address), sizeof(address));
    if (code == 0 || code == kelv_net_already_connected)
    {
        last_write_error = 0;
        return ssl_try_connect();
    }
    last_write_error = code;
    // In-progress, would-block, interrupted and already-done all mean the connect is under way.
    // The state stays connecting, and completion shows later as writability.
    if (kelv_network_is_retry_code(code) || code == kelv_net_already_done)
        return 0;
    close();
    return code;
}

int kelv_tcp_socket::blocking_connect(const struct sockaddr_in* to, int port, int timeout_ms)
{
    // One deadline for the TCP connect and the TLS handshake together: a server that
    // accepts the connection and then says nothing must not hold the caller.
    using clock = std::chrono::steady_clock;
    // With a negative timeout the deadline is unused: remaining stays -1 below and poll waits
    // without limit.
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);

    int result = start_nonblocking_connect(to, port);
    if (result == 1)
        return 1;
    if (result < 0)
        return -1;
    for (;;)
    {
        if (state == state_connected)
            return 1;
        if (state != state_connecting && state != state_ssl_connecting)
            return -1;
        // For example, a 5000 ms timeout with 1200 ms already spent leaves 3800. Once the deadline
        // has passed, 0 makes poll return at once, and the loop fails with kelv_net_timeout.
        int remaining = -1;
        if (timeout_ms >= 0)
        {
            long long left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            remaining = left > 0 ? int(left) : 0;
        }
        // TCP completion shows as writability. During the handshake the loop waits for the event
        // TLS last asked for, or POLLIN if it has asked for none yet.
        short events = state == state_connecting ? short(POLLOUT) : (ssl_wants ? ssl_wants : short(POLLIN));
        short returned = 0;
        int ready = descriptor.poll(events, remaining, &returned);
        if (ready < 0)
        {
            // An interrupted wait loops again with a freshly computed remaining time, so the
            // overall deadline still holds.
            if (kelv_network_is_retry_code(ready))
                continue;
            last_write_error = ready;
            close();
            return -1;
        }
        if (ready == 0)
        {
            last_write_error = kelv_net_timeout;
            close();
            return -1;
        }
        if (state == state_connecting)
            result = finish_tcp_connect(returned);
        else
            result = ssl_retry_connect();
        // 0 from either step means more waiting, and the loop checks the state again.
        if (result < 0)
            return -1;
    }
}

// The TCP connect has reported: read the socket's pending error, so that a refused or failed
// connect fails here with its own code, then go on with the TLS step.
int kelv_tcp_socket::finish_tcp_connect(short returned_events)
{
    // -1 means getsockopt itself failed and is reported as a reset. Positive numbers are
    // translated, so ECONNREFUSED becomes kelv_net_connection_refused.
    int error_number = descriptor.pending_error();
    if (error_number != 0)
    {
        last_write_error = error_number > 0 ? kelv_network_translate_errno(error_number) : kelv_net_connection_reset;
        close();
        return -1;
    }
    // No pending error but no POLLOUT means poll woke only for a hang-up or error condition.
    if (!(returned_events & POLLOUT))
    {
        last_write_error = kelv_net_connection_reset;
        close();
        return -1;
    }
    return ssl_try_connect();
}

int kelv_tcp_socket::get_state()
{
    // Reading the state also advances a pending connect by one nonblocking step, so calling this
    // repeatedly drives the connect forward.
    if (state == state_connecting || state == state_ssl_connecting)
        check_connect_progress();
    return state;
}

int kelv_tcp_socket::check_connect_progress()
{
    switch (state)
    {
    case state_connected: last_write_error = kelv_net_already_connected; return -1;
    case state_ssl_connecting: return ssl_retry_connect();
    case state_connecting: break;
    default: last_write_error = kelv_net_not_connected; return -1;
    }
    short returned = 0;
    // A zero timeout makes this a check that never waits.
    int ready = descriptor.poll(POLLOUT, 0, &returned);
    if (ready < 0)
    {
        // The code is recorded even when it is only retryable; in that case the socket stays open
        // and 0 is returned.
        last_write_error = ready;
        if (kelv_network_is_retry_code(ready))
            return 0;
        close();
        return -1;
    }
    if (ready == 0)
        return 0;
    return finish_tcp_connect(returned);
}

int kelv_tcp_socket::ssl_try_connect()
{
    // Without TLS the TCP connection is already complete here.
    if (!ssl_flag)
    {
        state = state_connected;
        return 1;
    }
    // Only valid straight after TCP completes, which keeps a handshake from being set up twice on
    // one connection.
    if (state != state_connecting)
    {
        log_socket("Error in kelv_tcp_socket::ssl_try_connect(), socket not in connecting state.", log_warning);
        close();
        last_write_error = kelv_net_connection_reset;
        return -1;
    }
    // An SSL object left from an earlier connection is freed, so each connect starts a new
    // session.
    if (ssl)
    {
        SSL_free(ssl);
        ssl = nullptr;
    }
    SSL_CTX* ctx = kelv_ssl_get_context();
    if (ctx)
        ssl = SSL_new(ctx);
    // A missing context and a failed SSL_new both end here.
    if (!ssl)
    {
        log_socket("Unable to allocate SSL struct in kelv_tcp_socket::ssl_try_connect(), did you run "
                   "kelv_ssl_startup()?",
                   log_warning);
        log_ssl_error(0);
        close();
        last_write_error = kelv_net_connection_reset;
        return -1;
    }
    if (!SSL_set_cipher_list(ssl, kelv_ssl_get_cipher_list()))
    {
        log_socket("Error in kelv_tcp_socket::ssl_try_connect(), unable to set cipher list?", log_warning);
        close();
        last_write_error = kelv_net_connection_reset;
        return -1;
    }
    if (!SSL_set_fd(ssl, descriptor.get_descriptor()))
    {
        log_socket("Error in kelv_tcp_socket::ssl_try_connect(), set_fd failed?", log_warning);
        close();
        last_write_error = kelv_net_connection_reset;
        return -1;
    }
    // The certificate must match the server's name; without a name there is nothing to check
    // against, and the connection is refused rather than accepted unchecked.
    int name_set = 0;
    if (server_name)
    {
        struct sockaddr_in ip;
        if (kelv_is_dotted_quad(server_name) && kelv_resolve_host_ipv4(server_name, &ip))
        {
            char canonical[INET_ADDRSTRLEN];
            name_set = inet_ntop(AF_INET, &ip.sin_addr, canonical, sizeof(canonical)) &&
                       X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), canonical) == 1;
        }
        else
        {
            // Other names are used both for certificate name matching and as the SNI name. The
            // flag rejects wildcards that cover only part of a label.
            SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            name_set = SSL_set1_host(ssl, server_name) == 1 && SSL_set_tlsext_host_name(ssl, server_name) == 1;
        }
    }
    if (!name_set)
    {
        log_socket("Error in kelv_tcp_socket::ssl_try_connect(), no server name to check the certificate against.",
                   log_warning);
        close();
        last_write_error = kelv_net_connection_reset;
        return -1;
    }
    // SSL_VERIFY_PEER makes the handshake fail when the chain does not verify. Partial writes let
    // SSL_write return after sending part of a buffer. The moving-buffer mode lets a retried write
    // pass a different pointer holding the same bytes.
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    state = state_ssl_connecting;
    return ssl_retry_connect();
}

int kelv_tcp_socket::ssl_retry_connect()
{
    if (!ssl)
    {
        log_socket("Error in kelv_tcp_socket::ssl_retry_connect(), NULL ssl context?", log_warning);
        last_write_error = kelv_net_connection_reset;
        return -1;
    }
    // The error queue and errno are cleared so that the codes read after SSL_connect belong to
    // this call.
    ERR_clear_error();
    errno = 0;
    int result = SSL_connect(ssl);
    if (result == 1)
    {
        // A finished handshake still fails without a verified certificate, and the state then
        // stays ssl_connecting.
        if (!ssl_check_peer())
        {
            last_write_error = kelv_net_connection_reset;
            return -1;
        }
        ssl_wants = 0;
        state = state_connected;
        return 1;
    }
    if (result == 0)
    {
        log_socket("Warning in kelv_tcp_socket::ssl_retry_connect(), SSL connect failed due to protocol issue.",
                   log_connection);
    }
    else
    {
        int error = SSL_get_error(ssl, result);
        // The state stays ssl_connecting, and the event TLS needs is saved for the next wait. The
        // handshake continues when this is called again.
        if (error == SSL_ERROR_WANT_READ)
        {
            ssl_wants = POLLIN;
            return 0;
        }
        if (error == SSL_ERROR_WANT_WRITE)
        {
            ssl_wants = POLLOUT;
            return 0;
        }
        if (error == SSL_ERROR_ZERO_RETURN)
            log_socket("Controlled ssl close in kelv_tcp_socket::ssl_retry_connect(), bailing.", log_connection);
        else
        {
            log_socket("SSL connect failed in kelv_tcp_socket::ssl_retry_connect().", log_connection);
            log_ssl_error(error);
            log_certificate_refusal();
        }
    }
    // Protocol failures, controlled closes and other errors all end here with a connection-reset
    // code.
    last_write_error = kelv_net_connection_reset;
    return -1;
}

// A finished handshake counts only with a server certificate that verified (the context and
// the connection both ask for it; this also holds if a cipher list without authentication
// was chosen).
int kelv_tcp_socket::ssl_check_peer()
{
    if (SSL_get0_peer_certificate(ssl) && SSL_get_verify_result(ssl) == X509_V_OK)
        return 1;
    log_socket("Error in kelv_tcp_socket::ssl_retry_connect(), server certificate not verified.", log_connection);
    log_certificate_refusal();
    return 0;
}

// The library's own error says only "certificate verify failed", whatever the reason; the
// verification's result tells a name that does not match from an unknown issuer or an
// expired certificate, which is what a player or a server's operator needs to mend it.
// Nothing is logged when the certificate was not the trouble.
void kelv_tcp_socket::log_certificate_refusal()
{
    long result = SSL_get_verify_result(ssl);
    if (result == X509_V_OK)
        return;
    char line[600];
    snprintf(line, sizeof(line), "Server certificate refused for '%s': %s (verify error %ld).",
             server_name ? server_name : "", X509_verify_cert_error_string(result), result);
    log_socket(line, log_connection);
}

void kelv_tcp_socket::log_ssl_error(int code)
{
    char text[256];
    // Only the oldest queued library error is shown. code is the SSL_get_error value, or 0 where
    // none applies.
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    char line[400];
    snprintf(line, sizeof(line), "%s - err code %d.", text, code);
    log_socket(line, log_trace);
}

// Returns the byte count, 0 when nothing is available yet or the request is empty, and -1 when not
// connected or the connection ended. After a clean close, last_read_error is 0.
int kelv_tcp_socket::nonblocking_read(void* buffer, int size)
{
    if (state != state_connected)
    {
        last_read_error = kelv_net_not_connected;
        return -1;
    }
    if (!buffer || size <= 0)
        return 0;
    if (ssl)
    {
        ERR_clear_error();
        errno = 0;
        int n = SSL_read(ssl, buffer, size);
        // errno is saved at once, because SSL_get_error and logging may overwrite it.
        int saved_errno = errno;
        if (n > 0)
            return n;
        int error = SSL_get_error(ssl, n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            return 0;
        // A syscall error with errno 0 is an end of stream without a TLS close notice; it is
        // counted as a clean close, the same as ZERO_RETURN.
        if ((error == SSL_ERROR_SYSCALL && saved_errno == 0) || error == SSL_ERROR_ZERO_RETURN)
            last_read_error = 0;
        else
        {
            log_socket("Unexpected ssl close in kelv_tcp_socket::nonblocking_read().", log_trace);
            last_read_error = kelv_net_connection_reset;
            log_ssl_error(error);
        }
        close();
        return -1;
    }
    int n = descriptor.read(buffer, size);
    if (n > 0)
        return n;
    if (n == 0)
    {
        last_read_error = 0;
        close();
        return -1;
    }
    last_read_error = n;
    // Retryable codes are recorded but leave the socket open, and the read reports 0 bytes.
    if (kelv_network_is_retry_code(n))
        return 0;
    close();
    return -1;
}

int kelv_tcp_socket::input_may_be_pending()
{
    // The result is 1 whenever a read might return something other than "nothing yet". That covers
    // not being connected (the read reports it), decrypted bytes held by TLS, and any poll result
    // except a plain time-out.
    if (state != state_connected)
        return 1;
    if (input_held())
        return 1;
    short returned = 0;
    // Readable, hung up or in error, and a failed poll too: the read itself tells which.
    return descriptor.poll(POLLIN, 0, &returned) != 0;
}

int kelv_tcp_socket::input_held()
{
    // SSL_pending counts decrypted bytes. SSL_has_pending also covers raw bytes TLS has already
    // taken from the socket, which a poll on the descriptor would not show.
    return state == state_connected && ssl && (SSL_pending(ssl) > 0 || SSL_has_pending(ssl));
}

int kelv_tcp_socket::nonblocking_write(const void* data, int length)
{
    if (state != state_connected)
    {
        last_write_error = kelv_net_not_connected;
        return -1;
    }
    if (!data || length <= 0)
        return 0;
    if (ssl)
    {
        ERR_clear_error();
        errno = 0;
        int n = SSL_write(ssl, data, length);
        if (n > 0)
            return n;
        int error = SSL_get_error(ssl, n);
        // A write that must first read handshake data also returns 0, so the caller retries the
        // same bytes later.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            return 0;
        if (error == SSL_ERROR_ZERO_RETURN)
        {
            last_write_error = 0;
            log_socket("Clean SSL shutdown in kelv_tcp_socket::nonblocking_write().", log_trace);
        }
        else
        {
            last_write_error = kelv_net_connection_reset;
            log_socket("Unexpected ssl close in kelv_tcp_socket::nonblocking_write().", log_trace);
        }
        close();
        return -1;
    }
    int n = descriptor.write(data, length);
    // A zero-byte send passes through as 0, the same value as "try again".
    if (n >= 0)
        return n;
    last_write_error = n;
    if (kelv_network_is_retry_code(n))
        return 0;
    close();
    return -1;
}

int kelv_tcp_socket::blocking_read(void* buffer, int size, int timeout_ms)
{
    if (state != state_connected)
    {
        last_read_error = kelv_net_not_connected;
        return -1;
    }
    if (!buffer || size <= 0)
        return 0;
    if (ssl)
    {
        // Bytes the TLS layer already decrypted would not wake the wait below.
        int n = nonblocking_read(buffer, size);
        if (n != 0)
            return n;
    }
    // 0 (time-out or interrupted wait) is returned as it is, so callers see 0 for "nothing yet"
    // here as well.
    int ready = wait_until_ready(POLLIN, timeout_ms, last_read_error);
    if (ready <= 0)
        return ready;
    // Readable, hung up or in error: the read itself tells which.
    return nonblocking_read(buffer, size);
}

int kelv_tcp_socket::blocking_write(const void* data, int length, int timeout_ms)
{
    if (state != state_connected)
    {
        last_write_error = kelv_net_not_connected;
        return -1;
    }
    if (!data || length <= 0)
        return 0;
    // A time-out returns 0 without writing, and the caller decides whether to try again.
    int ready = wait_until_ready(POLLOUT, timeout_ms, last_write_error);
    if (ready <= 0)
        return ready;
    return nonblocking_write(data, length);
}

// Waits for the descriptor: 1 when it is ready, 0 on time-out or an interrupted wait, -1
// (socket closed, the reason in error_slot) when the wait itself failed.
int kelv_tcp_socket::wait_until_ready(short events, int timeout_ms, int& error_slot)
{
    short returned = 0;
    int ready = descriptor.poll(events, timeout_ms, &returned);
    if (ready < 0)
    {
        if (kelv_network_is_retry_code(ready))
            return 0;
        error_slot = ready;
        close();
        return -1;
    }
    if (ready == 0)
        return 0;
    // POLLNVAL means the descriptor is not open for the kernel. It is treated as a reset so that
    // callers stop using the socket.
    if (returned & POLLNVAL)
    {
        error_slot = kelv_net_connection_reset;
        close();
        return -1;
    }
    return 1;
}

void kelv_tcp_socket::close()
{
    // The SSL object and the last error codes are kept, so the reason for a failure can still be
    // read after the close.
    descriptor.close();
    state = state_unconnected;
    ssl_wants = 0;
}
