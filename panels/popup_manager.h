// Pop-up windows defined by the server: small floating text windows filled by diverting
// or appending parts of the game stream, each with a toggle button in the row under the
// main text and a check item in the "&Popups" menu, and with their places kept in the
// character's configuration.
#pragma once

#include <memory>
#include <vector>

#include "client/text_view/ansi_display.h"
#include "client/frame_interfaces/frame_services.h"
#include "client/frame_interfaces/side_panel.h"
#include "draw/frame.h"
#include "draw/panel.h"
#include "draw/text_button.h"
#include "panels/popup_definition.h"
#include "panels/popup_list.h"

class kelv_popup_window;
class kelv_popup_manager;

// Toggles its pop-up; owns the window.
class kelv_popup_button : public kelv_text_button
{
public:
    // services: the frame, for the "&Popups" menu, the focus and the lines sent (null: none).
    kelv_popup_button(wxWindow* parent, kelv_popup_manager* owner_manager, kelv_popup_entry* popup_entry,
                      kelv_frame_services* services);
    // Deletes its window, if it still has one.
    ~kelv_popup_button() override;

    void click_handler(wxCommandEvent& event);
    void toggle_state();
    void close_window();
    void unlink_window(kelv_popup_window* target);

    kelv_popup_window* window;
    kelv_popup_manager* manager;
    kelv_popup_entry* entry;

private:
    kelv_frame_services* services;

    wxDECLARE_EVENT_TABLE();
};

class kelv_popup_window : public kelv_frame
{
public:
    // services: the frame, for the display and the command sent (null: none).
    kelv_popup_window(wxWindow* parent, const char* title, kelv_frame_services* services);
    // Leaves its button first.
    ~kelv_popup_window() override;

    bool Show(bool show = true) override;
    void set_command(const char* text);
    const char* get_command() const { return command; }
    void run_command();
    // Client size for columns by rows of the display's character cell (plus half a row),
    // at most the screen.
    void set_size_in_chars(int columns, int rows);

    void close_event_handler(wxCloseEvent& event);
    void close_handler();
    void size_handler(wxSizeEvent& event);
    void iconize_handler(wxIconizeEvent& event);

    kelv_ansi_display* display;
    kelv_popup_button* button;

private:
    char command[kelv_popup_definition::command_size];
    kelv_frame_services* services;

    wxDECLARE_EVENT_TABLE();
};

class kelv_popup_manager : public kelv_panel, public kelv_side_panel, public kelv_popup_directory
{
public:
    // services: the frame, for the "&Popups" menu, the login state and what the pop-ups
    // send (null: none).
    kelv_popup_manager(wxWindow* owner_window, kelv_frame_services* services);
    ~kelv_popup_manager() override;

    // "window_create".
    void create_window(const char* data);
    kelv_popup_window* find_window(const char* name);
    kelv_ansi_display* find_display(const char* name) override;
    void toggle_by_index(int n);
    void toggle_by_name(const char* name);
    void reset_window_positions();
    void save_positions();
    // Stores the geometry and deletes every button and window. Asked from inside a
    // pop-up's or a button's own handler, the windows are hidden and forgotten at once
    // and deleted once that handler has returned.
    void destroy_all();
    void change_font(kelv_bitmap_font* font);
    void flash();

    // The panel base.
    void set_visible_hook(int visible_flag) override;
    void do_layout() override;
    void rerender_buttons() override;

    // The frame's side.
    void register_tags(kelv_tag_table& table) override;
    int serve(kelv_frame_request request, int argument) override;
    void font_changed() override;

    const kelv_popup_list& popups() const { return list; }
    // Screen size for the edge checks and the size clamp.
    static void screen_size(int& width, int& height);
    // A window placed too near the screen's edge (or past it) comes back to 48 on that
    // axis; `who` names the caller in the log. True when the place was changed.
    static bool keep_on_screen(int& x, int& y, int width, const char* who);

private:
    void delete_entries(std::vector<std::unique_ptr<kelv_popup_entry>> entries);

    kelv_popup_list list;
    kelv_frame_services* services;
};

