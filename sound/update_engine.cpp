/*
 * Implements the remote list fetcher and the updater that mirrors a folder from a web host. fetch
 * downloads the list over HTTP, streams each received chunk through zlib inflate, splits the
 * output into lines and parses each into a vtu_file_entry appended to a linked list. run_update
 * needs set_destination, set_temp_file and load_current_manifest to have stored their paths first.
 * It then fetches the list and keeps entries that are not refused or excluded, differ from the
 * manifest and pass the optional filter. download_files fetches each kept entry into the one
 * temporary file, checks its size, renames it into place and records it in the manifest. The
 * manifest is saved at most every save_interval_seconds during the run and once at the end.
 */
#include "sound/update_engine.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/debug_log.h"
#include "core/files.h"
#include "core/threads.h"
#include "net/http_downloader.h"

namespace
{
// Both the list and every file are fetched over plain HTTP on this port.
const int web_port = 80;

void update_log(const char* text, unsigned mask)
{
    debug_flag_log(text, mask, module_update);
}

void update_log3(const char* start, const char* text, const char* end, unsigned mask)
{
    debug_flag_log3(start, text, end, mask, module_update);
}

// Seconds on a clock that a change of the wall clock cannot move back.
long long now_seconds()
{
    // Integer division truncates, so 2,500,000 microseconds reads as 2 seconds.
    return static_cast<long long>(kelv_monotonic_useconds() / 1000000);
}

// The path with "." and empty components dropped; false for a leading "/" or any "..".
bool normalise_name(const char* name, kelv_text_buffer& out)
{
    // Examples: "./sub//a.ogg" gives "sub/a.ogg". "a/../b" and "/a" give false. "." or "//" leave
    // nothing behind and also give false.
    out.clear();
    if (!name || name[0] == '/')
        return false;
    const char* p = name;
    while (*p)
    {
        const char* start = p;
        while (*p && *p != '/')
            p++;
        size_t length = p - start;
        if (length == 2 && start[0] == '.' && start[1] == '.')
            return false;
        // Empty components (from "//" or a trailing "/") and "." are dropped; any other component,
        // "..." included, is kept.
        if (length != 0 && !(length == 1 && start[0] == '.'))
        {
            if (!out.is_empty())
                out.append_char('/');
            for (size_t i = 0; i < length; i++)
                out.append_char(start[i]);
        }
        if (*p == '/')
            p++;
    }
    // A full buffer may have cut the name, so such a name is refused rather than compared.
    return !out.is_empty() && !out.is_full();
}
}  // namespace

// ---------------------------------------------------------------------------
// The remote list

http_fetch_remote_manifest_data::http_fetch_remote_manifest_data()
    : head(nullptr), tail(&head), count(0), user_data(nullptr), progress(nullptr), output(nullptr), inflated_bytes(0),
      stream_ended(0)
{
    // zlib reads zalloc, zfree and opaque in inflateInit2; zeroing sets them to null, which
    // selects zlib's default allocator.
    std::memset(&stream, 0, sizeof stream);
}

http_fetch_remote_manifest_data::~http_fetch_remote_manifest_data()
{
    free_entries();
    std::free(output);
}

void http_fetch_remote_manifest_data::set_progress_function(vtu_file_progress_function fn, void* data)
{
    progress = fn;
    user_data = data;
}

void http_fetch_remote_manifest_data::free_entries()
{
    vtu_free_file_entry_list(&head);
    // Pointing tail back at head lets end_line append to the now empty list.
    tail = &head;
    count = 0;
}

