/*
 * Writes a file through a sibling path ending in ".tmp": open creates the temporary, commit
 * flushes, syncs, closes and renames it over the final path, and abandon or the destructor deletes
 * it. A failed commit removes the temporary and leaves the final path untouched.
 */
#include "client/replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/debug_log.h"

kelv_replacing_file::kelv_replacing_file(const char* path) : file(nullptr)
{
    final_path.assign(path ? path : "");
    temp_path.assign(final_path.c_str());
    temp_path.append(".tmp");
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
    // A path cut at the text buffer's capacity would name another file.
    if (final_path.is_empty() || temp_path.is_full())
        return nullptr;
    file = fopen(temp_path.c_str(), "w");
    return file;
}

int kelv_replacing_file::commit()
{
    if (!file)
        return 0;
    // Each step runs only while the earlier ones succeeded, except fclose, which always runs so
    // the stream is released.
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
        // errno is saved before unlink, which may overwrite it.
        int saved = errno;
        unlink(temp_path.c_str());
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in kelv_replacing_file::commit(), unable to write '%s': %s.\n",
                                     final_path.c_str(), strerror(saved));
    }
    return ok;
}

void kelv_replacing_file::abandon()
{
    if (file)
    {
        fclose(file);
        file = nullptr;
    }
    unlink(temp_path.c_str());
}

int kelv_file_holds_exactly(const char* path, const std::string& text)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0;
    std::string held;
    char buf[8192];
    size_t n;
    // Reading stops once more bytes than the text holds have arrived, since the comparison is then
    // already false.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && held.size() <= text.size())
        held.append(buf, n);
    int same = !ferror(f) && held == text;
    fclose(f);
    return same;
}
