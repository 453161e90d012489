// Pop-up and map window places under a window manager (openbox, started by with_xvfb.sh
// -w): the manager decorates and places the frames itself, and the place the X server
// shows is compared with the one the program keeps. The toolkit treats the first frame of
// a kind that a process shows differently from later ones, so a new run of the program is
// a new process here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include <wx/utils.h>

#include "client/config/config_store.h"
#include "panels/automap_frame.h"
#include "panels/popup_manager.h"
#include "tests/client/frame/frame_test_home.h"
#include "tests/client/x11_top_window.h"
#include "tests/core/test_files.h"

// Places read as x, y in the failure messages.
void PrintTo(const wxPoint& p, std::ostream* os)
{
    *os << p.x << ", " << p.y;
}
void PrintTo(const wxSize& s, std::ostream* os)
{
    *os << s.GetWidth() << " x " << s.GetHeight();
}

namespace
{
std::string temp_dir;
kelv_frame* owner = nullptr;

// The place of the top-level window titled title as the X server shows it; (-1, -1) while
// it is not on the screen.
wxPoint shown_place(const char* title)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return wxPoint(-1, -1);
    wxPoint place(-1, -1);
    Window w = x11_top_window::find(display, DefaultRootWindow(display), title);
    if (w)
        x11_top_window::frame_origin(display, w, &place.x, &place.y);
    XCloseDisplay(display);
    return place;
}

// The place once it has stood still for a while (the manager may place a new window and
// then move it on a request that follows).
wxPoint settled_place(const char* title)
{
    wxPoint last(-1, -1);
    int steady = 0;
    pump_until(
        [&]() {
            wxPoint now = shown_place(title);
            steady = now == last && now != wxPoint(-1, -1) ? steady + 1 : 0;
            last = now;
            wxMilliSleep(10);
            return steady >= 20;
        },
        5000);
    return last;
}

// A player drags the window (through the manager) so that its corner lands at place.
void drag_to(const char* title, wxPoint place)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window w = x11_top_window::find(display, DefaultRootWindow(display), title);
    ASSERT_NE(w, 0u) << title << " is not on the screen";
    x11_top_window::request_move(display, w, place.x, place.y);
    XCloseDisplay(display);
}

// A run of the program's pop-up manager is a process of its own: this test binary started
// again for the same test, with the HOME of the process that started it and the place the
// player drags the pop-up to, if any.
const char* const run_home_variable = "TESSEL_POPUP_RUN_HOME";
const char* const run_drag_variable = "TESSEL_POPUP_RUN_DRAG";

class popup_places : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (owner)
            return;
        if (const char* home = getenv(run_home_variable))
        {
            setenv("HOME", home, 1);
            ASSERT_TRUE(kelv_client_set_up_config_directory("Morvane"));
            kelv_debug_level = 3;
            kelv_client_set_debug_logfile_name((std::string(home) + "/run_log.txt").c_str());
        }
        else
        {
            temp_dir = make_test_home("popup_place");
            ASSERT_FALSE(temp_dir.empty());
        }
        load_test_configuration();
        TConfig::select_character("Tester");
        // Stands for the main frame: the pop-ups' parent and the buttons' owner.
        owner = new kelv_frame(nullptr, wxID_ANY, "Morvane", wxPoint(0, 0), wxSize(640, 480));
        owner->Show();
        ASSERT_TRUE(pump_until([]() { return owner->IsShownOnScreen(); }));
    }
    static void TearDownTestSuite()
    {
        if (!temp_dir.empty())
        {
            EXPECT_EQ(system(("rm -rf '" + temp_dir + "'").c_str()), 0);
        }
    }

    // The server defines the pop-up "where" and the player opens it.
    kelv_popup_window* open_popup()
    {
        manager.reset(new kelv_popup_manager(owner, nullptr));
        manager->create_window("where\nWhere\n30 5\n\n\n");
        kelv_popup_window* window = manager->find_window("where");
        if (window)
            manager->toggle_by_name("where");
        return window;
    }
    // The connection ends: the pop-ups' places are stored and the pop-ups go.
    void end_connection()
    {
        manager->destroy_all();
        manager.reset();
        pump_pending();
    }

    // What a run saw in each of its two connections, and what it stored at its end.
    struct run_result
    {
        wxPoint shown[2];    // where the X server showed the pop-up once opened
        wxPoint position[2]; // where the program thought it was
        kelv_popup_geometry stored;
    };
    // A new run of the pop-up manager in a process of its own; with drag, the player drags
    // the pop-up there in the run's first connection.
    run_result run(const wxPoint* drag = nullptr)
    {
        std::string command = std::string(run_home_variable) + "='" + temp_dir + "' ";
        if (drag)
            command += std::string(run_drag_variable) + "='" + std::to_string(drag->x) + " " +
                       std::to_string(drag->y) + "' ";
        command += "/proc/" + std::to_string(getpid()) +
                   "/exe --gtest_filter=popup_places.APopupOpensWhereThePlayerLeftItRunAfterRun >'" + temp_dir +
                   "/run_output.txt' 2>&1";
        EXPECT_EQ(system(command.c_str()), 0) << read_file(temp_dir + "/run_output.txt");
        run_result r;
        std::istringstream in(read_file(temp_dir + "/run_result.txt"));
        for (int c = 0; c < 2; c++)
            in >> r.shown[c].x >> r.shown[c].y >> r.position[c].x >> r.position[c].y;
        // The record as the next run will read it: from the file.
        TConfig::forget_all();
        load_system_config();
        TConfig::select_character("Tester");
        r.stored = TConfig::GetPopupGeometry("where");
        return r;
    }
    // The run that run() started, in its own process: two connections that each define and
    // open the pop-up, then the character's file is written, as when the program ends.
    void one_run(const char* home)
    {
        std::string result;
        for (int c = 0; c < 2; c++)
        {
            kelv_popup_window* window = open_popup();
            ASSERT_NE(window, nullptr);
            wxPoint shown = settled_place("Where");
            wxPoint position = window->GetPosition();
            result += std::to_string(shown.x) + " " + std::to_string(shown.y) + " " + std::to_string(position.x) +
                      " " + std::to_string(position.y) + "\n";
            const char* drag = getenv(run_drag_variable);
            if (c == 0 && drag)
            {
                wxPoint place;
                std::istringstream(drag) >> place.x >> place.y;
                drag_to("Where", place);
                ASSERT_TRUE(pump_until(
                    [&]() { return shown_place("Where") == place && window->GetPosition() == place; }))
                    << "the manager did not move the pop-up";
            }
            end_connection();
        }
        ASSERT_EQ(TConfig::save_char_config(*TConfig::get_current()), 1);
        write_file(std::string(home) + "/run_result.txt", result);
    }

    std::unique_ptr<kelv_popup_manager> manager;
};

