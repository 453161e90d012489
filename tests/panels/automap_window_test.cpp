// The automap in the real main frame on an X server: docked and undocked, the tab strip,
// the slide running down on the animation tick, the size keys, the reset on a dropped
// connection, and click-to-walk against the practice game on a free port.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/config/config_store.h"
#include "client/session/game_connection.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "client/text_view/textctrl.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"
#include "draw/colour_themes.h"
#include "net/tls_context.h"
#include "panels/automap_painter.h"
#include "panels/automap_panel.h"
#include "panels/automap_renderer.h"
#include "panels/install.h"
#include "panels/popup_manager.h"
#include "tests/client/practice_server_process.h"
#include "tests/client/text_view/shown_text.h"
#include "tests/core/test_files.h"
#include "tests/draw/draw_test_support.h"
#include "tests/draw/window_test_support.h"
#include "tests/panels/automap_test_maps.h"
#include "tests/client/frame/test_frame.h"

#ifndef TESSEL_SOURCE_DIR
#error "TESSEL_SOURCE_DIR must name the source tree"
#endif

namespace
{

std::string temp_dir;

// The practice game on a port of its own; what it received is in its record file.
class game_peer : public practice_server_process
{
public:
    game_peer() : practice_server_process(TESSEL_SOURCE_DIR, temp_dir, temp_dir + "/game.record", {"--game"}) {}
    bool received(const std::string& line) const
    {
        for (const std::string& got : received_lines())
            if (got == line)
                return true;
        return false;
    }
};

kelv_automap_panel* map_panel()
{
    return dynamic_cast<kelv_automap_panel*>(wxWindow::FindWindowByName(wxString::FromAscii("main automap")));
}

// The tab strip's text: where it starts and whether it is pink.
struct strip_text
{
    int left = -1;
    bool pink = false;
    bool any = false;
};
strip_text read_strip(kelv_automap_panel* panel)
{
    wxSize size = panel->GetSize();
    kelv_bitmap b(size.GetWidth(), size.GetHeight());
    panel->paint(&b);
    strip_text t;
    for (int x = 1; x < size.GetWidth() - 1; x++)
        for (int y = 1; y <= 20; y++)
        {
            rgba p = pixel_at(b, x, y);
            if (p.r == 0 && p.g == 0 && p.b == 0)
                continue;
            if (!t.any)
                t.left = x;
            t.any = true;
            if (p.r > p.g + 20)
                t.pink = true;
        }
    return t;
}

class automap_window : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (test_frame)
            return;
        char pattern[] = "/tmp/automap_window.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        temp_dir = pattern;
        std::string certs = temp_dir + "/certs";
        ASSERT_EQ(system(("bash " + std::string(TESSEL_SOURCE_DIR) + "/tests/tools/make_test_ca.sh " + certs).c_str()),
                  0);
        setenv("SSL_CERT_FILE", (certs + "/ca.pem").c_str(), 1);
        setenv("HOME", temp_dir.c_str(), 1);
        ASSERT_TRUE(kelv_client_set_up_config_directory("Morvane"));
        kelv_debug_level = 3;
        kelv_client_set_debug_logfile_name((temp_dir + "/log.txt").c_str());
        ASSERT_EQ(kelv_ssl_startup(), 1);
        build_colour_themes();
        kelv_create_bitmap_fonts(8);
        load_system_config();
        TConfig::SetSystemAudio(0);
        TConfig::SetCurrentLayout(1);
        kelv_auto_connect_done = 1;
        kelv_side_panel_installer = kelv_install_side_panels;
        kelv_mw* frame = new kelv_mw("Morvane", wxPoint(0, 0), wxSize(984, 728));
        test_frame = frame;
        kelv_side_panel_installer = nullptr;
        frame->Show(true);
        ASSERT_TRUE(pump_until([frame]() { return frame->IsShownOnScreen() && frame->GetMenuBar(); }));
    }
    static void TearDownTestSuite()
    {
        if (test_frame && test_frame->is_socket_connected())
            test_frame->drop_connection("test end");
        if (!temp_dir.empty())
        {
            EXPECT_EQ(system(("rm -rf '" + temp_dir + "'").c_str()), 0);
        }
    }
    void SetUp() override
    {
        test_frame->drop_connection("test start");
        panel = map_panel();
        ASSERT_NE(panel, nullptr);
        renderer = panel->renderer;
        TConfig::SetLocalEcho(1);
        TConfig::SetCurrentLayout(1);
        TConfig::SetAutomapDocked(1);
        TConfig::SetAutomapDisplay(1);
        TConfig::effects().relayout_all();
        pump_pending();
    }

    void feed(const std::string& bytes) { test_frame->process_socket_data(bytes.data(), int(bytes.size())); }
    void log_in()
    {
        feed(";slogin;Tester;elogin;");
        ASSERT_TRUE(test_frame->is_logged_in());
    }
    static std::string map_tag(const std::string& text) { return ";smap;" + text + ";emap;"; }

    void mouse(wxEventType type, int x, int y)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetEventObject(renderer);
        renderer->GetEventHandler()->ProcessEvent(event);
    }

    // The main output window's text, display lines joined by line feeds.
    std::string shown() { return display_text(test_frame->get_main_output()); }

    kelv_automap_panel* panel = nullptr;
    kelv_automap_renderer* renderer = nullptr;
};

