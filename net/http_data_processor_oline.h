// Transport-free HTTP/1.0 and 1.1 message engine: the owner feeds it received bytes and
// drains the bytes it wants sent.  Client half (requests out, responses in) and server half
// (requests in, responses out).
#pragma once

#include "core/text_buffer.h"
#include "net/byte_queue.h"

// Cookie record, used for both received cookies and cookies to send. The engine chains records
// through next into the lists headed by received_cookies and cookies_to_send. key, domain and
// value are fixed-size arrays, so any text kept in them is bounded by 64, 64 and 256 bytes.
class kelv_http_cookie
{
public:
    kelv_http_cookie();

    int set_key(const char* text);
    int set_domain(const char* text);
    int set_value(const char* text);

    kelv_http_cookie* next;
    int secure;
    int max_age;
    char key[64];
    char domain[64];
    char value[256];
};

class kelv_http_data_processor_oline;

// Every callback type here is passed the engine and the pointer last given to set_user_data. That
// pointer is how a static or free function reaches its owner object.
typedef void (*kelv_http_close_callback)(kelv_http_data_processor_oline* engine, void* user_data);
// Head complete and message complete: 0 fails the engine.
typedef int (*kelv_http_message_callback)(kelv_http_data_processor_oline* engine, void* user_data);
// Body bytes received: 0 fails the engine.
typedef int (*kelv_http_data_callback)(kelv_http_data_processor_oline* engine, void* user_data, const char* bytes,
                                       int count);
// Outgoing body: bytes given, 0 nothing now, -1 end of the body, below -1 failure.
typedef int (*kelv_http_transmit_callback)(kelv_http_data_processor_oline* engine, void* user_data, char* buffer,
                                           int most);

// Content type codes taken by send_response and start_http_POST and returned by
// get_content_type_code. content_type_text and content_type_code_of convert between these codes
// and header text.
enum
{
    http_content_text_plain = 1,
    http_content_text_html = 2,
    http_content_form_urlencoded = 10,
    http_content_xml = 11,
    http_content_rss_xml = 12,
    http_content_json = 13,
    http_content_octet_stream = 14,
    http_content_other = 99
};

class kelv_http_data_processor_oline
{
public:
    enum { tx_block_size = 8192 };
    // Received cookies kept at most; further new names are ignored.
    enum { max_received_cookies = 50 };

    kelv_http_data_processor_oline();
    ~kelv_http_data_processor_oline();
    kelv_http_data_processor_oline(const kelv_http_data_processor_oline&) = delete;
    kelv_http_data_processor_oline& operator=(const kelv_http_data_processor_oline&) = delete;

    // reset clears the engine as a whole. reset_message is the narrower call for state that
    // belongs to one message.
    void reset();
    void reset_message();

    void set_user_data(void* data) { user_data = data; }
    void set_close_callback(kelv_http_close_callback fn) { close_callback = fn; }
    void set_message_received_callback(kelv_http_message_callback fn) { message_received_callback = fn; }
    void set_message_complete_callback(kelv_http_message_callback fn) { message_complete_callback = fn; }
    void set_data_callback(kelv_http_data_callback fn) { data_callback = fn; }
    void set_transmit_callback(kelv_http_transmit_callback fn) { transmit_callback = fn; }

    // No member in this interface clears close_wanted again once it is set.
    void set_close_wanted() { close_wanted = 1; }
    void set_expect_continue(int on) { expect_continue = on; }
    void set_http_10_mode(int on) { http_10_mode = on; }
    void set_chunked_sending_allowed(int on) { chunked_sending_allowed = on; }

    int get_status() const { return status; }
    int get_content_length() const { return content_length; }
    int is_failed() const { return failed; }
    int is_rejecting() const { return rejecting; }
    int is_receiving_chunked() const { return receiving_chunked; }
    int is_in_body() const { return in_body; }
    int get_peer_version() const { return peer_version; }
    int get_content_type_code() const { return content_type_code; }
    long long get_body_bytes_received() const { return body_bytes_received; }
    const char* get_reason() const { return reason; }
    const char* get_received_method() const { return received_method; }
    const char* get_host() const { return host; }
    const char* get_path() const { return path; }
    const char* get_query() const { return query; }
    const char* get_transfer_encoding() const { return transfer_encoding; }
    const char* get_content_type() const { return content_type; }
    int get_expect_continue_received() const { return expect_continue_received; }

    // The credentials are kept in user and password, each a 64-byte array.
    int set_basic_authenticaion_credentials(const char* user_text, const char* password_text);
    int set_cookie_prefix(const char* prefix);

