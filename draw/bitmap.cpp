/*
 * Software drawing straight into the bytes of 32-bit toolkit bitmaps. Each public operation opens
 * one raw_pixels view for its whole run, returns (often after logging) if the view cannot be
 * opened, clips its coordinates, and writes only the red, green and blue bytes unless it exists to
 * set alpha. Blits and glyphs are placed through clip_blit. Lines, polygon spans and outlines all
 * go through line_into, whose per-pixel bounds check does the clipping. Text is a run of glyph
 * bitmaps from a font, whose green byte is coverage, blended one after another while x advances by
 * each glyph's width.
 */
#include "draw/bitmap.h"

#include <wx/image.h>
#include <wx/rawbmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/debug_log.h"
#include "draw/bitmap_font.h"

namespace
{
// Byte offsets of each channel inside a pixel, taken from the toolkit's pixel format, so every
// access follows the platform's byte order instead of assuming 0 to 3.
enum
{
    ch_red = wxAlphaPixelFormat::RED,
    ch_green = wxAlphaPixelFormat::GREEN,
    ch_blue = wxAlphaPixelFormat::BLUE,
    ch_alpha = wxAlphaPixelFormat::ALPHA
};

// Raw access to a bitmap's pixels for the length of one operation. On GTK 3 taking the
// access drops the bitmap's cached cairo surface, so it is taken once per operation rather
// than per pixel wherever the operation allows it.
class raw_pixels
{
public:
    // For an invalid bitmap, or one not 32 bits deep, base stays null so ok() is false, and the
    // sizes stay 0 so set() rejects every point.
    explicit raw_pixels(const wxBitmap& bitmap) : data(nullptr), base(nullptr), stride(0), width(0), height(0)
    {
        if (!bitmap.IsOk() || bitmap.GetDepth() != 32)
            return;
        // The toolkit's pixel data type needs a non-const bitmap. Sources such as glyphs arrive
        // const and are only read through this view.
        data = new wxAlphaPixelData(const_cast<wxBitmap&>(bitmap));
        // Acquiring the pixel data can fail; the object is then dropped so the destructor has
        // nothing left to free.
        if (!*data)
        {
            delete data;
            data = nullptr;
            return;
        }
        // The iterator at the origin gives the address of pixel 0,0. Every other pixel is reached
        // from it by row stride and 4 bytes per column.
        wxAlphaPixelData::Iterator it(*data);
        base = reinterpret_cast<unsigned char*>(it.m_ptr);
        // row() steps by this stride rather than width times 4, so whatever row layout the toolkit
        // reports is followed.
        stride = data->GetRowStride();
        width = data->GetWidth();
        height = data->GetHeight();
    }
    ~raw_pixels() { delete data; }
    raw_pixels(const raw_pixels&) = delete;
    raw_pixels& operator=(const raw_pixels&) = delete;

    bool ok() const { return base != nullptr; }
    // The ptrdiff_t casts make y times stride use pointer-width arithmetic. Neither row() nor at()
    // checks bounds, so callers pass coordinates that are already clipped.
    unsigned char* row(int y) const { return base + static_cast<std::ptrdiff_t>(y) * stride; }
    unsigned char* at(int x, int y) const { return row(y) + static_cast<std::ptrdiff_t>(x) * 4; }

    // Bounds-checked colour write; alpha stays.
    void set(int x, int y, int r, int g, int b) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        unsigned char* p = at(x, y);
        p[ch_red] = static_cast<unsigned char>(r);
        p[ch_green] = static_cast<unsigned char>(g);
        p[ch_blue] = static_cast<unsigned char>(b);
    }

private:
    // Owned by this view and freed in the destructor. Copying is deleted so it can never be freed
    // twice.
    wxAlphaPixelData* data;

public:
    unsigned char* base;
    int stride;
    int width;
    int height;
};

// Failures are printed only above debug level 1, so at normal levels a drawing call that cannot
// reach its pixels just does nothing.
void log_failure(const char* message)
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("%s", message);
}

// Placement of a w by h source at x, y in a destination: parts left of or above 0 are cut
// and the source start moves with them; parts beyond the far edges are cut from the end.
struct blit_area
{
    int src_x, src_y, dst_x, dst_y, w, h;
};

