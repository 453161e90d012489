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

    // The frame's client size and its outer size (the client area and the window manager's
    // decorations around it), measured the same way whether the frame is shown now, was
    // hidden after it was on the screen or is minimised: a minimised frame gives the sizes
    // it had when last shown normally. False, and both left alone, while the frame has not
    // been on the screen in this run: the decorations are not known then, and the toolkit's
    // own measure is only its guess.
    bool get_sizes(wxSize& client, wxSize& outer);

    bool Show(bool show = true) override;

private:
    void show_handler(wxShowEvent& event);
    void size_handler(wxSizeEvent& event);
    // Shown, and the showing handed on to the window system (not held back, see Show).
    bool on_screen() const;
    // Notes the client size and the decorations the toolkit measures while the frame is on
    // the screen and not minimised.
    void note_sizes();

    // The place last given to move_to, for a showing held back by the toolkit.
    wxPoint asked_place;
    bool place_asked = false;
    bool place_when_shown = false;
    // The client size and the decorations around it as last measured on the screen, with
    // the frame not minimised.
    wxSize normal_client;
    wxSize decorations;
    bool decorations_known = false;
};

// The process-wide icon bundle, or null while no icon was ever added.
wxIconBundle* kelv_frame_icons();
void kelv_frame_add_icon(const wxIcon& icon);
