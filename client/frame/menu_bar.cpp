// The menu bar and every menu command of the main frame, the screens the client prints
// itself (keyboard help, version, in-game help), the font and input-size commands that
// the input line's keys share with the menus, and the voting reminder.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

#include <wx/filedlg.h>
#include <wx/fontdlg.h>
#include <wx/menu.h>

#include "client/text_view/ansi_display.h"
#include "client/frame/app.h"
#include "client/config/char_config.h"
#include "client/config/config_store.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "client/text_model/scrollback_export.h"
#include "core/debug_log.h"
#include "core/site_settings.h"
#include "core/utf8.h"
#include "draw/bitmap_font.h"

namespace
{
wxString label(const char* text)
{
    return wxString::FromAscii(text);
}

// Theme codes of the colour items, in menu order (Red, Brown, Yellow, YGreen, Green,
// Cyan, Blue, Purple, Grey).
const int theme_codes[9] = {2, 40, 0, 50, 60, 70, 1, 80, 90};
// Parallel to theme_codes: index i gives both the label and the code of item first_id + i in
// build_menus, and run_menu_command reads theme_codes[id - first_id] back.
const char* const theme_labels[9] = {"Red", "Brown", "Yellow", "YGreen", "Green", "Cyan", "Blue", "Purple", "Grey"};
// Background styles in menu order (None, Solid, Maze1, Maze2, Maze3, Bubbles).
const int style_settings[6] = {0, 1, 2, 3, 5, 4};
// Parallel to style_settings, whose values are not in menu order: item 58 (Maze3) stores 5 and
// item 59 (Bubbles) stores 4.
const char* const style_labels[6] = {"None", "Solid", "Maze1", "Maze2", "Maze3", "Bubbles"};

// The web pages of the Online Info menu.
struct web_page
{
    int id;
    int reference; // 0 the web site, 1 the reference pages
    const char* path;
    const char* notice;
};
// Looked up by menu id from kelv_web_page_address, run_menu_command and open_web_page; id 83 is
// also the first item of the Maps menu, so both items open the same page.
const web_page web_pages[] = {
    {79, 0, "/?ts", "\nOpening the main Morvane web page in your browser..."},
    {80, 0, "/forum", "\nOpening the Morvane Player Forums in your browser..."},
    {81, 0, "/guides?ts", "\nOpening the Morvane Player Guides page in your browser..."},
    {82, 1, "/help", "\nOpening the help page search engine in your browser..."},
    {83, 0, "/maps?ts", "\nOpening the Morvane Maps page in your web browser..."},
    {84, 1, "/shops", "\nOpening the Morvane Stores and Shops page in your web browser..."},
    {85, 1, "/spells", "\nOpening the Morvane Spells and Skills page in your web browser..."},
    {86, 0, "/quests?ts", "\nOpening the Morvane Quest Guides in your web browser..."},
    {87, 1, "/areas", "\nOpening the Morvane Area list in your web browser..."},
    {88, 1, "/rules", "\nOpening the Morvane Rules in your web browser..."},
    {89, 1, "/commands", "\nOpening the Morvane Command list in your web browser..."},
    {90, 1, "/socials", "\nOpening the Morvane Social list in your web browser..."},
    {91, 1, "/faq", "\nOpening the Morvane FAQ in your web browser..."},
    {92, 1, "/changes", "\nOpening the Morvane Changelog in your web browser..."},
};

// Option toggles: the check item and the option's getter and setter.
struct option_toggle
{
    int id;
    int (*get)();
    void (*set)(int);
};
// run_menu_command flips an option by calling set with the negation of get, so any non-zero value
// becomes 0 and 0 becomes 1.
const option_toggle option_toggles[] = {
    {menu_popup_display, TConfig::GetPopupDisplay, TConfig::SetPopupDisplay},
    {menu_hint_buttons, TConfig::GetHintButtonEnable, TConfig::SetHintButtonEnable},
    {menu_direction_buttons, TConfig::GetDirectionButtonEnable, TConfig::SetDirectionButtonEnable},
    {menu_fkey_buttons, TConfig::GetFkeyButtonDisplay, TConfig::SetFkeyButtonDisplay},
    {menu_status_bar, TConfig::GetStatusBar, TConfig::SetStatusBar},
    {menu_sky_bar, TConfig::GetSkyBar, TConfig::SetSkyBar},
    {menu_hpbar, TConfig::GetHpbarEnable, TConfig::SetHpbarEnable},
    {menu_exp_display, TConfig::GetExpDisplay, TConfig::SetExpDisplay},
    {menu_enemy_hpbar, TConfig::GetEnemyHpbarEnable, TConfig::SetEnemyHpbarEnable},
    {menu_group_inverted_bars, TConfig::GetGroupStatusInvertedBars, TConfig::SetGroupStatusInvertedBars},
    {menu_channel_window, TConfig::GetChannelWindowEnable, TConfig::SetChannelWindowEnable},
    {menu_channel_dupe, TConfig::GetChannelWindowDupe, TConfig::SetChannelWindowDupe},
    {menu_colorflash, TConfig::GetColorflashEnable, TConfig::SetColorflashEnable},
    {menu_cmd_pushthrough, TConfig::GetCmdPushthrough, TConfig::SetCmdPushthrough},
    {menu_cmd_separator, TConfig::GetCmdSeparator, TConfig::SetCmdSeparator},
    {menu_local_echo, TConfig::GetLocalEcho, TConfig::SetLocalEcho},
    {menu_keypad_walking, TConfig::GetKeypadWalking, TConfig::SetKeypadWalking},
    {menu_mw_scrollbar, TConfig::GetMwScrollbarEnable, TConfig::SetMwScrollbarEnable},
    {menu_locking_scrollback, TConfig::GetLockingScrollbackEnable, TConfig::SetLockingScrollbackEnable},
    {menu_url_hotlinking, TConfig::GetUrlHotlinking, TConfig::SetUrlHotlinking},
    {menu_compact_mode, TConfig::GetCompactMode, TConfig::SetCompactMode},
    {menu_system_audio, TConfig::GetSystemAudio, TConfig::SetSystemAudio},
};

// The check items set from their options once the menu bar is attached.
const int option_check_items[] = {
    menu_hint_buttons,    menu_direction_buttons, menu_fkey_buttons,     menu_status_bar,
    menu_sky_bar,         menu_hpbar,             menu_enemy_hpbar,      menu_exp_display,
    menu_colorflash,      menu_channel_window,    menu_channel_dupe,     menu_popup_display,
    menu_cmd_pushthrough, menu_cmd_separator,     menu_local_echo,       menu_keypad_walking,
    menu_mw_scrollbar,    menu_locking_scrollback, menu_url_hotlinking, menu_compact_mode,
    menu_system_audio,
};

// Font colour items and the setting each selects, with the word of the notice.
struct font_colours
{
    int id;
    int setting;
    const char* word;
};
// The setting values are not in menu order: bright stores 1 though it is the last item.
const font_colours font_colour_items[] = {
    {menu_font_colors_default, 0, "default"},
    {menu_font_colors_zmud, 2, "ZMud-style"},
    {menu_font_colors_gmud, 3, "GMud-style"},
    {menu_font_colors_bright, 1, "bright"},
};

// The sizes the character record accepts: what the commands make is what is saved.
int clamp_font_size(int size)
{
    // A size out of range is pulled to the nearer bound.
    return std::max<int>(kelv_char_config::min_font_size, std::min<int>(kelv_char_config::max_font_size, size));
}
// Bounds that grow_input_window and shrink_input_window keep after each step of 12.
const int min_input_height = 24, max_input_height = 800;

// The base address without its closing '/', so that a path can follow.
std::string base_address(int reference)
{
    std::string base = reference ? TESSEL_REFERENCE_BASE : TESSEL_WEB_BASE;
    // Every trailing '/' is dropped, so a base ending in '/' followed by the path "/help" gives a
    // single slash before help.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

void set_check(wxMenuBar* bar, int id, int on)
{
    // Does nothing without a bar or when the item is absent, as the vote items are when no panel
    // built that menu.
    if (bar && bar->FindItem(id))
        bar->Check(id, on != 0);
}
} // namespace

std::string kelv_web_page_address(int id)
{
    // An id not in the table gives an empty string.
    for (const web_page& p : web_pages)
        if (p.id == id)
            return base_address(p.reference) + p.path;
    return std::string();
}

// Builds every menu with fixed numeric ids that run_menu_command dispatches on, marking the radio
// items from the stored options as it goes.
void kelv_mw::build_menus()
{
    wxMenu* file = new wxMenu;
    file->Append(1, label("&Connect"));
    file->Append(2, label("&Disconnect"));
    file->AppendSeparator();
    file->Append(3, label("&Save Logfile"));
    file->AppendSeparator();
    file->Append(6, label("C&lear Scrollback"));
    file->AppendSeparator();
    file->Append(4, label("Save and &Quit"));

    wxMenu* preferences = new wxMenu;
    wxMenu* layout = new wxMenu;
    layout->AppendRadioItem(menu_layout_embedded, label("Embedded"));
    layout->AppendRadioItem(menu_layout_left_top, label("Left Top"));
    layout->AppendRadioItem(menu_layout_left_bottom, label("Left Bottom"));
    int current_layout = TConfig::GetCurrentLayout();
    // Stored layout 1 marks Left Top, 2 marks Left Bottom and any other value marks Embedded;
    // show_options_in_menu maps the value the same way.
    layout->Check(current_layout == 1 ? menu_layout_left_top : current_layout == 2 ? menu_layout_left_bottom
                                                                                  : menu_layout_embedded,
                  true);
    preferences->AppendSubMenu(layout, label("Layout"));
    preferences->AppendSeparator();
    wxMenu* group = new wxMenu;
    group->AppendRadioItem(menu_group_off, label("Off"));
    group->AppendRadioItem(menu_group_vertical, label("Vertical"));
    group->AppendRadioItem(menu_group_horizontal, label("Horizontal"));
    int group_display = TConfig::GetGroupStatusDisplay();
    // Same mapping for the group display: 1 Vertical, 2 Horizontal, anything else Off.
    group->Check(group_display == 1 ? menu_group_vertical : group_display == 2 ? menu_group_horizontal : menu_group_off,
                 true);
    group->AppendCheckItem(menu_group_inverted_bars, label("Bar Invert"));
    group->Check(menu_group_inverted_bars, TConfig::GetGroupStatusInvertedBars() != 0);
    preferences->AppendSubMenu(group, label("Group Display"));
    preferences->AppendCheckItem(menu_status_bar, label("&Status Bar"));
    preferences->AppendCheckItem(menu_sky_bar, label("S&ky Bar"));
    preferences->AppendCheckItem(menu_hpbar, label("HP Bar"));
    preferences->AppendCheckItem(menu_enemy_hpbar, label("Enemy HP Bar"));
    preferences->AppendCheckItem(menu_exp_display, label("E&xp Bar"));
    preferences->AppendCheckItem(menu_colorflash, label("Show &Color Flash Events"));
    preferences->AppendSeparator();
    preferences->AppendCheckItem(menu_channel_window, label("Tabbed &Channel Window"));
    preferences->AppendCheckItem(menu_channel_dupe, label("D&uplicate Channel Sends in Main Window"));
    preferences->AppendSeparator();
    preferences->AppendCheckItem(menu_popup_display, label("&Popup Buttons"));
    preferences->AppendCheckItem(menu_fkey_buttons, label("&Function Key Buttons"));
    preferences->AppendCheckItem(menu_direction_buttons, label("&Direction Buttons"));
    preferences->AppendCheckItem(menu_hint_buttons, label("&Hint Buttons"));
    preferences->AppendSeparator();
    preferences->AppendCheckItem(menu_cmd_pushthrough, label("Select &Last Command"));
    preferences->AppendCheckItem(menu_local_echo, label("&Enable Local Echo"));
    preferences->AppendCheckItem(menu_cmd_separator, label("Command Separator"));
    preferences->AppendCheckItem(menu_keypad_walking, label("Move Using &Number Pad"));
    preferences->AppendSeparator();
    preferences->AppendCheckItem(menu_mw_scrollbar, label("Main Scrollbar"));
    preferences->AppendCheckItem(menu_locking_scrollback, label("Locking Scrollback"));
    preferences->AppendCheckItem(menu_url_hotlinking, label("Enable URL Linking"));
    preferences->AppendSeparator();
    preferences->AppendCheckItem(menu_system_audio, label("Enable Sounds"));
    preferences->AppendSeparator();
    preferences->Append(35, label("Use Default Preferences"));

    wxMenu* themes = new wxMenu;
    // Makes nine radio items with ids first_id to first_id + 8 and marks the one whose code equals
    // the stored code; a code found in no slot leaves this loop marking nothing.
    auto theme_menu = [](int first_id, int code) {
        wxMenu* menu = new wxMenu;
        for (int i = 0; i < 9; i++)
            menu->AppendRadioItem(first_id + i, label(theme_labels[i]));
        for (int i = 0; i < 9; i++)
            if (theme_codes[i] == code)
                menu->Check(first_id + i, true);
        return menu;
    };
    // Button colours take ids 45 to 53 and background colours 36 to 44; run_menu_command maps the
    // same two ranges back to codes.
    themes->AppendSubMenu(theme_menu(45, TConfig::GetCurrentTheme()), label("Button Colors"));
    themes->AppendSubMenu(theme_menu(36, TConfig::GetCurrentBackgroundTheme()), label("Background Colors"));
    wxMenu* styles = new wxMenu;
    // Styles take ids 54 to 59, just below the single id 60 of Default Color/Background.
    for (int i = 0; i < 6; i++)
        styles->AppendRadioItem(54 + i, label(style_labels[i]));
    for (int i = 0; i < 6; i++)
        if (style_settings[i] == TConfig::GetThemeBgSetting())
            styles->Check(54 + i, true);
    themes->AppendSubMenu(styles, label("Background Styles"));
    themes->Append(60, label("Default Color/Background"));
    themes->AppendSeparator();
    wxMenu* colours = new wxMenu;
    colours->AppendRadioItem(menu_font_colors_default, label("Default"));
    colours->AppendRadioItem(menu_font_colors_zmud, label("ZMud Font Colors"));
    colours->AppendRadioItem(menu_font_colors_gmud, label("GMud Font Colors"));
    colours->AppendRadioItem(menu_font_colors_bright, label("Bright Font Colors"));
    int font_colors = TConfig::GetFontColorsSetting();
    for (const font_colours& f : font_colour_items)
        if (f.setting == font_colors)
            colours->Check(f.id, true);
    // The stored scheme is applied while the menu is built, so text printed from then on uses it
    // without any menu choice.
    kelv_select_ansi_scheme(font_colors);
    themes->AppendSubMenu(colours, label("Font Colors"));
    themes->Append(65, label("Bigger Font"));
    themes->Append(66, label("Smaller Font"));
    themes->AppendCheckItem(menu_compact_mode, label("Compact Font"));
    themes->AppendSeparator();
    themes->Append(67, label("Change &Font"));
    themes->Append(68, label("Change &Button Font"));

    wxMenu* popups = new wxMenu;
    // The only item at build time, and it is disabled.
    popups->Append(kelv_popups_not_connected_id, label("Not Connected"));
    popups->Enable(kelv_popups_not_connected_id, false);

    wxMenu* maps = new wxMenu;
    // Id 83 is the same page as the Maps item of the Online Info menu.
    maps->Append(83, label("&Online Maps"));
    maps->AppendSeparator();
    maps->AppendCheckItem(menu_automap_display, label("&Automap"));
    maps->AppendCheckItem(menu_automap_docked, label("Docked Map"));
    maps->AppendSeparator();
    // Ids 71 to 75 are enabled by update_map_menu only while the automap is displayed.
    maps->Append(71, label("Big Map"));
    maps->Append(72, label("Medium Map"));
    maps->Append(73, label("Small Map"));
    maps->AppendSeparator();
    maps->Append(74, label("Increase Map Size"));
    maps->Append(75, label("Decrease Map Size"));

    wxMenu* info = new wxMenu;
    info->Append(79, label("Morvane &Web Site"));
    info->Append(80, label("Player &Forums"));
    info->Append(82, label("&Help Search"));
    info->AppendSeparator();
    info->Append(83, label("&Maps"));
    info->Append(86, label("&Quests"));
    info->Append(85, label("S&pells and Skills"));
    info->Append(84, label("&Shops and Stores"));
    info->AppendSeparator();
    info->Append(88, label("Game &Rules"));
    info->Append(89, label("All &Commands"));
    info->Append(90, label("S&ocials"));
    info->Append(91, label("F.A.&Q."));
    info->AppendSeparator();
    info->Append(92, label("Recent &Changes"));

    wxMenu* help = new wxMenu;
    help->Append(76, label("&Keyboard Shortcuts"));
    help->Append(77, label("&Basic Commands"));
    help->Append(78, label("&More Commands"));
    help->AppendSeparator();
    help->Append(93, label("&About"));

    wxMenuBar* bar = new wxMenuBar;
    bar->Append(file, label("&File"));
    bar->Append(preferences, label("&Preferences"));
    bar->Append(themes, label("&Themes"));
    bar->Append(popups, label(kelv_popups_menu_title));
    bar->Append(maps, label("&Maps"));
    bar->Append(info, label("&Online Info"));
    bar->Append(help, label("&Help"));
    // The vote links are the vote panel's: it builds the menu when there are any.
    wxMenu* vote = nullptr;
    // Every panel is visited, but only the first to return a menu supplies it; once vote is set,
    // later panels are not asked.
    for_each_panel([&vote](kelv_side_panel& panel) {
        if (!vote)
            vote = panel.build_menu(kelv_vote_menu_title);
    });
    if (vote)
        bar->Append(vote, label(kelv_vote_menu_title));
    SetMenuBar(bar);

    // Both run after SetMenuBar: update_map_menu reads the bar back with GetMenuBar and would find
    // none before it is attached.
    show_options_in_menu(bar);
    update_map_menu();
}

// Every check and radio item shows its option. Run when the bar is built, when it joins
// the frame (marks set while it waited went to no bar) and after a radio choice, which
// the store refuses without a character record.
void kelv_mw::show_options_in_menu(wxMenuBar* bar)
{
    if (!bar)
        return;
    // Each listed id is matched to its toggle to read the option; menu_group_inverted_bars is not
    // in the list and is set just below.
    for (int id : option_check_items)
    {
        for (const option_toggle& t : option_toggles)
            if (t.id == id)
                set_check(bar, id, t.get());
    }
    set_check(bar, menu_group_inverted_bars, TConfig::GetGroupStatusInvertedBars());
    set_check(bar, menu_automap_display, TConfig::GetAutomapDisplay());
    set_check(bar, menu_automap_docked, TConfig::GetAutomapDocked());
    set_check(bar, kelv_vote_reminders_id, voting_reminders);
    int layout = TConfig::GetCurrentLayout();
    // Only the matching radio item is checked; the toolkit clears the others in its radio group.
    set_check(bar, layout == 1 ? menu_layout_left_top : layout == 2 ? menu_layout_left_bottom : menu_layout_embedded, 1);
    int group = TConfig::GetGroupStatusDisplay();
    set_check(bar, group == 1 ? menu_group_vertical : group == 2 ? menu_group_horizontal : menu_group_off, 1);
    // For each of the nine slots, marks button item 45 + i and background item 36 + i where the
    // slot's code matches.
    for (int i = 0; i < 9; i++)
    {
        if (theme_codes[i] == TConfig::GetCurrentTheme())
            set_check(bar, 45 + i, 1);
        if (theme_codes[i] == TConfig::GetCurrentBackgroundTheme())
            set_check(bar, 36 + i, 1);
    }
    for (int i = 0; i < 6; i++)
        if (style_settings[i] == TConfig::GetThemeBgSetting())
            set_check(bar, 54 + i, 1);
    for (const font_colours& f : font_colour_items)
        if (f.setting == TConfig::GetFontColorsSetting())
            set_check(bar, f.id, 1);
}

void kelv_mw::update_map_menu()
{
    wxMenuBar* bar = GetMenuBar();
    if (!bar)
        return;
    bool on = TConfig::GetAutomapDisplay() != 0;
    // The five map size items follow the automap display option.
    for (int id = 71; id <= 75; id++)
        if (bar->FindItem(id))
            bar->Enable(id, on);
}

void kelv_mw::menu_command(wxCommandEvent& event)
{
    run_menu_command(event.GetId());
}

void kelv_mw::run_menu_command(int id)
{
    // Dispatch order matters: the toggle table, the web pages and the font colours are tried
    // before the id ranges and the switch, so an id found in a table never reaches the switch.
    for (const option_toggle& t : option_toggles)
        if (t.id == id)
        {
            t.set(!t.get());
            // The mark follows the option, also when the setter refused the change.
            set_check(GetMenuBar(), id, t.get());
            return;
        }
    for (const web_page& p : web_pages)
        if (p.id == id)
        {
            open_web_page(id);
            return;
        }
    for (const font_colours& f : font_colour_items)
        if (f.id == id)
        {
            // The marks are redone from the store, then the scheme is switched and the notice
            // names it, e.g. "Future text will now use bright ansi colors."
            TConfig::SetFontColorsSetting(f.setting);
            show_options_in_menu(GetMenuBar());
            kelv_select_ansi_scheme(f.setting);
            notice({"\n", "\n", "Future text will now use ", f.word, " ansi colors.\n", "\n"});
            return;
        }
    // Background ids: id 40 is slot 4, so theme_codes[4] = 60, the Green code, is stored.
    if (id >= 36 && id <= 44)
    {
        TConfig::SetCurrentBackgroundTheme(theme_codes[id - 36]);
        show_options_in_menu(GetMenuBar());
        return;
    }
    // Button ids, slot id - 45: id 51 stores theme_codes[6] = 1, the Blue code.
    if (id >= 45 && id <= 53)
    {
        TConfig::SetCurrentTheme(theme_codes[id - 45]);
        show_options_in_menu(GetMenuBar());
        return;
    }
    // Style ids, slot id - 54, go through the out-of-order style_settings table.
    if (id >= 54 && id <= 59)
    {
        TConfig::SetThemeBgSetting(style_settings[id - 54]);
        show_options_in_menu(GetMenuBar());
        return;
    }
    // Vote link items pass their index counted from kelv_vote_first_link_id to the panels;
    // vote_menu_slot_count bounds the range.
    if (id >= kelv_vote_first_link_id && id < kelv_vote_first_link_id + vote_menu_slot_count)
    {
        ask_panels(kelv_request_open_vote_link, id - kelv_vote_first_link_id, 0);
        return;
    }
    // Sixteen popup item ids from kelv_popups_first_item_id, plus the reset item.
    if ((id >= kelv_popups_first_item_id && id < kelv_popups_first_item_id + 16) || id == kelv_popups_reset_id)
    {
        popup_menu_command(id);
        return;
    }
    switch (id)
    {
    case 1: menu_connect(); break;
    case 2: menu_disconnect(); break;
    case 3: menu_save_logfile(); break;
    case 4: menu_file_save_and_quit(); break;
    case 5: verify_program_exit(); break;
    // Clears both the main scrollback and the channel windows before announcing it.
    case 6:
        main_output->clear();
        channel_clear_channels();
        notice({"\n", "\n", "Scrollback cleared.\n", "\n"});
        break;
    case menu_layout_embedded: TConfig::SetCurrentLayout(0); show_options_in_menu(GetMenuBar()); break;
    case menu_layout_left_top: TConfig::SetCurrentLayout(1); show_options_in_menu(GetMenuBar()); break;
    case menu_layout_left_bottom: TConfig::SetCurrentLayout(2); show_options_in_menu(GetMenuBar()); break;
    case menu_group_off: TConfig::SetGroupStatusDisplay(0); show_options_in_menu(GetMenuBar()); break;
    case menu_group_horizontal: TConfig::SetGroupStatusDisplay(2); show_options_in_menu(GetMenuBar()); break;
    case menu_group_vertical: TConfig::SetGroupStatusDisplay(1); show_options_in_menu(GetMenuBar()); break;
    // The store's defaults are restored; this case redoes no menu marks.
    case 35: TConfig::reset_to_defaults(); break;
    // Restores button code 1 (Blue), background code 2 (Red) and style 3 (Maze2) from the tables
    // above, without redoing the marks.
    case 60:
        TConfig::SetCurrentTheme(1);
        TConfig::SetCurrentBackgroundTheme(2);
        TConfig::SetThemeBgSetting(3);
        break;
    case 65: font_bigger(); break;
    case 66: font_smaller(); break;
    case 67: text_font_dialog(); break;
    case 68: button_font_dialog(); break;
    // The mark is read back after the toggle, so it shows the stored option.
    case menu_automap_display:
        toggle_automap();
        set_check(GetMenuBar(), menu_automap_display, TConfig::GetAutomapDisplay());
        break;
    case menu_automap_docked: toggle_docked_map(); break;
    // Fixed cell sizes for Big, Medium and Small.
    case 71: set_map_cell_size(15); break;
    case 72: set_map_cell_size(11); break;
    case 73: set_map_cell_size(7); break;
    case 74: increase_map_size(); break;
    case 75: decrease_map_size(); break;
    case 76: show_keyboard_help(); break;
    case 77: in_game_help("help"); break;
    case 78: in_game_help("help me"); break;
    case 93: show_version(); break;
    case kelv_vote_all_id: ask_panels(kelv_request_vote_for_all, 0, 0); break;
    case kelv_vote_reminders_id: toggle_voting_reminders(); break;
    default:
        // Unknown ids are logged only above debug level 1.
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_mw::menu_command() - no command for id %d.\n", id);
        break;
    }
}

// Prints each piece as system text, then refreshes once so the whole notice appears together.
void kelv_mw::notice(std::initializer_list<const char*> texts)
{
    begin_system_text();
    for (const char* t : texts)
        print(t);
    main_output->refresh_text();
}

void kelv_mw::menu_connect()
{
    // When not connected, the same path as typing "connect" is taken.
    if (is_socket_connected())
        notice({"\nYou are already connected to the server.\n"});
    else
        process_input_line("connect", 0);
    main_output->refresh_text();
}

void kelv_mw::menu_save_logfile()
{
    // Filter index 0 is HTML and 1 is plain text; save_logfile gets plain only for index 1.
    wxFileDialog dialog(this, label("Save Logfile"), wxEmptyString, wxEmptyString,
                        label("Save as HTML|*.html|Save as Plain Text|*.txt"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                        wxDefaultPosition, wxDefaultSize, label("filedlg"));
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The file opened is exactly the one chosen (the file system's own encoding of the
    // name); only the name printed is made ASCII.
    wxString path = dialog.GetPath();
    std::string shown = utf8_to_ascii_string(path.utf8_string());
    save_logfile(static_cast<const char*>(path.fn_str()), shown.c_str(), dialog.GetFilterIndex() == 1);
}

int kelv_mw::save_logfile(const char* path, const char* shown_path, int plain)
{
    // kelv_save_logfile gives 1 on success, 0 when the file could not be opened and any other
    // value when writing failed; this method returns 1 only on success.
    int result = kelv_save_logfile(*main_output, path, plain);
    if (result == 1)
    {
        print(plain ? "\n\nPlain text log saved to file '" : "\n\nHTML log saved to file '");
        print(shown_path);
        print("'.\n\n");
    }
    else
    {
        print(result == 0 ? "\n\nError - unable to open file '" : "\n\nError - unable to write file '");
        print(shown_path);
        print("'.\nLogfile was not saved!\n\n");
    }
    main_output->refresh_text();
    return result == 1;
}

void kelv_mw::text_font_dialog()
{
    // Returns without a word when there is no text font, on cancel, or when the chosen font is not
    // valid.
    if (!text_font)
        return;
    wxFontData data;
    data.SetInitialFont(*text_font);
    wxFontDialog dialog(this, data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxFont chosen = dialog.GetFontData().GetChosenFont();
    if (!chosen.IsOk())
        return;
    // A chosen size above the maximum is saved as the maximum, and the text font takes that
    // clamped size.
    chosen.SetPointSize(clamp_font_size(chosen.GetPointSize()));
    set_text_font_size(chosen.GetPointSize());
    text_font->copy_from(chosen);
    text_font_changed();
}

void kelv_mw::button_font_dialog()
{
    if (!button_font || !large_button_font)
        return;
    wxFontData data;
    data.SetInitialFont(*button_font);
    wxFontDialog dialog(this, data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxFont chosen = dialog.GetFontData().GetChosenFont();
    if (!chosen.IsOk())
        return;
    chosen.SetPointSize(clamp_font_size(chosen.GetPointSize()));
    button_font->copy_from(chosen);
    // The large button font is two points bigger, clamped again: a chosen size at the maximum
    // leaves both fonts the same size.
    wxFont larger = chosen;
    larger.SetPointSize(clamp_font_size(chosen.GetPointSize() + 2));
    large_button_font->copy_from(larger);
    button_font_changed();
}

// Shared by font_bigger and font_smaller: stores the size, sets it on the text font when there is
// one, then announces the change.
void kelv_mw::apply_text_font_size(int size)
{
    set_text_font_size(size);
    if (text_font)
        text_font->SetPointSize(size);
    // Scrolling is unlocked before the new font is applied to the windows.
    main_output->unlock_scrolling();
    text_font_changed();
}

void kelv_mw::font_bigger()
{
    // At the maximum the clamp returns the current size, and nothing changes.
    int size = clamp_font_size(text_font_size() + 1);
    if (size == text_font_size())
        return;
    apply_text_font_size(size);
}

void kelv_mw::font_smaller()
{
    // Sizes of 2 or less stop the shrink: from 3, size 2 fails the test and only the stored size
    // is set back to 3, leaving the font alone; from 5 the font becomes 4.
    int size = text_font_size() - 1;
    if (size > 2)
        apply_text_font_size(clamp_font_size(size));
    else
        set_text_font_size(3);
}

void kelv_mw::grow_input_window()
{
    // Steps of 12, clamped to 24..800: from 790 the height becomes 800, and further grows stay
    // there.
    int height = std::min(max_input_height, std::max(min_input_height, TConfig::GetInputHeight() + 12));
    TConfig::SetInputHeight(height);
    do_layout();
    Refresh(true);
}

void kelv_mw::shrink_input_window()
{
    // From 30 the height becomes 24 rather than 18.
    int height = std::min(max_input_height, std::max(min_input_height, TConfig::GetInputHeight() - 12));
    TConfig::SetInputHeight(height);
    do_layout();
    Refresh(true);
}

void kelv_mw::set_map_cell_size(int size)
{
    // The panels take the size; layout and repaint follow so the map's new size is laid out.
    ask_panels(kelv_request_set_map_size, size, 0);
    do_layout();
    Refresh(true);
}

void kelv_mw::toggle_docked_map()
{
    // If the automap was off, it is switched on before the docked flag flips.
    if (!TConfig::GetAutomapDisplay())
    {
        TConfig::SetAutomapDisplay(1);
        set_automap_display(1);
    }
    TConfig::SetAutomapDocked(!TConfig::GetAutomapDocked());
    set_check(GetMenuBar(), menu_automap_docked, TConfig::GetAutomapDocked());
    place_automap();
    apply_automap_visibility();
    do_layout();
    Refresh(true);
}

void kelv_mw::open_web_page(int id)
{
    for (const web_page& p : web_pages)
        if (p.id == id)
        {
            // No notice is printed when the link could not be opened.
            if (!open_link(kelv_web_page_address(id).c_str()))
                return;
            notice({"\n", p.notice, "\n"});
            return;
        }
}

void kelv_mw::print_rule()
{
    // The rule is printed with colour pair (1, 0x33), and the colour is set back to (0, 0x37), the
    // same pair check_voting_reminder resets to.
    main_output->set_ansi_colour(1, 0x33);
    // "=-" 26 times and a closing "=": 53 characters.
    std::string rule = "\n";
    for (int i = 0; i < 26; i++)
        rule += "=-";
    rule += "=";
    print(rule.c_str());
    main_output->set_ansi_colour(0, 0x37);
}

void kelv_mw::in_game_help(const char* command)
{
    // When connected and logged in, the command goes to the server as a line instead of the local
    // notice.
    if (is_socket_connected() && is_logged_in())
    {
        send_line(command);
        return;
    }
    // Connected but not logged in gives the login reason; not connected gives the connection
    // reason.
    const char* reason = is_socket_connected()
                             ? "\nSorry, but in-game help isn't available until after you have logged in."
                             : "\nYou must be connected to the server to view the in-game help.";
    begin_system_text();
    print("\n");
    print_rule();
    print("\n");
    print(reason);
    print("\n(The on-line help is the same, you could try there instead.)");
    print("\n");
    print_rule();
    print("\n");
    main_output->refresh_text();
}

void kelv_mw::show_keyboard_help()
{
    // playing_only rows are shown only after login; only the F1-F12 row has it set.
    static const struct
    {
        const char* key;
        const char* what;
        int playing_only;
    } keys[] = {
        {"PgUp/PgDn", "lock and scroll the screen (any other key to unlock)", 0},
        {"Escape", "erase current line", 0},
        {"Control C", "(break) erase current line and stop all aliases", 0},
        {"Control \\", "(abort) erase current line and stop all aliases", 0},
        {"Control K", "erase/kill current line", 0},
        {"Control M", "toggle automap window", 0},
        {"Control P", "toggle hitpoint display bar", 0},
        {"Control S", "freeze screen scrolling", 0},
        {"Control Z", "freeze screen scrolling", 0},
        {"Control Q", "unfreeze screen scrolling", 0},
        {"Control -", "decrease font size", 0},
        {"Control +", "increase font size", 0},
        {"Control [", "decrease automap size", 0},
        {"Control ]", "increase automap size", 0},
        {"Control {", "decrease input window size", 0},
        {"Control }", "increase input window size", 0},
        {"Control 1-9", "quick open/close of popup windows", 0},
        {"Control-Shift 1-9", "quick enable/disable of various features", 0},
        {"F1-F12", "trigger aliases 'f01' through 'f12'", 1},
        {"Up/Down", "look through previous commands", 0},
    };
    begin_system_text();
    print("\n");
    print_rule();
    print("\nKeyboard controls you can use with this client:");
    print("\n");
    for (const auto& k : keys)
    {
        if (k.playing_only && !is_logged_in())
            continue;
        // %-18s pads each key to 18 columns; the longest key, "Control-Shift 1-9", is 17
        // characters, so every description lines up, and snprintf cuts anything past 159
        // characters.
        char line[160];
        snprintf(line, sizeof line, "\n%-18s- %s", k.key, k.what);
        print(line);
    }
    print_rule();
    print("\n");
    main_output->refresh_text();
}

void kelv_mw::show_version()
{
    begin_system_text();
    print("\n");
    print_rule();
    print("\nMorvane Client Version: ");
    print("1.096-gtk-rc4");
    // The launcher line is printed only when launcher_version is not empty.
    if (launcher_version[0])
    {
        print("\nLauncher Version:          ");
        print(launcher_version);
    }
    print("\nClient config directory:   ");
    print(kelv_client_get_config_directory());
    print("\n");
    print("Tessel, a client for Morvane, made by the Tessel team.");
    print_rule();
    print("\n");
    // The server's version is asked for only when connected and logged in; otherwise a line says
    // it cannot be retrieved.
    if (is_socket_connected() && is_logged_in())
        send_line("version");
    else
        print("\nUnable to retrieve server version.");
    main_output->refresh_text();
}

void kelv_mw::toggle_voting_reminders()
{
    // Toggling stamps the reminder time, so check_voting_reminder waits at least an hour after
    // this before its first reminder.
    last_voting_reminder_time = (int)time(nullptr);
    voting_reminders ^= 1;
    set_check(GetMenuBar(), kelv_vote_reminders_id, voting_reminders);
    notice({"\n", "\n",
            voting_reminders ? "You will now get daily reminders to vote for Morvane.\n" : "Voting reminders disabled.\n",
            "\n"});
}

void kelv_mw::check_voting_reminder()
{
    // now is taken before the checks; a reminder needs login state 2 and the option on.
    time_t now = time(nullptr);
    if (session_.login_state() != 2 || !voting_reminders)
        return;
    wxMenuBar* bar = GetMenuBar();
    // Reminders appear only while the vote menu is on the bar, that is, when a panel built it.
    if (!bar || bar->FindMenu(label(kelv_vote_menu_title)) == wxNOT_FOUND)
        return;
    // At least 864000 seconds (ten days) must have passed since uuid_create_time.
    if (now - uuid_create_time <= 863999)
        return;
    // At least five minutes after login, and, below, input within the last ten minutes.
    if (now - session_.login_time() < 300)
        return;
    if (now - last_input_time > 600)
        return;
    // At most one reminder an hour, and none until 75600 seconds (21 hours) have passed since
    // last_voting_time.
    if (now - last_voting_reminder_time < 3600)
        return;
    if (now - last_voting_time <= 75599)
        return;
    main_output->set_ansi_colour(0, 0x37);
    print("\n\n\n");
    main_output->set_ansi_colour(1, 0x33);
    print("Don't forget to vote for Morvane (use the links on the voting menu.)\n");
    main_output->set_ansi_colour(0, 0x37);
    print("\n");
    main_output->refresh_text();
    // Stamped only once a reminder is printed, which starts the hourly gap again.
    last_voting_reminder_time = (int)now;
}
