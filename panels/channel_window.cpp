/*
 * Puts windows on top of the channel list: for each node a tab button with a page box and an ANSI
 * display, plus a placeholder tab and a blank display for an empty page and a page-swap button.
 * The chdiv and chudiv tags change the list's divert target, and new nodes get their views in
 * make_views. Incoming text is sent to the displays the list's route chooses. After any change to
 * the list or page, do_layout places the tabs and set_visible_hook makes the shown windows match
 * the list's selection and page. The window deletes each node's views before the list frees the
 * nodes.
 */
#include "panels/channel_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/config/config_store.h"
#include "client/frame_interfaces/frame_services.h"
#include "client/session/tag_table.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"
#include "draw/colour_themes.h"

namespace
{
const kelv_colour white(255, 255, 255);
const kelv_colour grey(128, 128, 128);
const kelv_colour light_grey(192, 192, 192);
const kelv_colour red(255, 0, 0);
const kelv_colour black(0, 0, 0);

// Window names are ASCII: other bytes of a server's channel name become '?'.
std::string ascii_name(const char* name)
{
    std::string out;
    // For example, a name ending in byte 0xE9 gets '?' there; control bytes also become '?'.
    for (const unsigned char* p = (const unsigned char*)name; *p; p++)
        out += (*p >= 32 && *p < 127) ? char(*p) : '?';
    return out;
}

wxString latin1(const char* text)
{
    // Each byte becomes one 8-bit character, so names with high bytes still reach the tooltips.
    return wxString::From8BitData(text);
}

// The look of a tab and its box: up when selected, else down when unread, else disabled.
int tab_state(int selected, int unread)
{
    // Selected wins over unread.
    if (selected)
        return kelv_image_button::state_up;
    return unread ? kelv_image_button::state_down : kelv_image_button::state_disabled;
}
} // namespace

// ---------------------------------------------------------------------------
// Page box and page-swap button

wxBEGIN_EVENT_TABLE(kelv_channel_page_button, kelv_text_button)
    EVT_MOUSE_EVENTS(kelv_channel_page_button::mouse_handler)
wxEND_EVENT_TABLE()

kelv_channel_page_button::kelv_channel_page_button(wxWindow* parent, kelv_channel_window* owner_window)
    : kelv_text_button(parent, wxID_ANY), node(nullptr), window(owner_window)
{
    // The looks are built at the button's current size; the channel window redraws them when the
    // theme changes.
    render_states();
}

void kelv_channel_page_button::render_states()
{
    const kelv_button_theme* theme = kelv_button_theme_in_use;
    // Without a button theme, no looks are set.
    if (!theme)
        return;
    wxSize size = GetSize();
    int W = size.GetWidth(), H = size.GetHeight();
    kelv_bitmap look(W, H);
    // The up look is theme colour 3 with a white frame, black corners and a diagonal line from
    // top-left to bottom-right. The other look, used for down and disabled, is colour 18 with the
    // opposite diagonal.
    look.Clear((*theme)[3]);
    kelv_draw_frame(&look, white, W, H);
    look.SetPixel(0, 0, black);
    look.SetPixel(W - 1, 0, black);
    look.SetPixel(0, H - 1, black);
    look.SetPixel(W - 1, H - 1, black);
    look.DrawLine(3, 3, W - 4, H - 4, white);
    set_normal_bitmap(look);
    set_hover_bitmap(look);
    look.Clear((*theme)[18]);
    kelv_draw_frame(&look, light_grey, W, H);
    look.DrawLine(3, H - 4, W - 4, 3, light_grey);
    set_pressed_bitmap(look);
    set_pressed_hover_bitmap(look);
    set_disabled_bitmap(look);
}

void kelv_channel_page_button::mouse_handler(wxMouseEvent& event)
{
    // Every mouse event stops here: no hover look, no press tracking, no click sound.
    if (event.GetEventType() == wxEVT_LEFT_DOWN && window)
        window->page_box_clicked(this);
}

// ---------------------------------------------------------------------------
// Tab

wxBEGIN_EVENT_TABLE(kelv_channel_tab_button, kelv_text_button)
    EVT_MOUSE_EVENTS(kelv_channel_tab_button::mouse_handler)
wxEND_EVENT_TABLE()

