/*
 * Runs file downloads from the web host named by TESSEL_WEB_HOST on one background thread.
 * queue_download links a request onto a mutex-guarded list and releases the thread blocker once.
 * worker_main waits on the blocker, takes the oldest request, fetches it with http_download_single
 * and reports the result through the request's completion callback. Requests are pushed at the
 * head and taken from the tail, so they are served in the order they were queued.
 */
#include "net/download_queue.h"

#include <cstring>
#include <new>

#include "core/debug_log.h"
#include "core/files.h"
#include "core/site_settings.h"
#include "core/text_buffer.h"
#include "net/http_downloader.h"

kelv_download* kelv_download::get_instance()
{
    // Initialised once even when several threads ask first; never destroyed, because the
    // worker thread keeps using it until the process ends.
    static kelv_download* instance = new kelv_download;
    return instance;
}

kelv_download::kelv_download() : head(nullptr)
{
    // The thread receives this object as its argument. If the thread cannot be created, the
    // failure is only logged and the constructor still completes.
    if (!kelv_thread_create("kelv_download thread", worker_main, this))
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in kelv_download::kelv_download(), unable to create new thread?\n");
    }
}

int kelv_download::queue_download(const char* url, kelv_download_completion_callback completion,
                                  kelv_download_percent_callback progress, void* user_data, const char* destination)
{
    if (!destination)
        destination = url;
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_download::queue_download() - adding '%s', dest filename '%s'.\n",
                                 url ? url : "(null)", destination ? destination : "(null)");
    // last_percent starts at -1 so that the first computed percentage, even 0, differs from it and
    // reaches the progress callback.
    kelv_download_request* request = new kelv_download_request;
    safe_strcpy(request->url, url, sizeof request->url);
    safe_strcpy(request->destination, destination, sizeof request->destination);
    request->next = nullptr;
    request->completion = completion;
    request->progress = progress;
    request->user_data = user_data;
    request->last_percent = -1;

    // The newest request goes at the head under the lock, and the blocker is released once per
    // request to match the one request dequeue_next takes per wake-up.
    lock.lock();
    request->next = head;
    head = request;
    lock.unlock();
    blocker.unblock();
    return 0;
}

kelv_download_request* kelv_download::dequeue_next()
{
    if (kelv_debug_level > 2)
        kelv_client_debug_printf("kelv_download::dequeue_next()\n");
    // Each wake-up stands for one queued request, so the list is not empty here.
    lock.lock();
    // link ends at the pointer that holds the last node, which is the oldest request, so nulling
    // it unlinks that node whether it is the head or deeper in the list; on an empty list it stays
    // at head and null is returned.
    kelv_download_request** link = &head;
    while (*link && (*link)->next)
        link = &(*link)->next;
    kelv_download_request* oldest = *link;
    *link = nullptr;
    lock.unlock();
    return oldest;
}

void kelv_download::worker_main(void* arg)
{
    kelv_download* self = static_cast<kelv_download*>(arg);
    for (;;)
    {
        // Progress and completion callbacks run on this worker thread, and the request is deleted
        // only after its completion callback returns.
        self->blocker.block();
        kelv_download_request* request = self->dequeue_next();
        if (!request)
            continue;
        int result = self->http_download_single(request);
        if (request->completion)
            request->completion(request->user_data, result);
        delete request;
    }
}

int kelv_download::destination_is_safe(const char* name)
{
    // Absolute names are refused outright, then each slash-separated part is checked, and only a
    // part that is exactly ".." refuses the name: "maps/../x" fails on its second part while
    // "a..b/c" passes.
    if (!name || name[0] == '/')
        return 0;
    const char* part = name;
    while (*part)
    {
        const char* end = std::strchr(part, '/');
        size_t len = end ? static_cast<size_t>(end - part) : std::strlen(part);
        if (len == 2 && part[0] == '.' && part[1] == '.')
            return 0;
        if (!end)
            break;
        part = end + 1;
    }
    return 1;
}

int kelv_download::percent_of(int received, int expected)
{
    if (expected <= 0)
        return 0;
    // Widening before the multiply keeps large sizes exact: 30000000 of 60000000 bytes would need
    // 3000000000 in an int, but gives 50 here.
    return static_cast<int>(static_cast<long long>(received) * 100 / expected);
}

void kelv_download::progress_report(void* user, int bytes_so_far, int expected_length)
{
    kelv_download_request* request = static_cast<kelv_download_request*>(user);
    if (bytes_so_far == 0)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_download::http_download_single() - opened destination file '%s' for "
                                     "download '%s'.\n",
                                     request->destination, request->url);
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("kelv_download::http_download_single() - estimated download size %d bytes.\n",
                                     expected_length);
    }
    // Without a positive expected length nothing is reported, and equal percentages are dropped,
    // so the callback fires once per whole-percent change.
    if (expected_length <= 0)
        return;
    int percent = percent_of(bytes_so_far, expected_length);
    if (percent == request->last_percent)
        return;
    if (kelv_debug_level > 2)
        kelv_client_debug_printf("Downloader got %8d/%-8d bytes, (%d%%)\n", bytes_so_far, expected_length, percent);
    request->last_percent = percent;
    if (request->progress)
        request->progress(request->user_data, percent);
}

int kelv_download::http_download_single(kelv_download_request* request)
{
    const char* config = kelv_client_get_config_directory();
    // The URL is requested as "/" plus the stored path; the file goes under the configuration
    // directory, or "." when none is known, joined with the destination.
    kelv_text_buffer web_path("/");
    web_path.append(request->url);
    kelv_text_buffer file_path(config ? config : ".");
    file_path.append("/").append(request->destination);

    // The destination comes from the caller: keep it inside the configuration directory.
    if (!destination_is_safe(request->destination))
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("kelv_download::http_download_single() - destination '%s' leaves the "
                                     "configuration directory, refused.\n",
                                     request->destination);
        return 1;
    }
    // Every failure here returns 1, and 0 comes only after a successful download, matching the
    // result the completion callback expects.
    if (!kelv_recursive_mkdir(file_path.c_str(), 0700, nullptr))
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("kelv_download::http_download_single() - bad path for  %s, aborting.\n",
                                     file_path.c_str());
        return 1;
    }
    kelv_http_downloader downloader;
    downloader.set_progress_callback(progress_report, request);
    if (!downloader.set_connection(TESSEL_WEB_HOST, 80, 0))
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("kelv_download::http_download_single() - unable to look up connection to '%s'.\n",
                                     TESSEL_WEB_HOST);
        return 1;
    }
    if (!downloader.download(TESSEL_WEB_HOST, web_path.c_str(), file_path.c_str()))
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("kelv_download::http_download_single() - download failed for url '%s', file "
                                     "'%s'.\n",
                                     web_path.c_str(), file_path.c_str());
        return 1;
    }
    return 0;
}
