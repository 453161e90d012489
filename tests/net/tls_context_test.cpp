// The process-wide TLS context: set-up, its failure, and the Diffie-Hellman groups.
#include "net/tcp_socket.h"
#include "net/tls_context.h"
#include "tests/net/tls_test_support.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <openssl/dh.h>
#include <string>

namespace {

class TlsContext : public ::testing::Test
{
protected:
    void SetUp() override { tls_test_setup(); }
    // The TLS context is process-wide, and several tests here change its files. Clearing them,
    // restoring the default ciphers and rebuilding with init_ssl gives later tests the usual
    // context.
    void TearDown() override
    {
        // Leave the process with the normal set-up for the next test in this binary.
        kelv_ssl_set_ca_file(nullptr);
        kelv_ssl_set_key_file(nullptr);
        kelv_ssl_set_certificate_file(nullptr);
        kelv_ssl_use_default_ciphers();
        ASSERT_EQ(init_ssl(), 1);
    }
};

// Start-up has set SIGPIPE to ignored, so writes to a closed peer return errors rather than ending
// the process. It also built a context with the default cipher list and no extra CA file.
TEST_F(TlsContext, StartupIgnoresSigpipeAndBuildsAVerifyingContext)
{
    struct sigaction current;
    sigaction(SIGPIPE, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    ASSERT_NE(kelv_ssl_get_context(), nullptr);
    EXPECT_STREQ(kelv_ssl_get_cipher_list(), "HIGH:@STRENGTH:!aNULL");
    EXPECT_STREQ(kelv_ssl_get_ca_file(), "");
}

// A set-up that stops part-way must not leave a context behind that connections would use:
// it might lack the server verification.
TEST_F(TlsContext, HalfBuiltContextIsNotUsedByConnections)
{
    practice_server server;
    ASSERT_TRUE(server.start("line secret\n"));
    long mark = debug_log_mark();
    // A missing CA file makes start-up fail with 0 and leaves no context, rather than a partial
    // one.
    kelv_ssl_set_ca_file("/nonexistent/ca.pem");
    EXPECT_EQ(kelv_ssl_startup(), 0);
    EXPECT_EQ(kelv_ssl_get_context(), nullptr);

    sockaddr_in a;
    ASSERT_EQ(kelv_resolve_host_ipv4("127.0.0.1", &a), 1);
    kelv_tcp_socket s;
    ASSERT_EQ(s.enable_ssl(), 1);
    s.set_server_name("localhost");
    // Without a context the socket cannot create its SSL object. The connect fails as
    // connection_reset and gives up its descriptor.
    EXPECT_EQ(s.blocking_connect(&a, server.port(), 5000), -1);
    EXPECT_EQ(s.get_last_write_error(), kelv_net_connection_reset);
    EXPECT_EQ(s.get_descriptor(), -1);

    std::string log = debug_log_since(mark);
    EXPECT_NE(log.find("Error in init_ssl(), unable to load server certificate chain from file '/nonexistent/ca.pem'."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Boot failed, SSL startup is broken."), std::string::npos);
    EXPECT_NE(log.find("Unable to allocate SSL struct in kelv_tcp_socket::ssl_try_connect(), did you run "
                       "kelv_ssl_startup()?"),
              std::string::npos);

    // Repaired set-up: connections work again.
    kelv_ssl_set_ca_file(nullptr);
    // init_ssl alone rebuilds the context, and the same socket object connects again after its
    // failed attempt.
    ASSERT_EQ(init_ssl(), 1);
    practice_server second;
    ASSERT_TRUE(second.start("line hi\nclose\n"));
    EXPECT_EQ(s.blocking_connect(&a, second.port(), 5000), 1);
    s.close();
}

TEST_F(TlsContext, ExtraTrustedCertificatesFromFiles)
{
    // The test CA named again as the CA file: loading works and the connection verifies.
    std::string ca = tls_test_setup() + "/ca.pem";
    kelv_ssl_set_ca_file(ca.c_str());
    ASSERT_EQ(init_ssl(), 1);
    practice_server server;
    ASSERT_TRUE(server.start("line hi\nclose\n"));
    sockaddr_in a;
    ASSERT_EQ(kelv_resolve_host_ipv4("localhost", &a), 1);
    kelv_tcp_socket s;
    ASSERT_EQ(s.enable_ssl(), 1);
    s.set_server_name("localhost");
    EXPECT_EQ(s.blocking_connect(&a, server.port(), 5000), 1);
    s.close();
}

TEST_F(TlsContext, FileNamesKeepAtMost511Characters)
{
    // A 600-character name is cut to its first 511 characters. A null name afterwards reads back
    // as an empty string, not as null.
    std::string long_name(600, 'k');
    kelv_ssl_set_key_file(long_name.c_str());
    EXPECT_EQ(std::string(kelv_ssl_get_key_file()), long_name.substr(0, 511));
    kelv_ssl_set_key_file(nullptr);
    EXPECT_STREQ(kelv_ssl_get_key_file(), "");
}

// Sizes from 512 to 4096 bits in the table get a group with generator 2. Sizes below 1024 also log
// the short-key warning. 2000 is not offered and gets the unsupported warning. 256 gets no group
// and both warnings.
TEST_F(TlsContext, DiffieHellmanGroupsBySize)
{
    struct
    {
        int bits;
        bool group;
        bool short_warning;
        bool unsupported_warning;
    } cases[] = {
        {512, true, true, false},   {768, true, true, false},    {1024, true, false, false},
        {1536, true, false, false}, {2048, true, false, false},  {3072, true, false, false},
        {4096, true, false, false}, {2000, false, false, true}, {256, false, true, true},
    };
    for (const auto& c : cases)
    {
        long mark = debug_log_mark();
        // Called with export 0, as the warnings' texts expect.
        DH* dh = get_tmp_dh_callback(nullptr, 0, c.bits);
        std::string log = debug_log_since(mark);
        EXPECT_EQ(dh != nullptr, c.group) << c.bits;
        if (dh)
        {
            EXPECT_EQ(DH_bits(dh), c.bits);
            const BIGNUM* g = nullptr;
            DH_get0_pqg(dh, nullptr, nullptr, &g);
            EXPECT_TRUE(BN_is_word(g, 2));
            // A second request for the same size returns the same pointer, so each group is built
            // once.
            EXPECT_EQ(get_tmp_dh_callback(nullptr, 0, c.bits), dh) << "built once and kept";
        }
        char text[100];
        // %4d pads to four places. For 512 the text searched for is therefore "requested short key
        // length  512, export 0." with two spaces.
        snprintf(text, sizeof(text), "requested short key length %4d, export 0.", c.bits);
        EXPECT_EQ(log.find(text) != std::string::npos, c.short_warning) << log;
        snprintf(text, sizeof(text), "unsupported key length %4d, export 0.", c.bits);
        EXPECT_EQ(log.find(text) != std::string::npos, c.unsupported_warning) << log;
    }
}

} // namespace