kelv_channel_tab_button::kelv_channel_tab_button(wxWindow* parent, kelv_channel_window* owner_window)
    : kelv_text_button(parent, wxID_ANY), window(owner_window), page_box(nullptr), unread(0), selected_flag(0)
{
    // The page box is a child of the tab, so its position is in the tab's coordinates.
    page_box = new kelv_channel_page_button(this, owner_window);
    apply_look();
}

void kelv_channel_tab_button::move_and_resize(int x, int y, int w, int h)
{
    kelv_text_button::move_and_resize(x, y, w, h);
    place_page_box();
}

void kelv_channel_tab_button::resize(int w, int h)
{
    kelv_text_button::resize(w, h);
    place_page_box();
}

void kelv_channel_tab_button::place_page_box()
{
    wxSize size = GetSize();
    int W = size.GetWidth(), H = size.GetHeight();
    // A square of H - 6 pixels at the tab's right end, 3 pixels from the top; for H = 18 it is 12
    // pixels wide at x = W - 16.
    page_box->move_and_resize(W - H + 2, 3, H - 6, H - 6);
}

void kelv_channel_tab_button::render_states()
{
    const kelv_button_theme* theme = kelv_button_theme_in_use;
    if (!theme)
        return;
    wxSize size = GetSize();
    int W = size.GetWidth(), H = size.GetHeight();
    kelv_bitmap look(W, H);
    // Draws the top, right and left edges, adds inner corner pixels and blacks out the two outer
    // corners for a rounded look.
    auto edges = [&](const kelv_colour& c) {
        kelv_draw_edges(&look, W, H, kelv_edge_top | kelv_edge_right | kelv_edge_left, &c);
        look.SetPixel(2, 1, c);
        look.SetPixel(W - 3, 1, c);
        look.SetPixel(0, 0, black);
        look.SetPixel(W - 1, 0, black);
    };
    // Unread.
    look.Clear((*theme)[18]);
    draw_label(&look, label, red);
    edges(grey);
    // The three looks follow tab_state: the pressed states show unread with a red label, normal
    // shows selected, and disabled shows neither.
    set_pressed_bitmap(look);
    set_pressed_hover_bitmap(look);
    // Selected.
    look.Clear((*theme)[3]);
    draw_label(&look, label, (*theme)[4]);
    edges(white);
    set_normal_bitmap(look);
    set_hover_bitmap(look);
    // Neither.
    look.Clear((*theme)[18]);
    draw_label(&look, label, light_grey);
    edges(grey);
    set_disabled_bitmap(look);
}

void kelv_channel_tab_button::mouse_handler(wxMouseEvent& event)
{
    if (event.GetEventType() == wxEVT_LEFT_DOWN && window)
        window->tab_clicked(this);
}

void kelv_channel_tab_button::set_unread(int flag)
{
    // Flags are normalized to 0 or 1, so an unchanged value skips the redraw.
    flag = flag != 0;
    if (unread == flag)
        return;
    unread = flag;
    apply_look();
}

void kelv_channel_tab_button::set_selected(int flag)
{
    flag = flag != 0;
    if (selected_flag == flag)
        return;
    selected_flag = flag;
    apply_look();
}

void kelv_channel_tab_button::apply_look()
{
    int state = tab_state(selected_flag, unread);
    // The page box always shares the tab's state.
    set_state(state);
    page_box->set_state(state);
}

// ---------------------------------------------------------------------------
// Channel display

kelv_channel_display::kelv_channel_display(wxWindow* parent, const char* name, kelv_channel_tab_button* channel_tab,
                                           kelv_frame_services* frame_services)
    : kelv_ansi_display(parent, wxID_ANY, ascii_name(name).c_str(), frame_services), tab(channel_tab)
{
}

