// The sound pack's manifest and the player's exclusion list, read from a file holding the
// input; every entry read has a name and a hash, and the manifest saved and loaded again
// holds every entry it took, in the same order, with the same hash text and size.
#include <sys/stat.h>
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
std::string folder()
{
    static std::string path;
    if (path.empty())
    {
        char pattern[] = "/tmp/tessel_manifest_fuzz.XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern));
        path = pattern;
        atexit([] {
            unlink((path + "/input").c_str());
            unlink((path + "/saved").c_str());
            rmdir(path.c_str());
        });
    }
    return path;
}

// The entries as text, in list order.
std::string entries_of(const vtu_file_manifest& manifest)
{
    std::string out;
    for (const vtu_file_entry* e = manifest.get_entries(); e; e = e->next)
        out += std::string(e->name) + '\0' + e->hash + '\0' + std::to_string(e->size) + '\n';
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelv_debug_level = 0;
    const std::string path = folder() + "/input";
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

    // What was taken is written and read back unchanged.
    const std::string saved = folder() + "/saved";
    FUZZ_CHECK(manifest.save_file(saved.c_str()) == 1);
    vtu_file_manifest again;
    FUZZ_CHECK(again.load_file(saved.c_str()) == manifest.count());
    FUZZ_CHECK(entries_of(again) == entries_of(manifest));

    vtu_file_entry* excluded = nullptr;
    int read = read_exclude_file(&excluded, path.c_str());
    FUZZ_CHECK(read >= 0);
    for (vtu_file_entry* e = excluded; e; e = e->next)
        FUZZ_CHECK(e->name);
    free_exclude_list(&excluded);
    return 0;
}
