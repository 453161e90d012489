// Pop-up and map window places under a window manager (openbox, started by with_xvfb.sh
// -w): the manager decorates and places the frames itself, and the place the X server
// shows is compared with the one the program keeps. The toolkit treats the first frame of
// a kind that a process shows differently from later ones, so a new run of the program is
// a new process here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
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

// What the X server shows of a top-level window: its frame's corner, the size of its own
// area and its outer size with the manager's decorations; place (-1, -1) while it is not
// on the screen.
struct x_view
{
    wxPoint place{-1, -1};
    wxSize client, outer;
    bool operator==(const x_view& o) const { return place == o.place && client == o.client && outer == o.outer; }
};

x_view shown_view(const char* title)
{
    x_view view;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return view;
    Window w = x11_top_window::find(display, DefaultRootWindow(display), title);
    bool seen = w && x11_top_window::frame_origin(display, w, &view.place.x, &view.place.y) &&
                x11_top_window::size(display, w, &view.client.x, &view.client.y) &&
                x11_top_window::frame_size(display, w, &view.outer.x, &view.outer.y);
    XCloseDisplay(display);
    return seen ? view : x_view();
}

// The view once it has stood still for a while (the manager may place or size a new window
// and then change it on a request that follows).
x_view settled_view(const char* title)
{
    x_view last;
    int steady = 0;
    pump_until(
        [&]() {
            x_view now = shown_view(title);
            steady = now == last && now.place != wxPoint(-1, -1) ? steady + 1 : 0;
            last = now;
            wxMilliSleep(10);
            return steady >= 20;
        },
        5000);
    return last;
}

// A player drags the window (through the manager) so that its corner lands at *place, or
// drags its border so that its own area takes the size *size, or minimises it.
void drag(const char* title, const wxPoint* place, const wxSize* size, bool minimise = false)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window w = x11_top_window::find(display, DefaultRootWindow(display), title);
    EXPECT_NE(w, 0u) << title << " is not on the screen";
    if (w && place)
        x11_top_window::request_move(display, w, place->x, place->y);
    if (w && size)
        x11_top_window::request_resize(display, w, size->x, size->y);
    if (w && minimise)
        x11_top_window::request_minimise(display, w);
    XCloseDisplay(display);
}

// What the player does in a run of the program, in words: "drag=X,Y" drags the pop-up
// there and "resize=W,H" gives its own area that size, in the run's first connection once
// it is open; "reset" asks Popups > Reset Window Positions there; "minimised" minimises
// the pop-up before each connection ends; "closed" closes it before each connection ends,
// after minimising it if asked (it is left open otherwise); "unopened" leaves it closed
// all through the run; "map" first shows the map in its own window, another kind of frame
// whose decorations differ from the pop-up's (no resizable border).
struct run_plan
{
    const wxPoint* drag = nullptr;
    const wxSize* resize = nullptr;
    bool reset = false, minimised = false, closed = false, unopened = false, map = false;

    std::string words() const
    {
        std::string out;
        if (drag)
            out += " drag=" + std::to_string(drag->x) + "," + std::to_string(drag->y);
        if (resize)
            out += " resize=" + std::to_string(resize->x) + "," + std::to_string(resize->y);
        out += std::string(reset ? " reset" : "") + (minimised ? " minimised" : "") + (closed ? " closed" : "") +
               (unopened ? " unopened" : "") + (map ? " map" : "");
        return out;
    }
};

