// The sound pack's manifest and the player's exclusion list, read from a file holding the
// input; every entry read has a name and a hash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/debug_log.h"
#include "sound/file_manifest.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
std::string input_file()
{
    static std::string path;
    if (path.empty())
    {
        char pattern[] = "/tmp/tessel_manifest_fuzz.XXXXXX";
        int fd = mkstemp(pattern);
        FUZZ_CHECK(fd >= 0);
        close(fd);
        path = pattern;
        atexit([] { unlink(path.c_str()); });
    }
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelv_debug_level = 0;
    const std::string path = input_file();
    write_input_file(path, data, size);

    vtu_file_manifest manifest;
    int count = manifest.load_file(path.c_str());
    FUZZ_CHECK(count >= -1);
    int listed = 0;
    for (vtu_file_entry* e = manifest.get_entries(); e; e = e->next, listed++)
    {
        FUZZ_CHECK(e->name && e->hash);
        FUZZ_CHECK(manifest.find(e->name));
    }
    FUZZ_CHECK(listed == manifest.count());

    vtu_file_entry* excluded = nullptr;
    int read = read_exclude_file(&excluded, path.c_str());
    FUZZ_CHECK(read >= 0);
    for (vtu_file_entry* e = excluded; e; e = e->next)
        FUZZ_CHECK(e->name);
    free_exclude_list(&excluded);
    return 0;
}
