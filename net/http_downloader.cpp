/*
 * Downloads one resource over HTTP or HTTPS with a blocking socket, writing the body to a file or
 * handing it to a data callback. download() connects and builds a kelv_http_data_processor_oline
 * scoped to the call. It sends the engine's GET request, then feeds received blocks back into it.
 * The engine calls static members that get this object as user data: they record status and
 * length, open the output file, write or forward body bytes, and finish the file. A transfer gives
 * up when no byte moves for idle_limit_ms. On failure a file this call created is removed, except
 * when a read error comes after exactly expected_length bytes.
 */
#include "net/http_downloader.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/debug_log.h"
#include "net/http_data_processor_oline.h"

namespace
{
void downloader_log(const char* text, unsigned mask)
{
    debug_flag_log(text, mask, module_downloader);
}

void downloader_log3(const char* start, const char* text, const char* end, unsigned mask)
{
    debug_flag_log3(start, text, end, mask, module_downloader);
}

typedef std::chrono::steady_clock clock_type;

// The result is clamped to INT_MAX so the int arithmetic against idle_limit_ms cannot overflow.
// For example, a gap of 3,000,000,000 ms returns 2147483647.
int elapsed_ms(clock_type::time_point since)
{
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - since).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Integer division drops the remainder, so a 90500 ms limit is reported as 90 seconds.
void log_stall(int limit_ms)
{
    char message[160];
    std::snprintf(message, sizeof message,
                  "Error in kelv_http_downloader::download(), nothing sent or received for %d seconds, giving up.",
                  limit_ms / 1000);
    downloader_log(message, log_warning);
}
}  // namespace

// expected_length starts at -1, meaning unknown, until a response head supplies a length.
kelv_http_downloader::kelv_http_downloader()
    : tls_flag(0), port(0), output_file(nullptr), expected_length(-1), received(0), data_callback(nullptr),
      progress_callback(nullptr), user_data(nullptr), address_set(0), idle_limit_ms(default_idle_limit_ms),
      file_created(0), response_status(0), message_complete(0)
{
    std::memset(&address, 0, sizeof address);
}

kelv_http_downloader::~kelv_http_downloader()
{
    if (output_file)
        std::fclose(output_file);
}

// The address is resolved once, here, and reused by every later download. address_set keeps the
// resolver's result so download() can refuse when it failed. The host given to download() is used
// separately for the request and the TLS server name.
int kelv_http_downloader::set_connection(const char* host, int port_number, int tls)
{
    if (!host)
    {
        downloader_log("Error in kelv_http_downloader::set_connection(), NULL host name.", log_error);
        return 0;
    }
    tls_flag = tls;
    port = port_number;
    address_set = kelv_resolve_host_ipv4(host, &address);
    return address_set;
}

// set_progress_callback and set_data_callback share the one user_data field. Whichever is called
// last decides the pointer both callbacks receive.
void kelv_http_downloader::set_progress_callback(kelv_download_progress_callback fn, void* data)
{
    progress_callback = fn;
    user_data = data;
}

void kelv_http_downloader::set_data_callback(kelv_download_data_callback fn, void* data)
{
    data_callback = fn;
    user_data = data;
}

// File mode is refused once a data callback is set, because callback_message_received and
// callback_content_data_received send the body to the callback instead of a file. destination_name
// stays set after this call, so a later two-argument download writes to the same file.
int kelv_http_downloader::download(const char* host, const char* path, const char* destination)
{
    if (!host)
    {
        downloader_log("Error in kelv_http_downloader::download(), NULL host.", log_error);
        return 0;
    }
    if (!path)
    {
        downloader_log("Error in kelv_http_downloader::download(), NULL path.", log_error);
        return 0;
    }
    if (!destination)
    {
        downloader_log("Error in kelv_http_downloader::download(), NULL destination file name.", log_error);
        return 0;
    }
    if (data_callback)
    {
        downloader_log("Error in kelv_http_downloader::download(), attempt to do file based download after setting "
                       "data callback.",
                       log_error);
        return 0;
    }
    destination_name.assign(destination);
    return download(host, path);
}

