// The main frame's menu bar and commands, its background and the vote menu, through
// the real frame: menu commands arrive as the toolkit's menu events, a stand-in panel
// records what the frame asks of the panels it would serve, and a stand-in browser on
// PATH records the addresses it was given. Needs an X server; the game port is only
// asked by "&Connect", which finds nobody there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/modalhook.h>

#include "client/text_view/ansi_display.h"
#include "client/frame/app.h"
#include "client/frame/background_pattern.h"
#include "client/config/char_config.h"
#include "client/config/config_store.h"
#include "client/session/game_connection.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "client/text_view/textctrl.h"
#include "core/debug_log.h"
#include "core/site_settings.h"
#include "draw/bitmap_font.h"
#include "draw/builtin_images.h"
#include "draw/colour_themes.h"
#include "panels/vote_menu.h"
#include "tests/client/text_view/shown_text.h"
#include "tests/core/test_files.h"
#include "tests/draw/draw_test_support.h"
#include "tests/draw/window_test_support.h"
#include "tests/client/frame/test_frame.h"

namespace
{
// The suite's private home, made by mkdtemp. HOME points here, so the config directory, the debug
// log, the browser script and saved logs all land inside it, and TearDownTestSuite deletes it.
std::string temp_dir;
std::string log_path;
// The browser script appends one line per address to this file. SetUp unlinks it so every test
// starts counting runs from zero.
std::string browser_record;
std::string browser_bin;
// PATH as it was before the script's folder was put in front. The no-browser case in
// vote_tags_become_menu_items sets PATH back to this, then puts the folder in front again.
std::string path_without_browser;

// "" when both bitmaps hold the same pixels.
std::string compare_bitmaps(const kelv_bitmap& a, const kelv_bitmap& b)
{
    // Sizes are checked first, so the memcmp below never reads past the end of the smaller image.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return "sizes differ";
    wxImage ia = a.ConvertToImage(), ib = b.ConvertToImage();
    // wxImage keeps 3 bytes (RGB) per pixel, so n * 3 bytes cover the whole picture. For 160x96
    // that is 46080 bytes. Any alpha channel is not compared.
    size_t n = (size_t)a.GetWidth() * a.GetHeight();
    if (memcmp(ia.GetData(), ib.GetData(), n * 3) != 0)
        return "colours differ";
    return "";
}

// recorder is set by the panel installer while the frame is built, and cleared by the recorder's
// destructor. The last test waits for it to become null to see that the frame destroyed its
// panels.
class request_recorder;
request_recorder* recorder = nullptr;
// Kept outside the recorder so the count survives the recorder's deletion during quit.
int panel_saves = 0;

// Stands in for the panels that own the automap, channel and pop-up windows.
class request_recorder : public kelv_side_panel
{
public:
    // One entry per served request, as "name argument". For example, a request for popup item 3
    // records "popup_menu_item 3".
    std::vector<std::string> requests;
    int themes = 0;
    int serve(kelv_frame_request request, int argument) override
    {
        // Built once, on the first call. Only the requests the tests check are named here.
        static const std::map<kelv_frame_request, const char*> names = {
            {kelv_request_toggle_automap, "toggle_automap"},
            {kelv_request_increase_map_size, "increase_map_size"},
            {kelv_request_decrease_map_size, "decrease_map_size"},
            {kelv_request_set_map_size, "set_map_size"},
            {kelv_request_channel_clear_channels, "clear_channels"},
            {kelv_request_popup_menu_item, "popup_menu_item"},
            {kelv_request_popups_reset_positions, "popups_reset_positions"},
        };
        auto it = names.find(request);
        // Requests not in the table are answered with -1 and not recorded. A command whose request
        // is missing here therefore shows up as an empty list.
        if (it == names.end())
            return -1;
        requests.push_back(std::string(it->second) + " " + std::to_string(argument));
        return 0;
    }
    void save_state() override { panel_saves++; }
    // Clearing the global lets save_and_quit_offline_ends_the_program tell when the frame has
    // deleted this panel.
    ~request_recorder() override { recorder = nullptr; }
    void theme_changed() override { themes++; }
};

// Answers every modal dialog with Cancel instead of showing it, and notes its title.
class dialog_catcher : public wxModalDialogHook
{
public:
    // Holds the dialog's class name, such as "wxFileDialog", not its window title.
    std::vector<std::string> titles;
    // When set, answers the dialogs in the player's place; else they are cancelled.
    std::function<int(wxDialog*)> answer;
    // Under wxModalDialogHook, a value other than wxID_NONE stops the dialog from showing and
    // becomes its ShowModal result. The default answer, wxID_CANCEL, cancels every dialog unseen.
    // An answer that returns wxID_NONE lets the dialog run for real.
    int Enter(wxDialog* dialog) override
    {
        titles.push_back(wxString(dialog->GetClassInfo()->GetClassName()).utf8_string());
        return answer ? answer(dialog) : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Created and registered once, after the frame is on screen. It stays hooked for every later test.
dialog_catcher* dialogs_seen = nullptr;

// All tests share the one frame held in test_frame. SetUp resets what a test may leave behind.
// Tests that change options put them back or rely on the values they set.
class menu_window : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The frame is built once per process. A second run of the suite finds test_frame set and
        // reuses it.
        if (test_frame)
            return;
        // mkdtemp fills in the XXXXXX in place, so pattern then holds the folder's name.
        char pattern[] = "/tmp/menu_window.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        temp_dir = pattern;
        // HOME is changed before any config call, so kelv_client_set_up_config_directory creates
        // its folder under temp_dir and not in the real home.
        setenv("HOME", temp_dir.c_str(), 1);
        // The stand-in browser appends each address it is given.
        browser_bin = temp_dir + "/bin";
        mkdir(browser_bin.c_str(), 0700);
        browser_record = temp_dir + "/browser.txt";
        // The script runs printf '%s\n' "$1" and appends the output to the record. Each run adds
        // exactly one line holding its first argument, which is what browser_got counts.
        std::ofstream(browser_bin + "/firefox") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << browser_record << "'\n";
        chmod((browser_bin + "/firefox").c_str(), 0700);
        path_without_browser = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
        // The script's folder goes first, so its name is found before any installed browser of the
        // same name.
        setenv("PATH", (browser_bin + ":" + path_without_browser).c_str(), 1);

        // Must come before load_system_config, which reads from this directory.
        ASSERT_TRUE(kelv_client_set_up_config_directory("Morvane"));
        kelv_debug_level = 3;
        log_path = temp_dir + "/log.txt";
        kelv_client_set_debug_logfile_name(log_path.c_str());
        kelv_theme_option_button = []() { return TConfig::GetCurrentTheme(); };
        kelv_theme_option_background = []() { return TConfig::GetCurrentBackgroundTheme(); };
        build_colour_themes();
        wxImage::AddHandler(new wxPNGHandler);
        load_builtin_images();
        kelv_create_bitmap_fonts(8);
        load_system_config();
        // Audio is forced off, so menu id 34 later starts from 0 and its failure to start audio
        // can be checked.
        TConfig::SetSystemAudio(0);
        switch_themes();
        // Links stored from an earlier run: the frame starts with a Vote menu.
        setup_vote_menu("1", "Top List\nhttp://localhost/vote/one");
        kelv_auto_connect_done = 1;
        // Runs while kelv_mw is being constructed. It adds the recorder first, then the real vote
        // menu panel, both given to the frame through services.
        kelv_side_panel_installer = [](kelv_frame_services& services) {
            recorder = new request_recorder;
            services.add_side_panel(recorder);
            services.add_side_panel(new kelv_vote_menu_panel(services));
        };
        kelv_mw* frame = new kelv_mw("Morvane", wxPoint(0, 0), wxSize(984, 728));
        test_frame = frame;
        // Cleared right after construction, so no later frame picks up these panels.
        kelv_side_panel_installer = nullptr;
        frame->Show(true);
        // Waits until the frame is mapped and has its menu bar. Every test reads bar(), and the
        // dialog hook is only registered after this.
        ASSERT_TRUE(pump_until([frame]() { return frame->IsShownOnScreen() && frame->GetMenuBar(); }));
        dialogs_seen = new dialog_catcher;
        dialogs_seen->Register();
    }
    static void TearDownTestSuite()
    {
        // When TESSEL_KEEP_TEST_HOME is set, the folder is left in place for inspection.
        if (!temp_dir.empty() && !getenv("TESSEL_KEEP_TEST_HOME"))
        {
            EXPECT_EQ(system(("rm -rf '" + temp_dir + "'").c_str()), 0);
        }
    }
    // Every test shares one frame, so this drops any connection, empties the output and the
    // recorded requests, dialog titles and browser runs. It also marks the log's current length,
    // so log_since sees only this test's lines.
    void SetUp() override
    {
        kelv_debug_level = 3;
        test_frame->drop_connection("test start");
        test_frame->get_main_output()->clear();
        recorder->requests.clear();
        dialogs_seen->titles.clear();
        unlink(browser_record.c_str());
        log_start = read_file(log_path).size();
    }

