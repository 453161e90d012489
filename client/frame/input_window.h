// The command line at the bottom of the main frame: a custom-drawn border that can flash
// around a toolkit text control that turns keys into the client's behaviour (sending,
// three command histories, password mode, keypad walking, function keys, scrolling and
// the Ctrl shortcuts).
#pragma once

#include <wx/textctrl.h>

#include "client/text_view/wheel_steps.h"
#include "draw/embedded_window.h"

class kelv_ansi_display;
class kelv_input_line_services;
class kelv_text_buffer;

class kelv_line_edit : public wxTextCtrl
{
public:
    enum
    {
        history_sets = 3,
        history_slots = 100,
        max_send_length = 4999
    };

    kelv_line_edit(wxWindow* parent, wxWindowID id, const char* name, kelv_input_line_services* frame);
    ~kelv_line_edit() override;

    // History sets: 0 offline, 1 connected, 2 playing.
    void select_history_set(int set);
    void history_store(const char* line);
    void history_up();
    void history_down();
    void send_line();
    void show_history();

    void set_normal_mode();
    void set_password_mode();
    int is_echo_allowed() const { return password_mode == 0; }
    int is_password_mode() const { return password_mode; }

    void apply_text_font();
    void set_font(wxFont* font);
    void clear_line();
    int is_line_empty();
    void manual_clipboard_paste();
    void pasteEvent(wxClipboardTextEvent& event);

    const char* keypad_command(wxKeyEvent& event);
    void send_walk_command(const char* command);
    int fkey_command(wxKeyEvent& event);

    // A key press does what its binding in the table of keys says (input_keys.cpp).
    void key_down_handler(wxKeyEvent& event);
    void key_up_handler(wxKeyEvent& event);
    void wheel_handler(wxMouseEvent& event);

    // For the tests and the forwarders.
    int get_current_set() const { return current_set; }
    int get_position() const { return position; }
    const char* get_history(int set, int slot) const { return history[set][slot]; }
    // The control's text as ASCII.
    void get_ascii_value(kelv_text_buffer& out);

private:
    void apply_mode_style();
    void show_slot(int slot);
    void set_slot(int slot, const char* text);
    // The frame's main output window (null without a frame).
    kelv_ansi_display* main_output();

    char* history[history_sets][history_slots];
    int saved_position[history_sets];
    int position;
    int current_set;
    int password_mode;
    int key_held;
    int last_ctrl;
    int last_key;
    kelv_wheel_steps wheel;
    // The main frame whose command line this is: the lines, the scrolling and the
    // shortcuts go to it (null: keys are only edited).
    kelv_input_line_services* frame;

    wxDECLARE_EVENT_TABLE();
};

class kelv_input_window : public kelv_embedded_window
{
public:
    kelv_input_window(wxWindow* parent, wxWindowID id, const char* name, kelv_input_line_services* frame);
    ~kelv_input_window() override;

    void size_changed(int rebuilt) override;
    void paint(kelv_bitmap* back_buffer) override;
    int animation_callback(int elapsed_ms) override;
    void SetFocus() override;
    void start_flash();

    kelv_line_edit* get_line_edit() { return line_edit; }

    // Forwarders for the main frame.
    void select_history_set(int set) { line_edit->select_history_set(set); }
    void set_normal_mode() { line_edit->set_normal_mode(); }
    void set_password_mode() { line_edit->set_password_mode(); }
    int is_echo_allowed() const { return line_edit->is_echo_allowed(); }
    void show_history() { line_edit->show_history(); }
    void apply_text_font() { line_edit->apply_text_font(); }
    void set_font(wxFont* font) { line_edit->set_font(font); }

private:
    kelv_line_edit* line_edit;
};
