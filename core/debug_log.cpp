/*
 * Keeps one process-wide debug log, a descriptor written with a single write() per message,
 * together with the choice of a per-user configuration directory and a limiter for warnings that
 * repeat. Messages pass through debug_flag_log, which filters by switch, suppression mask and
 * debug level. They then reach kelv_client_debug_printf, which opens the log on first need,
 * formats into a fixed buffer, writes, and rotates the file once it passes the size limit. The log
 * state is one heap object reached through state(): its names lock serialises opening, closing,
 * renaming and rotation, while each write takes only the file's own io mutex. Repeated warnings
 * form a linked list under a mutex of their own, which kelv_flush_repeated_warnings walks to write
 * the counts held back.
 */
#include "core/debug_log.h"

#include "core/text_buffer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files.h"
#include "core/threads.h"

// Starts at 1, so category messages without the trace bit are written, while trace messages, which
// need level 3, are not until the level is raised.
std::atomic<int> kelv_debug_level(1);

namespace {

// Process-wide log state. Created on first use and never destroyed: the updater
// thread may still write while the program exits.
struct log_state
{
    kelv_signal_safe_logfile file;
    std::recursive_mutex names_lock; // open, close and name changes
    // Owned copy of the log path. Null means standard output when the log is opened, and
    // rotate_log leaves such a log alone.
    char* file_name = nullptr;
    // Owned base name that kelv_client_auto_open_debug_logfile turns into a path under /tmp/, but
    // only when no file_name is set.
    char* autoopen_name = nullptr;
    // Set when opening or rotation failed. While it is set, kelv_client_debug_printf and the
    // auto-open give up at once instead of retrying on every message. A successful open, a name
    // change or a close clears it.
    std::atomic<int> failed{0};
    // Master switch checked first by debug_flag_log, and set by debug_flags_enable and
    // debug_flags_disable.
    std::atomic<int> category_on{1};
    // Category bits that debug_flag_log removes from each message's mask before deciding whether
    // to write it.
    std::atomic<unsigned> suppression{0};
};

log_state& state()
{
    // A function-local static is initialised exactly once, even when several threads log for the
    // first time together.
    static log_state* s = new log_state;
    return *s;
}

// Owned copy set by kelv_client_set_up_config_directory; it stays null until a candidate passes.
char* config_directory = nullptr;
// Indentation of the resize trace, which grows by three columns per start and shrinks by three per
// end.
int resize_depth = 0;

// Recursion depth at which the log stops writing and reports the fact once.
const int recursion_limit = 25;

} // namespace

// ---------------------------------------------------------------------------
// kelv_signal_safe_logfile

void kelv_signal_safe_logfile::replace_descriptor(int fd)
{
    int old;
    {
        std::lock_guard<std::mutex> hold(io);
        old = descriptor.exchange(fd);
    }
    // The old descriptor is closed after the swap and outside io. A writer loads the descriptor
    // under io, so one that still holds the old value has finished before the exchange.
    if (old >= 0)
        ::close(old);
}

int kelv_signal_safe_logfile::open(const char* path)
{
    if (!path)
        return 0;
    // The new descriptor replaces the old one in a single step, so a writer on
    // another thread never finds the log closed in between.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    struct stat st;
    // O_APPEND adds to an existing file, so length restarts from that file's size. A failed open
    // or fstat counts as 0.
    length = (fd >= 0 && fstat(fd, &st) == 0) ? (long long)st.st_size : 0;
    replace_descriptor(fd);
    return fd >= 0;
}

int kelv_signal_safe_logfile::open_stdout()
{
    // Duplicates descriptor 1 with close-on-exec, so a later close shuts only the copy and leaves
    // standard output usable.
    int fd = fcntl(1, F_DUPFD_CLOEXEC, 0);
    length = 0;
    replace_descriptor(fd);
    return fd >= 0;
}

int kelv_signal_safe_logfile::truncate()
{
    std::lock_guard<std::mutex> hold(io);
    int fd = descriptor.load();
    // Fails when no descriptor is open or when ftruncate fails, and then length keeps its value.
    if (fd < 0 || ftruncate(fd, 0) != 0)
        return 0;
    length = 0;
    return 1;
}

