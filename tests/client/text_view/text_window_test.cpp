// The text windows on a real X server: the main frame with its main output window, fed
// with coloured text; the mouse and the primary selection driven by real X clients
// (xdotool, xclip); links opened through a stand-in browser found on PATH.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stopwatch.h>

#include "client/text_view/ansi_display.h"
#include "client/config/config_store.h"
#include "client/session/game_connection.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "client/text_model/scrollback_export.h"
#include "client/text_view/textctrl.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"
#include "tests/client/text_view/shown_text.h"
#include "tests/core/test_files.h"
#include "tests/draw/window_test_support.h"
#include "tests/client/frame/test_frame.h"

extern char** environ;

namespace
{

std::string temp_dir;

// Runs a program to its end while the toolkit keeps answering X requests (our process
// owns the selection that xclip reads, and receives the events xdotool makes).
int run_pumping(const std::vector<std::string>& args, std::string* output = nullptr)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    if (rc != 0)
    {
        close(pipefd[0]);
        return -1;
    }
    fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
    std::string out;
    int status = 0;
    bool done = false;
    bool ended = pump_until(
        [&]() {
            char buf[4096];
            ssize_t n;
            while ((n = read(pipefd[0], buf, sizeof(buf))) > 0)
                out.append(buf, n);
            if (!done && waitpid(pid, &status, WNOHANG) == pid)
                done = true;
            return done && n == 0;
        },
        20000);
    EXPECT_TRUE(ended) << args[0] << " did not end within 20 s";
    close(pipefd[0]);
    if (!done)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    if (output)
        *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The strongest coverage in a character's glyph (its green byte).
int max_coverage(char c)
{
    wxImage image = text_font->get_glyph((unsigned char)c)->ConvertToImage();
    int best = 0;
    for (int y = 0; y < image.GetHeight(); y++)
        for (int x = 0; x < image.GetWidth(); x++)
            best = std::max(best, (int)image.GetGreen(x, y));
    return best;
}

// One main frame for the whole binary, as the program has one.
class text_windows : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!test_frame)
        {
            kelv_create_bitmap_fonts(8);
            load_system_config();
            TConfig::SetUrlHotlinking(1);
            TConfig::SetMwScrollbarEnable(1);
            TConfig::SetCurrentLayout(0);
            TConfig::SetSystemAudio(0);
            kelv_auto_connect_done = 1; // stays offline: no game server here
            kelv_mw* frame = new kelv_mw("Morvane", wxPoint(0, 0), wxSize(984, 728));
            test_frame = frame;
            frame->Show(true);
            ASSERT_TRUE(pump_until([frame]() { return frame->IsShownOnScreen() && frame->GetMenuBar(); }));
        }
    }
    kelv_main_display* display() { return test_frame->get_main_output(); }
    kelv_textctrl* control() { return display()->get_text_control(); }

    void SetUp() override
    {
        display()->clear();
        display()->unlock_scrolling();
        control()->flush_rewrap();
        pump_pending();
    }

    // Screen position of the middle of a display line's character (x in pixels of the
    // control, or -1 for past the line's end).
    wxPoint screen_point(int line, int x)
    {
        const kelv_textctrl_lines& m = control()->model();
        int lh = m.get_line_height();
        int y = m.get_height() - lh - (m.get_anchor_line() - line) * lh + lh / 2;
        if (x < 0)
            x = m.get_width() - 4;
        return control()->ClientToScreen(wxPoint(x, y));
    }
    int char_x(int line, int offset)
    {
        const kelv_textctrl_lines& m = control()->model();
        std::string text;
        m.line_text(line, text);
        int x = 1;
        for (int i = 0; i < offset; i++)
            x += m.glyph_width((unsigned char)text[i]);
        return x + m.glyph_width((unsigned char)text[offset]) / 2;
    }
    void feed(const std::string& s)
    {
        display()->display_socket_data(s.data(), (int)s.size());
        display()->refresh_text();
    }
};

