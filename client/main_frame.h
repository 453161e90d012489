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

#include "client/frame_services.h"
#include "client/main_frame_layout.h"
#include "client/side_panel.h"
#include "client/stream_parser.h"
#include "client/tag_table.h"
#include "core/text_buffer.h"
#include "draw/bitmap.h"
#include "draw/frame.h"
#include "net/tcp_socket.h"

class wxDialog;
class wxMenuBar;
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

// Set by the handler of SIGTERM and SIGHUP; the next tick closes the frame.
extern volatile sig_atomic_t kelv_close_signal;

// The frame's tick: reading the connection, animations, deferred work.
enum
{
    kelv_tick_period_ms = 20
};

// Set when a window asked for the keyboard focus to go back to the input line.
extern int kelv_focus_request;

class kelv_mw : public kelv_frame, public kelv_stream_sink, public kelv_frame_services
{
public:
    kelv_mw(const char* title, const wxPoint& position, const wxSize& size);
    ~kelv_mw() override;
    // Opens the sound card when the configuration wants sound; on failure sound is switched
    // off in the configuration and its menu item. Start-up calls it once the window shows.
    void start_configured_audio();

    // Timers and closing.
    void OnTimer(wxTimerEvent& event);
    void OnPingTimer(wxTimerEvent& event);
    void OnSaveTimer(wxTimerEvent& event);
    void ping();
    void OnClose(wxCloseEvent& event);
    void OnResize(wxSizeEvent& event);
    void set_focus_handler(wxFocusEvent& event);
    void system_shutdown_handler();
    int get_exit_countdown() const { return exit_countdown; }
    int is_being_destroyed() const { return destroying; }

    // State.
    int is_logged_in() const { return login_state == 2; }
    int is_creating_character() const { return login_state == 1; }
    int is_socket_connected() override;
    void set_login_state(int state) { login_state = state; }
    int get_login_state() const override { return login_state; }
    void mark_client_status() { client_status_dirty = 1; }

    // Client messages into the main output window.
    void print(const char* text);
    void queue_system_text(const char* text);
    void begin_system_text();

    // Links.
    void open_url(const char* url) override;
    bool open_link(const char* url) override;

    void send_client_status();
    // Builds the status line that send_client_status sends.
    static void build_client_status(kelv_text_buffer& line);

    bool transfer_focus_main(wxWindow* window);

    // Forwarders.
    void repaint_status_bar();
    int main_has_selection();
    void clear_main_selection();
    void send_break();
    void send_suspend();
    void lock_scrolling();
    void unlock_scrolling();
    void scroll_up(int n);
    void scroll_down(int n);
    void page_up();
    void page_down();
    int is_following_end();
    void request_reconnect() { reconnect_request = 1; }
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

    // The game connection (game_connection.cpp).
    void socket_handler();
    // Reads and parses what arrived for at most budget_us microseconds (at least one read):
    // 1 when input may be left in the socket, 0 when it is drained, -1 when the connection
    // ended (and was dropped).
    int read_socket_input(long budget_us);
    // While input is left over, idle time between ticks goes on reading it.
    void set_input_backlog(int pending);
    void service_input_backlog(wxIdleEvent& event);
    int socket_connect(int port);
    void send_line(const char* line);
    void reset_stream();
    void drop_connection(const char* reason);
    void clear_login_state();

    // The stream from the server (main_frame_stream.cpp).
    void process_socket_data(const char* data, int len);
    void begin_socket_data();
    void end_socket_data();
    void display_socket_data(const char* text, int len) override;
    void process_tagged_data(const char* name, const char* data, int length) override;
    void ring_bell() override;
    void set_password_input_mode() override;
    void set_normal_input_mode() override;

    // The input line and the input processor (input_processor.cpp).
    kelv_input_window* get_input_window();
    void show_history();
    void process_input_line(const char* line, int echo, bool typed = false);
    void show_control_commands();
    void show_debug_status();
    void set_debug_level(const char* argument);
    void set_debug_file(const char* argument);
    void debug_fill();

    // Exit and disconnect checks (exit_dialogs.cpp).
    void create_exit_dialogs();
    void show_dialog(wxDialog* dialog);
    void verify_program_exit();
    void menu_file_save_and_quit();
    void menu_disconnect();
    void verify_disconnect();

    // Keys, menus and control commands reach the side panels, the menus and the
    // background through these (main_frame.cpp, menu_bar.cpp, main_frame_background.cpp).
    void show_keyboard_help();
    void show_version();
    void toggle_automap();
    void toggle_popup(int n);
    void font_bigger();
    void font_smaller();
    void grow_channel_window();
    void shrink_channel_window();
    void increase_map_size();
    void decrease_map_size();
    void grow_input_window();
    void shrink_input_window();
    void channel_clear_selection();
    void channel_set_following_end(int flag);
    int channel_is_following_end();
    void channel_clear_channels();
    void build_menus();
    void show_options_in_menu(wxMenuBar* bar);
    void update_background(int force = 0);
    void check_voting_reminder();
    void popups_save_positions();
    void popups_destroy_all();
    void run_exit_countdown();

