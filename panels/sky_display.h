// The sky picture inside the status bar: the day-sky colour of the in-game time, dawn and
// dusk glows, stars at night, and the sun and moon travelling across a band twice the
// picture's width that stands for the whole day.
#pragma once

#include "draw/embedded_window.h"

class kelv_sky_display : public kelv_embedded_window
{
public:
    enum { star_count = 200 };

    kelv_sky_display(wxWindow* parent, wxWindowID id, const char* name);

    void set_state(int outdoors, int sky_visible, int cloudy, int terrain, int minute);
    void size_changed(int) override { request_repaint(); }
    void paint(kelv_bitmap* bitmap) override;
    int animation_callback(int) override
    {
        request_repaint();
        return 1;
    }
    // Draws the picture for a size (tests draw without a window).
    void draw(kelv_bitmap* bitmap, int W, int H) const;
    const char* tool_tip() const;

    int outdoors, sky_visible, cloudy, terrain, minute;
    float star_x[star_count], star_y[star_count];
    int star_red[star_count], star_green[star_count], star_blue[star_count];
};
