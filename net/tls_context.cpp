// The Diffie-Hellman callback is only offered through interfaces OpenSSL 3 marks deprecated;
// keep them usable here without warnings.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "net/tls_context.h"

#include "core/debug_log.h"
#include "core/text_buffer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <openssl/bn.h>
#include <openssl/dh.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

namespace {

// The list restored by kelv_ssl_use_default_ciphers. init_ssl reads whatever cipher_list points at
// when it runs, so switching lists changes the context only at the next init_ssl.
const char* const default_cipher_list = "HIGH:@STRENGTH:!aNULL";

// Plain values, never destroyed: a connection on another thread may still use the context
// while the process exits.
SSL_CTX* ssl_context = nullptr;
// Cleared at the start of each init_ssl and set only after every step has succeeded;
// kelv_ssl_get_context hands out the context only while it is 1.
int ssl_context_ready = 0;
const char* cipher_list = default_cipher_list;
// Each name holds at most 511 characters and a NUL. An empty name means init_ssl skips that file.
char key_file[512];
char certificate_file[512];
char ca_file[512];
void (*setup_hook)() = nullptr;

// A singly linked list with the newest entry at the head, so init_ssl loads the files in the
// reverse of the order they were added. Entries are never removed.
struct extra_ca_file
{
    char* name;
    extra_ca_file* next;
};
extra_ca_file* extra_ca_files = nullptr;

// Emptying the target first lets a NULL name clear it. strncpy leaves no NUL when the name fills
// all 511 bytes, so the last byte is set by hand.
void set_file_name(char* target, const char* name)
{
    target[0] = 0;
    if (!name)
        return;
    strncpy(target, name, 511);
    target[511] = 0;
}

// A 512-bit safe prime; the larger groups are the well-known MODP groups, all with generator 2.
const unsigned char prime_512[64] = {
    0xc9, 0x7f, 0x40, 0x74, 0x54, 0x7b, 0xcb, 0x59, 0x67, 0xcc, 0x82, 0x18, 0xe7, 0xdc, 0x37, 0x3a,
    0x70, 0x72, 0xce, 0xbb, 0x87, 0xb0, 0x18, 0x4f, 0x4f, 0x46, 0x9d, 0x5f, 0x0a, 0xa7, 0x2a, 0x5b,
    0xd0, 0x1c, 0x6f, 0xd7, 0xa4, 0x87, 0x5a, 0x4f, 0x68, 0x0c, 0xc4, 0x8f, 0x4c, 0x2a, 0x41, 0xd1,
    0x1c, 0x2d, 0x7d, 0xbf, 0x4a, 0x7d, 0x28, 0x99, 0x3c, 0x8f, 0xef, 0x89, 0x0b, 0xfd, 0xa4, 0xdf};

// Key lengths are matched exactly against these sizes; an index here is also the index into groups
// and the case in group_prime.
const int group_bits[7] = {512, 768, 1024, 1536, 2048, 3072, 4096};
// Zero at start; each entry is built on the first request for its size, then returned unchanged to
// every later request and never freed.
DH* groups[7];

// Index 0 comes from the byte table and 1 to 6 from the library's RFC 2409 and RFC 3526 helpers;
// any other index gives NULL.
BIGNUM* group_prime(int index)
{
    switch (index)
    {
    case 0: return BN_bin2bn(prime_512, sizeof(prime_512), nullptr);
    case 1: return BN_get_rfc2409_prime_768(nullptr);
    case 2: return BN_get_rfc2409_prime_1024(nullptr);
    case 3: return BN_get_rfc3526_prime_1536(nullptr);
    case 4: return BN_get_rfc3526_prime_2048(nullptr);
    case 5: return BN_get_rfc3526_prime_3072(nullptr);
    case 6: return BN_get_rfc3526_prime_4096(nullptr);
    default: return nullptr;
    }
}

// Prime p, generator 2 and no q. DH_set0_pqg takes ownership of p and g only when it succeeds, so
// on any failure all three objects are freed here.
DH* build_group(int index)
{
    DH* dh = DH_new();
    if (!dh)
        return nullptr;
    static const unsigned char generator_byte = 2;
    BIGNUM* p = group_prime(index);
    BIGNUM* g = BN_bin2bn(&generator_byte, 1, nullptr);
    if (!p || !g || !DH_set0_pqg(dh, p, nullptr, g))
    {
        BN_free(p);
        BN_free(g);
        DH_free(dh);
        return nullptr;
    }
    return dh;
}

// Returns 0 so that a failing step of init_ssl can log and return in one statement.
int fail(const char* message)
{
    kelv_ssl_log_error(message);
    return 0;
}

int fail_with_file(const char* format, const char* name)
{
    char message[700];
    // snprintf cuts an over-long message to the buffer instead of overflowing it.
    snprintf(message, sizeof(message), format, name);
    kelv_ssl_log_error(message);
    return 0;
}

} // namespace

int kelv_ssl_startup()
{
    // Done before building the context, so SIGPIPE stays ignored even when the build fails.
    signal(SIGPIPE, SIG_IGN);
    if (init_ssl())
        return 1;
    if (kelv_debug_level > 0)
        kelv_client_debug_printf("Boot failed, SSL startup is broken.\n");
    return 0;
}