// Where the player leaves a pop-up is stored, and it opens there again, in the place the X
// server shows, when the server defines it again and in each new run; stored and restored
// again, it does not move by the frame's decorations. The corner of the screen is a place
// like any other.
TEST_F(popup_places, APopupOpensWhereThePlayerLeftItRunAfterRun)
{
    if (const char* home = getenv(run_home_variable))
        return one_run(home);
    const wxPoint places[] = {{700, 120}, {0, 0}, {250, 333}};
    for (const wxPoint& place : places)
    {
        SCOPED_TRACE(testing::Message() << "left at " << place.x << ", " << place.y);
        run_result r = run(&place);
        EXPECT_EQ(r.shown[1], place) << "on the screen, next connection";
        EXPECT_EQ(r.position[1], place) << "next connection";
        ASSERT_EQ(wxPoint(r.stored.x, r.stored.y), place) << "stored";
        const wxSize size(r.stored.width, r.stored.height);
        EXPECT_GT(size.GetWidth(), 0);

        // Two more runs: each opens it where the last one stored it, and stores it there.
        for (int again = 1; again <= 2; again++)
        {
            SCOPED_TRACE(testing::Message() << "run " << again << " after");
            r = run();
            for (int c = 0; c < 2; c++)
            {
                EXPECT_EQ(r.shown[c], place) << "on the screen, connection " << c + 1;
                EXPECT_EQ(r.position[c], place) << "connection " << c + 1;
            }
            EXPECT_EQ(wxPoint(r.stored.x, r.stored.y), place) << "stored";
            EXPECT_EQ(wxSize(r.stored.width, r.stored.height), size) << "stored";
        }
    }
}

// A stored place off this screen (kept from a larger one) opens the pop-up 48 pixels in on
// that axis, where the X server shows it; the map frame keeps to the same rule.
TEST_F(popup_places, WindowsStoredOffTheScreenComeBackOnIt)
{
    int screen_w = 0, screen_h = 0;
    kelv_popup_manager::screen_size(screen_w, screen_h);
    const struct
    {
        int x, y, shown_x, shown_y;
    } places[] = {
        {screen_w - 18, 100, 48, 100},
        {-2000, 120, 48, 120},
        {100, screen_h - 5, 100, 48},
        {100, -40, 100, 48},
        {120, 130, 120, 130},
    };
    for (const auto& p : places)
    {
        SCOPED_TRACE(testing::Message() << "stored at " << p.x << ", " << p.y);
        kelv_popup_geometry g = TConfig::GetPopupGeometry("where");
        g.x = p.x;
        g.y = p.y;
        TConfig::SetPopupGeometry(g);
        kelv_popup_window* window = open_popup();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(settled_place("Where"), wxPoint(p.shown_x, p.shown_y));
        EXPECT_EQ(window->GetPosition(), wxPoint(p.shown_x, p.shown_y));
        end_connection();
    }

    // The map frame: placed off the screen while hidden, it is shown 48 pixels in.
    kelv_automap_frame* map = new kelv_automap_frame(owner, wxID_ANY, "Morvane Map");
    map->SetClientSize(200, 220);
    for (const auto& p : places)
    {
        SCOPED_TRACE(testing::Message() << "map at " << p.x << ", " << p.y);
        map->Hide();
        map->Move(p.x, p.y);
        map->Show();
        EXPECT_EQ(settled_place("Morvane Map"), wxPoint(p.shown_x, p.shown_y));
    }
    map->Destroy();
    pump_pending();
}

} // namespace
