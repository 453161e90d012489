// The direction, hint and function-key panels in the real main frame on an X server: tag
// data to labels, commands, lights and states through the frame's own dispatch, their
// places in the layout, and real mouse clicks (xdotool) against the practice game on the
// game port, whose record shows what was sent.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/config/config_store.h"
#include "client/session/game_connection.h"
#include "client/frame/main_frame.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"
#include "draw/colour_themes.h"
#include "draw/command_button.h"
#include "net/tls_context.h"
#include "panels/direction_panel.h"
#include "panels/fkey_button.h"
#include "panels/fkey_manager.h"
#include "panels/hint_buttons.h"
#include "panels/install.h"
#include "tests/client/frame/frame_test_home.h"
#include "tests/draw/window_test_support.h"
#include "tests/client/frame/test_frame.h"
#include "tests/tools/python_server.h"

#ifndef TESSEL_SOURCE_DIR
#error "TESSEL_SOURCE_DIR must name the source tree"
#endif

extern char** environ;

namespace
{
std::string temp_dir;
std::string log_path;


kelv_direction_panel* directions() { return dynamic_cast<kelv_direction_panel*>(test_frame->layout_panel(kelv_slot_direction_panel)); }
kelv_hint_buttons* hints() { return dynamic_cast<kelv_hint_buttons*>(test_frame->layout_panel(kelv_slot_hint_buttons)); }
kelv_fkey_manager* fkeys() { return dynamic_cast<kelv_fkey_manager*>(test_frame->layout_panel(kelv_slot_fkey_manager)); }

// The hint column as "label>command@y" for the buttons shown, y from the panel's top.
std::string hint_column()
{
    std::string out;
    for (kelv_command_button* b : hints()->buttons)
        if (b->IsShown())
            out += std::string(b->get_label()) + ">" + b->get_command() + (b->get_highlight() ? "*" : "") + "@" +
                   std::to_string(b->GetPosition().y - hints()->y) + " ";
    return out;
}

// The direction buttons lit (in table order) and how many are enabled.
std::string lit_directions()
{
    std::string out;
    for (kelv_command_button* b : directions()->buttons)
        if (b->get_highlight())
            out += std::string(b->get_label()) + " ";
    return out;
}
int enabled_directions()
{
    int n = 0;
    for (kelv_command_button* b : directions()->buttons)
        n += b->is_enabled();
    return n;
}

class button_panels : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (test_frame)
            return;
        temp_dir = make_test_home("button_panels");
        ASSERT_FALSE(temp_dir.empty());
        log_path = temp_dir + "/log.txt";
        std::string certs = temp_dir + "/certs";
        std::string make_ca = "bash " + std::string(TESSEL_SOURCE_DIR) + "/tests/tools/make_test_ca.sh " + certs +
                              " > /dev/null";
        ASSERT_EQ(system(make_ca.c_str()), 0);
        setenv("SSL_CERT_FILE", (certs + "/ca.pem").c_str(), 1);
        ASSERT_EQ(kelv_ssl_startup(), 1);
        load_test_configuration();
        TConfig::SetCurrentLayout(0);
        TConfig::SetDirectionButtonEnable(1);
        TConfig::SetHintButtonEnable(1);
        TConfig::SetFkeyButtonDisplay(1);
        ASSERT_NE(show_test_frame(kelv_install_side_panels), nullptr);
    }
    static void TearDownTestSuite() { end_test_home(temp_dir); }
    void SetUp() override
    {
        ASSERT_NE(directions(), nullptr);
        ASSERT_NE(hints(), nullptr);
        ASSERT_NE(fkeys(), nullptr);
        test_frame->drop_connection("test start");
        log_start = read_file(log_path).size();
    }
    void feed(const std::string& bytes) { test_frame->process_socket_data(bytes.data(), int(bytes.size())); }
    void tag(const std::string& name, const std::string& data) { feed(";s" + name + ";" + data + ";e" + name + ";"); }
    std::string log_since() { return read_file(log_path).substr(log_start); }
    size_t log_start = 0;
};
} // namespace

