// The channel window, the pop-up windows and the "config" commands in the real main frame
// with the real side panels: server bytes go through the frame's stream parser and tag
// table, and the test reads what each display holds. Needs an X server; no game server
// (the frame stays offline, so the lines a pop-up sends go to the offline input).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/menu.h>

#include "client/text_view/ansi_display.h"
#include "client/config/config_store.h"
#include "client/frame/input_window.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "client/text_view/textctrl.h"
#include "draw/command_button.h"
#include "panels/channel_window.h"
#include "panels/hint_buttons.h"
#include "panels/install.h"
#include "panels/popup_manager.h"
#include "tests/client/frame/frame_test_home.h"
#include "tests/client/text_view/shown_text.h"
#include "tests/core/test_files.h"
#include "tests/client/frame/test_frame.h"

namespace
{
std::string temp_dir;
std::string log_path;


bool holds(kelv_ansi_display* display, const std::string& text)
{
    return display_text(display).find(text) != std::string::npos;
}

// A left press as the toolkit delivers it to a window.
void press(wxWindow* window)
{
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(window);
    down.SetPosition(wxPoint(3, 3));
    window->GetEventHandler()->ProcessEvent(down);
}

class channels_and_popups : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (test_frame)
            return;
        temp_dir = make_test_home("channel_popup");
        ASSERT_FALSE(temp_dir.empty());
        log_path = temp_dir + "/log.txt";
        load_test_configuration();
        kelv_mw* frame = show_test_frame(kelv_install_side_panels);
        ASSERT_NE(frame, nullptr);
        // The "&Popups" menu as the menu bar has it.
        wxMenuBar* bar = new wxMenuBar;
        wxMenu* popups = new wxMenu;
        popups->Append(128, wxString::FromAscii("Not Connected"));
        bar->Append(popups, wxString::FromAscii("&Popups"));
        frame->SetMenuBar(bar);
        pump_pending();
    }
    static void TearDownTestSuite() { end_test_home(temp_dir); }
    void SetUp() override
    {
        test_frame->drop_connection("test start");
        pump_pending();
        feed(";slogin;Tester;elogin;");
        TConfig::SetChannelWindowEnable(1);
        TConfig::SetChannelWindowDupe(1);
        TConfig::SetPopupDisplay(1);
        channels()->clear_channels();
        test_frame->get_main_output()->clear();
        log_start = read_file(log_path).size();
    }

    void feed(const std::string& bytes) { test_frame->process_socket_data(bytes.data(), int(bytes.size())); }
    std::string log_since() { return read_file(log_path).substr(log_start); }
    kelv_channel_window* channels() { return dynamic_cast<kelv_channel_window*>(test_frame->layout_panel(kelv_slot_channel_window)); }
    kelv_popup_manager* popups() { return dynamic_cast<kelv_popup_manager*>(test_frame->layout_panel(kelv_slot_popup_buttons)); }
    kelv_channel_node* node(const char* name) { return channels()->channel_list().find(name); }
    // Tab labels in row order, "*" after the selected one of the shown page and "!"
    // after an unread one.
    std::string tabs()
    {
        std::string out;
        for (kelv_channel_node* n = channels()->channel_list().head(); n; n = n->next)
        {
            out += n->name;
            if (n->tab->is_selected() && n->page == channels()->channel_list().current_page)
                out += "*";
            if (n->tab->is_unread())
                out += "!";
            out += n->page ? "(1) " : " ";
        }
        return out;
    }
    wxMenu* popup_menu()
    {
        wxMenuBar* bar = test_frame->GetMenuBar();
        return bar->GetMenu(size_t(bar->FindMenu(wxString::FromAscii("&Popups"))));
    }
    std::vector<std::string> menu_labels()
    {
        std::vector<std::string> out;
        for (wxMenuItem* item : popup_menu()->GetMenuItems())
            out.push_back(item->IsSeparator() ? "-" : std::string(item->GetItemLabel().utf8_str()));
        return out;
    }

    size_t log_start = 0;
};

