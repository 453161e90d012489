// The small tool window that holds the automap while it is not docked in the main frame.
#pragma once

#include <wx/event.h>

#include "draw/frame.h"

class kelv_automap_frame : public kelv_frame
{
public:
    kelv_automap_frame(wxWindow* parent, wxWindowID id, const char* title);

    // Shown, the frame is kept on the screen. Asked for while the main frame is not on the
    // screen yet (at start-up), the showing waits until it is.
    bool Show(bool show = true) override;

private:
    // Closing hides the map and switches the map display off; the frame stays for the
    // next time the map is shown.
    void close_handler(wxCloseEvent& event);
    // The main frame came on the screen or left it: a showing that waited for it is done.
    void owner_show_handler(wxShowEvent& event);

    bool owner_on_screen;
    bool showing_waits = false;

    wxDECLARE_EVENT_TABLE();
};

// Switches the map display on or off as the map menu does: the option, its menu check,
// the map-size items, and the windows' places.
void kelv_set_automap_display(int on);
