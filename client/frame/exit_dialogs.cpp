/*
 * Builds the five exit and disconnect dialogs and the frame's checks that choose between them.
 * Each dialog derives from kelv_exit_dialog_base, which keeps a reference to the owning frame. Its
 * constructor lays out the message, and add_buttons then appends the button row to the sizer the
 * constructor set, so it must run after construction. Button handlers act on the frame, either by
 * feeding command lines through process_input_line or by calling its shutdown handler, and then
 * hide the dialog instead of destroying it. create_exit_dialogs fills the frame's dialogs array,
 * and show_dialog re-centres and re-shows those same objects each time.
 */
#include "client/frame/exit_dialogs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "core/debug_log.h"

namespace
{
// Titles and messages are read as 8-bit text, one character per byte, without UTF-8 decoding.
wxString latin1(const char* text)
{
    return wxString::From8BitData(text);
}

// Handler names are logged only when the debug level is above 1.
void trace(const char* name)
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("%s()\n", name);
}

} // namespace

void kelv_exit_dialog_base::logoff_sequence_a()
{
    const char* lines[] = {"", "recall", "quit -f", "recall", "quit -f"};
    for (const char* line : lines)
        frame.process_input_line(line, 0);
}

void kelv_exit_dialog_base::logoff_sequence_b()
{
    const char* lines[] = {"", "recall", "quit", "recall"};
    for (const char* line : lines)
        frame.process_input_line(line, 0);
    frame.process_input_line("quit", 1);
}

// The frame is both the dialog's window parent and the target of its buttons, so the dialog must
// not outlive it.
kelv_exit_dialog_base::kelv_exit_dialog_base(kelv_mw& owner, const char* title, const char* message)
    : wxDialog(&owner, wxID_ANY, latin1(title), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               wxString::FromAscii("dialog")),
      frame(owner)
{
    wxBoxSizer* box = new wxBoxSizer(wxVERTICAL);
    wxStaticText* text = new wxStaticText(this, wxID_ANY, latin1(message), wxDefaultPosition, wxDefaultSize,
                                          wxALIGN_CENTRE_HORIZONTAL, wxString::FromAscii("staticText"));
    // The message is centred with a 10-pixel border on every side.
    box->Add(text, 0, wxALL | wxALIGN_CENTER, 10);
    SetSizer(box);
}

void kelv_exit_dialog_base::add_buttons(const char* ok_label, const char* no_label, const char* cancel_label,
                                        int bordered_row)
{
    // A button is made only for a non-null label. The ids wxID_OK and wxID_NO are what the event
    // tables bind; wxID_CANCEL has no handler here and is left to the toolkit's own dialog
    // handling.
    wxStdDialogButtonSizer* row = new wxStdDialogButtonSizer();
    const wxString name = wxString::FromAscii("button");
    if (ok_label)
        row->AddButton(new wxButton(this, wxID_OK, latin1(ok_label), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, name));
    if (no_label)
        row->AddButton(new wxButton(this, wxID_NO, latin1(no_label), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, name));
    if (cancel_label)
        row->AddButton(new wxButton(this, wxID_CANCEL, latin1(cancel_label), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, name));
    // Realize places the buttons by the platform's conventions, so their on-screen order need not
    // follow the argument order.
    row->Realize();
    // This is the vertical box set in the constructor; the row goes below the message.
    wxSizer* box = GetSizer();
    if (bordered_row)
        box->Add(row, 0, wxALL | wxALIGN_CENTER, 10);
    else
    {
        box->Add(row, 0, wxALIGN_CENTER, 0);
        box->AddSpacer(12);
    }
    // Fits the dialog to its message and row. show_dialog centres by GetSize, so it depends on
    // this sizing.
    box->SetSizeHints(this);
}

wxBEGIN_EVENT_TABLE(kelv_newbie_quit_dialog, wxDialog)
    EVT_BUTTON(wxID_OK, kelv_newbie_quit_dialog::quit_handler)
wxEND_EVENT_TABLE()

kelv_newbie_quit_dialog::kelv_newbie_quit_dialog(kelv_mw& owner)
    : kelv_exit_dialog_base(owner, "Quit Morvane?",
                            "Your new character is not yet fully created.\nIf you quit now, your work may be "
                            "lost.\n\nAre you sure?")
{
    // There is no middle button, so only Quit and Cancel appear, with the unbordered row.
    add_buttons("&Quit", nullptr, "&Cancel", 0);
}

