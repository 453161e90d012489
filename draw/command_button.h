// A text button that holds a game command and sends it when clicked. The direction
// panel, the hint buttons and other panels are made of these.
#pragma once

#include <functional>

#include "draw/text_button.h"

class kelv_command_button : public kelv_text_button
{
public:
    enum
    {
        max_command = 400
    };

    // Disabled, with empty label and command.
    explicit kelv_command_button(wxWindow* parent);

    // Label and command are each cut at 400 characters; null counts as empty.
    void set(const char* new_label, const char* new_command, int enabled);
    // Empty and disabled.
    void clear();
    const char* get_command() const { return command; }

    // The button event that the press posted (entered in the event table).
    void click_handler(wxCommandEvent& event);

protected:
    char command[max_command + 1];

    wxDECLARE_EVENT_TABLE();
};

// What a click reaches above the drawing layer; the main frame fills both in when it is
// built. The line goes to the input processor as not typed (echo: show it first).
extern std::function<void(const char* line, int echo)> kelv_button_send_line;
// Gives the keyboard focus back to the input line and lets the main output follow the end
// of its text again.
extern std::function<void(wxWindow* button)> kelv_button_return_focus;