TEST_F(button_panels, places_in_the_layout)
{
    kelv_direction_panel* d = directions();
    // Right column: directions on top, hints below; the function keys along the bottom.
    wxSize client = test_frame->GetClientSize();
    EXPECT_EQ(d->x, client.GetWidth() - 99);
    EXPECT_EQ(d->y, 2);
    EXPECT_EQ(hints()->x, d->x);
    EXPECT_EQ(hints()->y, 134);
    const struct
    {
        int button;
        int dx, dy, w, h;
    } places[] = {{10, 0, 0, 48, 31},  {9, 49, 0, 48, 31},  {0, 0, 33, 31, 31},
                  {4, 33, 66, 31, 31}, {8, 66, 99, 31, 31}, {6, 0, 99, 31, 31}};
    for (const auto& p : places)
    {
        kelv_command_button* b = d->buttons[p.button];
        EXPECT_EQ(b->GetPosition(), wxPoint(d->x + p.dx, d->y + p.dy)) << b->get_label();
        EXPECT_EQ(b->GetSize(), wxSize(p.w, p.h)) << b->get_label();
    }
    // The function-key row answers the layout's question: 8 squares of 41 for a height of 46.
    kelv_fkey_manager* f = fkeys();
    EXPECT_EQ(f->w, 358);
    EXPECT_EQ(f->h, 46);
    EXPECT_EQ(f->y, client.GetHeight() - 46);
    EXPECT_EQ(f->buttons[0]->GetPosition(), wxPoint(f->x + 3, f->y + 3));
    EXPECT_EQ(f->buttons[1]->GetPosition(), wxPoint(f->x + 47, f->y + 3));
    EXPECT_EQ(f->buttons[7]->GetSize(), wxSize(41, 41));
    EXPECT_EQ(f->get_width(30), 230);
    f->set_geometry(0, 0, 500, 30);
    EXPECT_EQ(f->buttons[1]->GetPosition(), wxPoint(31, 3));
    EXPECT_EQ(f->buttons[2]->GetSize(), wxSize(25, 25));
    test_frame->do_layout();
}

TEST_F(button_panels, hint_tags_to_the_column)
{
    // Offline: Connect and Quit, lit.
    EXPECT_EQ(hint_column(), "Connect>connect*@16 Quit>quit*@65 ");
    // Connecting empties the column.
    test_frame->for_each_panel([](kelv_side_panel& panel) { panel.connecting(); });
    EXPECT_EQ(hint_column(), "");
    const struct
    {
        std::vector<std::pair<std::string, std::string>> tags;
        const char* column;
    } cases[] = {
        {{{"bclear", ""}}, ""},
        {{{"b3", "Look\nlook"}}, "Look>look*@16 "},
        {{{"b3", "Look\nlook\n"}}, "Look>look*@16 "},
        {{{"b3", "Look"}}, ""},
        {{{"b1", "One\none"}, {"b2", "Two\ntwo"}, {"b4", "Four\nfour"}}, "One>one*@16 Two>two*@49 Four>four*@98 "},
        {{{"b3", "Three\nthree"}}, "One>one*@16 Two>two*@49 Three>three*@82 Four>four*@115 "},
        {{{"b2", "Two"}}, "One>one*@16 Three>three*@65 Four>four*@98 "},
        {{{"b1", "One\n"}}, "Three>three*@16 Four>four*@49 "},
        {{{"b13", "X\nx"}, {"b4t", "Y\ny"}}, "Three>three*@16 Four>four*@49 "},
        {{{"bclear", ""}}, ""},
    };
    for (const auto& c : cases)
    {
        for (const auto& t : c.tags)
            t.first == "bclear" ? feed(";tbclear;") : tag(t.first, t.second);
        EXPECT_EQ(hint_column(), c.column) << c.tags[0].first << " " << c.tags[0].second;
    }
    std::string log = log_since();
    EXPECT_NE(log.find("Warning in kelv_hint_buttons::setup_button(), requested button number 13 is bogus."),
              std::string::npos);
    EXPECT_EQ(log.find("number 4 is bogus"), std::string::npos);
    EXPECT_EQ(log.find("no handler"), std::string::npos) << log;

    // A dropped connection brings the defaults back.
    test_frame->drop_connection("test");
    EXPECT_EQ(hint_column(), "Connect>connect*@16 Quit>quit*@65 ");
}

