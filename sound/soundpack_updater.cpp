/*
 * Runs the sound-pack update loop on a background thread. The thread sleeps three seconds, runs
 * one round, then sleeps for the wait that round returned. Each round checks the pack folder under
 * the configuration directory and takes the download.lck lock, skipping the round when either
 * fails. It then calls update_filesystem, which sets up a vtu_file_updater with the folder,
 * manifest, exclusion list and temporary file and runs it against the host's compressed list. The
 * updater's messages and progress reach the debug log through three callbacks. The percent
 * callback shares last_percent_report with update_filesystem to limit output to one line per
 * second.
 */
#include "sound/soundpack_updater.h"

#include <atomic>

#include "core/debug_log.h"
#include "core/files.h"
#include "core/site_settings.h"
#include "core/text_buffer.h"
#include "core/threads.h"
#include "sound/update_engine.h"

// Start-up sets this to 1 before the thread starts; 1 is also the value it always has.
int soundpack_updater_verbose = 1;

namespace
{
// Holds the seconds value of the last percent report; report_update_percent returns early while
// the current second equals it, so it prints at most one line per second.
std::atomic<int> last_percent_report{0};

const char root_path[] = "/soundpack";
const char remote_list_name[] = "file_manifest_audio.txt.gz";

void run_updater_thread(void*)
{
    // Never returns. The first round starts three seconds after the thread, and each later round
    // after the wait the previous round returned.
    for (;;)
    {
        kelv_sleep_ms(3000);
        int wait = kelv_soundpack::run_updater_round(kelv_client_get_config_directory(), TESSEL_WEB_HOST);
        kelv_sleep_ms(wait);
    }
}
}  // namespace

int kelv_soundpack::start_updater()
{
    if (!kelv_thread_create("soundpack updater", run_updater_thread, nullptr))
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in kelv_soundpack::start_updater(), unable to create downloader thread.\n");
        return 0;
    }
    return 1;
}

void kelv_soundpack::protect_own_files(vtu_file_updater& updater)
{
    // The updater's own files in the pack's folder are never replaced by a listed file of
    // the same name.
    static const char* const own_names[] = {"update_manifest.lst", "update_manifest.lst.tmp", "update_exclude.lst",
                                            "download.lck", "tmp/", "custom/"};
    for (const char* name : own_names)
        updater.add_protected_name(name);
}

int kelv_soundpack::run_updater_round(const char* config_directory, const char* host)
{
    // The empty-string fallback only keeps the error message printable; a null config_directory
    // still fails the check below.
    kelv_text_buffer folder(config_directory ? config_directory : "");
    folder.append("/soundpack/");
    // A path cut short by a full buffer would name another folder, so a full buffer counts as a
    // failure too.
    if (!config_directory || folder.is_full() ||
        !kelv_create_and_check_writeable_directory(folder.c_str(), 0700, nullptr))
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Unable to create soundpack directory '%s'.\n", folder.c_str());
        return retry_wait_ms;
    }

    kelv_text_buffer lock_path(folder);
    lock_path.append("download.lck");
    // A negative handle means the lock could not be taken; the round is skipped and tried again
    // after the retry wait.
    int lock = lock_file_acquire(lock_path.c_str());
    if (lock < 0)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Soundpack update already in progress, doing nothing.\n");
        return retry_wait_ms;
    }

    // config_directory is non-null here, because a null one already returned above.
    kelv_text_buffer manifest_path(config_directory);
    manifest_path.append("/soundpack/update_manifest.lst");
    kelv_text_buffer exclude_path(config_directory);
    exclude_path.append("/soundpack/update_exclude.lst");
    kelv_text_buffer temp_path(config_directory);
    temp_path.append("/soundpack/tmp/update.tmp");

    // The wait stays at the retry value unless the run succeeds. The lock is released on both
    // paths before returning.
    int wait = retry_wait_ms;
    if (update_filesystem(host, root_path, remote_list_name, folder.c_str(), manifest_path.c_str(),
                          exclude_path.c_str(), temp_path.c_str()))
    {
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("Soundpack update success, sleeping six hours.\n");
        wait = success_wait_ms;
    }
    else if (kelv_debug_level > 0)
        kelv_client_debug_printf("Soundpack update failed?  Trying again in ten minutes.\n");
    lock_file_release(lock);
    return wait;
}

