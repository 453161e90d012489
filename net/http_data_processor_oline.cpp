/*
 * Parses HTTP/1.x messages from raw bytes and builds outgoing ones, acting as a client once
 * start_request has run and as a server otherwise. Received bytes pass from feed_rx_block to
 * process_rx_data, which gathers head lines with read_line_step and parses them in
 * header_line_parse. Body bytes, plain or chunked, go to data_callback, with
 * message_received_callback after the head and message_complete_callback at the end. Outgoing
 * heads are built in a kelv_text_buffer and queued in outgoing, together with body blocks pulled
 * from transmit_callback, and get_tx_data drains them. The failed, rejecting and close flags and
 * both cookie lists are shared by the two directions; reset clears everything, while reset_message
 * clears only per-message fields.
 */
#include "net/http_data_processor_oline.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/base64.h"
#include "core/debug_log.h"

namespace
{
const char CR = '\r';
const char LF = '\n';

void http_log(const char* text, unsigned mask)
{
    debug_flag_log(text, mask, module_http);
}

void http_log3(const char* start, const char* text, const char* end, unsigned mask)
{
    debug_flag_log3(start, text, end, mask, module_http);
}

// Copies at most size - 1 characters and always terminates, so size must be at least 1; a null
// source gives an empty string. The return is the count copied: size 4 and "hello" give "hel" and
// 3.
int copy_limited(char* dest, int size, const char* src)
{
    int i = 0;
    if (src)
        for (; src[i] && i < size - 1; i++)
            dest[i] = src[i];
    dest[i] = 0;
    return i;
}

// Copies one word (up to a blank, tab, CR, LF or NUL), keeping at most size - 1 characters.
void copy_word(char* dest, int size, const char* src)
{
    int i = 0;
    if (src)
        for (; src[i] && src[i] != ' ' && src[i] != '\t' && src[i] != '\n' && src[i] != '\r' && i < size - 1; i++)
            dest[i] = src[i];
    dest[i] = 0;
}

// Turns list separators into blanks so each list item reads as its own blank-separated word for
// next_arg and the word comparisons.
void commas_to_blanks(char* text)
{
    for (; *text; text++)
        if (*text == ',' || *text == ';')
            *text = ' ';
}

// A whole number from a header value, in the range of an int: the first character must be a
// digit, or a sign directly followed by one; trailing text after the digits is ignored.
int parse_int_in_range(const char* text, int* out)
{
    if (!text)
        return 0;
    const char* p = text;
    // The first character is checked here because strtoll would also skip leading blanks: " 5" is
    // refused, while "12abc" parses as 12.
    if (*p == '+' || *p == '-')
        p++;
    if (*p < '0' || *p > '9')
        return 0;
    // errno is cleared first so that ERANGE can only come from this strtoll call.
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return 0;
    *out = static_cast<int>(value);
    return 1;
}

// The size on a chunk-size line: hexadecimal digits after optional blanks, at most eight of
// them and no more than 0x7fffffff, so that the count fits the int byte counters.  Whatever
// follows the digits (chunk extensions) is ignored.
int parse_chunk_size(const char* text, int* out)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    unsigned long long value = 0;
    int digits = 0;
    for (; hex_digit_value(*p) >= 0; p++)
    {
        // The digit cap stops long runs before the value can grow: "100000000" fails on its ninth
        // digit, "80000000" has eight but exceeds 0x7fffffff, and "1a;name=x" gives 26.
        if (++digits > 8)
            return 0;
        value = value * 16 + hex_digit_value(*p);
    }
    if (digits == 0 || value > 0x7fffffffULL)
        return 0;
    *out = static_cast<int>(value);
    return 1;
}

// Transfer codings: chunked when the last coding is "chunked"; only "identity" and "chunked"
// can be read here, anything else (gzip, compress, ...) makes the message unreadable.
// Returns 1 and sets *chunked, or 0 for a coding that cannot be read.
int check_transfer_codings(const char* value, int* chunked)
{
    *chunked = 0;
    const char* p = value;
    int any = 0;
    // Each comma-separated coding is matched by name and its parameters are skipped. A later
    // coding overwrites *chunked, so "chunked, identity" reads as not chunked, "gzip, chunked"
    // returns 0 at gzip, and an empty or all-comma value returns 0 because any stays 0.
    while (*p)
    {
        while (*p == ' ' || *p == '\t' || *p == ',')
            p++;
        if (!*p)
            break;
        const char* start = p;
        while (*p && *p != ',' && *p != ';' && *p != ' ' && *p != '\t')
            p++;
        int len = static_cast<int>(p - start);
        // Parameters of a coding run up to the next comma.
        while (*p && *p != ',')
            p++;
        any = 1;
        if (len == 7 && strncasecmp(start, "chunked", 7) == 0)
            *chunked = 1;
        else if (len == 8 && strncasecmp(start, "identity", 8) == 0)
            *chunked = 0;
        else
            return 0;
    }
    return any;
}

struct content_type_entry
{
    int code;
    const char* text;
};

// content_type_text and content_type_code_of both search this table linearly, and the first entry
// with a matching code or text wins.
const content_type_entry content_types[] = {
    {http_content_text_plain, "text/plain"},
    {http_content_text_html, "text/html"},
    {http_content_form_urlencoded, "application/x-www-form-urlencoded"},
    {http_content_xml, "application/xml"},
    {http_content_rss_xml, "application/rss+xml"},
    {http_content_json, "application/json"},
    {http_content_octet_stream, "application/octet-stream"},
};

// Keys compare case-insensitively through word_equal_nocase; a null key finds nothing.
kelv_http_cookie* find_cookie(kelv_http_cookie* list, const char* key)
{
    if (!key)
        return nullptr;
    for (kelv_http_cookie* c = list; c; c = c->next)
        if (word_equal_nocase(c->key, key))
            return c;
    return nullptr;
}

