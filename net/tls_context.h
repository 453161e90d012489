// The process-wide TLS client context every TLS connection is made from.
#pragma once

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct dh_st DH;

// Ignores SIGPIPE (a write to a closed connection then fails instead of ending the process)
// and builds the TLS context.  1 on success; 0 after logging "Boot failed, SSL startup is
// broken.".  Start-up goes on either way: connections then fail at their TLS step.
int kelv_ssl_startup();

// Builds the context: version-flexible client method, TLS 1.2 at least, cipher list, server
// verification against the system's trusted certificates (SSL_CERT_FILE/SSL_CERT_DIR are
// honoured).  1 on success, 0 after logging the failure.
int init_ssl();

// The context, or NULL when init_ssl has not run or did not finish: a half-built context,
// which may lack the server verification, is never handed out.
SSL_CTX* kelv_ssl_get_context();

// Cipher list for the context and for every connection ("HIGH:@STRENGTH:!aNULL" by default).
const char* kelv_ssl_get_cipher_list();
void kelv_ssl_use_anon_and_high_ciphers(); // "aNULL:HIGH:@STRENGTH"
void kelv_ssl_use_high_ciphers();          // "HIGH:@STRENGTH"
void kelv_ssl_use_default_ciphers();       // "HIGH:@STRENGTH:!aNULL"

// Optional files, set before init_ssl; at most 511 characters are kept, NULL empties.
void kelv_ssl_set_key_file(const char* name);
void kelv_ssl_set_certificate_file(const char* name);
void kelv_ssl_set_ca_file(const char* name);
void kelv_ssl_add_extra_ca_file(const char* name);
const char* kelv_ssl_get_key_file();
const char* kelv_ssl_get_certificate_file();
const char* kelv_ssl_get_ca_file();

// Called by init_ssl after the cipher list is set.
void kelv_ssl_set_setup_hook(void (*hook)());

// Temporary Diffie-Hellman groups for a server-side handshake (generator 2; 512..4096 bits).
DH* get_tmp_dh_callback(SSL* ssl, int is_export, int key_length);

// Logs a set-up failure with the oldest TLS library error.
void kelv_ssl_log_error(const char* message);
