// The input line's keys and what they do: one table of bindings that the line's key
// handler reads, looked at in order, so that the keys and their order of precedence stand
// in one place.
#pragma once

class wxKeyEvent;
class kelv_ansi_display;
class kelv_input_line_services;
class kelv_line_edit;

// One key press as the bindings see it.
struct kelv_key_press
{
    kelv_line_edit& edit;
    kelv_input_line_services& frame;
    kelv_ansi_display& main; // the main output window
    wxKeyEvent& event;
    int ctrl; // Ctrl (or the raw control key) is down
    // Pressed again without a release since: the key is held and the toolkit repeats it.
    int repeating;
    // The same, with Ctrl down both times.
    int ctrl_repeating;
};

// Does what the first binding that fits the press is bound to. Every press fits one: the
// last binding passes the key on to the toolkit's own editing.
void kelv_press_key(kelv_key_press& press);

// The walking step a keypad key stands for (while keypad walking is on), else null.
const char* kelv_keypad_step(int key);
