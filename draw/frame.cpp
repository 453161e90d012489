#include "draw/frame.h"

namespace
{
// Created on first use rather than at static initialisation: an icon bundle may not be
// built before the toolkit is.
wxIconBundle* icon_bundle = nullptr;
int icons_added = 0;
} // namespace

wxIconBundle* kelv_frame_icons()
{
    return icons_added ? icon_bundle : nullptr;
}

void kelv_frame_add_icon(const wxIcon& icon)
{
    if (!icon_bundle)
        icon_bundle = new wxIconBundle();
    icon_bundle->AddIcon(icon);
    icons_added = 1;
}

kelv_frame::kelv_frame(wxWindow* parent, wxWindowID id, const char* title, const wxPoint& pos, const wxSize& size,
                       long style)
    : kelv_frame(parent, id, wxString::From8BitData(title ? title : ""), pos, size, style)
{
}

kelv_frame::kelv_frame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                       long style)
    : wxFrame(parent, id, title, pos, size, style, title)
{
    SetName(wxString::FromAscii("kelv frame ") + title);
    if (wxIconBundle* icons = kelv_frame_icons())
        SetIcons(*icons);
    Bind(wxEVT_SHOW, &kelv_frame::show_handler, this);
}

void kelv_frame::move_to(int x, int y)
{
    asked_place = wxPoint(x, y);
    place_asked = true;
    // The toolkit drops a move to the place it remembers for the frame. Under a window
    // manager that place can be out of date: a new frame is taken to stand at 0, 0 before
    // anyone put it there (so a stored 0, 0 was never asked for and the manager placed the
    // frame as it liked), and a frame whose first showing was held back (see Show) is taken
    // to stand where the program asked while the manager put it in the corner. Making the
    // remembered place differ hands every move on to the toolkit and the manager.
    if (m_x == x && m_y == y)
        m_x = x + 1;
    Move(x, y);
}

bool kelv_frame::Show(bool show)
{
    bool changed = wxFrame::Show(show);
    // Under a window manager that reports the size of its decorations on request, the
    // toolkit holds back the first showing of the first frame of each kind in a run: it
    // creates the X window (at 0, 0), asks the manager, and shows the frame once the answer
    // is in. The manager's answer comes with a configure notice, after which the toolkit
    // maps the frame where its window was created, marked as placed there by the program,
    // and leaves out the place asked before (the manager then shows it in the corner). The
    // toolkit is still waiting while m_deferShow is set: the place is asked for again once
    // it has shown the frame.
    if (show && changed && m_deferShow)
        place_when_shown = true;
    return changed;
}

void kelv_frame::show_handler(wxShowEvent& event)
{
    event.Skip();
    if (!event.IsShown() || !place_when_shown)
        return;
    place_when_shown = false;
    if (!place_asked)
        return;
    // A held-back showing sends this just before the toolkit maps the frame: the move goes
    // after that.
    CallAfter([this]() {
        if (IsShown())
            move_to(asked_place.x, asked_place.y);
    });
}