TEST_F(text_windows, frame_and_output_window_sizes)
{
    EXPECT_EQ(test_frame->GetSize(), wxSize(984, 728));
    EXPECT_EQ(test_frame->GetTitle().utf8_string(), "Morvane");
    wxSize client = test_frame->GetClientSize();
    // Embedded layout: the main column reaches from the left edge to the right column.
    int expected = client.GetWidth() - (TConfig::GetHintButtonEnable() || TConfig::GetDirectionButtonEnable() ? 101 : 0);
    EXPECT_EQ(display()->GetSize().GetWidth(), expected);
    EXPECT_EQ(display()->GetPosition().x, 0);
}

// The colours on screen: the brightest pixel of each word is the scheme's colour at full
// glyph coverage, and no pixel of a word has another colour's hue.
TEST_F(text_windows, coloured_text_shows_the_schemes_colours)
{
    for (int scheme = 0; scheme < 4; scheme++)
    {
        kelv_select_ansi_scheme(scheme);
        display()->clear();
        feed("\x1b[31mRRRR\x1b[1m\x1b[32mGGGG\x1b[0m\x1b[34mBBBB\n");
        pump_pending();
        const kelv_textctrl_lines& m = control()->model();
        int lh = m.get_line_height();
        ASSERT_GT(lh, 0);
        int gw = m.glyph_width('R');
        // line 0 sits one line above the empty last line at the bottom
        int top = m.get_height() - lh - 1 - lh;
        struct
        {
            int first_char;
            char letter;
            uint32_t rgb;
        } words[] = {
            {0, 'R', kelv_ansi_schemes[scheme][4]},  // red, normal
            {4, 'G', kelv_ansi_schemes[scheme][11]}, // green, bright
            {8, 'B', kelv_ansi_schemes[scheme][16]}, // blue, normal
        };
        std::string mismatch;
        bool painted = pump_until([&]() {
            std::unique_ptr<kelv_bitmap> shot(read_back_window(control()));
            wxImage image = shot->ConvertToImage();
            for (auto& w : words)
            {
                int best = -1, br = 0, bg = 0, bb = 0;
                for (int y = top; y < top + lh; y++)
                    for (int x = 1 + w.first_char * gw; x < 1 + (w.first_char + 4) * gw; x++)
                    {
                        int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
                        if (r + g + b > best)
                        {
                            best = r + g + b;
                            br = r;
                            bg = g;
                            bb = b;
                        }
                    }
                // the glyph's strongest coverage blended over black
                int cov = max_coverage(w.letter);
                int er = ((w.rgb >> 16) & 255) * cov / 256, eg = ((w.rgb >> 8) & 255) * cov / 256,
                    eb = (w.rgb & 255) * cov / 256;
                if (std::abs(br - er) > 1 || std::abs(bg - eg) > 1 || std::abs(bb - eb) > 1)
                {
                    std::ostringstream o;
                    o << "word at " << w.first_char << ": brightest " << br << "," << bg << "," << bb << " expected "
                      << er << "," << eg << "," << eb;
                    mismatch = o.str();
                    return false;
                }
            }
            return true;
        }, 3000);
        EXPECT_TRUE(painted) << "scheme " << scheme << ": " << mismatch;
    }
    kelv_select_ansi_scheme(0);
}

