// The option accessors: values land in the current record, and each setter asks
// the windows for exactly the follow-up its option needs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/config/config_store.h"
#include "tests/client/config/config_test_support.h"

namespace
{

// Writes down every request the store makes of the windows, in order.
class recording_effects : public kelv_config_effects
{
public:
    // Value handed back by is_playing(); tests set it to 1 to see the requests the store makes
    // only while a character is in play.
    int playing = 0;
    // One string per request, in call order, written in the same wording that option_case::effects
    // uses, so the two can be compared as text.
    std::vector<std::string> events;

    int is_playing() override { return playing; }
    // Records "check <id> on" or "check <id> off"; the bare "check <id>" in the table is completed
    // to this form by expected_effects.
    void check_menu_item(int id, int on) override { add("check " + std::to_string(id) + (on ? " on" : " off")); }
    void mark_client_status() override { add("mark"); }
    void layout_and_repaint() override { add("layout"); }
    void relayout_all() override { add("relayout"); }
    void repaint() override { add("repaint"); }
    void text_font_changed() override { add("text font"); }
    void button_font_changed() override { add("button font"); }
    void theme_changed(int bg) override { add("theme " + std::to_string(bg)); }
    void show_status_bar(int on) override { add("status bar " + std::to_string(on)); }
    void show_sky_display(int on) override { add("sky " + std::to_string(on)); }
    // Records "flag <which> <on>", so the table's "flag 0 *" becomes, for example, "flag 0 0" when
    // the new value is 0.
    void set_status_display_flag(int which, int on) override
    {
        add("flag " + std::to_string(which) + " " + std::to_string(on));
    }
    void show_status_display(int on) override { add("status display " + std::to_string(on)); }
    void show_main_scrollbar(int on) override { add("scrollbar " + std::to_string(on)); }
    void hide_group_display() override { add("hide group"); }
    void set_channel_window_visible(int on) override { add("channel " + std::to_string(on)); }
    void set_automap_cell_size(int size) override { add("map size " + std::to_string(size)); }
    void update_map_menu() override { add("map menu"); }
    void select_font_colors(int s) override { add("colors " + std::to_string(s)); }

