// What the configuration targets share: a private HOME with its configuration directory,
// made once for the whole run and removed at its end, with the store's font hooks installed
// as the program installs them where it starts; and a record described as text, all that
// its file carries, so that a record and the one loaded back can be compared.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/config/char_config.h"
#include "client/config_toolkit/config_fonts.h"
#include "core/debug_log.h"
#include "tests/fuzz/fuzz_support.h"

// The configuration directory, with its "char_configs" folder, under a fresh HOME.
inline std::string fuzz_config_directory()
{
    static std::string dir;
    if (dir.empty())
    {
        char pattern[] = "/tmp/tessel_config_fuzz.XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern));
        setenv("HOME", pattern, 1);
        FUZZ_CHECK(kelv_client_set_up_config_directory("Morvane") == 1);
        dir = kelv_client_get_config_directory();
        mkdir((dir + "/char_configs").c_str(), 0700);
        kelv_install_config_font_hooks();
        static std::string home = pattern;
        atexit([] {
            std::string command = "rm -rf '" + home + "'";
            if (system(command.c_str()) != 0)
                std::fputs("could not remove the fuzz home\n", stderr);
        });
    }
    return dir;
}

// No font and an empty font description both mean the toolkit's own font, and read the same.
inline std::string describe_record(const kelv_char_config& r)
{
    auto text_of = [](const char* s) { return std::string(s ? s : ""); };
    std::string out = text_of(r.name) + "\n" + text_of(r.font) + " " + std::to_string(r.font_size) + "\n" +
                      text_of(r.button_font) + " " + std::to_string(r.button_font_size) + "\n";
    int count = 0;
    const kelv_char_config::int_option* options = kelv_char_config::int_options(&count);
    for (int i = 0; i < count; i++)
        out += std::string(options[i].key) + "=" + std::to_string(r.*(options[i].field)) + "\n";
    for (const kelv_popup_geometry* g = r.popup_geometry; g; g = g->next)
        out += std::string("popup ") + g->name + " " + std::to_string(g->x) + " " + std::to_string(g->y) + " " +
               std::to_string(g->width) + " " + std::to_string(g->height) + " " + std::to_string(g->client_width) +
               " " + std::to_string(g->client_height) + "\n";
    return out;
}
