#include "panels/popup_manager.h"

#include <algorithm>
#include <cstring>

#include <wx/display.h>

#include "client/config/config_store.h"
#include "client/session/tag_table.h"
#include "client/text_view/textctrl.h"
#include "core/debug_log.h"
#include "core/text_buffer.h"
#include "draw/bitmap_font.h"
#include "draw/screen_area.h"

namespace
{
const long popup_style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX |
                         wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT | wxCLIP_CHILDREN;

std::string ascii_only(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        out += (c >= 32 && c < 127) ? char(c) : '?';
    return out;
}

void send(kelv_frame_services* services, const char* line)
{
    if (services)
        services->send_command(line, 0);
}
} // namespace

// ---------------------------------------------------------------------------
// Button

wxBEGIN_EVENT_TABLE(kelv_popup_button, kelv_text_button)
    EVT_BUTTON(wxID_ANY, kelv_popup_button::click_handler)
wxEND_EVENT_TABLE()

kelv_popup_button::kelv_popup_button(wxWindow* parent, kelv_popup_manager* owner_manager, kelv_popup_entry* popup_entry,
                                     kelv_frame_services* frame_services)
    : kelv_text_button(parent, wxID_ANY), window(nullptr), manager(owner_manager), entry(popup_entry),
      services(frame_services)
{
    set_toggle_mode(1);
}

kelv_popup_button::~kelv_popup_button()
{
    if (window)
    {
        kelv_popup_window* target = window;
        window = nullptr;
        target->button = nullptr;
        delete target;
    }
}

void kelv_popup_button::click_handler(wxCommandEvent&)
{
    toggle_state();
}

void kelv_popup_button::toggle_state()
{
    if (!window)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in kelv_popup_button::toggle_state(), no target?\n");
        return;
    }
    // A button whose pop-ups were all taken down waits only to be deleted.
    if (!entry)
        return;
    // Read once: the lines sent below may end the connection and with it this button.
    kelv_frame_services* frame = services;
    if (window->IsShown())
    {
        if (services && entry)
            services->check_popup_menu_item(entry->menu_index, 0);
        set_state(state_up);
        close_window();
    }
    else
    {
        if (services && entry)
            services->check_popup_menu_item(entry->menu_index, 1);
        set_state(state_down);
        // Shown and placed first: the command runs last, as it may end the connection
        // and with it this button.
        window->Show();
        int x = window->GetPosition().x, y = window->GetPosition().y;
        int W = window->GetSize().GetWidth();
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_popup_button::toggle_state(), position %d, %d.\n", x, y);
        kelv_popup_manager::keep_on_screen(x, y, W, "kelv_popup_button::toggle_state()");
        window->move_to(x, y);
        kelv_text_buffer line("tslwindow open ");
        line.append(get_label());
        kelv_popup_window* target = window;
        send(services, line.c_str());
        // Sending may have ended the connection: the windows then stay until this
        // handler has returned, so the command still finds its window.
        target->run_command();
    }
    if (frame)
        frame->return_focus();
}

void kelv_popup_button::close_window()
{
    kelv_text_buffer line("tslwindow close ");
    line.append(get_label());
    if (services && entry)
        services->check_popup_menu_item(entry->menu_index, 0);
    set_state(state_up);
    if (window)
        window->Hide();
    send(services, line.c_str());
}

void kelv_popup_button::unlink_window(kelv_popup_window* target)
{
    if (window == target)
        window = nullptr;
    else if (kelv_debug_level > 1)
        kelv_client_debug_printf("Error in kelv_popup_button::unlink_window(), bad target?\n");
}

// ---------------------------------------------------------------------------
// Window

wxBEGIN_EVENT_TABLE(kelv_popup_window, kelv_frame)
    EVT_CLOSE(kelv_popup_window::close_event_handler)
    EVT_SIZE(kelv_popup_window::size_handler)
    EVT_ICONIZE(kelv_popup_window::iconize_handler)
wxEND_EVENT_TABLE()

kelv_popup_window::kelv_popup_window(wxWindow* parent, const char* title, kelv_frame_services* frame_services)
    : kelv_frame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, popup_style), display(nullptr),
      button(nullptr), services(frame_services)
{
    command[0] = 0;
    std::string name = std::string("popup window ") + title;
    SetName(wxString::From8BitData(name.c_str()));
    display = new kelv_ansi_display(this, wxID_ANY, (ascii_only(name) + " display").c_str(), services);
    if (text_font)
        display->set_text_font(text_font);
}

kelv_popup_window::~kelv_popup_window()
{
    if (button)
        button->unlink_window(this);
}

bool kelv_popup_window::Show(bool show)
{
    if (show && IsIconized())
        Iconize(false);
    return kelv_frame::Show(show);
}

void kelv_popup_window::set_command(const char* text)
{
    safe_strcpy(command, text ? text : "", sizeof command);
}

void kelv_popup_window::run_command()
{
    // The server's command goes through the input processor as not typed.
    send(services, command);
}