    // Joins the events with ", ". No events gives "", which is also what expected_effects returns
    // for an empty effects string.
    std::string joined() const
    {
        std::string out;
        for (const std::string& e : events)
            out += (out.empty() ? "" : ", ") + e;
        return out;
    }
    // True only if some event equals e in full. "status display" alone never matches "status
    // display 1".
    bool has(const std::string& e) const
    {
        for (const std::string& x : events)
            if (x == e)
                return true;
        return false;
    }

private:
    void add(const std::string& e) { events.push_back(e); }
};

// Each test starts from a fresh store with fx installed and no current record; a test must call
// start_with_record before it uses setters that need a record.
class config_accessors : public config_test::fresh_store
{
protected:
    void SetUp() override
    {
        config_test::fresh_store::SetUp();
        // Installed after the base SetUp, so every request the store makes during the test is
        // recorded in fx, which lives as long as the fixture.
        TConfig::set_effects(&fx);
    }
    void start_with_record()
    {
        // Gives the store its current record; the other tests dereference get_current() only after
        // this call.
        load_system_config();
        // Loading may itself ask things of the windows; clearing here leaves only the requests
        // made by the test's own calls.
        fx.events.clear();
    }
    recording_effects fx;
};

// One int option: its accessors, its field in the record, and the window requests one change of it
// should produce.
struct option_case
{
    const char* name;
    int (*get)();
    void (*set)(int);
    // Lets the test read the stored value directly, bypassing the getter, to check that both
    // agree.
    int kelv_char_config::*field;
    // 1 when setting the value already stored makes no requests at all; 0 when the setter repeats
    // its requests every time.
    int compares;
    const char* effects;  // what one change asks of the windows (not playing), in order
};

// Effects strings name only what is requested while not playing; status display, status bar and
// sky requests show up only in the playing test.
const option_case option_cases[] = {
    {"keypad_walking", TConfig::GetKeypadWalking, TConfig::SetKeypadWalking, &kelv_char_config::keypad_walking, 0,
     "check 29"},
    {"url_hotlinking", TConfig::GetUrlHotlinking, TConfig::SetUrlHotlinking, &kelv_char_config::url_hotlinking, 0,
     "check 32"},
    {"compact_mode", TConfig::GetCompactMode, TConfig::SetCompactMode, &kelv_char_config::compact_mode, 0,
     "check 33, text font"},
    {"cmd_pushthrough", TConfig::GetCmdPushthrough, TConfig::SetCmdPushthrough, &kelv_char_config::cmd_pushthrough,
     0, "check 26"},
    {"local_echo", TConfig::GetLocalEcho, TConfig::SetLocalEcho, &kelv_char_config::local_echo, 0, "check 28"},
    {"cmd_separator", TConfig::GetCmdSeparator, TConfig::SetCmdSeparator, &kelv_char_config::cmd_separator, 0,
     "check 27, mark"},
    {"button_tooltips", TConfig::GetButtonTooltips, TConfig::SetButtonTooltips, &kelv_char_config::button_tooltips,
     0, ""},
    {"direction_button_enable", TConfig::GetDirectionButtonEnable, TConfig::SetDirectionButtonEnable,
     &kelv_char_config::direction_button_enable, 1, "check 12, layout, mark"},
    {"hint_button_enable", TConfig::GetHintButtonEnable, TConfig::SetHintButtonEnable,
     &kelv_char_config::hint_button_enable, 1, "check 11, layout, mark"},
    {"fkey_button_display", TConfig::GetFkeyButtonDisplay, TConfig::SetFkeyButtonDisplay,
     &kelv_char_config::fkey_button_display, 1, "check 13, layout, mark"},
    {"status_bar", TConfig::GetStatusBar, TConfig::SetStatusBar, &kelv_char_config::status_bar, 1,
     "check 14, layout, mark"},
    {"sky_bar", TConfig::GetSkyBar, TConfig::SetSkyBar, &kelv_char_config::sky_bar, 1, "check 15, layout, mark"},
    {"exp_display", TConfig::GetExpDisplay, TConfig::SetExpDisplay, &kelv_char_config::exp_display, 1,
     "check 17, flag 0 *, layout, mark"},
    {"hpbar_enable", TConfig::GetHpbarEnable, TConfig::SetHpbarEnable, &kelv_char_config::hpbar_enable, 1,
     "check 16, flag 1 *, layout, mark"},
    {"enemy_hpbar_enable", TConfig::GetEnemyHpbarEnable, TConfig::SetEnemyHpbarEnable,
     &kelv_char_config::enemy_hpbar_enable, 1, "flag 2 *, check 18, layout, mark"},
    {"popup_display", TConfig::GetPopupDisplay, TConfig::SetPopupDisplay, &kelv_char_config::popup_display, 1,
     "check 10, layout, mark"},
    {"mw_scrollbar_enable", TConfig::GetMwScrollbarEnable, TConfig::SetMwScrollbarEnable,
     &kelv_char_config::mw_scrollbar_enable, 1, "check 30, scrollbar *, repaint"},
    {"locking_scrollback_enable", TConfig::GetLockingScrollbackEnable, TConfig::SetLockingScrollbackEnable,
     &kelv_char_config::locking_scrollback_enable, 0, "check 31"},
    {"group_status_inverted_bars", TConfig::GetGroupStatusInvertedBars, TConfig::SetGroupStatusInvertedBars,
     &kelv_char_config::group_status_inverted_bars, 0, "check 22"},
    {"font_colors_setting", TConfig::GetFontColorsSetting, TConfig::SetFontColorsSetting,
     &kelv_char_config::font_colors_setting, 0, "mark"},
    {"automap_docked", TConfig::GetAutomapDocked, TConfig::SetAutomapDocked, &kelv_char_config::automap_docked, 0,
     "mark"},
    {"automap_display", TConfig::GetAutomapDisplay, TConfig::SetAutomapDisplay, &kelv_char_config::automap_display,
     0, "mark"},
    {"automap_size", TConfig::GetAutomapSize, TConfig::SetAutomapSize, &kelv_char_config::automap_size, 0, ""},
    {"input_height", TConfig::GetInputHeight, TConfig::SetInputHeight, &kelv_char_config::input_height, 0, ""},
    {"channel_window_enable", TConfig::GetChannelWindowEnable, TConfig::SetChannelWindowEnable,
     &kelv_char_config::channel_window_enable, 1, "channel *, layout, mark"},
    {"channel_window_height", TConfig::GetChannelWindowHeight, TConfig::SetChannelWindowHeight,
     &kelv_char_config::channel_window_height, 0, ""},
    {"channel_window_dupe", TConfig::GetChannelWindowDupe, TConfig::SetChannelWindowDupe,
     &kelv_char_config::channel_window_dupe, 0, "mark"},
    {"colorflash_enable", TConfig::GetColorflashEnable, TConfig::SetColorflashEnable,
     &kelv_char_config::colorflash_enable, 0, "check 25, mark"},
    {"group_status_display", TConfig::GetGroupStatusDisplay, TConfig::SetGroupStatusDisplay,
     &kelv_char_config::group_status_display, 1, "check 20 on, layout, mark"},
    {"current_layout", TConfig::GetCurrentLayout, TConfig::SetCurrentLayout, &kelv_char_config::current_layout, 1,
     "check 8 on, relayout, mark"},
    {"current_theme", TConfig::GetCurrentTheme, TConfig::SetCurrentTheme, &kelv_char_config::current_theme, 1,
     "check 45 on, theme 0, mark"},
    {"current_background_theme", TConfig::GetCurrentBackgroundTheme, TConfig::SetCurrentBackgroundTheme,
     &kelv_char_config::current_background_theme, 1, "check 40 on, theme 1, mark"},
    {"theme_bg_setting", TConfig::GetThemeBgSetting, TConfig::SetThemeBgSetting, &kelv_char_config::theme_bg_setting,
     1, "check 59 on, theme 1, mark"},
};

// The value each case is changed to (the first differs from every default).
int new_value(const option_case& c)
{
    // Options whose range isn't a plain flag get a fixed value that is in range and differs from
    // the default. For example, current_background_theme gets 60 and theme_bg_setting gets 4.
    std::string n = c.name;
    if (n == "group_status_display")
        return 2;
    if (n == "current_layout")
        return 1;
    if (n == "current_theme")
        return 2;
    if (n == "current_background_theme")
        return 60;
    if (n == "theme_bg_setting")
        return 4;
    // 77 lies inside every one of the three load ranges (automap_size 1..400, input_height
    // 24..800, channel_window_height 10..80).
    if (n == "automap_size" || n == "input_height" || n == "channel_window_height")
        return 77;
    if (n == "font_colors_setting")
        return 3;
    // The remaining options are flags, so the default is flipped. keypad_walking defaults to 1 and
    // is set to 0, which makes its expected effect "check 29 off".
    kelv_char_config defaults;
    return !(defaults.*(c.field));
}

// "check 12" stands for the check with the new value; "x *" for x with the new value.
std::string expected_effects(const option_case& c, int v)
{
    std::string out;
    // The effects string is split on ", " and rebuilt item by item. For example, "check 17, flag 0
    // *, layout, mark" with v = 0 becomes "check 17 off, flag 0 0, layout, mark".
    std::string e = c.effects;
    size_t start = 0;
    while (start < e.size())
    {
        size_t end = e.find(", ", start);
        std::string item = e.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Only a bare "check N" with no word after the id takes on or off from v. "check 20 on"
        // already names its state and is kept as written.
        if (item.compare(0, 6, "check ") == 0 && item.find(' ', 6) == std::string::npos)
            item += v ? " on" : " off";
        else if (item.size() > 2 && item.compare(item.size() - 2, 2, " *") == 0)
            item = item.substr(0, item.size() - 1) + std::to_string(v);
        // Separators are added only between items, matching the joining done by
        // recording_effects::joined.
        out += (out.empty() ? "" : ", ") + item;
        if (end == std::string::npos)
            break;
        // Skips the two characters of ", " so that the next item starts at its first letter.
        start = end + 2;
    }
    return out;
}

TEST_F(config_accessors, without_a_current_record_getters_give_0_and_setters_do_nothing)
{
    // The base fixture leaves no record and start_with_record isn't called, so every accessor
    // below runs without one.
    ASSERT_EQ(TConfig::get_current(), nullptr);
    for (const option_case& c : option_cases)
    {
        // Every setter is called with a value that differs from the default. With no record it
        // must store nothing, as the 0 from the getter shows.
        c.set(new_value(c));
        EXPECT_EQ(c.get(), 0) << c.name;
    }
    EXPECT_TRUE(fx.events.empty()) << fx.joined();
    // Without a record both font descriptions come back as the literal "junk" and both sizes as 0.
    EXPECT_STREQ(TConfig::GetFontDescription(), "junk");
    EXPECT_STREQ(TConfig::GetButtonFontDescription(), "junk");
    EXPECT_EQ(TConfig::GetFontSize(), 0);
    EXPECT_EQ(TConfig::GetButtonFontSize(), 0);
    kelv_popup_geometry g;
    g.set_name("P");
    g.x = 10;
    TConfig::SetPopupGeometry(g);
    // 48 is the x that GetPopupGeometry gives a name it has no entry for, so the 10 passed in was
    // not kept.
    EXPECT_EQ(TConfig::GetPopupGeometry("P").x, 48);
    TConfig::reset_to_defaults();
    TConfig::sync_menu();
    TConfig::sync_theme_menu();
    // reset_to_defaults and both sync calls also send nothing to the windows when there is no
    // record.
    EXPECT_TRUE(fx.events.empty()) << fx.joined();
}

TEST_F(config_accessors, each_setter_stores_and_asks_for_what_its_option_needs)
{
    start_with_record();
    for (const option_case& c : option_cases)
    {
        // Puts the option's name on every failure inside this loop iteration.
        SCOPED_TRACE(c.name);
        int v = new_value(c);
        // Cleared per option, so each comparison sees only the requests made by this one setter
        // call.
        fx.events.clear();
        c.set(v);
        EXPECT_EQ(c.get(), v);
        // The setter must write the record's own field, not some other copy of it.
        EXPECT_EQ(TConfig::get_current()->*(c.field), v);
        EXPECT_EQ(fx.joined(), expected_effects(c, v));

        // The same value again: options that compare do nothing more, the
        // others go through their steps again.
        fx.events.clear();
        // A second call with the value now stored. The compares flag decides between no requests
        // and a full repeat.
        c.set(v);
        EXPECT_EQ(fx.joined(), c.compares ? std::string() : expected_effects(c, v));
    }
}

TEST_F(config_accessors, run_time_values_are_stored_unchecked)
{
    start_with_record();
    // 5 is outside the 0..2 that a load accepts, yet the setter stores it. No check request
    // follows, only layout and mark.
    TConfig::SetGroupStatusDisplay(5);
    EXPECT_EQ(TConfig::GetGroupStatusDisplay(), 5);
    EXPECT_EQ(fx.joined(), "layout, mark");

    fx.events.clear();
    TConfig::SetGroupStatusDisplay(0);
    // 0 checks item 19 rather than item 20, and it also asks for the group display to be hidden
    // before layout.
    EXPECT_EQ(fx.joined(), "check 19 on, hide group, layout, mark");

    fx.events.clear();
    TConfig::SetCurrentTheme(33);
    EXPECT_EQ(TConfig::GetCurrentTheme(), 33);
    // 33 brings no check request, only the theme request with 0 (not the background form, 1) and
    // then mark.
    EXPECT_EQ(fx.joined(), "theme 0, mark");

    fx.events.clear();
    TConfig::SetCurrentLayout(9);
    EXPECT_EQ(fx.joined(), "relayout, mark");
    // 5000 is above the 800 that a load allows, yet it is stored and read back unchanged.
    TConfig::SetInputHeight(5000);
    EXPECT_EQ(TConfig::GetInputHeight(), 5000);
}

TEST_F(config_accessors, status_windows_follow_their_options_only_while_playing)
{
    start_with_record();
    // From here on, the setters also ask for the status, status-bar and sky windows to be shown or
    // hidden.
    fx.playing = 1;
    TConfig::SetExpDisplay(0);  // hit-point bars still on: the display stays
    EXPECT_EQ(fx.joined(), "check 17 off, flag 0 0, status display 1, layout, mark");
    // Events from this call are not checked; it only turns off the hit-point bars, so the next
    // call leaves all three status parts off.
    TConfig::SetHpbarEnable(0);
    fx.events.clear();
    TConfig::SetEnemyHpbarEnable(0);
    // With experience and both bar settings off, the status display itself is asked to hide:
    // "status display 0".
    EXPECT_EQ(fx.joined(), "flag 2 0, check 18 off, status display 0, layout, mark");
    fx.events.clear();
    TConfig::SetStatusBar(0);
    EXPECT_EQ(fx.joined(), "check 14 off, status bar 0, layout, mark");
    fx.events.clear();
    TConfig::SetSkyBar(0);
    EXPECT_EQ(fx.joined(), "check 15 off, sky 0, layout, mark");

    // Once play stops, changing an option stores it, but no longer shows or hides the status
    // display.
    fx.playing = 0;
    fx.events.clear();
    TConfig::SetExpDisplay(1);
    EXPECT_FALSE(fx.has("status display 1")) << fx.joined();
}

TEST_F(config_accessors, system_sound_switch)
{
    static int starts, stops, start_result;
    starts = stops = 0;
    kelv_config_audio_hooks hooks;
    hooks.start_audio = [] {
        starts++;
        return start_result;
    };
    hooks.stop_audio = [] { stops++; };
    // From here on, SetSystemAudio starts and stops sound through these counters rather than
    // through a real device.
    TConfig::set_audio_hooks(hooks);

    // No record needed: sound belongs to the installation.
    ASSERT_EQ(TConfig::GetSystemAudio(), 1);
    // Asking for the state already in place makes neither a hook call nor any window request.
    TConfig::SetSystemAudio(1);
    EXPECT_TRUE(fx.events.empty());

    TConfig::SetSystemAudio(0);
    EXPECT_EQ(stops, 1);
    // Stopping asks for mark first, then clears check 34.
    EXPECT_EQ(fx.joined(), "mark, check 34 off");

    // A start that fails leaves sound off and never stops what never started.
    start_result = 0;
    fx.events.clear();
    config_test::log_watch log;
    TConfig::SetSystemAudio(1);
    // The start hook was called once and reported failure; stops staying at 1 shows no stop
    // followed the failed start.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(TConfig::GetSystemAudio(), 0);
    // A failed start makes the same requests as switching off: the setting ends at 0 and check 34
    // is cleared.
    EXPECT_EQ(fx.joined(), "mark, check 34 off");
    EXPECT_TRUE(log.has("TConfig::SetSystemAudio() - unable to start audio.  Disabling.")) << log.text();

    start_result = 1;
    fx.events.clear();
    TConfig::SetSystemAudio(1);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(TConfig::GetSystemAudio(), 1);
    EXPECT_EQ(fx.joined(), "mark, check 34 on");

    // Clears the hooks, so that no later test calls these lambdas or their static counters.
    kelv_config_audio_hooks none = {nullptr, nullptr};
    TConfig::set_audio_hooks(none);
}

TEST_F(config_accessors, default_preferences_bring_back_themes_colours_and_compact_mode)
{
    start_with_record();
    // 90, 70 and 0 are themes and a setting no default uses, so the reset below must visibly
    // change each of them.
    TConfig::SetCurrentTheme(90);
    TConfig::SetCurrentBackgroundTheme(70);
    TConfig::SetThemeBgSetting(0);
    TConfig::SetCompactMode(1);
    TConfig::SetFontColorsSetting(2);
    TConfig::SetAutomapSize(120);
    kelv_popup_geometry g;
    g.set_name("P");
    g.x = 5;
    TConfig::SetPopupGeometry(g);
    fx.events.clear();

    TConfig::reset_to_defaults();
    EXPECT_EQ(TConfig::GetCurrentTheme(), 1);
    EXPECT_EQ(TConfig::GetCurrentBackgroundTheme(), 2);
    EXPECT_EQ(TConfig::GetThemeBgSetting(), 3);
    EXPECT_EQ(TConfig::GetCompactMode(), 0);
    EXPECT_EQ(TConfig::GetAutomapSize(), 11);
    // The reset leaves pop-up places alone: the x of 5 stored above survives it.
    EXPECT_EQ(TConfig::GetPopupGeometry("P").x, 5);
    // Blue buttons, red background, Maze2.
    EXPECT_TRUE(fx.has("check 51 on")) << fx.joined();
    EXPECT_TRUE(fx.has("check 36 on")) << fx.joined();
    EXPECT_TRUE(fx.has("check 57 on")) << fx.joined();
    EXPECT_TRUE(fx.has("theme 0"));
    EXPECT_TRUE(fx.has("check 33 off"));
    EXPECT_TRUE(fx.has("check 61 on"));
    EXPECT_TRUE(fx.has("colors 0"));
    EXPECT_TRUE(fx.has("map size 11"));
    // The text font request comes last of all the reset's requests, after the theme, colour and
    // map-size requests.
    EXPECT_EQ(fx.events.back(), "text font");
}

TEST_F(config_accessors, a_login_applies_the_characters_record)
{
    // The character's record is read from char_configs/<name>.cfg under the test's configuration
    // directory, so the directory is created before the file is written.
    ASSERT_EQ(mkdir(cfg("char_configs").c_str(), 0700), 0);
    config_test::write_file(cfg("char_configs/Zed.cfg"),
                            "<single_config>\n  <name>Zed</name>\n  <font_colors_setting>2</font_colors_setting>\n"
                            "  <current_layout>0</current_layout>\n  <compact_mode>1</compact_mode>\n"
                            "  <current_theme>70</current_theme>\n  <automap_size>20</automap_size>\n"
                            "</single_config>\n");
    start_with_record();
    // Playing, so the login also asks for the status display and the status bar to be shown.
    fx.playing = 1;
    // Switching to Zed loads its file and applies every option from it. The compact_mode of 1 from
    // the file is now the current value.
    TConfig::select_character("Zed");
    EXPECT_EQ(TConfig::GetCompactMode(), 1);
    for (const char* e : {"check 50 on", "check 7 on", "check 33 on", "check 62 on", "colors 2", "map size 20",
                          "status display 1", "status bar 1", "relayout", "mark", "text font", "button font"})
        EXPECT_TRUE(fx.has(e)) << e << " in " << fx.joined();
    // The button font request is the last thing a login asks for, after the text font request.
    EXPECT_EQ(fx.events.back(), "button font");
}

TEST_F(config_accessors, popup_geometry_by_name)
{
    start_with_record();
    // A name never stored still gives a filled-in entry: that name, at 48,48, with size 0 and no
    // link to a next entry.
    kelv_popup_geometry none = TConfig::GetPopupGeometry("never stored");
    EXPECT_STREQ(none.name, "never stored");
    EXPECT_EQ(none.x, 48);
    EXPECT_EQ(none.y, 48);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_EQ(none.next, nullptr);

    kelv_popup_geometry g;
    g.set_name("who");
    g.x = 10;
    g.rows = 7;
    TConfig::SetPopupGeometry(g);
    g.x = 11;
    // Storing under a name that already has an entry replaces that entry rather than adding a
    // second one, as the count of 1 shows.
    TConfig::SetPopupGeometry(g);
    EXPECT_EQ(TConfig::get_current()->popup_count(), 1);
    kelv_popup_geometry back = TConfig::GetPopupGeometry("who");
    EXPECT_EQ(back.x, 11);
    // rows from the first store survives, because the second store passed the same struct with
    // only x changed.
    EXPECT_EQ(back.rows, 7);

    // Names are cut to 99 characters on both sides.
    std::string long_name(150, 'n');
    g.set_name(long_name.c_str());
    g.x = 3;
    TConfig::SetPopupGeometry(g);
    // The lookup uses the full 150-character name. It still finds the entry because the lookup
    // name is cut the same way.
    kelv_popup_geometry cut = TConfig::GetPopupGeometry(long_name.c_str());
    EXPECT_EQ(std::string(cut.name), long_name.substr(0, 99));
    EXPECT_EQ(cut.x, 3);
    // Pop-up places are stored without asking the windows for anything.
    EXPECT_TRUE(fx.events.empty());
}

}  // namespace

