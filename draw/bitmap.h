// 32-bit RGBA bitmaps and the program's own software drawing operations.
//
// Every custom-drawn window paints into one of these and blits it in one piece. Pixels are
// red, green, blue, alpha bytes, not premultiplied. Drawing writes only the colour bytes and
// leaves alpha alone, except ClearAlpha, Clear and DrawBitmapIgnoreAlpha. Everything clips.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

#include "draw/colour.h"

class wxImage;
class kelv_bitmap_font;

class kelv_bitmap : public wxBitmap
{
public:
    // 16 by 16.
    kelv_bitmap();
    // A new bitmap is black with alpha 255, never left with whatever the allocator held.
    // Sides below 1 are raised to 1.
    kelv_bitmap(int width, int height);
    // The toolkit's conversion of an image; alpha as the image has it.
    explicit kelv_bitmap(const wxImage& image);
    // Toolkit bitmaps share their pixels when copied; ours never do.
    explicit kelv_bitmap(const wxBitmap& other);
    kelv_bitmap(const kelv_bitmap& other);
    kelv_bitmap& operator=(const kelv_bitmap& other) { return assign(other); }
    ~kelv_bitmap() override;

    // Replaces the contents with a deep copy of the whole of other.
    kelv_bitmap& assign(const wxBitmap& other);

    void SetPixel(int x, int y, const kelv_colour& colour);
    void SetPixelRGB(int x, int y, int red, int green, int blue);
    void ClearAlpha();
    void Clear(const kelv_colour& colour);

    void GetTextExtent(const kelv_bitmap_font* font, const char* text, int* width, int* height) const;
    void DrawText(const kelv_bitmap_font* font, const char* text, int x, int y, const kelv_colour& text_colour,
                  const kelv_colour& background);
    void DrawTextTransparent(const kelv_bitmap_font* font, const char* text, int x, int y,
                             const kelv_colour& text_colour);
    void DrawTextGlyph(const kelv_bitmap* glyph, int x, int y, const kelv_colour& text_colour,
                       const kelv_colour& background);
    void DrawTextGlyphTransparent(const kelv_bitmap* glyph, int x, int y, const kelv_colour& text_colour);

    void DrawBitmapIgnoreAlpha(const kelv_bitmap* source, int x, int y);
    // Source over black: the destination's colour is not read.
    void DrawBitmapUseAlpha(const kelv_bitmap* source, int x, int y);

    void DrawFilledCircle(int cx, int cy, int radius, const kelv_colour& colour);
    void DrawFilledRectangle(int x1, int y1, int x2, int y2, const kelv_colour& colour);
    void DrawXGradientRectangle(int x1, int y1, int x2, int y2, const kelv_colour& c1, const kelv_colour& c2);
    void DrawYGradientRectangle(int x1, int y1, int x2, int y2, const kelv_colour& c1, const kelv_colour& c2);
    void DrawLine(int x1, int y1, int x2, int y2, const kelv_colour& colour);
    void DrawGradientLine(int x1, int y1, int x2, int y2, const kelv_colour& c1, const kelv_colour& c2);
    // Even-odd fill of a closed outline of 3 to 999 points, each moved by dx, dy, then the outline.
    void DrawPolygon(int n, const wxPoint* points, int dx, int dy, const kelv_colour& outline,
                     const kelv_colour& fill);

private:
    void DrawGradientRectangle(int x1, int y1, int x2, int y2, const kelv_colour& c1, const kelv_colour& c2,
                               bool along_x);
};

// One-pixel frame round the bitmap with black corners.
void kelv_draw_frame(kelv_bitmap* bitmap, const kelv_colour& colour, int width, int height);

// Edge flags for kelv_draw_edges.
enum
{
    kelv_edge_top = 1,
    kelv_edge_right = 2,
    kelv_edge_bottom = 4,
    kelv_edge_left = 8
};
// Selected edge lines; with colour null, light edges are white and the inner left line grey.
void kelv_draw_edges(kelv_bitmap* bitmap, int width, int height, int flags, const kelv_colour* colour);
