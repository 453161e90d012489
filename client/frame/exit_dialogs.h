// The five small modeless dialogs that ask before leaving or disconnecting while a
// character is playing or being created, and offer to log the character off first.
#pragma once

#include <wx/dialog.h>

class kelv_mw;

// A dialog with a centred message above a standard button row. Buttons are given as
// (id, label) pairs; the row gets a 10-pixel border all round, or none and a 12-pixel
// spacer below.
class kelv_exit_dialog_base : public wxDialog
{
public:
    // The frame is the dialog's parent, and what its buttons act on.
    kelv_exit_dialog_base(kelv_mw& frame, const char* title, const char* message);

protected:
    void add_buttons(const char* ok_label, const char* no_label, const char* cancel_label, int bordered_row);
    // "", "recall", "quit -f", "recall", "quit -f", none echoed.
    void logoff_sequence_a();
    // "", "recall", "quit", "recall" without echo, then "quit" with echo.
    void logoff_sequence_b();

    kelv_mw& frame;
};

class kelv_newbie_quit_dialog : public kelv_exit_dialog_base
{
public:
    explicit kelv_newbie_quit_dialog(kelv_mw& frame);
    void quit_handler(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};

class kelv_save_quit_dialog : public kelv_exit_dialog_base
{
public:
    explicit kelv_save_quit_dialog(kelv_mw& frame);
    void logoff_handler(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};

class kelv_pgm_exit_dialog : public kelv_exit_dialog_base
{
public:
    explicit kelv_pgm_exit_dialog(kelv_mw& frame);
    void logoff_handler(wxCommandEvent& event);
    void quit_handler(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};

class kelv_newbie_disconnect_dialog : public kelv_exit_dialog_base
{
public:
    explicit kelv_newbie_disconnect_dialog(kelv_mw& frame);
    void disconnect_handler(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};

class kelv_disconnect_dialog : public kelv_exit_dialog_base
{
public:
    explicit kelv_disconnect_dialog(kelv_mw& frame);
    void logoff_handler(wxCommandEvent& event);
    void disconnect_handler(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};

// The frame's five dialog fields, in this order.
enum
{
    dialog_newbie_quit = 0,
    dialog_save_quit,
    dialog_pgm_exit,
    dialog_newbie_disconnect,
    dialog_disconnect,
    dialog_count
};
