// A square button for one of the keys F1 to F8: its key name in a corner and the
// server's caption wrapped onto two lines below it. A click while playing sends the
// key's command word ("f01" to "f08") without echo.
#pragma once

#include "core/text_buffer.h"
#include "draw/image_button.h"

class kelv_frame_services;

class kelv_fkey_button : public kelv_image_button
{
public:
    enum
    {
        max_caption = 400
    };

    // services: the frame, which sends the key's command (null: none).
    kelv_fkey_button(wxWindow* parent, int key_number, kelv_frame_services* services);

    // Caption (null: none, cut at 400 characters) and whether the button is active.
    void setup(const char* new_caption, int active_flag);
    void set_active(int flag);
    int is_active() const { return active; }
    const char* get_caption() const { return caption; }
    const char* get_command() const { return command; }
    const char* get_line1() const { return line1.c_str(); }
    const char* get_line2() const { return line2.c_str(); }

    void size_changed(int rebuilt) override;
    // Breaks the caption into two lines that fit the button's width.
    void wrap_caption();
    // Rebuilds the five looks from the theme in use.
    void render_looks();

    void click_handler(wxCommandEvent& event);

private:
    void finish_look(kelv_bitmap* look, const kelv_colour& caption_colour);

    char caption[max_caption + 1];
    char command[8];
    int active;
    int key_number;
    kelv_frame_services* services;
    kelv_text_buffer key_label;
    kelv_text_buffer line1;
    kelv_text_buffer line2;

    wxDECLARE_EVENT_TABLE();
};
