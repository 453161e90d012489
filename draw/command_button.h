// A text button that holds a game command and sends it when clicked. The direction
// panel, the hint buttons and other panels are made of these.
#pragma once

#include "draw/button_target.h"
#include "draw/text_button.h"

class kelv_command_button : public kelv_text_button
{
public:
    enum
    {
        max_command = 400
    };

    // Disabled, with empty label and command. A click reaches target (null: nothing).
    kelv_command_button(wxWindow* parent, kelv_button_target* target);

    // Label and command are each cut at 400 characters; null counts as empty.
    void set(const char* new_label, const char* new_command, int enabled);
    // Empty and disabled.
    void clear();
    const char* get_command() const { return command; }

    // The button event that the press posted (entered in the event table).
    void click_handler(wxCommandEvent& event);

protected:
    char command[max_command + 1];
    kelv_button_target* target;

    wxDECLARE_EVENT_TABLE();
};