int init_ssl()
{
    // Cleared first so that every early return below leaves the context withheld.
    ssl_context_ready = 0;
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    // kelv_ssl_log_error reports the oldest queued error, so stale ones are dropped to make it one
    // from this run.
    ERR_clear_error();

    const SSL_METHOD* method = TLS_client_method();
    if (!method)
        return fail("Error in init_ssl(), unable to allocate method?");

    SSL_CTX* ctx = SSL_CTX_new(method);
    if (!ctx)
        return fail("Error in init_ssl(), unable to allocate context?");
    // A second run (set-up changed) replaces the context; connections made from the old one
    // hold their own reference to it.
    SSL_CTX* old = ssl_context;
    // After a later failure ssl_context still points at the new, half-built context, but
    // ssl_context_ready stays 0.
    ssl_context = ctx;
    if (old)
        SSL_CTX_free(old);

    // SSLv2 is long gone from the library; refuse everything before TLS 1.2 instead.  A peer
    // that closes without a TLS close message still reads as a clean close.
    uint64_t options = SSL_CTX_set_options(ctx, SSL_OP_NO_SSLv2 | SSL_OP_IGNORE_UNEXPECTED_EOF);
    // SSL_CTX_set_options returns the resulting option bits, so 0 means nothing was set.
    if (options == 0 || !SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION))
        return fail("Error in init_ssl(), unable to set SSL options to disable SSLv2.");
    // Writers keep unsent bytes at the front of their buffer and offer them again, possibly
    // from a moved buffer and together with more bytes.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    if (!SSL_CTX_set_cipher_list(ctx, cipher_list))
        return fail("Error in init_ssl(), unable to set cipher suite?");

    // Runs before the DH callback and peer verification are installed.
    if (setup_hook)
        setup_hook();

    SSL_CTX_set_tmp_dh_callback(ctx, get_tmp_dh_callback);

    SSL_CTX_set_default_verify_paths(ctx);
    // With no verify callback, a handshake fails whenever the server's chain does not verify
    // against the trust store built here.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);

    // These files are added to the default trust paths loaded above, not used instead of them.
    if (ca_file[0] && SSL_CTX_load_verify_locations(ctx, ca_file, nullptr) != 1)
        return fail_with_file("Error in init_ssl(), unable to load server certificate chain from file '%s'.",
                              ca_file);
    for (extra_ca_file* e = extra_ca_files; e; e = e->next)
        if (SSL_CTX_load_verify_locations(ctx, e->name, nullptr) != 1)
            return fail_with_file("Error in init_ssl(), unable to load server extra certificate chain from file '%s'.",
                                  e->name);
    if (certificate_file[0] && SSL_CTX_use_certificate_file(ctx, certificate_file, SSL_FILETYPE_PEM) != 1)
        return fail_with_file("Error in init_ssl(), unable to load server certificate from file '%s'.",
                              certificate_file);
    if (key_file[0] && SSL_CTX_use_PrivateKey_file(ctx, key_file, SSL_FILETYPE_PEM) != 1)
        return fail_with_file("Error in init_ssl(), unable to load server private key from file '%s'.", key_file);

    ssl_context_ready = 1;
    return 1;
}

SSL_CTX* kelv_ssl_get_context()
{
    return ssl_context_ready ? ssl_context : nullptr;
}

const char* kelv_ssl_get_cipher_list()
{
    return cipher_list;
}

void kelv_ssl_use_anon_and_high_ciphers()
{
    cipher_list = "aNULL:HIGH:@STRENGTH";
}

void kelv_ssl_use_high_ciphers()
{
    cipher_list = "HIGH:@STRENGTH";
}

void kelv_ssl_use_default_ciphers()
{
    cipher_list = default_cipher_list;
}

void kelv_ssl_set_key_file(const char* name)
{
    set_file_name(key_file, name);
}

void kelv_ssl_set_certificate_file(const char* name)
{
    set_file_name(certificate_file, name);
}

void kelv_ssl_set_ca_file(const char* name)
{
    set_file_name(ca_file, name);
}

// A NULL name is ignored; the name is copied, so the caller's string may go away afterwards.
void kelv_ssl_add_extra_ca_file(const char* name)
{
    if (!name)
        return;
    extra_ca_file* e = new extra_ca_file;
    e->name = safe_strdup(name);
    e->next = extra_ca_files;
    extra_ca_files = e;
}

const char* kelv_ssl_get_key_file()
{
    return key_file;
}

const char* kelv_ssl_get_certificate_file()
{
    return certificate_file;
}

const char* kelv_ssl_get_ca_file()
{
    return ca_file;
}

void kelv_ssl_set_setup_hook(void (*hook)())
{
    setup_hook = hook;
}

// is_export is only logged. Example: key_length 2048 matches index 4 and gets the 2048-bit group;
// 1000 logs the short-key warning, matches no size, logs again and gets NULL.
DH* get_tmp_dh_callback(SSL*, int is_export, int key_length)
{
    char message[200];
    if (key_length < 1024)
    {
        snprintf(message, sizeof(message),
                 "Warning in get_tmp_dh_callback(), requested short key length %4d, export %d.", key_length,
                 is_export);
        debug_flag_log(message, log_connection, module_tls);
    }
    for (int i = 0; i < 7; i++)
    {
        if (group_bits[i] != key_length)
            continue;
        // When build_group fails the slot stays NULL, this request gets NULL, and the next request
        // for that size tries again.
        if (!groups[i])
            groups[i] = build_group(i);
        return groups[i];
    }
    snprintf(message, sizeof(message), "Warning in get_tmp_dh_callback(), unsupported key length %4d, export %d.",
             key_length, is_export);
    debug_flag_log(message, log_malformed, module_tls);
    return nullptr;
}

void kelv_ssl_log_error(const char* message)
{
    debug_flag_log(message, log_alloc, module_tls);
    // Only the oldest error is taken off the queue and logged; any others stay queued.
    unsigned long code = ERR_get_error();
    if (code)
    {
        char text[256];
        ERR_error_string_n(code, text, sizeof(text));
        kelv_text_buffer line;
        line.append(text);
        debug_flag_log(line.c_str(), log_alloc, module_tls);
    }
}