void kelv_channel_display::paint(kelv_bitmap* back_buffer)
{
    int H = back_buffer->GetHeight();
    int W = back_buffer->GetWidth() - get_scrollbar_width();
    kelv_colour inner(128, 128, 128), outer(255, 255, 255);
    back_buffer->Clear(black);
    // Until the frame is drawn, the display is plain black.
    if (!frame_drawn)
        return;
    // While a flash runs, the whole frame blinks between white and black; when the display is not
    // following the end, the frame turns red.
    if (flash_state.is_running())
        inner = outer = flash_state.phase() ? white : black;
    else if (!following_end)
    {
        inner = kelv_colour(192, 0, 0);
        outer = kelv_colour(255, 0, 0);
    }
    int L = 1, R = 1;
    if (tab)
    {
        // L and R are the tab's left and right edges in the display's coordinates. Without a tab,
        // both are 1 and the gap in the top edge almost vanishes.
        L = tab->GetPosition().x - GetPosition().x;
        R = L + tab->GetSize().GetWidth();
    }
    // The top edge stays open under the tab.
    back_buffer->DrawLine(1, 1, L + 1, 1, inner);
    back_buffer->DrawLine(R - 1, 1, W - 1, 1, inner);
    back_buffer->DrawLine(1, 1, 1, H - 1, inner);
    back_buffer->DrawLine(1, H - 2, W - 1, H - 2, inner);
    back_buffer->DrawLine(W - 2, 1, W - 2, H - 1, inner);
    back_buffer->DrawLine(0, 0, L + 2, 0, outer);
    back_buffer->DrawLine(R - 2, 0, W, 0, outer);
    back_buffer->DrawLine(0, 0, 0, H, outer);
    back_buffer->DrawLine(0, H - 1, W, H - 1, outer);
    back_buffer->DrawLine(W - 1, 0, W - 1, H, outer);
}

// ---------------------------------------------------------------------------
// Channel window

kelv_channel_window::kelv_channel_window(wxWindow* owner_window, kelv_frame_services* frame_services)
    : kelv_panel(owner_window), placeholder_tab(nullptr), blank_display(nullptr), page_swap_button(nullptr),
      services(frame_services)
{
    // Every window starts hidden until the first visibility pass.
    visible = 0;
    page_swap_button = new kelv_channel_page_button(owner, this);
    page_swap_button->Hide();
    placeholder_tab = new kelv_channel_tab_button(owner, this);
    placeholder_tab->set_selected(1);
    placeholder_tab->Hide();
    placeholder_tab->set_label("(no channel)");
    placeholder_tab->SetToolTip(wxString::FromAscii(
        "There are no channels to display yet. When there are,\nuse the buttons here to switch between channels."));
    // The placeholder's page box stays hidden; it has no node to move.
    placeholder_tab->page_box->Hide();
    blank_display = new kelv_ansi_display(owner, wxID_ANY, "Blank Channel Tab", services);
    blank_display->Hide();
    if (text_font)
        blank_display->set_text_font(text_font);
    blank_display->add_text(" \n(Tabbed channel window - messages from other players will appear here.)\n");
    blank_display->SetToolTip(
        wxString::FromAscii("There are no channels to display yet. When\nthere are, they will be displayed here."));
}

kelv_channel_window::~kelv_channel_window()
{
    // The views go first because list.clear frees the nodes that point at them.
    for (kelv_channel_node* node = list.head(); node; node = node->next)
    {
        delete node->tab;
        delete node->display;
    }
    list.clear();
    delete placeholder_tab;
    delete blank_display;
    delete page_swap_button;
}

void kelv_channel_window::register_tags(kelv_tag_table& table)
{
    // After the frame's own rows, which set and clear its diverting mark.
    table.add(kelv_tag_order_chdiv, "chdiv", kelv_tag_exact,
              [this](const char*, const char* data, int) { set_divert_channel(data); }, 1);
    table.add(kelv_tag_order_chudiv, "chudiv", kelv_tag_exact,
              [this](const char*, const char*, int) { clear_divert_channel(); }, 1);
}

void kelv_channel_window::make_views(kelv_channel_node* node)
{
    kelv_channel_tab_button* tab = new kelv_channel_tab_button(owner, this);
    tab->Hide();
    tab->set_label(node->name);
    // Only a tab's page box gets a node; the page-swap button keeps null, which is how
    // page_box_clicked tells the two apart.
    tab->page_box->node = node;
    kelv_channel_display* display = new kelv_channel_display(owner, node->name, tab, services);
    display->Hide();
    if (text_font)
        display->set_text_font(text_font);
    if (strcmp(node->name, kelv_channel_list::all_name) == 0)
    {
        wxString tip = wxString::FromAscii("Display of all channels combined.");
        tab->SetToolTip(tip);
        display->SetToolTip(tip);
        display->add_text(" \nTabbed display for all channels combined.\n");
    }
    else
    {
        char tip[200];
        // A name of at most 39 bytes fits the buffer whole.
        snprintf(tip, sizeof tip, "Tabbed display for channel '%s'.", node->name);
        tab->SetToolTip(latin1(tip));
        display->SetToolTip(latin1(tip));
        display->add_text(" \nTabbed display for channel '");
        display->add_text(node->name);
        display->add_text("'\n");
    }
    node->tab = tab;
    node->display = display;
    // The tab takes the node's flag, so the first channel created shows as selected.
    tab->set_selected(node->selected_flag);
}