// When both a destination and a data callback exist, the callback wins, as
// callback_message_received checks it first.
int kelv_http_downloader::download(const char* host, const char* path)
{
    if (destination_name.is_empty() && !data_callback)
    {
        downloader_log("Error in kelv_http_downloader::download(), NULL destination file name and NULL download data "
                       "callback.",
                       log_error);
        return 0;
    }
    // Without a resolved address the socket would connect to 0.0.0.0, which is this machine.
    if (!address_set)
    {
        downloader_log("Error in kelv_http_downloader::download(), no server address, set_connection() failed or "
                       "was not called.",
                       log_error);
        return 0;
    }
    // Results of an earlier download are cleared. Otherwise a stale message_complete or 200 status
    // could make a failed transfer look successful.
    response_status = 0;
    message_complete = 0;
    received = 0;
    expected_length = -1;

    if (tls_flag)
    {
        socket.enable_ssl();
        socket.set_server_name(host);
    }
    else
        socket.disable_ssl();
    if (socket.blocking_connect(&address, port, connect_timeout_ms) != 1)
    {
        downloader_log("Error in kelv_http_downloader::download(), connect failed.", log_connection);
        socket.close();
        return 0;
    }

    // The engine lives in this inner block, so it is destroyed before the file and socket are
    // handled below.
    int result;
    {
        kelv_http_data_processor_oline engine;
        engine.set_user_data(this);
        engine.set_close_callback(callback_close);
        engine.set_message_received_callback(callback_message_received);
        engine.set_message_complete_callback(callback_message_complete);
        engine.set_data_callback(callback_content_data_received);
        engine.set_transmit_callback(callback_content_body_get_tx_data);
        engine.set_close_wanted();
        if (!engine.start_http_GET(host, path))
        {
            downloader_log("Error in kelv_http_downloader::download(), unable to start HTTP GET?", log_warning);
            result = 0;
        }
        else
            result = send_request(engine) && receive_response(engine);
    }

    // Success means the whole 200 response arrived and its file was written out.
    if (result && !(message_complete && response_status == 200))
    {
        // Other statuses were already logged by callback_message_received when it refused the
        // response.
        if (response_status == 200 || response_status == 0)
            downloader_log("Error in kelv_http_downloader::download(), connection closed before the response was "
                           "complete.",
                           log_warning);
        result = 0;
    }
    if (!result)
        discard_output_file();
    else if (output_file)
        close_output_file();
    socket.close();
    return result;
}

// Writes whatever get_tx_data hands out until it returns 0, which ends the request. The idle timer
// restarts only when a write moves at least one byte. If the socket leaves the connected state,
// the loop ends with 1 and receive_response deals with the closed socket.
int kelv_http_downloader::send_request(kelv_http_data_processor_oline& engine)
{
    char buffer[block_size];
    clock_type::time_point last_progress = clock_type::now();
    while (socket.get_state() == kelv_tcp_socket::state_connected)
    {
        int count = engine.get_tx_data(buffer, block_size);
        if (count == 0)
            return 1;
        if (count < 0)
            return 0;
        int written = 0;
        while (written < count)
        {
            if (elapsed_ms(last_progress) >= idle_limit_ms)
            {
                log_stall(idle_limit_ms);
                return 0;
            }
            // A result of 0 means nothing was written within wait_ms, so the loop retries until
            // the idle limit is reached.
            int n = socket.blocking_write(buffer + written, count - written, wait_ms);
            if (n < 0)
            {
                downloader_log("Error in kelv_http_downloader::download(), blocking write failed.", log_warning);
                return 0;
            }
            if (n > 0)
            {
                written += n;
                last_progress = clock_type::now();
            }
        }
    }
    return 1;
}

