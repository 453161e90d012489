// The main frame from its first size to its end, each test with a frame of its own (the
// frame does not survive these tests): the menu bar that joins the frame late, and the
// exit while the server's text goes to a pop-up. Real side panels, a real TLS peer, an X
// server; under the address sanitizer a read of a freed window fails the test.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/menu.h>

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "client/text_view/ansi_display.h"
#include "client/frame/main_output_window.h"
#include "draw/command_button.h"
#include "panels/hint_buttons.h"
#include "panels/install.h"
#include "tests/client/flood_peer.h"
#include "tests/client/frame/frame_test_home.h"
#include "tests/client/text_view/shown_text.h"

#ifndef TESSEL_SOURCE_DIR
#error "TESSEL_SOURCE_DIR must name the source tree"
#endif

namespace
{

std::string temp_dir;

// A pop-up "help" and the server's text diverted to it.
const char help_popup[] = ";swindow_create;help\nHelp\n40 10\nhelp\n\n;ewindow_create;;sdivert;help;edivert;";

class frame_lifecycle : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!temp_dir.empty())
            return;
        temp_dir = make_test_home("frame_lifecycle");
        ASSERT_FALSE(temp_dir.empty());
        ASSERT_TRUE(trust_test_authority(temp_dir));
        load_test_configuration();
    }
    static void TearDownTestSuite() { end_test_home(temp_dir); }

    void TearDown() override
    {
        if (frame && !gone)
        {
            if (frame->is_socket_connected())
                frame->drop_connection("test end");
            frame->Destroy();
            EXPECT_TRUE(pump_until([this]() { return gone; }));
        }
    }

    // A new frame with the real side panels, offline, its menu bar not yet joined.
    kelv_mw* make_frame()
    {
        kelv_auto_connect_done = 1;
        kelv_side_panel_installer = kelv_install_side_panels;
        frame = new kelv_mw("Morvane", wxPoint(0, 0), wxSize(984, 728));
        kelv_side_panel_installer = nullptr;
        gone = false;
        frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == frame)
                gone = true;
            event.Skip();
        });
        return frame;
    }
    void show_frame()
    {
        frame->Show(true);
        ASSERT_TRUE(pump_until([this]() { return frame->IsShownOnScreen() && frame->GetMenuBar(); }));
    }
    void feed(const std::string& bytes) { frame->process_socket_data(bytes.data(), int(bytes.size())); }
    bool checked(int id) { return frame->GetMenuBar()->FindItem(id) && frame->GetMenuBar()->IsChecked(id); }

    kelv_mw* frame = nullptr;
    bool gone = false;
};

// Options changed while the menu bar waits for the frame's first real size (as when sound
// fails at start-up) show in its marks once it joins.
TEST_F(frame_lifecycle, the_menu_bar_joins_with_the_marks_of_the_options)
{
    TConfig::SetSystemAudio(1);
    TConfig::SetHintButtonEnable(1);
    TConfig::SetCurrentLayout(0);
    TConfig::SetFontColorsSetting(0);
    make_frame();
    ASSERT_EQ(frame->GetMenuBar(), nullptr) << "the bar should wait for the frame's size";
    TConfig::SetSystemAudio(0);
    TConfig::SetHintButtonEnable(0);
    TConfig::SetCurrentLayout(1);
    TConfig::SetGroupStatusDisplay(2);
    TConfig::SetFontColorsSetting(2);
    show_frame();

    struct mark
    {
        int id;
        bool on;
    };
    const mark marks[] = {
        {menu_system_audio, false},   {menu_hint_buttons, false},     {menu_layout_left_top, true},
        {menu_layout_embedded, false}, {menu_group_horizontal, true}, {menu_group_off, false},
        {menu_font_colors_zmud, true}, {menu_font_colors_default, false},
    };
    for (const mark& m : marks)
        EXPECT_EQ(checked(m.id), m.on) << m.id;
}