void free_cookies(kelv_http_cookie** list)
{
    while (*list)
    {
        kelv_http_cookie* next = (*list)->next;
        delete *list;
        *list = next;
    }
}

int set_cookie_field(char* field, int size, const char* text, const char* name)
{
    if (!text)
    {
        field[0] = 0;
        return 1;
    }
    // A text of size characters or more is refused and logged, and the field keeps its old
    // contents; a null text empties the field and counts as success.
    if (static_cast<int>(std::strlen(text)) >= size)
    {
        kelv_text_buffer start("Error in kelv_http_cookie::");
        start.append(name).append(" - incoming string '");
        http_log3(start.c_str(), text, "' too long.", log_warning);
        return 0;
    }
    std::strcpy(field, text);
    return 1;
}

// Stores a cookie on the list: the one with that key, or a new one at the head.
kelv_http_cookie* store_cookie(kelv_http_cookie** list, const char* key, const char* value, const char* domain,
                               int max_age, int secure, int* ok, int* count = nullptr)
{
    *ok = 1;
    kelv_http_cookie* cookie = find_cookie(*list, key);
    bool created = false;
    // An existing key is updated in place and not counted again, while a new cookie is linked at
    // the head only after its key fits. A value or domain that does not fit sets *ok to 0, but the
    // cookie is still kept and, if new, added and counted.
    if (!cookie)
    {
        cookie = new kelv_http_cookie;
        if (!cookie->set_key(key))
        {
            delete cookie;
            *ok = 0;
            return nullptr;
        }
        created = true;
    }
    if (!cookie->set_value(value))
        *ok = 0;
    if (!cookie->set_domain(domain))
        *ok = 0;
    cookie->max_age = max_age;
    cookie->secure = secure;
    if (created)
    {
        cookie->next = *list;
        *list = cookie;
        if (count)
            (*count)++;
    }
    return cookie;
}

// Request targets go on the wire with control bytes, blanks and bytes above 126 escaped, so
// that nothing in a path can end the request line or add a header.
void append_escaped_path(kelv_text_buffer& out, const char* path)
{
    static const char hex[] = "0123456789abcdef";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; p++)
    {
        // Each such byte becomes a percent sign and two lowercase hex digits: a blank becomes
        // "%20" and the byte 0xc3 becomes "%c3". A literal "%" in the path passes through
        // unchanged.
        if (*p <= 32 || *p >= 127)
        {
            out.append_char('%');
            out.append_char(hex[*p >> 4]);
            out.append_char(hex[*p & 15]);
        }
        else
            out.append_char(static_cast<char>(*p));
    }
}
}  // namespace

kelv_http_cookie::kelv_http_cookie() : next(nullptr), secure(1), max_age(300)
{
    key[0] = 0;
    domain[0] = 0;
    value[0] = 0;
}

int kelv_http_cookie::set_key(const char* text)
{
    return set_cookie_field(key, sizeof key, text, "set_key()");
}

int kelv_http_cookie::set_domain(const char* text)
{
    return set_cookie_field(domain, sizeof domain, text, "set_domain()");
}

int kelv_http_cookie::set_value(const char* text)
{
    return set_cookie_field(value, sizeof value, text, "set_value()");
}

// Both cookie lists must be null before reset runs, because reset frees them through free_cookies.
kelv_http_data_processor_oline::kelv_http_data_processor_oline()
    : user_data(nullptr), close_callback(nullptr), message_received_callback(nullptr),
      message_complete_callback(nullptr), data_callback(nullptr), transmit_callback(nullptr),
      received_cookies(nullptr), cookies_to_send(nullptr)
{
    user[0] = 0;
    password[0] = 0;
    cookie_prefix[0] = 0;
    reset();
}

kelv_http_data_processor_oline::~kelv_http_data_processor_oline()
{
    free_cookies(&received_cookies);
    free_cookies(&cookies_to_send);
    outgoing.clear();
}

// Clears the whole connection: sending and receiving state, client mode, line assembly, both
// cookie lists and the outgoing queue. The per-message parse fields are cleared through
// reset_message.
void kelv_http_data_processor_oline::reset()
{
    expect_continue = 0;
    http_10_mode = 0;
    chunked_sending_allowed = 0;
    failed = 0;
    rejecting = 0;
    client_mode = 0;
    body_bytes_to_send = 0;
    close_after_sending = 0;
    close_after_message = 0;
    close_wanted = 0;
    sending_chunked = 0;
    receiving_chunked = 0;
    chunk_state = 0;
    chunk_bytes_left = 0;
    in_body = 0;
    body_bytes_received = 0;
    request_method[0] = 0;
    line.clear();
    line_complete = 0;
    previous_byte = 0;
    reset_message();
    free_cookies(&received_cookies);
    received_cookie_count = 0;
    free_cookies(&cookies_to_send);
    outgoing.clear();
}

void kelv_http_data_processor_oline::reset_message()
{
    receiving_chunked = 0;
    chunk_state = 0;
    version_text[0] = 0;
    // A peer version of 20 means no version has been seen yet and is treated as newer than 1.1.
    // content_length -1 means no length was given, and status 0 marks a request head rather than a
    // response.
    peer_version = 20;
    expect_continue_received = 0;
    transfer_encoding[0] = 0;
    content_type[0] = 0;
    content_type_code = 0;
    content_length = -1;
    status = 0;
    reason[0] = 0;
    received_method[0] = 0;
    host[0] = 0;
    path[0] = 0;
    query[0] = 0;
    line_count = 0;
    in_head = 0;
    cookies_refused = 0;
    start_line.clear();
}

