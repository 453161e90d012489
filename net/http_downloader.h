// Fetches one HTTP resource with a blocking GET, into a file or through a data callback.
#pragma once

#include <netinet/in.h>
#include <cstdio>

#include "core/text_buffer.h"
#include "net/tcp_socket.h"

class kelv_http_data_processor_oline;

// Body bytes instead of a file: 0 stops the download.
typedef int (*kelv_download_data_callback)(void* user_data, const char* bytes, int count);
// Bytes so far and the expected length (-1 when unknown); the result is ignored.
typedef void (*kelv_download_progress_callback)(void* user_data, int bytes_so_far, int expected_length);

class kelv_http_downloader
{
public:
    enum
    {
        connect_timeout_ms = 5000,
        wait_ms = 5000,
        block_size = 8192,
        default_idle_limit_ms = 60000
    };

    kelv_http_downloader();
    ~kelv_http_downloader();
    kelv_http_downloader(const kelv_http_downloader&) = delete;
    kelv_http_downloader& operator=(const kelv_http_downloader&) = delete;

    // Resolves the server; the host text given to download() is only used for the Host line.
    int set_connection(const char* host, int port, int tls_flag);
    void set_progress_callback(kelv_download_progress_callback fn, void* data);
    void set_data_callback(kelv_download_data_callback fn, void* data);
    // A transfer that sends or receives nothing for this long fails (60 s unless changed).
    void set_idle_limit_ms(int ms) { idle_limit_ms = ms; }

    // File form: the body goes to the destination, which is opened only for a 200 response
    // and removed again when the download fails.  1 success, 0 failure.
    int download(const char* host, const char* path, const char* destination);
    // Core form: 1 only when a complete 200 response arrived.
    int download(const char* host, const char* path);

    int get_expected_length() const { return expected_length; }
    int get_received() const { return received; }

private:
    static void callback_close(kelv_http_data_processor_oline* engine, void* user);
    static int callback_message_received(kelv_http_data_processor_oline* engine, void* user);
    static int callback_message_complete(kelv_http_data_processor_oline* engine, void* user);
    static int callback_content_data_received(kelv_http_data_processor_oline* engine, void* user,
                                              const char* bytes, int count);
    static int callback_content_body_get_tx_data(kelv_http_data_processor_oline* engine, void* user, char* buffer,
                                                 int most);

    int send_request(kelv_http_data_processor_oline& engine);
    int receive_response(kelv_http_data_processor_oline& engine);
    int close_output_file();
    void discard_output_file();

    int tls_flag;
    int port;
    struct sockaddr_in address;
    kelv_text_buffer destination_name;
    FILE* output_file;
    int expected_length;
    int received;
    kelv_tcp_socket socket;
    kelv_download_data_callback data_callback;
    kelv_download_progress_callback progress_callback;
    void* user_data;

    int address_set;
    int idle_limit_ms;
    int file_created;  // this download created or truncated the destination
    int response_status;
    int message_complete;
};