void kelv_signal_safe_logfile::close()
{
    replace_descriptor(-1);
}

int kelv_signal_safe_logfile::write(const char* text)
{
    // This call counts as in progress from here to its end, whichever way it goes, so
    // that calls made meanwhile (a signal handler, the failure report below, another
    // thread) see it.
    int d = depth.fetch_add(1);
    int result = 0;
    // d counts the calls already in progress. The call that finds exactly 25 writes the notice,
    // while deeper calls write nothing and return 0.
    if (d == recursion_limit) {
        // Report straight to the descriptor: going through the log again would only
        // arrive here once more.
        static const char msg[] = "Error in kelv_signal_safe_logfile::write(), recursion limiter triggered.\n";
        std::lock_guard<std::mutex> hold(io);
        int fd = descriptor.load();
        // The notice goes out in one raw write under io, and length grows only when all of it was
        // written.
        if (fd >= 0 && ::write(fd, msg, sizeof msg - 1) == ssize_t(sizeof msg - 1))
            length += (long long)(sizeof msg - 1);
    } else if (d < recursion_limit) {
        if (!text)
            text = "(null)";
        size_t n = strlen(text);
        bool ok;
        {
            std::lock_guard<std::mutex> hold(io);
            int fd = descriptor.load();
            ok = fd >= 0 && ::write(fd, text, n) == ssize_t(n);
            if (ok)
                length += (long long)n;
        }
        // write_failed limits the report to one per run of failures: only the write that flips it
        // from 0 to 1 reports, and any success re-arms it. The report re-enters this function with
        // depth already raised.
        if (ok)
            write_failed = 0;
        else if (write_failed.exchange(1) == 0)
            debug_flag_log("Error in kelv_signal_safe_logfile::write(), write failed.", log_warning, module_logfile);
        result = ok ? 1 : 0;
    }
    // Every path reaches this decrement, the limiter paths included, so depth returns to the value
    // it had on entry.
    depth--;
    return result;
}

int kelv_signal_safe_logfile::write_int(int value)
{
    // Room for a sign, ten digits and the terminator.
    char buf[16];
    int pos = 0;
    // Digits of the magnitude, taken remainder by remainder so that the most
    // negative int prints correctly.
    char digits[12];
    int nd = 0;
    int v = value;
    do {
        // Example: value -123 gives remainders -3, -2 and -1, stored as '3', '2', '1', and printed
        // reversed after '-' as "-123". The do-while still stores one digit for 0.
        int r = v % 10;
        digits[nd++] = char('0' + (r < 0 ? -r : r));
        v /= 10;
    } while (v != 0);
    if (value < 0)
        buf[pos++] = '-';
    while (nd > 0)
        buf[pos++] = digits[--nd];
    buf[pos] = 0;
    return write(buf);
}

// ---------------------------------------------------------------------------
// Configuration directory

namespace {

// The shared "/tmp/" candidate is ours only when it is a real directory that
// belongs to this user and that nobody else can enter.
bool private_directory(const char* path)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return false;
    // lstat does not follow a symbolic link, so a link at the path never counts as a directory. A
    // zero result for mode & 077 means no group or other permission bits are set.
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool try_candidate(const kelv_text_buffer& path, bool shared_parent)
{
    if (shared_parent) {
        struct stat st;
        // Only a path that already exists and fails the test is refused before creation. A missing
        // path is created first and then tested at the return.
        if (lstat(path.c_str(), &st) == 0 && !private_directory(path.c_str())) {
            kelv_text_buffer msg("Checking config directory: ");
            msg.append(path.c_str()).append(" [FAIL]");
            debug_flag_log(msg.c_str(), log_trace, module_config_dir);
            return false;
        }
    }
    if (!kelv_client_check_config_directory(path.c_str()))
        return false;
    // For the shared parent the test is repeated after creation, so the candidate counts only if
    // the directory now found there passes it.
    return !shared_parent || private_directory(path.c_str());
}

} // namespace

