// A percentage shown as a two-colour horizontal bar.
#pragma once

#include "draw/embedded_window.h"

class kelv_bar_gauge : public kelv_embedded_window
{
public:
    // At the default position, 20 by 20, without border. name is ASCII.
    kelv_bar_gauge(wxWindow* parent, wxWindowID id, const char* name);

    void set_fill_colour(int red, int green, int blue) { fill_colour = kelv_colour(red, green, blue); }
    void set_empty_colour(int red, int green, int blue) { empty_colour = kelv_colour(red, green, blue); }
    // Repaints only when the value differs from the one last painted (NaN counts as 0).
    void set_value(double percentage);
    double get_value() const { return value; }

    void size_changed(int rebuilt) override;
    void paint(kelv_bitmap* buffer) override;

    // Filled columns of a bar w pixels wide: clamped in floating point before the
    // conversion, so huge values and NaN stay defined.
    static int filled_width(double percentage, int w);

private:
    double painted_value;
    double value;
    kelv_colour fill_colour;
    kelv_colour empty_colour;
};
