// The client's one top-level window and its hub: it creates and owns the permanent
// windows and panels, runs the three timers (20 ms tick, 15 s ping, 5 min save), prints
// the client's own messages, opens links and runs the exit countdown.
#pragma once

#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "client/frame_interfaces/frame_services.h"
#include "client/frame_interfaces/input_line_services.h"
#include "client/frame/main_frame_layout.h"
#include "client/frame/main_output_window.h"
#include "client/frame_interfaces/side_panel.h"
#include "client/session/game_session.h"
#include "client/session/tag_table.h"
#include "core/text_buffer.h"
#include "draw/bitmap.h"
#include "draw/frame.h"

class wxDialog;
class wxMenuBar;
class kelv_modal_dialog_watch;
class kelv_input_window;
class kelv_ansi_display;
class kelv_main_display;
class kelv_embedded_window;
class kelv_panel;

// Timer ids.
enum
{
    kelv_tick_timer_id = 130,
    kelv_ping_timer_id = 131,
    kelv_save_timer_id = 132
};

// Set by the handler of SIGTERM, SIGHUP and SIGINT; the next tick closes the frame.
extern volatile sig_atomic_t kelv_close_signal;

// Ends the process when the program is still running a tick after its frame was asked to go
// (some loop of the toolkit's, nested in the main loop, holds it). The program sets it: it
// writes the exit line and ends with status 0. Unset (a frame built by a test), the frame's
// end leaves the process alone.
extern void (*kelv_forced_end)();

// The frame's tick: reading the connection, animations, deferred work.
enum
{
    kelv_tick_period_ms = 20
};