int kelv_client_check_config_directory(const char* path)
{
    // Nonzero means kelv_create_and_check_writeable_directory accepted the path with mode 0700. A
    // trace line records the outcome either way.
    int ok = kelv_create_and_check_writeable_directory(path, 0700, nullptr);
    kelv_text_buffer msg("Checking config directory: ");
    msg.append(path);
    if (!ok)
        msg.append(" [FAIL]");
    debug_flag_log(msg.c_str(), log_trace, module_config_dir);
    return ok;
}

int kelv_client_set_up_config_directory(const char* base_name)
{
    if (!base_name)
        return 0;
    // A second call is logged but not refused. It goes on and replaces the directory if a
    // candidate passes.
    if (config_directory) {
        debug_flag_log("Error in kelv_client_set_up_config_directory(), attempt to change config directory path after "
                       "initial configuration.",
                       log_error, module_config_dir);
        kelv_text_buffer msg("Old path '");
        msg.append(config_directory).append("', new base name '").append(base_name).append("'");
        debug_flag_log(msg.c_str(), log_trace, module_config_dir);
    }
    const char* home = getenv("HOME");
    if (!home) {
        debug_flag_log("Error in kelv_client_set_up_config_directory(), unable to fetch home directory - please set "
                       "HOME environment variable and restart.",
                       log_error, module_config_dir);
        return 0;
    }
    // Tried in order: a hidden directory in HOME, a hidden one in the working directory, one under
    // /tmp/ that must be private, then the bare name. Example: base name "app" with HOME=/home/u
    // tries "/home/u/.app" first.
    kelv_text_buffer candidates[4];
    candidates[0].append(home).append("/.").append(base_name);
    candidates[1].append(".").append(base_name);
    candidates[2].append("/tmp/").append(base_name);
    candidates[3].append(base_name);
    int chosen = -1;
    // The loop stops at the first candidate that passes, so later candidates are neither created
    // nor checked.
    for (int i = 0; i < 4 && chosen < 0; i++)
        if (try_candidate(candidates[i], i == 2))
            chosen = i;
    if (chosen < 0) {
        debug_flag_log("kelv_client_set_up_config_directory() - Giving up.  Cannot create config directory.",
                       log_gave_up, module_config_dir);
        return 0;
    }
    // The earlier path, if any, is freed only once a new one has been found.
    free_and_null(&config_directory);
    config_directory = safe_strdup(candidates[chosen].c_str());
    kelv_text_buffer msg("kelv_client_set_up_config_directory() - got final config directory '");
    msg.append(config_directory).append("'");
    debug_flag_log(msg.c_str(), log_trace, module_config_dir);
    return 1;
}

const char* kelv_client_get_config_directory()
{
    return config_directory;
}

