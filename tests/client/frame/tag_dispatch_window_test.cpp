// Tags through the real main frame: the stream parser hands them to the frame's table,
// whose rows are the frame's own and those of small recording panels standing in for
// the side panels. Needs an X server; no game server (the frame stays offline).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/text_view/ansi_display.h"
#include "client/config/config_store.h"
#include "client/session/game_connection.h"
#include "client/frame/input_window.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "client/text_view/textctrl.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"
#include "sound/audio_output.h"
#include "sound/mixer.h"
#include "sound/soundpack.h"
#include "tests/client/frame/frame_test_home.h"
#include "tests/client/text_view/shown_text.h"
#include "tests/core/test_files.h"
#include "tests/draw/window_test_support.h"
#include "tests/client/frame/test_frame.h"

namespace
{

std::string temp_dir;
std::string log_path;

// A side panel that records what the frame hands it (its tag rows' data, login,
// disconnect and ping samples), so the frame's dispatch can be checked without the real
// panels.
class recording_panel : public kelv_side_panel
{
public:
    std::vector<std::string> calls;
    void register_tags(kelv_tag_table& table) override
    {
        auto record = [this](const char* name, const char* data, int) {
            calls.push_back(std::string(name) + "=" + data);
        };
        table.add(kelv_tag_order_fkey_button, "", kelv_tag_fkey_number, record);
        table.add(kelv_tag_order_hint_button, "", kelv_tag_hint_number, record);
        table.add(kelv_tag_order_bclear, "bclear", kelv_tag_exact, record);
        table.add(kelv_tag_order_votemenu, "votemenu", kelv_tag_prefix, record);
        table.add(kelv_tag_order_dirs, "dirs", kelv_tag_exact, [this](const char*, const char* data, int) {
            kelv_dirs_data d;
            int found = kelv_parse_dirs(data, d);
            calls.push_back("dirs enable " + std::to_string(d.enable) +
                            (found > 0 ? " mask " + std::to_string(d.mask) : std::string(" no mask")));
        }, 1);
        table.add(kelv_tag_order_login, "bye", kelv_tag_exact, [](const char*, const char*, int) {
            test_frame->drop_connection("Bye.");
        });
    }
    void logged_in() override { calls.push_back("logged in"); }
    void disconnected() override { calls.push_back("disconnected"); }
    void ping_sample(int ms) override { calls.push_back("ping " + std::to_string(ms)); }
};

// Two pop-up displays by name.
class test_popups : public kelv_popup_directory
{
public:
    std::map<std::string, kelv_ansi_display*> displays;
    kelv_ansi_display* find_display(const char* name) override
    {
        auto it = displays.find(name);
        return it == displays.end() ? nullptr : it->second;
    }
};

recording_panel* panel = nullptr;
test_popups popups;

class tag_dispatch : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (test_frame)
            return;
        temp_dir = make_test_home("tag_dispatch");
        ASSERT_FALSE(temp_dir.empty());
        log_path = temp_dir + "/log.txt";
        load_test_configuration();
        kelv_mw* frame = show_test_frame([](kelv_frame_services& services) {
            panel = new recording_panel;
            services.add_side_panel(panel);
            services.set_popup_directory(&popups);
        });
        ASSERT_NE(frame, nullptr);
        for (const char* name : {"help", "who"})
            popups.displays[name] = new kelv_ansi_display(frame, wxID_ANY, name, frame);
    }
    static void TearDownTestSuite() { end_test_home(temp_dir); }
    void SetUp() override
    {
        test_frame->drop_connection("test start");
        panel->calls.clear();
        test_frame->get_main_output()->clear();
        log_start = read_file(log_path).size();
    }

    // Feeds server bytes in one read, as the connection does.
    void feed(const std::string& bytes) { test_frame->process_socket_data(bytes.data(), int(bytes.size())); }
    std::string log_since() { return read_file(log_path).substr(log_start); }
    std::string shown() { return display_text(test_frame->get_main_output()); }
    std::string title() { return std::string(test_frame->GetTitle().utf8_str()); }

    size_t log_start = 0;
};

