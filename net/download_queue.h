// A process-wide queue of file downloads from the game's web host, served in arrival order
// by one worker thread.
#pragma once

#include "core/threads.h"

// result: 0 success, 1 failure.
typedef void (*kelv_download_completion_callback)(void* user_data, int result);
// Called when the whole percentage changes.
typedef void (*kelv_download_percent_callback)(void* user_data, int percent);

struct kelv_download_request
{
    char url[1000];         // path on the web host without its leading "/"
    char destination[1000]; // file name relative to the configuration directory
    kelv_download_request* next; // next newer request
    kelv_download_completion_callback completion;
    kelv_download_percent_callback progress;
    void* user_data;
    int last_percent;
};

class kelv_download
{
public:
    // Created on first use, from any thread; lives until the process ends.
    static kelv_download* get_instance();

    // A null destination means the URL text.  The destination must stay inside the
    // configuration directory: one that starts with "/" or has a ".." part completes with 1.
    int queue_download(const char* url, kelv_download_completion_callback completion,
                       kelv_download_percent_callback progress, void* user_data, const char* destination);

    // Whole percent of received out of expected, without overflow for large files.
    static int percent_of(int received, int expected);
    // 1 when the relative name stays inside its folder.
    static int destination_is_safe(const char* name);

private:
    kelv_download();
    ~kelv_download() = delete;

    static void worker_main(void* arg);
    static void progress_report(void* user, int bytes_so_far, int expected_length);
    kelv_download_request* dequeue_next();
    int http_download_single(kelv_download_request* request);

    kelv_download_request* head;
    kelv_mutex lock;
    kelv_thread_blocker blocker;
};