    // A menu command as the toolkit delivers it.
    void command(int id)
    {
        // A wxEVT_MENU with the id goes straight to the frame's handler table. No menu item has to
        // exist, which is how ids 81 and 87, which have none, are still sent.
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(test_frame);
        test_frame->ProcessWindowEvent(event);
    }
    // Hands the bytes over as if they came from the socket. The explicit length keeps embedded and
    // high bytes intact.
    void feed(const std::string& bytes) { test_frame->process_socket_data(bytes.data(), int(bytes.size())); }
    std::string log_since() { return read_file(log_path).substr(log_start); }
    // The main output window's text, line by line.
    std::string shown() { return display_text(test_frame->get_main_output()); }
    // The addresses the stand-in browser got, once it ran for each.
    std::vector<std::string> browser_got(size_t expected)
    {
        // The scripts run in the background, so this waits up to 5000 ms for enough lines. It then
        // returns whatever lines exist, even if there are fewer, and the failed expectation notes
        // the shortfall.
        EXPECT_TRUE(pump_until([&]() { return count_of(read_file(browser_record), "\n") >= expected; }, 5000))
            << "the stand-in browser ran fewer than " << expected << " times";
        std::vector<std::string> lines;
        std::stringstream s(read_file(browser_record));
        for (std::string line; std::getline(s, line);)
            lines.push_back(line);
        return lines;
    }
    wxMenuBar* bar() { return test_frame->GetMenuBar(); }
    std::string item_label(int id)
    {
        wxMenuItem* item = bar()->FindItem(id);
        // "(none)" makes a missing id fail the label comparison with a readable value.
        return item ? item->GetItemLabel().utf8_string() : "(none)";
    }
    // Both helpers give false for an id the bar has no item for, instead of asking the bar about
    // an unknown id.
    bool checked(int id) { return bar()->FindItem(id) && bar()->IsChecked(id); }
    bool enabled(int id) { return bar()->FindItem(id) && bar()->IsEnabled(id); }
    // The login tags move the session to logged in; tests then assert get_login_state() is 2.
    void log_in() { feed(";slogin;Tester;elogin;"); }