int kelv_http_downloader::receive_response(kelv_http_data_processor_oline& engine)
{
    char buffer[block_size];
    clock_type::time_point last_progress = clock_type::now();
    while (socket.get_state() != kelv_tcp_socket::state_unconnected)
    {
        // Each read waits no longer than the idle time left. For example, with 300 ms remaining
        // and a wait_ms of 1000, the read waits only 300 ms.
        int remaining = idle_limit_ms - elapsed_ms(last_progress);
        if (remaining <= 0)
        {
            log_stall(idle_limit_ms);
            return 0;
        }
        int n = socket.blocking_read(buffer, block_size, remaining < wait_ms ? remaining : wait_ms);
        if (n > 0)
        {
            last_progress = clock_type::now();
            int fed = engine.feed_rx_block(buffer, n);
            if (fed < 0)
            {
                downloader_log("Error in kelv_http_downloader::download(), http data fetch failed.", log_warning);
                return 0;
            }
            // A result of 0 means the engine stopped accepting data. That ends the read loop with
            // 1; download() then decides success from message_complete and response_status.
            if (fed == 0)
                return 1;
            continue;
        }
        if (n == 0)
            continue;
        // A last error of 0 is taken as a clean close by the server, not a failure.
        if (socket.get_last_error() == 0)
        {
            // Closed cleanly by the server: this ends a body that runs until the close.
            engine.connection_closed();
            return 1;
        }
        // With an unknown length expected_length is -1, and received is never negative, so all is
        // false.
        bool all = received == expected_length;
        if (data_callback)
            downloader_log(all ? "Error in kelv_http_downloader::download(), blocking read failed but all data received."
                               : "Error in kelv_http_downloader::download(), blocking read failed, not all bytes read.",
                           log_warning);
        else if (all)
        {
            downloader_log("Error in kelv_http_downloader::download(), blocking read failed but file seems ok.  Keeping "
                           "file.",
                           log_warning);
            // Closing the file and clearing file_created stops discard_output_file in download()
            // from deleting it, even though download() still returns 0.
            close_output_file();
            file_created = 0;
        }
        else
            downloader_log("Error in kelv_http_downloader::download(), blocking read failed, unknown file state.  "
                           "Deleting file.",
                           log_warning);
        return 0;
    }
    return 1;
}

// Returns 1 when no file is open, so in callback mode callback_message_complete succeeds.
int kelv_http_downloader::close_output_file()
{
    if (!output_file)
        return 1;
    // A full disk shows up at the final flush or close: the file is then short.
    int ok = std::fflush(output_file) == 0;
    if (std::fclose(output_file) != 0)
        ok = 0;
    output_file = nullptr;
    return ok;
}

// The file is deleted only if this download created it, so a failure before a 200 head never
// touches an existing file.
void kelv_http_downloader::discard_output_file()
{
    if (output_file)
    {
        std::fclose(output_file);
        output_file = nullptr;
    }
    if (file_created)
    {
        std::remove(destination_name.c_str());
        file_created = 0;
    }
}

// Runs when the engine wants the connection closed. The socket closing is what ends the read loop
// in receive_response.
void kelv_http_downloader::callback_close(kelv_http_data_processor_oline*, void* user)
{
    static_cast<kelv_http_downloader*>(user)->socket.close();
}