    const char* get_received_cookie(const char* key) const;
    const char* get_cookie_to_send(const char* key) const;
    // Outgoing cookies are kept in the cookies_to_send list. write_cookie_lines adds that list to
    // a message head being built.
    int set_cookie_to_send(const char* key, const char* value, const char* domain, int max_age, int secure);
    int expire_cookie(const char* key, const char* domain);
    int remove_received_cookie(const char* key);

    // Client half.
    int start_http_GET(const char* host_text, const char* path_text);
    // The body is not passed here. Only its length is given, and the bytes are pulled later
    // through the transmit callback using the return convention noted above.
    int start_http_POST(const char* host_text, const char* path_text, int content_type, int body_length);
    int start_http_HEAD(const char* host_text, const char* path_text);

    // Server half: 1 when queued, 0 when refused.
    int send_response(int status_code, int content_type, int body_length, const char* reason_text);
    int send_response_301(const char* location);
    int send_response_400(const char* text);
    int send_response_413(const char* text);
    int send_response_415(const char* text);
    int send_response_501();
    int send_response_100();

    // -1 error or failed, 0 the engine stopped (rejecting), 1 everything consumed.
    int feed_rx_block(const char* bytes, int count);
    // Bytes copied from the outgoing queue, 0 nothing now, -1 failed.
    int get_tx_data(char* buffer, int size);
    // The owner reports that the connection has closed.
    void connection_closed();

    // Static, so these converters can be used without an engine.
    static const char* content_type_text(int code);
    static int content_type_code_of(const char* text);

private:
    int process_rx_data(const char* bytes, int count);
    int read_line_step(const char* bytes, int count);
    int process_head_line();
    int header_line_parse(const char* text);
    int parse_status_line(const char* text);
    int parse_request_line(const char* text);
    int try_extract_http_version_number(const char* text);
    int message_has_body() const;
    int message_head_complete();
    int end_of_message();
    void close_step();
    // The operation text names the start call that is asking, for example a request or a response.
    int may_start_message(const char* operation);
    void add_message_headers(kelv_text_buffer& head, int is_request, int length);
    void write_cookie_lines(kelv_text_buffer& head);
    int start_request(const char* method, const char* host_text, const char* path_text, int content_type,
                      int body_length);
    int write_response(int status_code, const char* reason_text, int content_type, int body_length,
                       const char* extra_header);
    int fill_content_body();
    int queue_head_and_body(const kelv_text_buffer& head, int body_length);
    int queue_last_chunk();
    // fail only raises the flag. Callers see it through is_failed and the -1 results of
    // feed_rx_block and get_tx_data.
    void fail() { failed = 1; }

    int expect_continue;
    int http_10_mode;
    int chunked_sending_allowed;
    int failed;
    int rejecting;
    // Selects the half in use. As a client the engine parses a status line; as a server it parses
    // a request line.
    int client_mode;
    // Count of outgoing body bytes still expected from the transmit callback for the current
    // message.
    int body_bytes_to_send;
    int close_after_sending;
    int close_after_message;
    int close_wanted;
    // Chunked framing is tracked separately for each direction. chunked_sending_allowed limits
    // whether outgoing bodies may use it.
    int sending_chunked;
    int receiving_chunked;
    // chunk_state and chunk_bytes_left keep the position inside a received chunked body across
    // feed_rx_block calls.
    int chunk_state;
    int chunk_bytes_left;
    int in_body;
    long long body_bytes_received;
    char request_method[32];
    // Holds the head line being assembled. line_complete and previous_byte let a line end split
    // between two received blocks still be recognised.
    kelv_text_buffer line;
    int line_complete;
    int previous_byte;
    char version_text[32];
    // Version parsed from the peer's start line by try_extract_http_version_number.
    int peer_version;
    int expect_continue_received;
    char transfer_encoding[256];
    char content_type[64];
    int content_type_code;
    int status;
    char reason[256];
    char received_method[32];
    char host[256];
    char path[256];
    char query[256];
    int content_length;
    // line_count and in_head track progress through the message head.
    int line_count;
    int in_head;
    // Keeps the first line of the head apart from the header lines parsed into the fields above.
    kelv_text_buffer start_line;
    void* user_data;
    kelv_http_close_callback close_callback;
    kelv_http_message_callback message_received_callback;
    kelv_http_message_callback message_complete_callback;
    kelv_http_data_callback data_callback;
    kelv_http_transmit_callback transmit_callback;
    char user[64];
    char password[64];
    char cookie_prefix[32];
    kelv_http_cookie* received_cookies;
    int received_cookie_count;
    int cookies_refused;  // a cookie of the current message was ignored (logged once)
    kelv_http_cookie* cookies_to_send;
    // Outgoing bytes wait here until the owner drains them with get_tx_data.
    kelv_socket_data_queue outgoing;
};