namespace
{

// The sound switch against the real sound library. The sound library reads ALSA's
// configuration (the test HOME's .asoundrc) once per process, so each case runs
// in a fresh process of its own.
class config_real_sound : public config_test::fresh_store
{
protected:
    void SetUp() override
    {
        // The "threadsafe" style starts the test binary anew for each EXPECT_EXIT, so ALSA reads
        // the .asoundrc that the case has just written.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        config_test::fresh_store::SetUp();
    }
};

void sound_on_and_off_on_a_file_device()
{
    // An ALSA default device that writes raw frames to out.raw in the test HOME through a null
    // slave, so a start can succeed with no sound hardware.
    config_test::write_file(config_test::home_dir() + "/.asoundrc",
                            "pcm.!default { type file slave.pcm \"null\" file \"" + config_test::home_dir() +
                                "/out.raw\" format \"raw\" }\n");
    // As after a start-up that found no sound: stored off, nothing running.
    TConfig::get()->system_audio = 0;
    config_test::log_watch log;
    TConfig::SetSystemAudio(1);
    // Read back straight after the start: the setting stays at 1 only if the library really opened
    // the device.
    bool started = TConfig::GetSystemAudio() == 1;
    TConfig::SetSystemAudio(0);
    // Success needs a real start, a real stop that left the setting at 0, and no stop error in the
    // log.
    bool ok = started && TConfig::GetSystemAudio() == 0 && !log.has("Error in stop_audio()");
    if (!ok)
        fprintf(stderr, "started %d\n--- log ---\n%s\n", started, log.text().c_str());
    // _exit ends the child at once with the verdict as its exit code, which the EXPECT_EXIT in the
    // parent compares with 0.
    _exit(ok ? 0 : 1);
}

void failed_start_without_stop()
{
    // Points both the default device and the default control at hardware card 42; this case relies
    // on the start failing there.
    config_test::write_file(config_test::home_dir() + "/.asoundrc",
                            "pcm.!default { type hw card 42 }\nctl.!default { type hw card 42 }\n");
    // Starts from off, so the SetSystemAudio(1) below tries a start.
    TConfig::get()->system_audio = 0;
    config_test::log_watch log;
    TConfig::SetSystemAudio(1);
    // The failed start must leave the setting at 0 and log that sound is being disabled.
    bool ok = TConfig::GetSystemAudio() == 0 &&
              log.has("TConfig::SetSystemAudio() - unable to start audio.  Disabling.");
    // The start-up path: sound is wanted, its start failed elsewhere, and the
    // setting is switched off.
    TConfig::get()->system_audio = 1;
    TConfig::SetSystemAudio(0);
    // Switching off after a start that never succeeded must not try a stop, so no stop error may
    // appear in the log.
    ok = ok && TConfig::GetSystemAudio() == 0 && !log.has("Error in stop_audio(), audio not enabled.");
    if (!ok)
        fprintf(stderr, "--- log ---\n%s\n", log.text().c_str());
    _exit(ok ? 0 : 1);
}

TEST_F(config_real_sound, sound_goes_on_and_off_on_a_file_device)
{
    // The empty pattern accepts any stderr output; only the exit code decides the result.
    EXPECT_EXIT(sound_on_and_off_on_a_file_device(), ::testing::ExitedWithCode(0), "");
}

TEST_F(config_real_sound, a_failed_start_switches_sound_off_without_stopping_it)
{
    EXPECT_EXIT(failed_start_without_stop(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
