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
}
