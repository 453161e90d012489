/*
 * A horizontal bar gauge: a value in percent fills that share of its width in fill_colour and the
 * rest in empty_colour. set_value repaints only when the value differs from the one last painted.
 */
#include "draw/bar_gauge.h"

#include <cmath>

kelv_bar_gauge::kelv_bar_gauge(wxWindow* parent, wxWindowID id, const char* name)
    : kelv_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE), painted_value(-1.0),
      value(0), fill_colour(0, 255, 0), empty_colour(0, 0, 0)
{
}

void kelv_bar_gauge::set_value(double percentage)
{
    // NaN compares unequal to everything and would repaint on every call.
    if (std::isnan(percentage))
        percentage = 0;
    value = percentage;
    if (value != painted_value)
        request_repaint();
}

void kelv_bar_gauge::size_changed(int)
{
    request_repaint();
}

// Truncates toward zero: 50% of a 75-pixel bar is 37.5, drawn as 37. Negative values give 0,
// values over 100 give w.
int kelv_bar_gauge::filled_width(double percentage, int w)
{
    if (w <= 0)
        return 0;
    if (std::isnan(percentage))
        percentage = 0;
    double filled = std::trunc(percentage * w / 100.0);
    if (!(filled > 0))
        return 0;
    if (filled > w)
        return w;
    return static_cast<int>(filled);
}

void kelv_bar_gauge::paint(kelv_bitmap* buffer)
{
    wxSize border = GetWindowBorderSize();
    int w = GetSize().GetWidth() - border.GetWidth();
    int h = GetSize().GetHeight() - border.GetHeight();
    int filled = filled_width(value, w);
    if (filled > 0)
        buffer->DrawFilledRectangle(0, 0, filled - 1, h - 1, fill_colour);
    if (filled < w)
        buffer->DrawFilledRectangle(filled, 0, w - 1, h - 1, empty_colour);
    // Recorded so that set_value can skip a repaint for an unchanged value.
    painted_value = value;
}
