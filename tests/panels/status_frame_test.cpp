// The status displays in the real main frame (offline): tags reach them through the
// frame's table, the login shows them as the options say, pings reach the status bar,
// option changes show, hide and re-lay them out, and a dropped connection resets them.
#include <gtest/gtest.h>

#include "client/config/config_store.h"
#include "client/session/game_connection.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "client/text_view/textctrl.h"
#include "panels/group_display.h"
#include "panels/status_bar.h"
#include "panels/status_display.h"
#include "panels/status_panel.h"
#include "tests/draw/window_test_support.h"
#include "tests/panels/status_test_support.h"
#include "tests/client/frame/test_frame.h"

namespace
{
kelv_status_panel* status = nullptr;

class status_frame : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        status_test_environment();
        if (test_frame)
            return;
        kelv_auto_connect_done = 1; // stays offline: no game server here
        kelv_side_panel_installer = [](kelv_frame_services& services) {
            status = new kelv_status_panel(services);
            services.add_side_panel(status);
        };
        kelv_mw* frame = new kelv_mw("Morvane", wxPoint(0, 0), wxSize(984, 728));
        test_frame = frame;
        kelv_side_panel_installer = nullptr;
        frame->Show(true);
        ASSERT_TRUE(pump_until([frame]() { return frame->IsShownOnScreen() && frame->GetMenuBar(); }));
    }
    void SetUp() override
    {
        TConfig::select_character("Tester");
        TConfig::SetCurrentLayout(2);
        TConfig::SetStatusBar(1);
        TConfig::SetSkyBar(1);
        TConfig::SetHpbarEnable(1);
        TConfig::SetExpDisplay(1);
        TConfig::SetEnemyHpbarEnable(1);
        TConfig::SetGroupStatusDisplay(1);
        test_frame->drop_connection("test start");
    }
    void feed(const std::string& bytes) { test_frame->process_socket_data(bytes.data(), int(bytes.size())); }
    void log_in() { feed(";slogin;Tester;elogin;"); }
};

// Before login the display shows only for a named enemy: no enemy ("enemyhp" with empty
// data, "ncombat") is no reason to show it.
TEST_F(status_frame, only_a_named_enemy_shows_the_display_before_login)
{
    ASSERT_NE(status, nullptr);
    ASSERT_FALSE(status->display->IsShown());
    for (const char* tags : {";senemyhp;;eenemyhp;", ";senemyhp; \t;eenemyhp;", ";tncombat;"})
    {
        feed(tags);
        pump_pending();
        EXPECT_FALSE(status->display->IsShown()) << tags;
    }
    EXPECT_EQ(status->display->enemy_health, -1);
    feed(";senemyhp;40 a wolf;eenemyhp;");
    EXPECT_TRUE(status->display->IsShown());
    EXPECT_EQ(status->display->enemy_health, 40);
}

TEST_F(status_frame, login_shows_the_bar_and_display_and_a_drop_resets_them)
{
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->bar->IsShown());
    EXPECT_FALSE(status->display->IsShown());
    log_in();
    ASSERT_TRUE(pump_until([]() { return status->bar->IsShownOnScreen() && status->display->IsShownOnScreen(); }));
    EXPECT_TRUE(status->bar->sky->IsShown());
    EXPECT_EQ(status->display->show_hp_bars + status->display->show_exp + status->display->show_enemy, 3);
    EXPECT_EQ(status->display->GetSize().GetHeight(), 42);
    EXPECT_EQ(status->bar->GetSize().GetHeight(), 21);
    EXPECT_EQ(status->display->get_edges(), 15);

    feed(";shp;120 150 30 100 80 80;ehp;;sxpp;250 900;expp;;senemyhp;55 a big rat;eenemyhp;"
         ";sskystate;111 3 720 12:00 pm;eskystate;;sicons;01000;eicons;");
    EXPECT_EQ(status->display->hp, 120);
    EXPECT_EQ(status->display->xpp[0], 900);
    EXPECT_EQ(status->display->enemy_health, 55);
    EXPECT_EQ(status->bar->sky->minute, 720);
    EXPECT_EQ(status->bar->icon_on[1], 1);
    // The end of combat: the automap's part first, then no enemy.
    feed(";tncombat;");
    EXPECT_STREQ(status->display->enemy_name.c_str(), "(no enemy)");
    EXPECT_EQ(status->display->enemy_health, -1);
    // The control command //icons feeds the same reader.
    test_frame->process_input_line("//icons 00011", 0);
    EXPECT_EQ(status->bar->icon_on[4], 1);
    EXPECT_EQ(status->bar->icon_on[1], 0);

    // A ping answered: its time reaches the bar.
    test_frame->ping();
    feed(";sevent;tspong;eevent;");
    EXPECT_EQ(status->bar->pings.count, 1);
    EXPECT_EQ(status->bar->pings.average, test_frame->session().last_ping());
    // An answer nobody asked for is not a sample.
    feed(";sevent;tspong;eevent;");
    EXPECT_EQ(status->bar->pings.count, 1);

    test_frame->drop_connection("bye");
    EXPECT_FALSE(status->bar->IsShown());
    EXPECT_FALSE(status->display->IsShown());
    EXPECT_EQ(status->display->hp, -1);
    EXPECT_EQ(status->display->max_hp, 1);
    EXPECT_EQ(status->bar->pings.count, 0);
    EXPECT_TRUE(status->bar->clock_text.is_empty());
}

TEST_F(status_frame, options_show_hide_and_lay_out_the_displays)
{
    TConfig::SetStatusBar(0);
    TConfig::SetSkyBar(0);
    log_in();
    EXPECT_FALSE(status->bar->IsShown());
    EXPECT_FALSE(status->bar->sky->IsShown());
    TConfig::SetStatusBar(1);
    EXPECT_TRUE(status->bar->IsShown());
    TConfig::SetSkyBar(1);
    EXPECT_TRUE(status->bar->sky->IsShown());

    // The display follows its three parts; all off hides it.
    TConfig::SetEnemyHpbarEnable(0);
    EXPECT_EQ(status->display->show_enemy, 0);
    EXPECT_EQ(status->display->GetSize().GetHeight(), 21);
    TConfig::SetHpbarEnable(0);
    TConfig::SetExpDisplay(0);
    EXPECT_FALSE(status->display->IsShown());
    TConfig::SetHpbarEnable(1);
    EXPECT_TRUE(status->display->IsShown());
    EXPECT_EQ(status->display->show_hp_bars, 1);

    // The group display: mode 1 in the left column, 2 embedded in the main text.
    feed(";sgroup;100 120 50 60 80 90 Tester\n30 120 0 0 30 30 Brynn\n10 20 0 0 30 30 -Corwin;egroup;");
    EXPECT_EQ(status->group->member_count(), 3);
    EXPECT_TRUE(status->group->IsShown());
    EXPECT_EQ(status->group->get_mode(), 1);
    EXPECT_EQ(status->group->GetSize().GetHeight(), status->group->get_height());
    TConfig::SetCurrentLayout(0);
    EXPECT_EQ(status->group->get_mode(), 2);
    EXPECT_EQ(status->group->GetParent(), test_frame->get_main_output()->get_text_control());
    TConfig::SetCurrentLayout(1);
    EXPECT_EQ(status->group->get_mode(), 1);
    EXPECT_EQ(status->group->GetParent(), test_frame);
    TConfig::SetGroupStatusDisplay(0);
    EXPECT_FALSE(status->group->IsShown());

    test_frame->drop_connection("bye");
    EXPECT_TRUE(status->group->is_empty());
    EXPECT_FALSE(status->group->IsShown());
}

} // namespace
