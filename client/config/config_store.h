// The configuration store: every character's options, the current character, the
// installation-wide settings and the system configuration file "morvane.cfg".
#pragma once

#include <vector>

#include "client/config/char_config.h"

class kelv_xml_reader;
class kelv_xml_writer;
class kelv_text_buffer;
class kelv_bitmap_font;
class wxConfigBase;

// What the store asks of the windows when an option changes. The main frame
// installs its own implementation with TConfig::set_effects once it exists;
// until then (start-up, tests) these do nothing and the store only keeps values.
class kelv_config_effects
{
public:
    virtual ~kelv_config_effects() {}

    // Login state 2.
    virtual int is_playing() { return 0; }
    // Menu bar check mark of item id; a missing menu bar or item is skipped.
    virtual void check_menu_item(int id, int on) { (void)id; (void)on; }
    // Mark the client status line for sending.
    virtual void mark_client_status() {}
    // do_layout, then repaint the whole main frame erasing its background.
    virtual void layout_and_repaint() {}
    // Automap and group display placement, background, do_layout, repaint.
    virtual void relayout_all() {}
    // Repaint the whole main frame without a new layout.
    virtual void repaint() {}
    virtual void text_font_changed() {}
    virtual void button_font_changed() {}
    virtual void theme_changed(int repaint_background) { (void)repaint_background; }
    virtual void show_status_bar(int on) { (void)on; }
    virtual void show_sky_display(int on) { (void)on; }
    // Status display bar flags: which is one of the status_flag_ values.
    enum { status_flag_exp, status_flag_hp, status_flag_enemy };
    virtual void set_status_display_flag(int which, int on) { (void)which; (void)on; }
    virtual void show_status_display(int on) { (void)on; }
    // Show or hide the main output window's scroll bar, follow the end of the
    // text and recompute the window's inner size.
    virtual void show_main_scrollbar(int on) { (void)on; }
    virtual void hide_group_display() {}
    virtual void set_channel_window_visible(int on) { (void)on; }
    virtual void set_automap_cell_size(int size) { (void)size; }
    // Enable the map-size items by automap_display, and set the automap items.
    virtual void update_map_menu() {}
    // Choose the ANSI colour scheme of the text displays (0 default, 1 bright,
    // 2 ZMud-style, 3 GMud-style).
    virtual void select_font_colors(int setting) { (void)setting; }
};

// Sound output switch: the store starts and stops audio through these, so that
// the store does not depend on how the sound library is brought up.
struct kelv_config_audio_hooks
{
    int (*start_audio)();   // 1 when audio now runs
    void (*stop_audio)();
};

// The program's fonts as the store meets them: a new record starts from the fonts as
// they stand, and making a record current sets the fonts. The fonts need the toolkit,
// so the store reaches them only through these; a program that has the fonts installs
// them where it starts (kelv_install_config_font_hooks, client/config_toolkit/). Without
// them a record keeps its font values only.
struct kelv_config_font_hooks
{
    void (*take_current_fonts)(kelv_char_config& record);
    void (*apply_font)();
};

// Menu item ids that the accessors check.
enum
{
    menu_layout_embedded = 7,
    menu_layout_left_top = 8,
    menu_layout_left_bottom = 9,
    menu_popup_display = 10,
    menu_hint_buttons = 11,
    menu_direction_buttons = 12,
    menu_fkey_buttons = 13,
    menu_status_bar = 14,
    menu_sky_bar = 15,
    menu_hpbar = 16,
    menu_exp_display = 17,
    menu_enemy_hpbar = 18,
    menu_group_off = 19,
    menu_group_horizontal = 20,
    menu_group_vertical = 21,
    menu_group_inverted_bars = 22,
    menu_channel_window = 23,
    menu_channel_dupe = 24,
    menu_colorflash = 25,
    menu_cmd_pushthrough = 26,
    menu_cmd_separator = 27,
    menu_local_echo = 28,
    menu_keypad_walking = 29,
    menu_mw_scrollbar = 30,
    menu_locking_scrollback = 31,
    menu_url_hotlinking = 32,
    menu_compact_mode = 33,
    menu_system_audio = 34,
    menu_font_colors_default = 61,
    menu_font_colors_zmud = 62,
    menu_font_colors_gmud = 63,
    menu_font_colors_bright = 64,
    menu_automap_display = 69,
    menu_automap_docked = 70
};

class TConfig
{
public:
    static TConfig* get();

    // Records.
    static kelv_char_config* add(const kelv_char_config& record);
    static kelv_char_config* find_config(const char* name);
    static kelv_char_config* get_or_load(const char* name);
    static kelv_char_config* create_new_config(const char* name, kelv_char_config* old);
    static void setup_default_config(const char* name);
    static void select_character(const char* name);
    static kelv_char_config* get_current();
    // Drops every record and the system values, as at process start; for tests
    // that start over within one process.
    static void forget_all();

    // Files. The save functions return 1 when every file was written.
    static int load_system_config_file();
    static int save();
    static int save_system_config_file();
    static int write_system_config_list(kelv_xml_writer& w);
    static int save_char_config(const kelv_char_config& record);
    static void write_single_config(const kelv_char_config& record, kelv_xml_writer& w);
    static void read_single_config(kelv_char_config& record, kelv_xml_reader& r);
    static void load_xml_single_system_config(kelv_xml_reader& r, const char* expected_name);
    // Reads one per-character file (the "char_configs" one, else the old
    // location) into the store; used by get_or_load.
    static void load_char_config_file(const char* name);

