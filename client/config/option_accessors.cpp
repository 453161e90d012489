// Reading and changing the options of the current character, and bringing the
// menus and windows into line with them.
#include <cstring>

#include "client/config/config_store.h"
#include "core/debug_log.h"
#include "sound/audio_output.h"

namespace
{
// Answers null while no record is current, which is why every getter and setter below tests the
// result before touching a field.
kelv_char_config* cur()
{
    return TConfig::get()->current;
}

// Until the main frame installs its own effects, this returns the do-nothing effects, so the
// setters still store values in start-up and tests.
kelv_config_effects& fx()
{
    return TConfig::effects();
}

void check(int id, int on)
{
    // Normalises any nonzero value to 1 before it reaches the menu bar, so a stored 5 still shows
    // as a plain check mark.
    fx().check_menu_item(id, on ? 1 : 0);
}

// The status display is shown while playing when any of its bars is on.
void update_status_display(const kelv_char_config* c)
{
    // Outside login state 2 the status display is left as it stands; sync_menu shows it again with
    // the same rule once playing.
    if (fx().is_playing())
        fx().show_status_display(c->exp_display || c->hpbar_enable || c->enemy_hpbar_enable);
}

void check_layout_item(int layout)
{
    // Layout 0, 1 and 2 check their radio items; any other layout value is stored by the caller
    // but leaves the menu marks untouched.
    if (layout == 1)
        check(menu_layout_left_top, 1);
    else if (layout == 2)
        check(menu_layout_left_bottom, 1);
    else if (layout == 0)
        check(menu_layout_embedded, 1);
}

void check_group_item(int setting)
{
    // Setting 1 is the vertical item and 2 the horizontal one, not the order of the menu ids;
    // values outside 0 to 2 check nothing.
    if (setting == 1)
        check(menu_group_vertical, 1);
    else if (setting == 2)
        check(menu_group_horizontal, 1);
    else if (setting == 0)
        check(menu_group_off, 1);
}

void check_font_colors_item(int setting)
{
    // Ordered by setting number as select_font_colors reads it (0 default, 1 bright, 2 ZMud-style,
    // 3 GMud-style), so setting 1 checks menu_font_colors_bright even though its id is the
    // highest.
    static const int items[] = {menu_font_colors_default, menu_font_colors_bright, menu_font_colors_zmud,
                                menu_font_colors_gmud};
    // The range test keeps the array index inside its four entries; a setting of 4 or -1 checks no
    // item.
    if (setting >= 0 && setting <= 3)
        check(items[setting], 1);
}

// One row per theme code: the button-theme menu item and the background-theme menu item that show
// that code.
struct theme_items
{
    int code;
    int button_item;
    int background_item;
};
// The codes are not in order and are searched linearly, so a row can go anywhere; each code should
// appear once, because only the first match is used.
const theme_items theme_table[] = {
    {2, 45, 36}, {40, 46, 37}, {0, 47, 38}, {50, 48, 39}, {60, 49, 40},
    {70, 50, 41}, {1, 51, 42}, {80, 52, 43}, {90, 53, 44},
};

// Sound switches through the sound library unless something else was installed.
int default_start_audio()
{
    // Installed audio hooks replace this; SetSystemAudio falls back to it only when the hook's
    // start pointer is null.
    return start_audio();
}
// Only audio that runs is stopped: switching the setting off after a start that
// failed (here or in the main frame's start-up) has nothing to stop.
void default_stop_audio()
{
    if (audio_enabled.load())
        stop_audio();
}
}  // namespace

int TConfig::button_theme_menu_item(int code)
{
    // Example: code 40 matches the second row and gives 46; code 3 is in no row and gives 0.
    for (const theme_items& t : theme_table)
        if (t.code == code)
            return t.button_item;
    // 0 means no item; every caller tests for it and then sets no check mark.
    return 0;
}

int TConfig::background_theme_menu_item(int code)
{
    // Same search as button_theme_menu_item but returns the background column, so code 40 gives
    // 37.
    for (const theme_items& t : theme_table)
        if (t.code == code)
            return t.background_item;
    return 0;
}

