// Colours as three plain ints, and the program's fixed colours.
#pragma once

class kelv_colour
{
public:
    constexpr kelv_colour() : r(0), g(0), b(0) {}
    constexpr kelv_colour(int red, int green, int blue) : r(red), g(green), b(blue) {}

    constexpr int red() const { return r; }
    constexpr int green() const { return g; }
    constexpr int blue() const { return b; }

    // Components are not clamped: only the low 8 bits reach a pixel.
    int r;
    int g;
    int b;
};

constexpr bool operator==(const kelv_colour& a, const kelv_colour& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
constexpr bool operator!=(const kelv_colour& a, const kelv_colour& b) { return !(a == b); }

// Built at compile time, so that they are ready before any static constructor uses them.
extern const kelv_colour kelv_red;
extern const kelv_colour kelv_yellow;
extern const kelv_colour kelv_green;
extern const kelv_colour kelv_cyan;
extern const kelv_colour kelv_blue;
extern const kelv_colour kelv_magenta;
extern const kelv_colour kelv_white;
// Grey level 64 times the index; kelv_greys[0] is the program's black.
extern const kelv_colour kelv_greys[4];