void kelv_popup_window::set_size_in_chars(int columns, int rows)
{
    int cw = 8, ch = 12;
    display->get_text_control()->get_char_size(&cw, &ch);
    cw = std::max(cw, 1);
    ch = std::max(ch, 1);
    columns = std::min(std::max(columns, 1), int(kelv_popup_definition::max_cells));
    rows = std::min(std::max(rows, 1), int(kelv_popup_definition::max_cells));
    int screen_w, screen_h;
    kelv_popup_manager::screen_size(screen_w, screen_h);
    SetClientSize(std::min(columns * cw, screen_w), std::min(rows * ch + ch / 2, screen_h));
}

void kelv_popup_window::close_event_handler(wxCloseEvent&)
{
    close_handler();
}

void kelv_popup_window::close_handler()
{
    if (button)
    {
        button->close_window();
        return;
    }
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("Error in kelv_popup_window::close_handler(), no controller?\n");
    Hide();
}

void kelv_popup_window::size_handler(wxSizeEvent&)
{
    wxSize client = GetClientSize();
    if (display)
        display->move_and_resize(0, 0, std::max(client.GetWidth(), 1), std::max(client.GetHeight(), 24));
}

void kelv_popup_window::iconize_handler(wxIconizeEvent& event)
{
    wxTopLevelWindow* main = wxDynamicCast(GetParent(), wxTopLevelWindow);
    if (!event.IsIconized() && main && main->IsIconized())
        main->Restore();
    event.Skip();
}

// ---------------------------------------------------------------------------
// Manager

kelv_popup_manager::kelv_popup_manager(wxWindow* owner_window, kelv_frame_services* frame_services)
    : kelv_panel(owner_window), services(frame_services)
{
}

kelv_popup_manager::~kelv_popup_manager()
{
    // The buttons and windows are the owner's children and go with it; they must not
    // reach back to this manager or to the entries once these are gone.
    for (kelv_popup_entry* entry : list.all())
        if (entry->button)
        {
            entry->button->manager = nullptr;
            entry->button->entry = nullptr;
        }
}

bool kelv_popup_manager::keep_on_screen(int& x, int& y, int width, const char* who)
{
    int screen_w, screen_h;
    screen_size(screen_w, screen_h);
    bool moved = false;
    if (x < 1 - width / 2 || x >= screen_w - width / 2)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Warning in %s, X value %d too near display edge %d, resetting.\n", who, x,
                                     screen_w);
        x = 48;
        moved = true;
    }
    if (y < 0 || y >= screen_h - 20)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Warning in %s, Y value %d too near display edge %d, resetting.\n", who, y,
                                     screen_h);
        y = 48;
        moved = true;
    }
    return moved;
}

void kelv_popup_manager::screen_size(int& width, int& height)
{
    // The size recorded at start-up, else (a test without the program's start) the
    // display's own.
    if (screen_width > 0 && screen_height > 0)
    {
        width = screen_width;
        height = screen_height;
        return;
    }
    int display = wxDisplay::GetFromPoint(wxPoint(0, 0));
    wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    width = std::max(area.GetWidth(), 640);
    height = std::max(area.GetHeight(), 480);
}

void kelv_popup_manager::register_tags(kelv_tag_table& table)
{
    table.add(kelv_tag_order_window_create, "window_create", kelv_tag_exact,
              [this](const char*, const char* data, int) { create_window(data); });
}

void kelv_popup_manager::create_window(const char* data)
{
    kelv_popup_definition def;
    if (!kelv_parse_popup_definition(data, def))
        return;
    if (find_window(def.name))
        return;
    kelv_popup_entry* entry = list.add(def.name, def.menuonly);
    if (!entry)
        return;
    kelv_popup_window* window = new kelv_popup_window(owner, def.title.c_str(), services);
    kelv_popup_geometry g = TConfig::GetPopupGeometry(def.name);
    int screen_w, screen_h;
    screen_size(screen_w, screen_h);
    // The size inside the decorations when stored: the toolkit sets it exactly, while an
    // outer size it can only turn into a client size with its guess at the decorations
    // (the window manager tells them once the window is shown, and the toolkit's guess
    // meanwhile may be those of another kind of frame). A record of an earlier release
    // has the outer size only.
    if (g.client_width > 0 && g.client_height > 0)
        window->SetClientSize(std::min(g.client_width, screen_w), std::min(g.client_height, screen_h));
    else if (g.width != 0)
        window->SetSize(std::min(std::max(g.width, 1), screen_w), std::min(std::max(g.height, 1), screen_h));
    else
        window->set_size_in_chars(def.cols, def.rows);
    window->move_to(g.x, g.y);
    g.cols = def.cols;
    g.rows = def.rows;
    TConfig::SetPopupGeometry(g);
    window->set_command(def.command);

    kelv_ansi_display* display = window->display;
    display->set_never_lock(1);
    display->set_frame_drawn(0);
    display->get_text_control()->set_top_anchored(1);
    if (def.noscroll)
        display->show_scrollbar(0);
    if (def.nowrap)
        display->set_word_wrap(0);

    kelv_popup_button* button = new kelv_popup_button(owner, this, entry, services);
    entry->button = button;
    button->window = window;
    window->button = button;
    button->set_label(entry->name);
    if (services)
        entry->menu_index = services->add_popup_menu_item(kelv_plain_menu_label(entry->name).c_str());
    if (def.menuonly)
        button->Hide();
    else
    {
        button->Show(visible != 0);
        do_layout();
    }
}

