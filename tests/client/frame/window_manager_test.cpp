// The main frame under a window manager (openbox, started by with_xvfb.sh -w): the frame
// is decorated, placed and sized by the manager, which sends it size changes of its own
// while it is mapped. The toolkit's complaints go to standard error, which is caught here.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <wx/app.h>

#include "client/text_view/ansi_display.h"
#include "client/config/config_store.h"
#include "client/session/game_connection.h"
#include "client/frame/input_window.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "client/text_view/textctrl.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"
#include "panels/install.h"
#include "tests/client/fresh_home.h"
#include "tests/client/x11_top_window.h"
#include "tests/core/test_files.h"
#include "tests/draw/window_test_support.h"
#include "tests/client/frame/test_frame.h"

namespace
{

std::string temp_dir;

// Standard error goes to a file while it lives; text() reads what was written so far.
class stderr_capture
{
public:
    stderr_capture()
    {
        char pattern[] = "/tmp/wm_stderr.XXXXXX";
        int fd = mkstemp(pattern);
        path = pattern;
        fflush(stderr);
        saved = dup(2);
        dup2(fd, 2);
        close(fd);
    }
    ~stderr_capture()
    {
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        unlink(path.c_str());
    }
    std::string text()
    {
        fflush(stderr);
        return read_file(path);
    }

private:
    std::string path;
    int saved = -1;
};

// Where the toolkit draws the scroll bar's thumb: its first and last pixel along the bar.
// Taken from the toolkit's own widget, so that it is what the screen shows, not the value
// last handed to the bar.
bool thumb_pixels(wxScrollBar* bar, int* start, int* end)
{
    using slider_range_fn = void (*)(void*, int*, int*);
    static slider_range_fn slider_range =
        reinterpret_cast<slider_range_fn>(dlsym(RTLD_DEFAULT, "gtk_range_get_slider_range"));
    if (!slider_range || !bar->GetHandle())
        return false;
    slider_range(bar->GetHandle(), start, end);
    return true;
}

class window_manager : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (test_frame)
            return;
        temp_dir = make_fresh_home("window_manager");
        ASSERT_FALSE(temp_dir.empty());
        kelv_create_bitmap_fonts(8);
        load_system_config();
        TConfig::SetMwScrollbarEnable(1);
        TConfig::SetCurrentLayout(0);
        TConfig::SetSystemAudio(0);
        TConfig::SetLockingScrollbackEnable(0);
        kelv_auto_connect_done = 1; // stays offline: no game server here
        // Everything the toolkit says while the manager maps, places and sizes the frame.
        stderr_capture capture;
        // The real side panels, for the right column's buttons.
        kelv_side_panel_installer = kelv_install_side_panels;
        kelv_mw* frame = new kelv_mw("Morvane", wxPoint(0, 0), wxSize(984, 728));
        test_frame = frame;
        kelv_side_panel_installer = nullptr;
        frame->Show(true);
        ASSERT_TRUE(pump_until([frame]() { return frame->IsShownOnScreen() && frame->GetMenuBar(); }));
        // The manager's own size changes arrive after the map (the toolkit reports a client
        // area of a pixel or two for a while): wait until the frame holds still at a real
        // size.
        wxSize last;
        int steady = 0;
        ASSERT_TRUE(pump_until(
            [&]() {
                wxSize now = frame->GetClientSize();
                steady = now == last ? steady + 1 : 0;
                last = now;
                return now.GetWidth() > 200 && now.GetHeight() > 200 && steady > 20;
            },
            5000))
            << "the frame never held still at a real size";
        start_up_messages = capture.text();
    }
    static void TearDownTestSuite()
    {
        if (!temp_dir.empty())
        {
            std::string cleanup = "rm -rf '" + temp_dir + "'";
            EXPECT_EQ(system(cleanup.c_str()), 0);
        }
    }

    kelv_main_display* output() { return test_frame->get_main_output(); }
    kelv_line_edit* edit() { return test_frame->get_input_window()->get_line_edit(); }
    void key(int code, int modifiers = 0)
    {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = code;
        down.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
        down.SetRawControlDown((modifiers & wxMOD_CONTROL) != 0);
        down.SetEventObject(edit());
        edit()->GetEventHandler()->ProcessEvent(down);
        wxKeyEvent up(wxEVT_KEY_UP);
        up.m_keyCode = code;
        up.SetEventObject(edit());
        edit()->GetEventHandler()->ProcessEvent(up);
    }

    static std::string start_up_messages;
};
std::string window_manager::start_up_messages;