// Without a character record the store refuses every change: a radio item then shows
// the option again, as a check item does.
TEST_F(frame_lifecycle, a_refused_radio_choice_puts_the_mark_back)
{
    TConfig::SetCurrentLayout(0);
    TConfig::SetGroupStatusDisplay(0);
    TConfig::SetFontColorsSetting(0);
    TConfig::SetThemeBgSetting(0);
    TConfig::SetCurrentTheme(2);
    make_frame();
    show_frame();
    TConfig::forget_all();
    ASSERT_EQ(TConfig::get_current(), nullptr);

    struct choice
    {
        int clicked;
        int marked; // what the option (0 without a record) shows
    };
    const choice choices[] = {
        {menu_layout_left_bottom, menu_layout_embedded},
        {menu_group_vertical, menu_group_off},
        {menu_font_colors_gmud, menu_font_colors_default},
        {55, 54}, // Background Styles: Solid refused, None
        {46, 47}, // Button Colors: code 40 refused, code 0
        {37, 38}, // Background Colors
    };
    for (const choice& c : choices)
    {
        // The toolkit moves the mark before the command arrives.
        frame->GetMenuBar()->Check(c.clicked, true);
        wxCommandEvent event(wxEVT_MENU, c.clicked);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
        EXPECT_FALSE(checked(c.clicked)) << c.clicked;
        EXPECT_TRUE(checked(c.marked)) << c.clicked;
    }
    load_system_config();
}

// The pop-ups taken down in any way leave the main output window current: text that
// follows never goes to a display that is gone.
TEST_F(frame_lifecycle, taking_the_popups_down_makes_the_main_window_current)
{
    make_frame();
    show_frame();
    feed(help_popup);
    ASSERT_NE(frame->get_current_output(), frame->get_main_output());
    frame->popups_destroy_all();
    EXPECT_EQ(frame->get_current_output(), frame->get_main_output());
    feed("after the pop-ups\r\n");
    pump_pending();
    EXPECT_NE(display_text(frame->get_main_output()).find("after the pop-ups"), std::string::npos);
}

// The program ends while the server floods text into a diverted pop-up: by the exit
// countdown ("//quit") and by a close that cannot be refused. Nothing is read into a
// window after it is gone, and the frame goes.
TEST_F(frame_lifecycle, exit_while_text_goes_to_a_popup)
{
    struct way
    {
        const char* name;
        std::function<void(kelv_mw*)> end;
    };
    const way ways[] = {
        {"//quit", [](kelv_mw* f) { f->process_input_line("//quit", 1, true); }},
        {"forced close", [](kelv_mw* f) { f->Close(true); }},
    };
    for (const way& w : ways)
    {
        SCOPED_TRACE(w.name);
        flood_peer peer;
        ASSERT_TRUE(peer.start(temp_dir + "/certs", 200L * 1000 * 1000, temp_dir + "/flood.record", help_popup));
        make_frame();
        show_frame();
        ASSERT_TRUE(frame->socket_connect(peer.port));
        ASSERT_TRUE(pump_until([this]() { return frame->get_current_output() != frame->get_main_output(); }, 10000))
            << "the text was not diverted";
        w.end(frame);
        EXPECT_TRUE(pump_until([this]() { return gone; }, 10000)) << "the frame did not go";
        frame = nullptr;
        peer.stop();
    }
}

// A hint button the server gave a line that ends the connection, clicked while connected:
// the line runs inside the click's handler, so the connection ends only once that handler
// has returned, with its reason; the hint column goes back to its offline buttons.
TEST_F(frame_lifecycle, a_hint_button_that_ends_the_connection)
{
    flood_peer peer;
    ASSERT_TRUE(peer.start(temp_dir + "/certs", 1000, temp_dir + "/hint.record"));
    make_frame();
    show_frame();
    ASSERT_TRUE(frame->socket_connect(peer.port));
    ASSERT_TRUE(pump_until([this]() { return display_text(frame->get_main_output()).find("END OF BURST") != std::string::npos; },
                           10000));
    feed(";sb1;Leave\n//disconnect;eb1;");
    kelv_hint_buttons* hints = dynamic_cast<kelv_hint_buttons*>(frame->layout_panel(kelv_slot_hint_buttons));
    ASSERT_NE(hints, nullptr);
    kelv_command_button* button = hints->buttons[0];
    ASSERT_STREQ(button->get_command(), "//disconnect");
    ASSERT_TRUE(button->is_enabled());

    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    EXPECT_TRUE(frame->is_socket_connected()) << "the connection ended inside the click's handler";
    EXPECT_TRUE(pump_until([this]() { return !frame->is_socket_connected(); }, 10000));
    EXPECT_NE(display_text(frame->get_main_output()).find("Disconnecting."), std::string::npos);
    EXPECT_STREQ(hints->buttons[0]->get_command(), "connect");
    peer.stop();
}

