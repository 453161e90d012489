// Custom-drawn windows under Xvfb: painting from the back buffer, geometry, the animation list.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <functional>
#include <limits>
#include <string>
#include <memory>
#include <vector>

#include "draw/bar_gauge.h"
#include "draw/embedded_window.h"
#include "tests/draw/draw_test_support.h"
#include "tests/draw/window_test_support.h"

namespace
{
class test_window : public kelv_embedded_window
{
public:
    test_window(wxWindow* parent, const wxSize& size = wxDefaultSize)
        : kelv_embedded_window(parent, wxID_ANY, "test window", wxDefaultPosition, size, 0)
    {
    }
    void size_changed(int rebuilt) override { size_calls.push_back(rebuilt); }
    void paint(kelv_bitmap* b) override
    {
        paints++;
        painted_size = wxSize(b->GetWidth(), b->GetHeight());
        b->Clear(kelv_colour(0, 0, 200));
        b->DrawFilledRectangle(0, 0, 3, 3, kelv_red);
        b->SetPixel(b->GetWidth() - 1, b->GetHeight() - 1, kelv_green);
    }
    int animation_callback(int elapsed) override
    {
        calls++;
        total_elapsed += elapsed;
        if (on_tick)
        {
            // A copy: the callback may delete this window, and its own function with it.
            std::function<int(test_window*)> run = on_tick;
            return run(this);
        }
        return calls < keep_for;
    }
    void request_repaint() override
    {
        repaint_requests++;
        kelv_embedded_window::request_repaint();
    }
    int paints = 0, calls = 0, total_elapsed = 0, keep_for = 1000000, repaint_requests = 0;
    wxSize painted_size;
    std::vector<int> size_calls;
    std::function<int(test_window*)> on_tick;
};

class window_fixture : public testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, wxString::FromAscii("draw test"), wxPoint(0, 0), wxSize(300, 200));
        // The frame stretches a single child over its client area; the windows under test
        // live in a host so that their geometry stays their own.
        host = new wxWindow(frame, wxID_ANY);
        frame->Show();
    }
    void TearDown() override
    {
        frame->Destroy();
        pump_pending();
    }
    wxFrame* frame = nullptr;
    wxWindow* host = nullptr;
};
} // namespace