// A run of the program's pop-up manager is a process of its own: this test binary started
// again for the same test, with the HOME of the process that started it and the player's
// plan.
const char* const run_home_variable = "TESSEL_POPUP_RUN_HOME";
const char* const run_plan_variable = "TESSEL_POPUP_RUN_PLAN";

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
    static void TearDownTestSuite() { end_test_home(temp_dir); }

    // The server defines the pop-up "where" and the player opens it, unless told not to.
    kelv_popup_window* open_popup(bool open = true)
    {
        manager.reset(new kelv_popup_manager(owner, nullptr));
        manager->create_window("where\nWhere\n30 5\n\n\n");
        kelv_popup_window* window = manager->find_window("where");
        if (window && open)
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
        x_view shown[2];     // what the X server showed of the pop-up once opened
        wxPoint position[2]; // where the program thought it was
        kelv_popup_geometry stored;
        std::string stored_text; // the pop-up's record as the character's file holds it
    };
    // A new run of the pop-up manager in a process of its own, the player doing what the
    // plan says.
    run_result run(const run_plan& plan = run_plan())
    {
        std::string command = std::string(run_home_variable) + "='" + temp_dir + "' " + run_plan_variable + "='" +
                              plan.words() + "' /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=popup_places." +
                              testing::UnitTest::GetInstance()->current_test_info()->name() + " >'" + temp_dir +
                              "/run_output.txt' 2>&1";
        EXPECT_EQ(system(command.c_str()), 0) << read_file(temp_dir + "/run_output.txt");
        run_result r;
        std::istringstream in(read_file(temp_dir + "/run_result.txt"));
        for (int c = 0; c < 2; c++)
            in >> r.shown[c].place.x >> r.shown[c].place.y >> r.shown[c].client.x >> r.shown[c].client.y >>
                r.shown[c].outer.x >> r.shown[c].outer.y >> r.position[c].x >> r.position[c].y;
        // The record as the next run will read it: from the file.
        TConfig::forget_all();
        load_system_config();
        TConfig::select_character("Tester");
        r.stored = TConfig::GetPopupGeometry("where");
        std::string file =
            read_file(std::string(kelv_client_get_config_directory()) + "/char_configs/Tester.cfg");
        size_t from = file.find("<single_popup_window>"), to = file.find("</single_popup_window>");
        if (from != std::string::npos && to != std::string::npos)
            r.stored_text = file.substr(from, to - from);
        return r;
    }
    // Forgets what the runs stored of the pop-up, in the character's file too.
    void forget_popup()
    {
        kelv_popup_geometry none;
        none.set_name("where");
        TConfig::SetPopupGeometry(none);
        ASSERT_EQ(TConfig::save_char_config(*TConfig::get_current()), 1);
    }
    // The run that run() started, in its own process: two connections that each define the
    // pop-up (and open it, unless the plan says not to), then the character's file is
    // written, as when the program ends.
    void one_run(const char* home)
    {
        std::istringstream words(getenv(run_plan_variable) ? getenv(run_plan_variable) : "");
        wxPoint place;
        wxSize size;
        bool dragging = false, resizing = false, reset = false, minimised = false, closed = false, unopened = false,
             map = false;
        for (std::string word; words >> word;)
        {
            if (sscanf(word.c_str(), "drag=%d,%d", &place.x, &place.y) == 2)
                dragging = true;
            else if (sscanf(word.c_str(), "resize=%d,%d", &size.x, &size.y) == 2)
                resizing = true;
            reset = reset || word == "reset";
            minimised = minimised || word == "minimised";
            closed = closed || word == "closed";
            unopened = unopened || word == "unopened";
            map = map || word == "map";
        }
        if (map)
        {
            kelv_automap_frame* frame = new kelv_automap_frame(owner, wxID_ANY, "Morvane Map");
            frame->SetClientSize(200, 220);
            frame->move_to(700, 400);
            frame->Show();
            ASSERT_NE(settled_view("Morvane Map").place, wxPoint(-1, -1)) << "the map is not on the screen";
        }
        std::string result;
        for (int c = 0; c < 2; c++)
        {
            kelv_popup_window* window = open_popup(!unopened);
            ASSERT_NE(window, nullptr);
            x_view shown = unopened ? x_view() : settled_view("Where");
            wxPoint position = window->GetPosition();
            for (int value : {shown.place.x, shown.place.y, shown.client.x, shown.client.y, shown.outer.x,
                              shown.outer.y, position.x, position.y})
                result += std::to_string(value) + " ";
            result += "\n";
            if (c == 0 && dragging)
            {
                drag("Where", &place, nullptr);
                ASSERT_TRUE(pump_until(
                    [&]() { return shown_view("Where").place == place && window->GetPosition() == place; }))
                    << "the manager did not move the pop-up";
            }
            if (c == 0 && resizing)
            {
                drag("Where", nullptr, &size);
                ASSERT_TRUE(pump_until([&]() {
                    return shown_view("Where").client == size && window->GetClientSize() == size;
                })) << "the manager did not size the pop-up";
            }
            if (c == 0 && reset)
            {
                manager->reset_window_positions();
                ASSERT_TRUE(pump_until([&]() { return shown_view("Where").client == window->GetClientSize(); }));
                settled_view("Where"); // the manager has placed and sized it again
            }
            if (minimised && !unopened)
            {
                drag("Where", nullptr, nullptr, true);
                // The manager takes a minimised window off the screen.
                ASSERT_TRUE(pump_until(
                    [&]() { return window->IsIconized() && shown_view("Where").place == wxPoint(-1, -1); }))
                    << "the manager did not minimise the pop-up";
            }
            if (closed && !unopened)
            {
                manager->toggle_by_name("where");
                ASSERT_TRUE(pump_until([&]() { return shown_view("Where").place == wxPoint(-1, -1); }));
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
        run_plan plan;
        plan.drag = &place;
        run_result r = run(plan);
        EXPECT_EQ(r.shown[1].place, place) << "on the screen, next connection";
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
                EXPECT_EQ(r.shown[c].place, place) << "on the screen, connection " << c + 1;
                EXPECT_EQ(r.position[c], place) << "connection " << c + 1;
            }
            EXPECT_EQ(wxPoint(r.stored.x, r.stored.y), place) << "stored";
            EXPECT_EQ(wxSize(r.stored.width, r.stored.height), size) << "stored";
        }
    }
}