int TConfig::background_style_menu_item(int setting)
{
    // Indexed by setting, so setting 4 gives 59 and setting 5 gives 58.
    static const int items[] = {54, 55, 56, 57, 59, 58};
    // Guards the six-entry array; a stored setting of 6 maps to 0 and no item is checked.
    if (setting < 0 || setting > 5)
        return 0;
    return items[setting];
}

// ---------------------------------------------------------------------------
// Getters

#define KELV_OPTION_GETTER(accessor, field) \
    int TConfig::Get##accessor()            \
    {                                       \
        kelv_char_config* c = cur();        \
        return c ? c->field : 0;            \
    }

// Each expansion returns the field of the current record, or 0 with no record, so a caller cannot
// tell "no record" from a stored 0.
KELV_OPTION_GETTER(KeypadWalking, keypad_walking)
KELV_OPTION_GETTER(UrlHotlinking, url_hotlinking)
KELV_OPTION_GETTER(CompactMode, compact_mode)
KELV_OPTION_GETTER(CmdPushthrough, cmd_pushthrough)
KELV_OPTION_GETTER(LocalEcho, local_echo)
KELV_OPTION_GETTER(CmdSeparator, cmd_separator)
KELV_OPTION_GETTER(ButtonTooltips, button_tooltips)
KELV_OPTION_GETTER(DirectionButtonEnable, direction_button_enable)
KELV_OPTION_GETTER(HintButtonEnable, hint_button_enable)
KELV_OPTION_GETTER(FkeyButtonDisplay, fkey_button_display)
KELV_OPTION_GETTER(StatusBar, status_bar)
KELV_OPTION_GETTER(SkyBar, sky_bar)
KELV_OPTION_GETTER(ExpDisplay, exp_display)
KELV_OPTION_GETTER(HpbarEnable, hpbar_enable)
KELV_OPTION_GETTER(EnemyHpbarEnable, enemy_hpbar_enable)
KELV_OPTION_GETTER(PopupDisplay, popup_display)
KELV_OPTION_GETTER(MwScrollbarEnable, mw_scrollbar_enable)
KELV_OPTION_GETTER(LockingScrollbackEnable, locking_scrollback_enable)
KELV_OPTION_GETTER(GroupStatusDisplay, group_status_display)
KELV_OPTION_GETTER(GroupStatusInvertedBars, group_status_inverted_bars)
KELV_OPTION_GETTER(CurrentLayout, current_layout)
KELV_OPTION_GETTER(CurrentTheme, current_theme)
KELV_OPTION_GETTER(CurrentBackgroundTheme, current_background_theme)
KELV_OPTION_GETTER(FontColorsSetting, font_colors_setting)
KELV_OPTION_GETTER(ThemeBgSetting, theme_bg_setting)
KELV_OPTION_GETTER(AutomapDocked, automap_docked)
KELV_OPTION_GETTER(AutomapDisplay, automap_display)
KELV_OPTION_GETTER(AutomapSize, automap_size)
KELV_OPTION_GETTER(InputHeight, input_height)
KELV_OPTION_GETTER(ChannelWindowEnable, channel_window_enable)
KELV_OPTION_GETTER(ChannelWindowHeight, channel_window_height)
KELV_OPTION_GETTER(ChannelWindowDupe, channel_window_dupe)
KELV_OPTION_GETTER(ColorflashEnable, colorflash_enable)

#undef KELV_OPTION_GETTER

// ---------------------------------------------------------------------------
// Setters that store and set their check mark (and maybe mark the status line).

void TConfig::SetKeypadWalking(int v)
{
    if (kelv_char_config* c = cur())
    {
        // These setters store without comparing, so writing an unchanged value still sets the
        // check mark; reset_to_defaults relies on that.
        c->keypad_walking = v;
        check(menu_keypad_walking, v);
    }
}

void TConfig::SetUrlHotlinking(int v)
{
    if (kelv_char_config* c = cur())
    {
        c->url_hotlinking = v;
        check(menu_url_hotlinking, v);
    }
}