TEST_F(window_manager, the_toolkit_has_no_complaint_while_the_frame_is_mapped_and_sized)
{
    EXPECT_EQ(start_up_messages.find("Gtk-CRITICAL"), std::string::npos) << start_up_messages;
    EXPECT_EQ(start_up_messages.find("Gtk-WARNING"), std::string::npos) << start_up_messages;
}

// After text and three Page Up presses the thumb moves up with the text each time; the
// output window then still covers its whole place (its bottom border on screen) after a
// layout change such as Ctrl+P.
TEST_F(window_manager, the_thumb_follows_page_up_and_the_frame_keeps_its_border)
{
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "scroll-back line " + std::to_string(i) + "\r\n";
    output()->display_socket_data(text.data(), (int)text.size());
    output()->refresh_text();
    pump_pending();
    wxScrollBar* bar = output()->get_scroll_bar();
    int start = 0, end = 0;
    ASSERT_TRUE(thumb_pixels(bar, &start, &end));
    kelv_textctrl* control = output()->get_text_control();
    ASSERT_TRUE(pump_until([&]() {
        // A late size change from the manager rewraps the text: settle that first.
        control->flush_rewrap();
        if (control->model().get_anchor_line() != control->get_last_line())
            return false;
        thumb_pixels(bar, &start, &end);
        // 300 lines, a few dozen shown: a short thumb at the bottom.
        return start > bar->GetSize().GetHeight() / 2 && end >= bar->GetSize().GetHeight() - 4;
    })) << start << ".." << end << " of " << bar->GetSize().GetHeight();

    for (int press = 1; press <= 3; press++)
    {
        int before = start;
        int anchor = output()->get_text_control()->model().get_anchor_line();
        key(WXK_PAGEUP);
        EXPECT_LT(output()->get_text_control()->model().get_anchor_line(), anchor) << press;
        EXPECT_TRUE(pump_until([&]() {
            thumb_pixels(bar, &start, &end);
            return start < before;
        }, 3000)) << "press " << press << ": thumb stays at " << start;
    }
    EXPECT_FALSE(output()->is_following_end());

    // Ctrl+P changes the layout; the output window's last row on screen is its border,
    // in the scroll lock's red or, once the layout followed the end again, white.
    int hp = TConfig::GetHpbarEnable();
    for (int round = 0; round < 2; round++)
    {
        key('P', wxMOD_CONTROL);
        pump_pending();
        wxSize size = output()->GetSize();
        ASSERT_TRUE(pump_until([&]() {
            std::unique_ptr<kelv_bitmap> shot(read_back_window(output()));
            wxImage image = shot->ConvertToImage();
            int y = size.GetHeight() - 1, x = size.GetWidth() / 2 - output()->get_scrollbar_width();
            return image.GetRed(x, y) == 255 && image.GetBlue(x, y) == image.GetGreen(x, y);
        }, 3000)) << "round " << round;
        EXPECT_EQ(output()->get_back_buffer()->GetHeight(), size.GetHeight());
    }
    EXPECT_EQ(TConfig::GetHpbarEnable(), hp);
}

// At the default size the right column (direction and hint buttons) stands inside the
// client area the frame really has on the X server: two pixels from its right edge, and
// every child within it.
TEST_F(window_manager, the_right_column_stands_inside_the_client_area)
{
    TConfig::SetDirectionButtonEnable(1);
    TConfig::SetHintButtonEnable(1);
    pump_pending();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window w = x11_top_window::find(display, DefaultRootWindow(display), "Morvane");
    int width = 0, height = 0;
    bool found = w != 0 && x11_top_window::size(display, w, &width, &height);
    XCloseDisplay(display);
    ASSERT_TRUE(found);
    EXPECT_EQ(test_frame->GetClientSize().GetWidth(), width);
    int column_right = 0;
    for (wxWindow* child : test_frame->GetChildren())
    {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        wxRect r = child->GetRect();
        EXPECT_LE(r.GetRight(), width - 1) << child->GetName().utf8_string() << " at " << r.x << ", " << r.y;
        if (r.x > width - 101)
            column_right = std::max(column_right, r.GetRight());
    }
    EXPECT_EQ(column_right, width - 3) << "the right column's buttons end two pixels inside the frame";
}

} // namespace