TEST_F(tag_dispatch, RowsReachTheirOwners)
{
    const struct
    {
        const char* input;
        std::vector<std::string> calls;
        const char* unhandled; // the name logged as having no handler, if any
    } cases[] = {
        {";sbf3;Look;ebf3;", {"bf3=Look"}, nullptr},
        {";sb12;Quit\nquit;eb12;", {"b12=Quit\nquit"}, nullptr},
        {";sb13;x;eb13;", {"b13=x"}, nullptr},
        {";sb3t;x;eb3t;", {"b3t=x"}, nullptr},
        {";tbclear;", {"bclear="}, nullptr},
        {";svotemenu2;Vote|http://x/;evotemenu2;", {"votemenu2=Vote|http://x/"}, nullptr},
        {";svotemen;x;evotemen;", {}, "votemen"},
        {";sb0;x;eb0;", {}, "b0"},
        {";sbf0;x;ebf0;", {}, "bf0"},
        {";sb99999999999999;x;eb99999999999999;", {}, "b99999999999999"},
        {";tmap;", {}, "map"},
        {";sdirs;off BD;edirs;", {"dirs enable 0 mask 35"}, nullptr},
        {";sdirs;on;edirs;", {"dirs enable 1 no mask"}, nullptr},
    };
    for (const auto& c : cases)
    {
        panel->calls.clear();
        // Each case's warning is written afresh, not counted with the case before.
        kelv_flush_repeated_warnings(true);
        log_start = read_file(log_path).size();
        feed(c.input);
        EXPECT_EQ(panel->calls, c.calls) << c.input;
        std::string log = log_since();
        if (c.unhandled)
            EXPECT_EQ(count_of(log, std::string("no handler for tag '") + c.unhandled + "'"), 1u) << c.input;
        else
            EXPECT_EQ(count_of(log, "no handler"), 0u) << c.input;
    }
}

TEST_F(tag_dispatch, BadDirsWordsAreLoggedAndLeaveTheMaskAlone)
{
    feed(";sdirs;sideways BD;edirs;;sdirs;on B;edirs;");
    EXPECT_EQ(panel->calls, (std::vector<std::string>{"dirs enable -1 mask 35", "dirs enable 1 no mask"}));
    std::string log = log_since();
    EXPECT_EQ(count_of(log, "bad dirs string 'sideways BD'"), 1u);
    EXPECT_EQ(count_of(log, "bad exit mask in dirs string 'on B'"), 1u);
}

TEST_F(tag_dispatch, LoginWithAndWithoutAName)
{
    kelv_char_config* before = TConfig::get_current();
    feed(";tlogin;");
    EXPECT_EQ(test_frame->get_login_state(), 2);
    EXPECT_EQ(title(), "Morvane");
    EXPECT_EQ(TConfig::get_current(), before);
    EXPECT_EQ(panel->calls, std::vector<std::string>{"logged in"});

    test_frame->drop_connection("again");
    feed(";slogin;Aldric\nrest;elogin;");
    EXPECT_EQ(test_frame->get_login_state(), 2);
    EXPECT_EQ(title(), "Morvane - Player Aldric");
    ASSERT_NE(TConfig::get_current(), nullptr);
    EXPECT_STREQ(TConfig::get_current()->name, "Aldric");
    EXPECT_EQ(test_frame->get_input_window()->get_line_edit()->get_current_set(), 2);

    feed(";sevent;logoff;eevent;");
    EXPECT_EQ(test_frame->get_login_state(), 3);
    feed(";sevent;newcreate;eevent;");
    EXPECT_EQ(test_frame->get_login_state(), 1);
    feed(";sevent;dance;eevent;");
    EXPECT_EQ(test_frame->get_login_state(), 1);
    EXPECT_EQ(count_of(log_since(), "got unhandled event 'dance'"), 1u);
}

