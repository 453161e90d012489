// Text in and out of the desktop's X11 primary selection, as ASCII only.
#pragma once

#include <wx/string.h>

// Puts the ASCII form of the text on the primary selection.
void set_clipboard_data(const wxString& text);
// 1 when text was read from the primary selection into text (as ASCII), else 0 and text
// is left unchanged.
int get_clipboard_data(wxString& text);