    size_t log_start = 0;
};

// Every command id bound in the frame's table reaches its handler. "Save and Quit" and
// the hidden quit id (4 and 5) end the program offline: a test of their own below.
TEST_F(menu_window, every_command_id_reaches_its_handler)
{
    // Each toggle is sent twice and must flip its option and its check mark, then flip back. This
    // leaves every option as the test found it.
    struct toggle_case
    {
        int id;
        int (*get)();
    };
    const toggle_case toggles[] = {
        {10, TConfig::GetPopupDisplay},        {11, TConfig::GetHintButtonEnable},
        {12, TConfig::GetDirectionButtonEnable}, {13, TConfig::GetFkeyButtonDisplay},
        {14, TConfig::GetStatusBar},            {15, TConfig::GetSkyBar},
        {16, TConfig::GetHpbarEnable},          {17, TConfig::GetExpDisplay},
        {18, TConfig::GetEnemyHpbarEnable},     {22, TConfig::GetGroupStatusInvertedBars},
        {23, TConfig::GetChannelWindowEnable},  {24, TConfig::GetChannelWindowDupe},
        {25, TConfig::GetColorflashEnable},     {26, TConfig::GetCmdPushthrough},
        {27, TConfig::GetCmdSeparator},         {28, TConfig::GetLocalEcho},
        {29, TConfig::GetKeypadWalking},        {30, TConfig::GetMwScrollbarEnable},
        {31, TConfig::GetLockingScrollbackEnable}, {32, TConfig::GetUrlHotlinking},
        {33, TConfig::GetCompactMode},
    };
    for (const toggle_case& t : toggles)
    {
        int before = t.get();
        command(t.id);
        EXPECT_EQ(t.get(), !before) << "id " << t.id;
        EXPECT_EQ(checked(t.id), t.get() != 0) << "id " << t.id;
        command(t.id);
        EXPECT_EQ(t.get(), before) << "id " << t.id;
    }
    // Sound cannot start without a sound device: the option and its mark stay off.
    command(34);
    EXPECT_EQ(TConfig::GetSystemAudio(), 0);
    EXPECT_FALSE(checked(34));
    EXPECT_EQ(count_of(log_since(), "unable to start audio"), 1u);

    // Radio-style choices: each id must set its option to the value given and check its own item.
    // Within each group the rows end on a plain value, such as 7 for layout 0 and 61 for font
    // colours 0.
    const struct
    {
        int id;
        int (*get)();
        int value;
    } settings[] = {
        {8, TConfig::GetCurrentLayout, 1},        {9, TConfig::GetCurrentLayout, 2},
        {7, TConfig::GetCurrentLayout, 0},        {20, TConfig::GetGroupStatusDisplay, 2},
        {21, TConfig::GetGroupStatusDisplay, 1},  {19, TConfig::GetGroupStatusDisplay, 0},
        {36, TConfig::GetCurrentBackgroundTheme, 2}, {37, TConfig::GetCurrentBackgroundTheme, 40},
        {38, TConfig::GetCurrentBackgroundTheme, 0}, {39, TConfig::GetCurrentBackgroundTheme, 50},
        {40, TConfig::GetCurrentBackgroundTheme, 60}, {41, TConfig::GetCurrentBackgroundTheme, 70},
        {42, TConfig::GetCurrentBackgroundTheme, 1}, {43, TConfig::GetCurrentBackgroundTheme, 80},
        {44, TConfig::GetCurrentBackgroundTheme, 90}, {45, TConfig::GetCurrentTheme, 2},
        {46, TConfig::GetCurrentTheme, 40},       {47, TConfig::GetCurrentTheme, 0},
        {48, TConfig::GetCurrentTheme, 50},       {49, TConfig::GetCurrentTheme, 60},
        {50, TConfig::GetCurrentTheme, 70},       {51, TConfig::GetCurrentTheme, 1},
        {52, TConfig::GetCurrentTheme, 80},       {53, TConfig::GetCurrentTheme, 90},
        {54, TConfig::GetThemeBgSetting, 0},      {55, TConfig::GetThemeBgSetting, 1},
        {56, TConfig::GetThemeBgSetting, 2},      {57, TConfig::GetThemeBgSetting, 3},
        {58, TConfig::GetThemeBgSetting, 5},      {59, TConfig::GetThemeBgSetting, 4},
        {62, TConfig::GetFontColorsSetting, 2},   {63, TConfig::GetFontColorsSetting, 3},
        {64, TConfig::GetFontColorsSetting, 1},   {61, TConfig::GetFontColorsSetting, 0},
    };
    for (const auto& s : settings)
    {
        command(s.id);
        EXPECT_EQ(s.get(), s.value) << "id " << s.id;
        EXPECT_TRUE(checked(s.id)) << "id " << s.id;
    }
    // Id 60 sets theme 1, background theme 2 and background style 3 together, and moves the marks
    // to 51, 36 and 57.
    command(60);
    EXPECT_EQ(TConfig::GetCurrentTheme(), 1);
    EXPECT_EQ(TConfig::GetCurrentBackgroundTheme(), 2);
    EXPECT_EQ(TConfig::GetThemeBgSetting(), 3);
    EXPECT_TRUE(checked(51) && checked(36) && checked(57));

    // Local echo is turned off first, so "Use Default Preferences" (35) can be seen setting it
    // back to 1.
    TConfig::SetLocalEcho(0);
    command(35);
    EXPECT_EQ(TConfig::GetLocalEcho(), 1);

    // 65 and 66 change the text font size by one point each way, so the pair leaves it unchanged.
    int size = text_font_size();
    command(65);
    EXPECT_EQ(text_font_size(), size + 1);
    command(66);
    EXPECT_EQ(text_font_size(), size);

    // Notices printed into the main output window.
    const struct
    {
        int id;
        const char* text;
    } notices[] = {
        {2, "You are not connected to the server."},
        {6, "Scrollback cleared."},
        {64, "Future text will now use bright ansi colors."},
        {62, "Future text will now use ZMud-style ansi colors."},
        {63, "Future text will now use GMud-style ansi colors."},
        {61, "Future text will now use default ansi colors."},
        {76, "Keyboard controls you can use with this client:"},
        {77, "You must be connected to the server to view the in-game help."},
        {78, "You must be connected to the server to view the in-game help."},
        {93, "Morvane Client Version: 1.096-gtk-rc4"},
        {111, "Voting reminders disabled."},
        {111, "You will now get daily reminders to vote for Morvane."},
    };
    // The output is cleared before each command, so a match can only come from that command. Id
    // 111 is sent twice: the first turns reminders off, the second turns them back on, which ends
    // where the suite began.
    for (const auto& n : notices)
    {
        test_frame->get_main_output()->clear();
        command(n.id);
        EXPECT_NE(shown().find(n.text), std::string::npos) << "id " << n.id << ":\n" << shown();
    }

    // Requests the panels that own the windows serve.
    const struct
    {
        int id;
        const char* request;
    } requests[] = {
        {69, "toggle_automap 0"}, {71, "set_map_size 15"}, {72, "set_map_size 11"}, {73, "set_map_size 7"},
        {74, "increase_map_size 0"}, {75, "decrease_map_size 0"}, {6, "clear_channels 0"},
    };
    // The sixteen ids 112 to 127 ask for popup items 0 to 15 in order. For example, id 120 gives
    // "popup_menu_item 8".
    for (int id = 112; id <= 127; id++)
    {
        recorder->requests.clear();
        command(id);
        EXPECT_EQ(recorder->requests, std::vector<std::string>{"popup_menu_item " + std::to_string(id - 112)});
    }
    recorder->requests.clear();
    command(129);
    // 128 is the "Not Connected" label, disabled in the menu. Sent anyway, it asks the panels for
    // nothing, so only 129's reset remains.
    command(128); // the disabled item has no entry
    EXPECT_EQ(recorder->requests, std::vector<std::string>{"popups_reset_positions 0"});
    // 71, 72 and 73 set map sizes 15, 11 and 7. Id 6 also asks the channel panel to clear, besides
    // clearing the scrollback.
    for (const auto& r : requests)
    {
        recorder->requests.clear();
        command(r.id);
        EXPECT_EQ(recorder->requests, std::vector<std::string>{r.request}) << "id " << r.id;
    }

    // Docked map: shows the automap and switches docking in one step.
    TConfig::SetAutomapDisplay(0);
    // Starting from a hidden automap, id 70 must show it and flip docking. The check mark follows
    // the new docking value.
    int docked = TConfig::GetAutomapDocked();
    command(70);
    EXPECT_EQ(TConfig::GetAutomapDisplay(), 1);
    EXPECT_EQ(TConfig::GetAutomapDocked(), !docked);
    EXPECT_EQ(checked(70), !docked);

    // Dialogs: the file dialog and the two font dialogs.
    command(3);
    command(67);
    command(68);
    // No answer is set, so the hook cancels all three dialogs and only their class names are
    // recorded.
    EXPECT_EQ(dialogs_seen->titles, (std::vector<std::string>{"wxFileDialog", "wxFontDialog", "wxFontDialog"}));

    // Web pages, each its base address and path (also 81 and 87, which have no item).
    std::vector<std::string> pages;
    // Ids 79 to 92 make 14 commands, so 14 browser runs are expected, ids 81 and 87 included.
    for (int id = 79; id <= 92; id++)
    {
        command(id);
        pages.push_back(kelv_web_page_address(id));
    }
    // The browsers run side by side: their order is the system's.
    std::vector<std::string> got = browser_got(14);
    std::sort(got.begin(), got.end());
    std::vector<std::string> expected_pages = pages;
    std::sort(expected_pages.begin(), expected_pages.end());
    EXPECT_EQ(got, expected_pages);
    // Id 79 (pages[0]) is the web base without its final character, plus "/?ts". Id 82 (pages[3])
    // is built the same way from the reference base, plus "/help".
    EXPECT_EQ(pages[0], std::string(TESSEL_WEB_BASE).substr(0, strlen(TESSEL_WEB_BASE) - 1) + "/?ts");
    EXPECT_EQ(pages[3], std::string(TESSEL_REFERENCE_BASE).substr(0, strlen(TESSEL_REFERENCE_BASE) - 1) + "/help");

    // Vote links: 94 opens slot 0, 95 (empty) nothing, 110 every link.
    unlink(browser_record.c_str());
    command(94);
    command(95);
    command(110);
    // Slot 0 has the only link, so 94 and 110 each open it once, and 95 opens nothing: two
    // identical lines.
    EXPECT_EQ(browser_got(2), (std::vector<std::string>{"http://localhost/vote/one", "http://localhost/vote/one"}));

    // Connect runs "connect" (nobody serves the game port here).
    test_frame->get_main_output()->clear();
    command(1);
    EXPECT_NE(shown().find("Connecting to server..."), std::string::npos) << shown();
    // Drops the attempt, so the connection started by id 1 does not carry into later steps.
    test_frame->drop_connection("done");

    // A timer id of no timer of the frame's is not handled by it.
    wxTimer stray(test_frame, 999);
    wxTimerEvent other(stray);
    EXPECT_FALSE(test_frame->GetEventHandler()->ProcessEvent(other));
}

TEST_F(menu_window, menus_items_marks_and_enabled_states)
{
    const std::vector<std::string> titles = {"&File",        "&Preferences", "&Themes", "&Popups",
                                             "&Maps",        "&Online Info", "&Help",   "&Vote"};
    // Eight menus in this order, the Vote menu last because a vote slot was stored before the
    // frame was built.
    ASSERT_EQ(bar()->GetMenuCount(), titles.size());
    for (size_t i = 0; i < titles.size(); i++)
        EXPECT_EQ(bar()->GetMenuLabel(i).utf8_string(), titles[i]);
    const std::map<int, std::string> labels = {
        {1, "&Connect"}, {3, "&Save Logfile"}, {6, "C&lear Scrollback"}, {4, "Save and &Quit"},
        {24, "D&uplicate Channel Sends in Main Window"}, {35, "Use Default Preferences"},
        {48, "YGreen"}, {58, "Maze3"}, {59, "Bubbles"}, {62, "ZMud Font Colors"}, {68, "Change &Button Font"},
        {128, "Not Connected"}, {83, "&Online Maps"}, {91, "F.A.&Q."}, {93, "&About"}, {110, "Vote For All"},
        {94, "Top List"}, {111, "Enable Voting Reminders"}};
    for (const auto& l : labels)
        EXPECT_EQ(item_label(l.first), l.second) << l.first;
    // 5, 81 and 87 are handled ids with no item. 95 has no item because vote slot 2 is empty.
    for (int id : {5, 81, 87, 95})
        EXPECT_EQ(bar()->FindItem(id), nullptr) << id;
    EXPECT_FALSE(enabled(128));

    // The map size items follow the automap.
    test_frame->set_automap_display(0);
    for (int id = 71; id <= 75; id++)
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_FALSE(checked(69));
    test_frame->set_automap_display(1);
    for (int id = 71; id <= 75; id++)
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_TRUE(checked(69));

    // Out of a game the keyboard help has no function keys; in a game it has, and the
    // marks follow the character's record.
    command(76);
    EXPECT_EQ(shown().find("F1-F12"), std::string::npos);
    // The hint option is changed before login and again after. The check marks are read only after
    // login, so they must show the later values.
    TConfig::SetHintButtonEnable(0);
    log_in();
    ASSERT_EQ(test_frame->get_login_state(), 2);
    TConfig::SetHintButtonEnable(1);
    TConfig::SetCurrentLayout(2);
    EXPECT_TRUE(checked(11));
    EXPECT_TRUE(checked(9));
    test_frame->get_main_output()->clear();
    command(76);
    EXPECT_NE(shown().find("F1-F12            - trigger aliases 'f01' through 'f12'"), std::string::npos) << shown();
    EXPECT_NE(shown().find("Control \\         - (abort) erase current line and stop all aliases"), std::string::npos);
    // In a game without a connection the help still asks for one.
    test_frame->get_main_output()->clear();
    command(77);
    EXPECT_NE(shown().find("You must be connected"), std::string::npos);
}

TEST_F(menu_window, font_and_input_sizes_stop_at_what_the_record_keeps)
{
    // The frame's size operations, as the input line's keys reach them.
    kelv_input_line_services& sizes = *test_frame;
    // Three steps up from 148 stop at 150. The rendered font and the stored record agree on that
    // limit.
    set_text_font_size(148);
    sizes.font_bigger();
    sizes.font_bigger();
    sizes.font_bigger();
    EXPECT_EQ(text_font_size(), 150);
    EXPECT_EQ(text_font->GetPointSize(), 150);
    EXPECT_EQ(TConfig::GetFontSize(), 150);

    set_text_font_size(4);
    sizes.font_smaller();
    EXPECT_EQ(text_font_size(), 3);
    EXPECT_EQ(text_font->GetPointSize(), 3);
    // At the floor of 3, a further step must not even render the font again, so the render count
    // stays the same.
    int renders = text_font->get_render_count();
    sizes.font_smaller();
    EXPECT_EQ(text_font_size(), 3);
    EXPECT_EQ(text_font->get_render_count(), renders);
    // Puts the font back to 8 for later tests. apply_text_font_size also brings the frame's layout
    // in line.
    set_text_font_size(8);
    test_frame->apply_text_font_size(8);

    // Input height cases: shrinking stops at 24, so 30 and 36 both land there. Growing 48 gives
    // 60, and growing stops at 800, so 795 and 800 both end at 800.
    const struct
    {
        int from;
        bool grow;
        int to;
    } heights[] = {{30, false, 24}, {36, false, 24}, {48, true, 60}, {795, true, 800}, {800, true, 800},
                   {24, false, 24}};
    for (const auto& h : heights)
    {
        TConfig::SetInputHeight(h.from);
        if (h.grow)
            sizes.grow_input_window();
        else
            sizes.shrink_input_window();
        EXPECT_EQ(TConfig::GetInputHeight(), h.to) << h.from;
    }
    // Restores the input height and lays the frame out again, since later tests read positions
    // from it.
    TConfig::SetInputHeight(48);
    test_frame->do_layout();
}

TEST_F(menu_window, save_logfile_writes_the_scrollback_and_reports_failure)
{
    test_frame->get_main_output()->clear();
    // Bold and red, then a reset. The HTML writer turns the coloured run into a span of class
    // "bred", while the text writer keeps only the characters.
    feed("\x1b[1m\x1b[31mred words\x1b[0m and plain\r\n");
    std::string html = temp_dir + "/saved.html", text = temp_dir + "/saved.txt";
    // The second argument is the name the notice shows. The third picks the writer: 0 writes HTML,
    // 1 writes plain text.
    EXPECT_TRUE(test_frame->save_logfile(html.c_str(), "shown.html", 0));
    EXPECT_TRUE(test_frame->save_logfile(text.c_str(), "shown.txt", 1));
    EXPECT_NE(read_file(html).find("<span class=\"bred\">red words</span>"), std::string::npos);
    EXPECT_EQ(read_file(text).find("red words and plain\n"), 0u);
    EXPECT_NE(shown().find("HTML log saved to file 'shown.html'."), std::string::npos);
    EXPECT_NE(shown().find("Plain text log saved to file 'shown.txt'."), std::string::npos);

    // /dev/full opens but refuses writes, which makes the write error. Exactly one "Logfile was
    // not saved!" line must follow it.
    EXPECT_FALSE(test_frame->save_logfile("/dev/full", "/dev/full", 1));
    EXPECT_NE(shown().find("Error - unable to write file '/dev/full'."), std::string::npos);
    EXPECT_EQ(count_of(shown(), "Logfile was not saved!"), 1u);
    std::string missing = temp_dir + "/no/such/folder/log.txt";
    // A folder that does not exist makes the open fail, and the notice shows the given name
    // "nowhere".
    EXPECT_FALSE(test_frame->save_logfile(missing.c_str(), "nowhere", 1));
    EXPECT_NE(shown().find("Error - unable to open file 'nowhere'."), std::string::npos);
}

// "Save Logfile" from the menu: the type chosen in the dialog picks the writer, the file
// made is the one chosen (a folder name with letters beyond ASCII included), and the
// notice names it in ASCII.
TEST_F(menu_window, save_logfile_menu_item_saves_the_chosen_type_under_the_chosen_name)
{
    // The folder name holds bytes beyond ASCII, so the chosen path is not plain ASCII.
    std::string folder = temp_dir + "/Gr\xc3\xbc\xc3\x9f" "e";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // filter is the dialog's type index: 0 for HTML, 1 for text. held is text the HTML file must
    // contain. A null held means the text file must equal the plain line exactly.
    const struct
    {
        int filter;
        const char* name;
        const char* notice;
        const char* held;
    } cases[] = {
        {0, "log.html", "\n\nHTML log saved to file '", "<span class=\"bred\">red words</span>"},
        {1, "log.txt", "\n\nPlain text log saved to file '", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test_frame->get_main_output()->clear();
        feed("\x1b[1m\x1b[31mred words\x1b[0m and plain\r\n");
        std::string path = folder + "/" + c.name;
        // The dialog is shown; once it runs, the name and type are filled in and, when
        // the chooser has taken them (it needs a few turns of the event loop for the
        // folder), its OK button is pressed, as the toolkit does when the player accepts.
        struct accepter : wxTimer
        {
            wxFileDialog* files = nullptr;
            wxString wanted;
            int filter = 0, turns = 0;
            void Notify() override
            {
                if (turns++ == 0)
                {
                    files->SetPath(wanted);
                    files->SetFilterIndex(filter);
                    return;
                }
                if (files->GetPath() != wanted && turns < 250)
                    return;
                Stop();
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                ok.SetEventObject(files);
                files->HandleWindowEvent(ok);
            }
        } accept;
        accept.wanted = wxString::FromUTF8(path.c_str());
        accept.filter = c.filter;
        // Returning wxID_NONE lets the hook show the file dialog, while the timer started here
        // plays the player. Any other dialog is cancelled.
        dialogs_seen->answer = [&](wxDialog* dialog) {
            accept.files = wxDynamicCast(dialog, wxFileDialog);
            if (!accept.files)
                return int(wxID_CANCEL);
            accept.Start(20);
            return int(wxID_NONE);
        };
        command(3);
        // Cleared at once, so dialogs later in the suite are cancelled again.
        dialogs_seen->answer = nullptr;
        // The notice must name the folder in the ASCII form written here, not in the bytes the
        // folder was created with.
        std::string notice = c.notice + temp_dir + "/Gruesse/" + c.name + "'.\n";
        ASSERT_TRUE(pump_until([&]() { return shown().find(notice) != std::string::npos; }, 5000))
            << notice << " in " << shown();
        std::string saved = read_file(path);
        if (c.held)
        {
            // rfind with position 0 only matches at the start, so this checks the file begins with
            // the DOCTYPE.
            EXPECT_EQ(saved.rfind("<!DOCTYPE HTML PUBLIC", 0), 0u) << saved;
            EXPECT_NE(saved.find(c.held), std::string::npos) << saved;
        }
        else
            EXPECT_EQ(saved, "red words and plain\n");
    }
    // Each save made exactly its chosen file in the folder, and nothing else.
    EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"log.html", "log.txt"}));
    EXPECT_EQ(count_of(shown(), "Logfile was not saved!"), 0u);
}