void kelv_channel_window::set_divert_channel(const char* name)
{
    kelv_channel_node* created[2];
    int n = list.set_divert_channel(name, created);
    for (int i = 0; i < n; i++)
        make_views(created[i]);
    // Layout and visibility run only when a node was created.
    if (n)
    {
        do_layout();
        set_visible_hook(visible);
    }
}

void kelv_channel_window::clear_divert_channel()
{
    list.clear_divert_channel();
}

int kelv_channel_window::channel_text(const char* text, int length)
{
    display_socket_data(text, length);
    // Always reports the text as taken, even when route found nowhere to send it.
    return 1;
}

void kelv_channel_window::display_socket_data(const char* text, int length)
{
    kelv_channel_node* targets[2];
    int n = list.route(targets);
    for (int i = 0; i < n; i++)
    {
        targets[i]->display->display_socket_data(text, length);
        // The tab's look follows the unread mark that route just set.
        targets[i]->tab->set_unread(targets[i]->unread);
    }
}

void kelv_channel_window::begin_socket_data()
{
    // Paired with end_socket_data: each display records whether text came in the batch, and only
    // those are refreshed at its end.
    for (kelv_channel_node* node = list.head(); node; node = node->next)
        node->display->clear_text_added();
}

void kelv_channel_window::end_socket_data()
{
    for (kelv_channel_node* node = list.head(); node; node = node->next)
        if (node->display->text_added())
            node->display->refresh_text();
}

void kelv_channel_window::clear_channels()
{
    for (kelv_channel_node* node = list.head(); node; node = node->next)
    {
        delete node->tab;
        delete node->display;
        // The pointers are cleared before list.clear; the visibility pass then shows the
        // placeholder if the window is visible.
        node->tab = nullptr;
        node->display = nullptr;
    }
    list.clear();
    set_visible_hook(visible);
}

void kelv_channel_window::set_font(kelv_bitmap_font* font)
{
    for (kelv_channel_node* node = list.head(); node; node = node->next)
        node->display->change_font(font);
    blank_display->change_font(font);
}

kelv_channel_display* kelv_channel_window::shown_display()
{
    // With nothing selected on the shown page, the blank display is the one on screen.
    kelv_channel_node* node = list.selected;
    // A selection on the other page also gives null.
    if (node && node->page == list.current_page)
        return node->display;
    return nullptr;
}

int kelv_channel_window::is_following_end()
{
    kelv_ansi_display* display = shown_display();
    return (display ? display : blank_display)->is_following_end();
}

void kelv_channel_window::set_following_end(int flag)
{
    kelv_ansi_display* display = shown_display();
    if (!display)
        display = blank_display;
    // A nonzero flag unlocks scrolling so the display follows the end; zero locks it.
    if (flag)
        display->unlock_scrolling();
    else
        display->lock_scrolling();
}

void kelv_channel_window::clear_selection()
{
    kelv_ansi_display* display = shown_display();
    (display ? display : blank_display)->clear_selection();
}

void kelv_channel_window::set_visible_hook(int visible_flag)
{
    // The selection is fixed first, then the flags; only after that are the windows shown or
    // hidden. IsShown checks keep Show from being called without a change.
    list.pick_selected();
    list.update_selected_flags();
    int page = list.current_page;
    for (kelv_channel_node* node = list.head(); node; node = node->next)
    {
        if (node->page == page)
        {
            // Only the selected node of the current page shows its display, and only while the
            // window is visible.
            bool show_display = node == list.selected && visible_flag;
            if (node->display->IsShown() != show_display)
                node->display->Show(show_display);
            node->tab->set_selected(node->selected_flag);
            if (node->tab->IsShown() != (visible_flag != 0))
                node->tab->Show(visible_flag != 0);
            node->tab->request_repaint();
        }
        else
        {
            if (node->display->IsShown())
                node->display->Hide();
            if (node->tab->IsShown())
                node->tab->Hide();
        }
    }
    // The placeholder and blank display appear only while the current page has no node.
    bool empty_page_shown = !list.current_page_used() && visible_flag;
    if (placeholder_tab->IsShown() != empty_page_shown)
        placeholder_tab->Show(empty_page_shown);
    if (blank_display->IsShown() != empty_page_shown)
        blank_display->Show(empty_page_shown);
    if (page_swap_button->IsShown() != (visible_flag != 0))
        page_swap_button->Show(visible_flag != 0);
}