// Runs once per response head. It restarts the byte count and captures the status and length that
// download() and the progress callback use. Returning 0 on any status other than 200 fails the
// engine, so no body of an error response is written anywhere.
int kelv_http_downloader::callback_message_received(kelv_http_data_processor_oline* engine, void* user)
{
    kelv_http_downloader* self = static_cast<kelv_http_downloader*>(user);
    self->received = 0;
    self->expected_length = engine->get_content_length();
    self->response_status = engine->get_status();
    if (self->destination_name.is_empty() && !self->data_callback)
    {
        downloader_log("Error in kelv_http_downloader::callback_message_received(), NULL destination file name and "
                       "NULL download data callback.",
                       log_error);
        return 0;
    }
    if (self->data_callback)
    {
        if (self->response_status == 200)
            return 1;
        downloader_log("Warning in kelv_http_downloader::callback_message_received(), download failed in callback mode.",
                       log_warning);
        return 0;
    }
    if (self->response_status != 200)
    {
        downloader_log3("Warning in kelv_http_downloader::callback_message_received(), download failed for file '",
                        self->destination_name.c_str(), "'.  Aborting download.", log_warning);
        return 0;
    }
    // A file left open from an earlier head is closed before the destination is reopened and
    // truncated with "wb".
    if (self->output_file)
        std::fclose(self->output_file);
    self->output_file = std::fopen(self->destination_name.c_str(), "wb");
    if (!self->output_file)
    {
        downloader_log3("Warning in kelv_http_downloader::callback_message_received(), unable to open output file '",
                        self->destination_name.c_str(), "'.  Aborting download.", log_warning);
        return 0;
    }
    self->file_created = 1;
    return 1;
}

// message_complete is set only after the file has been flushed and closed without error. A short
// file from a full disk therefore never counts as a success.
int kelv_http_downloader::callback_message_complete(kelv_http_data_processor_oline*, void* user)
{
    kelv_http_downloader* self = static_cast<kelv_http_downloader*>(user);
    if (!self->close_output_file())
    {
        downloader_log3("Warning in kelv_http_downloader::callback_message_complete(), unable to finish writing file '",
                        self->destination_name.c_str(), "'.  Bailing.", log_warning);
        return 0;
    }
    self->message_complete = 1;
    return 1;
}

// Returning 0 fails the engine, which makes feed_rx_block report an error and ends the download.
int kelv_http_downloader::callback_content_data_received(kelv_http_data_processor_oline*, void* user,
                                                         const char* bytes, int count)
{
    kelv_http_downloader* self = static_cast<kelv_http_downloader*>(user);
    if (count <= 0)
        return 0;
    // Written as a subtraction so the check itself cannot overflow. For example, with received at
    // 2147483000, INT_MAX - received is 647, so a 1000-byte block is refused.
    if (count > INT_MAX - self->received)
    {
        downloader_log("Warning in kelv_http_downloader::callback_content_data_received(), download too large.  "
                       "Bailing.",
                       log_warning);
        return 0;
    }
    // Before the first body bytes are handled, progress is reported once with 0 received.
    if (self->received == 0 && self->progress_callback)
        self->progress_callback(self->user_data, 0, self->expected_length);
    if (self->data_callback)
    {
        if (!self->data_callback(self->user_data, bytes, count))
            return 0;
    }
    else if (self->output_file)
    {
        if (std::fwrite(bytes, 1, count, self->output_file) != static_cast<size_t>(count))
        {
            downloader_log("Warning in kelv_http_downloader::callback_content_data_received(), unable to write all "
                           "data to disk.  Bailing.",
                           log_warning);
            return 0;
        }
    }
    else
    {
        downloader_log("Warning in kelv_http_downloader::callback_content_data_received(), attempt to download data "
                       "via callback, only no callback set.",
                       log_warning);
        return 0;
    }
    // received is only advanced after the bytes were accepted, so it counts only delivered data.
    self->received += count;
    if (self->progress_callback)
        self->progress_callback(self->user_data, self->received, self->expected_length);
    return 1;
}

// A GET request carries no body. If the engine still asks, -1 tells it the body has ended,
// following the transmit convention in the engine's header.
int kelv_http_downloader::callback_content_body_get_tx_data(kelv_http_data_processor_oline*, void*, char*, int)
{
    downloader_log("Error in kelv_http_downloader::callback_content_body_get_tx_data(), this callback should never be "
                   "invoked.",
                   log_error);
    return -1;
}
