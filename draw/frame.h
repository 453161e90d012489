// Base of the program's top-level frames (main frame, automap frame, pop-up windows).
#pragma once

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/iconbndl.h>

class kelv_frame : public wxFrame
{
public:
    // title is the program's 8-bit text (taken as ISO-8859-1).
    kelv_frame(wxWindow* parent, wxWindowID id, const char* title, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = wxDEFAULT_FRAME_STYLE);
    kelv_frame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = wxDEFAULT_FRAME_STYLE);

    // Places the frame's outer corner at (x, y), the corner GetPosition reports, so that a
    // place read back and given again stays put. Unlike Move, this asks the window manager
    // every time, also when the toolkit believes the frame is there already, and a frame
    // whose first showing the toolkit holds back is placed again once it is shown.
    void move_to(int x, int y);

    // The frame's outer size (its client area and the window manager's decorations around
    // it), measured the same way whether the frame is shown now or was hidden after it was
    // on the screen. False, and size left alone, while the frame has not been on the
    // screen in this run: the decorations are not known then, and the toolkit's own
    // measure is only its guess.
    bool get_outer_size(wxSize& size);

    bool Show(bool show = true) override;

private:
    void show_handler(wxShowEvent& event);
    // Shown, and the showing handed on to the window system (not held back, see Show).
    bool on_screen() const;
    // Notes the decorations the toolkit measures while the frame is on the screen.
    void note_decorations();

    // The place last given to move_to, for a showing held back by the toolkit.
    wxPoint asked_place;
    bool place_asked = false;
    bool place_when_shown = false;
    // The decorations around the client area as last measured on the screen.
    wxSize decorations;
    bool decorations_known = false;
};

// The process-wide icon bundle, or null while no icon was ever added.
wxIconBundle* kelv_frame_icons();
void kelv_frame_add_icon(const wxIcon& icon);