TEST_F(automap_window, DockedPanelHasTheViewAndTheTabStrip)
{
    log_in();
    // The character's record was selected at login and its cell size (11) taken.
    EXPECT_EQ(renderer->cell_size, 11);
    EXPECT_EQ(panel->GetParent(), test_frame);
    EXPECT_TRUE(panel->IsShown());
    EXPECT_EQ(panel->GetSize(), wxSize(203, 224));
    EXPECT_EQ(renderer->GetSize(), wxSize(201, 201));
    EXPECT_EQ(renderer->GetPosition(), wxPoint(1, 22));
    EXPECT_EQ(renderer->get_map_bitmap()->GetWidth(), 254);

    feed(";sareaname;Morvane Town;eareaname;");
    strip_text named = read_strip(panel);
    EXPECT_TRUE(named.any);
    EXPECT_GE(named.left, 4);
    EXPECT_LE(named.left, 6);
    EXPECT_FALSE(named.pink);
    feed(";tcombat;");
    strip_text combat = read_strip(panel);
    EXPECT_TRUE(combat.pink);
    EXPECT_GT(combat.left, 40);
    feed(";tncombat;");
    EXPECT_FALSE(read_strip(panel).pink);
    EXPECT_EQ(std::string(panel->area_name.c_str()), "Morvane Town");

    // Offline the strip says "  Map  ", centred, whatever the area was.
    test_frame->drop_connection("offline");
    strip_text offline = read_strip(panel);
    EXPECT_TRUE(offline.any);
    EXPECT_GT(offline.left, 40);
    EXPECT_EQ(std::string(panel->area_name.c_str()), "");

    // The "Embedded" layout puts the panel into the main output window's text area.
    TConfig::SetCurrentLayout(0);
    TConfig::effects().relayout_all();
    EXPECT_EQ(panel->GetParent(), test_frame->get_main_output()->get_text_control());
}