TEST_F(menu_window, background_grows_only_and_draws_the_same_pixels)
{
    kelv_mw* f = test_frame;
    f->update_background(0);
    kelv_bitmap* first = f->background();
    ASSERT_NE(first, nullptr);
    wxSize client = f->GetClientSize();
    // The width is rounded down to a multiple of 256, then 256 is added. A client width of 984
    // gives 768 + 256 = 1024; an exact 1024 would give 1280.
    EXPECT_EQ(first->GetWidth(), client.GetWidth() / 256 * 256 + 256);
    EXPECT_EQ(first->GetHeight(), client.GetHeight() / 256 * 256 + 256);
    int w = first->GetWidth(), h = first->GetHeight();

    // Smaller: the same bitmap.
    f->SetClientSize(400, 300);
    ASSERT_TRUE(pump_until([f]() { return f->GetClientSize().GetWidth() == 400; }, 3000));
    f->update_background(0);
    // Shrinking the window keeps the same bitmap object, not a smaller copy.
    EXPECT_EQ(f->background(), first);

    // Theme changes at one size: rebuilt, never shrunk; the same choice, the same pixels.
    TConfig::SetThemeBgSetting(2);
    TConfig::SetCurrentBackgroundTheme(60);
    kelv_bitmap copy(*f->background());
    for (int theme : {2, 40, 0, 50, 60})
        TConfig::SetCurrentBackgroundTheme(theme);
    EXPECT_EQ(f->background()->GetWidth(), w);
    EXPECT_EQ(f->background()->GetHeight(), h);
    EXPECT_EQ(compare_bitmaps(copy, *f->background()), "");

    // Larger than the bitmap: rebuilt with the new size rounded.
    f->SetClientSize(w + 10, 300);
    ASSERT_TRUE(pump_until([&]() { return f->GetClientSize().GetWidth() == w + 10; }, 3000));
    // With w = 1024, the new width 1034 gives 1024 + 256 = 1280. The height stays h, because 300
    // is below it.
    f->update_background(0);
    EXPECT_EQ(f->background()->GetWidth(), (w + 10) / 256 * 256 + 256);
    EXPECT_EQ(f->background()->GetHeight(), h);
    // Puts back the suite's starting size for later tests.
    f->SetClientSize(984, 728);
    EXPECT_TRUE(pump_until([f]() { return f->GetClientSize().GetWidth() == 984; }, 3000));
}

