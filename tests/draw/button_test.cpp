// Image, text and command buttons in real windows under Xvfb: the look each state shows,
// read from the back buffer after a paint; mouse handling, clicks and blinking.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draw/bitmap_font.h"
#include "draw/colour_themes.h"
#include "draw/command_button.h"
#include "draw/image_button.h"
#include "draw/text_button.h"
#include "sound/audio_output.h"
#include "sound/mixer.h"
#include "tests/draw/draw_test_support.h"
#include "tests/draw/window_test_support.h"

namespace
{
int theme_option = 1; // blue

// Counts paints, so a test can wait for the picture it asked for.
template <class B> class counted : public B
{
public:
    using B::B;
    void paint(kelv_bitmap* back) override
    {
        paints++;
        B::paint(back);
    }
    int paints = 0;
};

class plain_image_button : public kelv_image_button
{
public:
    using kelv_image_button::kelv_image_button;
    void size_changed(int) override {}
};
using image_button = counted<plain_image_button>;
using text_button = counted<kelv_text_button>;
using command_button = counted<kelv_command_button>;

void mouse(wxWindow* w, wxEventType type)
{
    wxMouseEvent e(type);
    e.SetEventObject(w);
    e.SetId(w->GetId());
    w->GetEventHandler()->ProcessEvent(e);
}

// The picture after a fresh paint.
template <class B> const kelv_bitmap& shown(B* b)
{
    int before = b->paints;
    b->request_repaint();
    b->Update();
    EXPECT_TRUE(pump_until([&] { return b->paints > before; }));
    return *b->get_back_buffer();
}

rgba rgb(const kelv_colour& c)
{
    return rgba{c.r, c.g, c.b, 255};
}

kelv_bitmap solid(int w, int h, const kelv_colour& c)
{
    kelv_bitmap b(w, h);
    b.Clear(c);
    return b;
}

class buttons : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        kelv_theme_option_button = [] { return theme_option; };
        build_colour_themes();
        switch_themes();
        if (!large_button_font)
            kelv_create_bitmap_fonts(8);
    }
    void SetUp() override
    {
        theme_option = 1;
        switch_themes();
        frame = new wxFrame(nullptr, wxID_ANY, wxString::FromAscii("buttons"), wxPoint(0, 0), wxSize(300, 200));
        host = new wxWindow(frame, wxID_ANY);
        host->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            button_events++;
            event_ids.push_back(e.GetId());
        });
        frame->Show();
        ASSERT_TRUE(pump_until([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        audio_enabled = 0;
        kelv_mixer_release_sources();
        frame->Destroy();
        pump_pending();
    }
    wxFrame* frame = nullptr;
    wxWindow* host = nullptr;
    int button_events = 0;
    std::vector<int> event_ids;
};

// Blue theme colours the looks are made of.
const kelv_colour up_fill(0, 0, 80), up_text(255, 255, 0), hover_fill(0, 0, 64), hover_frame(48, 48, 192),
    plain_fill(0, 0, 48), down_fill(0, 0, 48), down_frame(0, 0, 128), disabled_fill(0, 0, 32);
} // namespace