// Worked in long long so x plus width cannot overflow. Example: destination 100 by 50, source 20
// by 10 at -5, 45 gives src 5,0, dst 0,45, size 15 by 5. Returns false, leaving a untouched, when
// nothing overlaps.
bool clip_blit(int dst_w, int dst_h, int src_w, int src_h, int x, int y, blit_area& a)
{
    long long dx = x, dy = y, w = src_w, h = src_h, sx = 0, sy = 0;
    if (dx < 0)
    {
        sx = -dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0)
    {
        sy = -dy;
        h += dy;
        dy = 0;
    }
    if (dx + w > dst_w)
        w = dst_w - dx;
    if (dy + h > dst_h)
        h = dst_h - dy;
    if (w <= 0 || h <= 0)
        return false;
    a.src_x = static_cast<int>(sx);
    a.src_y = static_cast<int>(sy);
    a.dst_x = static_cast<int>(dx);
    a.dst_y = static_cast<int>(dy);
    a.w = static_cast<int>(w);
    a.h = static_cast<int>(h);
    return true;
}

// Laid out byte by byte in channel order and then copied into a word, so storing the word writes
// the same four bytes whatever the machine's byte order. Alpha is 255.
std::uint32_t pixel_word(int r, int g, int b)
{
    unsigned char bytes[4];
    bytes[ch_red] = static_cast<unsigned char>(r);
    bytes[ch_green] = static_cast<unsigned char>(g);
    bytes[ch_blue] = static_cast<unsigned char>(b);
    bytes[ch_alpha] = 255;
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

// Coverage 0 paints the background if one is given and otherwise leaves the pixel alone. Any other
// coverage mixes as (base times (255 - cov) + fg times cov) / 256. With base 0, fg 255 and cov 255
// that gives 254. Alpha is never written.
void blend_glyph(const raw_pixels& dst, const raw_pixels& src, int x, int y, const kelv_colour& fg,
                 const kelv_colour* bg)
{
    blit_area a;
    if (!clip_blit(dst.width, dst.height, src.width, src.height, x, y, a))
        return;
    for (int row = 0; row < a.h; row++)
    {
        const unsigned char* s = src.at(a.src_x, a.src_y + row);
        unsigned char* d = dst.at(a.dst_x, a.dst_y + row);
        for (int col = 0; col < a.w; col++, s += 4, d += 4)
        {
            // Only the green byte of a glyph is read, as coverage from 0 to 255.
            int cov = s[ch_green];
            if (cov == 0)
            {
                if (bg)
                {
                    d[ch_red] = static_cast<unsigned char>(bg->r);
                    d[ch_green] = static_cast<unsigned char>(bg->g);
                    d[ch_blue] = static_cast<unsigned char>(bg->b);
                }
                continue;
            }
            int inv = 255 - cov;
            // With no background the destination's own colour is the base, which is what makes the
            // transparent text calls draw over existing content.
            int br = bg ? bg->r : d[ch_red];
            int bgr = bg ? bg->g : d[ch_green];
            int bb = bg ? bg->b : d[ch_blue];
            d[ch_red] = static_cast<unsigned char>((br * inv + fg.r * cov) / 256);
            d[ch_green] = static_cast<unsigned char>((bgr * inv + fg.g * cov) / 256);
            d[ch_blue] = static_cast<unsigned char>((bb * inv + fg.b * cov) / 256);
        }
    }
}

// Bresenham with both ends included; the end points are swapped so that the walk goes
// towards larger x (or y), which decides which pixel a tie picks.
void line_into(const raw_pixels& px, int x1, int y1, int x2, int y2, const kelv_colour& c)
{
    // A zero-length line is one pixel. Without this case the y-driven branch would also draw it,
    // through a single loop pass.
    if (x1 == x2 && y1 == y2)
    {
        px.set(x1, y1, c.r, c.g, c.b);
        return;
    }
    // The larger extent drives the loop. When dx equals dy the y-driven branch is taken.
    int dx = std::abs(x1 - x2);
    int dy = std::abs(y1 - y2);
    if (dx > dy)
    {
        if (x1 > x2)
        {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // Starting the error at half the major extent moves the minor step to mid-run. Example:
        // 0,0 to 4,2 sets 0,0, 1,0, 2,1, 3,1, 4,2 and ends exactly on the end point.
        int error = dx / 2;
        int ystep = y1 > y2 ? -1 : 1;
        int y = y1;
        for (int x = x1; x <= x2; x++)
        {
            // Each pixel goes through set(), so a line partly off the bitmap loses only its
            // outside pixels.
            px.set(x, y, c.r, c.g, c.b);
            error -= dy;
            if (error < 0)
            {
                error += dx;
                y += ystep;
            }
        }
    }
    else
    {
        if (y1 > y2)
        {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        int error = dy / 2;
        int xstep = x1 > x2 ? -1 : 1;
        int x = x1;
        for (int y = y1; y <= y2; y++)
        {
            px.set(x, y, c.r, c.g, c.b);
            error -= dx;
            if (error < 0)
            {
                error += dy;
                x += xstep;
            }
        }
    }
}

// Narrows a 64-bit value to int only after it has been pinned into lo to hi.
int clamp_int(long long v, int lo, int hi)
{
    return static_cast<int>(v < lo ? lo : (v > hi ? hi : v));
}
} // namespace

// Delegating means the default bitmap is cleared too.
kelv_bitmap::kelv_bitmap() : kelv_bitmap(16, 16) {}

// A side below 1 becomes 1: the toolkit refuses empty bitmaps with an assertion, and a
// bitmap that exists keeps every later operation and size query well defined.
kelv_bitmap::kelv_bitmap(int width, int height) : wxBitmap(width > 0 ? width : 1, height > 0 ? height : 1, 32)
{
    // Fresh pixel memory is not zeroed; a window shown before its first full paint would
    // show leftover heap bytes.
    Clear(kelv_greys[0]);
}

kelv_bitmap::kelv_bitmap(const wxImage& image) : wxBitmap()
{
    // An image that did not decode gives an invalid bitmap (which every operation only logs)
    // rather than a toolkit assertion.
    if (image.IsOk())
        wxBitmap::operator=(wxBitmap(image));
}

kelv_bitmap::kelv_bitmap(const wxBitmap& other) : wxBitmap()
{
    assign(other);
}

kelv_bitmap::kelv_bitmap(const kelv_bitmap& other) : wxBitmap()
{
    assign(other);
}

kelv_bitmap::~kelv_bitmap() {}

// Without the self check, assigning a bitmap to itself would replace it while it is still being
// read.
kelv_bitmap& kelv_bitmap::assign(const wxBitmap& other)
{
    if (&other == this)
        return *this;
    // An invalid source makes this the null bitmap rather than asking the toolkit for a sub-bitmap
    // of nothing.
    if (!other.IsOk())
    {
        wxBitmap::operator=(wxNullBitmap);
        return *this;
    }
    // A sub-bitmap covering all of other is what gives the separate pixel storage. Plain wxBitmap
    // assignment would share it.
    wxBitmap::operator=(other.GetSubBitmap(wxRect(0, 0, other.GetWidth(), other.GetHeight())));
    return *this;
}

void kelv_bitmap::SetPixel(int x, int y, const kelv_colour& colour)
{
    SetPixelRGB(x, y, colour.r, colour.g, colour.b);
}

// Checking bounds here avoids opening pixel access for points that would be rejected anyway. Each
// call opens and drops access, so loops over many pixels belong in a whole-operation method, not
// in repeated SetPixel calls.
void kelv_bitmap::SetPixelRGB(int x, int y, int red, int green, int blue)
{
    if (!IsOk() || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return;
    raw_pixels px(*this);
    if (px.ok())
        px.set(x, y, red, green, blue);
}

// Sets every alpha byte to 255, making the bitmap fully opaque; the colours are not touched.
void kelv_bitmap::ClearAlpha()
{
    raw_pixels px(*this);
    if (!px.ok())
    {
        log_failure("Error in kelv_bitmap::ClearAlpha(), pixel data failed?\n");
        return;
    }
    for (int y = 0; y < px.height; y++)
    {
        unsigned char* p = px.row(y) + ch_alpha;
        for (int x = 0; x < px.width; x++, p += 4)
            *p = 255;
    }
}

void kelv_bitmap::Clear(const kelv_colour& colour)
{
    raw_pixels px(*this);
    if (!px.ok())
    {
        log_failure("Error in kelv_bitmap::Clear(), pixel data failed?\n");
        return;
    }
    // One word per pixel, composed in memory order so the channels land right on any
    // byte order; alpha is set on both paths.
    std::uint32_t word = pixel_word(colour.r, colour.g, colour.b);
    for (int y = 0; y < px.height; y++)
    {
        unsigned char* p = px.row(y);
        // The whole row is filled as words only when the row start is aligned for them. Otherwise
        // each pixel is copied byte-wise, with the same result.
        if (reinterpret_cast<std::uintptr_t>(p) % alignof(std::uint32_t) == 0)
            std::fill_n(reinterpret_cast<std::uint32_t*>(p), px.width, word);
        else
            for (int x = 0; x < px.width; x++)
                std::memcpy(p + x * 4, &word, 4);
    }
}

// With no font, width and height are left unwritten, so callers should initialise them.
void kelv_bitmap::GetTextExtent(const kelv_bitmap_font* font, const char* text, int* width, int* height) const
{
    if (!font)
        return;
    font->get_text_extent(text, width, height);
}

void kelv_bitmap::DrawText(const kelv_bitmap_font* font, const char* text, int x, int y,
                           const kelv_colour& text_colour, const kelv_colour& background)
{
    // The early return for text starting right of or below the bitmap applies only when the bitmap
    // is valid. An invalid bitmap reaches the failed pixel access and logs. Text starting left of
    // or above the bitmap is still drawn, clipped glyph by glyph.
    if (!text || !font || (IsOk() && (y > GetHeight() || x > GetWidth())))
        return;
    raw_pixels dst(*this);
    if (!dst.ok())
    {
        log_failure("Error in kelv_bitmap::DrawTextGlyph(), pixel data dest failed?\n");
        return;
    }
    for (const char* c = text; *c; c++)
    {
        // The char is cast to unsigned so bytes above 127 select glyphs 128 to 255 instead of
        // becoming negative.
        const kelv_bitmap* glyph = font->get_glyph(static_cast<unsigned char>(*c));
        // A character the font has no glyph for is skipped and adds no advance.
        if (!glyph)
            continue;
        raw_pixels src(*glyph);
        if (!src.ok())
            log_failure("Error in kelv_bitmap::DrawTextGlyph(), pixel data src failed?\n");
        else
            blend_glyph(dst, src, x, y, text_colour, &background);
        // x advances even when the glyph's pixels could not be read, so the following characters
        // keep their places.
        x += glyph->GetWidth();
    }
}

void kelv_bitmap::DrawTextTransparent(const kelv_bitmap_font* font, const char* text, int x, int y,
                                      const kelv_colour& text_colour)
{
    if (!text || !font || (IsOk() && (y > GetHeight() || x > GetWidth())))
        return;
    raw_pixels dst(*this);
    if (!dst.ok())
    {
        log_failure("Error in kelv_bitmap::DrawTextGlyphTransparent(), pixel data dest failed?\n");
        return;
    }
    for (const char* c = text; *c; c++)
    {
        const kelv_bitmap* glyph = font->get_glyph(static_cast<unsigned char>(*c));
        if (!glyph)
            continue;
        raw_pixels src(*glyph);
        if (!src.ok())
            log_failure("Error in kelv_bitmap::DrawTextGlyphTransparent(), pixel data src failed?\n");
        else
            blend_glyph(dst, src, x, y, text_colour, nullptr);
        x += glyph->GetWidth();
    }
}

// The destination is checked before the glyph, so an unusable destination is logged even when the
// glyph is null.
void kelv_bitmap::DrawTextGlyph(const kelv_bitmap* glyph, int x, int y, const kelv_colour& text_colour,
                                const kelv_colour& background)
{
    raw_pixels dst(*this);
    if (!dst.ok())
    {
        log_failure("Error in kelv_bitmap::DrawTextGlyph(), pixel data dest failed?\n");
        return;
    }
    if (!glyph)
        return;
    raw_pixels src(*glyph);
    if (!src.ok())
    {
        log_failure("Error in kelv_bitmap::DrawTextGlyph(), pixel data src failed?\n");
        return;
    }
    blend_glyph(dst, src, x, y, text_colour, &background);
}

void kelv_bitmap::DrawTextGlyphTransparent(const kelv_bitmap* glyph, int x, int y, const kelv_colour& text_colour)
{
    raw_pixels dst(*this);
    if (!dst.ok())
    {
        log_failure("Error in kelv_bitmap::DrawTextGlyphTransparent(), pixel data dest failed?\n");
        return;
    }
    if (!glyph)
        return;
    raw_pixels src(*glyph);
    if (!src.ok())
    {
        log_failure("Error in kelv_bitmap::DrawTextGlyphTransparent(), pixel data src failed?\n");
        return;
    }
    blend_glyph(dst, src, x, y, text_colour, nullptr);
}

void kelv_bitmap::DrawBitmapIgnoreAlpha(const kelv_bitmap* source, int x, int y)
{
    raw_pixels dst(*this);
    if (!dst.ok())
    {
        log_failure("Error in kelv_bitmap::DrawBitmapIgnoreAlpha(), pixel data dest failed?\n");
        return;
    }
    if (!source)
        return;
    if (source == this)
        return; // a bitmap copied onto itself at any offset other than 0,0 would smear
    raw_pixels src(*source);
    if (!src.ok())
    {
        log_failure("Error in kelv_bitmap::DrawBitmapIgnoreAlpha(), pixel data src failed?\n");
        return;
    }
    // Only the overlapping area is copied.
    blit_area a;
    if (!clip_blit(dst.width, dst.height, src.width, src.height, x, y, a))
        return;
    // Rows are copied whole, alpha included, since both bitmaps use the same 4-byte pixel layout.
    for (int row = 0; row < a.h; row++)
        std::memcpy(dst.at(a.dst_x, a.dst_y + row), src.at(a.src_x, a.src_y + row),
                    static_cast<std::size_t>(a.w) * 4);
}

// Each colour byte becomes source times alpha / 256, so 200 at alpha 255 gives 199 and any colour
// at alpha 0 gives black. Destination alpha is left as it was.
void kelv_bitmap::DrawBitmapUseAlpha(const kelv_bitmap* source, int x, int y)
{
    raw_pixels dst(*this);
    if (!dst.ok())
    {
        log_failure("Error in kelv_bitmap::DrawBitmapUseAlpha(), pixel data dest failed?\n");
        return;
    }
    if (!source || source == this)
        return;
    raw_pixels src(*source);
    if (!src.ok())
    {
        log_failure("Error in kelv_bitmap::DrawBitmapUseAlpha(), pixel data src failed?\n");
        return;
    }
    blit_area a;
    if (!clip_blit(dst.width, dst.height, src.width, src.height, x, y, a))
        return;
    for (int row = 0; row < a.h; row++)
    {
        const unsigned char* s = src.at(a.src_x, a.src_y + row);
        unsigned char* d = dst.at(a.dst_x, a.dst_y + row);
        for (int col = 0; col < a.w; col++, s += 4, d += 4)
        {
            int alpha = s[ch_alpha];
            d[ch_red] = static_cast<unsigned char>(s[ch_red] * alpha / 256);
            d[ch_green] = static_cast<unsigned char>(s[ch_green] * alpha / 256);
            d[ch_blue] = static_cast<unsigned char>(s[ch_blue] * alpha / 256);
        }
    }
}

// A negative radius acts as 0, which draws one pixel.
void kelv_bitmap::DrawFilledCircle(int cx, int cy, int radius, const kelv_colour& colour)
{
    raw_pixels px(*this);
    if (!px.ok())
    {
        log_failure("Error in kelv_bitmap::DrawFilledCircle(), pixel data failed?\n");
        return;
    }
    // The long long values keep cy plus or minus r from overflowing; the whole-circle test then
    // skips circles entirely above or below the bitmap.
    long long r = radius < 0 ? 0 : radius;
    long long top = cy - r, bottom = cy + r;
    if (top >= px.height || bottom < 0)
        return;
    // Using r times (r + 1) instead of r squared widens the rows. With r = 2 this is 6, so offsets
    // 0, 1 and 2 get half-widths 2, 2 and 1, and the top and bottom rows are 3 pixels wide rather
    // than one.
    long long big_r = r * (r + 1);
    int y_from = clamp_int(top, 0, px.height - 1);
    int y_to = clamp_int(bottom, 0, px.height - 1);
    for (int y = y_from; y <= y_to; y++)
    {
        long long d = y - static_cast<long long>(cy);
        long long rest = big_r - d * d;
        long long half = rest > 0 ? static_cast<long long>(std::sqrt(static_cast<double>(rest))) : 0;
        long long left = cx - half, right = cx + half;
        // A row lying wholly left or right of the bitmap is skipped. Any other row is clamped and
        // filled with a running pointer.
        if (left >= px.width || right < 0)
            continue;
        int x_from = clamp_int(left, 0, px.width - 1);
        int x_to = clamp_int(right, 0, px.width - 1);
        unsigned char* p = px.at(x_from, y);
        for (int x = x_from; x <= x_to; x++, p += 4)
        {
            p[ch_red] = static_cast<unsigned char>(colour.r);
            p[ch_green] = static_cast<unsigned char>(colour.g);
            p[ch_blue] = static_cast<unsigned char>(colour.b);
        }
    }
}

// Both corners are included and may come in either order. The rectangle is swapped into order,
// rejected if wholly outside, and then clamped to the bitmap.
void kelv_bitmap::DrawFilledRectangle(int x1, int y1, int x2, int y2, const kelv_colour& colour)
{
    raw_pixels px(*this);
    if (!px.ok())
    {
        log_failure("Error in kelv_bitmap::DrawFilledRectangle(), pixel data failed?\n");
        return;
    }
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x2 < 0 || y2 < 0 || x1 >= px.width || y1 >= px.height)
        return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, px.width - 1);
    y2 = std::min(y2, px.height - 1);
    for (int y = y1; y <= y2; y++)
    {
        unsigned char* p = px.at(x1, y);
        for (int x = x1; x <= x2; x++, p += 4)
        {
            p[ch_red] = static_cast<unsigned char>(colour.r);
            p[ch_green] = static_cast<unsigned char>(colour.g);
            p[ch_blue] = static_cast<unsigned char>(colour.b);
        }
    }
}

// Both gradients work in 8.8 fixed point. The step is taken from the unclipped corners, and
// each column (or row) adds one step before it is filled, so the first drawn one already
// has c1 plus a step and the last is a step short of c2. A ramp that starts off the bitmap
// begins again at the first drawn column; no caller draws gradients partly off a bitmap.
namespace
{

// The colour ramp of both gradients: the step comes from the unclipped extent, and each
// column (or row) takes one step before it is filled.
class gradient_ramp
{
public:
    // Colours are held times 256. Each step is (c2 - c1) times 256 / divisor, truncated toward
    // zero, and step() adds it before writing out the high byte. Example: red from 0 to 255 over
    // three columns gives divisor 4, step 16320, and columns of 63, 127 and 191.
    gradient_ramp(const kelv_colour& c1, const kelv_colour& c2, long long divisor)
        : r(c1.r * 256LL), g(c1.g * 256LL), b(c1.b * 256LL), sr((c2.r * 256LL - r) / divisor),
          sg((c2.g * 256LL - g) / divisor), sb((c2.b * 256LL - b) / divisor)
    {
    }
    void step(unsigned char* rgb)
    {
        r += sr;
        g += sg;
        b += sb;
        rgb[0] = static_cast<unsigned char>(r >> 8);
        rgb[1] = static_cast<unsigned char>(g >> 8);
        rgb[2] = static_cast<unsigned char>(b >> 8);
    }

private:
    // r, g and b are the running 8.8 values; sr, sg and sb are the fixed steps added per column or
    // row.
    long long r, g, b, sr, sg, sb;
};

} // namespace

// Both gradients work in 8.8 fixed point. The step is taken from the unclipped corners, and
// each column (or row) adds one step before it is filled, so the first drawn one already
// has c1 plus a step and the last is a step short of c2. A ramp that starts off the bitmap
// begins again at the first drawn column; no caller draws gradients partly off a bitmap.
void kelv_bitmap::DrawXGradientRectangle(int x1, int y1, int x2, int y2, const kelv_colour& c1,
                                         const kelv_colour& c2)
{
    // Colour changes from left to right, one colour per column.
    DrawGradientRectangle(x1, y1, x2, y2, c1, c2, true);
}

void kelv_bitmap::DrawYGradientRectangle(int x1, int y1, int x2, int y2, const kelv_colour& c1,
                                         const kelv_colour& c2)
{
    // Colour changes from top to bottom, one colour per row.
    DrawGradientRectangle(x1, y1, x2, y2, c1, c2, false);
}

void kelv_bitmap::DrawGradientRectangle(int x1, int y1, int x2, int y2, const kelv_colour& c1,
                                        const kelv_colour& c2, bool along_x)
{
    raw_pixels px(*this);
    if (!px.ok())
    {
        log_failure(along_x ? "Error in kelv_bitmap::DrawXGradientRectangle(), pixel data failed?\n"
                            : "Error in kelv_bitmap::DrawYGradientRectangle(), pixel data failed?\n");
        return;
    }
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x2 < 0 || y2 < 0 || x1 >= px.width || y1 >= px.height)
        return;
    // The divisor is the band count plus one, computed before clamping so the slope belongs to the
    // whole rectangle. After the swap it is at least 2, so it is never zero, and long long keeps
    // x2 - x1 from overflowing.
    gradient_ramp ramp(c1, c2, along_x ? static_cast<long long>(x2) - x1 + 2 : static_cast<long long>(y2) - y1 + 2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, px.width - 1);
    y2 = std::min(y2, px.height - 1);
    unsigned char rgb[3];
    if (along_x)
    {
        // The x gradient steps once per column and fills it top to bottom through at(), since a
        // column crosses rows.
        for (int x = x1; x <= x2; x++)
        {
            ramp.step(rgb);
            for (int y = y1; y <= y2; y++)
            {
                unsigned char* p = px.at(x, y);
                p[ch_red] = rgb[0];
                p[ch_green] = rgb[1];
                p[ch_blue] = rgb[2];
            }
        }
        return;
    }
    // The y gradient steps once per row and walks the row with a running pointer.
    for (int y = y1; y <= y2; y++)
    {
        ramp.step(rgb);
        unsigned char* p = px.at(x1, y);
        for (int x = x1; x <= x2; x++, p += 4)
        {
            p[ch_red] = rgb[0];
            p[ch_green] = rgb[1];
            p[ch_blue] = rgb[2];
        }
    }
}