const char* kelv_http_data_processor_oline::content_type_text(int code)
{
    for (const content_type_entry& e : content_types)
        if (e.code == code)
            return e.text;
    return "binary/unknown";
}

int kelv_http_data_processor_oline::content_type_code_of(const char* text)
{
    if (!text)
        return http_content_other;
    int len = 0;
    // Only the media type, up to a blank, tab or semicolon, is compared: "application/json;
    // charset=utf-8" compares its first 16 characters and matches http_content_json.
    while (text[len] && text[len] != ' ' && text[len] != '\t' && text[len] != ';')
        len++;
    for (const content_type_entry& e : content_types)
        if (static_cast<int>(std::strlen(e.text)) == len && strncasecmp(e.text, text, len) == 0)
            return e.code;
    return http_content_other;
}

int kelv_http_data_processor_oline::set_basic_authenticaion_credentials(const char* user_text,
                                                                        const char* password_text)
{
    int result = 1;
    // An over-long name or password is logged and makes the result 0, but copy_limited still
    // stores the cut-down text.
    if (user_text && std::strlen(user_text) >= sizeof user)
    {
        http_log("Error in kelv_http_data_processor_oline::set_basic_authenticaion_credentials(), user name too "
                 "long.",
                 log_warning);
        result = 0;
    }
    if (password_text && std::strlen(password_text) >= sizeof password)
    {
        http_log("Error in kelv_http_data_processor_oline::set_basic_authenticaion_credentials(), password too long.",
                 log_warning);
        result = 0;
    }
    copy_limited(user, sizeof user, user_text);
    copy_limited(password, sizeof password, password_text);
    return result;
}

// When set, the prefix is written before each key in Set-Cookie lines, and incoming Cookie names
// must start with it, case-insensitively, and lose it. A null prefix clears it.
int kelv_http_data_processor_oline::set_cookie_prefix(const char* prefix)
{
    if (!prefix)
    {
        cookie_prefix[0] = 0;
        return 1;
    }
    if (std::strlen(prefix) >= sizeof cookie_prefix)
    {
        http_log3("Error in kelv_http_data_processor_oline::set_cookie_prefix() - incoming string '", prefix,
                  "' too long.", log_warning);
        return 0;
    }
    std::strcpy(cookie_prefix, prefix);
    return 1;
}

const char* kelv_http_data_processor_oline::get_received_cookie(const char* key) const
{
    kelv_http_cookie* c = find_cookie(received_cookies, key);
    return c ? c->value : nullptr;
}

const char* kelv_http_data_processor_oline::get_cookie_to_send(const char* key) const
{
    kelv_http_cookie* c = find_cookie(cookies_to_send, key);
    return c ? c->value : nullptr;
}

int kelv_http_data_processor_oline::set_cookie_to_send(const char* key, const char* value, const char* domain,
                                                       int max_age, int secure)
{
    int ok;
    store_cookie(&cookies_to_send, key, value, domain, max_age, secure, &ok);
    return ok;
}

int kelv_http_data_processor_oline::expire_cookie(const char* key, const char* domain)
{
    // Expiring sends the key again with an empty value, Max-Age 0 and secure off; the cookie stays
    // on the send list.
    return set_cookie_to_send(key, "", domain, 0, 0);
}