TEST_F(buttons, text_button_looks_for_each_state)
{
    text_button* b = new text_button(host, wxID_ANY);
    b->move_and_resize(10, 10, 40, 20);
    b->set_label("");
    struct
    {
        const char* what;
        std::function<void()> act;
        kelv_colour fill;
        rgba left_edge; // (0, 5): bevel or frame
        rgba right_edge; // (39, 5)
    } cases[] = {
        // Raised: light = (3c + 96) / 2 at the top and left, dark = c / 2 at the bottom and right.
        {"up", [] {}, up_fill, {48, 48, 168, 255}, {0, 0, 40, 255}},
        {"up hovered", [&] { mouse(b, wxEVT_ENTER_WINDOW); }, hover_fill, rgb(hover_frame), rgb(hover_frame)},
        {"down hovered", [&] { mouse(b, wxEVT_LEFT_DOWN); }, down_fill, rgb(down_frame), rgb(down_frame)},
        // Sunken: dark at the top and left.
        {"down", [&] { b->Show(true); }, down_fill, {0, 0, 24, 255}, {48, 48, 120, 255}},
        {"disabled", [&] { b->set_enabled(0); }, disabled_fill, {48, 48, 96, 255}, {0, 0, 16, 255}},
        {"up, not highlighted", [&] { b->set_enabled(1); b->set_highlight(0); }, plain_fill, {48, 48, 120, 255},
         {0, 0, 24, 255}},
    };
    for (auto& c : cases)
    {
        c.act();
        const kelv_bitmap& back = shown(b);
        EXPECT_EQ(pixel_at(back, 20, 10), rgb(c.fill)) << c.what;
        EXPECT_EQ(pixel_at(back, 0, 5), c.left_edge) << c.what;
        EXPECT_EQ(pixel_at(back, 39, 5), c.right_edge) << c.what;
    }
}

TEST_F(buttons, labels_are_centred_cut_to_fit_and_drawn_in_the_state_colour)
{
    text_button* b = new text_button(host, wxID_ANY);
    b->move_and_resize(0, 0, 97, 26);
    b->set_label("Go");
    const kelv_bitmap& back = shown(b);
    // The text lies in the middle and is the theme's up text colour (full coverage blends
    // to one below the colour).
    int text_pixels = 0, solid_text = 0, min_x = 97, max_x = 0;
    for (int y = 2; y < 24; y++)
        for (int x = 2; x < 95; x++)
        {
            rgba p = pixel_at(back, x, y);
            if (p == rgb(up_fill))
                continue;
            text_pixels++;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            // Only blends of the yellow text over the blue fill.
            EXPECT_TRUE(p.r == p.g && p.b <= 80) << x << "," << y;
            solid_text = std::max(solid_text, p.r);
        }
    EXPECT_GT(text_pixels, 10);
    EXPECT_GT(solid_text, 160) << "the strongest text pixel"; // text, not a faint smudge
    EXPECT_LE(std::abs((min_x + max_x) / 2 - 48), 2);
    b->set_enabled(0);
    const kelv_bitmap& disabled = shown(b);
    EXPECT_NE(pixels_of(disabled, 0, 0, 32), "");
    for (int y = 2; y < 24; y++)
        for (int x = 2; x < 95; x++)
        {
            rgba p = pixel_at(disabled, x, y);
            EXPECT_TRUE(p.r == p.g && p.r <= 96) << x << "," << y; // grey text on the disabled fill
        }

    // At most 400 characters are kept; what is drawn is the longest prefix that fits.
    std::string long_label(500, 'W');
    b->set_label(long_label.c_str());
    EXPECT_EQ(std::string(b->get_label()), std::string(400, 'W'));
    int glyph_w = 0, glyph_h = 0;
    large_button_font->get_text_extent("W", &glyph_w, &glyph_h);
    ASSERT_GT(glyph_w, 0);
    struct
    {
        const char* text;
        int width;
        int expected;
    } fits[] = {
        {"", 97, 1},
        {"WWW", 97, 3},
        {long_label.c_str(), 97, (97 - 2) / glyph_w},
        {long_label.c_str(), 2 + 3 * glyph_w, 3},
        {long_label.c_str(), 2 + 3 * glyph_w - 1, 2},
        {"WWW", 1, 1}, // narrower than one character: still the first
        {long_label.c_str(), 100000, 254},
    };
    for (const auto& f : fits)
        EXPECT_EQ(fit_text_to_width(large_button_font, f.text, f.width), f.expected) << f.width;
}