TEST_F(channels_and_popups, ChannelTextLandsInItsTabAndInAll)
{
    feed(";schdiv;gossip;echdiv;Aldric gossips 'hello'\r\n;tchudiv;plain line\r\n");
    ASSERT_NE(node("gossip"), nullptr);
    EXPECT_EQ(tabs(), "(all)* gossip! ");
    EXPECT_TRUE(holds(node("gossip")->display, "Aldric gossips 'hello'"));
    EXPECT_TRUE(holds(node("(all)")->display, "Aldric gossips 'hello'"));
    EXPECT_FALSE(holds(node("gossip")->display, "plain line"));
    // Duplicate sends are on: the main window has both lines.
    EXPECT_TRUE(holds(test_frame->get_main_output(), "Aldric gossips 'hello'"));
    EXPECT_TRUE(holds(test_frame->get_main_output(), "plain line"));
    // Shown while logged in: "(all)" is on screen, gossip's tab only.
    EXPECT_TRUE(node("(all)")->display->IsShown());
    EXPECT_FALSE(node("gossip")->display->IsShown());
    EXPECT_TRUE(node("gossip")->tab->IsShown());
    EXPECT_FALSE(channels()->get_placeholder_tab()->IsShown());

    // Without duplicate sends the main window no longer gets channel text.
    TConfig::SetChannelWindowDupe(0);
    feed(";schdiv;tells;echdiv;Mira tells you 'hi'\r\n;tchudiv;");
    EXPECT_FALSE(holds(test_frame->get_main_output(), "Mira tells you"));
    EXPECT_TRUE(holds(node("tells")->display, "Mira tells you 'hi'"));
    EXPECT_EQ(tabs(), "(all)* gossip! tells! ");

    // A click on a tab shows its channel and clears its mark.
    press(node("tells")->tab);
    EXPECT_EQ(tabs(), "(all) gossip! tells* ");
    EXPECT_TRUE(node("tells")->display->IsShown());
    EXPECT_FALSE(node("(all)")->display->IsShown());

    // Its page box moves it to page 1; page 0 shows its first channel again.
    press(node("tells")->tab->page_box);
    EXPECT_EQ(tabs(), "(all)* gossip! tells(1) ");
    EXPECT_FALSE(node("tells")->tab->IsShown());
    press(channels()->get_page_swap_button());
    EXPECT_EQ(channels()->channel_list().current_page, 1);
    EXPECT_TRUE(node("tells")->tab->IsShown());
    EXPECT_TRUE(node("tells")->display->IsShown());
    EXPECT_FALSE(node("gossip")->tab->IsShown());
    press(channels()->get_page_swap_button());
    EXPECT_EQ(channels()->channel_list().current_page, 0);
}

TEST_F(channels_and_popups, AllAsChannelGetsTextTwiceAndClearingForgetsChannels)
{
    feed(";schdiv;(all);echdiv;twice\r\n;tchudiv;");
    EXPECT_EQ(tabs(), "(all)* ");
    EXPECT_EQ(count_of(display_text(node("(all)")->display), "twice"), 2u);

    // "//cclear" while a diversion is open: the next text is logged and dropped.
    feed(";schdiv;gossip;echdiv;");
    test_frame->process_input_line("//cclear", 0);
    EXPECT_EQ(channels()->channel_list().head(), nullptr);
    EXPECT_TRUE(channels()->get_placeholder_tab()->IsShown());
    EXPECT_TRUE(channels()->get_blank_display()->IsShown());
    feed("lost text\r\n;tchudiv;");
    EXPECT_EQ(count_of(log_since(), "kelv_channel_window::display_socket_data(), null divert channel?"), 1u);
    EXPECT_EQ(channels()->channel_list().head(), nullptr);

    // The channel window switched off: hidden, and channel text goes to the main window.
    TConfig::SetChannelWindowDupe(0);
    TConfig::SetChannelWindowEnable(0);
    feed(";schdiv;gossip;echdiv;offline gossip\r\n;tchudiv;");
    EXPECT_TRUE(holds(test_frame->get_main_output(), "offline gossip"));
    EXPECT_FALSE(node("gossip")->tab->IsShown());
    EXPECT_FALSE(channels()->get_page_swap_button()->IsShown());
}

