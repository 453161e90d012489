// Mirrors a folder of files from a web host: fetches the host's compressed file list,
// compares it with the local manifest and downloads every new or changed file into
// place.  Blocking; meant for a background thread.
#pragma once

#include <zlib.h>

#include "core/text_buffer.h"
#include "sound/file_manifest.h"

typedef void (*vtu_file_progress_function)(void* user_data, int received, int expected);
typedef void (*vtu_overall_progress_function)(void* user_data, double bytes_done, double bytes_total);
typedef void (*vtu_message_function)(void* user_data, const char* text);
typedef int (*vtu_filter_function)(const char* name);

// The remote list: downloaded through the data callback, inflated (zlib or gzip header,
// found automatically) and parsed line by line.
class http_fetch_remote_manifest_data
{
public:
    // A list that inflates to more than this is refused: nothing sane is that long.
    enum { max_inflated_bytes = 16 * 1024 * 1024, output_buffer_size = 64 * 1024 };

    http_fetch_remote_manifest_data();
    ~http_fetch_remote_manifest_data();
    http_fetch_remote_manifest_data(const http_fetch_remote_manifest_data&) = delete;
    http_fetch_remote_manifest_data& operator=(const http_fetch_remote_manifest_data&) = delete;

    void set_progress_function(vtu_file_progress_function fn, void* data);
    // Plain HTTP on port 80.  The number of entries parsed, or -1.
    int fetch(const char* host, const char* path);

    vtu_file_entry* get_entries() const { return head; }
    int get_count() const { return count; }
    void free_entries();

private:
    static int download_data_callback(void* user, const char* bytes, int length);
    static void download_progress(void* user, int received, int expected);
    int split_lines(const unsigned char* bytes, int length);
    int end_line();

    kelv_text_buffer line;
    vtu_file_entry* head;
    vtu_file_entry** tail;
    int count;
    z_stream stream;
    void* user_data;
    vtu_file_progress_function progress;

    unsigned char* output;
    long inflated_bytes;
    int stream_ended;
};

class vtu_file_updater
{
public:
    enum
    {
        result_ok = 0,
        result_no_temp_file = 1,
        result_no_destination = 2,
        result_no_manifest_name = 3,
        result_fetch_failed = 4,
        result_unwriteable = 5,
        // The manifest could not be written: the run stops and is tried again later.
        result_manifest_unsaved = 6
    };
    enum { save_interval_seconds = 10 };

    vtu_file_updater();
    ~vtu_file_updater();
    vtu_file_updater(const vtu_file_updater&) = delete;
    vtu_file_updater& operator=(const vtu_file_updater&) = delete;

    int set_destination(const char* path);
    int set_temp_file(const char* path);
    int load_current_manifest(const char* path);
    int load_exclude_manifest(const char* path);
    // Names from the list that must never be written: "x/" guards the folder x and all
    // below it, any other text exactly that name.  For the updater's own files.
    void add_protected_name(const char* name);

    void set_verbose(int flag) { verbose = flag; }
    void set_user_data(void* data) { user_data = data; }
    void set_file_progress_callback(vtu_file_progress_function fn) { file_progress_callback = fn; }
    void set_overall_progress_callback(vtu_overall_progress_function fn) { overall_progress_callback = fn; }
    void set_message_callback(vtu_message_function fn) { message_callback = fn; }
    void set_filter_callback(vtu_filter_function fn) { filter_callback = fn; }
    void set_pause_between_files(int ms) { pause_between_files = ms; }
    // The clock of the timed save, in seconds that never go back; a steady clock unless
    // set otherwise.
    void set_clock(long long (*seconds)()) { clock = seconds; }

    int run_update(const char* host, const char* root_path, const char* list_name);

    // 1 when a listed name may not be written: a leading "/", a ".." component, nothing
    // left after "." and empty components, or a protected name.
    int name_is_refused(const char* name) const;
    // 1 when a listed entry is taken: a name that is neither refused nor excluded, and an
    // entry the manifest can keep (see vtu_file_manifest::entry_reads_back).
    int entry_is_taken(const vtu_file_entry* entry) const;

    // 1 when the player's exclusion list names the file, written the same or otherwise
    // ("./a.ogg" and "a.ogg" are one file).
    int name_is_excluded(const char* name) const;

    int get_entries_loaded() const { return entries_loaded; }
    int get_entries_kept() const { return entries_kept; }
    int get_remote_records() const { return remote_records; }
    int get_files_skipped() const { return files_skipped; }
    int get_files_to_update() const { return files_to_update; }
    int get_files_updated() const { return files_updated; }
    int get_download_failures() const { return download_failures; }
    int get_replace_failures() const { return replace_failures; }
    double get_bytes_total() const { return bytes_total; }
    double get_bytes_updated() const { return bytes_updated; }
    const vtu_file_manifest& get_manifest() const { return manifest; }

private:
    int needs_update(const vtu_file_entry* remote);
    int download_files(const char* host, const char* root_path, const vtu_pointer_array& selected);
    int download_one_file(const char* host, const char* path);
    int temp_file_writeable() const;
    void overall_report();
    void timed_save();
    int save_manifest();
    void message(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void download_progress(void* user, int received, int expected);
    static void fetch_progress(void* user, int received, int expected);

    vtu_file_entry* exclusion_list;
    vtu_file_manifest manifest;
    char* temporary_file;
    char* destination;
    char* manifest_file_name;
    int manifest_dirty;
    long long last_save_check;
    int verbose;
    int pause_between_files;
    double current_file_bytes;
    void* user_data;
    vtu_file_progress_function file_progress_callback;
    vtu_overall_progress_function overall_progress_callback;
    vtu_message_function message_callback;
    vtu_filter_function filter_callback;
    int entries_loaded;
    int entries_kept;
    int remote_records;
    int files_skipped;
    int files_to_update;
    int files_updated;
    int download_failures;
    int replace_failures;
    double bytes_total;
    double bytes_finished;
    double progress_position;
    double bytes_updated;

    vtu_file_entry* protected_names;
    int manifest_save_failed;
    long long (*clock)();
};
