// The debug log and the per-user configuration directory.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

// Category bits for debug_flag_log.
enum
{
    log_alloc = 1,
    log_warning = 2,
    log_error = 4,
    log_notice = 8,
    log_gave_up = 16,
    log_bad_stored_data = 32,
    log_malformed = 64,
    log_connection = 128,
    log_trace = 256
};

// Module numbers carried with each category message.
enum
{
    module_util = 1,
    module_socket = 2,
    module_http = 3,
    module_tls = 5,
    module_xml = 6,
    module_threads = 7,
    module_ogg = 8,
    module_bulk_alloc = 9,
    module_logfile = 10,
    module_downloader = 11,
    module_update = 12,
    module_log_control = 70,
    module_config_dir = 71
};

// The global debug level 0..3; callers gate their messages on it.
extern std::atomic<int> kelv_debug_level;

// The debug log file is kept below about this size: once a message takes it past the
// limit it is moved aside (see kelv_client_get_old_debug_logfile_name) and begun afresh.
enum { kelv_debug_log_size_limit = 16 * 1024 * 1024 };

// Log descriptor written with one write() per message; safe from any thread.
class kelv_signal_safe_logfile
{
public:
    kelv_signal_safe_logfile() : descriptor(-1), depth(0), write_failed(0), length(0) {}
    kelv_signal_safe_logfile(const kelv_signal_safe_logfile&) = delete;
    kelv_signal_safe_logfile& operator=(const kelv_signal_safe_logfile&) = delete;
    int open(const char* path);
    int open_stdout();
    void close();
    bool is_open() const { return descriptor.load() >= 0; }
    int write(const char* text);
    int write_int(int value);
    // Bytes in the file: its size when opened plus everything written since.
    long long size() const { return length.load(); }
    // Empties the open file; 1 on success.
    int truncate();
    // Write calls in progress on this object, on any thread.
    int calls_in_progress() const { return depth.load(); }

private:
    void replace_descriptor(int fd);

    // Held around each write and each change of descriptor, never while a
    // failure is reported through the log again.
    std::mutex io;
    std::atomic<int> descriptor;
    std::atomic<int> depth;
    std::atomic<int> write_failed;
    std::atomic<long long> length;
};

// Configuration directory.
int kelv_client_set_up_config_directory(const char* base_name);
const char* kelv_client_get_config_directory();
int kelv_client_check_config_directory(const char* path);
int kelv_client_cd_to_config_directory();

// Debug log.
void kelv_client_debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void kelv_client_set_debug_logfile_name(const char* path);
void kelv_client_set_autoopen_debug_logfile_name(const char* name);
int kelv_client_open_debug_logfile(const char* path);
int kelv_client_open_tmp_debug_logfile(const char* name);
void kelv_client_try_open_debug_logfile();
void kelv_client_auto_open_debug_logfile();
void kelv_client_debug_logfile_close();
int kelv_client_is_debug_logfile_open();
const char* kelv_client_get_debug_logfile_name();
int kelv_client_debug_logfile_failed();
int kelv_client_debug_logfile_failed_alt();
const char* kelv_client_get_autoopen_debug_logfile_name();
// Where a log file that passed the size limit is moved: "tessel_log.txt" goes to
// "tessel_log.old.txt", a name without an extension gets ".old" added.
std::string kelv_client_get_old_debug_logfile_name(const char* path);
kelv_signal_safe_logfile* kelv_client_get_debug_logfile();

// A warning that text from outside can repeat at will (a stray semicolon, an unknown tag,
// an escape the display does not know).  The first occurrence is written; the ones in the
// second after it are only counted, and the count is written as one line once that second
// is over: by the next occurrence, or by kelv_flush_repeated_warnings, which the end of
// every read, the game session's share of each tick and the program's exit call.  So junk
// makes a few lines a second, never a line for each stray item.  Objects of this class
// live as long as the program (static ones).
class kelv_repeated_warning
{
public:
    // what: the warning as its count line names it, e.g. "Warning in x(), semicolon found?"
    explicit kelv_repeated_warning(const char* what);
    kelv_repeated_warning(const kelv_repeated_warning&) = delete;
    kelv_repeated_warning& operator=(const kelv_repeated_warning&) = delete;
    // True when this occurrence is to be written now; otherwise it has been counted.
    bool occur();
    // Writes the count of the occurrences not written once their second is over; with
    // force, at once.
    void flush(bool force = false);
    // Occurrences counted and not yet written.
    int held() const;

private:
    void write_count_locked();

    const char* what;
    long long window_start = -1; // microseconds, monotonic
    int count = 0;
    kelv_repeated_warning* next_warning;
    friend void kelv_flush_repeated_warnings(bool force);
};
// Writes the counts of every repeated warning whose second is over; with force, all of
// them, and the next occurrence of each is written again.
void kelv_flush_repeated_warnings(bool force = false);

// Category log of the in-house library.
void debug_flag_log(const char* text, unsigned mask, int module);
// The same for a message made of a fixed start, an outside text (NULL counts as empty)
// and a fixed end.
void debug_flag_log3(const char* start, const char* text, const char* end, unsigned mask, int module);
void debug_flags_enable();
void debug_flags_disable();
void debug_flags_set_suppression_mask(unsigned mask);
void debug_flag_dump(const char* bytes, int count);

// Layout trace on standard output, for debugging window sizes.
void resize_debug_function(const char* label, int is_end, int width, int height);