TEST_F(button_panels, dirs_tags_to_enabled_and_lit_buttons)
{
    EXPECT_EQ(enabled_directions(), 0);
    const struct
    {
        const char* data;
        int enabled;
        const char* lit;
    } cases[] = {
        {"on AB", 11, "N Out "},
        {"off", 0, "N Out "},
        {"ON CV", 11, "N W Out E S "},
        {"Off AK", 0, "NE Out SE "},
        {"sideways AA", 0, "Out "},
        {"on A", 11, "Out "}, // one letter carries no mask: the lights stay
        {"on Ab", 11, "Out "},
        {"on ``", 11, "NW N NE W Out E SW S SE Up Down "},
    };
    for (const auto& c : cases)
    {
        tag("dirs", c.data);
        EXPECT_EQ(enabled_directions(), c.enabled) << c.data;
        EXPECT_EQ(lit_directions(), c.lit) << c.data;
    }
    test_frame->drop_connection("test");
    EXPECT_EQ(enabled_directions(), 0);
}

TEST_F(button_panels, fkey_tags_login_and_disconnect)
{
    kelv_fkey_manager* f = fkeys();
    tag("bf3", "\n\nBell");
    EXPECT_EQ(std::string(f->buttons[2]->get_caption()), "Bell");
    EXPECT_TRUE(f->buttons[2]->is_active());
    EXPECT_EQ(std::string(f->buttons[2]->get_line1()), "Bell");
    EXPECT_EQ(std::string(f->buttons[2]->get_line2()), "");
    tag("bf3", "");
    EXPECT_EQ(std::string(f->buttons[2]->get_caption()), "");
    EXPECT_FALSE(f->buttons[2]->is_active());

    // Keys 9 to 12 are ignored silently, larger numbers logged; the manager checks
    // numbers itself, whatever reaches it.
    tag("bf10", "Ten");
    tag("bf13", "Thirteen");
    for (const char* name : {"bf0", "bf-2", "bf99999999999", "bf4294967295"})
        f->setup_button(name, "Bogus");
    for (kelv_fkey_button* b : f->buttons)
        EXPECT_EQ(std::string(b->get_caption()), "");
    std::string log = log_since();
    EXPECT_EQ(log.find("number 10 is bogus"), std::string::npos);
    EXPECT_NE(log.find("Warning in kelv_fkey_manager::setup_button(), requested button number 13 is bogus."),
              std::string::npos);
    EXPECT_NE(log.find("Warning in kelv_fkey_manager::setup_button(), requested button number 0 is bogus."),
              std::string::npos);

    // A caption whose first word is wider than the button is cut inside it; the second
    // line starts at the next word.
    tag("bf1", "Abracadabracadabra spell");
    EXPECT_LT(strlen(f->buttons[0]->get_line1()), strlen("Abracadabracadabra"));
    EXPECT_EQ(std::string("Abracadabracadabra").find(f->buttons[0]->get_line1()), 0u);
    EXPECT_EQ(std::string(f->buttons[0]->get_line2()), "spell");
    tag("bf2", "Ring the bell");
    EXPECT_EQ(std::string(f->buttons[1]->get_line1()), "Ring");

    // Login makes every key active; a dropped connection makes them inactive but keeps
    // the captions.
    tag("login", "");
    for (kelv_fkey_button* b : f->buttons)
        EXPECT_TRUE(b->is_active());
    test_frame->drop_connection("test");
    for (kelv_fkey_button* b : f->buttons)
        EXPECT_FALSE(b->is_active());
    EXPECT_EQ(std::string(f->buttons[1]->get_caption()), "Ring the bell");
    f->clear_all();
}