TEST_F(automap_window, SlideRunsDownOnTheTickAndTheNextMapFollows)
{
    log_in();
    test_map first;
    first.room(11, 11, 31, 0, 5).room(11, 13, 4, 0, 6);
    test_map second;
    second.room(11, 11, 4, 0, 7);
    feed(map_tag(first.text('A')));
    EXPECT_EQ(renderer->slide_y, 22);
    EXPECT_EQ(renderer->cells.at(11, 11).v[2], 5);
    feed(map_tag(second.text('B')));
    EXPECT_EQ(renderer->cells.at(11, 11).v[2], 5);
    int ticks = 0;
    while (renderer->cells.at(11, 11).v[2] == 5 && ticks < 100)
    {
        int before = renderer->slide_y;
        kelv_animation_list_tick(20);
        ticks++;
        if (renderer->cells.at(11, 11).v[2] == 5)
        {
            // Two or three pixels a tick at cell size 11.
            EXPECT_GE(before - renderer->slide_y, 2);
            EXPECT_LE(before - renderer->slide_y, 3);
        }
    }
    EXPECT_GE(ticks, 8);
    EXPECT_LE(ticks, 11);
    // The second map was parsed in the tick in which the first slide ended.
    EXPECT_EQ(renderer->slide_x, -22);
    EXPECT_EQ(renderer->slide_y, 0);
    while (renderer->is_animating())
        kelv_animation_list_tick(20);
    kelv_animation_list_tick(20);
    EXPECT_EQ(renderer->animating, 0);

    // At rest the player's mark sits at the centre, in the inverse of the room's colour
    // (green 00C000 gives magenta).
    kelv_bitmap view(renderer->view_side, renderer->view_side);
    renderer->paint(&view);
    int m = renderer->view_side / 2, r = renderer->cell_size / 2;
    EXPECT_EQ(pixel_at(view, m, m - r), (rgba{255, 0, 255, 255}));
    EXPECT_EQ(pixel_at(view, m + r, m), (rgba{255, 0, 255, 255}));
    // The centre of the centre room is the middle of the view.
    kelv_sector_colours green = automap_sector_colours(4);
    rgba inside = pixel_at(view, m, m);
    EXPECT_TRUE((inside.r == green.base.r && inside.g == green.base.g) ||
                (inside.r == green.light.r && inside.g == green.light.g) ||
                (inside.r == green.dark.r && inside.g == green.dark.g));
    // At rest the panel costs the tick nothing: it has left the animation list, and the
    // next map brings it back for its slide.
    kelv_animation_list_tick(20);
    kelv_animation_list_tick(20);
    EXPECT_FALSE(kelv_animation_list_contains(panel));
    test_map third;
    third.room(11, 11, 4, 0, 8).room(13, 11, 4, 0, 9);
    feed(map_tag(third.text('B')));
    EXPECT_TRUE(kelv_animation_list_contains(panel));
    EXPECT_NE(renderer->slide_x, 0);
    while (renderer->is_animating())
        kelv_animation_list_tick(20);
    EXPECT_EQ(renderer->slide_x, 0);
    // a flash brings it back too, and it leaves once the flash has shown its end
    panel->flash();
    EXPECT_TRUE(kelv_animation_list_contains(panel));
    for (int i = 0; i < 400 && kelv_animation_list_contains(panel); i++)
        kelv_animation_list_tick(20);
    EXPECT_FALSE(kelv_animation_list_contains(panel));
    EXPECT_FALSE(panel->flash_state.is_running());
}

TEST_F(automap_window, SizeKeysStopAtTheClamp)
{
    log_in();
    for (int i = 0; i < 30; i++)
        test_frame->ask_panels(kelv_request_increase_map_size, 0, 0);
    EXPECT_EQ(renderer->cell_size, 41);
    EXPECT_EQ(TConfig::GetAutomapSize(), 41);
    EXPECT_EQ(panel->GetSize(), wxSize(18 * 41 + 3 + 2, 18 * 41 + 3 + 23));
    for (int i = 0; i < 30; i++)
        test_frame->ask_panels(kelv_request_decrease_map_size, 0, 0);
    EXPECT_EQ(renderer->cell_size, 5);
    EXPECT_EQ(panel->GetSize(), wxSize(18 * 5 + 3 + 2, 18 * 5 + 3 + 23));
    // The stored option goes through the same clamp.
    const int options[][2] = {{400, 41}, {2, 5}, {10, 11}, {15, 15}};
    for (const auto& o : options)
    {
        TConfig::effects().set_automap_cell_size(o[0]);
        EXPECT_EQ(renderer->cell_size, o[1]) << o[0];
        EXPECT_EQ(TConfig::GetAutomapSize(), o[1]) << o[0];
    }
    TConfig::effects().set_automap_cell_size(11);
}