TEST(background_pattern, each_style_draws_its_picture)
{
    // This plain test does not use the fixture, so it builds the colour themes itself.
    build_colour_themes();
    const kelv_background_theme* theme = kelv_get_background_theme(kelv_theme_blue);
    ASSERT_NE(theme, nullptr);
    const struct
    {
        int style;
        const char* golden;
    } styles[] = {{0, nullptr},           {1, "background_solid"},   {2, "background_maze1"},
                  {3, "background_maze2"}, {4, "background_bubbles"}, {5, "background_maze3"}};
    for (const auto& s : styles)
    {
        kelv_bitmap b(160, 96);
        kelv_draw_background_pattern(b, 160, 96, s.style, *theme);
        if (s.golden)
            EXPECT_EQ(compare_with_golden(b, s.golden), "") << s.style;
        else
            EXPECT_EQ(compare_bitmaps(b, kelv_bitmap(160, 96)), "");
        // Drawn again: the same pixels.
        kelv_bitmap again(160, 96);
        kelv_draw_background_pattern(again, 160, 96, s.style, *theme);
        EXPECT_EQ(compare_bitmaps(b, again), "") << s.style;
    }
    // A value without a style of its own draws the second maze.
    kelv_bitmap odd(160, 96), maze2(160, 96);
    // Style 9 has no picture of its own and must give the same pixels as style 3.
    kelv_draw_background_pattern(odd, 160, 96, 9, *theme);
    kelv_draw_background_pattern(maze2, 160, 96, 3, *theme);
    EXPECT_EQ(compare_bitmaps(odd, maze2), "");
}

