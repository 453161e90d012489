// A button that renders its five looks itself from a text label and the button colour
// theme in use.
#pragma once

#include "draw/image_button.h"

class kelv_text_button : public kelv_image_button
{
public:
    enum
    {
        max_label = 400
    };

    kelv_text_button(wxWindow* parent, wxWindowID id);

    // Keeps at most 400 characters (null is empty) and renders the looks again.
    void set_label(const char* text);
    const char* get_label() const { return label; }
    // Highlighted buttons use the theme's bright up colours.
    void set_highlight(int flag);
    int get_highlight() const { return highlight; }

    void size_changed(int rebuilt) override;
    // The longest prefix of text that fits, centred in the large button font.
    void draw_label(kelv_bitmap* bitmap, const char* text, const kelv_colour& colour);
    // Rebuilds the five looks (after a label, highlight, size or theme change).
    virtual void render_states();

protected:
    char label[max_label + 1];
    int highlight;
};
