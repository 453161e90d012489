// What a side panel may ask of the main frame. The frame implements it and hands itself
// to the panels' installer; each panel and window keeps the pointer it was made with.
#pragma once

#include "draw/button_target.h"

class wxWindow;
class kelv_panel;
class kelv_frame;
class kelv_embedded_window;
class kelv_ansi_display;
class kelv_side_panel;
class wxMenuBar;

// Menus of the menu bar that panels fill, and their item ids.
constexpr const char kelv_vote_menu_title[] = "&Vote";
constexpr const char kelv_popups_menu_title[] = "&Popups";
enum
{
    kelv_vote_first_link_id = 94, // the sixteen vote links: 94 to 109
    kelv_vote_all_id = 110,
    kelv_vote_reminders_id = 111,
    kelv_popups_first_item_id = 112, // the sixteen pop-up items: 112 to 127
    kelv_popups_not_connected_id = 128,
    kelv_popups_reset_id = 129
};

// The places of the main frame's layout that a panel can fill.
enum kelv_layout_slot
{
    kelv_slot_direction_panel,
    kelv_slot_hint_buttons,
    kelv_slot_fkey_manager,
    kelv_slot_popup_buttons,
    kelv_slot_channel_window
};
enum kelv_window_slot
{
    kelv_slot_automap_panel,
    kelv_slot_group_display,
    kelv_slot_status_bar,
    kelv_slot_status_display
};

// Pop-up text displays by name: the pop-up manager answers, while there is one.
class kelv_popup_directory
{
public:
    virtual ~kelv_popup_directory() {}
    virtual kelv_ansi_display* find_display(const char* name) = 0;
};

class kelv_frame_services : public kelv_button_target
{
public:
    virtual ~kelv_frame_services() {}

    // The frame's window: the parent of the panels' windows.
    virtual wxWindow* frame_window() = 0;
    // The main output window's text display (the automap and group display dock in it).
    virtual kelv_ansi_display* main_output_display() = 0;

    // Gives the keyboard focus back to the input line on the next tick.
    virtual void return_focus() = 0;
    // A window of the frame took the keyboard focus: the input line gets it back now
    // (true), unless the window is inside a floating window of its own (false).
    virtual bool transfer_focus(wxWindow* window) { (void)window; return false; }
    // The scroll lock shown in the status bar changed.
    virtual void repaint_status_bar() {}
    // Opens a web link in the browser on the next tick (a failure is reported in the
    // main window).
    virtual void open_url(const char* url) = 0;
    // Opens a web link in the browser now; true when the browser started (a failure
    // is reported in the main window).
    virtual bool open_link(const char*) { return false; }
    // The frame's menu bar (null before it exists), for the panels whose menus live there.
    virtual wxMenuBar* menu_bar() { return nullptr; }
    // 0 offline, 1 creating a character, 2 playing, 3 logging off.
    virtual int get_login_state() const = 0;
    virtual int is_socket_connected() = 0;
    // Lays the frame's children out again and repaints.
    virtual void request_layout() = 0;
    // The "&Popups" menu of the menu bar. add_popup_menu_item puts a check item for a
    // pop-up at the top and answers its number (0 to 15; choosing it asks the panels to
    // serve kelv_request_popup_menu_item with that number), or -1 when there is no menu
    // or no room. The label is shown as it is (no mnemonic or accelerator is made).
    virtual int add_popup_menu_item(const char* label) { (void)label; return -1; }
    virtual void check_popup_menu_item(int number, int flag) { (void)number; (void)flag; }
    // Back to the one disabled item "Not Connected".
    virtual void rebuild_popup_menu() {}

    // Takes ownership of a panel: its tags are registered at once, and it is told of
    // connections, logins, saves, layouts, fonts and themes until the frame goes.
    virtual void add_side_panel(kelv_side_panel* panel) = 0;
    // Puts a windowless panel or a window into its place of the layout.
    virtual void set_layout_panel(kelv_layout_slot slot, kelv_panel* panel) = 0;
    virtual void set_layout_window(kelv_window_slot slot, kelv_embedded_window* window) = 0;
    virtual void set_automap_frame(kelv_frame* frame) = 0;
    virtual void set_popup_directory(kelv_popup_directory* directory) = 0;
};

// Set before the frame is built (by the program's entry, which links the panels): called
// once from the frame's constructor to create and install the side panels.
extern void (*kelv_side_panel_installer)(kelv_frame_services& services);
