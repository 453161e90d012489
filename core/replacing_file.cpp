#include "core/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/debug_log.h"

namespace
{
// Six characters that make a temporary name unlikely to be taken; O_EXCL makes a taken
// one harmless (another is tried), so they need not be unpredictable.
void append_random_suffix(kelv_text_buffer& name)
{
    static std::atomic<uint64_t> counter{0};
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = (static_cast<uint64_t>(now.tv_sec) << 30) ^ static_cast<uint64_t>(now.tv_nsec) ^
                 (static_cast<uint64_t>(getpid()) << 40) ^ (counter.fetch_add(1) * 0x9e3779b97f4a7c15ULL);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    char suffix[7];
    for (int i = 0; i < 6; i++)
    {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 29;
        suffix[i] = letters[x % (sizeof letters - 1)];
    }
    suffix[6] = 0;
    name.append(suffix);
}
}  // namespace

kelv_replacing_file::kelv_replacing_file(const char* path) : file(nullptr)
{
    final_path.assign(path ? path : "");
}

kelv_replacing_file::~kelv_replacing_file()
{
    if (file)
        abandon();
}

FILE* kelv_replacing_file::open()
{
    if (file)
        return file;
    if (final_path.is_empty())
        return nullptr;
    // A private file saved over stays private.
    struct stat old_file;
    int keep_mode = stat(final_path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode);

    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++)
    {
        temp_path.assign(final_path.c_str()).append(".tmp.");
        append_random_suffix(temp_path);
        // A path cut at the text buffer's capacity would name another file.
        if (temp_path.is_full())
            break;
        // Created here or not at all: an existing file or link of the name is left alone.
        // 0666 less the umask is what any newly created file of the program gets.
        fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        temp_path.clear();
        return nullptr;
    }
    if ((keep_mode && fchmod(fd, old_file.st_mode & 07777) != 0) || !(file = fdopen(fd, "w")))
    {
        close(fd);
        unlink(temp_path.c_str());
        temp_path.clear();
        return nullptr;
    }
    return file;
}

int kelv_replacing_file::commit()
{
    if (!file)
        return 0;
    int ok = 1;
    if (fflush(file) != 0 || ferror(file))
        ok = 0;
    if (ok && fsync(fileno(file)) != 0)
        ok = 0;
    if (fclose(file) != 0)
        ok = 0;
    file = nullptr;
    if (ok && rename(temp_path.c_str(), final_path.c_str()) != 0)
        ok = 0;
    if (!ok)
    {
        int saved = errno;
        unlink(temp_path.c_str());
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in kelv_replacing_file::commit(), unable to write '%s': %s.\n",
                                     final_path.c_str(), strerror(saved));
    }
    temp_path.clear();
    return ok;
}

void kelv_replacing_file::abandon()
{
    if (!file)
        return;
    fclose(file);
    file = nullptr;
    unlink(temp_path.c_str());
    temp_path.clear();
}

int kelv_file_holds_exactly(const char* path, const std::string& text)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0;
    std::string held;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && held.size() <= text.size())
        held.append(buf, n);
    int same = !ferror(f) && held == text;
    fclose(f);
    return same;
}
