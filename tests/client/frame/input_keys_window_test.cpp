// Every key the input line binds, pressed in the real main frame with its real side panels
// while a character plays on the practice server (a free port, so no fixed port is
// needed): for each key, what the line, the main output window, the options, the sizes,
// the pop-ups and the server show afterwards, against what they showed before. Needs an
// X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/config/char_config.h"
#include "client/frame/input_window.h"
#include "client/frame/main_output_window.h"
#include "client/text_view/clipboard.h"
#include "client/text_view/textctrl.h"
#include "panels/channel_window.h"
#include "panels/install.h"
#include "panels/popup_manager.h"
#include "tests/client/frame/frame_test_home.h"
#include "tests/client/practice_server_process.h"

#ifndef TESSEL_SOURCE_DIR
#error "TESSEL_SOURCE_DIR must name the source tree"
#endif

namespace
{

std::string temp_dir;

// What a key can change, each as text: the line ("|" at the caret, "[" and "]" around a
// selection), the main output window, the options the keys toggle, the sizes they change
// and which of the ten pop-ups show.
using key_state = std::map<std::string, std::string>;

// One press of a key (or a key held for a second press), what the player had before it,
// and what it changes: everything else stays as it was.
struct key_case
{
    const char* name;
    int key;
    int modifiers;
    std::function<void()> before;
    // The event goes on to the toolkit's own editing.
    bool passed_on;
    // What the key changes (null: nothing the state shows).
    std::function<void(key_state&)> effect;
    // The lines the server receives for it.
    std::vector<std::string> sent;
    // Pressed twice before its release: a key held down.
    bool held = false;
    // What the state does not show (the primary selection).
    std::function<void()> check = nullptr;
    // Whether the press repaints the status bar, where the padlock of a locked main window
    // shows (-1: not looked at). A key that leaves the lock as it was has nothing to repaint
    // there; one that locks and at once follows again repaints it for nothing.
    int repaints_status_bar = -1;
};

class input_keys : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        temp_dir = make_test_home("input_keys");
        ASSERT_FALSE(temp_dir.empty());
        ASSERT_TRUE(trust_test_authority(temp_dir));
        load_test_configuration();
        ASSERT_NE(show_test_frame(kelv_install_side_panels), nullptr);
    }
    static void TearDownTestSuite() { end_test_home(temp_dir); }

    kelv_line_edit* edit() { return test_frame->get_input_window()->get_line_edit(); }
    wxWindow* status_bar() { return wxWindow::FindWindowByName(wxString::FromAscii("main status bar"), test_frame); }
    kelv_main_display* main() { return test_frame->get_main_output(); }
    kelv_channel_window* channels()
    {
        return dynamic_cast<kelv_channel_window*>(test_frame->layout_panel(kelv_slot_channel_window));
    }
    kelv_popup_manager* popups()
    {
        return dynamic_cast<kelv_popup_manager*>(test_frame->layout_panel(kelv_slot_popup_buttons));
    }
    void feed(const std::string& bytes) { test_frame->process_socket_data(bytes.data(), int(bytes.size())); }
    static std::string popup_name(int n) { return "p" + std::to_string(n); }
    bool popup_shown(int n)
    {
        kelv_popup_window* window = popups()->find_window(popup_name(n).c_str());
        return window && window->IsShown();
    }
    int half_page() { return std::max(1, main()->get_text_control()->get_visible_line_count() * 50 / 100); }
    int lines_from_end()
    {
        kelv_textctrl* control = main()->get_text_control();
        return control->get_last_line() - control->model().get_anchor_line();
    }

    // Presses the key through the line's own event table and lets it go; answers whether
    // the (last) press was passed on.
    bool press(int code, int modifiers, bool held)
    {
        bool skipped = false;
        for (int i = 0; i < (held ? 2 : 1); i++)
        {
            wxKeyEvent down(wxEVT_KEY_DOWN);
            down.m_keyCode = code;
            down.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
            down.SetRawControlDown((modifiers & wxMOD_CONTROL) != 0);
            down.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
            down.SetEventObject(edit());
            edit()->GetEventHandler()->ProcessEvent(down);
            skipped = down.GetSkipped();
        }
        wxKeyEvent up(wxEVT_KEY_UP);
        up.m_keyCode = code;
        up.SetEventObject(edit());
        edit()->GetEventHandler()->ProcessEvent(up);
        return skipped;
    }

    void set_line(const std::string& text)
    {
        edit()->ChangeValue(wxString::FromAscii(text.c_str()));
        edit()->SetInsertionPointEnd();
    }
    // Selects a stretch of the main output window with the mouse (which locks its view).
    void select_in_main()
    {
        kelv_textctrl* control = main()->get_text_control();
        auto mouse = [control](wxEventType type, int x, int y, bool left) {
            wxMouseEvent event(type);
            event.SetPosition(wxPoint(x, y));
            event.SetLeftDown(left);
            event.SetEventObject(control);
            control->GetEventHandler()->ProcessEvent(event);
        };
        mouse(wxEVT_LEFT_DOWN, 10, 10, true);
        mouse(wxEVT_MOTION, 120, 30, true);
        mouse(wxEVT_LEFT_UP, 120, 30, false);
        ASSERT_TRUE(control->has_selection());
    }

    key_state state()
    {
        key_state s;
        std::string text = edit()->GetValue().utf8_string();
        long from = 0, to = 0;
        edit()->GetSelection(&from, &to);
        if (from != to)
            s["line"] = text.substr(0, size_t(from)) + "[" + text.substr(size_t(from), size_t(to - from)) + "]" +
                        text.substr(size_t(to));
        else
        {
            size_t caret = size_t(edit()->GetInsertionPoint());
            s["line"] = text.substr(0, caret) + "|" + text.substr(caret);
        }
        s["main following"] = std::to_string(main()->is_following_end());
        s["main lines from end"] = std::to_string(lines_from_end());
        s["main selection"] = std::to_string(main()->get_text_control()->has_selection());
        s["channel following"] = std::to_string(channels()->is_following_end());
        s["automap_display"] = std::to_string(TConfig::GetAutomapDisplay());
        s["hpbar_enable"] = std::to_string(TConfig::GetHpbarEnable());
        s["group_status_display"] = std::to_string(TConfig::GetGroupStatusDisplay());
        s["enemy_hpbar_enable"] = std::to_string(TConfig::GetEnemyHpbarEnable());
        s["exp_display"] = std::to_string(TConfig::GetExpDisplay());
        s["fkey_button_display"] = std::to_string(TConfig::GetFkeyButtonDisplay());
        s["popup_display"] = std::to_string(TConfig::GetPopupDisplay());
        s["mw_scrollbar_enable"] = std::to_string(TConfig::GetMwScrollbarEnable());
        s["text font size"] = std::to_string(text_font_size());
        s["input_height"] = std::to_string(TConfig::GetInputHeight());
        s["channel window height"] = std::to_string(TConfig::GetChannelWindowHeight());
        s["automap size"] = std::to_string(TConfig::GetAutomapSize());
        std::string shown;
        for (int n = 1; n <= 10; n++)
            shown += popup_shown(n) ? '1' : '0';
        s["pop-ups shown"] = shown;
        return s;
    }

    // The same start for every key: an empty line, the options and sizes at known values,
    // the pop-ups hidden, both text windows following their ends, nothing selected.
    void reset()
    {
        TConfig::SetKeypadWalking(0);
        TConfig::SetCmdPushthrough(0);
        TConfig::SetLockingScrollbackEnable(0);
        TConfig::SetAutomapDisplay(1);
        TConfig::SetHpbarEnable(1);
        TConfig::SetGroupStatusDisplay(0);
        TConfig::SetEnemyHpbarEnable(1);
        TConfig::SetExpDisplay(1);
        TConfig::SetFkeyButtonDisplay(1);
        TConfig::SetPopupDisplay(1);
        TConfig::SetMwScrollbarEnable(1);
        if (text_font_size() != 10)
            test_frame->apply_text_font_size(10);
        TConfig::SetInputHeight(48);
        TConfig::SetChannelWindowHeight(20);
        TConfig::effects().set_automap_cell_size(11);
        for (int n = 1; n <= 10; n++)
            if (popup_shown(n))
                popups()->toggle_by_name(popup_name(n).c_str());
        edit()->set_normal_mode();
        set_line("");
        main()->clear_selection();
        main()->unlock_scrolling();
        channels()->set_following_end(1);
        pump_pending();
    }

    // The lines the server received, without the client's own (ping and status line).
    std::vector<std::string> received()
    {
        std::vector<std::string> out;
        for (const std::string& line : server->received_lines())
            if (line.rfind("tsping", 0) != 0 && line.rfind("tslstatus ", 0) != 0)
                out.push_back(line);
        return out;
    }
    // Sends a marker and waits until the server has it: whatever the key sent has arrived
    // by then. Answers the lines after the previous marker, before this one.
    std::vector<std::string> sent_since_last_marker()
    {
        std::string marker = "marker " + std::to_string(++markers);
        test_frame->send_line(marker.c_str());
        std::vector<std::string> got;
        if (!pump_until([&]() {
                got = received();
                return !got.empty() && got.back() == marker;
            }))
            return {"(the marker never arrived)"};
        got.pop_back();
        auto previous = std::find(got.rbegin(), got.rend(), "marker " + std::to_string(markers - 1));
        return std::vector<std::string>(previous.base(), got.end());
    }

    std::unique_ptr<practice_server_process> server;
    int markers = 0;
};

