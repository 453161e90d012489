// The window that shows game text: the ANSI parser's output in a scroll-back text
// control, inside a two-pixel frame that shows scroll lock and can flash, with a
// vertical scroll bar. Base of the main output window, the channel displays and the
// pop-up windows' displays.
#pragma once

#include <wx/scrolbar.h>

#include "client/text_model/ansi_parser.h"
#include "client/session/session_view.h"
#include "client/text_view/textctrl.h"
#include "client/text_view/wheel_steps.h"
#include "draw/embedded_window.h"

class kelv_frame_services;

class kelv_scroll_bar : public wxScrollBar
{
public:
    kelv_scroll_bar(wxWindow* parent, wxWindowID id, kelv_frame_services* services);
    void focus_handler(wxFocusEvent& event);

private:
    kelv_frame_services* services;
    wxDECLARE_EVENT_TABLE();
};

class kelv_ansi_display : public kelv_embedded_window, public kelv_ansi_parser, public kelv_session_display
{
public:
    // services: the frame, for the keyboard focus, links and the status bar (null: none).
    kelv_ansi_display(wxWindow* parent, wxWindowID id, const char* name, kelv_frame_services* services = nullptr);
    ~kelv_ansi_display() override;

    kelv_textctrl* get_text_control() { return text_control; }
    kelv_scroll_bar* get_scroll_bar() { return scroll_bar; }

    // Fonts and options.
    void set_text_font(kelv_bitmap_font* font);
    void change_font(kelv_bitmap_font* font);
    void set_word_wrap(int flag);
    void show_scrollbar(int flag);
    int get_scrollbar_width() const;

    // View.
    void refresh_text();
    void refresh_all();
    void update_scrollbar();
    void unlock_scrolling();
    void lock_scrolling();
    void scroll_to_line(int line);
    void scrollbar_moved(int position);
    void scroll_to_end();
    void scroll_lines(int n);
    void scroll_up(int n);
    void scroll_down(int n);
    void page_up();
    void page_down();
    int get_scroll_position() const;
    int is_following_end() const { return following_end; }
    void set_frame_drawn(int flag);
    void set_never_lock(int flag) { never_lock = flag; }
    void clear_selection();
    void start_flash();

    // Contents.
    void clear();
    void rerender();
    void suspend_updates() { suspended = 1; }
    int updates_suspended() const { return suspended; }
    void resume_updates();

    // Window operations.
    void size_changed(int rebuilt) override { (void)rebuilt; layout(); }
    void paint(kelv_bitmap* back_buffer) override;
    int animation_callback(int elapsed_ms) override { return flash_tick(elapsed_ms); }
    int flash_tick(int elapsed_ms);
    // Places the scroll bar and the text control; every layout follows the end again.
    void layout();

    void wheel_handler(wxMouseEvent& event);
    void focus_handler(wxFocusEvent& event);
    void scroll_handler(wxScrollEvent& event);

    // What the game session routes here.
    void show_stream_text(const char* text, int len) override { display_socket_data(text, len); }
    void show_notice_text(const char* text) override { add_text(text); }
    void set_notice_colour(int attribute, int colour) override { set_ansi_colour(attribute, colour); }
    void use_plain_colours() override { reset_colours(); }
    void show_added_text() override { refresh_text(); }
    void begin_diverted_text() override;
    void end_diverted_text() override;
    void end_appended_text() override;
    void colour_flash(const char* arguments) override;
    void forget_escape_state() override { reset_escape_state(); }

    // Scroll position kept across a re-render (diverted pop-up displays).
    int scroll_position;

protected:
    void control_add_text(const char* text, size_t len) override;
    void control_set_colours(uint32_t text_rgb, int attributes) override;
    stored_text control_add_stored_text(const char* text, size_t len) override;
    void control_set_style(uint32_t text_rgb, int attributes, int colour_code) override;
    int control_visible_lines() override;

    kelv_textctrl* text_control;
    kelv_scroll_bar* scroll_bar;
    int scroll_bar_shown;
    int frame_drawn;
    int following_end;
    int never_lock;
    kelv_wheel_steps wheel;
    kelv_frame_services* services;

    wxDECLARE_EVENT_TABLE();
};
