/*
 * A text button that stores a command line and, when clicked while enabled, passes it to its
 * target to be echoed and sent, then hands the keyboard focus back. The click arrives through the
 * event table. Buttons start disabled and empty.
 */
#include "draw/command_button.h"

#include <cstring>

wxBEGIN_EVENT_TABLE(kelv_command_button, kelv_image_button)
    EVT_BUTTON(wxID_ANY, kelv_command_button::click_handler)
wxEND_EVENT_TABLE()

kelv_command_button::kelv_command_button(wxWindow* parent, kelv_button_target* target)
    : kelv_text_button(parent, wxID_ANY), target(target)
{
    command[0] = 0;
    set_enabled(0);
}

void kelv_command_button::set(const char* new_label, const char* new_command, int enabled)
{
    set_label(new_label);
    if (!new_command)
        new_command = "";
    // The buffer holds 401 bytes, so the terminator always fits; a 500-character command keeps its
    // first 400.
    size_t n = strnlen(new_command, max_command);
    memcpy(command, new_command, n);
    command[n] = 0;
    set_enabled(enabled);
}

void kelv_command_button::clear()
{
    set("", nullptr, 0);
}

void kelv_command_button::click_handler(wxCommandEvent&)
{
    // The button may have been disabled between the press and now.
    if (!target)
        return;
    if (is_enabled())
        target->send_command(command, 1);
    // Focus goes back even when the button was disabled and sent nothing.
    target->return_focus_from(this);
}
