// Files and directories: directory paths, the write test, exclusive lock files and
// queries of a file's kind, size and time.
#pragma once

#include <cstdint>

class kelv_text_buffer;

struct kelv_file_info
{
    int is_directory;
    int is_regular_file;
    int64_t size;
    int modification_time; // seconds since the epoch
};

char* kelv_getcwd(char* buf, int size);
int kelv_chdir(const char* path);
int kelv_unlink(const char* path);

// Creates every directory of the path that is followed by a '/'; a last component without
// a trailing '/' is not created. Directories that already exist are fine. Returns 1, or 0
// with the prefix that could not be made appended to failed (when given).
int kelv_recursive_mkdir(const char* path, int mode, kelv_text_buffer* failed);

// Creates the directory path (mode 0700) and proves it writable by creating and deleting
// "xx-rw-test.qqq" in it; an empty path tests the working directory. Returns 1 or 0.
int kelv_create_and_check_writeable_directory(const char* path, int mode, kelv_text_buffer* failed);

// Opens or creates the file (mode 0600) and takes a non-blocking exclusive record lock on
// it. Returns the descriptor, or -1 when the file cannot be opened or another process holds
// the lock. The lock is per process: it keeps a second client out, not a second thread.
int lock_file_acquire(const char* path);
// Unlocks and closes; a negative descriptor does nothing. 1 when the unlock succeeded.
int lock_file_release(int fd);

int kelv_filename_exists(const char* path);
int kelv_filename_is_directory(const char* path);
int kelv_filename_is_regular_file(const char* path);
int kelv_filename_get_file_info(const char* path, kelv_file_info* out);
