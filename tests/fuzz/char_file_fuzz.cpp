// Loading a character's configuration file: the input is the file, read by the store as at
// a login; whatever it holds, the record that comes out saves, and loads back equal: the
// same name, fonts, options and saved pop-up places.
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
// Everything the file carries of a record, as text. No font and an empty font description
// both mean the toolkit's own font, and read the same.
std::string describe(const kelv_char_config& r)
{
    std::string out = std::string(r.name ? r.name : "(none)") + "\n" + (r.font ? r.font : "") + " " +
                      std::to_string(r.font_size) + "\n" + (r.button_font ? r.button_font : "") + " " +
                      std::to_string(r.button_font_size) + "\n";
    int count = 0;
    const kelv_char_config::int_option* options = kelv_char_config::int_options(&count);
    for (int i = 0; i < count; i++)
        out += std::string(options[i].key) + "=" + std::to_string(r.*(options[i].field)) + "\n";
    for (const kelv_popup_geometry* g = r.popup_geometry; g; g = g->next)
        out += std::string("popup ") + g->name + " " + std::to_string(g->x) + " " + std::to_string(g->y) + " " +
               std::to_string(g->width) + " " + std::to_string(g->height) + "\n";
    return out;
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
        const std::string loaded = describe(*record);
        FUZZ_CHECK(TConfig::save_char_config(*record) == 1);
        TConfig::forget_all();
        kelv_char_config* again = TConfig::get_or_load("Bob");
        FUZZ_CHECK(again != nullptr);
        if (describe(*again) != loaded)
        {
            std::fprintf(stderr, "loaded:\n%s\nsaved and loaded again:\n%s\n", loaded.c_str(),
                         describe(*again).c_str());
            FUZZ_CHECK(describe(*again) == loaded);
        }
    }
    TConfig::forget_all();
    return 0;
}
