// What a command button's click reaches above the drawing layer.
#pragma once

class wxWindow;

// The main frame implements it as part of its services to the panels, which hand it to
// the buttons they make; so a button's line takes the same road as every other line from
// a panel's handler.
class kelv_button_target
{
public:
    virtual ~kelv_button_target() {}
    // The line goes to the input processor as not typed (echo: show it first). A
    // disconnect it asks waits until the click's handler has returned.
    virtual void send_command(const char* line, int echo) = 0;
    // Gives the keyboard focus back to the input line and lets the main output follow the
    // end of its text again.
    virtual void return_focus_from(wxWindow* button) = 0;
};