void kelv_newbie_quit_dialog::quit_handler(wxCommandEvent&)
{
    trace("kelv_newbie_quit_dialog::quit_handler");
    // Quitting during character creation shuts the program down without sending any logoff lines.
    frame.system_shutdown_handler();
    Hide();
}

wxBEGIN_EVENT_TABLE(kelv_save_quit_dialog, wxDialog)
    EVT_BUTTON(wxID_OK, kelv_save_quit_dialog::logoff_handler)
wxEND_EVENT_TABLE()

kelv_save_quit_dialog::kelv_save_quit_dialog(kelv_mw& owner)
    : kelv_exit_dialog_base(owner, "Save and Leave Morvane?", "Log off and save your character?")
{
    add_buttons("&Save and Quit", nullptr, "&Cancel", 1);
}

void kelv_save_quit_dialog::logoff_handler(wxCommandEvent&)
{
    trace("kelv_save_quit_dialog::logoff_handler");
    // Logging off here sends the command lines only; the program keeps running.
    logoff_sequence_a();
    Hide();
}

wxBEGIN_EVENT_TABLE(kelv_pgm_exit_dialog, wxDialog)
    EVT_BUTTON(wxID_NO, kelv_pgm_exit_dialog::quit_handler)
    EVT_BUTTON(wxID_OK, kelv_pgm_exit_dialog::logoff_handler)
wxEND_EVENT_TABLE()

kelv_pgm_exit_dialog::kelv_pgm_exit_dialog(kelv_mw& owner)
    : kelv_exit_dialog_base(owner, "Logoff Warning",
                            "You are currently connected to the game.\n\nLog off and save your character?")
{
    add_buttons("&Logoff", "&Exit Program", "&Cancel", 1);
}

void kelv_pgm_exit_dialog::logoff_handler(wxCommandEvent&)
{
    trace("kelv_pgm_exit_dialog::logoff_handler");
    logoff_sequence_a();
    Hide();
}

void kelv_pgm_exit_dialog::quit_handler(wxCommandEvent&)
{
    trace("kelv_pgm_exit_dialog::quit_handler");
    // Exit Program skips logging off and shuts down while still connected.
    frame.system_shutdown_handler();
    Hide();
}

wxBEGIN_EVENT_TABLE(kelv_newbie_disconnect_dialog, wxDialog)
    EVT_BUTTON(wxID_OK, kelv_newbie_disconnect_dialog::disconnect_handler)
wxEND_EVENT_TABLE()

kelv_newbie_disconnect_dialog::kelv_newbie_disconnect_dialog(kelv_mw& owner)
    : kelv_exit_dialog_base(owner, "Disconnect Warning",
                            "If you disconnect now, your new character may be lost!\n\nAre you sure?")
{
    add_buttons("&Disconnect", nullptr, "&Cancel", 0);
}

void kelv_newbie_disconnect_dialog::disconnect_handler(wxCommandEvent&)
{
    trace("kelv_newbie_disconnect_dialog::disconnect_handler");
    // The same "//disconnect" line the frame sends when no character is active.
    frame.process_input_line("//disconnect", 0);
    Hide();
}

wxBEGIN_EVENT_TABLE(kelv_disconnect_dialog, wxDialog)
    EVT_BUTTON(wxID_NO, kelv_disconnect_dialog::disconnect_handler)
    EVT_BUTTON(wxID_OK, kelv_disconnect_dialog::logoff_handler)
wxEND_EVENT_TABLE()

kelv_disconnect_dialog::kelv_disconnect_dialog(kelv_mw& owner)
    : kelv_exit_dialog_base(owner, "Disconnect Warning",
                            "You are currently connected to the game.\n\nIf possible, you should 'recall' and "
                            "'quit'\nto log off your character instead of disconnecting.\nOtherwise, your character "
                            "may be stranded in\nthe game world without you controlling it.\n\nTo try to log off the "
                            "game, click the 'Logoff' button.\nIf you really just want to disconnect, click "
                            "'Disconnect'.")
{
    add_buttons("&Logoff", "&Disconnect", "&Cancel", 0);
}

