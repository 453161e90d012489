// The background thread that keeps the "soundpack" folder of the configuration directory
// in step with the game's web host: one run at start-up, then every six hours, or every
// ten minutes while runs fail.
#pragma once

// Report the updater's routine progress in the debug log.  Start-up sets it before the
// thread starts; nothing changes it afterwards.
extern int soundpack_updater_verbose;

class vtu_file_updater;

namespace kelv_soundpack
{
// Starts the detached "soundpack updater" thread; call once.  1 when it started.
int start_updater();

// One round of the thread for the configuration directory config_directory and the web
// host: folder check, lock file, update run.  Returns the wait before the next round in
// milliseconds (six hours after a successful run, ten minutes otherwise).
int run_updater_round(const char* config_directory, const char* host);

// Keeps the list from naming the updater's own files (manifest, its temporary file, the
// exclusion list, the lock file, the temporary download folder) and the player's own
// sounds in "custom/".
void protect_own_files(vtu_file_updater& updater);

const int retry_wait_ms = 600000;
const int success_wait_ms = 21600000;
}

// One update run; 1 when the engine ran to the end (single files may have failed), 0
// otherwise.  exclude_path may be NULL.
int update_filesystem(const char* host, const char* root_path, const char* remote_list, const char* destination,
                      const char* manifest_path, const char* exclude_path, const char* temp_file);

// The update engine's callbacks: the debug log.
void report_update_message(void* user_data, const char* text);
void report_file_progress(void* user_data, int received, int expected);
void report_update_percent(void* user_data, double bytes_done, double bytes_total);