namespace
{
// The practice game on the game port, recording every line it receives.
class practice_game
{
public:
    practice_game()
    {
        record = temp_dir + "/game.record";
        listening = start_python_server({"python3", std::string(TESSEL_SOURCE_DIR) + "/tests/tools/practice_server.py",
                                         "--game", "--port", "3102", "--cert-dir", temp_dir + "/certs", "--record",
                                         record},
                                        pid) == 3102;
    }
    ~practice_game()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    // Received lines, without the client's automatic ones.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::istringstream in(read_file(record));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("tsping", 0) != 0 && line.rfind("tslstatus", 0) != 0)
                result.push_back(line);
        return result;
    }
    bool received(const std::string& line) const
    {
        return pump_until([&] {
            for (const std::string& l : lines())
                if (l == line)
                    return true;
            return false;
        });
    }
    pid_t pid = -1;
    bool listening = false;
    std::string record;
};

// A real click of the pointer in the middle of the window. The toolkit keeps handling
// its events meanwhile, as it would while a player moves the mouse.
void click(wxWindow* w)
{
    wxPoint p = w->GetScreenPosition();
    wxSize s = w->GetSize();
    std::string x = std::to_string(p.x + s.GetWidth() / 2), y = std::to_string(p.y + s.GetHeight() / 2);
    const char* argv[] = {"xdotool", "mousemove", x.c_str(), y.c_str(), "sleep", "0.1", "click", "1", nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // The frame reaps the children it starts on its tick, which may take this one too.
    EXPECT_TRUE(pump_until([&] {
        pid_t r = waitpid(pid, nullptr, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    }));
}
} // namespace

TEST_F(button_panels, clicks_play_the_practice_game)
{
    practice_game game;
    ASSERT_TRUE(game.listening);
    // Offline, Connect connects.
    ASSERT_EQ(hint_column(), "Connect>connect*@16 Quit>quit*@65 ");
    click(hints()->buttons[0]);
    ASSERT_TRUE(pump_until([&] { return !game.lines().empty(); })) << log_since();
    EXPECT_EQ(game.lines()[0].rfind("_Tessel ", 0), 0u);
    test_frame->process_input_line("Aldric", 1, true);

    // After the login the game's buttons show, the exits light and the keys are active.
    ASSERT_TRUE(pump_until([&] {
        return test_frame->is_logged_in() && lit_directions() == "N W Out E S " &&
               hint_column() == "Look>look*@16 Help>help*@49 Ring the bell>chime*@82 ";
    })) << hint_column() << "|" << lit_directions();
    EXPECT_EQ(enabled_directions(), 11);
    EXPECT_TRUE(fkeys()->buttons[1]->is_active());
    // The game's captions show whole on the small keys: nothing is cut or left off.
    for (kelv_fkey_button* b : fkeys()->buttons)
    {
        std::string shown = b->get_line1();
        if (b->get_line2()[0])
            shown += std::string(" ") + b->get_line2();
        EXPECT_EQ(shown, b->get_caption());
    }
    EXPECT_EQ(std::string(fkeys()->buttons[1]->get_caption()), "Ring bell");

    // A direction button walks; the lights follow the new room (North Street: back south only).
    click(directions()->buttons[1]);
    EXPECT_TRUE(game.received("north"));
    EXPECT_TRUE(pump_until([&] { return lit_directions() == "Out S "; })) << lit_directions();
    click(directions()->buttons[8]);
    EXPECT_TRUE(game.received("seast"));
    // A hint button and a function key send their lines.
    click(hints()->buttons[2]);
    EXPECT_TRUE(game.received("chime"));
    click(fkeys()->buttons[0]);
    EXPECT_TRUE(game.received("f01"));

    // The game ends the session: Connect and Quit again, directions off, keys inactive.
    test_frame->process_input_line("quit", 1, true);
    EXPECT_TRUE(pump_until([&] {
        return !test_frame->is_socket_connected() && hint_column() == "Connect>connect*@16 Quit>quit*@65 ";
    })) << hint_column();
    EXPECT_EQ(enabled_directions(), 0);
    EXPECT_FALSE(fkeys()->buttons[0]->is_active());
    // While offline a function key sends nothing.
    size_t sent = game.lines().size();
    click(fkeys()->buttons[0]);
    pump_pending();
    EXPECT_EQ(game.lines().size(), sent);
}