void TConfig::SetCompactMode(int v)
{
    if (kelv_char_config* c = cur())
    {
        c->compact_mode = v;
        check(menu_compact_mode, v);
        // Compact mode changes how text is laid out, so the text windows are told as if their font
        // had changed.
        fx().text_font_changed();
    }
}

void TConfig::SetCmdPushthrough(int v)
{
    if (kelv_char_config* c = cur())
    {
        c->cmd_pushthrough = v;
        check(menu_cmd_pushthrough, v);
    }
}

void TConfig::SetLocalEcho(int v)
{
    if (kelv_char_config* c = cur())
    {
        c->local_echo = v;
        check(menu_local_echo, v);
    }
}

void TConfig::SetCmdSeparator(int v)
{
    if (kelv_char_config* c = cur())
    {
        c->cmd_separator = v;
        check(menu_cmd_separator, v);
        // The command separator is part of the client status line, so that line is marked for
        // sending.
        fx().mark_client_status();
    }
}

void TConfig::SetButtonTooltips(int v)
{
    // Stored only: no menu item or window follows this value here.
    if (kelv_char_config* c = cur())
        c->button_tooltips = v;
}

void TConfig::SetLockingScrollbackEnable(int v)
{
    if (kelv_char_config* c = cur())
    {
        c->locking_scrollback_enable = v;
        check(menu_locking_scrollback, v);
    }
}

void TConfig::SetGroupStatusInvertedBars(int v)
{
    if (kelv_char_config* c = cur())
    {
        c->group_status_inverted_bars = v;
        check(menu_group_inverted_bars, v);
    }
}

void TConfig::SetColorflashEnable(int v)
{
    if (kelv_char_config* c = cur())
    {
        c->colorflash_enable = v;
        check(menu_colorflash, v);
        fx().mark_client_status();
    }
}

// ---------------------------------------------------------------------------
// Setters that only store (and maybe mark the status line).

void TConfig::SetFontColorsSetting(int v)
{
    if (kelv_char_config* c = cur())
    {
        c->font_colors_setting = v;
        // No check mark here: the colour scheme marks are set by check_font_colors_item in
        // sync_menu, and this does not call select_font_colors either.
        fx().mark_client_status();
    }
}

void TConfig::SetAutomapDocked(int v)
{
    if (kelv_char_config* c = cur())
    {
        c->automap_docked = v;
        fx().mark_client_status();
    }
}

void TConfig::SetAutomapDisplay(int v)
{
    if (kelv_char_config* c = cur())
    {
        c->automap_display = v;
        fx().mark_client_status();
    }
}

void TConfig::SetAutomapSize(int v)
{
    // The cell size reaches the automap only through set_automap_cell_size in sync_menu.
    if (kelv_char_config* c = cur())
        c->automap_size = v;
}

void TConfig::SetInputHeight(int v)
{
    // Stored only; the input height is not laid out again here.
    if (kelv_char_config* c = cur())
        c->input_height = v;
}

void TConfig::SetChannelWindowHeight(int v)
{
    if (kelv_char_config* c = cur())
        c->channel_window_height = v;
}

void TConfig::SetChannelWindowDupe(int v)
{
    if (kelv_char_config* c = cur())
    {
        c->channel_window_dupe = v;
        fx().mark_client_status();
    }
}

// ---------------------------------------------------------------------------
// Setters that compare first and change windows and layout.

// A window toggle: stores, checks, lays out and marks; nothing when unchanged.
#define KELV_LAYOUT_TOGGLE(accessor, field, item)    \
    void TConfig::Set##accessor(int v)               \
    {                                                \
        kelv_char_config* c = cur();                 \
        if (!c || c->field == v)                     \
            return;                                  \
        c->field = v;                                \
        check(item, v);                              \
        fx().layout_and_repaint();                   \
        fx().mark_client_status();                   \
    }

// The equality test in the macro means a repeated call with the same value costs no layout or
// repaint.
KELV_LAYOUT_TOGGLE(DirectionButtonEnable, direction_button_enable, menu_direction_buttons)
KELV_LAYOUT_TOGGLE(HintButtonEnable, hint_button_enable, menu_hint_buttons)
KELV_LAYOUT_TOGGLE(FkeyButtonDisplay, fkey_button_display, menu_fkey_buttons)
KELV_LAYOUT_TOGGLE(PopupDisplay, popup_display, menu_popup_display)