TEST_F(menu_window, a_click_inside_the_link_opens_the_web_site_once)
{
    kelv_mw* f = test_frame;
    TConfig::SetCurrentLayout(0);
    f->Refresh();
    f->Update();
    // The link area is only known after painting, so the test waits until its width is set.
    ASSERT_TRUE(pump_until([f]() { return f->web_link_area().width > 0; }));
    wxRect link = f->web_link_area();
    int x = link.x, y = link.y, w = link.width, h = link.height;
    auto mouse = [f](wxEventType type, int px, int py, bool left) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(px, py));
        event.SetLeftDown(left);
        event.SetEventObject(f);
        f->ProcessWindowEvent(event);
    };
    // The corner pixel is outside; motion with the button held opens nothing.
    mouse(wxEVT_LEFT_DOWN, x, y, true);
    mouse(wxEVT_MOTION, x + w - 1, y + h - 1, true);
    mouse(wxEVT_MOTION, x + w - 2, y + h - 1, true);
    mouse(wxEVT_LEFT_DOWN, x + w - 1, y + h - 1, true);
    mouse(wxEVT_MOTION, x + w - 2, y + h - 2, true);
    mouse(wxEVT_LEFT_UP, x + w - 2, y + h - 2, false);
    EXPECT_EQ(browser_got(1), std::vector<std::string>{kelv_web_page_address(79)});
    // Lets any pending events run, then checks that no second browser run was added.
    pump_pending();
    EXPECT_EQ(count_of(read_file(browser_record), "\n"), 1u);
    EXPECT_NE(shown().find("Opening the main Morvane web page in your browser..."), std::string::npos);

    // Each layout puts the link elsewhere.
    TConfig::SetCurrentLayout(2);
    f->Refresh();
    f->Update();
    // In layout 2 the link sits at the frame's top-left corner. The layout is set back to 0
    // afterwards.
    ASSERT_TRUE(pump_until([f]() { return f->web_link_area().y == 0; }));
    EXPECT_EQ(f->web_link_area().x, 0);
    TConfig::SetCurrentLayout(0);
}