TEST_F(input_keys, each_bound_key_does_what_it_is_bound_to)
{
    std::string script = temp_dir + "/quiet.script";
    write_file(script, "# quiet\n");
    server.reset(new practice_server_process(TESSEL_SOURCE_DIR, temp_dir, temp_dir + "/quiet.record",
                                             {"--script", script}));
    ASSERT_GT(server->port, 0);
    ASSERT_TRUE(test_frame->socket_connect(server->port));
    ASSERT_TRUE(pump_until([&]() { return !server->received_lines().empty(); }));
    feed(";slogin;Tester;elogin;");
    ASSERT_TRUE(test_frame->is_logged_in());
    // Ten pop-ups for Ctrl+1 to Ctrl+0; the keys count the button row newest first.
    for (int n = 10; n >= 1; n--)
        feed(";swindow_create;" + popup_name(n) + "\nP\n20 4\n\n\n;ewindow_create;");
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "scroll-back line " + std::to_string(i) + "\r\n";
    main()->display_socket_data(text.data(), int(text.size()));
    main()->refresh_text();
    ASSERT_TRUE(pump_until([&]() { return main()->get_text_control()->get_visible_line_count() > 4; }));
    sent_since_last_marker();

    const int ctrl = wxMOD_CONTROL, shift = wxMOD_SHIFT, ctrl_shift = wxMOD_CONTROL | wxMOD_SHIFT;
    auto nothing = [] {};
    // No effect: the key changes nothing that the state shows.
    const std::function<void(key_state&)> unchanged = nullptr;
    auto lock_main = [this] { main()->lock_scrolling(); };
    auto scrolled_a_page_up = [this] {
        main()->lock_scrolling();
        main()->page_up();
        main()->page_up();
    };
    auto line_of = [this](const std::string& text) { return [this, text] { set_line(text); }; };
    auto flip = [](const char* option) { return [option](key_state& s) { s[option] = s[option] == "0" ? "1" : "0"; }; };
    auto add = [](const char* what, int step) {
        return [what, step](key_state& s) { s[what] = std::to_string(std::stoi(s[what]) + step); };
    };
    auto emptied = [](key_state& s) { s["line"] = "|"; };
    auto follows = [](key_state& s) {
        s["main following"] = "1";
        s["main lines from end"] = "0";
    };
    auto walking = [this] { TConfig::SetKeypadWalking(1); };
    auto sent_line_selected = [this](bool pushthrough) {
        return [this, pushthrough] {
            TConfig::SetCmdPushthrough(pushthrough);
            edit()->history_store("older");
            edit()->history_store("look");
            set_line("look");
            edit()->SetSelection(-1, -1);
        };
    };
    auto caret_at_start = [](key_state& s) { s["line"] = "|look"; };

    std::vector<key_case> cases = {
        // The keypad walks while the option is on, without Ctrl and Shift.
        {"keypad Home", WXK_NUMPAD_HOME, 0, walking, false, unchanged, {"northwest"}},
        {"keypad Up", WXK_NUMPAD_UP, 0, walking, false, unchanged, {"north"}},
        {"keypad Page Up", WXK_NUMPAD_PAGEUP, 0, walking, false, unchanged, {"northeast"}},
        {"keypad Left", WXK_NUMPAD_LEFT, 0, walking, false, unchanged, {"west"}},
        {"keypad Begin", WXK_NUMPAD_BEGIN, 0, walking, false, unchanged, {"scan -ts"}},
        {"Clear", WXK_CLEAR, 0, walking, false, unchanged, {"scan -ts"}},
        {"keypad Right", WXK_NUMPAD_RIGHT, 0, walking, false, unchanged, {"east"}},
        {"keypad End", WXK_NUMPAD_END, 0, walking, false, unchanged, {"southwest"}},
        {"keypad Down", WXK_NUMPAD_DOWN, 0, walking, false, unchanged, {"south"}},
        {"keypad Page Down", WXK_NUMPAD_PAGEDOWN, 0, walking, false, unchanged, {"southeast"}},
        {"keypad +", WXK_NUMPAD_ADD, 0, walking, false, unchanged, {"up"}},
        {"keypad -", WXK_NUMPAD_SUBTRACT, 0, walking, false, unchanged, {"down"}},
        {"keypad Up held", WXK_NUMPAD_UP, 0, walking, false, unchanged, {"north"}, true},
        {"keypad Up with the main window locked", WXK_NUMPAD_UP, 0, [&] { walking(); lock_main(); }, false, follows,
         {"north"}},
        {"keypad Up with Shift", WXK_NUMPAD_UP, shift, walking, true, unchanged, {}},
        {"keypad + with Ctrl", WXK_NUMPAD_ADD, ctrl, walking, false, add("text font size", 1), {}},
        {"keypad Up without walking", WXK_NUMPAD_UP, 0, nothing, true, unchanged, {}},

        // A sent line left selected (push-through).
        {"Left on the sent line", WXK_LEFT, 0, sent_line_selected(true), false, caret_at_start, {}},
        {"Home on the sent line", WXK_HOME, 0, sent_line_selected(true), false, caret_at_start, {}},
        {"keypad Home on the sent line", WXK_NUMPAD_HOME, 0, sent_line_selected(true), false, caret_at_start, {}},
        {"Ctrl+Left on the sent line", WXK_LEFT, ctrl, sent_line_selected(true), false, caret_at_start, {}},
        {"Left on a selected line without push-through", WXK_LEFT, 0, sent_line_selected(false), true, unchanged, {}},
        {"Up on the sent line", WXK_UP, 0, sent_line_selected(true), false,
         [](key_state& s) { s["line"] = "older|"; }, {}},
        {"Shift+Up on the sent line", WXK_UP, shift, sent_line_selected(true), false, caret_at_start, {}},

        // The Ctrl shortcuts.
        {"Ctrl+C on an empty line", 'C', ctrl, nothing, false, unchanged, {"\x03"}},
        {"Ctrl+C on an empty line with text selected in the main window", 'C', ctrl, [&] { select_in_main(); },
         false, [](key_state& s) { s["main selection"] = "0"; }, {}},
        {"Ctrl+C with a selection in the line", 'C', ctrl,
         [&] {
             set_line("say hello");
             edit()->SetSelection(4, 9);
         },
         false, [](key_state& s) { s["line"] = "say |hello"; }, {}, false,
         [] {
             wxString copied;
             EXPECT_TRUE(get_clipboard_data(copied));
             EXPECT_EQ(copied.utf8_string(), "hello");
         }},
        {"Ctrl+D", 'D', ctrl, line_of("half a line"), false, emptied, {"\x03"}},
        {"Ctrl+Shift+D", 'D', ctrl_shift, line_of("half a line"), false, emptied, {"\x03"}},
        {"Ctrl+K", 'K', ctrl, line_of("half a line"), false, emptied, {}},
        {"Ctrl+M", 'M', ctrl, nothing, false, flip("automap_display"), {}},
        {"Ctrl+P", 'P', ctrl, nothing, false, flip("hpbar_enable"), {}},
        {"Ctrl+P held", 'P', ctrl, nothing, false, flip("hpbar_enable"), {}, true},
        {"Ctrl+Q with the main window locked", 'Q', ctrl, lock_main, false, follows, {}},
        {"Ctrl+Q with the channel window locked", 'Q', ctrl, [&] { channels()->set_following_end(0); }, false,
         [](key_state& s) { s["channel following"] = "1"; }, {}},
        {"Ctrl+S", 'S', ctrl, nothing, false, [](key_state& s) { s["main following"] = "0"; }, {}},
        {"Ctrl+Z", 'Z', ctrl, nothing, false, [](key_state& s) { s["main following"] = "0"; }, {}},
        {"Ctrl+\\", '\\', ctrl, line_of("half a line"), false, emptied, {"\x1a"}},
        {"Ctrl+V", 'V', ctrl,
         [&] {
             set_clipboard_data(wxString::FromAscii("pasted words"));
             set_line("say ");
         },
         false, [](key_state& s) { s["line"] = "say pasted words|"; }, {}},
        {"Ctrl++", '+', ctrl, nothing, false, add("text font size", 1), {}},
        {"Ctrl+=", '=', ctrl, nothing, false, add("text font size", 1), {}},
        {"Ctrl+keypad +", WXK_NUMPAD_ADD, ctrl, nothing, false, add("text font size", 1), {}},
        {"Ctrl+Shift++", '+', ctrl_shift, nothing, false, add("channel window height", 5), {}},
        {"Ctrl+Shift+=", '=', ctrl_shift, nothing, false, add("channel window height", 5), {}},
        {"Ctrl+Shift+keypad +", WXK_NUMPAD_ADD, ctrl_shift, nothing, false, add("channel window height", 5), {}},
        {"Ctrl+-", '-', ctrl, nothing, false, add("text font size", -1), {}},
        {"Ctrl+_", '_', ctrl, nothing, false, add("text font size", -1), {}},
        {"Ctrl+keypad -", WXK_NUMPAD_SUBTRACT, ctrl, nothing, false, add("text font size", -1), {}},
        {"Ctrl+Shift+-", '-', ctrl_shift, nothing, false, add("channel window height", -5), {}},
        {"Ctrl+Shift+_", '_', ctrl_shift, nothing, false, add("channel window height", -5), {}},
        {"Ctrl+Shift+keypad -", WXK_NUMPAD_SUBTRACT, ctrl_shift, nothing, false, add("channel window height", -5), {}},
        {"Ctrl+[", '[', ctrl, nothing, false, add("automap size", -2), {}},
        {"Ctrl+Shift+[", '[', ctrl_shift, nothing, false, add("input_height", -12), {}},
        {"Ctrl+]", ']', ctrl, nothing, false, add("automap size", 2), {}},
        {"Ctrl+Shift+]", ']', ctrl_shift, nothing, false, add("input_height", 12), {}},
        {"Ctrl+Shift+1", '1', ctrl_shift, nothing, false, flip("automap_display"), {}},
        {"Ctrl+Shift+2", '2', ctrl_shift, nothing, false, flip("group_status_display"), {}},
        {"Ctrl+Shift+3", '3', ctrl_shift, nothing, false, flip("hpbar_enable"), {}},
        {"Ctrl+Shift+4", '4', ctrl_shift, nothing, false, flip("enemy_hpbar_enable"), {}},
        {"Ctrl+Shift+5", '5', ctrl_shift, nothing, false, flip("exp_display"), {}},
        {"Ctrl+Shift+6", '6', ctrl_shift, nothing, false, unchanged, {}},
        {"Ctrl+Shift+7", '7', ctrl_shift, nothing, false, flip("fkey_button_display"), {}},
        {"Ctrl+Shift+8", '8', ctrl_shift, nothing, false, flip("popup_display"), {}},
        {"Ctrl+Shift+9", '9', ctrl_shift, nothing, false, flip("mw_scrollbar_enable"), {}},
        {"Ctrl+Shift+0", '0', ctrl_shift, nothing, false, unchanged, {}},
        {"Ctrl+A (not bound)", 'A', ctrl, lock_main, true, follows, {}},
        {"Ctrl+Backspace held", WXK_BACK, ctrl, nothing, true, unchanged, {}, true},

        // Keys with or without Ctrl.
        {"Enter", WXK_RETURN, 0, [&] { lock_main(); set_line("look"); }, false, [&](key_state& s) {
             follows(s);
             emptied(s);
         }, {"look"}},
        {"keypad Enter", WXK_NUMPAD_ENTER, 0, line_of("look"), false, emptied, {"look"}},
        {"Ctrl+Enter", WXK_RETURN, ctrl, line_of("look"), true, unchanged, {}},
        {"Escape with the main window locked", WXK_ESCAPE, 0, [&] { lock_main(); set_line("look"); }, false, follows,
         {}},
        {"Escape with the channel window locked", WXK_ESCAPE, 0,
         [&] {
             channels()->set_following_end(0);
             set_line("look");
         },
         false, [](key_state& s) { s["channel following"] = "1"; }, {}},
        {"Escape with both following", WXK_ESCAPE, 0,
         [&] {
             select_in_main();
             main()->unlock_scrolling();
             set_line("look");
         },
         false, [&](key_state& s) {
             emptied(s);
             s["main selection"] = "0";
         }, {}},
        {"Up", WXK_UP, 0, [&] { edit()->history_store("older"); }, false, [](key_state& s) { s["line"] = "older|"; },
         {}},
        {"Down", WXK_DOWN, 0, [&] { edit()->history_store("older"); set_line("typed"); }, false, emptied, {}},
        {"Ctrl+Up", WXK_UP, ctrl, nothing, false, [&](key_state& s) {
             s["main following"] = "0";
             s["main lines from end"] = std::to_string(half_page());
         }, {}},
        {"Ctrl+Down", WXK_DOWN, ctrl, scrolled_a_page_up, false,
         [&](key_state& s) { s["main lines from end"] = std::to_string(half_page()); }, {}},
        // Ctrl+Down locks before it pages, following or not: at the end it locks and follows again.
        {"Ctrl+Down at the end", WXK_DOWN, ctrl, nothing, false, unchanged, {}, false, nullptr, 1},
        {"Page Up", WXK_PAGEUP, 0, nothing, false, [&](key_state& s) {
             s["main following"] = "0";
             s["main lines from end"] = std::to_string(half_page());
         }, {}},
        {"Page Down", WXK_PAGEDOWN, 0, scrolled_a_page_up, false,
         [&](key_state& s) { s["main lines from end"] = std::to_string(half_page()); }, {}},
        {"Page Down half a page back", WXK_PAGEDOWN, 0, [&] { lock_main(); main()->page_up(); }, false, follows, {}},
        // Following the end, Page Down has nothing to page to: it neither locks nor repaints.
        {"Page Down at the end", WXK_PAGEDOWN, 0, nothing, false, unchanged, {}, false, nullptr, 0},
        {"a letter with the main window locked", 'a', 0, lock_main, true, follows, {}},
        {"a letter with the scroll-back lock on", 'a', 0,
         [&] {
             TConfig::SetLockingScrollbackEnable(1);
             lock_main();
         },
         true, unchanged, {}},
    };
    // Ctrl and a digit: the pop-up of that number (0 is the tenth), which tells the server
    // and sends its (empty) command as it opens.
    for (int n = 1; n <= 10; n++)
    {
        static std::string names[11];
        names[n] = "Ctrl+" + std::to_string(n % 10);
        cases.push_back({names[n].c_str(), '0' + n % 10, ctrl, nothing, false,
                         [n](key_state& s) { s["pop-ups shown"][size_t(n - 1)] = '1'; },
                         {"tslwindow open " + popup_name(n), ""}});
    }
    // The function keys while playing.
    for (int n = 1; n <= 12; n++)
    {
        static std::string names[13];
        char command[8];
        snprintf(command, sizeof(command), "f%02d", n);
        names[n] = "F" + std::to_string(n);
        cases.push_back({names[n].c_str(), WXK_F1 + n - 1, 0, nothing, false, unchanged, {command}});
    }

    // The status bar's paints, each asked for by a press delivered at once (Update) so that
    // nothing else the main loop does falls between the press and the count.
    ASSERT_TRUE(status_bar() && status_bar()->IsShownOnScreen());
    int status_bar_paints = 0;
    status_bar()->Bind(wxEVT_PAINT, [&status_bar_paints](wxPaintEvent& event) {
        status_bar_paints++;
        event.Skip();
    });

    for (const key_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        reset();
        c.before();
        pump_pending();
        sent_since_last_marker();
        key_state before = state(), expected = before;
        if (c.effect)
        {
            c.effect(expected);
            // Else the case would pass whatever the key did.
            EXPECT_NE(expected, before) << "the state before already shows the key's effect";
        }
        status_bar()->Update();
        status_bar_paints = 0;
        EXPECT_EQ(press(c.key, c.modifiers, c.held), c.passed_on);
        status_bar()->Update();
        if (c.repaints_status_bar >= 0)
        {
            EXPECT_EQ(status_bar_paints > 0, c.repaints_status_bar == 1) << status_bar_paints << " paints";
        }
        pump_pending();
        EXPECT_EQ(state(), expected);
        if (c.check)
            c.check();
        EXPECT_EQ(sent_since_last_marker(), c.sent);
    }
    reset();
}

} // namespace