TEST_F(automap_window, UndockedFrameFollowsThePanelAndItsCloseHidesTheMap)
{
    log_in();
    TConfig::SetAutomapDocked(0);
    TConfig::effects().relayout_all();
    wxWindow* frame = panel->GetParent();
    ASSERT_NE(frame, test_frame);
    EXPECT_TRUE(frame->IsTopLevel());
    EXPECT_EQ(frame->GetLabel(), wxString::FromAscii("Morvane Map"));
    ASSERT_TRUE(pump_until([frame]() { return frame->IsShownOnScreen(); }));
    EXPECT_EQ(frame->GetClientSize(), panel->GetSize());
    test_frame->ask_panels(kelv_request_increase_map_size, 0, 0);
    pump_pending();
    EXPECT_EQ(frame->GetClientSize(), panel->GetSize());
    EXPECT_EQ(panel->GetSize(), wxSize(18 * 13 + 5, 18 * 13 + 26));

    // Closing the frame switches the display off; the menu's toggle brings it back.
    frame->Close();
    pump_pending();
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(panel->IsShown());
    EXPECT_EQ(TConfig::GetAutomapDisplay(), 0);
    test_frame->ask_panels(kelv_request_toggle_automap, 0, 0);
    EXPECT_EQ(TConfig::GetAutomapDisplay(), 1);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(panel->IsShown());

    // A dropped connection clears what the undocked map shows.
    feed(";sareaname;The Greenwood;eareaname;;tcombat;");
    test_map m;
    m.room(11, 11, 5, 0, 3);
    feed(map_tag(m.text('Z')));
    mouse(wxEVT_ENTER_WINDOW, 10, 10);
    EXPECT_EQ(renderer->hover, 1);
    test_frame->drop_connection("gone");
    EXPECT_EQ(std::string(panel->area_name.c_str()), "");
    EXPECT_EQ(panel->combat, 0);
    EXPECT_EQ(renderer->hover, 0);
    EXPECT_EQ(renderer->cells.at(11, 11).v[2], 0);

    test_frame->ask_panels(kelv_request_decrease_map_size, 0, 0);
    TConfig::SetAutomapDocked(1);
    TConfig::effects().relayout_all();
    EXPECT_EQ(panel->GetParent(), test_frame);
    EXPECT_FALSE(frame->IsShown());
}

// The map frame lives as long as the program: a close that cannot be refused hides it;
// shown again, it is where the screen shows it.
TEST_F(automap_window, UndockedFrameSurvivesEveryCloseAndIsShownOnTheScreen)
{
    log_in();
    TConfig::SetAutomapDocked(0);
    TConfig::effects().relayout_all();
    wxWindow* frame = panel->GetParent();
    ASSERT_TRUE(frame->IsTopLevel());
    ASSERT_TRUE(pump_until([frame]() { return frame->IsShownOnScreen(); }));

    pump_pending();
    frame->Close(true);
    pump_pending();
    EXPECT_FALSE(frame->IsBeingDeleted());
    EXPECT_TRUE(wxTopLevelWindows.Find(frame) != nullptr) << "the map frame was destroyed";
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(TConfig::GetAutomapDisplay(), 0);
    EXPECT_EQ(panel->GetParent(), frame);

    // Places off the screen on one axis or the other: that axis comes back to 48.
    int screen_w = 0, screen_h = 0;
    kelv_popup_manager::screen_size(screen_w, screen_h);
    const int width = frame->GetSize().GetWidth();
    const struct
    {
        int x, y, shown_x, shown_y;
    } places[] = {
        {screen_w - 18, 100, 48, 100},
        {-width, 120, 48, 120},
        {100, screen_h - 5, 100, 48},
        {100, -40, 100, 48},
        {120, 130, 120, 130},
    };
    for (const auto& p : places)
    {
        test_frame->set_automap_display(0);
        frame->Move(p.x, p.y);
        test_frame->set_automap_display(1);
        ASSERT_TRUE(frame->IsShown());
        EXPECT_EQ(frame->GetPosition(), wxPoint(p.shown_x, p.shown_y)) << p.x << ", " << p.y;
    }

    TConfig::SetAutomapDocked(1);
    TConfig::effects().relayout_all();
    EXPECT_EQ(panel->GetParent(), test_frame);
}

