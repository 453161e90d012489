// Files and directories.
#include "core/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/debug_log.h"
#include "core/text_buffer.h"

namespace
{

const char write_test_name[] = "xx-rw-test.qqq";

// Creates one directory; an existing directory is fine, anything else in its place is not.
bool make_one_directory(const char* path, int mode)
{
    if (mkdir(path, static_cast<mode_t>(mode)) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the write-test file exclusively and without following a link, so that a file or
// link planted under that name in a shared directory is never written through. A stale test
// file left by an earlier run is removed (unlink removes a link, not its target) and the
// creation tried once more.
int create_write_test_file(const char* path)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(path, flags, 0600);
    if (fd < 0 && errno == EEXIST && unlink(path) == 0)
        fd = open(path, flags, 0600);
    return fd;
}

} // namespace

char* kelv_getcwd(char* buf, int size)
{
    if (!buf || size <= 0)
        return nullptr;
    return getcwd(buf, static_cast<size_t>(size));
}

int kelv_chdir(const char* path)
{
    return chdir(path);
}

int kelv_unlink(const char* path)
{
    return unlink(path);
}

int kelv_recursive_mkdir(const char* path, int mode, kelv_text_buffer* failed)
{
    if (!path)
    {
        debug_flag_log("Error in kelv_recursive_mkdir(), NULL path.", log_error, module_util);
        return 0;
    }
    // The prefixes are built in a text buffer; a longer path would be cut and the wrong
    // directories made.
    if (std::strlen(path) > kelv_text_buffer::max_length)
    {
        debug_flag_log("Error in kelv_recursive_mkdir(), path too long.", log_error, module_util);
        return 0;
    }
    kelv_text_buffer prefix;
    const char* p = path;
    if (*p == '/')
    {
        prefix.append("/");
        p++;
    }
    // Only '/' separates: a backslash is an ordinary character in a file name here, so a
    // name such as "x\..\..\y" can never climb out of the folder it is created in.
    kelv_text_buffer component;
    for (;; p++)
    {
        if (*p == 0)
            return 1;
        if (*p != '/')
        {
            component.append_char(*p);
            continue;
        }
        if (component.is_empty())
            continue;
        prefix.append(component.c_str());
        component.clear();
        if (!make_one_directory(prefix.c_str(), mode))
        {
            if (failed)
                failed->append(prefix.c_str());
            return 0;
        }
        prefix.append("/");
    }
}

int kelv_create_and_check_writeable_directory(const char* path, int /*mode*/, kelv_text_buffer* failed)
{
    if (!path)
    {
        debug_flag_log("Error in kelv_create_and_check_writeable_directory(), NULL path.", log_error, module_util);
        return 0;
    }
    if (std::strlen(path) + 1 + sizeof(write_test_name) - 1 > kelv_text_buffer::max_length)
    {
        debug_flag_log("Error in kelv_create_and_check_writeable_directory(), path too long.", log_error,
                       module_util);
        return 0;
    }
    kelv_text_buffer test_path;
    if (*path)
    {
        kelv_text_buffer directory(path);
        directory.append("/");
        // Every caller keeps its files private, so directories are always made 0700.
        if (!kelv_recursive_mkdir(directory.c_str(), 0700, failed))
            return 0;
        test_path.append(directory.c_str());
    }
    test_path.append(write_test_name);
    int fd = create_write_test_file(test_path.c_str());
    if (fd < 0)
    {
        if (failed)
            failed->append(test_path.c_str());
        return 0;
    }
    close(fd);
    unlink(test_path.c_str());
    return 1;
}

int lock_file_acquire(const char* path)
{
    if (!path)
        return -1;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (lockf(fd, F_TLOCK, 0) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

int lock_file_release(int fd)
{
    if (fd < 0)
        return 0;
    // The lock runs from offset 0 to the end of the file; unlock the same range even when
    // the holder has moved the file position.
    lseek(fd, 0, SEEK_SET);
    int ok = lockf(fd, F_ULOCK, 0) == 0;
    close(fd);
    return ok ? 1 : 0;
}

int kelv_filename_exists(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 ? 1 : 0;
}

int kelv_filename_is_directory(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int kelv_filename_is_regular_file(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int kelv_filename_get_file_info(const char* path, kelv_file_info* out)
{
    if (!out)
    {
        debug_flag_log("Error in kelv_filename_get_file_info(), NULL dest.", log_error, module_util);
        return 0;
    }
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return 0;
    out->is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
    out->is_regular_file = S_ISREG(st.st_mode) ? 1 : 0;
    out->size = static_cast<int64_t>(st.st_size);
    out->modification_time = static_cast<int>(st.st_mtime);
    return 1;
}