// The program is asked to end while a modal dialog that a handler of the frame opened runs
// (as Save Logfile's file dialog and the font dialogs do): by a signal, and by the exit
// countdown, started once the dialog runs. The dialog ends as its Cancel would, its
// handler returns into a frame that is still there, and then the frame goes.
TEST_F(frame_lifecycle, an_end_while_a_modal_dialog_runs_ends_the_dialog_first)
{
    struct way
    {
        const char* name;
        gboolean (*ask)(gpointer frame);
    };
    const way ways[] = {
        {"signal", [](gpointer) -> gboolean {
             kelv_close_signal = 1;
             return G_SOURCE_REMOVE;
         }},
        {"exit countdown", [](gpointer f) -> gboolean {
             static_cast<kelv_mw*>(f)->system_shutdown_handler();
             return G_SOURCE_REMOVE;
         }},
    };
    for (const way& w : ways)
    {
        SCOPED_TRACE(w.name);
        make_frame();
        show_frame();
        struct dialog_run
        {
            bool returned = false;
            int result = -1;
            bool gone_at_return = true;
            wxDialog* running = nullptr;
            guint net = 0;
        } seen;
        // As a menu command's handler opens one. The end is asked from inside the dialog's
        // loop; should nothing end the dialog, the safety net does after 10 s.
        frame->CallAfter([&]() {
            wxDialog dialog(frame, wxID_ANY, wxString::FromAscii("Save Logfile"));
            seen.running = &dialog;
            g_idle_add(w.ask, frame);
            seen.net = g_timeout_add(10000, [](gpointer data) -> gboolean {
                dialog_run* run = static_cast<dialog_run*>(data);
                run->net = 0;
                if (run->running && run->running->IsModal())
                    run->running->EndModal(wxID_ABORT);
                return G_SOURCE_REMOVE;
            }, &seen);
            seen.result = dialog.ShowModal();
            seen.running = nullptr;
            if (seen.net)
                g_source_remove(seen.net);
            seen.gone_at_return = gone;
            seen.returned = true;
        });
        EXPECT_TRUE(pump_until([&]() { return seen.returned; }, 20000));
        EXPECT_EQ(seen.result, wxID_CANCEL);
        EXPECT_FALSE(seen.gone_at_return) << "the frame went while the dialog's handler ran";
        EXPECT_TRUE(pump_until([this]() { return gone; }, 10000)) << "the frame did not go";
        frame = nullptr;
        kelv_close_signal = 0;
    }
}

// The forced end as the tests see it: the program's own would end the test program. It
// notes whether the frame was gone by then, and ends the loop the test runs, if any.
struct forced_end_record
{
    bool came = false;
    bool frame_was_gone = false;
    const bool* gone = nullptr;
    wxGUIEventLoop* loop = nullptr;
} forced_end;

void record_forced_end()
{
    forced_end.came = true;
    forced_end.frame_was_gone = forced_end.gone && *forced_end.gone;
    if (forced_end.loop && forced_end.loop->IsRunning())
        forced_end.loop->ScheduleExit();
}

// Runs a loop of the toolkit's until the forced end comes, or (when until_gone) until the
// frame is gone; a limit of 2000 turns of 5 ms is the safety net.
void run_loop_until_the_end(const bool* gone, bool until_gone)
{
    struct watch
    {
        wxGUIEventLoop loop;
        const bool* gone;
        bool until_gone;
        int turns = 0;
        bool over = false;
    } end{{}, gone, until_gone};
    forced_end = forced_end_record();
    forced_end.gone = gone;
    forced_end.loop = &end.loop;
    kelv_forced_end = record_forced_end;
    guint limit = g_timeout_add(5, [](gpointer data) -> gboolean {
        watch* end = static_cast<watch*>(data);
        if (!(end->until_gone && *end->gone) && ++end->turns < 2000)
            return G_SOURCE_CONTINUE;
        end->over = true;
        end->loop.ScheduleExit();
        return G_SOURCE_REMOVE;
    }, &end);
    end.loop.Run();
    if (!end.over)
        g_source_remove(limit);
    forced_end.loop = nullptr;
    kelv_forced_end = nullptr;
}