int kelv_http_data_processor_oline::remove_received_cookie(const char* key)
{
    // Unlinks only the first matching cookie and lowers the count used by the received-cookie
    // limit; the result is 1 when one was removed.
    for (kelv_http_cookie** link = &received_cookies; *link; link = &(*link)->next)
    {
        if (word_equal_nocase((*link)->key, key))
        {
            kelv_http_cookie* gone = *link;
            *link = gone->next;
            delete gone;
            received_cookie_count--;
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Receiving

int kelv_http_data_processor_oline::read_line_step(const char* bytes, int count)
{
    // Gathers one line into line and returns how many bytes it used. A line end is settled only
    // when the byte after a CR or LF is seen, so a CR LF split across two blocks still counts
    // once: "ab\r\n" uses 4 bytes and completes, while "ab\n" uses 3 and waits. When that next
    // byte is not the partner, the call returns 0 with the line complete, and the byte is read
    // again by the following call.
    int i = 0;
    while (i < count)
    {
        char c = bytes[i];
        if (previous_byte == CR || previous_byte == LF)
        {
            // CR LF and LF CR are one line end; any other byte starts the next line.
            if ((previous_byte == CR && c == LF) || (previous_byte == LF && c == CR))
                i++;
            previous_byte = 0;
            line_complete = 1;
            return i;
        }
        if (c == CR || c == LF)
            previous_byte = c;
        else
            line.append_char(c);
        i++;
    }
    return i;
}

// Handles one step per call, at most one line or one slice of body, and returns the bytes used, or
// -1 after a failure. chunk_state runs 1 (size line), 2 (chunk data), 3 (empty line after the
// data) and back to 1, or to 4 (trailer lines) after the zero-size chunk.
int kelv_http_data_processor_oline::process_rx_data(const char* bytes, int count)
{
    if (count <= 0 || failed)
        return -1;
    // Once a 400 has been queued, every further byte is swallowed unread.
    if (rejecting)
        return count;

    if (in_body && receiving_chunked)
    {
        if (chunk_state == 2)
        {
            // A slice never runs past the current chunk: with 10 bytes left and 100 offered, 10 go
            // to data_callback and 10 is returned. A missing or refusing data_callback fails the
            // engine.
            int n = count < chunk_bytes_left ? count : chunk_bytes_left;
            if (!data_callback || !data_callback(this, user_data, bytes, n))
            {
                fail();
                return -1;
            }
            chunk_bytes_left -= n;
            body_bytes_received += n;
            if (chunk_bytes_left == 0)
                chunk_state = 3;
            return n;
        }
        int used = read_line_step(bytes, count);
        if (!line_complete)
            return used;
        line_complete = 0;
        kelv_text_buffer text(line);
        line.clear();
        switch (chunk_state)
        {
        case 1:
        {
            int size;
            if (text.is_empty() || !parse_chunk_size(text.c_str(), &size))
            {
                http_log3("Warning in kelv_http_data_processor_oline::process_rx_data(), bad chunk size line '",
                          text.c_str(), "'.", log_malformed);
                fail();
                return -1;
            }
            if (size == 0)
                chunk_state = 4;
            else
            {
                chunk_bytes_left = size;
                chunk_state = 2;
            }
            break;
        }
        case 3:
            if (!text.is_empty())
            {
                fail();
                return -1;
            }
            chunk_state = 1;
            break;
        // Non-empty trailer lines are read and dropped, and the empty line ends the message; when
        // end_of_message returns 0 it has already failed the engine.
        case 4:
            if (text.is_empty() && !end_of_message())
                return -1;
            break;
        default:
            fail();
            return -1;
        }
        return used;
    }

    if (in_body)
    {
        // With a known length, bytes past the body are left for the next message: with 100
        // expected, 90 received and 50 offered, 10 are passed on. With content_length -1,
        // everything goes to the body until connection_closed ends it.
        int n = count;
        if (content_length >= 0 && content_length - body_bytes_received < n)
            n = static_cast<int>(content_length - body_bytes_received);
        if (n > 0)
        {
            if (!data_callback || !data_callback(this, user_data, bytes, n))
            {
                fail();
                return -1;
            }
            body_bytes_received += n;
        }
        if (content_length >= 0 && body_bytes_received >= content_length && !end_of_message())
            return -1;
        return n;
    }

    int used = read_line_step(bytes, count);
    if (!line_complete)
        return used;
    line_complete = 0;
    if (process_head_line() < 0)
        return -1;
    return used;
}

int kelv_http_data_processor_oline::process_head_line()
{
    kelv_text_buffer text(line);
    line.clear();
    // An empty line ends the head; empty lines that arrive before any start line are skipped.
    if (text.is_empty())
    {
        if (!in_head)
            return 0; // empty lines before a start line
        // A client must receive a status line and a server a request line; the other kind fails
        // the engine.
        if ((client_mode && status == 0) || (!client_mode && status != 0))
        {
            http_log("Warning in kelv_http_data_processor_oline::process_rx_data(), got a message of the wrong kind.",
                     log_malformed);
            fail();
            return -1;
        }
        // in_body is set before message_received_callback runs, and a head without a body
        // completes its message at once.
        if (message_has_body())
        {
            in_body = 1;
            body_bytes_received = 0;
        }
        if (!message_head_complete())
        {
            fail();
            return -1;
        }
        if (!in_body && !end_of_message())
            return -1;
        return 0;
    }
    // The start line sets line_count to 1 in header_line_parse, so line_count ends up counting
    // every line of the head.
    if (in_head)
        line_count++;
    int result = header_line_parse(text.c_str());
    // header_line_parse returns 0 for accepted lines, 1 for lines that make the message unreadable
    // and 2 for questionable ones. A client fails only on 1. A server answers any nonzero result
    // with a 400, swallows the rest of the input and closes once the answer is sent, or fails if
    // the 400 cannot be queued.
    if (client_mode)
    {
        if (result == 1)
        {
            fail();
            return -1;
        }
        return 0;
    }
    if (result != 0)
    {
        if (send_response_400("Bad Request"))
        {
            rejecting = 1;
            close_after_sending = 1;
        }
        else
        {
            fail();
            return -1;
        }
    }
    return 0;
}

int kelv_http_data_processor_oline::message_has_body() const
{
    // Responses with a 1xx, 204 or 304 status, and responses to this side's own HEAD requests,
    // never have a body. Otherwise, a transfer coding other than identity from a peer newer than
    // 1.0 means a body; next Content-Length decides; and with neither, a response runs to the
    // close while a request has no body.
    if (status > 0)
    {
        if ((status >= 100 && status <= 199) || status == 204 || status == 304)
            return 0;
        if (client_mode && strcasecmp(request_method, "HEAD") == 0)
            return 0;
    }
    if (peer_version > 10 && transfer_encoding[0] && !list_has_word_nocase(transfer_encoding, "identity"))
        return 1;
    if (content_length > 0)
        return 1;
    if (content_length == 0)
        return 0;
    return status > 0;
}

int kelv_http_data_processor_oline::message_head_complete()
{
    // A server sends an interim 100 continue to peers newer than 1.0 that sent Expect:
    // 100-continue or whose method word_in_list_nocase finds in "PUT POST", unless http_10_mode is
    // set. The head is accepted only if message_received_callback exists and returns nonzero.
    if (!client_mode && peer_version > 10 && !http_10_mode &&
        (expect_continue_received || word_in_list_nocase(received_method, "PUT POST")))
    {
        if (!send_response_100())
            return 0;
    }
    return message_received_callback && message_received_callback(this, user_data);
}

int kelv_http_data_processor_oline::end_of_message()
{
    // The head and body flags are cleared before the callback. The connection is closed only after
    // a final response, so a 1xx status keeps it open even while close_after_message is set.
    in_body = 0;
    in_head = 0;
    if (!message_complete_callback || !message_complete_callback(this, user_data))
    {
        fail();
        return 0;
    }
    if (close_after_message && (status < 100 || status > 199))
        close_step();
    return 1;
}

void kelv_http_data_processor_oline::close_step()
{
    if (close_callback)
        close_callback(this, user_data);
    close_after_sending = 0;
    close_after_message = 0;
    close_wanted = 0;
    in_head = 0;
}

int kelv_http_data_processor_oline::header_line_parse(const char* text)
{
    // The first line of each head resets the per-message fields; a line starting with "HTTP/" is
    // parsed as a status line, anything else as a request line.
    if (!in_head)
    {
        reset_message();
        line_count = 1;
        in_head = 1;
        start_line.assign(text);
        if (strncasecmp(text, "HTTP/", 5) == 0)
            return parse_status_line(text);
        return parse_request_line(text);
    }

    // value is what next_arg returns after the header name, and a null value counts as missing.
    // Header names are matched together with their colon, case-insensitively.
    const char* value = next_arg(text);
    if (word_equal_nocase(text, "Content-Length:"))
    {
        int length;
        // A missing, negative, out-of-range or non-numeric length is fatal (1), but trailing text
        // after the digits is accepted, so "12x" reads as 12.
        if (!parse_int_in_range(value, &length) || length < 0)
        {
            http_log3("Warning in kelv_http_data_processor_oline::header_line_parse(), got bad content length, line: ",
                      text, "", log_malformed);
            return 1;
        }
        content_length = length;
        return 0;
    }
    if (word_equal_nocase(text, "Content-Type:"))
    {
        if (!value)
        {
            http_log3("Warning in kelv_http_data_processor_oline::header_line_parse(), got bad content type line: ",
                      text, "", log_malformed);
            return 2;
        }
        copy_limited(content_type, sizeof content_type, value);
        content_type_code = content_type_code_of(value);
        return 0;
    }
    if (word_equal_nocase(text, "Connection:"))
    {
        if (!value)
        {
            http_log3("Warning in kelv_http_data_processor_oline::header_line_parse(), got bad Connection: line: ",
                      text, "", log_malformed);
            return 2;
        }
        // The value is copied into a local buffer, with commas turned into blanks, and walked word
        // by word. "close" in a request makes the reply close the connection once it is sent; in a
        // response it closes the connection after the message. Words other than close, te and
        // keep-alive are only logged.
        char list[kelv_text_buffer::capacity];
        copy_limited(list, sizeof list, value);
        commas_to_blanks(list);
        bool questionable = false;
        const char* w = list;
        while (*w == ' ' || *w == '\t')
            w++;
        for (; w && *w; w = next_arg(w))
        {
            if (word_equal_nocase(w, "close"))
            {
                if (status == 0)
                {
                    close_after_sending = 1;
                    close_wanted = 1;
                }
                else
                    close_after_message = 1;
            }
            else if (!word_equal_nocase(w, "te") && !word_equal_nocase(w, "keep-alive"))
                questionable = true;
        }
        if (questionable)
            http_log3("Warning in kelv_http_data_processor_oline::header_line_parse(), got questionable Connection: "
                      "line: ",
                      text, "", log_connection);
        return 0;
    }
    if (word_equal_nocase(text, "Expect:"))
    {
        // Only 100-continue is understood, with any ";" parameters cut off; any other expectation,
        // or none at all, returns 2.
        for (const char* w = value; w && *w; w = next_arg(w))
        {
            char word[256];
            copy_word(word, sizeof word, w);
            char* semicolon = std::strchr(word, ';');
            if (semicolon)
                *semicolon = 0;
            if (strcasecmp(word, "100-continue") == 0)
            {
                expect_continue_received = 1;
                return 0;
            }
        }
        http_log3("Warning in kelv_http_data_processor_oline::header_line_parse(), got bad Expect: line: ", text, "",
                  log_malformed);
        return 2;
    }
    if (word_equal_nocase(text, "Transfer-Encoding:"))
    {
        if (!value)
        {
            http_log3("Warning in kelv_http_data_processor_oline::header_line_parse(), got bad transfer encoding line: ",
                      text, "", log_malformed);
            return 2;
        }
        int chunked;
        // Unreadable codings are fatal (1). Otherwise the value is kept with commas as blanks, and
        // chunk_state is set to 1 so the body starts with a size line. process_rx_data checks
        // chunked framing before the length, so it takes precedence over Content-Length.
        if (!check_transfer_codings(value, &chunked))
        {
            http_log3("Warning in kelv_http_data_processor_oline::header_line_parse(), unsupported transfer encoding, "
                      "line: ",
                      text, "", log_malformed);
            return 1;
        }
        copy_limited(transfer_encoding, sizeof transfer_encoding, value);
        commas_to_blanks(transfer_encoding);
        receiving_chunked = chunked;
        chunk_state = chunked ? 1 : 0;
        return 0;
    }
    if (word_equal_nocase(text, "Host:"))
    {
        if (!value)
        {
            http_log3("Warning in kelv_http_data_processor_oline::header_line_parse(), got empty host line '", text,
                      "'.", log_connection);
            return 2;
        }
        char word[256];
        copy_word(word, sizeof word, value);
        // A second Host line with a different first word, or one that differs from the host in an
        // absolute request target, returns 2.
        if (host[0] && std::strcmp(host, word) != 0)
            return 2;
        std::strcpy(host, word);
        return 0;
    }
    // Cookie lines belong to requests: a response carries none, and a client engine keeps
    // no cookies from what it receives.
    if (word_equal_nocase(text, "Cookie:") && !client_mode)
    {
        // Each ";"- or blank-separated item is split at its first "=", and an item without "="
        // gets an empty value. With prefix "tg_", "tg_sid=5; other=1" stores "sid" as "5" and
        // skips "other". Received cookies stay across messages until reset.
        const char* p = value;
        while (p && *p)
        {
            while (*p == ';' || *p == ' ' || *p == '\t')
                p++;
            if (!*p)
                break;
            const char* start = p;
            while (*p && *p != ';' && *p != ' ' && *p != '\t')
                p++;
            char pair[kelv_text_buffer::capacity];
            int len = static_cast<int>(p - start);
            std::memcpy(pair, start, len);
            pair[len] = 0;
            char* equals = std::strchr(pair, '=');
            const char* cookie_value = "";
            if (equals)
            {
                *equals = 0;
                cookie_value = equals + 1;
            }
            const char* name = pair;
            int prefix_len = static_cast<int>(std::strlen(cookie_prefix));
            if (prefix_len)
            {
                if (strncasecmp(name, cookie_prefix, prefix_len) != 0)
                    continue;
                name += prefix_len;
            }
            // Names already stored are always updated. New names are refused once
            // received_cookie_count reaches max_received_cookies, with one warning per message,
            // since reset_message clears cookies_refused.
            if (!find_cookie(received_cookies, name) && received_cookie_count >= max_received_cookies)
            {
                // A head full of cookie names must not cost time or memory without end.
                if (!cookies_refused)
                    http_log3("Warning in kelv_http_data_processor_oline::header_line_parse(), too many cookies, "
                              "ignoring '",
                              name, "' and any further new ones.", log_malformed);
                cookies_refused = 1;
                continue;
            }
            int ok;
            store_cookie(&received_cookies, name, cookie_value, nullptr, 0, 0, &ok, &received_cookie_count);
        }
        return 0;
    }
    return 0;
}

int kelv_http_data_processor_oline::parse_status_line(const char* text)
{
    // "HTTP/1.1 404 Not Found" gives peer_version 11, status 404 and the rest of the line, "Not
    // Found", as reason. A missing, zero or negative code returns 1 and leaves status at 0.
    copy_word(version_text, sizeof version_text, text);
    peer_version = try_extract_http_version_number(version_text);
    const char* code = next_arg(text);
    // The reason phrase may be empty ("HTTP/1.1 200 "), and some servers leave out the
    // blank after the code as well ("HTTP/1.1 200").
    const char* rest = code ? next_arg(code) : nullptr;
    int value = 0;
    if (!code || !parse_int_in_range(code, &value) || value <= 0)
    {
        http_log3("Warning in kelv_http_data_processor_oline::header_line_parse(), failed to parse response line '",
                  text, "'.", log_malformed);
        return 1;
    }
    status = value;
    copy_limited(reason, sizeof reason, rest ? rest : "");
    return 0;
}

int kelv_http_data_processor_oline::parse_request_line(const char* text)
{
    const char* target = next_arg(text);
    const char* version = target ? next_arg(target) : nullptr;
    if (!target || !version)
        return 1;
    copy_word(received_method, sizeof received_method, text);
    char word[kelv_text_buffer::capacity];
    copy_word(word, sizeof word, target);
    char* t = word;
    while (*t == '/')
        t++;
    char* question = std::strchr(t, '?');
    if (question)
    {
        *question = 0;
        copy_limited(query, sizeof query, question + 1);
    }
    char* scheme_end = std::strstr(t, "://");
    if (scheme_end)
    {
        char* host_start = scheme_end + 3;
        char* slash = std::strchr(host_start, '/');
        if (slash)
        {
            *slash = 0;
            copy_limited(path, sizeof path, slash + 1);
        }
        copy_limited(host, sizeof host, host_start);
    }
    else
        copy_limited(path, sizeof path, t);
    copy_word(version_text, sizeof version_text, version);
    peer_version = try_extract_http_version_number(version_text);
    return 0;
}

int kelv_http_data_processor_oline::try_extract_http_version_number(const char* text)
{
    if (!text || strncasecmp(text, "HTTP/", 5) != 0)
    {
        http_log3("Warning in kelv_http_data_processor_oline::try_extract_http_version_number(), got bad http version '",
                  text, "'.", log_malformed);
        return 20;
    }
    const char* number = text + 5;
    // "1.0" gives 10 and "1.1" gives 11. Any number above 0 and below 1 gives 0, and everything
    // else, such as "2" or a text that does not start with "HTTP/", gives 20.
    if (word_equal_nocase(number, "1.0"))
        return 10;
    if (word_equal_nocase(number, "1.1"))
        return 11;
    double v = std::atof(number);
    if (v > 0 && v < 1 - 0.000001)
        return 0;
    return 20;
}

int kelv_http_data_processor_oline::feed_rx_block(const char* bytes, int count)
{
    if (failed || !bytes || count < 0)
        return -1;
    int position = 0;
    // Returns 1 when all bytes were taken, 0 when a request is being refused, and -1 on failure. A
    // step can use no bytes when it only finishes a line whose end arrived in the previous block,
    // so the loop goes on from the same position; it stops instead once rejecting is set.
    while (position < count)
    {
        int used = process_rx_data(bytes + position, count - position);
        if (used < 0)
            return -1;
        if (used == 0 && rejecting)
            return 0;
        position += used;
    }
    return rejecting ? 0 : 1;
}

void kelv_http_data_processor_oline::connection_closed()
{
    if (failed)
        return;
    // An open-ended chunked body being sent gets its closing zero chunk queued. A received body
    // with no length and no chunking ends here, but only if at least one byte of it arrived.
    if (sending_chunked && body_bytes_to_send < 0)
    {
        queue_last_chunk();
        body_bytes_to_send = 0;
    }
    // A body that runs until the close is complete now.
    if (in_body && !receiving_chunked && content_length < 0 && body_bytes_received > 0)
    {
        in_body = 0;
        in_head = 0;
        if (!message_complete_callback || !message_complete_callback(this, user_data))
            fail();
    }
}

// ---------------------------------------------------------------------------------------------
// Sending

int kelv_http_data_processor_oline::may_start_message(const char* operation)
{
    // A new message may not start after a close was announced, after a failure, or while the
    // previous body still has bytes to send.
    if (close_after_message || failed)
        return 0;
    if (body_bytes_to_send != 0)
    {
        http_log3("Error in kelv_http_data_processor_oline, attempt to '", operation,
                  "' without completing previous message.", log_warning);
        return 0;
    }
    return 1;
}

void kelv_http_data_processor_oline::add_message_headers(kelv_text_buffer& head, int is_request, int length)
{
    // Any nonzero length is sent chunked when chunked_sending_allowed is set and the peer is newer
    // than 1.0 outside http_10_mode; a negative length otherwise gets no length header. A -1
    // length to a 1.1 peer with chunking allowed gives "Transfer-Encoding: chunked", while without
    // chunking a response gets "Connection: close" instead.
    sending_chunked = length != 0 && chunked_sending_allowed && peer_version > 10 && !http_10_mode;
    char number[48];
    if (length == 0)
        head.append("Content-Length: 0\r\n");
    else if (sending_chunked)
        head.append("Transfer-Encoding: chunked\r\n");
    else if (length > 0)
    {
        std::snprintf(number, sizeof number, "Content-Length: %d\r\n", length);
        head.append(number);
    }
    if (!is_request)
    {
        // A response sets close_after_sending, so get_tx_data closes once nothing is left to send,
        // when a close was asked for, the peer is 1.0 or older, or the length is unknown.
        if (close_wanted || peer_version <= 10 || http_10_mode || length < 0)
        {
            head.append("Connection: close\r\n");
            close_after_sending = 1;
        }
        return;
    }
    // Basic credentials are "user:password" in base64 and are added whenever either part is set.
    // Requests ask for identity encoding because only identity and chunked can be read here. A
    // request that announces close ends the connection after its response, through
    // close_after_message.
    if (user[0] || password[0])
    {
        kelv_text_buffer credentials(user);
        credentials.append(":").append(password);
        head.append("Authorization: Basic ");
        base64_encode_string(head, credentials.c_str());
        head.append("\r\n");
    }
    head.append("Accept-Encoding: identity\r\n");
    if (expect_continue)
        head.append("Expect: 100-continue\r\n");
    if (close_wanted || peer_version <= 10 || http_10_mode)
    {
        head.append("Connection: close\r\n");
        close_after_message = 1;
    }
}

void kelv_http_data_processor_oline::write_cookie_lines(kelv_text_buffer& head)
{
    char number[48];
    // Each cookie becomes one line: prefix "tg_", key "sid", value "5", domain "d", Max-Age 300
    // and secure give "Set-Cookie: tg_sid=5; Domain=d; Path=/; Max-Age=300; HttpOnly; Secure".
    // Requests carry these lines too.
    for (kelv_http_cookie* c = cookies_to_send; c; c = c->next)
    {
        head.append("Set-Cookie: ").append(cookie_prefix).append(c->key).append("=").append(c->value).append(";");
        head.append(" Domain=").append(c->domain).append(";").append(" Path=/;");
        std::snprintf(number, sizeof number, " Max-Age=%d;", c->max_age);
        head.append(number).append(" HttpOnly");
        if (c->secure)
            head.append("; Secure");
        head.append("\r\n");
    }
}

int kelv_http_data_processor_oline::start_request(const char* method, const char* host_text, const char* path_text,
                                                  int content_type_value, int body_length)
{
    kelv_text_buffer operation("start_http_");
    operation.append(method);
    if (!may_start_message(operation.c_str()))
        return 0;
    // The method is kept so that a later response to a HEAD request is read without a body. An
    // empty or null path becomes "/", and Content-Type is added only for POST.
    copy_limited(request_method, sizeof request_method, method);
    if (!path_text || !path_text[0])
        path_text = "/";
    kelv_text_buffer head(method);
    head.append(" ");
    append_escaped_path(head, path_text);
    head.append(http_10_mode ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");
    head.append("Host: ").append(host_text ? host_text : "").append("\r\n");
    if (std::strcmp(method, "POST") == 0)
        head.append("Content-Type: ").append(content_type_text(content_type_value)).append("; charset=utf-8\r\n");
    add_message_headers(head, 1, body_length);
    write_cookie_lines(head);
    head.append("\r\n");
    // A head that did not fit would go out cut short: refuse it instead.
    if (head.is_full())
    {
        http_log3("Error in kelv_http_data_processor_oline::", operation.c_str(), "(), request head too long.",
                  log_error);
        return 0;
    }
    // Client mode is set only once the head fits, and before the head and the first body blocks
    // are queued.
    client_mode = 1;
    return queue_head_and_body(head, body_length);
}

// Queues a finished message head and starts sending its body; a queue that cannot take
// them fails the message.
int kelv_http_data_processor_oline::queue_head_and_body(const kelv_text_buffer& head, int body_length)
{
    // append_bytes must take the whole head. The body count is then set and the first blocks are
    // pulled at once, so a short write or a failing source fails the engine.
    if (outgoing.append_bytes(head.c_str(), head.length()) != head.length())
    {
        fail();
        return 0;
    }
    body_bytes_to_send = body_length;
    if (body_length != 0 && !fill_content_body())
    {
        fail();
        return 0;
    }
    return 1;
}

int kelv_http_data_processor_oline::start_http_GET(const char* host_text, const char* path_text)
{
    return start_request("GET", host_text, path_text, 0, 0);
}

int kelv_http_data_processor_oline::start_http_POST(const char* host_text, const char* path_text,
                                                    int content_type_value, int body_length)
{
    return start_request("POST", host_text, path_text, content_type_value, body_length);
}

int kelv_http_data_processor_oline::start_http_HEAD(const char* host_text, const char* path_text)
{
    return start_request("HEAD", host_text, path_text, 0, 0);
}

int kelv_http_data_processor_oline::write_response(int status_code, const char* reason_text, int content_type_value,
                                                   int body_length, const char* extra_header)
{
    // A response to a HEAD request is sent with length 0, which writes "Content-Length: 0".
    // extra_header must end with its own CR LF. A head that does not fit returns 0 without failing
    // the engine.
    if (strcasecmp(received_method, "HEAD") == 0)
        body_length = 0;
    char number[48];
    kelv_text_buffer head(http_10_mode ? "HTTP/1.0 " : "HTTP/1.1 ");
    std::snprintf(number, sizeof number, "%d ", status_code);
    head.append(number).append(reason_text ? reason_text : "").append("\r\n");
    if (extra_header)
        head.append(extra_header);
    head.append("Content-Type: ").append(content_type_text(content_type_value)).append("; charset=utf-8\r\n");
    add_message_headers(head, 0, body_length);
    write_cookie_lines(head);
    head.append("\r\n");
    if (head.is_full())
        return 0;
    return queue_head_and_body(head, body_length);
}

int kelv_http_data_processor_oline::send_response(int status_code, int content_type_value, int body_length,
                                                  const char* reason_text)
{
    if (!may_start_message("send_response"))
        return 0;
    return write_response(status_code, reason_text, content_type_value, body_length, nullptr);
}

int kelv_http_data_processor_oline::send_response_301(const char* location)
{
    if (!may_start_message("send_response_301"))
        return 0;
    kelv_text_buffer extra("Location: ");
    extra.append(location ? location : "").append("\r\n");
    return write_response(301, "Moved Permanently", http_content_text_plain, 0, extra.c_str());
}

int kelv_http_data_processor_oline::send_response_400(const char* text)
{
    if (!may_start_message("send_response_400"))
        return 0;
    // close_wanted makes add_message_headers add "Connection: close", so the connection ends once
    // the 400 has been sent.
    close_wanted = 1;
    return write_response(400, text && text[0] ? text : "Bad request", http_content_text_plain, 0, nullptr);
}

int kelv_http_data_processor_oline::send_response_413(const char* text)
{
    if (!may_start_message("send_response_413"))
        return 0;
    return write_response(413, text && text[0] ? text : "Content Body Too Large", http_content_text_plain, 0,
                          nullptr);
}

int kelv_http_data_processor_oline::send_response_415(const char* text)
{
    if (!may_start_message("send_response_415"))
        return 0;
    return write_response(415, text && text[0] ? text : "Content Body in Unsupported Format",
                          http_content_text_plain, 0, nullptr);
}

int kelv_http_data_processor_oline::send_response_501()
{
    if (!may_start_message("send_response_501"))
        return 0;
    return write_response(501, "Unimplemented", http_content_text_plain, 0, nullptr);
}

int kelv_http_data_processor_oline::send_response_100()
{
    if (!may_start_message("send_response_100"))
        return 0;
    return write_response(100, "continue", http_content_text_plain, 0, nullptr);
}

int kelv_http_data_processor_oline::queue_last_chunk()
{
    // Succeeds only when all five bytes of the closing zero chunk were queued.
    return outgoing.append_text("0\r\n\r\n") == 5;
}

int kelv_http_data_processor_oline::fill_content_body()
{
    char buffer[tx_block_size];
    // Pulls body blocks until none remain or transmit_callback has nothing for now. The callback
    // returns the bytes written, at most want (larger counts are cut to want), 0 to wait for a
    // later call, -1 when the body ends, and below -1 on error. A negative body_bytes_to_send
    // marks an open-ended body and is never counted down.
    while (body_bytes_to_send != 0)
    {
        if (!transmit_callback)
        {
            http_log("Error in kelv_http_data_processor_oline::fill_content_body(), tx callback function was NULL.",
                     log_warning);
            return 0;
        }
        int want = tx_block_size;
        if (body_bytes_to_send > 0 && body_bytes_to_send < want)
            want = body_bytes_to_send;
        int given = transmit_callback(this, user_data, buffer, want);
        if (given < -1)
            return 0;
        if (given == 0)
            return 1;
        // At the end of the body, a chunked body gets its zero chunk and an open-ended plain body
        // simply finishes; a known length that still has bytes pending returns 0.
        if (given == -1)
        {
            if (sending_chunked)
            {
                body_bytes_to_send = 0;
                return queue_last_chunk();
            }
            if (body_bytes_to_send < 0)
                body_bytes_to_send = 0;
            return body_bytes_to_send == 0;
        }
        if (given > want)
            given = want;
        // Chunked blocks are framed as a hex size line, the data and CR LF, so 300 bytes go out as
        // "12c\r\n", the data and "\r\n". A known length that reaches 0 while sending chunked also
        // queues the zero chunk.
        if (sending_chunked)
        {
            char size_line[32];
            std::snprintf(size_line, sizeof size_line, "%x\r\n", given);
            outgoing.append_text(size_line);
        }
        if (outgoing.append_bytes(buffer, given) != given)
            return 0;
        if (sending_chunked)
            outgoing.append_text("\r\n");
        if (body_bytes_to_send > 0)
        {
            body_bytes_to_send -= given;
            if (body_bytes_to_send == 0 && sending_chunked)
                return queue_last_chunk();
        }
    }
    return 1;
}

int kelv_http_data_processor_oline::get_tx_data(char* buffer, int size)
{
    if (size <= 0 || failed || !buffer)
        return -1;
    // Body blocks are topped up before reading, so output keeps flowing as transmit_callback
    // produces data.
    if (body_bytes_to_send != 0 && !fill_content_body())
    {
        fail();
        return -1;
    }
    // With nothing queued and no body being received, a pending close runs, a refused request
    // fails the engine, and 0 is returned. Otherwise, up to size queued bytes are copied out.
    if (!in_body && outgoing.is_empty())
    {
        if (close_after_sending)
            close_step();
        if (rejecting)
            fail();
        return 0;
    }
    return outgoing.read_block(buffer, size);
}
