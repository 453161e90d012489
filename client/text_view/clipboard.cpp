/*
 * Moves plain text between the client and the system clipboard through the toolkit, reducing it to
 * ASCII each way. The primary selection is used, and toolkit logging is off while the clipboard is
 * open so failures only reach the debug log.
 */
#include "client/text_view/clipboard.h"

#include <string>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/log.h>

#include "core/debug_log.h"
#include "core/utf8.h"

void set_clipboard_data(const wxString& text)
{
    std::string ascii = utf8_to_ascii_string(text.utf8_string());
    // Turned off so a clipboard failure gives no toolkit log message.
    wxLog::EnableLogging(false);
    if (wxTheClipboard->Open())
    {
        wxTheClipboard->UsePrimarySelection(true);
        // The clipboard takes ownership of the data object.
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromAscii(ascii.c_str())));
        wxTheClipboard->Close();
        wxLog::EnableLogging(true);
        return;
    }
    wxLog::EnableLogging(true);
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("Error in set_clipboard_data(), unable to open clipboard.\n");
}

// Returns 1 and sets text on success; returns 0 and leaves text unchanged when the clipboard
// cannot be opened or holds no text.
int get_clipboard_data(wxString& text)
{
    wxLog::EnableLogging(false);
    if (!wxTheClipboard->Open())
    {
        wxLog::EnableLogging(true);
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in get_clipboard_data(), unable to open clipboard.\n");
        return 0;
    }
    wxTheClipboard->UsePrimarySelection(true);
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT))
    {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
        {
            // The clipboard is closed before converting, as soon as the data is read.
            wxTheClipboard->Close();
            std::string ascii = utf8_to_ascii_string(data.GetText().utf8_string());
            text = wxString::FromAscii(ascii.c_str());
            wxLog::EnableLogging(true);
            return 1;
        }
    }
    wxTheClipboard->Close();
    wxLog::EnableLogging(true);
    return 0;
}