TEST_F(channels_and_popups, ChannelNamesBeyondTheLimitGoToAll)
{
    std::string bytes;
    for (int i = 0; i < 80; i++)
        bytes += ";schdiv;c" + std::to_string(100 + i) + ";echdiv;line " + std::to_string(i) + "\r\n;tchudiv;";
    feed(bytes);
    EXPECT_EQ(channels()->channel_list().count(), int(kelv_channel_list::max_channels));
    EXPECT_EQ(node("c179"), nullptr);
    EXPECT_TRUE(holds(node("(all)")->display, "line 79"));
    EXPECT_GT(count_of(log_since(), "too many channels"), 0u);
}

TEST_F(channels_and_popups, PopupsAreCreatedFilledAndToggled)
{
    feed(";swindow_create;score\nScore sheet\n40 10\nscore\n\n;ewindow_create;");
    kelv_popup_window* window = popups()->find_window("score");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(std::string(window->GetTitle().utf8_str()), "Score sheet");
    kelv_popup_button* button = window->button;
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->get_label(), "score");
    EXPECT_TRUE(button->IsShown());
    int cw = 0, ch = 0;
    window->display->get_text_control()->get_char_size(&cw, &ch);
    EXPECT_EQ(window->GetClientSize(), wxSize(40 * cw, 10 * ch + ch / 2));

    // A second definition of the name changes nothing.
    feed(";swindow_create;score\nOther\n5 5\nother\n\n;ewindow_create;");
    EXPECT_EQ(popups()->popups().count(), 1);
    EXPECT_EQ(std::string(window->GetTitle().utf8_str()), "Score sheet");

    // "divert" replaces the text, "append" adds; the main window gets neither.
    feed("before\r\n;sdivert;score;edivert;Strength 18\r\n;tundivert;after\r\n");
    EXPECT_EQ(display_text(window->display), "Strength 18\n\n");
    feed(";sappend;score;eappend;Wisdom 12\r\n;tunappend;");
    EXPECT_TRUE(holds(window->display, "Strength 18"));
    EXPECT_TRUE(holds(window->display, "Wisdom 12"));
    feed(";sdivert;score;edivert;Dexterity 9\r\n;tundivert;");
    EXPECT_FALSE(holds(window->display, "Strength 18"));
    EXPECT_TRUE(holds(window->display, "Dexterity 9"));
    std::string main_text = display_text(test_frame->get_main_output());
    EXPECT_NE(main_text.find("before"), std::string::npos);
    EXPECT_NE(main_text.find("after"), std::string::npos);
    EXPECT_EQ(main_text.find("Strength"), std::string::npos);
    EXPECT_EQ(main_text.find("Wisdom"), std::string::npos);
    feed(";sdivert;nosuch;edivert;x\r\n;tundivert;");
    EXPECT_TRUE(holds(test_frame->get_main_output(), "Sorry, no popup window by that name has been defined."));

    // The button opens the window and stays down; the close box closes it and raises it.
    press(button);
    ASSERT_TRUE(pump_until([window]() { return window->IsShown(); }));
    EXPECT_EQ(button->get_state(), int(kelv_image_button::state_down));
    EXPECT_TRUE(popup_menu()->IsChecked(112));
    window->Close();
    pump_pending();
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(button->get_state(), int(kelv_image_button::state_up));
    EXPECT_FALSE(popup_menu()->IsChecked(112));
    EXPECT_EQ(popups()->find_window("score"), window) << "a close request never destroys the window";
}