kelv_popup_window* kelv_popup_manager::find_window(const char* name)
{
    kelv_popup_entry* entry = list.find(name);
    return entry && entry->button ? entry->button->window : nullptr;
}

kelv_ansi_display* kelv_popup_manager::find_display(const char* name)
{
    kelv_popup_window* window = find_window(name);
    return window ? window->display : nullptr;
}

void kelv_popup_manager::toggle_by_index(int n)
{
    kelv_popup_entry* entry = list.by_number(n);
    if (entry && entry->button)
        entry->button->toggle_state();
}

void kelv_popup_manager::toggle_by_name(const char* name)
{
    kelv_popup_entry* entry = list.find(name);
    if (entry && entry->button && entry->button->window)
        entry->button->toggle_state();
}

void kelv_popup_manager::reset_window_positions()
{
    for (kelv_popup_entry* entry : list.all())
    {
        kelv_popup_window* window = entry->button ? entry->button->window : nullptr;
        if (!window)
            continue;
        kelv_popup_geometry g = TConfig::GetPopupGeometry(entry->name);
        window->move_to(48, 48);
        window->set_size_in_chars(g.cols, g.rows);
        g.x = g.y = g.width = g.height = g.client_width = g.client_height = 0;
        TConfig::SetPopupGeometry(g);
    }
}

void kelv_popup_manager::save_positions()
{
    for (kelv_popup_entry* entry : list.all())
    {
        kelv_popup_window* window = entry->button ? entry->button->window : nullptr;
        if (!window)
            continue;
        kelv_popup_geometry g = TConfig::GetPopupGeometry(entry->name);
        wxPoint p = window->GetPosition();
        g.x = p.x;
        g.y = p.y;
        // The size inside the decorations, which the next run restores, and the outer
        // size with them, for a release that reads only that; a minimised window's are
        // those it had when last shown normally. A window that has not been on the
        // screen in this run keeps the stored sizes: it still has the ones it was given
        // (none when its character cells sized it), and the toolkit's measure of its
        // decorations is only a guess.
        wxSize client, outer;
        if (window->get_sizes(client, outer))
        {
            g.width = outer.GetWidth();
            g.height = outer.GetHeight();
            g.client_width = client.GetWidth();
            g.client_height = client.GetHeight();
        }
        TConfig::SetPopupGeometry(g);
    }
}

void kelv_popup_manager::delete_entries(std::vector<std::unique_ptr<kelv_popup_entry>> entries)
{
    for (auto& entry : entries)
        delete entry->button; // deletes its window
}

void kelv_popup_manager::destroy_all()
{
    save_positions();
    // Never from a handler of these windows: the game session carries a disconnect
    // asked from one out after that handler has returned.
    delete_entries(list.take_all());
    if (services)
        services->rebuild_popup_menu();
}

void kelv_popup_manager::change_font(kelv_bitmap_font* font)
{
    for (kelv_popup_entry* entry : list.all())
    {
        if (entry->button && entry->button->window)
            entry->button->window->display->change_font(font);
        else if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in kelv_popup_button::change_font(), no target?\n");
    }
}

void kelv_popup_manager::flash()
{
    for (auto& entry : list.shown)
        if (entry->button)
            entry->button->start_flash();
}

void kelv_popup_manager::set_visible_hook(int visible_flag)
{
    for (auto& entry : list.shown)
        if (entry->button && entry->button->IsShown() != (visible_flag != 0))
            entry->button->Show(visible_flag != 0);
}

void kelv_popup_manager::do_layout()
{
    int a = std::max(h - 7, 1);
    int left = x + 4;
    for (auto& entry : list.shown)
    {
        if (entry->button)
            entry->button->move_and_resize(left, y + 4, a, a);
        left += a + 4;
    }
}

void kelv_popup_manager::rerender_buttons()
{
    for (kelv_popup_entry* entry : list.all())
        if (entry->button)
            entry->button->render_states();
}

void kelv_popup_manager::font_changed()
{
    if (text_font)
        change_font(text_font);
    rerender_buttons();
}

int kelv_popup_manager::serve(kelv_frame_request request, int argument)
{
    switch (request)
    {
    case kelv_request_toggle_popup:
    {
        if (services && services->get_login_state() == 2)
            toggle_by_index(argument);
        return 0;
    }
    case kelv_request_popup_menu_item:
    {
        kelv_popup_entry* entry = list.by_menu_index(argument);
        if (entry)
            toggle_by_name(entry->name);
        return 0;
    }
    case kelv_request_popups_reset_positions: reset_window_positions(); return 0;
    case kelv_request_popups_save_positions: save_positions(); return 0;
    case kelv_request_popups_destroy_all: destroy_all(); return 0;
    case kelv_request_flash_popup_buttons: flash(); return 0;
    default: return -1;
    }
}