#undef KELV_LAYOUT_TOGGLE

void TConfig::SetStatusBar(int v)
{
    kelv_char_config* c = cur();
    // Unchanged values return early, so the layout and status line are only touched on a real
    // change.
    if (!c || c->status_bar == v)
        return;
    c->status_bar = v;
    check(menu_status_bar, v);
    // The bar is shown or hidden only while playing, but the layout still runs so the frame's
    // space is recomputed either way.
    if (fx().is_playing())
        fx().show_status_bar(v);
    fx().layout_and_repaint();
    fx().mark_client_status();
}

void TConfig::SetSkyBar(int v)
{
    kelv_char_config* c = cur();
    if (!c || c->sky_bar == v)
        return;
    c->sky_bar = v;
    check(menu_sky_bar, v);
    if (fx().is_playing())
        fx().show_sky_display(v);
    fx().layout_and_repaint();
    fx().mark_client_status();
}

void TConfig::SetExpDisplay(int v)
{
    kelv_char_config* c = cur();
    if (!c || c->exp_display == v)
        return;
    c->exp_display = v;
    check(menu_exp_display, v);
    // The display's own flag follows the option even when not playing; only showing the whole
    // display waits for login state 2.
    fx().set_status_display_flag(kelv_config_effects::status_flag_exp, v);
    // Example: turning exp off while hp is still on keeps the status display shown; it hides only
    // when all three bars are off.
    update_status_display(c);
    fx().layout_and_repaint();
    fx().mark_client_status();
}

void TConfig::SetHpbarEnable(int v)
{
    kelv_char_config* c = cur();
    if (!c || c->hpbar_enable == v)
        return;
    c->hpbar_enable = v;
    check(menu_hpbar, v);
    fx().set_status_display_flag(kelv_config_effects::status_flag_hp, v);
    update_status_display(c);
    fx().layout_and_repaint();
    fx().mark_client_status();
}

void TConfig::SetEnemyHpbarEnable(int v)
{
    kelv_char_config* c = cur();
    if (!c || c->enemy_hpbar_enable == v)
        return;
    c->enemy_hpbar_enable = v;
    fx().set_status_display_flag(kelv_config_effects::status_flag_enemy, v);
    check(menu_enemy_hpbar, v);
    update_status_display(c);
    fx().layout_and_repaint();
    fx().mark_client_status();
}

void TConfig::SetMwScrollbarEnable(int v)
{
    kelv_char_config* c = cur();
    if (!c || c->mw_scrollbar_enable == v)
        return;
    c->mw_scrollbar_enable = v;
    check(menu_mw_scrollbar, v);
    // Shows or hides the scroll bar and recomputes the window's inner size, so only a repaint
    // follows, with no new layout and no status line mark.
    fx().show_main_scrollbar(v);
    fx().repaint();
}

void TConfig::SetGroupStatusDisplay(int v)
{
    kelv_char_config* c = cur();
    if (!c || c->group_status_display == v)
        return;
    c->group_status_display = v;
    check_group_item(v);
    // Only the off setting hides the group display; setting 1 or 2 relies on the layout that
    // follows to place it.
    if (v == 0)
        fx().hide_group_display();
    fx().layout_and_repaint();
    fx().mark_client_status();
}

void TConfig::SetCurrentLayout(int v)
{
    kelv_char_config* c = cur();
    if (!c || c->current_layout == v)
        return;
    c->current_layout = v;
    check_layout_item(v);
    // A layout change moves the automap and group display as well, so this uses the full relayout
    // rather than layout_and_repaint.
    fx().relayout_all();
    fx().mark_client_status();
}

void TConfig::SetCurrentTheme(int v)
{
    kelv_char_config* c = cur();
    if (!c || c->current_theme == v)
        return;
    c->current_theme = v;
    // A code outside theme_table is still stored and repainted, but no menu item is checked.
    if (int item = button_theme_menu_item(v))
        check(item, 1);
    // Button themes repaint without erasing the background; both background setters below pass 1
    // so the background is redrawn.
    fx().theme_changed(0);
    fx().mark_client_status();
}