int http_fetch_remote_manifest_data::fetch(const char* host, const char* path)
{
    free_entries();
    line.clear();
    inflated_bytes = 0;
    stream_ended = 0;
    // The output buffer is allocated once, reused by later fetches and freed by the destructor.
    if (!output)
        output = static_cast<unsigned char*>(std::malloc(output_buffer_size));
    if (!output || !host || !path)
        return -1;
    std::memset(&stream, 0, sizeof stream);
    // windowBits 47 is zlib's 15 plus 32, which detects a zlib or gzip header automatically.
    if (inflateInit2(&stream, 47) != Z_OK)
    {
        update_log("Error in http_fetch_remote_manifest_data::fetch(), unable to start inflating.", log_error);
        return -1;
    }

    int ok;
    {
        // Scoped so the downloader is destroyed before inflateEnd and the checks below.
        kelv_http_downloader downloader;
        // A host that does not resolve must not fall through to a connection to this
        // machine.
        if (!downloader.set_connection(host, web_port, 0))
        {
            update_log3("Error in http_fetch_remote_manifest_data::fetch(), unable to resolve host '", host, "'.",
                        log_connection);
            ok = 0;
        }
        else
        {
            downloader.set_data_callback(download_data_callback, this);
            downloader.set_progress_callback(download_progress, this);
            ok = downloader.download(host, path);
        }
    }
    // Runs on every path once inflateInit2 has succeeded, so the stream's memory is released after
    // failures too.
    inflateEnd(&stream);

    // A download that completes without the compressed end marker is a cut-off list; its partial
    // entries are not used.
    if (ok && !stream_ended)
    {
        update_log("Error in http_fetch_remote_manifest_data::fetch(), the compressed list ended early.", log_warning);
        ok = 0;
    }
    // The last line needs no line feed of its own.
    if (ok && !line.is_empty())
        ok = end_line();
    // On any failure the list is emptied, so a caller that gets -1 never sees a partial list.
    if (!ok)
    {
        free_entries();
        return -1;
    }
    return count;
}

