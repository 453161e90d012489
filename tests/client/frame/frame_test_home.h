// Start-up of the real main frame for window tests: a fresh HOME with its configuration
// folder and a log at level 3, the colour schemes, fonts and configuration, and the
// frame itself, shown and offline.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "client/config/config_store.h"
#include "client/config_toolkit/config_fonts.h"
#include "client/frame_interfaces/frame_services.h"
#include "client/session/game_connection.h"
#include "client/frame/main_frame.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"
#include "draw/colour_themes.h"
#include "net/tls_context.h"
#include "tests/client/fresh_home.h"
#include "tests/core/test_files.h"
#include "tests/draw/window_test_support.h"
#include "tests/client/frame/test_frame.h"

// A new folder under /tmp becomes HOME; the log goes to HOME/log.txt. Empty on failure.
inline std::string make_test_home(const char* prefix)
{
    std::string home = make_fresh_home(prefix);
    if (home.empty())
        return "";
    kelv_debug_level = 3;
    kelv_client_set_debug_logfile_name((home + "/log.txt").c_str());
    return home;
}

#ifdef TESSEL_SOURCE_DIR
// A test certificate authority in home/certs, which the TLS layer (started here) trusts:
// for a frame that plays against the practice server. False on a failure.
inline bool trust_test_authority(const std::string& home)
{
    std::string certs = home + "/certs";
    std::string make_ca = "bash " + std::string(TESSEL_SOURCE_DIR) + "/tests/tools/make_test_ca.sh " + certs;
    if (system(make_ca.c_str()) != 0)
        return false;
    setenv("SSL_CERT_FILE", (certs + "/ca.pem").c_str(), 1);
    return kelv_ssl_startup() == 1;
}
#endif

// The start-up's share before the frame: schemes from the theme options, fonts (which the
// records follow), the configuration, sound off.
inline void load_test_configuration()
{
    kelv_theme_option_button = [] { return TConfig::GetCurrentTheme(); };
    kelv_theme_option_background = [] { return TConfig::GetCurrentBackgroundTheme(); };
    build_colour_themes();
    kelv_create_bitmap_fonts(8);
    kelv_install_config_font_hooks();
    load_system_config();
    switch_themes();
    TConfig::SetSystemAudio(0);
}

// The frame with the given side panels, shown; it does not connect by itself.
inline kelv_mw* show_test_frame(void (*installer)(kelv_frame_services&))
{
    kelv_auto_connect_done = 1;
    kelv_side_panel_installer = installer;
    kelv_mw* frame = new kelv_mw("Morvane", wxPoint(0, 0), wxSize(984, 728));
    test_frame = frame;
    kelv_side_panel_installer = nullptr;
    frame->Show(true);
    return pump_until([frame]() { return frame->IsShownOnScreen() && frame->GetMenuBar(); }) ? frame : nullptr;
}

// The end of a suite that made its HOME with make_test_home: a connection the suite's frame
// still holds ends first (its end is logged in that HOME), then the HOME goes with all
// that the tests left in it.
inline void end_test_home(const std::string& home)
{
    if (test_frame && test_frame->is_socket_connected())
        test_frame->drop_connection("test end");
    if (!home.empty())
    {
        EXPECT_EQ(system(("rm -rf '" + home + "'").c_str()), 0);
    }
}