void kelv_bitmap::DrawLine(int x1, int y1, int x2, int y2, const kelv_colour& colour)
{
    raw_pixels px(*this);
    if (px.ok())
        line_into(px, x1, y1, x2, y2, colour);
}

// Nothing is drawn, and nothing is logged, when the pixels cannot be reached.
void kelv_bitmap::DrawGradientLine(int x1, int y1, int x2, int y2, const kelv_colour& c1, const kelv_colour& c2)
{
    raw_pixels px(*this);
    if (!px.ok())
        return;
    // Walks from the first end point to the second without swapping, so the first pixel
    // has exactly c1.
    int ar = c1.r * 256, ag = c1.g * 256, ab = c1.b * 256;
    // The step divides by the major extent plus one, so the last pixel stops one step short of c2.
    // Example: 0,0 to 3,0 with red from 0 to 255 gives 0, 63, 127 and 191.
    int adx = std::abs(x2 - x1);
    int ady = std::abs(y2 - y1);
    if (adx > ady)
    {
        int sr = (c2.r * 256 - ar) / (adx + 1);
        int sg = (c2.g * 256 - ag) / (adx + 1);
        int sb = (c2.b * 256 - ab) / (adx + 1);
        int ystep = y1 < y2 ? 1 : -1;
        int xstep = x2 >= x1 ? 1 : -1;
        // The error starts at minus half the major extent, and the minor coordinate steps once it
        // reaches 0. This splits ties differently from line_into, because this walk follows the
        // given direction.
        int error = -(adx / 2);
        int y = y1;
        for (int x = x1;; x += xstep)
        {
            px.set(x, y, ar >> 8, ag >> 8, ab >> 8);
            ar += sr;
            ag += sg;
            ab += sb;
            error += ady;
            // The ady > 0 test keeps a horizontal line from stepping y: with adx of 1 the error
            // starts at 0 and would otherwise step at once.
            if (ady > 0 && error >= 0)
            {
                error -= adx;
                y += ystep;
            }
            // The exit comes after drawing, so both end points are drawn; it also ends a
            // zero-length line after its one pixel.
            if (x == x2)
                break;
        }
    }
    else
    {
        int sr = (c2.r * 256 - ar) / (ady + 1);
        int sg = (c2.g * 256 - ag) / (ady + 1);
        int sb = (c2.b * 256 - ab) / (ady + 1);
        int xstep = x1 < x2 ? 1 : -1;
        int ystep = y2 >= y1 ? 1 : -1;
        int error = -(ady / 2);
        int x = x1;
        for (int y = y1;; y += ystep)
        {
            px.set(x, y, ar >> 8, ag >> 8, ab >> 8);
            ar += sr;
            ag += sg;
            ab += sb;
            error += adx;
            // The adx > 0 test does the same for vertical lines, and for a single point, which
            // this branch handles with ady of 0.
            if (adx > 0 && error >= 0)
            {
                error -= ady;
                x += xstep;
            }
            if (y == y2)
                break;
        }
    }
}

