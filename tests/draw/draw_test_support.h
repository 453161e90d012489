// Helpers shared by the drawing tests: pixel reads and golden-image comparison.
#pragma once

#include <wx/image.h>

#include <string>

#include "draw/bitmap.h"

struct rgba
{
    int r, g, b, a;
    bool operator==(const rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Reads one pixel straight from the bitmap's raw data.
rgba pixel_at(const kelv_bitmap& bitmap, int x, int y);
// Sets a whole pixel, alpha included (for preparing fixtures).
void put_pixel(kelv_bitmap& bitmap, int x, int y, rgba value);
// A bitmap of w by h with every pixel set to value.
kelv_bitmap* filled_bitmap(int w, int h, rgba value);
// Coordinates of every pixel whose colour is not (r, g, b), as "x,y" in row order.
std::string pixels_not(const kelv_bitmap& bitmap, int r, int g, int b);
// Coordinates of every pixel with colour (r, g, b).
std::string pixels_of(const kelv_bitmap& bitmap, int r, int g, int b);

// Compares the bitmap with tests/draw/golden/<name>.png. On a difference the actual image is
// written beside it as <name>.actual.png. With TESSEL_UPDATE_GOLDEN=1 the golden is written.
// Returns an empty string when equal, else a description of the first difference.
std::string compare_with_golden(const kelv_bitmap& bitmap, const char* name);
