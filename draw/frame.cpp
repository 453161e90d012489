#include "draw/frame.h"

#include <dlfcn.h>

namespace
{
// Two GTK calls the toolkit does not make for us. The build has the toolkit's headers but
// not GTK's, so they are found at run time in the GTK library the toolkit has loaded; a
// frame's GetHandle is its GtkWindow.
using gtk_window_move_fn = void (*)(void* window, int x, int y);
using gtk_widget_get_visible_fn = int (*)(void* widget);

gtk_window_move_fn gtk_window_move()
{
    static auto call = reinterpret_cast<gtk_window_move_fn>(dlsym(RTLD_DEFAULT, "gtk_window_move"));
    return call;
}

gtk_widget_get_visible_fn gtk_widget_get_visible()
{
    static auto call = reinterpret_cast<gtk_widget_get_visible_fn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_visible"));
    return call;
}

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
    Bind(wxEVT_SIZE, &kelv_frame::size_handler, this);
}

void kelv_frame::move_to(int x, int y)
{
    asked_place = wxPoint(x, y);
    place_asked = true;
    // Move keeps the toolkit's own account of the place, but it drops a move to the place
    // it remembers for the frame. Under a window manager that place can be out of date: a
    // new frame is taken to stand at 0, 0 before anyone put it there (so a stored 0, 0 was
    // never asked for and the manager placed the frame as it liked), and a frame whose
    // first showing was held back (see Show) is taken to stand where the program asked
    // while the manager put it in the corner. GTK's own move hands every place on to the
    // manager: it places a frame on the screen at once and one not yet shown when it is.
    Move(x, y);
    if (gtk_window_move_fn move = gtk_window_move())
        if (void* window = GetHandle())
            move(window, x, y);
}

bool kelv_frame::on_screen() const
{
    if (!IsShown())
        return false;
    gtk_widget_get_visible_fn visible = gtk_widget_get_visible();
    void* widget = GetHandle();
    return !visible || !widget || visible(widget);
}

void kelv_frame::note_sizes()
{
    // The toolkit counts no client area in a minimised frame (its client size reads 0 x 0,
    // its outer size stays), so all of the outer size would read as decorations.
    if (!on_screen() || IsIconized())
        return;
    wxSize outer = GetSize(), client = GetClientSize();
    normal_client = client;
    wxSize measured(outer.GetWidth() - client.GetWidth(), outer.GetHeight() - client.GetHeight());
    // Shown again, a frame has no decorations in the toolkit's account until the manager
    // has told it of them again: a measure of none does not replace one the manager gave.
    if (!decorations_known || measured != wxSize(0, 0))
        decorations = measured;
    decorations_known = true;
}

bool kelv_frame::get_sizes(wxSize& client, wxSize& outer)
{
    note_sizes();
    if (!decorations_known)
        return false;
    // A minimised frame, also one hidden while minimised, keeps the sizes it had when last
    // shown normally: the player gets it back with them.
    client = IsIconized() ? normal_client : GetClientSize();
    outer = wxSize(client.GetWidth() + decorations.GetWidth(), client.GetHeight() + decorations.GetHeight());
    return true;
}

bool kelv_frame::Show(bool show)
{
    // A window manager takes the decorations away from a frame it no longer shows, and the
    // toolkit then counts the frame's outer size as its client size: they are measured
    // while the frame is still on the screen.
    if (!show)
        note_sizes();
    bool changed = wxFrame::Show(show);
    // Under a window manager that reports the size of its decorations on request, the
    // toolkit may hold back a frame's first showing (while it has no figure yet for the
    // decorations of that kind of frame, unless the program set the frame's client size):
    // it creates the X window (at 0, 0), asks the manager, and shows the frame once the
    // answer is in. The manager's answer
    // comes with a configure notice, after which the toolkit maps the frame where its
    // window was created, marked as placed there by the program, and leaves out the place
    // asked before (the manager then shows it in the corner). A held-back showing is one
    // the toolkit counts as shown (IsShown) while GTK's widget is not yet visible
    // (gtk_widget_get_visible): the place is asked for again once the toolkit has shown it.
    if (show && changed && !on_screen())
        place_when_shown = true;
    return changed;
}

void kelv_frame::size_handler(wxSizeEvent& event)
{
    event.Skip();
    // Each size the frame takes on the screen is noted, since the player may minimise it
    // next, after which the toolkit no longer tells its client size.
    note_sizes();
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