namespace
{
// top_y is raised to each new scanline as the edge advances, and current_x is the edge's x on that
// row. started marks an edge whose first row has already gone by.
struct polygon_edge
{
    int top_y;
    int bottom_y;
    int started;
    double inverse_slope;
    double current_x;
};

// O(n squared), but the list is at most 999 edges and is usually close to sorted after one row's
// advance.
void sort_edges(polygon_edge* edges, int count)
{
    // Bubble sort that swaps only strictly greater neighbours, so ties keep their order.
    for (int pass = 0; pass < count; pass++)
    {
        bool swapped = false;
        for (int i = 0; i + 1 < count - pass; i++)
        {
            if (edges[i].current_x > edges[i + 1].current_x)
            {
                std::swap(edges[i], edges[i + 1]);
                swapped = true;
            }
        }
        if (!swapped)
            break;
    }
}
} // namespace

void kelv_bitmap::DrawPolygon(int n, const wxPoint* points, int dx, int dy, const kelv_colour& outline,
                              const kelv_colour& fill)
{
    enum
    {
        max_edges = 1000
    };
    // Fewer than 3 points is logged only above debug level 0.
    if (n < 3)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in kelv_bitmap::DrawPolygon(), only got %d points, need a minimum of 3.\n",
                                     n);
        return;
    }
    // The limit is 999 because the edge array holds 1000 entries on the stack.
    if (n > max_edges - 1)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in kelv_bitmap::DrawPolygon(), got %d points, max is %d.\n", n,
                                     static_cast<int>(max_edges));
        return;
    }
    if (!points)
        return;
    raw_pixels px(*this);
    if (!px.ok())
        return;

    polygon_edge edges[max_edges];
    int count = 0;
    // The scanline range covers every shifted point, whether or not its edges are kept.
    int min_y = points[0].y + dy, max_y = min_y;
    for (int i = 0; i < n; i++)
    {
        // Each point pairs with the one before it, and point 0 with the last, which closes the
        // outline.
        const wxPoint& a = points[i == 0 ? n - 1 : i - 1];
        const wxPoint& b = points[i];
        int ax = a.x + dx, ay = a.y + dy, bx = b.x + dx, by = b.y + dy;
        min_y = std::min(min_y, by);
        max_y = std::max(max_y, by);
        // Horizontal edges are left out of the fill; the outline pass still draws them.
        if (ay == by)
            continue;
        polygon_edge& e = edges[count++];
        // The edge is stored top end first, with an inverse slope in x per row. Example: 0,0 to
        // 4,2 gives 2.
        int tx = ax, ty = ay, ex = bx, ey = by;
        if (by < ay)
        {
            tx = bx;
            ty = by;
            ex = ax;
            ey = ay;
        }
        e.top_y = ty;
        e.bottom_y = ey;
        e.started = 0;
        e.current_x = tx;
        e.inverse_slope = static_cast<double>(ex - tx) / static_cast<double>(ey - ty);
    }
    sort_edges(edges, count);

    // y is incremented inside the body, because the rise must come before ended edges are dropped
    // and the rest are advanced.
    for (int y = min_y; y <= max_y;)
    {
        const polygon_edge* first = nullptr;
        for (int i = 0; i < count; i++)
        {
            polygon_edge& e = edges[i];
            // Edges that start below this row do not take part yet.
            if (e.top_y > y)
                continue;
            if (!e.started)
            {
                // Its top row belongs to the outline drawn at the end.
                e.started = 1;
                continue;
            }
            // Active edges are taken in sorted x order, and each pair bounds one span.
            if (!first)
                first = &e;
            else
            {
                // The x positions are truncated toward zero, and the span is drawn in the fill
                // colour with both ends included.
                line_into(px, static_cast<int>(first->current_x), y, static_cast<int>(e.current_x), y, fill);
                first = nullptr;
            }
        }
        y++;
        int kept = 0;
        for (int i = 0; i < count; i++)
        {
            // An edge stays active through its bottom row and is dropped on the row after it.
            if (edges[i].bottom_y < y)
                continue;
            edges[kept++] = edges[i];
        }
        count = kept;
        for (int i = 0; i < count; i++)
        {
            // Only edges already reached are advanced, by one inverse slope per row; edges still
            // below wait untouched.
            if (edges[i].top_y < y)
            {
                edges[i].top_y = y;
                edges[i].current_x += edges[i].inverse_slope;
            }
        }
        // Advancing can reorder crossing edges, so the list is sorted again before the next row
        // pairs them.
        sort_edges(edges, count);
    }

    // The outline is drawn after the fill, so edge pixels end up in the outline colour.
    for (int i = 0; i < n; i++)
    {
        const wxPoint& a = points[i];
        const wxPoint& b = points[i == 0 ? n - 1 : i - 1];
        line_into(px, a.x + dx, a.y + dy, b.x + dx, b.y + dy, outline);
    }
}