void TConfig::SetCurrentBackgroundTheme(int v)
{
    kelv_char_config* c = cur();
    if (!c || c->current_background_theme == v)
        return;
    c->current_background_theme = v;
    if (int item = background_theme_menu_item(v))
        check(item, 1);
    fx().theme_changed(1);
    fx().mark_client_status();
}

void TConfig::SetThemeBgSetting(int v)
{
    kelv_char_config* c = cur();
    if (!c || c->theme_bg_setting == v)
        return;
    c->theme_bg_setting = v;
    if (int item = background_style_menu_item(v))
        check(item, 1);
    fx().theme_changed(1);
    fx().mark_client_status();
}

void TConfig::SetChannelWindowEnable(int v)
{
    kelv_char_config* c = cur();
    if (!c || c->channel_window_enable == v)
        return;
    c->channel_window_enable = v;
    // The channel window menu mark is not set here; sync_menu sets it from the record.
    fx().set_channel_window_visible(v);
    fx().layout_and_repaint();
    fx().mark_client_status();
}

// ---------------------------------------------------------------------------
// System sound

int TConfig::GetSystemAudio()
{
    // Unlike the options above, system audio lives on the store itself and so survives having no
    // current record.
    return get()->system_audio;
}

void TConfig::SetSystemAudio(int on)
{
    TConfig* c = get();
    // Unchanged requests return before any hook runs, so audio is never started twice by this
    // path.
    if (on == c->system_audio)
        return;
    c->system_audio = on;
    // The status line is marked before starting, so it is marked even when the start below fails
    // and the value goes back to 0.
    fx().mark_client_status();
    // Each pointer falls back separately: a hook set with only start_audio still stops through
    // default_stop_audio.
    int (*start)() = c->audio.start_audio ? c->audio.start_audio : default_start_audio;
    void (*stop)() = c->audio.stop_audio ? c->audio.stop_audio : default_stop_audio;
    if (on)
    {
        // Example: on=1 and start returns 0, so system_audio becomes 0 and the check mark below
        // shows off; a later call with 1 differs from the stored 0 and tries again.
        if (!start())
        {
            // The message is written only when the debug level is above 0; the value reverts
            // either way.
            if (kelv_debug_level > 0)
                kelv_client_debug_printf("TConfig::SetSystemAudio() - unable to start audio.  Disabling.\n");
            // Audio never started, so there is nothing to stop: only the setting
            // goes back to off.
            c->system_audio = 0;
        }
    }
    else
        stop();
    // Uses the stored value, not on, so the menu shows off after a failed start.
    check(menu_system_audio, c->system_audio);
}

// ---------------------------------------------------------------------------
// Menus and windows after a login or a reset

void TConfig::sync_theme_menu()
{
    kelv_char_config* c = cur();
    if (!c)
        return;
    // Each of the three theme marks is set only when its value maps to an item; theme_changed(0)
    // then repaints without erasing the background.
    if (int item = button_theme_menu_item(c->current_theme))
        check(item, 1);
    if (int item = background_theme_menu_item(c->current_background_theme))
        check(item, 1);
    if (int item = background_style_menu_item(c->theme_bg_setting))
        check(item, 1);
    fx().theme_changed(0);
    fx().mark_client_status();
}