int kelv_client_cd_to_config_directory()
{
    if (!config_directory)
        return 0;
    if (chdir(config_directory) == 0)
        return 1;
    // chdir set errno. Only three values are logged; any other failure returns 0 without a
    // message.
    switch (errno) {
    case EACCES:
        debug_flag_log("Error in kelv_client_cd_to_config_directory(), failed due to access permissions.", log_error,
                       module_config_dir);
        break;
    case ENOTDIR:
        debug_flag_log("Error in kelv_client_cd_to_config_directory(), target path is not a directory.", log_error,
                       module_config_dir);
        break;
    case ENOENT:
        debug_flag_log("Error in kelv_client_cd_to_config_directory(), target path does not exist.", log_error,
                       module_config_dir);
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Debug log

namespace {

// Moves a log that grew past the limit aside and begins the file afresh, so that
// nothing a server sends can fill the disk through the log.
void rotate_log()
{
    log_state& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.names_lock);
    // Another thread may have done it already; a log on standard output stays.
    if (!s.file_name || s.file.size() <= kelv_debug_log_size_limit)
        return;
    // Example: "logs/run.txt" is moved to "logs/run.old.txt", replacing any earlier file of that
    // name.
    std::string old_name = kelv_client_get_old_debug_logfile_name(s.file_name);
    char line[600];
    // First choice: rename the file and open the same name again, which starts an empty file with
    // length 0.
    if (rename(s.file_name, old_name.c_str()) == 0 && s.file.open(s.file_name)) {
        // %.500s caps the path, so the notice fits the 600-byte line.
        snprintf(line, sizeof line, "Log file passed %d MB: the earlier log was moved to '%.500s'.\n",
                 kelv_debug_log_size_limit / (1024 * 1024), old_name.c_str());
    } else if (s.file.is_open() && s.file.truncate()) {
        // Reached when the rename or the reopen failed and a descriptor is still open: that file
        // is emptied in place.
        snprintf(line, sizeof line, "Log file passed %d MB and could not be moved to '%.500s': the earlier log was "
                 "dropped.\n", kelv_debug_log_size_limit / (1024 * 1024), old_name.c_str());
    } else {
        // Neither moved nor emptied: stop writing rather than grow without end.
        s.file.close();
        s.failed = 1;
        return;
    }
    // The notice becomes the first line of the new or emptied file. It goes through file.write
    // directly, so it does not come back into rotation.
    s.file.write(line);
}

} // namespace

std::string kelv_client_get_old_debug_logfile_name(const char* path)
{
    // A null path counts as empty, which gives ".old".
    std::string name(path ? path : "");
    size_t slash = name.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // A dot inside a directory part or at the start of the base name is not an extension. For
    // example, "/a.b/log" gives "/a.b/log.old" and ".log" gives ".log.old".
    if (dot == std::string::npos || dot <= base)
        return name + ".old";
    return name.substr(0, dot) + ".old" + name.substr(dot);
}

void kelv_client_debug_printf(const char* format, ...)
{
    log_state& s = state();
    // The failed flag stops an unopenable log from being retried on every message.
    if (!s.file.is_open()) {
        if (s.failed)
            return;
        kelv_client_auto_open_debug_logfile();
        if (s.failed || !s.file.is_open())
            return;
    }
    char buf[10240];
    va_list ap;
    va_start(ap, format);
    // Output longer than the buffer is cut to 10239 bytes plus the terminator.
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    s.file.write(buf);
    // The size is checked after the write, so the file can end one message past the limit.
    // rotate_log checks the size again under the names lock, so only one thread rotates.
    if (s.file.size() > kelv_debug_log_size_limit)
        rotate_log();
}

namespace {

void open_log_locked();

void set_name(char** slot, const char* name, const char* refusal)
{
    log_state& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.names_lock);
    // Names may change only while the log is closed; otherwise the request is logged and ignored.
    if (s.file.is_open()) {
        debug_flag_log(refusal, log_error, module_log_control);
        return;
    }
    // Both names are cleared, so setting one name drops the other. Clearing failed lets the next
    // message try to open again.
    free_and_null(&s.file_name);
    free_and_null(&s.autoopen_name);
    s.failed = 0;
    *slot = safe_strdup(name);
}

} // namespace

void kelv_client_set_debug_logfile_name(const char* path)
{
    set_name(&state().file_name, path, "Error in kelv_client_set_debug_logfile_name(), logfile already open.");
}

void kelv_client_set_autoopen_debug_logfile_name(const char* name)
{
    set_name(&state().autoopen_name, name,
             "Error in kelv_client_set_autoopen_debug_logfile_name(), logfile already open.");
}

int kelv_client_open_debug_logfile(const char* path)
{
    log_state& s = state();
    {
        std::lock_guard<std::recursive_mutex> hold(s.names_lock);
        // The path is copied before the old name is freed, so passing the current file_name itself
        // stays valid.
        char* copy = safe_strdup(path);
        free_and_null(&s.file_name);
        s.file_name = copy;
        // Unlike kelv_client_try_open_debug_logfile, this does not refuse an open log: open()
        // simply replaces the descriptor.
        open_log_locked();
    }
    return s.failed ? 0 : 1;
}

int kelv_client_open_tmp_debug_logfile(const char* name)
{
    if (!name)
        return kelv_client_open_debug_logfile(nullptr);
    kelv_text_buffer path("/tmp/");
    path.append(name);
    return kelv_client_open_debug_logfile(path.c_str());
}