// The width and height given are used as they stand, not read from the bitmap. Lines outside it
// are clipped by DrawLine.
void kelv_draw_frame(kelv_bitmap* bitmap, const kelv_colour& colour, int width, int height)
{
    if (!bitmap)
        return;
    int w = width, h = height;
    // Each side stops short of the corners, which are then set to kelv_greys[0].
    bitmap->DrawLine(0, 1, 0, h - 1, colour);
    bitmap->DrawLine(1, 0, w - 1, 0, colour);
    bitmap->DrawLine(w - 1, 1, w - 1, h - 1, colour);
    bitmap->DrawLine(1, h - 1, w - 1, h - 1, colour);
    bitmap->SetPixel(0, 0, kelv_greys[0]);
    bitmap->SetPixel(w - 1, 0, kelv_greys[0]);
    bitmap->SetPixel(0, h - 1, kelv_greys[0]);
    bitmap->SetPixel(w - 1, h - 1, kelv_greys[0]);
}

// With a colour given, every line uses it. Without one, lines are kelv_white apart from the inner
// left line, which is kelv_greys[2].
void kelv_draw_edges(kelv_bitmap* bitmap, int width, int height, int flags, const kelv_colour* colour)
{
    if (!bitmap)
        return;
    kelv_colour light = colour ? *colour : kelv_white;
    kelv_colour dark = colour ? *colour : kelv_greys[2];
    int w = width, h = height;
    if (flags & kelv_edge_left)
    {
        // The left and right edges are two lines wide, at columns 0 and 1, and at w - 1 and w - 2.
        // Top and bottom are one line each.
        bitmap->DrawLine(0, 0, 0, h, light);
        bitmap->DrawLine(1, 0, 1, h, dark);
    }
    if (flags & kelv_edge_right)
    {
        bitmap->DrawLine(w - 1, 0, w - 1, h, light);
        bitmap->DrawLine(w - 2, 0, w - 2, h, light);
    }
    if (flags & kelv_edge_top)
        bitmap->DrawLine(0, 0, w, 0, light);
    if (flags & kelv_edge_bottom)
        bitmap->DrawLine(0, h - 1, w, h - 1, light);
}
