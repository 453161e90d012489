// The tabbed strip of chat channels at the top of the main frame's text area: one text
// display and one tab per channel plus the combined "(all)", spread over two pages of
// tabs, with unread marks. It has no window of its own: its tabs and displays are
// children of the owner, placed inside the rectangle the frame's layout gives it.
#pragma once

#include "client/text_view/ansi_display.h"
#include "client/frame_interfaces/side_panel.h"
#include "draw/panel.h"
#include "draw/text_button.h"
#include "panels/channel_list.h"

class kelv_channel_window;

// The small box inside each tab that moves its channel to the other page; without a
// node it is the page-swap button at the right end of the row.
class kelv_channel_page_button : public kelv_text_button
{
public:
    kelv_channel_page_button(wxWindow* parent, kelv_channel_window* owner_window);
    void render_states() override;
    void mouse_handler(wxMouseEvent& event);

    kelv_channel_node* node;
    kelv_channel_window* window;

private:
    wxDECLARE_EVENT_TABLE();
};

class kelv_channel_tab_button : public kelv_text_button
{
public:
    kelv_channel_tab_button(wxWindow* parent, kelv_channel_window* owner_window);
    void move_and_resize(int x, int y, int w, int h) override;
    void resize(int w, int h) override;
    void render_states() override;
    void mouse_handler(wxMouseEvent& event);

    // Each stores the flag and gives the tab and its page box the look that follows.
    void set_unread(int flag);
    void set_selected(int flag);
    int is_unread() const { return unread; }
    int is_selected() const { return selected_flag; }

    kelv_channel_window* window;
    // A child of the tab, destroyed with it.
    kelv_channel_page_button* page_box;

private:
    void place_page_box();
    void apply_look();

    int unread;
    int selected_flag;

    wxDECLARE_EVENT_TABLE();
};

// A channel's text, framed with a gap in the top edge under its tab.
class kelv_channel_display : public kelv_ansi_display
{
public:
    kelv_channel_display(wxWindow* parent, const char* name, kelv_channel_tab_button* channel_tab,
                         kelv_frame_services* services);
    void paint(kelv_bitmap* back_buffer) override;

    kelv_channel_tab_button* tab;
};

class kelv_channel_window : public kelv_panel, public kelv_side_panel
{
public:
    // services: the frame, for the displays and a new layout (null: none).
    kelv_channel_window(wxWindow* owner_window, kelv_frame_services* services);
    // Deletes every tab and display it made; called while the owner still exists.
    ~kelv_channel_window() override;

    // "chdiv" and "chudiv".
    void set_divert_channel(const char* name);
    void clear_divert_channel();
    // One piece of diverted stream text.
    void display_socket_data(const char* text, int length);
    void begin_socket_data();
    void end_socket_data();
    void clear_channels();
    void set_font(kelv_bitmap_font* font);
    void relayout() { do_layout(); }
    int is_following_end();
    void set_following_end(int flag);
    void clear_selection();

    // The panel base.
    void set_visible_hook(int visible_flag) override;
    void do_layout() override;
    void rerender_buttons() override;

    // The frame's side.
    void register_tags(kelv_tag_table& table) override;
    void stream_batch_begin() override { begin_socket_data(); }
    void stream_batch_end() override { end_socket_data(); }
    int channel_text(const char* text, int length) override;
    int serve(kelv_frame_request request, int argument) override;
    void font_changed() override;

    // Clicks.
    void tab_clicked(kelv_channel_tab_button* tab);
    void page_box_clicked(kelv_channel_page_button* box);

    // For tests and the layout.
    const kelv_channel_list& channel_list() const { return list; }
    kelv_channel_display* shown_display();
    kelv_channel_tab_button* get_placeholder_tab() { return placeholder_tab; }
    kelv_ansi_display* get_blank_display() { return blank_display; }
    kelv_channel_page_button* get_page_swap_button() { return page_swap_button; }

private:
    void make_views(kelv_channel_node* node);

    kelv_channel_list list;
    kelv_channel_tab_button* placeholder_tab;
    kelv_ansi_display* blank_display;
    kelv_channel_page_button* page_swap_button;
    kelv_frame_services* services;
};