TEST_F(text_windows, drag_select_over_wrapped_lines_puts_the_text_on_the_primary_selection)
{
    std::string words;
    for (int i = 0; i < 12; i++)
        words += "\x1b[3" + std::to_string(1 + i % 7) + "mword" + std::to_string(i) + " and some more text ";
    feed("before\n" + words + "\x1b[0mend.\nafter\n");
    pump_pending();
    const kelv_textctrl_lines& m = control()->model();
    // the coloured paragraph wraps over several display lines (found by its text: client
    // notices may have been printed before it)
    int first = -1, last = -1;
    for (int i = 0; i <= m.get_last_line(); i++)
    {
        std::string t;
        m.line_text(i, t);
        if (t.rfind("word0 ", 0) == 0)
            first = i;
        if (first >= 0 && last < 0 && t.find("end.") != std::string::npos)
            last = i;
    }
    ASSERT_GE(first, 0);
    ASSERT_GE(last - first, 2);
    std::string expected;
    for (int i = 0; i < 12; i++)
        expected += "word" + std::to_string(i) + " and some more text ";
    expected += "end.";

    wxPoint a = screen_point(first, 2), b = screen_point(last, -1);
    int rc = run_pumping({"xdotool", "mousemove", std::to_string(a.x), std::to_string(a.y), "sleep", "0.1",
                          "mousedown", "1", "sleep", "0.1", "mousemove", std::to_string(a.x + 30),
                          std::to_string(a.y), "sleep", "0.1", "mousemove", std::to_string(b.x),
                          std::to_string(b.y), "sleep", "0.1", "mouseup", "1"});
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(pump_until([&]() { return control()->has_selection() != 0; }));
    std::string primary;
    ASSERT_EQ(run_pumping({"xclip", "-o", "-selection", "primary"}, &primary), 0);
    EXPECT_EQ(primary, expected);
    // selecting locked the view; a right click goes back to following the end
    EXPECT_FALSE(display()->is_following_end());
    run_pumping({"xdotool", "click", "3"});
    EXPECT_TRUE(pump_until([&]() { return display()->is_following_end() != 0; }));
}