int http_fetch_remote_manifest_data::download_data_callback(void* user, const char* bytes, int length)
{
    http_fetch_remote_manifest_data* self = static_cast<http_fetch_remote_manifest_data*>(user);
    // Whatever follows the end of the compressed stream is not part of the list.
    if (self->stream_ended || length <= 0)
        return 1;
    self->stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    self->stream.avail_in = static_cast<uInt>(length);
    for (;;)
    {
        self->stream.next_out = self->output;
        self->stream.avail_out = output_buffer_size;
        // Each pass drains up to output_buffer_size bytes from the current chunk. Z_OK loops again
        // in case more output is pending; Z_BUF_ERROR means no progress was possible, so this
        // chunk is used up.
        int rc = inflate(&self->stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        {
            update_log("Error in http_fetch_remote_manifest_data::download_data_callback(), ZLip inflate failed?",
                       log_warning);
            return 0;
        }
        int produced = output_buffer_size - static_cast<int>(self->stream.avail_out);
        if (produced > 0)
        {
            self->inflated_bytes += produced;
            // The count covers the whole stream, so the limit holds however the data is split into
            // chunks.
            if (self->inflated_bytes > max_inflated_bytes)
            {
                update_log("Error in http_fetch_remote_manifest_data::download_data_callback(), the list inflates to "
                           "more than 16 MB, refusing it.",
                           log_warning);
                return 0;
            }
            // A parse failure has already emptied the list; returning 0 passes the failure back to
            // the downloader.
            if (!self->split_lines(self->output, produced))
                return 0;
        }
        if (rc == Z_STREAM_END)
        {
            self->stream_ended = 1;
            return 1;
        }
        if (rc == Z_BUF_ERROR)
            return 1;
    }
}

void http_fetch_remote_manifest_data::download_progress(void* user, int received, int expected)
{
    http_fetch_remote_manifest_data* self = static_cast<http_fetch_remote_manifest_data*>(user);
    if (self->progress)
        self->progress(self->user_data, received, expected);
}

int http_fetch_remote_manifest_data::split_lines(const unsigned char* bytes, int length)
{
    for (int i = 0; i < length; i++)
    {
        char c = static_cast<char>(bytes[i]);
        if (c == '\n')
        {
            if (!end_line())
                return 0;
            continue;
        }
        // A NUL would end the name early and a line longer than the buffer would be cut:
        // either way the name would be another one than the list says.
        if (c == 0 || line.length() >= kelv_text_buffer::max_length)
        {
            update_log(c == 0 ? "Error in http_fetch_remote_manifest_data::split_lines(), NUL byte in the list."
                              : "Error in http_fetch_remote_manifest_data::split_lines(), line too long in the list.",
                       log_malformed);
            free_entries();
            return 0;
        }
        line.append_char(c);
    }
    return 1;
}

int http_fetch_remote_manifest_data::end_line()
{
    vtu_file_entry* entry = nullptr;
    // A single line that fails to parse drops the whole list. A line that parses but yields no
    // entry adds nothing and is not counted.
    int ok = vtu_file_manifest::parse_line("downloaded data", line.c_str(), &entry);
    line.clear();
    if (!ok)
    {
        free_entries();
        return 0;
    }
    if (entry)
    {
        *tail = entry;
        // Appending through tail keeps the list in file order at constant cost per line.
        tail = &entry->next;
        count++;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The updater

vtu_file_updater::vtu_file_updater()
    : exclusion_list(nullptr), temporary_file(nullptr), destination(nullptr), manifest_file_name(nullptr),
      manifest_dirty(0), last_save_check(0), verbose(0), pause_between_files(0), current_file_bytes(0),
      user_data(nullptr), file_progress_callback(nullptr), overall_progress_callback(nullptr),
      message_callback(nullptr), filter_callback(nullptr), entries_loaded(0), entries_kept(0), remote_records(0),
      files_skipped(0), files_to_update(0), files_updated(0), download_failures(0), replace_failures(0),
      bytes_total(0), bytes_finished(0), progress_position(0), bytes_updated(0), protected_names(nullptr),
      manifest_save_failed(0), clock(now_seconds)
{
}

vtu_file_updater::~vtu_file_updater()
{
    free_and_null(&temporary_file);
    free_and_null(&destination);
    free_and_null(&manifest_file_name);
    free_exclude_list(&exclusion_list);
    vtu_free_file_entry_list(&protected_names);
}

void vtu_file_updater::message(const char* format, ...)
{
    // Nothing is formatted when no callback is set. Text longer than kelv_text_buffer::capacity is
    // cut by vsnprintf.
    if (!message_callback)
        return;
    char text[kelv_text_buffer::capacity];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    message_callback(user_data, text);
}

int vtu_file_updater::set_destination(const char* path)
{
    // The old destination is freed only after the new one passes the check, so a failed call keeps
    // the previous setting.
    if (!path || !kelv_create_and_check_writeable_directory(path, 0700, nullptr))
        return 0;
    free_and_null(&destination);
    destination = safe_strdup(path);
    return destination != nullptr;
}

int vtu_file_updater::set_temp_file(const char* path)
{
    if (!path || !kelv_recursive_mkdir(path, 0700, nullptr))
        return 0;
    // Opening with "wb" creates or empties the file, which shows it can be written before any
    // download starts.
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return 0;
    std::fclose(f);
    free_and_null(&temporary_file);
    temporary_file = safe_strdup(path);
    return temporary_file != nullptr;
}

int vtu_file_updater::load_current_manifest(const char* path)
{
    if (!path)
        return 0;
    // Kept even when loading fails, so that a new manifest can be saved there.
    free_and_null(&manifest_file_name);
    manifest_file_name = safe_strdup(path);
    int loaded = manifest.load_file(path);
    if (loaded < 0)
    {
        // The entries read before a damaged line stay; drop those whose file is gone, so
        // that a file the user deleted is fetched again.
        entries_kept = manifest.prune_missing_files(destination ? destination : "");
        // entries_loaded stays 0 here. Returning 0 lets the caller log that a new manifest will be
        // made.
        return 0;
    }
    if (verbose)
        message("Loaded %d entries from current manifest file '%s'.", loaded, path);
    entries_loaded = loaded;
    // Entries whose file is gone are dropped, so needs_update sees those files as missing and
    // fetches them again.
    entries_kept = manifest.prune_missing_files(destination ? destination : "");
    if (entries_kept < loaded && verbose)
        message("Some files were deleted.  Only %d entries remain.", entries_kept);
    return 1;
}

int vtu_file_updater::load_exclude_manifest(const char* path)
{
    int count = read_exclude_file(&exclusion_list, path);
    if (count < 0)
        return 0;
    if (verbose)
        message("Loaded %d entries from current exclude manifest file '%s'.", count, path);
    return 1;
}

void vtu_file_updater::add_protected_name(const char* name)
{
    // The entry holds only a name. New names go to the front of the list, and the checks do not
    // depend on order.
    vtu_file_entry* entry = vtu_new_file_entry(name, nullptr, 0);
    if (!entry)
        return;
    entry->next = protected_names;
    protected_names = entry;
}

int vtu_file_updater::name_is_refused(const char* name) const
{
    kelv_text_buffer path;
    if (!normalise_name(name, path))
        return 1;
    const char* text = path.c_str();
    for (const vtu_file_entry* p = protected_names; p; p = p->next)
    {
        size_t length = std::strlen(p->name);
        // An empty protected name is skipped.
        if (length == 0)
            continue;
        if (p->name[length - 1] == '/')
        {
            // The folder itself or anything below it.
            if (std::strncmp(text, p->name, length - 1) == 0 && (text[length - 1] == 0 || text[length - 1] == '/'))
                return 1;
        }
        else if (std::strcmp(text, p->name) == 0)
            return 1;
    }
    return 0;
}

int vtu_file_updater::entry_is_taken(const vtu_file_entry* entry) const
{
    // A name with a CR inside, or one longer than a manifest line, would be saved and then
    // read back as another name (or break the load): it would be fetched again every run.
    return entry && !name_is_refused(entry->name) && !name_is_excluded(entry->name) &&
           vtu_file_manifest::entry_reads_back(entry);
}

int vtu_file_updater::name_is_excluded(const char* name) const
{
    // A stack entry with only the name set, so is_excluded can compare it like a listed entry.
    vtu_file_entry probe = {const_cast<char*>(name), nullptr, 0, nullptr};
    if (is_excluded(exclusion_list, &probe))
        return 1;
    // "./a.ogg" or "sub//a.ogg" in the list is the same file as "a.ogg" or "sub/a.ogg" in
    // the player's exclusion list.
    kelv_text_buffer wanted;
    // From entry_is_taken, a name that cannot be normalised has already been refused before this
    // point.
    if (!normalise_name(name, wanted))
        return 0;
    for (const vtu_file_entry* e = exclusion_list; e; e = e->next)
    {
        kelv_text_buffer excluded;
        if (normalise_name(e->name, excluded) && std::strcmp(excluded.c_str(), wanted.c_str()) == 0)
            return 1;
    }
    return 0;
}

int vtu_file_updater::needs_update(const vtu_file_entry* remote)
{
    const vtu_file_entry* local = manifest.find(remote->name);
    if (!local)
    {
        if (verbose)
            message("File '%s' missing, should update.", remote->name);
        return 1;
    }
    // A missing hash on either side counts as an empty one. Two entries of equal size that both
    // lack a hash therefore match.
    if (local->size == remote->size && std::strcmp(local->hash ? local->hash : "", remote->hash ? remote->hash : "") == 0)
        return 0;
    if (verbose)
    {
        message("Expected %8d, %s", remote->size, remote->hash);
        message("Previous %8d, %s - file '%s'", local->size, local->hash ? local->hash : "", remote->name);
    }
    return 1;
}

void vtu_file_updater::fetch_progress(void* user, int received, int expected)
{
    vtu_file_updater* self = static_cast<vtu_file_updater*>(user);
    if (self->file_progress_callback)
        self->file_progress_callback(self->user_data, received, expected);
}

int vtu_file_updater::run_update(const char* host, const char* root_path, const char* list_name)
{
    // Each of the three paths must have been set before run_update, and each missing one has its
    // own result code.
    if (!manifest_file_name)
    {
        message("No manifest filename set.");
        return result_no_manifest_name;
    }
    if (!temporary_file)
    {
        message("No temporary download filename set.");
        return result_no_temp_file;
    }
    if (!destination)
    {
        message("No destination path set to store downloaded files.");
        return result_no_destination;
    }

    // Example: root "/soundpack" and list "file_manifest_audio.txt.gz" give
    // "/soundpack/file_manifest_audio.txt.gz".
    kelv_text_buffer list_path(root_path ? root_path : "");
    list_path.append("/").append(list_name ? list_name : "");
    http_fetch_remote_manifest_data remote;
    remote.set_progress_function(fetch_progress, this);
    if (!host || list_path.is_full() || remote.fetch(host, list_path.c_str()) < 0)
    {
        message("Error fetching update file '%s' from remote server, aborting update.", list_name ? list_name : "");
        return result_fetch_failed;
    }
    remote_records = remote.get_count();
    if (verbose)
        message("Retrieved %d records from remote server.", remote_records);

    // selected holds pointers into remote's list, so every download must finish before remote is
    // destroyed at the end of this method.
    vtu_pointer_array selected;
    for (vtu_file_entry* e = remote.get_entries(); e; e = e->next)
    {
        if (!entry_is_taken(e))
        {
            // Skips are reported even when not verbose.
            message("Skipping file '%s'.", e->name);
            files_skipped++;
            continue;
        }
        if (needs_update(e) && (!filter_callback || filter_callback(e->name)))
            selected.push(e);
    }
    files_to_update = selected.size();
    // An empty selection counts as success and never touches the temporary file.
    if (files_to_update == 0)
    {
        if (verbose)
            message("Everything appears to be up to date already.");
        return result_ok;
    }
    if (files_to_update == 1)
        message("One file to update.");
    else
        message("%d files to update.", files_to_update);
    return download_files(host, root_path, selected);
}

int vtu_file_updater::temp_file_writeable() const
{
    // Opening with "wb" also empties the temporary file before the first download.
    FILE* f = std::fopen(temporary_file, "wb");
    if (!f)
        return 0;
    std::fclose(f);
    return 1;
}

int vtu_file_updater::save_manifest()
{
    // After one failed save the flag stops further attempts for the rest of the run, and
    // download_files returns result_manifest_unsaved.
    if (manifest_save_failed)
        return 0;
    if (!manifest.save_file(manifest_file_name))
    {
        manifest_save_failed = 1;
        message("Error - unable to save manifest file.  Bailing out.");
        return 0;
    }
    manifest_dirty = 0;
    return 1;
}

void vtu_file_updater::timed_save()
{
    long long now = clock();
    // While clean, the interval restarts at every check. Example with a 10-second interval: clean
    // at 100, a file is recorded at 105, and the first report after 110 (say 111) saves.
    if (!manifest_dirty)
    {
        last_save_check = now;
        return;
    }
    if (now - last_save_check > save_interval_seconds)
    {
        if (verbose)
            message("Saving file manifest.");
        save_manifest();
        last_save_check = now;
    }
}

void vtu_file_updater::overall_report()
{
    timed_save();
    // The listed sizes of finished files plus the bytes received so far for the file in progress.
    progress_position = bytes_finished + current_file_bytes;
    if (overall_progress_callback)
        overall_progress_callback(user_data, progress_position, bytes_total);
}

void vtu_file_updater::download_progress(void* user, int received, int expected)
{
    vtu_file_updater* self = static_cast<vtu_file_updater*>(user);
    if (self->file_progress_callback)
        self->file_progress_callback(self->user_data, received, expected);
    // A completed file clears current_file_bytes without a report; download_files adds its size to
    // bytes_finished and reports after the rename.
    if (received == expected)
        self->current_file_bytes = 0;
    else
    {
        self->current_file_bytes = received;
        self->overall_report();
    }
}

int vtu_file_updater::download_one_file(const char* host, const char* path)
{
    // Each file gets its own downloader and connection.
    kelv_http_downloader downloader;
    if (!downloader.set_connection(host, web_port, 0))
    {
        update_log3("Error in vtu_file_updater::download_one_file(), unable to resolve host '", host, "'.",
                    log_connection);
        return 0;
    }
    downloader.set_progress_callback(download_progress, this);
    if (verbose)
        message("Starting download of file '%s'.", path);
    // Every file is written to the same temporary file, so downloads run one after another.
    return downloader.download(host, path, temporary_file);
}

int vtu_file_updater::download_files(const char* host, const char* root_path, const vtu_pointer_array& selected)
{
    if (!temporary_file)
        return result_no_temp_file;
    if (!temp_file_writeable())
    {
        message("Temporary file unwriteable.");
        return result_unwriteable;
    }
    if (!destination)
        return result_no_destination;
    if (!kelv_create_and_check_writeable_directory(destination, 0700, nullptr))
    {
        message("Download base path appears to be unwriteable.");
        return result_unwriteable;
    }

    // The planned total is the sum of the listed sizes, computed before anything is downloaded.
    bytes_total = 0;
    for (int i = 0; i < selected.size(); i++)
        bytes_total += static_cast<const vtu_file_entry*>(selected.get(i))->size;
    // The save interval starts counting at the first download.
    last_save_check = clock();
    manifest_dirty = 0;

    size_t dest_length = std::strlen(destination);
    for (int i = 0; i < selected.size(); i++)
    {
        const vtu_file_entry* entry = static_cast<const vtu_file_entry*>(selected.get(i));
        kelv_text_buffer target(destination);
        // A separator is added only when destination does not already end in "/".
        if (dest_length > 0 && destination[dest_length - 1] != '/')
            target.append("/");
        target.append(entry->name);
        if (verbose)
            message("Updating file '%s'.", entry->name);
        if (target.is_full() || !kelv_recursive_mkdir(target.c_str(), 0700, nullptr))
        {
            message("Unable to update file '%s' - cannot create directory.", entry->name);
            replace_failures++;
            continue;
        }

        kelv_text_buffer remote_path(root_path ? root_path : "");
        // Listed names with a leading "/" were refused in run_update, so this always adds the "/".
        if (entry->name[0] != '/')
            remote_path.append("/");
        remote_path.append(entry->name);
        current_file_bytes = 0;
        int ok = !remote_path.is_full() && download_one_file(host, remote_path.c_str());
        // Counted whether or not the download worked, so overall progress still reaches the total.
        bytes_finished += entry->size;
        if (verbose)
            message("Received %10.0f / %10.0f bytes.", bytes_finished, bytes_total);
        // A timed save during the download's progress reports may have failed; the run stops
        // rather than replace more files it cannot record.
        if (manifest_save_failed)
            return result_manifest_unsaved;

        // A download that ended early, or a list that gives the wrong size, must not put a
        // short file in place and mark it current.
        if (ok)
        {
            struct stat info;
            // A failed stat gives -1, which is handled like a wrong size.
            long long received = stat(temporary_file, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
            if (received != entry->size)
            {
                message("Unable to update file '%s' - received %lld bytes, the list says %d.", entry->name, received,
                        entry->size);
                std::remove(temporary_file);
                ok = 0;
            }
        }
        if (!ok)
        {
            message("Unable to update file '%s' - download failed.", entry->name);
            download_failures++;
        }
        // rename() replaces the old version in one step: the sound pack never finds the
        // file missing, and a failed rename keeps the old version.
        else if (std::rename(temporary_file, target.c_str()) != 0)
        {
            message("Unable to update file '%s' - cannot write new version.", entry->name);
            replace_failures++;
        }
        else
        {
            // The manifest records a file only once it is in place, so an interrupted run leaves
            // unrecorded files to be fetched next time.
            manifest.update_entry(entry);
            bytes_updated += entry->size;
            files_updated++;
            manifest_dirty = 1;
            // The report may save the manifest through timed_save, which is why the save flag is
            // checked right after it.
            overall_report();
            if (manifest_save_failed)
                return result_manifest_unsaved;
        }
        if (pause_between_files > 0)
            kelv_sleep_ms(pause_between_files);
    }

    // Saves whatever the timed saves left unsaved; a failure here still ends the run with
    // result_manifest_unsaved.
    if (manifest_dirty)
    {
        if (verbose)
            message("Saving file manifest due to completion.");
        if (!save_manifest())
            return result_manifest_unsaved;
    }
    return result_ok;
}