TEST_F(automap_window, MouseDirectionsAndNothingOffline)
{
    // Offline the mouse neither shows the compass nor walks.
    test_frame->get_main_output()->clear();
    mouse(wxEVT_ENTER_WINDOW, 150, 100);
    mouse(wxEVT_LEFT_DOWN, 150, 100);
    EXPECT_EQ(renderer->hover, 0);

    log_in();
    int S = renderer->view_side, c = renderer->cell_size;
    const struct
    {
        int x, y, direction;
    } points[] = {
        {S / 2, S / 2, kelv_automap_dir_none},
        {S / 2 + c + 1, S / 2 - c - 1, kelv_automap_dir_none},
        {S / 2 + 3 * c, S / 2, kelv_automap_dir_east},
        {S / 2, S / 2 + 3 * c, kelv_automap_dir_south},
        {S / 2 - 3 * c, S / 2, kelv_automap_dir_west},
        {S / 2, S / 2 - 3 * c, kelv_automap_dir_north},
        {S / 2 + 3 * c, S / 2 - 3 * c, kelv_automap_dir_northeast},
        {S / 2 - 3 * c, S / 2 + 3 * c, kelv_automap_dir_southwest},
        {S / 2 + 3 * c, S / 2 + 3 * c, kelv_automap_dir_southeast},
        {S / 2 - 3 * c, S / 2 - 3 * c, kelv_automap_dir_northwest},
        {S - 2, 2, kelv_automap_dir_up},
        {S - 2, S - 2, kelv_automap_dir_down},
    };
    for (const auto& p : points)
        EXPECT_EQ(renderer->direction_at(p.x, p.y), p.direction) << p.x << "," << p.y;

    // Entering shows the compass; moving tracks the direction under the mouse.
    mouse(wxEVT_ENTER_WINDOW, S / 2, S / 2);
    EXPECT_EQ(renderer->hover, 1);
    mouse(wxEVT_MOTION, S / 2, S / 2 - 3 * c);
    EXPECT_EQ(renderer->hover_direction, kelv_automap_dir_north);
    feed(";sdirs;on AB;edirs;");
    EXPECT_EQ(renderer->exits, 1);
    kelv_bitmap view(S, S);
    renderer->paint(&view);
    // The north arrow, an exit under the mouse, is filled in bright green.
    EXPECT_NE(pixels_of(view, 64, 160, 64), "");
    mouse(wxEVT_LEAVE_WINDOW, -5, -5);
    EXPECT_EQ(renderer->hover, 0);
    renderer->paint(&view);
    EXPECT_EQ(pixels_of(view, 64, 160, 64), "");
}