// The size the player gives a pop-up is the size it opens with in every later connection
// and run, as the X server shows it, and the character's file holds the same numbers after
// each run: whether the pop-up is left open when the connection ends or closed before
// (the manager takes the decorations away from a window it no longer shows), whether it
// is left minimised (the toolkit counts no client area in a minimised window) or closed
// after that, whether a run never opens it, and whether the map stands in its own window
// (its decorations, which the toolkit takes for the pop-up's until the manager has told
// it, differ). The size Popups > Reset Window Positions gives holds in the same way.
TEST_F(popup_places, APopupKeepsItsSizeRunAfterRun)
{
    if (const char* home = getenv(run_home_variable))
        return one_run(home);
    const wxSize left(300, 150);
    const struct
    {
        bool map, minimised, closed, reset;
    } cases[] = {
        {false, false, false, false}, {false, false, true, false}, {true, false, false, false},
        {true, false, true, false},   {false, false, true, true},  {false, true, false, false},
        {true, true, false, false},   {false, true, true, false},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << (k.minimised ? "minimised, " : "") << (k.closed ? "closed" : "open")
                                        << " at the end" << (k.map ? ", map in its own window" : "")
                                        << (k.reset ? ", reset" : ", resized"));
        forget_popup();
        run_plan plan;
        plan.map = k.map;
        plan.minimised = k.minimised;
        plan.closed = k.closed;
        plan.reset = k.reset;
        plan.resize = k.reset ? nullptr : &left;
        run_result first = run(plan);
        ASSERT_FALSE(first.stored_text.empty());
        // After a reset the pop-up has the size its character cells give it.
        const x_view kept = first.shown[1];
        if (!k.reset)
        {
            EXPECT_EQ(kept.client, left) << "next connection";
        }
        EXPECT_EQ(kept.outer - kept.client, first.shown[0].outer - first.shown[0].client) << "the decorations";
        EXPECT_EQ(wxSize(first.stored.client_width, first.stored.client_height), kept.client) << "stored";
        EXPECT_EQ(wxSize(first.stored.width, first.stored.height), kept.outer) << "stored";

        // Later runs open it with that size and store the same numbers, also after a run
        // that never opened it.
        run_plan again;
        again.map = k.map;
        again.minimised = k.minimised;
        again.closed = k.closed;
        run_plan unopened = again;
        unopened.unopened = true;
        for (const run_plan& later : {again, unopened, again})
        {
            SCOPED_TRACE(testing::Message() << "then" << later.words());
            run_result r = run(later);
            for (int c = 0; c < 2 && !later.unopened; c++)
            {
                EXPECT_EQ(r.shown[c].client, kept.client) << "on the screen, connection " << c + 1;
                EXPECT_EQ(r.shown[c].outer, kept.outer) << "on the screen, connection " << c + 1;
            }
            EXPECT_EQ(r.stored_text, first.stored_text) << "stored";
        }
    }
}

// An outer size stored by an earlier release, which kept only that, is the outer size the
// pop-up opens with, as the X server shows it.
TEST_F(popup_places, AnEarlierReleasesOuterSizeIsTheOuterSize)
{
    if (const char* home = getenv(run_home_variable))
        return one_run(home);
    forget_popup();
    kelv_popup_geometry g = TConfig::GetPopupGeometry("where");
    g.width = 400;
    g.height = 260;
    TConfig::SetPopupGeometry(g);
    ASSERT_EQ(TConfig::save_char_config(*TConfig::get_current()), 1);
    run_plan plan;
    plan.closed = true;
    run_result first = run(plan);
    EXPECT_EQ(first.shown[0].outer, wxSize(400, 260));
    EXPECT_EQ(first.shown[1].outer, wxSize(400, 260));
    run_result next = run(plan);
    EXPECT_EQ(next.shown[0].outer, wxSize(400, 260));
    EXPECT_EQ(next.stored_text, first.stored_text);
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
        EXPECT_EQ(settled_view("Where").place, wxPoint(p.shown_x, p.shown_y));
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
        EXPECT_EQ(settled_view("Morvane Map").place, wxPoint(p.shown_x, p.shown_y));
    }
    map->Destroy();
    pump_pending();
}

} // namespace
