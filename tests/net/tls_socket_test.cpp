// The TCP socket with TLS against the practice server on loopback.
#include "net/tcp_socket.h"
#include "net/tls_context.h"
#include "tests/net/tls_test_support.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>

namespace {

class TlsSocket : public ::testing::Test
{
protected:
    void SetUp() override { tls_test_setup(); }

    sockaddr_in loopback()
    {
        sockaddr_in a;
        memset(&a, 0, sizeof(a));
        EXPECT_EQ(kelv_resolve_host_ipv4("127.0.0.1", &a), 1);
        return a;
    }

    int connect(kelv_tcp_socket& s, practice_server& server, const char* name = "localhost")
    {
        sockaddr_in a = loopback();
        EXPECT_EQ(s.enable_ssl(), 1);
        s.set_server_name(name);
        return s.blocking_connect(&a, server.port(), 5000);
    }

    // Reads until the text has arrived; false when the connection ends or stays silent.
    bool read_until(kelv_tcp_socket& s, std::string& got, const std::string& wanted)
    {
        char buffer[4096];
        while (got.find(wanted) == std::string::npos)
        {
            // 0 is "nothing now": the wait ran out, or what arrived was no data (a session
            // ticket, say).  Only ten seconds of silence ends the wait here.
            int n = s.blocking_read(buffer, sizeof(buffer), 10000);
            if (n < 0)
                return false;
            if (n == 0)
            {
                pollfd p = {s.get_descriptor(), POLLIN, 0};
                if (poll(&p, 1, 10000) != 1)
                    return false;
                continue;
            }
            got.append(buffer, size_t(n));
        }
        return true;
    }

