#include "panels/automap_frame.h"

#include "client/config_store.h"

wxBEGIN_EVENT_TABLE(kelv_automap_frame, kelv_frame)
    EVT_CLOSE(kelv_automap_frame::close_handler)
wxEND_EVENT_TABLE()

kelv_automap_frame::kelv_automap_frame(wxWindow* parent, wxWindowID id, const char* title)
    : kelv_frame(parent, id, title, wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW |
                     wxFRAME_FLOAT_ON_PARENT | wxCLIP_CHILDREN)
{
    SetBackgroundColour(*wxBLACK);
}

void kelv_automap_frame::close_handler(wxCloseEvent& event)
{
    // A close that cannot be refused (the program is ending) lets the frame go.
    if (!event.CanVeto())
    {
        event.Skip();
        return;
    }
    event.Veto();
    kelv_set_automap_display(0);
}

void kelv_set_automap_display(int on)
{
    TConfig::SetAutomapDisplay(on);
    kelv_config_effects& effects = TConfig::effects();
    effects.check_menu_item(menu_automap_display, on);
    effects.update_map_menu();
    // Places, shows or hides the panel and this frame, and lays the main frame out.
    effects.relayout_all();
}