TEST_F(buttons, image_button_shows_the_look_of_its_state_and_nothing_older)
{
    image_button* b = new image_button(host, wxID_ANY);
    b->move_and_resize(0, 0, 30, 30);
    // Shown before any look is set: all black, never leftover memory.
    EXPECT_EQ(pixels_not(shown(b), 0, 0, 0), "");

    b->set_normal_bitmap(solid(30, 30, kelv_green));
    EXPECT_EQ(pixels_not(shown(b), 0, 255, 0), "");
    // A smaller look leaves the rest black, not the larger look painted before.
    b->set_normal_bitmap(solid(10, 10, kelv_red));
    const kelv_bitmap& back = shown(b);
    EXPECT_EQ(pixel_at(back, 9, 9), (rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(back, 10, 10), (rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel_at(back, 29, 0), (rgba{0, 0, 0, 255}));

    // Each state and hover picks its look; without a hover look, hover shows the plain one.
    b->set_normal_bitmap(solid(30, 30, kelv_colour(1, 0, 0)));
    b->set_pressed_bitmap(solid(30, 30, kelv_colour(3, 0, 0)));
    b->set_disabled_bitmap(solid(30, 30, kelv_colour(5, 0, 0)));
    mouse(b, wxEVT_ENTER_WINDOW);
    EXPECT_EQ(pixel_at(shown(b), 15, 15).r, 1);
    mouse(b, wxEVT_LEFT_DOWN);
    EXPECT_EQ(pixel_at(shown(b), 15, 15).r, 3);
    mouse(b, wxEVT_LEFT_UP);
    b->set_hover_bitmap(solid(30, 30, kelv_colour(2, 0, 0)));
    b->set_pressed_hover_bitmap(solid(30, 30, kelv_colour(4, 0, 0)));
    struct
    {
        wxEventType event;
        int look;
    } steps[] = {
        {wxEVT_MOTION, 2},       {wxEVT_LEFT_DOWN, 4},    {wxEVT_LEFT_UP, 2},     {wxEVT_LEAVE_WINDOW, 1},
        {wxEVT_ENTER_WINDOW, 2}, {wxEVT_LEFT_DOWN, 4}, {wxEVT_LEAVE_WINDOW, 1}, // leaving while pressed: up
    };
    for (const auto& s : steps)
    {
        mouse(b, s.event);
        EXPECT_EQ(pixel_at(shown(b), 15, 15).r, s.look);
    }
    b->set_state(1);
    EXPECT_EQ(pixel_at(shown(b), 15, 15).r, 3);
    b->set_enabled(1); // a button that is down comes up, not hovered
    EXPECT_EQ(pixel_at(shown(b), 15, 15).r, 1);
    b->set_enabled(0);
    EXPECT_EQ(pixel_at(shown(b), 15, 15).r, 5);
}

TEST_F(buttons, presses_fire_once_on_press_and_disabled_buttons_ignore_the_mouse)
{
    image_button* b = new image_button(host, 7);
    b->move_and_resize(0, 0, 30, 30);
    mouse(b, wxEVT_LEFT_DOWN);
    EXPECT_EQ(b->get_state(), 1);
    EXPECT_EQ(button_events, 0); // posted, not sent from inside the mouse handler
    pump_pending();
    EXPECT_EQ(button_events, 1);
    EXPECT_EQ(event_ids, std::vector<int>{0});
    mouse(b, wxEVT_LEFT_UP);
    mouse(b, wxEVT_RIGHT_DOWN);
    pump_pending();
    EXPECT_EQ(button_events, 1);
    EXPECT_EQ(b->get_state(), 0);
    // The second press of a fast double click arrives as a double click: still a press.
    mouse(b, wxEVT_LEFT_DCLICK);
    pump_pending();
    EXPECT_EQ(button_events, 2);
    mouse(b, wxEVT_LEFT_UP);

    b->set_enabled(0);
    for (wxEventType t : {wxEVT_ENTER_WINDOW, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEAVE_WINDOW})
        mouse(b, t);
    pump_pending();
    EXPECT_EQ(button_events, 2);
    EXPECT_EQ(b->get_state(), 2);
    EXPECT_EQ(b->is_hovered(), 0);

    // Toggle mode: any button's press flips and fires; leaving keeps the state.
    b->set_enabled(1);
    b->set_toggle_mode(1);
    mouse(b, wxEVT_RIGHT_DOWN);
    EXPECT_EQ(b->get_state(), 1);
    mouse(b, wxEVT_LEAVE_WINDOW);
    mouse(b, wxEVT_LEFT_UP);
    EXPECT_EQ(b->get_state(), 1);
    mouse(b, wxEVT_LEFT_DOWN);
    EXPECT_EQ(b->get_state(), 0);
    pump_pending();
    EXPECT_EQ(button_events, 4);
}

TEST_F(buttons, the_click_sound_goes_to_the_mixer_only_while_audio_is_on)
{
    image_button* b = new image_button(host, wxID_ANY);
    b->move_and_resize(0, 0, 30, 30);
    audio_enabled = 0;
    mouse(b, wxEVT_LEFT_DOWN);
    mouse(b, wxEVT_LEFT_UP);
    EXPECT_EQ(kelv_mixer_active_count(), 0);
    // Audio on (no stream runs here, so the sound stays on the mixer's list to be seen).
    audio_enabled = 1;
    mouse(b, wxEVT_LEFT_DOWN);
    EXPECT_EQ(kelv_mixer_active_count(), 1);
    audio_enabled = 0;
    kelv_mixer_release_sources();
    EXPECT_EQ(kelv_mixer_active_count(), 0);
    pump_pending();
}

TEST_F(buttons, blinking_follows_the_animation_tick_and_stops)
{
    text_button* b = new text_button(host, wxID_ANY);
    b->move_and_resize(0, 0, 40, 20);
    b->set_label("");
    b->start_flash();
    EXPECT_TRUE(kelv_animation_list_contains(b));
    // Dark half-cycle first: a black frame over the bevel.
    EXPECT_EQ(pixel_at(shown(b), 0, 5), (rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel_at(shown(b), 20, 0), (rgba{0, 0, 0, 255}));
    for (int i = 0; i < 10; i++)
        kelv_animation_list_tick(20);
    EXPECT_EQ(pixel_at(shown(b), 0, 5), (rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixel_at(shown(b), 0, 0), (rgba{0, 0, 0, 255})); // black corners
    int ticks = 10;
    while (kelv_animation_list_contains(b) && ticks < 1000)
    {
        kelv_animation_list_tick(20);
        ticks++;
    }
    EXPECT_EQ(ticks, 160); // 3.2 s
    EXPECT_EQ(pixel_at(shown(b), 0, 5), (rgba{48, 48, 168, 255})); // the bevel again
}

TEST_F(buttons, command_button_sends_its_command_when_clicked_while_enabled)
{
    // What the button asks above the drawing layer, recorded.
    struct recording_target : kelv_button_target
    {
        std::vector<std::string> sent;
        int focus_returns = 0;
        void send_command(const char* line, int echo) override { sent.push_back(std::to_string(echo) + line); }
        void return_focus_from(wxWindow*) override { focus_returns++; }
    };
    recording_target target;
    std::vector<std::string>& sent = target.sent;
    int& focus_returns = target.focus_returns;

    command_button* b = new command_button(host, &target);
    EXPECT_FALSE(b->is_enabled()); // created disabled
    b->move_and_resize(0, 0, 97, 26);
    mouse(b, wxEVT_LEFT_DOWN);
    pump_pending();
    EXPECT_TRUE(sent.empty());

    std::string long_command(450, 'x');
    b->set("North", long_command.c_str(), 1);
    EXPECT_EQ(std::string(b->get_command()), std::string(400, 'x'));
    b->set("North", "north", 1);
    mouse(b, wxEVT_LEFT_DOWN);
    mouse(b, wxEVT_LEFT_UP);
    pump_pending();
    EXPECT_EQ(sent, std::vector<std::string>{"1north"});
    EXPECT_EQ(focus_returns, 1);
    EXPECT_EQ(button_events, 0); // handled by the button, not passed up

    // Disabled between the press and the handler: nothing is sent, the focus still returns.
    mouse(b, wxEVT_LEFT_DOWN);
    b->clear();
    pump_pending();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(focus_returns, 2);
    EXPECT_EQ(std::string(b->get_label()), "");
}