TEST_F(automap_window, ClickToWalkInThePracticeGame)
{
    game_peer peer;
    ASSERT_GT(peer.port, 0);
    ASSERT_TRUE(test_frame->socket_connect(peer.port));
    ASSERT_TRUE(pump_until([&]() { return read_file(peer.record).find("_Tessel ") != std::string::npos; }));
    test_frame->process_input_line("Walker", 0);
    ASSERT_TRUE(pump_until([&]() { return renderer->cells.at(11, 11).v[2] != 0; }));
    EXPECT_EQ(std::string(panel->area_name.c_str()), "Morvane Town");
    // The temple square: a room with a star and a road.
    EXPECT_EQ(renderer->cells.at(11, 11).v[1], 3);

    int S = renderer->view_side, c = renderer->cell_size;
    auto click = [&](int x, int y) {
        ASSERT_TRUE(pump_until([&]() { return !renderer->is_animating(); }));
        mouse(wxEVT_ENTER_WINDOW, x, y);
        mouse(wxEVT_LEFT_DOWN, x, y);
        mouse(wxEVT_LEFT_UP, x, y);
    };
    click(S / 2 + 3 * c, S / 2);
    ASSERT_TRUE(pump_until([&]() { return peer.received("east"); }));
    click(S / 2 + 3 * c, S / 2);
    ASSERT_TRUE(pump_until([&]() { return std::string(panel->area_name.c_str()) == "The East Road"; }));
    // A click near the centre sends nothing; northeast goes up the path into the wood.
    click(S / 2 + c, S / 2 - c);
    click(S / 2 + 3 * c, S / 2 - 3 * c);
    ASSERT_TRUE(pump_until([&]() { return std::string(panel->area_name.c_str()) == "The Greenwood"; }));
    EXPECT_EQ(renderer->exits, 1 | 4 | 32); // north, east and back down the path
    // Into a wall: the game answers with a failed walk, and the map stays where it is.
    int seed = renderer->cells.at(11, 11).v[2];
    click(S / 2 - 3 * c, S / 2);
    ASSERT_TRUE(pump_until([&]() { return peer.received("west"); }));
    ASSERT_TRUE(pump_until([&]() { return shown().find("Alas, you cannot go that way.") != std::string::npos; }));
    EXPECT_EQ(renderer->cells.at(11, 11).v[2], seed);
    EXPECT_EQ(read_file(temp_dir + "/log.txt").find("no handler for tag"), std::string::npos);
    test_frame->drop_connection("done");
    EXPECT_EQ(renderer->cells.at(11, 11).v[2], 0);
}

// "walkfail" from the server, through the tag dispatch: at rest the view jumps two
// thirds of a cell toward the failed step and springs back; while a slide runs, and with
// data that names no direction, nothing happens.
TEST_F(automap_window, WalkfailTagBumpsOnlyAtRest)
{
    log_in();
    test_map m;
    m.room(11, 11, 4, 0, 5);
    feed(map_tag(m.text('A')));
    ASSERT_TRUE(renderer->is_animating());
    feed(";swalkfail;1;ewalkfail;");
    EXPECT_EQ(renderer->slide_x, 0) << "no bump while sliding";
    for (int i = 0; i < 100 && renderer->is_animating(); i++)
        kelv_animation_list_tick(20);
    ASSERT_FALSE(renderer->is_animating());

    for (const char* bad : {"", "9", "-1", "x1", "east"})
    {
        feed(std::string(";swalkfail;") + bad + ";ewalkfail;");
        EXPECT_FALSE(renderer->is_animating()) << bad;
        EXPECT_EQ(renderer->slide_x, 0) << bad;
        EXPECT_EQ(renderer->slide_y, 0) << bad;
    }

    const int cell = renderer->cell_size;
    feed(";swalkfail;1;ewalkfail;");  // east
    EXPECT_EQ(renderer->animating, 1);
    EXPECT_EQ(std::abs(renderer->slide_x), cell * 2 / 3);
    EXPECT_EQ(renderer->slide_y, 0);
    for (int i = 0; i < 100 && renderer->is_animating(); i++)
        kelv_animation_list_tick(20);
    EXPECT_FALSE(renderer->is_animating());
    EXPECT_EQ(renderer->slide_x, 0);
    EXPECT_EQ(count_of(read_file(kelv_client_get_debug_logfile_name()), "no handler for tag 'walkfail'"), 0u);
    test_frame->drop_connection("done");
}

} // namespace
