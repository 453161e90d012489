/*
 * Test helpers that read and write single pixels of a kelv_bitmap through the toolkit's raw alpha
 * pixel access, and build solid bitmaps. pixel_at underlies the rest: collect scans every pixel
 * with it to list the coordinates that match or miss an RGB colour, and to_image copies a bitmap
 * into a wxImage. compare_with_golden compares that image with a PNG under TESSEL_DRAW_GOLDEN_DIR,
 * or rewrites the PNG when TESSEL_UPDATE_GOLDEN starts with '1'. An empty returned string means
 * success.
 */
#include "tests/draw/draw_test_support.h"

#include <wx/filename.h>
#include <wx/rawbmp.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

// Coordinates are not checked and must lie inside the bitmap. If raw access fails, every channel
// is -1, which never equals a real 0-255 pixel, so any comparison fails.
rgba pixel_at(const kelv_bitmap& bitmap, int x, int y)
{
    // The raw pixel accessor needs a non-const bitmap; this function only reads through it.
    wxAlphaPixelData data(const_cast<kelv_bitmap&>(bitmap));
    if (!data)
        return rgba{-1, -1, -1, -1};
    wxAlphaPixelData::Iterator it(data);
    it.MoveTo(data, x, y);
    return rgba{it.Red(), it.Green(), it.Blue(), it.Alpha()};
}

// Does nothing if raw access to the bitmap fails.
void put_pixel(kelv_bitmap& bitmap, int x, int y, rgba value)
{
    wxAlphaPixelData data(bitmap);
    if (!data)
        return;
    wxAlphaPixelData::Iterator it(data);
    it.MoveTo(data, x, y);
    it.Red() = value.r;
    it.Green() = value.g;
    it.Blue() = value.b;
    it.Alpha() = value.a;
}

// Returns a new heap bitmap that the caller must delete.
kelv_bitmap* filled_bitmap(int w, int h, rgba value)
{
    kelv_bitmap* b = new kelv_bitmap(w, h);
    wxAlphaPixelData data(*b);
    wxAlphaPixelData::Iterator it(data);
    for (int y = 0; y < h; y++)
    {
        // Each row restarts with MoveTo because ++it only steps along a row.
        it.MoveTo(data, 0, y);
        for (int x = 0; x < w; x++, ++it)
        {
            it.Red() = value.r;
            it.Green() = value.g;
            it.Blue() = value.b;
            it.Alpha() = value.a;
        }
    }
    return b;
}

// Builds a space-separated list of x,y points in row order, for example "3,0 5,2". Only red, green
// and blue are compared; alpha is ignored.
static std::string collect(const kelv_bitmap& bitmap, int r, int g, int b, bool want_equal)
{
    std::ostringstream out;
    for (int y = 0; y < bitmap.GetHeight(); y++)
        for (int x = 0; x < bitmap.GetWidth(); x++)
        {
            rgba p = pixel_at(bitmap, x, y);
            bool equal = p.r == r && p.g == g && p.b == b;
            // The separator is written only once something is already in the stream, so the list
            // never starts with a space.
            if (equal == want_equal)
                out << (out.tellp() > 0 ? " " : "") << x << "," << y;
        }
    return out.str();
}

// An empty result means every pixel has exactly this colour.
std::string pixels_not(const kelv_bitmap& bitmap, int r, int g, int b)
{
    return collect(bitmap, r, g, b, false);
}

// An empty result means no pixel has this colour.
std::string pixels_of(const kelv_bitmap& bitmap, int r, int g, int b)
{
    return collect(bitmap, r, g, b, true);
}

static wxImage to_image(const kelv_bitmap& bitmap)
{
    int w = bitmap.GetWidth(), h = bitmap.GetHeight();
    // The pixels are not cleared here because the loop below sets every one of them.
    wxImage image(w, h, false);
    // Allocates the alpha channel; without it, the per-pixel SetAlpha calls below would have no
    // channel to write.
    image.SetAlpha();
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            rgba p = pixel_at(bitmap, x, y);
            image.SetRGB(x, y, p.r, p.g, p.b);
            image.SetAlpha(x, y, p.a);
        }
    return image;
}

// Returns an empty string when the images match or the golden file was rewritten; otherwise a
// message that the test can print.
std::string compare_with_golden(const kelv_bitmap& bitmap, const char* name)
{
    // Registers the PNG handler only if it is missing, so repeated calls do not add it twice.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    std::string base = std::string(TESSEL_DRAW_GOLDEN_DIR) + "/" + name;
    wxString expected_path = wxString::FromUTF8((base + ".png").c_str());
    wxString actual_path = wxString::FromUTF8((base + ".actual.png").c_str());
    wxImage actual = to_image(bitmap);
    const char* update = std::getenv("TESSEL_UPDATE_GOLDEN");
    // Update mode overwrites the golden file with the current picture and reports success without
    // comparing.
    if (update && update[0] == '1')
    {
        actual.SaveFile(expected_path, wxBITMAP_TYPE_PNG);
        return std::string();
    }
    wxImage expected;
    // A missing or unreadable golden file fails the check, and the current picture is written
    // beside it.
    if (!wxFileName::FileExists(expected_path) || !expected.LoadFile(expected_path, wxBITMAP_TYPE_PNG))
    {
        actual.SaveFile(actual_path, wxBITMAP_TYPE_PNG);
        return "no golden image " + base + ".png (actual written beside it)";
    }
    std::ostringstream diff;
    if (expected.GetWidth() != actual.GetWidth() || expected.GetHeight() != actual.GetHeight())
        diff << "size " << actual.GetWidth() << "x" << actual.GetHeight() << ", expected " << expected.GetWidth()
             << "x" << expected.GetHeight();
    else
    {
        int differing = 0;
        for (int y = 0; y < actual.GetHeight(); y++)
            for (int x = 0; x < actual.GetWidth(); x++)
            {
                // A golden file without an alpha channel is treated as fully opaque.
                int ea = expected.HasAlpha() ? expected.GetAlpha(x, y) : 255;
                if (expected.GetRed(x, y) != actual.GetRed(x, y) || expected.GetGreen(x, y) != actual.GetGreen(x, y) ||
                    expected.GetBlue(x, y) != actual.GetBlue(x, y) || ea != actual.GetAlpha(x, y))
                {
                    // Only the first differing pixel is described; the total count is appended
                    // after the scan.
                    if (differing++ == 0)
                        diff << "first difference at " << x << "," << y << ": " << int(actual.GetRed(x, y)) << ","
                             << int(actual.GetGreen(x, y)) << "," << int(actual.GetBlue(x, y)) << " expected "
                             << int(expected.GetRed(x, y)) << "," << int(expected.GetGreen(x, y)) << ","
                             << int(expected.GetBlue(x, y));
                }
            }
        if (differing)
            diff << " (" << differing << " pixels differ)";
    }
    if (diff.tellp() > 0)
    {
        actual.SaveFile(actual_path, wxBITMAP_TYPE_PNG);
        return diff.str() + "; actual image written to " + base + ".actual.png";
    }
    // On a match, any .actual.png left from an earlier mismatch is deleted.
    std::remove((base + ".actual.png").c_str());
    return std::string();
}