TEST_F(text_windows, clicking_a_web_address_starts_the_browser_with_it)
{
    std::string record = temp_dir + "/browser.txt";
    unlink(record.c_str());
    // a long address that wraps over two display lines opens whole
    std::string url = "http://example.org/";
    while (url.size() < 200)
        url += "segment/";
    feed("\x1b[36mvisit " + url + " today\n");
    pump_pending();
    const kelv_textctrl_lines& m = control()->model();
    int line = -1;
    for (int i = 0; i <= m.get_last_line(); i++)
    {
        std::string t;
        m.line_text(i, t);
        if (t.find("http://example.org/") == 0)
            line = i;
    }
    ASSERT_GE(line, 0);
    ASSERT_FALSE(m.line_hard_end(line)); // wrapped
    // click on the second display line of the address
    wxPoint p = screen_point(line + 1, char_x(line + 1, 3));
    ASSERT_EQ(run_pumping({"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}), 0);
    ASSERT_TRUE(pump_until([&]() { return read_file(record).find('\n') != std::string::npos; }));
    EXPECT_EQ(read_file(record), url + "\n");
    // the address is shown as the selection and is on the primary selection
    std::string primary;
    ASSERT_EQ(run_pumping({"xclip", "-o", "-selection", "primary"}, &primary), 0);
    EXPECT_EQ(primary, url);
}

TEST_F(text_windows, colour_flash_runs_on_the_animation_tick_and_ends_on_the_normal_background)
{
    feed("flash me\n");
    kelv_textctrl* c = control();
    EXPECT_EQ(c->get_background(), kelv_colour(0, 0, 0));
    c->parse_colorflash("ff0000 000040 5 00ff00 3");
    EXPECT_EQ(c->get_background(), kelv_colour(255, 0, 0));
    EXPECT_TRUE(kelv_animation_list_contains(c));
    // The colour is taken before every tick of the frame's timer, so no step is missed
    // however slowly the events are pumped (a slow run may handle several ticks per pump).
    std::vector<kelv_colour> seen;
    auto take = [&]() {
        if (seen.empty() || seen.back() != c->get_background())
            seen.push_back(c->get_background());
    };
    auto before_tick = [&](wxTimerEvent& event) {
        take();
        event.Skip();
    };
    test_frame->Bind(wxEVT_TIMER, before_tick, kelv_tick_timer_id);
    bool ended = pump_until([&]() { return !kelv_animation_list_contains(c); });
    test_frame->Unbind(wxEVT_TIMER, before_tick, kelv_tick_timer_id);
    ASSERT_TRUE(ended);
    take();
    EXPECT_EQ(c->get_background(), kelv_colour(0, 0, 0));
    // it faded through its steps on the main frame's tick
    bool saw_target = false, saw_green = false;
    for (auto& s : seen)
    {
        saw_target |= s == kelv_colour(0, 0, 64);
        saw_green |= s == kelv_colour(0, 255, 0);
    }
    EXPECT_TRUE(saw_target);
    EXPECT_TRUE(saw_green);
    EXPECT_GE(seen.size(), 6u);
    // and the screen shows the normal background again
    ASSERT_TRUE(pump_until([&]() {
        std::unique_ptr<kelv_bitmap> shot(read_back_window(c));
        wxImage image = shot->ConvertToImage();
        int x = image.GetWidth() - 3, y = 3;
        return image.GetRed(x, y) == 0 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 0;
    }));
}

TEST_F(text_windows, fine_wheel_steps_add_up_and_scroll_the_way_the_wheel_turns)
{
    for (int i = 0; i < 200; i++)
        feed("line " + std::to_string(i) + "\n");
    int end = control()->model().get_anchor_line();
    auto wheel = [&](int rotation) {
        wxMouseEvent e(wxEVT_MOUSEWHEEL);
        e.m_wheelRotation = rotation;
        e.m_wheelDelta = 120;
        e.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        e.SetEventObject(control());
        control()->GetEventHandler()->ProcessEvent(e);
    };
    wheel(30);
    wheel(30);
    wheel(30);
    EXPECT_EQ(control()->model().get_anchor_line(), end); // not a whole step yet
    wheel(30);
    EXPECT_EQ(control()->model().get_anchor_line(), end - 3);
    EXPECT_FALSE(display()->is_following_end());
    wheel(-60);
    wheel(-60);
    EXPECT_EQ(control()->model().get_anchor_line(), end); // back down, the way it turned
    // horizontal wheels do not scroll the text
    wxMouseEvent h(wxEVT_MOUSEWHEEL);
    h.m_wheelRotation = 120;
    h.m_wheelDelta = 120;
    h.m_wheelAxis = wxMOUSE_WHEEL_HORIZONTAL;
    control()->GetEventHandler()->ProcessEvent(h);
    EXPECT_EQ(control()->model().get_anchor_line(), end);
    display()->unlock_scrolling();
}

TEST_F(text_windows, scroll_lock_holds_the_view_while_text_arrives)
{
    for (int i = 0; i < 100; i++)
        feed("early " + std::to_string(i) + "\n");
    display()->lock_scrolling();
    display()->page_up();
    int held = control()->model().get_anchor_line();
    EXPECT_FALSE(display()->is_following_end());
    for (int i = 0; i < 50; i++)
        feed("late " + std::to_string(i) + "\n");
    EXPECT_EQ(control()->model().get_anchor_line(), held);
    display()->unlock_scrolling();
    EXPECT_EQ(control()->model().get_anchor_line(), control()->get_last_line());
    feed("more\n");
    EXPECT_EQ(control()->model().get_anchor_line(), control()->get_last_line());
}

TEST_F(text_windows, a_click_on_the_scroll_bar_gives_the_focus_back)
{
    pump_until([]() { return !test_frame->focus_requested(); });
    ASSERT_EQ(test_frame->focus_requested(), 0);
    EXPECT_TRUE(test_frame->transfer_focus_main(display()->get_scroll_bar()));
    EXPECT_EQ(test_frame->focus_requested(), 1);
    EXPECT_TRUE(test_frame->transfer_focus_main(control()));
}

TEST_F(text_windows, a_drag_resize_rewraps_once_the_width_settles)
{
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "a line of text that is long enough to wrap at narrow widths " + std::to_string(i) + "\n";
    feed(text);
    std::string before;
    const kelv_textctrl_lines& m = control()->model();
    auto read_all = [&]() {
        std::string s;
        for (int i = 0; i <= m.get_last_line(); i++)
        {
            m.line_text(i, s);
            if (m.line_hard_end(i))
                s += '\n';
        }
        return s;
    };
    before = read_all();
    int rewraps = control()->get_rewrap_count();
    wxSize size = display()->GetSize();
    for (int w = size.GetWidth(); w > size.GetWidth() - 300; w -= 10)
        display()->move_and_resize(0, 0, w, size.GetHeight());
    EXPECT_EQ(control()->get_rewrap_count(), rewraps); // none while the size keeps changing
    ASSERT_TRUE(pump_until([&]() { return !control()->rewrap_pending(); }));
    EXPECT_EQ(control()->get_rewrap_count(), rewraps + 1);
    EXPECT_EQ(read_all(), before);
    test_frame->do_layout();
    control()->flush_rewrap();
    EXPECT_EQ(read_all(), before);
}

// Showing the text again (word-wrap switch, end of a diversion) keeps every run whole,
// however long it is.
TEST_F(text_windows, rerendering_keeps_long_runs_whole)
{
    kelv_ansi_display* d = new kelv_ansi_display(test_frame, wxID_ANY, "popup-like", test_frame);
    d->move_and_resize(0, 0, 300, 200);
    std::string run;
    for (int i = 0; i < 900; i++)
        run += "w" + std::to_string(i % 10) + " ";
    ASSERT_GT(run.size(), 2500u);
    std::string text = "\x1b[32m" + run + run + run + "\n\x1b[31mred tail\n";
    auto shown = [&]() {
        const kelv_textctrl_lines& m = d->get_text_control()->model();
        std::string s;
        for (int i = 0; i <= m.get_last_line(); i++)
        {
            m.line_text(i, s);
            if (m.line_hard_end(i))
                s += '\n';
        }
        return s;
    };
    std::string expected = run + run + run + "\nred tail\n";
    d->display_socket_data(text.data(), (int)text.size());
    EXPECT_EQ(shown(), expected);
    d->set_word_wrap(0);
    EXPECT_EQ(shown(), expected);
    d->set_word_wrap(1);
    EXPECT_EQ(shown(), expected);

    // while suspended only the render list takes the text; resuming shows it all
    d->clear();
    d->suspend_updates();
    d->display_socket_data(text.data(), (int)text.size());
    EXPECT_EQ(shown(), "");
    d->resume_updates();
    EXPECT_EQ(shown(), expected);
    d->Destroy();
}

// A diversion (text kept while suspended, shown again when it ends) and a word-wrap
// switch leave the display's saved log and its lines as those of a display that showed
// the same text directly; text that follows is saved after it.
TEST_F(text_windows, export_after_a_diversion_matches_a_direct_display)
{
    auto saved = [](kelv_ansi_display* d, int html) {
        FILE* f = tmpfile();
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(html ? save_html_log(*d, f) : save_text_log(*d, f), 1);
        std::string out;
        rewind(f);
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        fclose(f);
        if (!html)
            return out;
        // The body as (class, text) with neighbours of one class joined: where a run
        // was cut into spans is not part of what the log shows (nor the header's time).
        std::string body = out.substr(out.find("<body>"));
        std::string joined, last_class;
        size_t at = 0;
        while ((at = body.find("<span class=\"", at)) != std::string::npos)
        {
            size_t name_end = body.find('"', at + 13);
            size_t text_end = body.find("</span>", name_end);
            std::string name = body.substr(at + 13, name_end - at - 13);
            if (name != last_class)
                joined += "[" + name + "]";
            last_class = name;
            joined += body.substr(name_end + 2, text_end - name_end - 2);
            at = text_end;
        }
        return joined;
    };
    const std::string esc = "\x1b[";
    std::string stream = "first " + esc + "31mred" + esc + "1mbright\r\n" + esc + "0m" + esc + "32mgr\teen " +
                         std::string(70000, 'g') + "\n" + esc + "36mM\xfcnchen\n" + esc + "35mtail";
    kelv_ansi_display* direct = new kelv_ansi_display(test_frame, wxID_ANY, "direct", test_frame);
    kelv_ansi_display* diverted = new kelv_ansi_display(test_frame, wxID_ANY, "diverted", test_frame);
    for (kelv_ansi_display* d : {direct, diverted})
        d->move_and_resize(0, 0, 300, 200);
    direct->display_socket_data(stream.data(), (int)stream.size());
    diverted->suspend_updates();
    diverted->display_socket_data(stream.data(), (int)stream.size());
    diverted->resume_updates();
    EXPECT_EQ(display_text(diverted), display_text(direct));
    EXPECT_EQ(saved(diverted, 0), saved(direct, 0));
    EXPECT_EQ(saved(diverted, 1), saved(direct, 1));

    diverted->set_word_wrap(0);
    diverted->set_word_wrap(1);
    std::string more = " more\n" + esc + "33mnext\n";
    for (kelv_ansi_display* d : {direct, diverted})
        d->display_socket_data(more.data(), (int)more.size());
    EXPECT_EQ(display_text(diverted), display_text(direct));
    EXPECT_EQ(saved(diverted, 0), saved(direct, 0));
    EXPECT_EQ(saved(diverted, 0), "first redbright\ngr\teen " + std::string(70000, 'g') +
                                      "\nM.nchen\ntail more\nnext\n");
    direct->Destroy();
    diverted->Destroy();
}

// A colour escape that arrives just before the text is shown again (here by a word-wrap
// change) still colours the text that follows it.
TEST_F(text_windows, a_colour_set_before_a_rerender_colours_the_next_text)
{
    auto last_piece_colour = [](kelv_ansi_display* d) {
        const kelv_textctrl_lines& m = d->get_text_control()->model();
        int line = m.get_last_line();
        while (line > 0 && m.line_piece_end(line) == m.line_piece_begin(line))
            line--;
        return m.piece(m.line_piece_end(line) - 1).colour;
    };
    auto feed = [](kelv_ansi_display* d, const std::string& text) {
        d->display_socket_data(text.data(), (int)text.size());
    };
    kelv_ansi_display* reference = new kelv_ansi_display(test_frame, wxID_ANY, "reference", test_frame);
    reference->move_and_resize(0, 0, 300, 200);
    feed(reference, "\x1b[31mred text\n");
    kelv_rgb red = last_piece_colour(reference);

    kelv_ansi_display* d = new kelv_ansi_display(test_frame, wxID_ANY, "recolour", test_frame);
    d->move_and_resize(0, 0, 300, 200);
    feed(d, "\x1b[32mgreen\n");
    ASSERT_NE(last_piece_colour(d), red);
    feed(d, "\x1b[31m");
    d->set_word_wrap(0);
    feed(d, "red text\n");
    EXPECT_EQ(last_piece_colour(d), red);
    d->Destroy();
    reference->Destroy();
}

TEST_F(text_windows, a_destroyed_display_leaves_the_animation_list)
{
    kelv_ansi_display* d = new kelv_ansi_display(test_frame, wxID_ANY, "doomed", test_frame);
    d->move_and_resize(0, 0, 200, 100);
    d->display_socket_data("text\n", 5);
    d->start_flash();
    d->get_text_control()->parse_colorflash("ffffff 000000 100");
    kelv_textctrl* c = d->get_text_control();
    ASSERT_TRUE(kelv_animation_list_contains(d));
    ASSERT_TRUE(kelv_animation_list_contains(c));
    d->Destroy();
    EXPECT_FALSE(kelv_animation_list_contains(d));
    EXPECT_FALSE(kelv_animation_list_contains(c));
    // the next ticks run without it
    int ticks = 0;
    EXPECT_TRUE(pump_until([&]() { return ++ticks > 20; }));
}

} // namespace

class text_window_environment : public testing::Environment
{
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tessel-text-XXXXXX";
        temp_dir = mkdtemp(tmpl);
        setenv("HOME", temp_dir.c_str(), 1);
        // The stand-in browser: records the address it was given.
        std::string bin = temp_dir + "/bin";
        mkdir(bin.c_str(), 0700);
        std::string script = bin + "/firefox";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << temp_dir << "/browser.txt'\n";
        chmod(script.c_str(), 0700);
        std::string path = bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
        setenv("PATH", path.c_str(), 1);
        kelv_client_set_up_config_directory("Morvane");
    }
};

testing::Environment* const text_env = testing::AddGlobalTestEnvironment(new text_window_environment);