    // Hooks to the windows and to the sound library.
    static void set_effects(kelv_config_effects* e);
    static kelv_config_effects& effects();
    static void set_audio_hooks(const kelv_config_audio_hooks& hooks);
    static void set_font_hooks(const kelv_config_font_hooks& hooks);
    static const kelv_config_font_hooks& font_hooks();

    // Options of the current record: getters answer 0 without one, setters do
    // nothing without one.
    static int GetKeypadWalking();
    static void SetKeypadWalking(int v);
    static int GetUrlHotlinking();
    static void SetUrlHotlinking(int v);
    static int GetCompactMode();
    static void SetCompactMode(int v);
    static int GetCmdPushthrough();
    static void SetCmdPushthrough(int v);
    static int GetLocalEcho();
    static void SetLocalEcho(int v);
    static int GetCmdSeparator();
    static void SetCmdSeparator(int v);
    static int GetButtonTooltips();
    static void SetButtonTooltips(int v);
    static int GetDirectionButtonEnable();
    static void SetDirectionButtonEnable(int v);
    static int GetHintButtonEnable();
    static void SetHintButtonEnable(int v);
    static int GetFkeyButtonDisplay();
    static void SetFkeyButtonDisplay(int v);
    static int GetStatusBar();
    static void SetStatusBar(int v);
    static int GetSkyBar();
    static void SetSkyBar(int v);
    static int GetExpDisplay();
    static void SetExpDisplay(int v);
    static int GetHpbarEnable();
    static void SetHpbarEnable(int v);
    static int GetEnemyHpbarEnable();
    static void SetEnemyHpbarEnable(int v);
    static int GetPopupDisplay();
    static void SetPopupDisplay(int v);
    static int GetMwScrollbarEnable();
    static void SetMwScrollbarEnable(int v);
    static int GetLockingScrollbackEnable();
    static void SetLockingScrollbackEnable(int v);
    static int GetGroupStatusDisplay();
    static void SetGroupStatusDisplay(int v);
    static int GetGroupStatusInvertedBars();
    static void SetGroupStatusInvertedBars(int v);
    static int GetCurrentLayout();
    static void SetCurrentLayout(int v);
    static int GetCurrentTheme();
    static void SetCurrentTheme(int v);
    static int GetCurrentBackgroundTheme();
    static void SetCurrentBackgroundTheme(int v);
    static int GetFontColorsSetting();
    static void SetFontColorsSetting(int v);
    static int GetThemeBgSetting();
    static void SetThemeBgSetting(int v);
    static int GetAutomapDocked();
    static void SetAutomapDocked(int v);
    static int GetAutomapDisplay();
    static void SetAutomapDisplay(int v);
    static int GetAutomapSize();
    static void SetAutomapSize(int v);
    static int GetInputHeight();
    static void SetInputHeight(int v);
    static int GetChannelWindowEnable();
    static void SetChannelWindowEnable(int v);
    static int GetChannelWindowHeight();
    static void SetChannelWindowHeight(int v);
    static int GetChannelWindowDupe();
    static void SetChannelWindowDupe(int v);
    static int GetColorflashEnable();
    static void SetColorflashEnable(int v);

    static int GetSystemAudio();
    static void SetSystemAudio(int on);

    // Fonts. These and the import below need the toolkit: they are defined in
    // client/config_toolkit/, and only a program that links it can call them.
    static void apply_font();
    static void StoreTextFont(const kelv_bitmap_font& f);
    static void StoreButtonFont(const kelv_bitmap_font& f);
    static const char* GetFontDescription();
    static const char* GetButtonFontDescription();
    static int GetFontSize();
    static int GetButtonFontSize();

    // Menus and windows after a login or a reset.
    static void sync_theme_menu();
    static void sync_menu();
    static void reset_to_defaults();

    // Pop-up window geometry by name.
    static kelv_popup_geometry GetPopupGeometry(const char* name);
    static void SetPopupGeometry(const kelv_popup_geometry& g);

    // Settings of older releases kept in the toolkit's configuration store: the
    // record with the prefix pf%03d of n, and the system values with record 1. What
    // is read is deleted from the old store.
    static void migrate_old_config(wxConfigBase& cfg, int n);
    static void migrate_old_store(wxConfigBase& cfg);

    // Menu items of the colour theme codes (0 for a code without one).
    static int button_theme_menu_item(int code);
    static int background_theme_menu_item(int code);
    static int background_style_menu_item(int setting);

    std::vector<kelv_char_config*> configs;
    kelv_char_config* current;
    int system_audio;

private:
    TConfig();
    kelv_config_effects* effects_hook;
    kelv_config_audio_hooks audio;
};

// Program-wide values carried in the system configuration file.
enum { client_uuid_length = 32, vote_menu_slot_count = 16 };
struct kelv_vote_menu_slot
{
    char* name;
    char* url;
};
extern char client_uuid[client_uuid_length + 2];
extern int uuid_create_time;
extern int last_voting_time;
extern int last_voting_reminder_time;
extern int voting_reminders;
extern kelv_vote_menu_slot vote_menu_slots[vote_menu_slot_count];

// Start-up entry: reads "morvane.cfg" and makes a record current.
void load_system_config();
// Reads the children of "system_config_list"; the current character's name is
// returned through curr_config.
void load_xml_system_config(kelv_xml_reader& r, kelv_text_buffer& curr_config);
void create_default_uuid();
// The server's identifier; 1 when it was taken.
int set_uuid(const char* id);
// An identifier the client can send: 1 to 32 letters, digits, '-' or '_'.
int uuid_is_acceptable(const char* id);