void TConfig::sync_menu()
{
    kelv_char_config* c = cur();
    if (!c)
        return;
    // Sets every mark from the record whatever the menu showed before, as needed after a login or
    // a character switch.
    check_layout_item(c->current_layout);
    check_group_item(c->group_status_display);

    check(menu_status_bar, c->status_bar);
    check(menu_sky_bar, c->sky_bar);
    check(menu_hpbar, c->hpbar_enable);
    check(menu_enemy_hpbar, c->enemy_hpbar_enable);
    check(menu_exp_display, c->exp_display);

    // The status bar and status display are only shown while playing; before login their check
    // marks are still set.
    if (fx().is_playing())
    {
        fx().show_status_display(c->exp_display || c->hpbar_enable || c->enemy_hpbar_enable);
        fx().show_status_bar(c->status_bar);
    }

    check(menu_colorflash, c->colorflash_enable);
    check(menu_channel_window, c->channel_window_enable);
    check(menu_channel_dupe, c->channel_window_dupe);
    // The channel window's visibility is applied here outside the playing test, unlike the status
    // bar.
    fx().set_channel_window_visible(c->channel_window_enable);

    check(menu_popup_display, c->popup_display);
    check(menu_fkey_buttons, c->fkey_button_display);
    check(menu_direction_buttons, c->direction_button_enable);
    check(menu_hint_buttons, c->hint_button_enable);
    check(menu_mw_scrollbar, c->mw_scrollbar_enable);
    check(menu_compact_mode, c->compact_mode);
    check(menu_automap_display, c->automap_display);
    check(menu_automap_docked, c->automap_docked);
    check(menu_group_inverted_bars, c->group_status_inverted_bars);
    check(menu_cmd_pushthrough, c->cmd_pushthrough);
    check(menu_cmd_separator, c->cmd_separator);
    check(menu_local_echo, c->local_echo);
    check(menu_keypad_walking, c->keypad_walking);
    check(menu_locking_scrollback, c->locking_scrollback_enable);
    check(menu_url_hotlinking, c->url_hotlinking);

    // The text displays take the record's colour scheme too, not only the one
    // chosen when the main frame was built.
    check_font_colors_item(c->font_colors_setting);
    fx().select_font_colors(c->font_colors_setting);

    // The cell size goes to the automap before update_map_menu enables the map-size items by
    // automap_display.
    fx().set_automap_cell_size(c->automap_size);
    fx().update_map_menu();

    fx().show_main_scrollbar(c->mw_scrollbar_enable);

    // The full relayout comes after every visibility change above, so one layout covers all of
    // them.
    fx().relayout_all();
    fx().mark_client_status();
}

void TConfig::reset_to_defaults()
{
    kelv_char_config* c = cur();
    if (!c)
        return;
    // The record's values are reset first; each setter below then writes its own new value back
    // and sets the matching check mark, and three of them also mark the status line.
    c->set_defaults();
    SetCmdPushthrough(c->cmd_pushthrough);
    SetLocalEcho(c->local_echo);
    SetCmdSeparator(c->cmd_separator);
    SetKeypadWalking(c->keypad_walking);
    SetLockingScrollbackEnable(c->locking_scrollback_enable);
    SetUrlHotlinking(c->url_hotlinking);
    SetChannelWindowDupe(c->channel_window_dupe);
    SetColorflashEnable(c->colorflash_enable);
    // sync_theme_menu and sync_menu then set the remaining marks and windows from the defaults,
    // ending with a full relayout.
    sync_theme_menu();
    sync_menu();
    // Compact mode is back at its default: the text windows lay out again.
    fx().text_font_changed();
}

// ---------------------------------------------------------------------------
// Pop-up window geometry

kelv_popup_geometry TConfig::GetPopupGeometry(const char* name)
{
    kelv_popup_geometry g;
    // The lookup uses the name as stored in g, so a caller always gets back a geometry carrying
    // that name.
    g.set_name(name);
    // The returned copy is cut from the record's list so the caller holds no link into it.
    g.next = nullptr;
    kelv_char_config* c = cur();
    if (c)
    {
        // With no record or no entry of that name, only the name and next are set here;
        // copy_values runs only on a match.
        if (const kelv_popup_geometry* found = c->find_popup(g.name))
            g.copy_values(*found);
    }
    return g;
}

void TConfig::SetPopupGeometry(const kelv_popup_geometry& g)
{
    kelv_char_config* c = cur();
    if (!c)
        return;
    // An existing entry of the same name is updated in place, so this path never adds a second
    // entry for one name.
    if (kelv_popup_geometry* found = c->find_popup(g.name))
    {
        found->copy_values(g);
        return;
    }
    // New names go to the head of the record's list, where find_popup will meet them on the next
    // lookup.
    c->add_popup_at_head(g);
}