    // Reads until the connection ends; the result of the last read.
    int read_to_end(kelv_tcp_socket& s, std::string& got)
    {
        char buffer[10000];
        for (;;)
        {
            int n = s.nonblocking_read(buffer, sizeof(buffer));
            if (n > 0)
            {
                got.append(buffer, size_t(n));
                continue;
            }
            if (n < 0)
                return n;
            // Generous: a loaded machine may take a while to serve a large script.
            pollfd p = {s.get_descriptor(), POLLIN, 0};
            if (poll(&p, 1, 60000) != 1)
                return 0;
        }
    }
};

TEST_F(TlsSocket, GreetingAndEchoWithTheBuiltInScript)
{
    practice_server server;
    ASSERT_TRUE(server.start(""));
    kelv_tcp_socket s;
    ASSERT_EQ(connect(s, server), 1);
    EXPECT_EQ(s.get_state(), kelv_tcp_socket::state_connected);
    std::string got;
    ASSERT_TRUE(read_until(s, got, "practice game.\r\n"));
    EXPECT_EQ(got.rfind("Welcome to the Morvane practice server.\r\n", 0), 0u);
    const char line[] = "look around\n";
    ASSERT_EQ(s.blocking_write(line, int(strlen(line)), 5000), int(strlen(line)));
    ASSERT_TRUE(read_until(s, got, "You typed: look around\r\n"));
    s.close();
    EXPECT_EQ(server.wait_exit(), 0);
    EXPECT_EQ(server.recorded_lines(), std::vector<std::string>{"look around"});
}

// What later tests build on: the script's escapes arrive as the exact bytes (ANSI escapes,
// telnet commands, tags), and every line the client sends is recorded.
TEST_F(TlsSocket, PracticeServerScriptSendsExactBytes)
{
    practice_server server;
    ASSERT_TRUE(server.start("# comment\n"
                             "send \\e[1;31mred\\e[0m\\r\\n\n"
                             "send \\xff\\xfb\\x01\n"
                             "line <tag a=\"1\">x \\\\ y</tag>\n"
                             "wait two\n"
                             "report\n"
                             "close\n"));
    kelv_tcp_socket s;
    ASSERT_EQ(connect(s, server), 1);
    const char lines[] = "one\r\ntwo\npartial";
    ASSERT_EQ(s.blocking_write(lines, int(strlen(lines)), 5000), int(strlen(lines)));
    std::string got;
    EXPECT_EQ(read_to_end(s, got), -1);
    EXPECT_EQ(got, std::string("\x1b[1;31mred\x1b[0m\r\n\xff\xfb\x01<tag a=\"1\">x \\ y</tag>\r\n") +
                       "received " + std::to_string(strlen(lines)) + " bytes\r\n");
    EXPECT_EQ(server.wait_exit(), 0);
    EXPECT_EQ(server.recorded_lines(), (std::vector<std::string>{"one", "two", "partial"}));
}

// Large transfers both ways without blocking, then the server's clean close.
TEST_F(TlsSocket, LargeNonBlockingExchangeThenCleanClose)
{
    const int bulk = 3000000;
    practice_server server;
    ASSERT_TRUE(server.start("line ready\nwait END\nreport\nbulk " + std::to_string(bulk) + "\nclose\n"));
    kelv_tcp_socket s;
    ASSERT_EQ(connect(s, server), 1);
    std::string got;
    ASSERT_TRUE(read_until(s, got, "ready\r\n"));
    got.clear();

    // Far more than a socket buffer holds: the writes take part of what is offered (or
    // nothing) and the rest is offered again from where it stopped.
    std::string data;
    const int line_count = 30000;
    for (int i = 0; i < line_count; i++)
        data += "client line " + std::to_string(i) + " with some padding to make it longer\n";
    data += "END\n";
    size_t sent = 0;
    int would_block = 0;
    while (sent < data.size())
    {
        int n = s.nonblocking_write(data.data() + sent, int(data.size() - sent));
        ASSERT_GE(n, 0) << "write error " << s.get_last_write_error();
        if (n == 0)
        {
            would_block++;
            pollfd p = {s.get_descriptor(), POLLOUT, 0};
            ASSERT_EQ(poll(&p, 1, 60000), 1);
        }
        sent += size_t(n);
    }
    EXPECT_EQ(read_to_end(s, got), -1);
    EXPECT_EQ(s.get_last_error(), 0) << "a clean close by the server";
    EXPECT_EQ(s.get_state(), kelv_tcp_socket::state_unconnected);

    std::string report = "received " + std::to_string(data.size()) + " bytes\r\n";
    ASSERT_EQ(got.substr(0, report.size()), report);
    EXPECT_EQ(got.size() - report.size(), size_t(bulk));
    EXPECT_EQ(got.compare(report.size(), 20, "bulk line 00000001 t"), 0);

    EXPECT_EQ(server.wait_exit(), 0);
    std::vector<std::string> lines = server.recorded_lines();
    ASSERT_EQ(lines.size(), size_t(line_count + 1));
    EXPECT_EQ(lines[12345], "client line 12345 with some padding to make it longer");
    EXPECT_EQ(lines.back(), "END");
    RecordProperty("would_block", would_block);
}

TEST_F(TlsSocket, ServerEndingsReadAsClosedOrLost)
{
    struct
    {
        const char* ending;
        int last_error;
    } cases[] = {
        {"close", 0},                          // TLS close message, then FIN
        {"drop", 0},                           // FIN without the TLS close message: still closed by server
        {"reset", kelv_net_connection_reset}, // RST: the connection was lost
    };
    for (const auto& c : cases)
    {
        practice_server server;
        ASSERT_TRUE(server.start(std::string("line bye\n") + c.ending + "\n"));
        kelv_tcp_socket s;
        ASSERT_EQ(connect(s, server), 1);
        std::string got;
        // The reset may discard the greeting on its way in; only its end counts here.
        EXPECT_EQ(read_to_end(s, got), -1) << c.ending;
        EXPECT_EQ(s.get_last_error(), c.last_error) << c.ending;
        EXPECT_EQ(s.get_state(), kelv_tcp_socket::state_unconnected);
        if (c.last_error == 0)
        {
            EXPECT_EQ(got, "bye\r\n");
        }
        EXPECT_EQ(server.wait_exit(), 0);
    }
}

TEST_F(TlsSocket, ServerNameMayBeADottedQuad)
{
    for (const char* name : {"localhost", "127.0.0.1", "127.000.000.001"})
    {
        practice_server server;
        ASSERT_TRUE(server.start("line hi\nclose\n"));
        kelv_tcp_socket s;
        EXPECT_EQ(connect(s, server, name), 1) << name;
        std::string got;
        EXPECT_EQ(read_to_end(s, got), -1);
        EXPECT_EQ(got, "hi\r\n") << name;
        s.close();
    }
}

// Each refusal is logged with its own reason, beside the library's error (the same
// "certificate verify failed" for all of them).
TEST_F(TlsSocket, CertificatesThatDoNotVerifyAreRefused)
{
    struct
    {
        const char* cert;
        const char* name;
        const char* reason;
    } cases[] = {
        {"selfsigned", "localhost", "Server certificate refused for 'localhost': self-signed certificate (verify error 18)."},
        {"otherhost", "localhost", "Server certificate refused for 'localhost': hostname mismatch (verify error 62)."},
        {"expired", "localhost", "Server certificate refused for 'localhost': certificate has expired (verify error 10)."},
        {"unknownissuer", "localhost",
         "Server certificate refused for 'localhost': unable to get local issuer certificate (verify error 20)."},
        {"localhost", "other.invalid",
         "Server certificate refused for 'other.invalid': hostname mismatch (verify error 62)."},
        {"localhost", "127.0.0.2", "Server certificate refused for '127.0.0.2': IP address mismatch (verify error 64)."},
    };
    for (const auto& c : cases)
    {
        practice_server server;
        ASSERT_TRUE(server.start("line secret\n", {"--cert", c.cert}));
        long mark = debug_log_mark();
        kelv_tcp_socket s;
        EXPECT_EQ(connect(s, server, c.name), -1) << c.cert << " " << c.name;
        EXPECT_EQ(s.get_last_write_error(), kelv_net_connection_reset);
        std::string log = debug_log_since(mark);
        EXPECT_NE(log.find("SSL connect failed in kelv_tcp_socket::ssl_retry_connect()."), std::string::npos) << log;
        EXPECT_NE(log.find("certificate verify failed"), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        // The handshake leaves the descriptor for the caller to close.
        s.close();
        EXPECT_EQ(server.wait_exit(), 0);
        EXPECT_TRUE(server.recorded_lines().empty());
    }
}

TEST_F(TlsSocket, NoServerNameMeansNoConnection)
{
    for (const char* name : {static_cast<const char*>(nullptr), ""})
    {
        practice_server server;
        ASSERT_TRUE(server.start("line secret\n"));
        long mark = debug_log_mark();
        kelv_tcp_socket s;
        sockaddr_in a = loopback();
        ASSERT_EQ(s.enable_ssl(), 1);
        s.set_server_name(name);
        EXPECT_EQ(s.blocking_connect(&a, server.port(), 5000), -1);
        EXPECT_EQ(s.get_last_write_error(), kelv_net_connection_reset);
        EXPECT_EQ(s.get_descriptor(), -1);
        EXPECT_NE(debug_log_since(mark).find("no server name to check the certificate against"), std::string::npos);
        EXPECT_EQ(server.wait_exit(), 0);
        EXPECT_TRUE(server.recorded_lines().empty());
    }
}

// A server that accepts the TCP connection and never answers the handshake: the connect
// gives up at its deadline instead of waiting for ever.
TEST_F(TlsSocket, SilentServerFailsTheConnectAtTheDeadline)
{
    practice_server server;
    ASSERT_TRUE(server.start("", {"--silent"}));
    kelv_tcp_socket s;
    EXPECT_EQ(connect(s, server), -1);
    EXPECT_EQ(s.get_last_write_error(), kelv_net_timeout);
    EXPECT_EQ(s.get_state(), kelv_tcp_socket::state_unconnected);
    EXPECT_EQ(s.get_descriptor(), -1);
    EXPECT_EQ(server.wait_exit(), 0) << "the server saw the client close";
}

// The connect driven by polling, as a caller that must not block would do.
TEST_F(TlsSocket, NonBlockingConnectAdvancesThroughTheHandshake)
{
    practice_server server;
    ASSERT_TRUE(server.start("wait hello\nline welcome\nclose\n"));
    kelv_tcp_socket s;
    sockaddr_in a = loopback();
    ASSERT_EQ(s.enable_ssl(), 1);
    s.set_server_name("localhost");
    int result = s.start_nonblocking_connect(&a, server.port());
    ASSERT_GE(result, 0);
    // Every look at the state may move the connect on, so look once per round. A fast
    // server may finish the handshake before the first look, so the rounds seen vary.
    for (int state = s.get_state(); state != kelv_tcp_socket::state_connected; state = s.get_state())
    {
        ASSERT_NE(state, kelv_tcp_socket::state_unconnected) << s.get_last_write_error();
        pollfd p = {s.get_descriptor(), POLLIN | POLLOUT, 0};
        if (state == kelv_tcp_socket::state_ssl_connecting)
            p.events = POLLIN;
        ASSERT_EQ(poll(&p, 1, 10000), 1);
    }
    EXPECT_EQ(s.check_connect_progress(), -1);
    EXPECT_EQ(s.get_last_write_error(), kelv_net_already_connected);
    ASSERT_EQ(s.blocking_write("hello\n", 6, 5000), 6);
    std::string got;
    EXPECT_EQ(read_to_end(s, got), -1);
    EXPECT_EQ(got, "welcome\r\n");
    EXPECT_EQ(s.get_last_error(), 0);
}

} // namespace

// The questions asked before a read: they must never say "nothing" while bytes wait inside
// the TLS layer (the descriptor is empty then), nor when the server has closed.
TEST_F(TlsSocket, InputPendingSeesBytesHeldByTheTlsLayerAndTheClose)
{
    practice_server server;
    ASSERT_TRUE(server.start("line hello there\nwait done\nclose\n"));
    kelv_tcp_socket s;
    EXPECT_EQ(s.input_may_be_pending(), 1) << "unconnected: the read tells";
    ASSERT_EQ(connect(s, server), 1);

    // The first byte of the record; the rest of it is then held decrypted in the TLS layer.
    char c = 0;
    for (int tries = 0; tries < 100; tries++)
    {
        int n = s.nonblocking_read(&c, 1);
        ASSERT_GE(n, 0);
        if (n == 1)
            break;
        pollfd p = {s.get_descriptor(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
    }
    ASSERT_EQ(c, 'h');
    std::string got(1, c);
    while (got.size() < strlen("hello there\r\n"))
    {
        ASSERT_EQ(s.input_may_be_pending(), 1) << "after '" << got << "'";
        ASSERT_EQ(s.input_held(), 1) << "after '" << got << "'";
        ASSERT_EQ(s.nonblocking_read(&c, 1), 1);
        got += c;
    }
    EXPECT_EQ(got, "hello there\r\n");
    // Whatever else came (session tickets) is taken by reads that give no data; then there
    // is nothing.
    for (int i = 0; i < 10 && s.input_may_be_pending(); i++)
        EXPECT_EQ(s.nonblocking_read(&c, 1), 0);
    EXPECT_EQ(s.input_may_be_pending(), 0);
    EXPECT_EQ(s.input_held(), 0);

    ASSERT_EQ(s.blocking_write("done\n", 5, 5000), 5);
    pollfd p = {s.get_descriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    EXPECT_EQ(s.input_may_be_pending(), 1);
    std::string rest;
    EXPECT_EQ(read_to_end(s, rest), -1);
    EXPECT_EQ(s.get_last_error(), 0);
    EXPECT_EQ(server.wait_exit(), 0);
}