// "colorflash" is the event's first word, whatever blank, tab or line feed follows it.
TEST_F(tag_dispatch, ColorflashIsTheFirstWordWhateverFollowsIt)
{
    TConfig::SetColorflashEnable(1);
    kelv_textctrl* control = test_frame->get_main_output()->get_text_control();
    const kelv_colour normal = control->get_background();
    const struct
    {
        const char* data;
        bool flashes;
    } cases[] = {
        {"colorflash ff0000 000000 10", true}, {"colorflash\tff0000 000000 10", true},
        {"colorflash\nff0000 000000 10", true}, {"ColorFlash\t\tff0000 000000 10", true},
        {"colorflashy ff0000 000000 10", false}, {"color flash ff0000 000000 10", false},
    };
    // Runs whatever flash was started to its end.
    auto end_flash = [&]() {
        for (int tick = 0; tick < 5000 && control->get_background() != normal; tick++)
            control->flash_tick(20);
    };
    for (const auto& c : cases)
    {
        end_flash();
        ASSERT_EQ(control->get_background(), normal) << c.data;
        feed(std::string(";sevent;") + c.data + ";eevent;");
        EXPECT_EQ(control->get_background() == kelv_colour(255, 0, 0), c.flashes) << c.data;
    }
    end_flash();
}

TEST_F(tag_dispatch, PongCountsOnlyForAnOutstandingPing)
{
    test_frame->set_login_state(2);
    feed(";sevent;tspong;eevent;");
    EXPECT_EQ(test_frame->session().last_ping(), -1);
    EXPECT_EQ(count_of(log_since(), "tspong with no ping outstanding"), 1u);

    test_frame->ping();
    ASSERT_TRUE(test_frame->session().ping_outstanding());
    test_frame->session().ping_send_time = kelv_monotonic_microseconds() - 47512;
    feed(";sevent;tspong;eevent;");
    // A little time passes between the two clock readings, never a whole millisecond here.
    EXPECT_GE(test_frame->session().last_ping(), 47);
    EXPECT_LE(test_frame->session().last_ping(), 48);
    ASSERT_EQ(panel->calls.size(), 1u);
    EXPECT_EQ(panel->calls[0].rfind("ping 4", 0), 0u);

    // Repeated: ignored.
    feed(";sevent;tspong;eevent;");
    EXPECT_EQ(panel->calls.size(), 1u);

    // Far too late: clamped to a minute.
    test_frame->ping();
    test_frame->session().ping_send_time = kelv_monotonic_microseconds() - 3600LL * 1000000;
    feed(";sevent;tspong;eevent;");
    EXPECT_EQ(test_frame->session().last_ping(), 60000);
}

TEST_F(tag_dispatch, DivertAppendAndTheirEnds)
{
    kelv_ansi_display* help = popups.displays["help"];
    kelv_ansi_display* who = popups.displays["who"];

    feed(";sdivert;help;edivert;");
    EXPECT_EQ(test_frame->get_current_output(), help);
    EXPECT_TRUE(help->updates_suspended());
    // A second divert ends the first: no display stays suspended.
    feed(";sdivert;who;edivert;");
    EXPECT_EQ(test_frame->get_current_output(), who);
    EXPECT_FALSE(help->updates_suspended());
    EXPECT_TRUE(who->updates_suspended());
    // "unappend" after a "divert" resumes the display too.
    feed(";tunappend;");
    EXPECT_EQ(test_frame->get_current_output(), test_frame->get_main_output());
    EXPECT_FALSE(who->updates_suspended());

    feed(";sappend;help;eappend;");
    EXPECT_EQ(test_frame->get_current_output(), help);
    EXPECT_FALSE(help->updates_suspended());
    feed(";sdivert;who;edivert;");
    EXPECT_FALSE(help->updates_suspended());
    feed(";tundivert;");
    EXPECT_EQ(test_frame->get_current_output(), test_frame->get_main_output());
    EXPECT_FALSE(who->updates_suspended());

    // A name no pop-up has: the notice, once, and the output stays in the main window.
    feed(";sdivert;nowhere;edivert;after");
    EXPECT_EQ(test_frame->get_current_output(), test_frame->get_main_output());
    std::string text = shown();
    EXPECT_EQ(count_of(text, "Sorry, no popup window by that name has been defined."), 1u);
    EXPECT_NE(text.find("after"), std::string::npos);

    // A disconnect while diverted leaves nothing suspended and the main window current.
    feed(";sdivert;help;edivert;");
    test_frame->drop_connection("gone");
    EXPECT_EQ(test_frame->get_current_output(), test_frame->get_main_output());
}

