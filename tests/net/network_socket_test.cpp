// Name resolution, network error codes and the plain (no TLS) TCP socket against loopback peers.
#include "net/network_error.h"
#include "net/network_socket.h"
#include "net/tcp_socket.h"
#include "tests/net/tls_test_support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>

namespace {

std::string ip_text(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof(text));
    return text;
}

// Each case pairs a text with 1 (accepted) or 0 (rejected). Taken together they require exactly
// four parts separated by single dots, each part one to three decimal digits with a value of at
// most 255. Leading zeros are allowed up to three digits, so "001" passes and "0001" fails. Signs,
// spaces, empty parts and names are all refused.
TEST(DottedQuad, AcceptsOnlyFourDecimalNumbersUpTo255)
{
    struct
    {
        const char* text;
        int expected;
    } cases[] = {
        {"127.0.0.1", 1},        {"255.255.255.255", 1}, {"001.002.003.004", 1}, {"0.0.0.0", 1},
        {"256.1.1.1", 0},        {"1.2.3", 0},           {"1.2.3.4.5", 0},       {"1.2.3.x", 0},
        {"0001.002.003.004", 0}, {"1..2.3", 0},          {"1.2.3.", 0},          {"+1.2.3.4", 0},
        {"", 0},                 {"localhost", 0},       {" 1.2.3.4", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelv_is_dotted_quad(c.text), c.expected) << c.text;
    // A null text is answered with 0 as well.
    EXPECT_EQ(kelv_is_dotted_quad(nullptr), 0);
}

// The port is preset to 4242 before each lookup. That shows the resolver fills in only the address
// and the family.
TEST(ResolveHost, DottedQuadsAreReadInDecimalAndNamesAreLookedUp)
{
    struct
    {
        const char* host;
        const char* expected;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        // Leading zeros are decimal, never octal; "08" is not an invalid octal number.
        {"010.1.1.1", "10.1.1.1"},
        {"08.1.1.1", "8.1.1.1"},
        {"001.002.003.004", "1.2.3.4"},
        {"255.255.255.255", "255.255.255.255"},
        {"localhost", "127.0.0.1"},
    };
    for (const auto& c : cases)
    {
        // Zeroed first, so the family check shows that the resolver writes AF_INET itself.
        sockaddr_in a;
        memset(&a, 0, sizeof(a));
        a.sin_port = htons(4242);
        // ASSERT rather than EXPECT, so that a failed lookup skips the address checks for that
        // case.
        ASSERT_EQ(kelv_resolve_host_ipv4(c.host, &a), 1) << c.host;
        EXPECT_EQ(ip_text(a), c.expected) << c.host;
        EXPECT_EQ(a.sin_family, AF_INET);
        EXPECT_EQ(ntohs(a.sin_port), 4242) << "the port is left alone";
    }
}

TEST(ResolveHost, UnknownNameFailsAndStoresNothing)
{
    // Filled with 0x5a rather than zeros, so any byte the failed lookup writes, even a zero, shows
    // up in the memcmp against the copy.
    sockaddr_in a;
    memset(&a, 0x5a, sizeof(a));
    sockaddr_in before = a;
    // The .invalid domain is reserved and never resolves, so this failure does not depend on the
    // local name service.
    EXPECT_EQ(kelv_resolve_host_ipv4("no-such-host.invalid", &a), 0);
    EXPECT_EQ(memcmp(&a, &before, sizeof(a)), 0);
    EXPECT_EQ(kelv_resolve_host_ipv4(nullptr, &a), 0);
}

// Each errno is translated to a code, and that code is then checked for its text and whether it
// counts as retryable. The table shows that ERESTART shares -30 with EAGAIN, that errno 0 maps to
// -2 and counts as retryable, and that an unlisted errno such as ENOENT falls to -1.
TEST(NetworkErrors, SystemErrorsMapToCodesAndTexts)
{
    struct
    {
        int error_number;
        int code;
        const char* text;
        int retry;
    } cases[] = {
        {0, -2, "no error", 1},
        {EAGAIN, -30, "would block", 1},
        {EINPROGRESS, -31, "in progress", 1},
        {EINTR, -32, "interrupted", 1},
        {ERESTART, -30, "would block", 1},
        {EBADFD, -11, "bad function argument", 0},
        {EMFILE, -13, "out of file descriptors", 0},
        {ESHUTDOWN, -20, "broken network pipe", 0},
        {ECONNRESET, -21, "connection aborted/reset", 0},
        {ECONNREFUSED, -40, "connection refused", 0},
        {ETIMEDOUT, -41, "timeout", 0},
        {ENOTCONN, -44, "is not connected", 0},
        {ENOENT, -1, "unknown error", 0},
    };
    for (const auto& c : cases)
    {
        int code = kelv_network_translate_errno(c.error_number);
        EXPECT_EQ(code, c.code) << strerror(c.error_number);
        EXPECT_STREQ(kelv_network_error_string(code), c.text);
        EXPECT_EQ(kelv_network_is_retry_code(code), c.retry) << c.code;
    }
    // Neither code comes from any errno here. -10 has its own text, and -99 is outside the known
    // codes, so it falls back to "unknown error".
    EXPECT_STREQ(kelv_network_error_string(-10), "network socket subsystem uninitialized");
    EXPECT_STREQ(kelv_network_error_string(-99), "unknown error");
}

// A loopback listener made with the descriptor wrapper's server side.
struct loopback_listener
{
    // Owns the listening descriptor. Accepted peers are separate kelv_network_socket objects.
    kelv_network_socket sock;
    // After construction this holds the loopback address and the port the kernel picked.
    sockaddr_in address;

    // listen false: bound but not listening, so connects are refused and the port stays ours.
    explicit loopback_listener(bool listen = true)
    {
        memset(&address, 0, sizeof(address));
        EXPECT_EQ(sock.create(AF_INET, SOCK_STREAM, 0), 1);
        EXPECT_TRUE(sock.set_reuse_address());
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port field is still zero from the memset, so bind lets the kernel choose a free
        // port.
        EXPECT_TRUE(sock.bind(reinterpret_cast<sockaddr*>(&address), sizeof(address)));
        socklen_t length = sizeof(address);
        // Reads the chosen port back into address, so that port() and the tests' connects use it.
        getsockname(sock.get_descriptor(), reinterpret_cast<sockaddr*>(&address), &length);
        if (listen)
        {
            EXPECT_TRUE(sock.listen());
        }
    }
    // Converted to host order for the connect calls, which take the port separately.
    int port() const { return ntohs(address.sin_port); }
};

class PlainSocket : public ::testing::Test
{
protected:
    // Runs the shared TLS set-up before each test, since some cases here turn TLS on.
    void SetUp() override { tls_test_setup(); }
};

// A port that is bound but not listening refuses the connect with and without TLS alike. The
// refusal comes before any handshake, the state returns to unconnected and the descriptor is
// released.
TEST_F(PlainSocket, NoListenerIsRefusedWithItsOwnCode)
{
    loopback_listener closed_port(false);
    // Round 0 is plain TCP and round 1 has TLS enabled.
    for (int tls = 0; tls < 2; tls++)
    {
        kelv_tcp_socket s;
        if (tls)
        {
            ASSERT_EQ(s.enable_ssl(), 1);
        }
        s.set_server_name("localhost");
        EXPECT_EQ(s.blocking_connect(&closed_port.address, closed_port.port(), 5000), -1);
        EXPECT_EQ(s.get_last_write_error(), kelv_net_connection_refused) << "tls " << tls;
        EXPECT_EQ(s.get_state(), kelv_tcp_socket::state_unconnected);
        EXPECT_EQ(s.get_descriptor(), -1);
    }
}

// On loopback the refusal may be known immediately, in which case the start call returns the
// refused code. Otherwise it returns 0 while the connect is in progress. Both paths must end with
// the descriptor released.
TEST_F(PlainSocket, RefusalSeenWhilePollingANonBlockingConnect)
{
    loopback_listener closed_port(false);
    kelv_tcp_socket s;
    int result = s.start_nonblocking_connect(&closed_port.address, closed_port.port());
    if (result == 0)
    {
        // Wait for the connect to report, then let the socket look at it.
        pollfd p = {s.get_descriptor(), POLLOUT, 0};
        // The failed connect makes the descriptor ready, so poll returns 1 well before the
        // ten-second limit.
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        EXPECT_EQ(s.get_state(), kelv_tcp_socket::state_unconnected);
        EXPECT_EQ(s.get_last_write_error(), kelv_net_connection_refused);
    }
    else
        EXPECT_EQ(result, kelv_net_connection_refused);
    EXPECT_EQ(s.get_descriptor(), -1);
}

// Round 0 closes the peer normally, so the read ends with -1 and a last error of 0. Round 1 resets
// the connection instead and expects connection_reset. The socket is unconnected afterwards in
// both rounds.
TEST_F(PlainSocket, ExchangeThenCleanCloseAndReset)
{
    loopback_listener listener;
    for (int reset = 0; reset < 2; reset++)
    {
        kelv_tcp_socket s;
        ASSERT_EQ(s.blocking_connect(&listener.address, listener.port(), 5000), 1);
        EXPECT_EQ(s.get_state(), kelv_tcp_socket::state_connected);
        kelv_network_socket peer;
        // The accept can come after blocking_connect has returned, because the kernel completes
        // the connection in the listen queue.
        ASSERT_EQ(listener.sock.accept(peer, nullptr, nullptr), 1);

        EXPECT_EQ(s.blocking_write("ping\n", 5, 5000), 5);
        char buffer[64];
        ASSERT_EQ(peer.read(buffer, sizeof(buffer)), 5);
        EXPECT_EQ(std::string(buffer, 5), "ping\n");
        ASSERT_EQ(peer.write("pong\n", 5), 5);
        ASSERT_EQ(s.blocking_read(buffer, sizeof(buffer), 5000), 5);
        EXPECT_EQ(std::string(buffer, 5), "pong\n");
        // 0 means nothing is available right now, with would_block as the last error. -1 is kept
        // for a connection that has ended.
        EXPECT_EQ(s.nonblocking_read(buffer, sizeof(buffer)), 0) << "nothing more to read yet";
        EXPECT_EQ(s.get_last_error(), kelv_net_would_block);

        if (reset)
        {
            // Linger on with a zero time-out makes close send a reset instead of a normal end of
            // stream.
            linger hard = {1, 0};
            setsockopt(peer.get_descriptor(), SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        }
        peer.close();
        // Once the peer has gone, the read returns -1 straight away rather than running out the
        // 5000 ms.
        EXPECT_EQ(s.blocking_read(buffer, sizeof(buffer), 5000), -1);
        EXPECT_EQ(s.get_last_error(), reset ? kelv_net_connection_reset : 0);
        EXPECT_EQ(s.get_state(), kelv_tcp_socket::state_unconnected);
    }
}

// Before connecting, reads, writes and progress checks return -1 with not_connected. Read errors
// go to get_last_error, and write and connect errors to get_last_write_error. Once connected, TLS
// cannot be switched until close().
TEST_F(PlainSocket, OperationsOutsideTheirStateAreRefused)
{
    loopback_listener listener;
    kelv_tcp_socket s;
    char buffer[8];
    EXPECT_EQ(s.nonblocking_read(buffer, 0), -1);
    EXPECT_EQ(s.get_last_error(), kelv_net_not_connected);
    EXPECT_EQ(s.nonblocking_write("x", 1), -1);
    EXPECT_EQ(s.get_last_write_error(), kelv_net_not_connected);
    EXPECT_EQ(s.check_connect_progress(), -1);
    EXPECT_EQ(s.get_last_write_error(), kelv_net_not_connected);

    ASSERT_EQ(s.blocking_connect(&listener.address, listener.port(), 5000), 1);
    EXPECT_EQ(s.nonblocking_read(buffer, 0), 0);
    EXPECT_EQ(s.nonblocking_read(nullptr, 8), 0);
    // The peer has sent nothing, so a zero time-out returns 0 rather than blocking.
    EXPECT_EQ(s.blocking_read(buffer, sizeof(buffer), 0), 0) << "a zero time-out polls once";
    EXPECT_EQ(s.start_nonblocking_connect(&listener.address, listener.port()), -1);
    EXPECT_EQ(s.get_last_write_error(), kelv_net_already_connected);

    // Marks the log's size so that only the messages from the two calls below are searched.
    long mark = debug_log_mark();
    EXPECT_EQ(s.enable_ssl(), 0);
    EXPECT_EQ(s.disable_ssl(), 0);
    std::string log = debug_log_since(mark);
    EXPECT_NE(log.find("Error in kelv_tcp_socket::enable_ssl(), socket not in unconnected state."), std::string::npos);
    EXPECT_NE(log.find("Error in kelv_tcp_socket::disable_ssl(), socket not in unconnected state."), std::string::npos);
    s.close();
    // After close the socket is unconnected again, so enabling TLS works. Repeating it also
    // returns 1.
    EXPECT_EQ(s.enable_ssl(), 1);
    EXPECT_EQ(s.enable_ssl(), 1);
    EXPECT_EQ(s.is_ssl_enabled(), 1);
}

// Destroying a connected socket without close() logs an error and still closes the descriptor,
// which the peer then sees as end of stream.
TEST_F(PlainSocket, DestroyingAnOpenSocketReportsAndClosesIt)
{
    loopback_listener listener;
    long mark = debug_log_mark();
    {
        kelv_tcp_socket s;
        ASSERT_EQ(s.blocking_connect(&listener.address, listener.port(), 5000), 1);
    }
    EXPECT_NE(debug_log_since(mark).find("Error in ~kelv_tcp_socket(), socket not closed."), std::string::npos);
    kelv_network_socket peer;
    // The connection was queued by the kernel before the client went away, so it can still be
    // accepted here.
    ASSERT_EQ(listener.sock.accept(peer, nullptr, nullptr), 1);
    char c;
    EXPECT_EQ(peer.read(&c, 1), 0) << "the client's side was closed";
}

} // namespace