void kelv_channel_window::do_layout()
{
    int tw = 60, th = 10;
    // A tab is wide enough for 18 characters of the large button font; without that font, 60 by 10
    // is used.
    if (large_button_font)
        large_button_font->get_text_extent("123456789012345678", &tw, &th);
    int count = 0;
    for (kelv_channel_node* node = list.head(); node; node = node->next)
    {
        if (node->page == list.current_page)
            count++;
        node->display->refresh_all();
    }
    // At least 1, so an empty page does not divide by zero below.
    count = std::max(count, 1);
    int TH = th + 4;
    // The row's width minus one tab height, so the square swap button fits at the right end.
    int A = std::max(w - TH - 1, 1);
    page_swap_button->move_and_resize(x + A + 2, 2, th, th);
    // For example, with w = 400 and th = 10, TH = 14 and A = 385. Three tabs get min(126, tw +
    // 10); with tw = 60 that is 70.
    int TW = std::min(A / count - 2, tw + th);
    placeholder_tab->move_and_resize(x + 1, y + 1, TW, TH);
    blank_display->move_and_resize(x, y + TH + 1, w, h - TH - 1);
    int left = x + 1;
    for (kelv_channel_node* node = list.head(); node; node = node->next)
    {
        if (node->page == list.current_page)
        {
            node->tab->move_and_resize(left, y + 1, TW, TH);
            left += TW + 2;
        }
        // Every display, on either page, gets the same area under the tab row.
        node->display->move_and_resize(x, y + TH + 1, w, h - TH - 1);
    }
}

void kelv_channel_window::rerender_buttons()
{
    for (kelv_channel_node* node = list.head(); node; node = node->next)
    {
        node->tab->render_states();
        node->tab->page_box->render_states();
    }
    // The boxes and the placeholder take the new colours at once too.
    placeholder_tab->render_states();
    // The swap button is a page button too, so it is redrawn with the placeholder.
    page_swap_button->render_states();
}

void kelv_channel_window::font_changed()
{
    if (text_font)
        set_font(text_font);
    // The layout is redone after a font change even without a text font.
    relayout();
}

void kelv_channel_window::tab_clicked(kelv_channel_tab_button* tab)
{
    kelv_channel_node* clicked = nullptr;
    // The whole list is walked, and a later match would replace an earlier one.
    for (kelv_channel_node* node = list.head(); node; node = node->next)
        if (node->tab == tab)
            clicked = node;
    list.click_tab(tab->get_label(), clicked);
    set_visible_hook(visible);
    // Shows the unread mark that click_tab cleared.
    if (clicked)
        tab->set_unread(clicked->unread);
}

void kelv_channel_window::page_box_clicked(kelv_channel_page_button* box)
{
    // A tab's box moves its node to the other page. The swap button flips the pages and looks down
    // while page 1 is shown.
    if (box->node)
        list.move_to_other_page(box->node);
    else
    {
        list.swap_pages();
        box->set_state(list.current_page ? kelv_image_button::state_down : kelv_image_button::state_up);
    }
    do_layout();
    set_visible_hook(visible);
}

int kelv_channel_window::serve(kelv_frame_request request, int argument)
{
    switch (request)
    {
    case kelv_request_grow_channel_window:
    case kelv_request_shrink_channel_window:
    {
        int height = TConfig::GetChannelWindowHeight();
        // Steps of 5, kept between 10 and 80; for example, 78 grows to 80 and 12 shrinks to 10.
        height = request == kelv_request_grow_channel_window ? std::min(height + 5, 80) : std::max(height - 5, 10);
        TConfig::SetChannelWindowHeight(height);
        if (services)
            services->request_layout();
        return 0;
    }
    case kelv_request_channel_clear_selection: clear_selection(); return 0;
    case kelv_request_channel_set_following_end: set_following_end(argument); return 0;
    case kelv_request_channel_is_following_end: return is_following_end() ? 1 : 0;
    case kelv_request_channel_clear_channels: clear_channels(); return 0;
    // Requests not meant for the channel window give -1.
    default: return -1;
    }
}
