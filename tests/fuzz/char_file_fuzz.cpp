// Loading a character's configuration file: the input is the file, read by the store as at
// a login; whatever it holds, the record that comes out saves and loads again.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/char_config.h"
#include "client/config_store.h"
#include "core/debug_log.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
std::string character_file()
{
    static std::string path;
    if (path.empty())
    {
        char pattern[] = "/tmp/tessel_char_fuzz.XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern));
        setenv("HOME", pattern, 1);
        FUZZ_CHECK(kelv_client_set_up_config_directory("Morvane") == 1);
        std::string dir = std::string(kelv_client_get_config_directory()) + "/char_configs";
        mkdir(dir.c_str(), 0700);
        path = dir + "/Bob.cfg";
        static std::string home = pattern;
        atexit([] {
            std::string command = "rm -rf '" + home + "'";
            if (system(command.c_str()) != 0)
                std::fputs("could not remove the fuzz home\n", stderr);
        });
    }
    return path;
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
        // What was read is written back as a file that reads back.
        FUZZ_CHECK(TConfig::save_char_config(*record) == 1);
        TConfig::forget_all();
        FUZZ_CHECK(TConfig::get_or_load("Bob") != nullptr);
    }
    TConfig::forget_all();
    return 0;
}