void kelv_client_try_open_debug_logfile()
{
    log_state& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.names_lock);
    if (s.file.is_open()) {
        debug_flag_log("Error in kelv_client_try_open_debug_logfile(), logfile already open.", log_error,
                       module_log_control);
        return;
    }
    open_log_locked();
}

namespace {

// Opens the named file (or standard output), replacing any open log; the caller
// holds the names lock.
void open_log_locked()
{
    log_state& s = state();
    if (s.file_name) {
        kelv_text_buffer msg;
        if (s.file.open(s.file_name)) {
            s.failed = 0;
            msg.append("kelv_client_try_open_debug_logfile() opened logfile '");
        } else {
            s.failed = 1;
            msg.append("kelv_client_try_open_debug_logfile() failed to open logfile '");
        }
        msg.append(s.file_name).append("'");
        debug_flag_log(msg.c_str(), log_trace, module_log_control);
    } else if (s.file.open_stdout()) {
        s.failed = 0;
        debug_flag_log("kelv_client_try_open_debug_logfile() - using STDOUT.", log_trace, module_log_control);
    } else {
        s.failed = 1;
        debug_flag_log("kelv_client_try_open_debug_logfile() - unable to use STDOUT for log data.", log_trace,
                       module_log_control);
    }
}

} // namespace

void kelv_client_auto_open_debug_logfile()
{
    log_state& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.names_lock);
    if (s.file.is_open() || s.failed)
        return;
    // An explicit file name wins. The auto-open name only builds a path under /tmp/ when none is
    // set.
    if (!s.file_name && s.autoopen_name) {
        kelv_text_buffer path("/tmp/");
        path.append(s.autoopen_name);
        s.file_name = safe_strdup(path.c_str());
    }
    // The names lock is recursive, so the nested call can take it again on this thread.
    kelv_client_try_open_debug_logfile();
}

void kelv_client_debug_logfile_close()
{
    log_state& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.names_lock);
    // Closing a log that is not open is reported, but both names and the failed flag are still
    // cleared.
    if (!s.file.is_open())
        debug_flag_log("Error in kelv_client_debug_logfile_close(), no logfile open.", log_error, module_log_control);
    s.file.close();
    free_and_null(&s.file_name);
    free_and_null(&s.autoopen_name);
    s.failed = 0;
}

int kelv_client_is_debug_logfile_open()
{
    return state().file.is_open() ? 1 : 0;
}

const char* kelv_client_get_debug_logfile_name()
{
    // Asking for the name or the failure flag first attempts the automatic open, so the answer
    // reflects the log a message would use.
    kelv_client_auto_open_debug_logfile();
    return state().file_name;
}

int kelv_client_debug_logfile_failed()
{
    kelv_client_auto_open_debug_logfile();
    return state().failed;
}

int kelv_client_debug_logfile_failed_alt()
{
    return kelv_client_debug_logfile_failed();
}

const char* kelv_client_get_autoopen_debug_logfile_name()
{
    return state().autoopen_name;
}

kelv_signal_safe_logfile* kelv_client_get_debug_logfile()
{
    return &state().file;
}

// ---------------------------------------------------------------------------
// Category log

void debug_flag_log(const char* text, unsigned mask, int module)
{
    (void)module;
    log_state& s = state();
    if (!s.category_on)
        return;
    // Example: mask log_warning|log_trace with suppression log_trace leaves log_warning alone,
    // which needs only level 1.
    unsigned active = mask & ~s.suppression.load();
    if (active == 0)
        return;
    // Any remaining trace bit raises the needed level to 3, even when other bits are also set.
    int needed = (active & log_trace) ? 3 : 1;
    if (kelv_debug_level < needed)
        return;
    // Passing the text as a "%s" argument writes percent signs in it as they are, and a newline
    // ends each message.
    kelv_client_debug_printf("%s\n", text ? text : "(null)");
}

void debug_flag_log3(const char* start, const char* text, const char* end, unsigned mask, int module)
{
    kelv_text_buffer message(start);
    message.append(text ? text : "").append(end ? end : "");
    debug_flag_log(message.c_str(), mask, module);
}