TEST_F(channels_and_popups, MenuAndNumbersFollowTheOrderOfCreation)
{
    feed(";swindow_create;A\nA\n10 2\n\n\n;ewindow_create;"
         ";swindow_create;B\nB\n10 2\n\nmenuonly\n;ewindow_create;"
         ";swindow_create;C & D\tCtrl+Q\nC\n10 2\n\nnoscroll nowrap\n;ewindow_create;");
    EXPECT_EQ(menu_labels(), (std::vector<std::string>{"C && D Ctrl+Q", "B", "A", "-", "&Reset Window Positions"}));
    kelv_popup_window* a = popups()->find_window("A");
    kelv_popup_window* b = popups()->find_window("B");
    kelv_popup_window* c = popups()->find_window("C & D\tCtrl+Q");
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(b->button->IsShown());
    // The row: C then A, left to right.
    EXPECT_LT(c->button->GetPosition().x, a->button->GetPosition().x);

    // Keyboard numbers: 1 is C, 2 is A, 3 is B.
    test_frame->ask_panels(kelv_request_toggle_popup, 3, 0);
    EXPECT_TRUE(b->IsShown());
    test_frame->ask_panels(kelv_request_toggle_popup, 2, 0);
    EXPECT_TRUE(a->IsShown());
    test_frame->ask_panels(kelv_request_toggle_popup, 4, 0);
    test_frame->ask_panels(kelv_request_toggle_popup, 0, 0);
    // A menu item toggles the pop-up it was added for.
    wxCommandEvent choose(wxEVT_MENU, 112); // A, the first one added
    test_frame->GetEventHandler()->ProcessEvent(choose);
    EXPECT_FALSE(a->IsShown());
    EXPECT_FALSE(c->IsShown());

    // Disconnecting takes every pop-up down and the menu back to "Not Connected".
    test_frame->drop_connection("gone");
    pump_pending();
    EXPECT_EQ(popups()->popups().count(), 0);
    EXPECT_EQ(menu_labels(), std::vector<std::string>{"Not Connected"});
    EXPECT_EQ(test_frame->get_current_output(), test_frame->get_main_output());
}

TEST_F(channels_and_popups, APopupCommandThatDisconnectsEndsSafely)
{
    // Run under the address sanitizer, this shows nothing is used after it was deleted.
    feed(";swindow_create;bye\nBye\n20 4\n//disconnect\n\n;ewindow_create;");
    kelv_popup_window* window = popups()->find_window("bye");
    ASSERT_NE(window, nullptr);
    press(window->button);
    ASSERT_TRUE(pump_until([this]() { return popups()->popups().count() == 0; }));
    pump_pending();
    EXPECT_NE(log_since().find("drop_connection() - Disconnecting."), std::string::npos);

    // From the menu item too.
    feed(";slogin;Tester;elogin;;swindow_create;bye\nBye\n20 4\n//disconnect\n\n;ewindow_create;");
    ASSERT_NE(popups()->find_window("bye"), nullptr);
    wxCommandEvent choose(wxEVT_MENU, 112);
    test_frame->GetEventHandler()->ProcessEvent(choose);
    pump_pending();
    EXPECT_EQ(popups()->popups().count(), 0);
    EXPECT_EQ(menu_labels(), std::vector<std::string>{"Not Connected"});
}

TEST_F(channels_and_popups, ADisconnectWhileAButtonFlashes)
{
    feed(";swindow_create;flashy\nF\n20 4\n\n\n;ewindow_create;;sconfig;popup_buttons flash;econfig;");
    kelv_popup_window* window = popups()->find_window("flashy");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(kelv_animation_list_contains(window->button));
    kelv_animation_list_tick(20);
    test_frame->drop_connection("gone while flashing");
    for (int i = 0; i < 5; i++)
        kelv_animation_list_tick(20);
    pump_pending();
    EXPECT_EQ(popups()->popups().count(), 0);
}

TEST_F(channels_and_popups, GeometryIsStoredAndRestored)
{
    feed(";swindow_create;where\nWhere\n30 5\n\n\n;ewindow_create;");
    kelv_popup_window* window = popups()->find_window("where");
    ASSERT_NE(window, nullptr);
    // The player opens it and moves and sizes it (a window never opened in a run keeps
    // what was stored).
    press(window->button);
    ASSERT_TRUE(pump_until([window]() { return window->IsShown(); }));
    window->SetSize(333, 222, 500, 300);
    popups()->save_positions();
    kelv_popup_geometry g = TConfig::GetPopupGeometry("where");
    EXPECT_EQ(g.x, 333);
    EXPECT_EQ(g.y, 222);
    EXPECT_EQ(g.width, 500);
    EXPECT_EQ(g.height, 300);

    // Defined again after a reconnection: the stored place and size, whatever the tag asks.
    test_frame->drop_connection("again");
    pump_pending();
    feed(";slogin;Tester;elogin;;swindow_create;where\nWhere\n80 40\n\n\n;ewindow_create;");
    window = popups()->find_window("where");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetPosition(), wxPoint(333, 222));
    EXPECT_EQ(window->GetSize(), wxSize(500, 300));

    // Resetting forgets the place and size.
    wxCommandEvent reset(wxEVT_MENU, 129);
    test_frame->GetEventHandler()->ProcessEvent(reset);
    EXPECT_EQ(window->GetPosition(), wxPoint(48, 48));
    g = TConfig::GetPopupGeometry("where");
    EXPECT_EQ(g.width, 0);
    EXPECT_EQ(g.client_width, 0);
    EXPECT_EQ(g.cols, 80);
}

