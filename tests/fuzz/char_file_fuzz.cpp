// Loading a character's configuration file: the input is the file, read by the store as at
// a login; whatever it holds, the record that comes out saves, and loads back equal: the
// same name, fonts, options and saved pop-up places.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/config/char_config.h"
#include "client/config/config_store.h"
#include "core/debug_log.h"
#include "tests/fuzz/config_fuzz_support.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
std::string character_file()
{
    return fuzz_config_directory() + "/char_configs/Bob.cfg";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelv_debug_level = 0;
    const std::string path = character_file();
    write_input_file(path, data, size);

    TConfig::forget_all();
    kelv_char_config* record = TConfig::get_or_load("Bob");
    if (record)
    {
        // What was read is written back as a file that reads back as the same record.
        const std::string loaded = describe_record(*record);
        FUZZ_CHECK(TConfig::save_char_config(*record) == 1);
        TConfig::forget_all();
        kelv_char_config* again = TConfig::get_or_load("Bob");
        FUZZ_CHECK(again != nullptr);
        if (describe_record(*again) != loaded)
        {
            std::fprintf(stderr, "loaded:\n%s\nsaved and loaded again:\n%s\n", loaded.c_str(),
                         describe_record(*again).c_str());
            FUZZ_CHECK(describe_record(*again) == loaded);
        }
    }
    TConfig::forget_all();
    return 0;
}