TEST_F(menu_window, vote_tags_become_menu_items)
{
    // Tags arrive in slot order 1, 3, 2. Slot 1's label holds '&' and a tab, and its URL is
    // followed by extra words. Slot 3 has an empty label. Slot 2's label holds a byte beyond ASCII
    // and a control byte.
    feed(";svotemenu1;Top & Best\tList\nhttp://localhost/vote/a more words;evotemenu1;"
         ";svotemenu3;\nhttp://localhost/vote/c;evotemenu3;"
         ";svotemenu2;Caf\xe9 \x01 list\nhttp://localhost/vote/b;evotemenu2;");
    // Slot numbers in tags start at 1 and vote_menu_slots at 0. Only the URL's first word is kept.
    EXPECT_STREQ(vote_menu_slots[0].url, "http://localhost/vote/a");
    wxMenu* vote = bar()->GetMenu(bar()->FindMenu(wxString::FromAscii("&Vote")));
    ASSERT_NE(vote, nullptr);
    std::vector<std::string> items;
    for (wxMenuItem* item : vote->GetMenuItems())
        items.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string());
    // Items follow slot order, not tag order. '&' is doubled in the label, and the tab and the
    // control byte become spaces. A slot with an empty label shows its URL.
    EXPECT_EQ(items, (std::vector<std::string>{"Vote For All", "-", "Top && Best List", "Caf\xc3\xa9   list",
                                               "http://localhost/vote/c", "-", "Enable Voting Reminders"}));
    // GetItemLabelText removes the mnemonic doubling, so the single '&' comes back.
    EXPECT_EQ(bar()->FindItem(94)->GetItemLabelText().utf8_string(), "Top & Best List");

    // Bad tags change nothing.
    for (const char* bad : {";svotemenu17;X\nhttp://x/;evotemenu17;", ";svotemenu0;X\nhttp://x/;evotemenu0;",
                            ";svotemenu3;only a label;evotemenu3;", ";svotemenu2x;X\nhttp://x/;evotemenu2x;"})
        feed(bad);
    EXPECT_STREQ(vote_menu_slots[2].url, "http://localhost/vote/c");
    EXPECT_STREQ(vote_menu_slots[1].name, "Caf\xe9 \x01 list");
    std::string log = log_since();
    EXPECT_EQ(count_of(log, "got bad index 17 from server"), 1u);
    EXPECT_EQ(count_of(log, "got bad index 0 from server"), 2u);
    EXPECT_EQ(count_of(log, "missing url line from server"), 1u);

    // "Vote For All": the last slot first.
    last_voting_time = 0;
    log_start = read_file(log_path).size();
    command(110);
    std::vector<std::string> got = browser_got(3);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"http://localhost/vote/a", "http://localhost/vote/b",
                                             "http://localhost/vote/c"}));
    // Started last slot first.
    log = log_since();
    // The log must name slot 3 before slot 2 and slot 2 before slot 1.
    EXPECT_LT(log.find("slot 3, 'http://localhost/vote/c'"), log.find("slot 2, 'http://localhost/vote/b'"));
    EXPECT_LT(log.find("slot 2, 'http://localhost/vote/b'"), log.find("slot 1, 'http://localhost/vote/a'"));
    // A vote opened in a browser stamps last_voting_time with the current time, within a few
    // seconds.
    EXPECT_GE(time(nullptr) - last_voting_time, 0);
    EXPECT_LE(time(nullptr) - last_voting_time, 5);

    // Without a browser the time of the last vote stays.
    setenv("PATH", path_without_browser.c_str(), 1);
    last_voting_time = 1000;
    command(94);
    // PATH is restored right after the command, before any check can fail, so later tests still
    // find the browser script.
    setenv("PATH", (browser_bin + ":" + path_without_browser).c_str(), 1);
    EXPECT_EQ(last_voting_time, 1000);
    // The failure notice must appear and give the URL, here slot 1's address.
    EXPECT_TRUE(pump_until([this]() { return shown().find("can't seem invoke") != std::string::npos; }, 3000))
        << shown();
    EXPECT_NE(shown().find("http://localhost/vote/a"), std::string::npos);
    // Puts the Vote menu back to the single link from suite start.
    setup_vote_menu("1", "Top List\nhttp://localhost/vote/one");
}