// A loop nested in the program's main loop (a dialog's, or one of the toolkit's own) can
// delete the frame, which the last turn of the exit countdown asked for, and then run on:
// the forced end still comes, after the frame has gone.
TEST_F(frame_lifecycle, the_forced_end_comes_while_a_loop_runs_on_after_the_frame)
{
    make_frame();
    show_frame();
    frame->system_shutdown_handler();
    run_loop_until_the_end(&gone, false);
    EXPECT_TRUE(gone) << "the frame did not go";
    EXPECT_TRUE(forced_end.came) << "the forced end was lost with the frame";
    EXPECT_TRUE(forced_end.frame_was_gone);
    frame = nullptr;
}

// The log of the suite's HOME from the given offset on.
std::string log_since(std::string::size_type from)
{
    std::string log = read_file(temp_dir + "/log.txt");
    return from < log.size() ? log.substr(from) : std::string();
}

// A program on its way out opens no more dialogs: a handler that asks for one then (as a
// menu command queued behind the exit does) gets Cancel at once, and the dialog never shows.
// Asked while the exit countdown runs; and while a close waits for a dialog to end, the
// case below.
TEST_F(frame_lifecycle, a_dialog_asked_while_the_exit_countdown_runs_gets_cancel_at_once)
{
    make_frame();
    show_frame();
    frame->system_shutdown_handler();
    bool returned = false;
    bool shown = false;
    int result = -1;
    frame->CallAfter([&]() {
        wxDialog dialog(frame, wxID_ANY, wxString::FromAscii("Save Logfile"));
        dialog.Bind(wxEVT_SHOW, [&](wxShowEvent& event) {
            shown = shown || event.IsShown();
            event.Skip();
        });
        result = dialog.ShowModal();
        returned = true;
    });
    EXPECT_TRUE(pump_until([&]() { return returned; }, 10000));
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_FALSE(shown) << "a dialog opened while the program ends";
    EXPECT_TRUE(pump_until([this]() { return gone; }, 10000)) << "the frame did not go";
    frame = nullptr;
}

// A dialog whose loop cannot end: inside it runs a loop that the modal-dialog watch does not
// see, as the toolkit's own question inside the file dialog ("A file named ... already
// exists. Do you want to replace it?") runs one. Ended by the close, the dialog cannot
// return while that loop runs. The close waits ten ticks for it, then saves what the
// frame's end would save and leaves the program to the forced end, the windows as they
// are; a dialog asked meanwhile gets Cancel at once.
struct unseen_loop_run
{
    GMainLoop* loop = nullptr;
    guint net = 0;
    bool net_fired = false;
    bool forced_end_came = false;
    bool frame_was_gone = false;
    const bool* gone = nullptr;
    // The dialog asked while the close waits.
    bool second_asked = false;
    bool second_shown = false;
    int second_result = -1;
    wxWindow* parent = nullptr;
} unseen;

void end_the_unseen_loop()
{
    unseen.forced_end_came = true;
    unseen.frame_was_gone = unseen.gone && *unseen.gone;
    if (unseen.loop)
        g_main_loop_quit(unseen.loop);
}