TEST_F(tag_dispatch, ChannelDivertFlag)
{
    feed(";schdiv;gossip;echdiv;");
    EXPECT_EQ(test_frame->session().channel_diverted(), 1);
    feed(";tchudiv;");
    EXPECT_EQ(test_frame->session().channel_diverted(), 0);
}

TEST_F(tag_dispatch, ClientIdFromTheServer)
{
    feed(";suuid;Abc-123_x;euuid;");
    EXPECT_STREQ(client_uuid, "Abc-123_x");
    feed(";suuid;has blank;euuid;");
    EXPECT_STREQ(client_uuid, "Abc-123_x");
}

TEST_F(tag_dispatch, ADisconnectFromAHandlerDropsTheRestOfTheRead)
{
    test_frame->set_login_state(2);
    feed("first line\n;tbye;second line\n;tbf3;;sdivert;help;edivert;");
    std::string text = shown();
    EXPECT_NE(text.find("first line"), std::string::npos);
    EXPECT_NE(text.find("Bye."), std::string::npos);
    EXPECT_EQ(text.find("second line"), std::string::npos);
    EXPECT_EQ(panel->calls, std::vector<std::string>{"disconnected"});
    EXPECT_EQ(test_frame->get_current_output(), test_frame->get_main_output());
    EXPECT_EQ(test_frame->get_login_state(), 0);
    // The next read starts clean.
    feed("third line\n");
    EXPECT_NE(shown().find("third line"), std::string::npos);
}

// The "sound" tag reaches the sound pack only while the player has sound on; then the
// cue's own file (the custom one before the pack's) starts in the mixer. With sound off
// nothing starts, though the sound output itself runs.
TEST_F(tag_dispatch, SoundTagPlaysItsCueOnlyWithSoundOn)
{
    const std::string pack = std::string(kelv_client_get_config_directory()) + "/soundpack";
    ASSERT_EQ(system(("mkdir -p '" + pack + "/combat' '" + pack + "/custom'").c_str()), 0);
    auto make_ogg = [](const std::string& path, int channels) {
        return system(("sox -n -r 44100 -c " + std::to_string(channels) + " '" + path + "' synth 0.2 sine 440 vol 0.4")
                          .c_str()) == 0;
    };
    ASSERT_TRUE(make_ogg(pack + "/combat/hit.ogg", 1));
    ASSERT_TRUE(make_ogg(pack + "/combat/miss.ogg", 1));
    ASSERT_TRUE(make_ogg(pack + "/custom/miss.ogg", 2));

    // The mixer takes sources while the output is on; no device is needed for that.
    audio_enabled.store(1);
    // The option itself, without the start and stop of the output that its setter makes.
    TConfig* options = TConfig::get();
    options->system_audio = 0;
    feed(";ssound;combat/hit;esound;");
    EXPECT_EQ(kelv_mixer_active_count(), 0) << "sound is off for the player";

    options->system_audio = 1;
    feed(";ssound;combat/hit;esound;");
    EXPECT_EQ(kelv_mixer_active_count(), 1);
    kelv_soundpack_entry* hit = kelv_soundpack::get_sound_data("combat/hit");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->playouts.get_count(), 1);
    EXPECT_EQ(hit->state, soundpack_loaded);
    EXPECT_EQ(hit->channels, 1);

    feed(";ssound;combat/miss now;esound;");
    EXPECT_EQ(kelv_mixer_active_count(), 2);
    kelv_soundpack_entry* miss = kelv_soundpack::get_sound_data("combat/miss");
    ASSERT_NE(miss, nullptr);
    EXPECT_EQ(miss->playouts.get_count(), 1);
    EXPECT_EQ(miss->state, soundpack_loaded_custom) << "the player's own file plays";
    EXPECT_EQ(miss->channels, 2);
    EXPECT_EQ(hit->playouts.get_count(), 1);

    options->system_audio = 0;
    feed(";ssound;combat/miss;esound;");
    EXPECT_EQ(miss->playouts.get_count(), 1);
    EXPECT_EQ(count_of(log_since(), "no handler"), 0u);

    audio_enabled.store(0);
    kelv_mixer_release_sources();
    EXPECT_EQ(kelv_mixer_active_count(), 0);
}
} // namespace