TEST_F(channels_and_popups, SizesAreClampedAndLongNamesFoundAgain)
{
    feed(";swindow_create;huge\nHuge\n100000 100000\n\n\n;ewindow_create;");
    kelv_popup_window* window = popups()->find_window("huge");
    ASSERT_NE(window, nullptr);
    int sw = 0, sh = 0;
    kelv_popup_manager::screen_size(sw, sh);
    EXPECT_LE(window->GetClientSize().GetWidth(), sw);
    EXPECT_LE(window->GetClientSize().GetHeight(), sh);

    std::string name(300, 'L');
    std::string create = ";swindow_create;" + name + "\nLong\n10 2\n\n\n;ewindow_create;";
    feed(create + create);
    EXPECT_EQ(popups()->popups().count(), 2);
    kelv_popup_window* long_window = popups()->find_window(name.c_str());
    ASSERT_NE(long_window, nullptr);
    EXPECT_EQ(strlen(long_window->button->get_label()), 99u);
    feed(";sdivert;" + name + ";edivert;found\r\n;tundivert;");
    EXPECT_TRUE(holds(long_window->display, "found"));

    // Malformed definitions make nothing.
    feed(";swindow_create;x\ny\n1 1\nno newline;ewindow_create;;swindow_create;\nempty name\n1 1\n\n\n;ewindow_create;");
    EXPECT_EQ(popups()->popups().count(), 2);
    EXPECT_EQ(count_of(log_since(), "create_window(), no command."), 1u);
}

TEST_F(channels_and_popups, ConfigCommandsSwitchOptionsAndStartFlashes)
{
    feed(";swindow_create;p\nP\n10 2\n\n\n;ewindow_create;");
    struct row
    {
        const char* body;
        int (*option)();
        int want;
    } table[] = {
        {"exp_bar disable", TConfig::GetExpDisplay, 0},
        {"exp_bar enable", TConfig::GetExpDisplay, 1},
        {"hint_buttons disable", TConfig::GetHintButtonEnable, 0},
        {"HINT_BUTTONS Flash", TConfig::GetHintButtonEnable, 1},
        {"fkey_buttons disable", TConfig::GetFkeyButtonDisplay, 0},
        {"status_bar disable", TConfig::GetHpbarEnable, 0},
        {"status_bar enable", TConfig::GetHpbarEnable, 1},
        {"direction_buttons enable", TConfig::GetDirectionButtonEnable, 1},
        {"automap disable", TConfig::GetAutomapDisplay, 0},
        {"automap enable", TConfig::GetAutomapDisplay, 1},
        {"popup_buttons disable", TConfig::GetPopupDisplay, 0},
        {"popup_buttons flash", TConfig::GetPopupDisplay, 1},
    };
    for (const row& r : table)
    {
        feed(std::string(";sconfig;") + r.body + ";econfig;");
        EXPECT_EQ(r.option(), r.want) << r.body;
    }
    EXPECT_TRUE(kelv_animation_list_contains(popups()->find_window("p")->button));
    // The hint buttons flash (HINT_BUTTONS Flash above).
    kelv_hint_buttons* hints = dynamic_cast<kelv_hint_buttons*>(test_frame->layout_panel(kelv_slot_hint_buttons));
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(kelv_animation_list_contains(hints->buttons[0]));
    feed(";sconfig;main_window flash;econfig;;sconfig;input_window flash;econfig;");
    EXPECT_TRUE(kelv_animation_list_contains(test_frame->get_main_output()));
    EXPECT_TRUE(kelv_animation_list_contains(test_frame->get_input_window()));
    EXPECT_EQ(count_of(log_since(), "no handler"), 0u);
}
} // namespace
