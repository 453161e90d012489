// Shared by the benchmarks that run the main frame against a peer on loopback.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>

#include "client/config/config_store.h"
#include "client/session/game_connection.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "client/text_view/textctrl.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"
#include "net/tls_context.h"

class bench_app : public wxApp
{
public:
    bool OnInit() override { return true; }
};

// The frame the benchmark built (the program keeps no pointer to its frame).
inline kelv_mw* bench_frame = nullptr;

// A fresh folder (HOME) under /tmp with a test CA in certs/, which TLS then trusts; false
// when either could not be made.
inline bool make_bench_home(const std::string& source, const char* name, std::string& dir, std::string& certs)
{
    std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
    if (!mkdtemp(&pattern[0]))
        return false;
    dir = pattern;
    certs = dir + "/certs";
    if (system(("bash " + source + "/tests/tools/make_test_ca.sh " + certs).c_str()) != 0)
        return false;
    setenv("SSL_CERT_FILE", (certs + "/ca.pem").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    return true;
}

// Starts the toolkit and shows a main frame that stays offline until told to connect;
// nullptr when there is no X server.
inline kelv_mw* start_bench_frame(char** argv)
{
    int wx_argc = 1;
    if (!wxEntryStart(wx_argc, argv) || !wxTheApp->CallOnInit())
    {
        fprintf(stderr, "cannot start the toolkit (is an X server running?)\n");
        return nullptr;
    }
    kelv_client_set_up_config_directory("Morvane");
    kelv_debug_level = 0;
    kelv_ssl_startup();
    kelv_create_bitmap_fonts(8);
    load_system_config();
    TConfig::SetSystemAudio(0);
    kelv_auto_connect_done = 1;
    kelv_mw* frame = new kelv_mw("Morvane", wxPoint(0, 0), wxSize(984, 728));
    bench_frame = frame;
    frame->Show(true);
    return frame;
}

// The last few display lines of the main output window.
inline std::string last_lines_text()
{
    kelv_textctrl* c = bench_frame->get_main_output()->get_text_control();
    const kelv_textctrl_lines& m = c->model();
    std::string out;
    for (int i = std::max(0, m.get_last_line() - 3); i <= m.get_last_line(); i++)
        m.line_text(i, out);
    return out;
}