class kelv_mw : public kelv_frame,
                public kelv_frame_services,
                public kelv_input_line_services,
                private kelv_session_view,
                private kelv_embedded_sizes
{
public:
    kelv_mw(const char* title, const wxPoint& position, const wxSize& size);
    ~kelv_mw() override;
    // Opens the sound card when the configuration wants sound; on failure sound is switched
    // off in the configuration and its menu item. Start-up calls it once the window shows.
    void start_configured_audio();

    // Timers and closing.
    void ping();
    void system_shutdown_handler();
    int get_exit_countdown() const { return exit_countdown; }

    // State.
    int is_logged_in() const override { return session_.login_state() == 2; }
    int is_socket_connected() override { return session_.is_connected(); }
    void set_login_state(int state) { session_.set_login_state(state); }
    int get_login_state() const override { return session_.login_state(); }
    // The game session this frame shows.
    kelv_game_session& session() { return session_; }
    void mark_client_status() { client_status_dirty = 1; }

    // Client messages into the main output window.
    void print(const char* text) override;
    void begin_system_text() override;

    // Builds the status line that send_client_status sends.
    static void build_client_status(kelv_text_buffer& line);

    bool transfer_focus_main(wxWindow* window);

    // Fonts and colour themes.
    void text_font_changed();
    void button_font_changed();
    // A colour theme option changed: switch the schemes, rebuild the background when
    // asked, re-render the buttons shown and tell the panels.
    void theme_changed(int repaint_background);

    // Layout.
    void do_layout();
    void place_group_display();
    void place_automap();
    void apply_automap_visibility();
    void set_automap_display(int on);
    void apply_scrollbar_option();

    // What the frame's menus, keys and dialogs ask of the session.
    int socket_connect(int port) { return session_.connect(port); }
    void send_line(const char* line) { session_.send_line(line); }
    void drop_connection(const char* reason) { session_.disconnect(reason); }
    void process_socket_data(const char* data, int len) { session_.process_data(data, len); }

    // The input line and the input processor (input_processor.cpp).
    kelv_input_window* get_input_window();
    void process_input_line(const char* line, int echo, bool typed = false) override;

    // Exit and disconnect checks (exit_dialogs.cpp).
    void show_dialog(wxDialog* dialog);
    void menu_disconnect();

    // The background, the voting reminder and the pop-ups (main_frame_background.cpp,
    // menu_bar.cpp, main_frame.cpp).
    void update_background(int force = 0);
    void check_voting_reminder();
    void popups_destroy_all();
    kelv_bitmap* background() { return background_bitmap.get(); }

    // The menu bar and its commands (menu_bar.cpp).
    // Saves the main output window to path (plain: text, else HTML) and prints the
    // outcome with shown_path; 1 when saved.
    int save_logfile(const char* path, const char* shown_path, int plain);
    void apply_text_font_size(int size);
    void update_map_menu();

    kelv_main_display* get_main_output() { return main_output; }
    kelv_ansi_display* get_current_output();

    // The side panels and the layout.
    // The answer of the first panel that serves the request, else fallback.
    int ask_panels(kelv_frame_request request, int argument, int fallback) override;
    // Calls f for every side panel, in the order they were added.
    template <class F> void for_each_panel(F f)
    {
        for (auto& panel : side_panels)
            f(*panel);
    }
    // The panel or window in a place of the layout (null until its part exists).
    kelv_panel* layout_panel(kelv_layout_slot slot) const;
    // One of the exit and disconnect dialogs (dialog_newbie_quit to dialog_disconnect).
    wxDialog* dialog(int which) const { return which >= 0 && which < 5 ? dialogs[which] : nullptr; }

    // Public for the tests alone: each shows or sets what a test could not reach otherwise.
    // Whether the input line gets the keyboard focus back on the next tick (where the focus
    // then goes, an X server without a window manager does not show reliably).
    int focus_requested() const { return focus_request; }
    // When a line was last typed: the voting reminder waits for a player who typed in the
    // last ten minutes, and a test cannot let that time pass.
    void set_last_input_time(time_t when) { last_input_time = when; }
    // The web link area on the background (empty while not drawn): it is wherever the
    // background was last drawn, and a test clicks inside it.
    wxRect web_link_area() const { return wxRect(web_link_x, web_link_y, web_link_w, web_link_h); }

private:
    friend class kelv_modal_dialog_watch;

    // The event handlers (reached through the event tables).
    void OnTimer(wxTimerEvent& event);
    void OnPingTimer(wxTimerEvent& event);
    void OnSaveTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnResize(wxSizeEvent& event);
    void set_focus_handler(wxFocusEvent& event);
    void menu_command(wxCommandEvent& event);
    void popup_menu_handler(wxCommandEvent& event);
    void repaint_handler(wxPaintEvent& event);
    void erase_background_handler(wxEraseEvent&) {}
    void mouse_handler(wxMouseEvent& event);

    // The frame's own steps.
    int is_being_destroyed() const { return destroying; }
    int is_creating_character() const { return session_.login_state() == 1; }
    void queue_system_text(const char* text);
    void send_client_status();
    void request_reconnect() { reconnect_request = 1; }
    // The game session's share of the tick, and the idle time that goes on reading
    // while input is left over (main_frame_stream.cpp).
    void socket_handler();
    void set_input_backlog(int pending);
    void service_input_backlog(wxIdleEvent& event);
    // Runs a tag as if it came from the server ("//icons", "//soundtest").
    void process_tagged_data(const char* name, const char* data, int length);
    // The control commands' own output (input_processor.cpp).
    void show_history();
    void show_control_commands();
    void show_debug_status();
    void set_debug_level(const char* argument);
    void set_debug_file(const char* argument);
    void debug_fill();
    // The exit and disconnect dialogs (exit_dialogs.cpp).
    void create_exit_dialogs();
    void verify_program_exit();
    void menu_file_save_and_quit();
    void verify_disconnect();
    void run_exit_countdown();
    // The frame's end, from a close or the countdown's last turn: audio off, everything
    // saved, the frame destroyed, and the forced end armed.
    void save_and_destroy();
    // Modal dialogs that run while the frame is to go (closing, or the countdown's last
    // turn): each is ended as its Cancel would end it, and the frame waits for their modal
    // calls to return, since the handlers that opened them return into it. 1 while any
    // still runs. The wait is bounded: a dialog whose loop does not end (a toolkit's own
    // loop nested in it) has the program saved and ended without its windows.
    int modal_dialogs_hold_the_frame();
    void end_without_the_windows();
    void arm_forced_end();
    // What the menus and the control commands ask of the panels, the menus and the
    // windows (main_frame.cpp, menu_bar.cpp).
    void show_keyboard_help();
    void show_version();
    void toggle_automap();
    void increase_map_size();
    void decrease_map_size();
    void channel_clear_channels();
    void popups_save_positions();
    void build_menus();
    void show_options_in_menu(wxMenuBar* bar);
    void run_menu_command(int id);
    void menu_connect();
    void menu_save_logfile();
    void text_font_dialog();
    void button_font_dialog();
    void set_map_cell_size(int size);
    void toggle_docked_map();
    void open_web_page(int id);
    void in_game_help(const char* command);
    void print_rule();
    void toggle_voting_reminders();
    // A client notice: a fresh line, the texts, a refresh of the main output window.
    void notice(std::initializer_list<const char*> texts);
    // Tag dispatch (main_frame_tags.cpp): the frame's own rows and its operations.
    void register_frame_tags();
    // The server's "config" tag (main_frame_config.cpp).
    void config_cmd_process(const char* body);
    void save_panels();
    // The "&Popups" menu's commands (main_frame_popups.cpp).
    void popup_menu_command(int id);
    // The window in a place of the layout (null until its part exists).
    kelv_embedded_window* layout_window(kelv_window_slot slot) const;
    // When a line was last typed (the voting reminder waits for an active player).
    time_t get_last_input_time() const { return last_input_time; }

    // What the panels may ask of the frame: they reach it through kelv_frame_services.
    wxWindow* frame_window() override { return this; }
    kelv_ansi_display* main_output_display() override;
    void send_command(const char* line, int echo) override;
    void return_focus() override { focus_request = 1; }
    bool transfer_focus(wxWindow* window) override { return transfer_focus_main(window); }
    // A command button was clicked: the input line takes the focus back and the main
    // output follows the end of its text again.
    void return_focus_from(wxWindow* button) override;
    void repaint_status_bar() override;
    void open_url(const char* url) override;
    bool open_link(const char* url) override;
    wxMenuBar* menu_bar() override { return GetMenuBar(); }
    void request_layout() override;
    // The "&Popups" menu (main_frame_popups.cpp).
    int add_popup_menu_item(const char* label) override;
    void check_popup_menu_item(int number, int flag) override;
    void rebuild_popup_menu() override;
    void add_side_panel(kelv_side_panel* panel) override;
    void set_layout_panel(kelv_layout_slot slot, kelv_panel* panel) override;
    void set_layout_window(kelv_window_slot slot, kelv_embedded_window* window) override;
    void set_automap_frame(kelv_frame* frame) override { automap_frame = frame; }
    void set_popup_directory(kelv_popup_directory* directory) override { popup_directory = directory; }

    // What the input line asks of the frame besides the above: it reaches it through
    // kelv_input_line_services (main_frame.cpp, menu_bar.cpp).
    void send_break() override;
    void send_suspend() override;
    void font_bigger() override;
    void font_smaller() override;
    void grow_input_window() override;
    void shrink_input_window() override;

    // Windows and panels (null until their parts exist).
    kelv_embedded_window* input_window;
    kelv_embedded_window* group_display;
    kelv_embedded_window* status_display;
    kelv_embedded_window* status_bar;
    kelv_embedded_window* automap_panel;
    kelv_frame* automap_frame;
    kelv_panel* direction_panel;
    kelv_panel* hint_buttons;
    kelv_panel* fkey_manager;
    kelv_panel* popup_buttons;
    kelv_panel* channel_window;

    int saved_scroll_position;
    time_t last_input_time;
    int popup_menu_count;
    int web_link_x, web_link_y, web_link_w, web_link_h;
    int last_width, last_height;

    // Newbie quit, save-and-quit, program exit, newbie disconnect, disconnect.
    wxDialog* dialogs[5];

    // Set when a window asked for the keyboard focus to go back to the input line.
    int focus_request;

    int exit_countdown;
    int reconnect_request;
    // Set when the constructor has run to its end: a tick before that does nothing.
    int constructor_finished;
    // The link open_url asked for, opened on the next tick.
    char pending_link[1024];
    int pending_link_flag;
    // Ticks the main output window's pending line has waited without its line end, and
    // which line that is (the display's count of lines handed over when it was first seen).
    int partial_line_ticks;
    unsigned long partial_line_number;
    int client_status_dirty;
    kelv_main_display* main_output;
    // Never started: the tick's events carry it (see start_tick).
    wxTimer tick_timer;
    unsigned int tick_source;
    static int tick_source_expired(void* frame);
    void start_tick();
    void stop_tick();
    wxTimer save_timer;
    wxTimer ping_timer;
    kelv_text_buffer system_text;
    int system_text_pending;
    // The menu bar until the frame has its first real size.
    wxMenuBar* waiting_menu_bar;
    std::vector<std::unique_ptr<kelv_side_panel>> side_panels;
    kelv_popup_directory* popup_directory;
    std::unique_ptr<kelv_bitmap> background_bitmap;
    int background_width = -1, background_height = -1;
    // Set once the frame has asked to be destroyed: nothing more is read from then on.
    int destroying;
    // The modal dialogs running, innermost last (kept by modal_watch), and a close that
    // waits for them to return, with the ticks waited so far.
    std::vector<wxDialog*> modal_dialogs;
    std::unique_ptr<kelv_modal_dialog_watch> modal_watch;
    int close_after_dialogs = 0;
    int dialog_wait_ticks = 0;

    // What the game session asks of the windows (main_frame_stream.cpp).
    kelv_session_display& main_display() override;
    kelv_session_display* find_display(const char* name) override;
    int channel_text(const char* text, int len) override;
    void begin_notice() override { begin_system_text(); }
    void notice_later(const char* text) override { queue_system_text(text); }
    void set_title(const char* title) override;
    void connecting() override;
    void connected() override;
    void logged_in(const char* name) override;
    void disconnected() override;
    void ping_measured(int ms) override;
    void stream_batch_begin() override;
    void stream_batch_end() override;
    void ring_bell() override;
    void set_password_input_mode() override;
    void set_normal_input_mode() override;
    int watch_socket(int descriptor) override;
    void unwatch_socket() override;
    // The main loop's one-shot watch of the game socket (0: none).
    unsigned int socket_watch = 0;

    // What the main output window's layout asks of the windows it embeds.
    int automap_twice_cell_size() override;
    int group_display_is_empty() override;
    int group_display_height() override;

    // What option setters ask of the windows.
    std::unique_ptr<kelv_config_effects> effects;

    // Declared last: it goes first, while the windows it reports to still exist.
    kelv_game_session session_;

    wxDECLARE_EVENT_TABLE();
};

// Set after the first tick's connect; never cleared. Tests that build a main frame set it
// first so that their frame stays offline.
extern int kelv_auto_connect_done;
// The address of the web page of an Online Info menu item (79 to 92); empty for others.
std::string kelv_web_page_address(int id);