int update_filesystem(const char* host, const char* root, const char* remote_list, const char* destination,
                      const char* manifest_path, const char* exclude_path, const char* temp_file)
{
    if (soundpack_updater_verbose && kelv_debug_level > 2)
    {
        kelv_client_debug_printf("Filesystem updater -------\n");
        kelv_client_debug_printf("Server name:       %s\n", host ? host : "");
        kelv_client_debug_printf("Root path:         %s\n", root ? root : "");
        kelv_client_debug_printf("Remote file list:  %s\n", remote_list ? remote_list : "");
        kelv_client_debug_printf("Destination path:  %s\n", destination ? destination : "");
        kelv_client_debug_printf("Local manifest:    %s\n", manifest_path ? manifest_path : "");
        kelv_client_debug_printf("Local ignore list: %s\n", exclude_path ? exclude_path : "");
        kelv_client_debug_printf("Temporary file:    %s\n", temp_file ? temp_file : "");
    }

    // The updater lives for this run only; its destructor frees the paths and lists it copied.
    vtu_file_updater updater;
    updater.set_verbose(soundpack_updater_verbose);
    updater.set_message_callback(report_update_message);
    updater.set_user_data(nullptr);
    // Protected names must be in place before run_update, where each listed name is checked
    // against them.
    kelv_soundpack::protect_own_files(updater);

    if (!updater.set_destination(destination))
    {
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("Unable to access destination directory '%s', aborting update.\n",
                                     destination ? destination : "");
        return 0;
    }
    if (!updater.set_temp_file(temp_file))
    {
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("Unable to access temporary download file '%s', aborting update.\n",
                                     temp_file ? temp_file : "");
        return 0;
    }
    // This failure does not stop the run. The manifest name is kept, so files with no entry are
    // fetched and a manifest is written at that same path.
    if (!updater.load_current_manifest(manifest_path))
    {
        if (kelv_debug_level > 2)
            kelv_client_debug_printf("Error loading manifest file '%s', creating new.\n",
                                     manifest_path ? manifest_path : "");
    }
    if (exclude_path)
        updater.load_exclude_manifest(exclude_path);

    updater.set_file_progress_callback(report_file_progress);
    updater.set_overall_progress_callback(report_update_percent);
    // Starting from the current second delays the first percent line until the second changes.
    last_percent_report = kelv_gettimeofday_seconds();

    int result = updater.run_update(host, root, remote_list);
    // Every error code becomes 0. Failures of single files still count as a successful run.
    if (result != vtu_file_updater::result_ok)
        return 0;
    if (updater.get_files_to_update() != 0 && kelv_debug_level > 2)
        kelv_client_debug_printf("%d/%d files successfully updated.\n", updater.get_files_updated(),
                                 updater.get_files_to_update());
    return 1;
}

void report_update_message(void*, const char* text)
{
    if (kelv_debug_level > 2)
        kelv_client_debug_printf("%s\n", text ? text : "");
}

void report_file_progress(void*, int received, int expected)
{
    // Prints one dot per progress call and a line feed when the file is complete (received equals
    // expected).
    if (soundpack_updater_verbose && kelv_debug_level > 2)
        kelv_client_debug_printf("%s", received == expected ? ".\n" : ".");
}

void report_update_percent(void*, double bytes_done, double bytes_total)
{
    int now = kelv_gettimeofday_seconds();
    if (now == last_percent_report)
        return;
    if (!soundpack_updater_verbose && kelv_debug_level > 2)
    {
        // Keeps the division defined: with a total of 0, zero bytes done prints as 0.0%.
        if (bytes_total <= 0)
            bytes_total = 1;
        kelv_client_debug_printf("Soundpack %5.1f%% complete.\n", bytes_done * 100.0 / bytes_total);
    }
    last_percent_report = now;
}
