// The main frame's "&Popups" menu: one check item per pop-up window, newest on top, a
// separator and "&Reset Window Positions"; "Not Connected" while there is none. The
// pop-up manager (a side panel) asks for items and is asked to serve their choices.
#include <wx/menu.h>

#include "client/frame/main_frame.h"
#include "core/debug_log.h"

namespace
{
enum
{
    menu_popup_first = 112,
    menu_popup_count = 16,
    menu_popup_not_connected = 128,
    menu_popup_reset_positions = 129
};

wxMenu* popups_menu(wxFrame* frame)
{
    wxMenuBar* bar = frame->GetMenuBar();
    if (!bar)
        return nullptr;
    int index = bar->FindMenu(wxString::FromAscii("&Popups"));
    return index == wxNOT_FOUND ? nullptr : bar->GetMenu(size_t(index));
}
} // namespace

int kelv_mw::add_popup_menu_item(const char* label)
{
    wxMenu* menu = popups_menu(this);
    if (!menu)
        return -1;
    if (menu->FindItem(menu_popup_not_connected))
        menu->Destroy(menu_popup_not_connected);
    if (!menu->FindItem(menu_popup_reset_positions))
    {
        menu->AppendSeparator();
        menu->Append(menu_popup_reset_positions, wxString::FromAscii("&Reset Window Positions"), wxString());
    }
    if (popup_menu_count >= menu_popup_count)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_mw::add_popup_menu_item : too many popup windows!\n");
        return -1;
    }
    int number = popup_menu_count++;
    // The label comes from the server: taken as Latin-1, and the caller made sure it
    // makes no mnemonic or accelerator.
    menu->InsertCheckItem(0, menu_popup_first + number, wxString::From8BitData(label ? label : ""), wxString());
    return number;
}

void kelv_mw::check_popup_menu_item(int number, int flag)
{
    wxMenu* menu = popups_menu(this);
    if (!menu || number < 0 || number >= menu_popup_count)
        return;
    if (wxMenuItem* item = menu->FindItem(menu_popup_first + number))
        if (item->IsCheckable())
            item->Check(flag != 0);
}

void kelv_mw::rebuild_popup_menu()
{
    popup_menu_count = 0;
    wxMenuBar* bar = GetMenuBar();
    if (!bar)
        return;
    int index = bar->FindMenu(wxString::FromAscii("&Popups"));
    if (index == wxNOT_FOUND)
        return;
    wxMenu* fresh = new wxMenu;
    fresh->Append(menu_popup_not_connected, wxString::FromAscii("Not Connected"), wxString());
    fresh->Enable(menu_popup_not_connected, false);
    wxMenu* old = bar->Replace(size_t(index), fresh, wxString::FromAscii("&Popups"));
    // The old menu may be the one whose event is running: it goes after the handler.
    if (old)
        CallAfter([old]() { delete old; });
}

void kelv_mw::popup_menu_handler(wxCommandEvent& event)
{
    popup_menu_command(event.GetId());
}

void kelv_mw::popup_menu_command(int id)
{
    if (id == menu_popup_reset_positions)
        ask_panels(kelv_request_popups_reset_positions, 0, 0);
    else if (id >= menu_popup_first && id < menu_popup_first + menu_popup_count)
        ask_panels(kelv_request_popup_menu_item, id - menu_popup_first, 0);
}