    // The menu bar and its commands (menu_bar.cpp).
    void menu_command(wxCommandEvent& event);
    void run_menu_command(int id);
    void menu_connect();
    void menu_save_logfile();
    // Saves the main output window to path (plain: text, else HTML) and prints the
    // outcome with shown_path; 1 when saved.
    int save_logfile(const char* path, const char* shown_path, int plain);
    void text_font_dialog();
    void button_font_dialog();
    void apply_text_font_size(int size);
    void set_map_cell_size(int size);
    void toggle_docked_map();
    void open_web_page(int id);
    void in_game_help(const char* command);
    void print_rule();
    void toggle_voting_reminders();
    void update_map_menu();
    // A client notice: a fresh line, the texts, a refresh of the main output window.
    void notice(std::initializer_list<const char*> texts);
    wxMenuBar* menu_bar() override { return GetMenuBar(); }

    // The background (main_frame_background.cpp).
    void repaint_handler(wxPaintEvent& event);
    void erase_background_handler(wxEraseEvent&) {}
    void mouse_handler(wxMouseEvent& event);
    kelv_bitmap* background() { return background_bitmap.get(); }

    kelv_main_display* get_main_output() { return main_output; }
    kelv_ansi_display* get_current_output() { return current_output; }
    void set_current_output(kelv_ansi_display* display) { current_output = display; }

    // Tag dispatch (main_frame_tags.cpp): the frame's own rows and its operations.
    void register_frame_tags();
    void login(const char* data);
    void process_event(const char* data);
    void process_dirs(const char* data);
    void receive_pong();
    void set_divert_channel(const char* name);
    void clear_divert_channel();
    void divert_output(const char* name);
    void undivert_output();
    void append_output(const char* name);
    void unappend_output();
    void undivert_or_unappend();
    void no_popup_notice();
    // The server's "config" tag (main_frame_config.cpp).
    void config_cmd_process(const char* body);
    void save_panels();
    int ping_outstanding() const { return ping_pending; }
    // The last round trip measured, in milliseconds (-1: none yet).
    int last_ping() const { return last_ping_ms; }

    // What the panels may ask of the frame.
    wxWindow* frame_window() override { return this; }
    kelv_ansi_display* main_output_display() override;
    void send_command(const char* line, int echo) override { process_input_line(line, echo); }
    void return_focus() override { kelv_focus_request = 1; }
    void request_layout() override;
    // The "&Popups" menu (main_frame_popups.cpp).
    int add_popup_menu_item(const char* label) override;
    void check_popup_menu_item(int number, int flag) override;
    void rebuild_popup_menu() override;
    void popup_menu_handler(wxCommandEvent& event);
    void popup_menu_command(int id);
    void add_side_panel(kelv_side_panel* panel) override;
    void set_layout_panel(kelv_layout_slot slot, kelv_panel* panel) override;
    void set_layout_window(kelv_window_slot slot, kelv_embedded_window* window) override;
    void set_automap_frame(kelv_frame* frame) override { automap_frame = frame; }
    void set_popup_directory(kelv_popup_directory* directory) override { popup_directory = directory; }
    // The answer of the first panel that serves the request, else fallback.
    int ask_panels(kelv_frame_request request, int argument, int fallback);
    // Calls f for every side panel, in the order they were added.
    template <class F> void for_each_panel(F f)
    {
        for (auto& panel : side_panels)
            f(*panel);
    }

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
    // When the outstanding "tsping" left, on the monotonic clock (microseconds).
    int64_t ping_send_time;
    time_t login_time;
    time_t last_input_time;
    int divert_to_channel;
    int popup_menu_count;
    int web_link_x, web_link_y, web_link_w, web_link_h;
    int last_width, last_height;

    // The one connection to the game server and the parser of what it sends.
    kelv_tcp_socket game_connection;
    kelv_stream_parser stream_parser;
    // Newbie quit, save-and-quit, program exit, newbie disconnect, disconnect.
    wxDialog* dialogs[5];

private:
    int exit_countdown;
    int reconnect_request;
    int client_status_dirty;
    kelv_main_display* main_output;
    kelv_ansi_display* current_output;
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
    int login_state;
    int ping_pending;
    // The menu bar until the frame has its first real size.
    wxMenuBar* waiting_menu_bar;
    int last_ping_ms;
    kelv_tag_table tags;
    std::vector<std::unique_ptr<kelv_side_panel>> side_panels;
    kelv_popup_directory* popup_directory;
    std::unique_ptr<kelv_bitmap> background_bitmap;
    int background_width = -1, background_height = -1;
    // The pop-up display whose updates a "divert" suspended, while it is current.
    int current_output_suspended;
    // Set once the frame has asked to be destroyed: nothing more is read from then on.
    int destroying;

    wxDECLARE_EVENT_TABLE();
};

// The one main frame, set first thing in its constructor and never cleared.
extern kelv_mw* main_frame;
// The address of the web page of an Online Info menu item (79 to 92); empty for others.
std::string kelv_web_page_address(int id);
// Microseconds on the monotonic clock.
int64_t kelv_monotonic_microseconds();