void kelv_disconnect_dialog::logoff_handler(wxCommandEvent&)
{
    trace("kelv_disconnect_dialog::logoff_handler");
    if (!frame.is_socket_connected())
    {
        // Offline, "quit" is the exit word: a dialog meant to keep the client running
        // must not end it because the connection went while it was open.
        frame.begin_system_text();
        frame.print("\nYou are not connected to the server.\n");
        // Refreshes so the notice appears at once instead of waiting for the next output.
        frame.get_main_output()->refresh_text();
    }
    else
        logoff_sequence_b();
    Hide();
}

void kelv_disconnect_dialog::disconnect_handler(wxCommandEvent&)
{
    trace("kelv_disconnect_dialog::disconnect_handler");
    frame.process_input_line("//disconnect", 0);
    Hide();
}

// The checks of the main frame that decide which dialog is shown.

void kelv_mw::show_dialog(wxDialog* dialog)
{
    // A null slot, such as one asked for before create_exit_dialogs has run, does nothing.
    if (!dialog)
        return;
    wxRect frame = GetRect();
    wxSize size = dialog->GetSize();
    // Centres the dialog on the frame's outer rectangle. For example, a frame at x 100 that is 800
    // wide and a dialog 300 wide give x = 100 + 250 = 350. A dialog larger than the frame gets a
    // negative offset and starts left of or above it.
    dialog->Move(frame.x + (frame.width - size.GetWidth()) / 2, frame.y + (frame.height - size.GetHeight()) / 2);
    // A dialog that is already open is hidden and shown again at the new position, instead of
    // calling Show on a window that is already shown.
    if (dialog->IsShown())
        dialog->Hide();
    dialog->Show();
}

void kelv_mw::verify_program_exit()
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_mw::verify_program_exit()\n");
    // Creation mode is tested before being logged in. Any other state, including connected but
    // neither, shuts down at once without asking.
    int connected = is_socket_connected();
    if (connected && is_creating_character())
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_mw::verify_program_exit() - raising dialog for newbie create mode\n");
        show_dialog(dialogs[dialog_newbie_quit]);
    }
    else if (connected && is_logged_in())
    {
        // "quit -check" is sent before the dialog appears, whichever button the player later
        // picks.
        process_input_line("quit -check", 0);
        show_dialog(dialogs[dialog_pgm_exit]);
    }
    else
        system_shutdown_handler();
}

void kelv_mw::menu_file_save_and_quit()
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_mw::menu_file_save_and_quit()\n");
    int connected = is_socket_connected();
    // The same choice as verify_program_exit, except that a playing character gets the
    // save-and-quit dialog and no "quit -check" line.
    if (connected && is_creating_character())
        show_dialog(dialogs[dialog_newbie_quit]);
    else if (connected && is_logged_in())
        show_dialog(dialogs[dialog_save_quit]);
    else
        system_shutdown_handler();
}

void kelv_mw::menu_disconnect()
{
    int connected = is_socket_connected();
    // Connected with no character being created or played disconnects at once without asking;
    // otherwise verify_disconnect picks the dialog.
    if (connected && !is_creating_character() && !is_logged_in())
        process_input_line("//disconnect", 0);
    else if (connected)
        verify_disconnect();
    else
    {
        begin_system_text();
        print("\nYou are not connected to the server.\n");
    }
    // The main output is refreshed on every path, including the offline notice.
    main_output->refresh_text();
}

void kelv_mw::verify_disconnect()
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_mw::verify_disconnect\n");
    // Offline, no dialog is shown at all.
    if (!is_socket_connected())
        return;
    show_dialog(is_creating_character() ? dialogs[dialog_newbie_disconnect] : dialogs[dialog_disconnect]);
}

void kelv_mw::create_exit_dialogs()
{
    // The slots are indexed by the enum in exit_dialogs.h, and each dialog gets this frame as its
    // parent.
    dialogs[dialog_newbie_quit] = new kelv_newbie_quit_dialog(*this);
    dialogs[dialog_save_quit] = new kelv_save_quit_dialog(*this);
    dialogs[dialog_pgm_exit] = new kelv_pgm_exit_dialog(*this);
    dialogs[dialog_newbie_disconnect] = new kelv_newbie_disconnect_dialog(*this);
    dialogs[dialog_disconnect] = new kelv_disconnect_dialog(*this);
}
