// Base of the program's top-level frames (main frame, automap frame, pop-up windows).
#pragma once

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
};

// The process-wide icon bundle, or null while no icon was ever added.
wxIconBundle* kelv_frame_icons();
void kelv_frame_add_icon(const wxIcon& icon);