TEST_F(menu_window, voting_reminder_comes_after_21_hours_of_no_vote)
{
    log_in();
    ASSERT_EQ(test_frame->get_login_state(), 2);
    time_t now = time(nullptr);
    // Sets each condition just past its limit: login 301 s ago, input 10 s ago, last reminder 3601
    // s ago, last vote 75700 s ago (21 hours is 75600). uuid_create_time 0 counts as old. Each
    // case then breaks one condition.
    auto ready = [&]() {
        voting_reminders = 1;
        uuid_create_time = 0;
        test_frame->session().set_login_time(now - 301);
        test_frame->set_last_input_time(now - 10);
        last_voting_reminder_time = (int)(now - 3601);
        last_voting_time = (int)(now - 75700);
    };
    const char reminder[] = "Don't forget to vote for Morvane (use the links on the voting menu.)";
    const struct
    {
        const char* what;
        std::function<void()> change;
        bool shown;
    } cases[] = {
        {"all conditions", [] {}, true},
        {"voted 20 hours ago", [&] { last_voting_time = (int)(now - 72000); }, false},
        {"reminders off", [] { voting_reminders = 0; }, false},
        {"identifier younger than ten days", [&] { uuid_create_time = (int)(now - 3600); }, false},
        {"playing under five minutes", [&] { test_frame->session().set_login_time(now - 100); }, false},
        {"idle over ten minutes", [&] { test_frame->set_last_input_time(now - 601); }, false},
        {"reminded within the hour", [&] { last_voting_reminder_time = (int)(now - 3000); }, false},
    };
    for (const auto& c : cases)
    {
        test_frame->get_main_output()->clear();
        ready();
        c.change();
        // A shown reminder must move the reminder time up to now. A skipped one must leave it
        // untouched.
        int before = last_voting_reminder_time;
        test_frame->check_voting_reminder();
        EXPECT_EQ(shown().find(reminder) != std::string::npos, c.shown) << c.what;
        if (c.shown)
            EXPECT_GE(last_voting_reminder_time, (int)now) << c.what;
        else
            EXPECT_EQ(last_voting_reminder_time, before) << c.what;
    }
    // Without a Vote menu, no reminder.
    int position = bar()->FindMenu(wxString::FromAscii("&Vote"));
    ASSERT_NE(position, wxNOT_FOUND);
    // The Vote menu is removed for good. Only the quit test runs after this, and it does not need
    // the menu.
    delete bar()->Remove(position);
    test_frame->get_main_output()->clear();
    ready();
    test_frame->check_voting_reminder();
    EXPECT_EQ(shown().find(reminder), std::string::npos);
}
// Last: the frame is gone afterwards.
TEST_F(menu_window, save_and_quit_offline_ends_the_program)
{
    // Both ids must set the exit countdown to 10 when offline.
    for (int id : {4, 5})
    {
        command(id);
        EXPECT_EQ(test_frame->get_exit_countdown(), 10) << "id " << id;
    }
    // The countdown saves the panels' state on its way out, and the frame goes.
    EXPECT_TRUE(pump_until([]() { return panel_saves > 0; }));
    EXPECT_TRUE(pump_until([]() { return recorder == nullptr; }));
}

} // namespace
