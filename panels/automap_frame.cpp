#include "panels/automap_frame.h"

#include "client/config/config_store.h"
#include "core/debug_log.h"
#include "panels/popup_manager.h"

wxBEGIN_EVENT_TABLE(kelv_automap_frame, kelv_frame)
    EVT_CLOSE(kelv_automap_frame::close_handler)
wxEND_EVENT_TABLE()

kelv_automap_frame::kelv_automap_frame(wxWindow* parent, wxWindowID id, const char* title)
    : kelv_frame(parent, id, title, wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW |
                     wxFRAME_FLOAT_ON_PARENT | wxCLIP_CHILDREN),
      owner_on_screen(!parent || parent->IsShown())
{
    SetBackgroundColour(*wxBLACK);
    // The toolkit tells when it really shows the main frame, which may be a while after it
    // was asked to (it first waits for the window manager's decoration sizes).
    if (parent)
        parent->Bind(wxEVT_SHOW, &kelv_automap_frame::owner_show_handler, this);
}

void kelv_automap_frame::owner_show_handler(wxShowEvent& event)
{
    event.Skip();
    owner_on_screen = event.IsShown();
    if (owner_on_screen && showing_waits)
        Show(true);
}

bool kelv_automap_frame::Show(bool show)
{
    // A window manager lets this frame float on the main frame only when the main frame
    // is already on the screen as this one comes: shown before it (the main frame's
    // constructor places an undocked map), the map stood under the main window for the
    // whole run, and came up a pixel or two wide instead of at the panel's size. The
    // showing waits for the main frame, by then the layout has sized this frame too.
    showing_waits = show && !owner_on_screen;
    if (showing_waits)
        return false;
    bool changed = kelv_frame::Show(show);
    if (!show)
        return changed;
    // A place kept from a wider main window or another screen may lie off this one: the
    // map then comes back near the corner, as the pop-ups do.
    int x = GetPosition().x, y = GetPosition().y;
    int W = GetSize().GetWidth();
    bool moved = kelv_popup_manager::keep_on_screen(x, y, W, "kelv_automap_frame::Show()");
    if (moved)
        Move(x, y);
    return changed;
}

void kelv_automap_frame::close_handler(wxCloseEvent& event)
{
    // The frame lives as long as the program: the main frame, its output window and the
    // side panel keep pointers to it and to the map in it. Every close, one that cannot
    // be refused too, only switches the map off, which hides the frame.
    if (event.CanVeto())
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
