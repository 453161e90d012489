// Buttons inside the real main frame: a theme option change re-renders the buttons shown
// and reaches the panels; a click sends through the input processor as not typed.
// Needs an X server; the frame stays offline.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "client/config/config_store.h"
#include "client/session/game_connection.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "client/text_view/textctrl.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"
#include "draw/colour_themes.h"
#include "draw/command_button.h"
#include "draw/panel.h"
#include "tests/client/frame/frame_test_home.h"
#include "tests/client/text_view/shown_text.h"
#include "tests/draw/draw_test_support.h"
#include "tests/draw/window_test_support.h"
#include "tests/client/frame/test_frame.h"

namespace
{
std::string temp_dir;
std::string log_path;


class painted_button : public kelv_command_button
{
public:
    using kelv_command_button::kelv_command_button;
    void paint(kelv_bitmap* back) override
    {
        paints++;
        kelv_command_button::paint(back);
    }
    int paints = 0;
};

// One command button in the hint column's place.
class one_button_panel : public kelv_panel, public kelv_side_panel
{
public:
    one_button_panel(wxWindow* owner, kelv_button_target* target)
        : kelv_panel(owner), button(new painted_button(owner, target))
    {
    }
    void set_visible_hook(int flag) override { button->Show(flag != 0); }
    void do_layout() override { button->move_and_resize(x, y + 16, 97, 26); }
    void rerender_buttons() override
    {
        rerenders++;
        button->render_states();
    }
    void theme_changed() override { theme_calls++; }
    painted_button* button;
    int rerenders = 0, theme_calls = 0;
};

one_button_panel* panel = nullptr;

const kelv_bitmap& shown(painted_button* b)
{
    int before = b->paints;
    b->request_repaint();
    b->Update();
    EXPECT_TRUE(pump_until([&] { return b->paints > before; }));
    return *b->get_back_buffer();
}

class button_frame : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (test_frame)
            return;
        temp_dir = make_test_home("button_frame");
        ASSERT_FALSE(temp_dir.empty());
        log_path = temp_dir + "/log.txt";
        load_test_configuration();
        ASSERT_NE(show_test_frame([](kelv_frame_services& services) {
                      panel = new one_button_panel(services.frame_window(), &services);
                      services.set_layout_panel(kelv_slot_hint_buttons, panel);
                      services.add_side_panel(panel);
                  }),
                  nullptr);
    }
    static void TearDownTestSuite() { end_test_home(temp_dir); }
};
} // namespace

TEST_F(button_frame, a_theme_option_change_re_renders_the_buttons_shown)
{
    // A new character record: blue buttons.
    TConfig::SetCurrentTheme(1);
    panel->button->set("Look", "look", 1);
    test_frame->do_layout();
    ASSERT_TRUE(panel->button->IsShown());
    EXPECT_EQ(pixel_at(shown(panel->button), 50, 3), (rgba{0, 0, 80, 255}));

    int rerenders = panel->rerenders, theme_calls = panel->theme_calls;
    TConfig::SetCurrentTheme(90); // grey
    EXPECT_EQ(panel->rerenders, rerenders + 1);
    EXPECT_EQ(panel->theme_calls, theme_calls + 1);
    EXPECT_EQ(kelv_button_theme_in_use, kelv_get_button_theme(kelv_theme_grey));
    EXPECT_EQ(pixel_at(shown(panel->button), 50, 3), (rgba{80, 80, 80, 255}));

    // The background options switch their scheme too, and the buttons follow as well.
    TConfig::SetCurrentBackgroundTheme(60);
    EXPECT_EQ(kelv_background_theme_in_use, kelv_get_background_theme(kelv_theme_green));
    EXPECT_EQ(panel->rerenders, rerenders + 2);
    TConfig::SetCurrentTheme(1);
    EXPECT_EQ(pixel_at(shown(panel->button), 50, 3), (rgba{0, 0, 80, 255}));
}

TEST_F(button_frame, a_click_goes_through_the_input_processor_as_not_typed)
{
    std::string moved = temp_dir + "/moved.log";
    std::string command = "//debugfilename " + moved;
    panel->button->set("Log", command.c_str(), 1);
    test_frame->do_layout();
    size_t log_before = read_file(log_path).size();

    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(panel->button);
    panel->button->GetEventHandler()->ProcessEvent(press);
    std::string log;
    ASSERT_TRUE(pump_until([&] {
        log = read_file(log_path);
        return log.find("dropped '" + command + "'") != std::string::npos;
    }));
    // Not typed, so no control command: the log stays where it was and offline the line
    // is dropped; the line was echoed into the main output.
    EXPECT_STREQ(kelv_client_get_debug_logfile_name(), log_path.c_str());
    struct stat st;
    EXPECT_NE(stat(moved.c_str(), &st), 0);
    EXPECT_GT(log.size(), log_before);
    std::string all = display_text(test_frame->get_main_output());
    EXPECT_NE(all.find(">" + command + "<"), std::string::npos) << all;
}