void debug_flags_enable()
{
    state().category_on = 1;
}

void debug_flags_disable()
{
    state().category_on = 0;
}

void debug_flags_set_suppression_mask(unsigned mask)
{
    state().suppression = mask;
}

void debug_flag_dump(const char* bytes, int count)
{
    if (!bytes)
        return;
    for (int i = 0; i < count; i++) {
        unsigned char c = (unsigned char)bytes[i];
        // Newlines and printable ASCII pass through; every other byte is shown as '.'.
        char shown = (c == '\n' || (c >= ' ' && c <= '~')) ? char(c) : '.';
        if (kelv_debug_level >= 2)
            kelv_client_debug_printf("%c", shown);
    }
    fflush(nullptr);
}

void resize_debug_function(const char* label, int is_end, int width, int height)
{
    fflush(nullptr);
    if (!is_end) {
        // %*s pads with resize_depth spaces before the label.
        printf("%*s%s - start %4d, %4d\n", resize_depth, "", label ? label : "(null)", width, height);
        resize_depth += 3;
    } else {
        resize_depth -= 3;
        printf("%*s%s - end   %4d, %4d\n", resize_depth < 0 ? 0 : resize_depth, "", label ? label : "(null)", width,
               height);
    }
    if (resize_depth < 0)
        printf("Error in resize_debug_function(), negative depth %d?\n", resize_depth);
    fflush(nullptr);
}

namespace {

std::mutex& repeated_warnings_lock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

kelv_repeated_warning*& repeated_warnings()
{
    static kelv_repeated_warning* first = nullptr;
    return first;
}

// One second in microseconds: the window during which repeats are only counted.
const long long repeat_window_us = 1000000;

} // namespace

// Each object pushes itself onto the front of the global list under its lock. Nothing in this file
// unlinks it.
kelv_repeated_warning::kelv_repeated_warning(const char* what_text) : what(what_text ? what_text : "")
{
    std::lock_guard<std::mutex> guard(repeated_warnings_lock());
    next_warning = repeated_warnings();
    repeated_warnings() = this;
}

void kelv_repeated_warning::write_count_locked()
{
    // Example: count 1 writes "(1 more time)" and count 3 writes "(3 more times)". The count is
    // reset to 0 in every case.
    if (count > 0)
        kelv_client_debug_printf("%s (%d more time%s)\n", what, count, count == 1 ? "" : "s");
    count = 0;
}

bool kelv_repeated_warning::occur()
{
    std::lock_guard<std::mutex> guard(repeated_warnings_lock());
    long long now = kelv_monotonic_useconds();
    // A window_start of -1 means no window is open, so the first occurrence, and the first after a
    // forced flush, is written.
    if (window_start >= 0 && now - window_start < repeat_window_us) {
        count++;
        return false;
    }
    // Any count held from the previous window is written before this occurrence, which opens a new
    // window.
    write_count_locked();
    window_start = now;
    return true;
}

void kelv_repeated_warning::flush(bool force)
{
    std::lock_guard<std::mutex> guard(repeated_warnings_lock());
    // Without force, the count waits until a full second has passed since the window started.
    if (count > 0 && (force || kelv_monotonic_useconds() - window_start >= repeat_window_us))
        write_count_locked();
}

int kelv_repeated_warning::held() const
{
    std::lock_guard<std::mutex> guard(repeated_warnings_lock());
    return count;
}

void kelv_flush_repeated_warnings(bool force)
{
    std::lock_guard<std::mutex> guard(repeated_warnings_lock());
    // One clock reading serves the whole walk, so every warning is judged against the same moment.
    long long now = kelv_monotonic_useconds();
    for (kelv_repeated_warning* w = repeated_warnings(); w; w = w->next_warning)
    {
        if (w->count > 0 && (force || now - w->window_start >= repeat_window_us))
            w->write_count_locked();
        // Forced: every warning begins afresh (a new log, or a test that wants a clean start).
        if (force)
            w->window_start = -1;
    }
}