TEST_F(window_fixture, paints_its_back_buffer_in_one_piece)
{
    test_window* w = new test_window(host);
    w->move_and_resize(10, 10, 60, 40);
    ASSERT_TRUE(pump_until([&] { return frame->IsShownOnScreen(); }));
    w->request_repaint();
    // The toolkit hands the picture to the X server at the end of its frame: wait for it.
    const rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    std::unique_ptr<kelv_bitmap> shot;
    EXPECT_TRUE(pump_until([&] {
        shot.reset(read_back_window(w));
        return pixel_at(*shot, 0, 0) == red && pixel_at(*shot, 59, 39) == green;
    }));
    EXPECT_EQ(pixel_at(*shot, 0, 0), (rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(*shot, 3, 3), (rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(*shot, 4, 4), (rgba{0, 0, 200, 255}));
    EXPECT_EQ(pixel_at(*shot, 30, 20), (rgba{0, 0, 200, 255}));
    EXPECT_EQ(pixel_at(*shot, 59, 39), (rgba{0, 255, 0, 255}));

    // After a resize the screen shows the new, larger picture once the toolkit has given
    // the window its new size (on its next layout pass).
    w->resize(90, 50);
    w->request_repaint();
    EXPECT_TRUE(pump_until([&] {
        shot.reset(read_back_window(w));
        return pixel_at(*shot, 89, 49) == green;
    }));
    EXPECT_EQ(w->painted_size, wxSize(90, 50));
    EXPECT_EQ(shot->GetWidth(), 90);
    EXPECT_EQ(pixel_at(*shot, 89, 49), (rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel_at(*shot, 60, 40), (rgba{0, 0, 200, 255}));
}

TEST_F(window_fixture, geometry_rebuilds_the_buffer_only_when_its_size_changes)
{
    test_window* w = new test_window(host, wxSize(30, 20));
    kelv_bitmap* first = w->get_back_buffer();
    EXPECT_EQ(first->GetWidth(), 30);

    w->move_and_resize(5, 6, 30, 20); // same size, new place
    EXPECT_EQ(w->get_back_buffer(), first);
    EXPECT_EQ(w->GetPosition(), wxPoint(5, 6));

    w->resize(0, -5); // raised to 1 by 1
    EXPECT_EQ(w->get_back_buffer()->GetWidth(), 1);
    EXPECT_EQ(w->get_back_buffer()->GetHeight(), 1);
    EXPECT_EQ(w->GetSize(), wxSize(1, 1));
    EXPECT_EQ(w->GetPosition(), wxPoint(5, 6));

    w->move_and_resize(0, 0, 40, 25);
    EXPECT_EQ(w->get_back_buffer()->GetWidth(), 40);
    EXPECT_EQ(w->get_back_buffer()->GetHeight(), 25);
    w->force_size_changed();
    EXPECT_EQ(w->size_calls, (std::vector<int>{0, 1, 1, 1}));
    // A rebuilt buffer is black, never leftover memory.
    EXPECT_EQ(pixels_not(*w->get_back_buffer(), 0, 0, 0), "");
}

TEST_F(window_fixture, buffer_follows_the_window_when_the_toolkit_sized_it)
{
    // Created at the toolkit's default size: the buffer matches the real window, so laying
    // it out at that very size keeps a buffer of the right size.
    test_window* w = new test_window(host);
    wxSize real = w->GetSize();
    EXPECT_EQ(w->get_back_buffer()->GetWidth(), std::max(1, real.GetWidth()));
    EXPECT_EQ(w->get_back_buffer()->GetHeight(), std::max(1, real.GetHeight()));
    w->move_and_resize(0, 0, 20, 20);
    EXPECT_EQ(w->get_back_buffer()->GetWidth(), 20);

    // Sized by the toolkit directly (not through move_and_resize): the next paint gets a
    // buffer of the window's size, and the subclass hears of it.
    w->SetSize(0, 0, 50, 30);
    w->size_calls.clear();
    w->request_repaint();
    w->Update();
    ASSERT_TRUE(pump_until([&] { return w->painted_size == wxSize(50, 30); }));
    EXPECT_EQ(w->size_calls, (std::vector<int>{1}));
}

TEST_F(window_fixture, animation_list_add_remove_and_tick)
{
    test_window* a = new test_window(host);
    test_window* b = new test_window(host);
    kelv_animation_list_add(a);
    kelv_animation_list_add(a); // listed once
    EXPECT_EQ(kelv_animation_list_remove(b), nullptr);
    kelv_animation_list_tick(20);
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(a->total_elapsed, 20);
    EXPECT_EQ(b->calls, 0);

    // A callback returning 0 is called exactly once more and then unlisted.
    b->keep_for = 1;
    kelv_animation_list_add(b);
    for (int i = 0; i < 5; i++)
        kelv_animation_list_tick(20);
    EXPECT_EQ(b->calls, 1);
    EXPECT_FALSE(kelv_animation_list_contains(b));
    EXPECT_EQ(a->calls, 6);
    EXPECT_EQ(kelv_animation_list_remove(a), a);
    EXPECT_EQ(a->next_animated, nullptr);
    kelv_animation_list_tick(20);
    EXPECT_EQ(a->calls, 6);
}

TEST_F(window_fixture, a_flashing_window_runs_on_the_tick_and_stops)
{
    test_window* w = new test_window(host, wxSize(10, 10));
    w->on_tick = [](test_window* self) {
        self->flash_state.advance(20);
        if (self->flash_state.check_changed())
            self->request_repaint();
        return self->flash_state.is_running();
    };
    w->flash_state.start();
    kelv_animation_list_add(w);
    for (int i = 0; i < 200 && kelv_animation_list_contains(w); i++)
        kelv_animation_list_tick(20);
    EXPECT_FALSE(kelv_animation_list_contains(w));
    EXPECT_EQ(w->calls, 160);
    // The start itself, then each of the sixteen half-cycles.
    EXPECT_EQ(w->repaint_requests, 17);
}

TEST_F(window_fixture, destroyed_windows_leave_the_list)
{
    test_window* a = new test_window(host);
    test_window* b = new test_window(host);
    kelv_animation_list_add(a);
    kelv_animation_list_add(b);
    delete a;
    EXPECT_TRUE(kelv_animation_list_contains(b));
    kelv_animation_list_tick(20); // must not reach the freed window
    EXPECT_EQ(b->calls, 1);
    b->Destroy();
    kelv_animation_list_tick(20);
}

TEST_F(window_fixture, the_tick_survives_windows_leaving_during_it)
{
    // The list runs first to last: added c, b, a gives a -> b -> c. What a's callback does
    // to the others (or to itself) must never make the tick touch a freed window or skip
    // a window still listed.
    struct case_t
    {
        const char* what;
        std::function<int(test_window*, test_window*&, test_window*&)> action;
        int b_calls, c_calls;
        bool a_destroyed;
    } cases[] = {
        {"destroys the next window",
         [](test_window*, test_window*& b, test_window*&) {
             delete b;
             b = nullptr;
             return 1;
         },
         -1, 1, false},
        {"unlists the next window",
         [](test_window*, test_window*& b, test_window*&) {
             kelv_animation_list_remove(b);
             return 1;
         },
         0, 1, false},
        {"destroys itself",
         [](test_window* self, test_window*&, test_window*&) {
             delete self;
             return 0;
         },
         1, 1, true},
        {"destroys itself and the next",
         [](test_window* self, test_window*& b, test_window*&) {
             delete b;
             b = nullptr;
             delete self;
             return 1;
         },
         -1, 1, true},
        {"destroys all three",
         [](test_window* self, test_window*& b, test_window*& c) {
             delete b;
             delete c;
             b = c = nullptr;
             delete self;
             return 1;
         },
         -1, -1, true},
        {"destroys the last one",
         [](test_window*, test_window*&, test_window*& c) {
             delete c;
             c = nullptr;
             return 1;
         },
         1, -1, false},
    };
    for (auto& cs : cases)
    {
        test_window* c = new test_window(host);
        test_window* b = new test_window(host);
        test_window* a = new test_window(host);
        kelv_animation_list_add(c);
        kelv_animation_list_add(b);
        kelv_animation_list_add(a);
        a->on_tick = [&](test_window* self) {
            self->on_tick = nullptr;
            return cs.action(self, b, c);
        };
        kelv_animation_list_tick(20);
        if (cs.b_calls >= 0)
        {
            EXPECT_EQ(b->calls, cs.b_calls) << cs.what;
        }
        if (cs.c_calls >= 0)
        {
            EXPECT_EQ(c->calls, cs.c_calls) << cs.what;
        }
        kelv_animation_list_tick(20); // and the list is still sound afterwards
        if (!cs.a_destroyed)
            delete a;
        delete b;
        delete c;
        kelv_animation_list_tick(20);
    }
}

TEST_F(window_fixture, a_window_added_during_a_tick_waits_for_the_next)
{
    test_window* a = new test_window(host);
    test_window* late = new test_window(host);
    a->on_tick = [&](test_window*) {
        kelv_animation_list_add(late);
        return 1;
    };
    kelv_animation_list_add(a);
    kelv_animation_list_tick(20);
    EXPECT_EQ(late->calls, 0);
    kelv_animation_list_tick(20);
    EXPECT_EQ(late->calls, 1);
    kelv_animation_list_remove(a);
    kelv_animation_list_remove(late);
}

TEST_F(window_fixture, the_base_callback_unlists_the_window)
{
    class plain : public kelv_embedded_window
    {
    public:
        explicit plain(wxWindow* parent) : kelv_embedded_window(parent, wxID_ANY, "plain") {}
        void size_changed(int) override {}
        void paint(kelv_bitmap*) override {}
    };
    plain* p = new plain(host);
    kelv_animation_list_add(p);
    kelv_animation_list_tick(20);
    EXPECT_FALSE(kelv_animation_list_contains(p));
    EXPECT_EQ(p->GetName(), wxString::FromAscii("plain"));
}

namespace
{
class counting_gauge : public kelv_bar_gauge
{
public:
    explicit counting_gauge(wxWindow* parent) : kelv_bar_gauge(parent, wxID_ANY, "gauge") {}
    void request_repaint() override
    {
        requests++;
        kelv_bar_gauge::request_repaint();
    }
    int requests = 0;
};
} // namespace

TEST_F(window_fixture, bar_gauge_fills_and_repaints_only_on_change)
{
    counting_gauge* g = new counting_gauge(host);
    EXPECT_EQ(g->GetSize(), wxSize(20, 20));
    g->move_and_resize(0, 0, 101, 6);
    g->requests = 0;

    // The first value, even 0, differs from the painted -1.
    g->set_value(0);
    EXPECT_EQ(g->requests, 1);
    g->paint(g->get_back_buffer());
    g->set_value(0);
    g->set_value(std::numeric_limits<double>::quiet_NaN()); // counts as 0: no endless repaints
    EXPECT_EQ(g->requests, 1);

    struct
    {
        double value;
        const char* green_columns_end; // first column not green, as text
    } cases[] = {{50, "50"}, {-3, "0"}, {100, "101"}, {1e300, "101"}, {12.5, "12"}};
    for (auto& c : cases)
    {
        g->set_fill_colour(0, 255, 0);
        g->set_empty_colour(0, 0, 0);
        g->set_value(c.value);
        g->paint(g->get_back_buffer());
        int first_black = 0;
        while (first_black < 101 && pixel_at(*g->get_back_buffer(), first_black, 3).g == 255)
            first_black++;
        EXPECT_EQ(std::to_string(first_black), c.green_columns_end) << c.value;
        for (int x = first_black; x < 101; x++)
            ASSERT_EQ(pixel_at(*g->get_back_buffer(), x, 5), (rgba{0, 0, 0, 255})) << c.value << " column " << x;
    }
    g->set_fill_colour(1, 2, 3);
    g->set_empty_colour(4, 5, 6);
    g->set_value(50);
    g->paint(g->get_back_buffer());
    EXPECT_EQ(pixel_at(*g->get_back_buffer(), 0, 0), (rgba{1, 2, 3, 255}));
    EXPECT_EQ(pixel_at(*g->get_back_buffer(), 100, 5), (rgba{4, 5, 6, 255}));
}