TEST_F(frame_lifecycle, a_dialog_that_cannot_end_leaves_the_program_to_the_forced_end)
{
    make_frame();
    show_frame();
    std::string system_file = std::string(kelv_client_get_config_directory()) + "/morvane.cfg";
    std::string::size_type log_start = read_file(temp_dir + "/log.txt").size();
    unseen = unseen_loop_run();
    unseen.gone = &gone;
    unseen.parent = frame;
    kelv_forced_end = end_the_unseen_loop;
    bool returned = false;
    int result = -1;
    bool gone_at_return = true;
    frame->CallAfter([&]() {
        wxDialog dialog(frame, wxID_ANY, wxString::FromAscii("Save Logfile"));
        // Once the dialog's loop runs: the signal, and the loop it does not see.
        g_idle_add([](gpointer) -> gboolean {
            unlink((std::string(kelv_client_get_config_directory()) + "/morvane.cfg").c_str());
            kelv_close_signal = 1;
            unseen.loop = g_main_loop_new(nullptr, FALSE);
            // Should the forced end never come, the test ends the loop after 10 s.
            unseen.net = g_timeout_add(10000, [](gpointer) -> gboolean {
                unseen.net = 0;
                unseen.net_fired = true;
                g_main_loop_quit(unseen.loop);
                return G_SOURCE_REMOVE;
            }, nullptr);
            // Once a tick has taken the signal, the close waits: a dialog asked now.
            g_timeout_add(5, [](gpointer) -> gboolean {
                if (!g_main_loop_is_running(unseen.loop))
                    return G_SOURCE_REMOVE;
                if (kelv_close_signal)
                    return G_SOURCE_CONTINUE;
                unseen.second_asked = true;
                wxDialog second(unseen.parent, wxID_ANY, wxString::FromAscii("Choose font"));
                second.Bind(wxEVT_SHOW, [](wxShowEvent& event) {
                    unseen.second_shown = unseen.second_shown || event.IsShown();
                    event.Skip();
                });
                unseen.second_result = second.ShowModal();
                return G_SOURCE_REMOVE;
            }, nullptr);
            g_main_loop_run(unseen.loop);
            g_main_loop_unref(unseen.loop);
            unseen.loop = nullptr;
            if (unseen.net)
                g_source_remove(unseen.net);
            return G_SOURCE_REMOVE;
        }, nullptr);
        result = dialog.ShowModal();
        gone_at_return = gone;
        returned = true;
    });
    EXPECT_TRUE(pump_until([&]() { return returned; }, 20000));
    kelv_forced_end = nullptr;
    kelv_close_signal = 0;
    EXPECT_FALSE(unseen.net_fired) << "the close waited for the dialog for ever";
    EXPECT_TRUE(unseen.forced_end_came);
    EXPECT_FALSE(unseen.frame_was_gone) << "the frame went while the dialog's handler ran";
    EXPECT_FALSE(gone_at_return);
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(access(system_file.c_str(), F_OK), 0) << "the configuration was not saved";
    EXPECT_TRUE(unseen.second_asked);
    EXPECT_EQ(unseen.second_result, wxID_CANCEL);
    EXPECT_FALSE(unseen.second_shown) << "a dialog opened while the close waited";
    // The dialog was ended first, once, and given its ten ticks.
    std::string log = log_since(log_start);
    std::string::size_type ending = log.find("kelv_mw::shutdown - ending 1 dialog(s) first.");
    std::string::size_type without = log.find("kelv_mw::shutdown - a dialog did not end; ending without the windows.");
    EXPECT_NE(ending, std::string::npos) << log;
    EXPECT_NE(without, std::string::npos) << log;
    EXPECT_LT(ending, without);
}

// The exit countdown's last turn saves everything and takes the windows down, which can
// take longer than a tick (a busy disk), and the program can then be held up past a tick
// (a busy machine), so that the forced end and the toolkit's idle work are due at once.
// The toolkit still gets its turn to delete the frame before the forced end.
class frame_lifecycle_slow_end : public frame_lifecycle, public testing::WithParamInterface<bool>
{
};

TEST_P(frame_lifecycle_slow_end, the_countdown_leaves_the_toolkit_a_tick_after_a_slow_last_turn)
{
    const bool held_up_after = GetParam();
    make_frame();
    show_frame();
    bool last_turn_done = false;
    auto before_tick = [&](wxTimerEvent& event) {
        // The countdown's last turn is the tick that takes it from 2 to 1.
        if (!last_turn_done && frame->get_exit_countdown() == 2)
        {
            usleep(3 * kelv_tick_period_ms * 1000);
            last_turn_done = true;
            // Runs first thing once the last turn is over, ahead of anything else due.
            if (held_up_after)
                g_timeout_add_full(G_PRIORITY_HIGH, 0, [](gpointer) -> gboolean {
                    usleep(3 * kelv_tick_period_ms * 1000);
                    return G_SOURCE_REMOVE;
                }, nullptr, nullptr);
        }
        event.Skip();
    };
    frame->Bind(wxEVT_TIMER, before_tick, kelv_tick_timer_id);
    frame->system_shutdown_handler();
    // The program's own main loop, with the toolkit's idle work where it runs there (a
    // pump of the test's would do that work at times of its own).
    run_loop_until_the_end(&gone, true);
    EXPECT_TRUE(gone) << "the frame did not go";
    EXPECT_TRUE(last_turn_done);
    EXPECT_FALSE(forced_end.came && !forced_end.frame_was_gone) << "the forced end came before the toolkit deleted the frame";
    frame = nullptr;
}

INSTANTIATE_TEST_SUITE_P(held_up_after_the_last_turn, frame_lifecycle_slow_end, testing::Bool());

} // namespace
