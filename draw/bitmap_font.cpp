/*
 * Renders the printable ASCII characters of a toolkit font into one small bitmap each and keeps
 * them in a 128-slot table indexed by character code, so text is measured and drawn from stored
 * bitmaps. The constructor clears the table and renders. Every size change passes through
 * SetFractionalPointSize, which renders again and frees the glyphs it replaces, so glyph pointers
 * last only until the next size change. Three program-wide fonts are created here and shared
 * through global pointers.
 */
#include "draw/bitmap_font.h"

#include <wx/dcmemory.h>

#include <algorithm>

#include "draw/bitmap.h"

// Null until kelv_create_bitmap_fonts runs.
kelv_bitmap_font* text_font = nullptr;
kelv_bitmap_font* button_font = nullptr;
kelv_bitmap_font* large_button_font = nullptr;

kelv_bitmap_font::kelv_bitmap_font(int point_size, wxFontFamily family, wxFontStyle style, wxFontWeight weight,
                                   bool underlined, const wxString& face_name, wxFontEncoding encoding)
    : wxFont(point_size, family, style, weight, underlined, face_name, encoding), render_count(0)
{
    // The table must hold nulls before render_glyphs runs, because it deletes each slot it
    // refills.
    std::fill(glyphs, glyphs + 128, nullptr);
    render_glyphs();
}

kelv_bitmap_font::~kelv_bitmap_font()
{
    for (kelv_bitmap*& g : glyphs)
    {
        delete g;
        g = nullptr;
    }
}

void kelv_bitmap_font::render_glyphs()
{
    // Counts every render, the constructor's included, so a new font reads 1.
    render_count++;
    kelv_bitmap* scratch = new kelv_bitmap(16, 16);
    {
        wxMemoryDC measure(*scratch);
        measure.SetFont(*this);
        for (int code = 32; code <= 126; code++)
        {
            wxString text(static_cast<wxUniChar>(code), 1);
            wxCoord w = 0, h = 0;
            measure.GetTextExtent(text, &w, &h);
            // A zero extent would make an invalid bitmap that every later draw only logs.
            kelv_bitmap* glyph = new kelv_bitmap(std::max<int>(1, w), std::max<int>(1, h));
            // Starts from kelv_greys[0], the program's black, under white text, so a pixel's
            // brightness shows how far the character covers it.
            glyph->Clear(kelv_greys[0]);
            {
                wxMemoryDC dc(*glyph);
                dc.SetFont(*this);
                dc.SetTextForeground(*wxWHITE);
                dc.SetTextBackground(*wxBLACK);
                dc.DrawText(text, 0, 0);
                dc.SelectObject(wxNullBitmap);
            }
            // Frees the glyph from the previous render; on the first render the slot is null.
            delete glyphs[code];
            glyphs[code] = glyph;
        }
        measure.SelectObject(wxNullBitmap);
    }
    delete scratch;
}

// Unlike get_glyph, the code is not masked: 160 gives 0 x 0 here, while get_glyph(160) returns the
// glyph of 32.
void kelv_bitmap_font::get_glyph_size(unsigned int code, int* width, int* height) const
{
    int w = 0, h = 0;
    if (code >= 32 && code <= 126 && glyphs[code])
    {
        w = glyphs[code]->GetWidth();
        h = glyphs[code]->GetHeight();
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void kelv_bitmap_font::get_text_extent(const char* text, int* width, int* height) const
{
    // A null text writes neither output.
    if (!text)
        return;
    int w = 0, h = 0;
    for (const char* c = text; *c; c++)
    {
        const kelv_bitmap* g = get_glyph(static_cast<unsigned char>(*c));
        // Codes without a glyph (0..31, 127, and the codes above 127 that mask onto them) add
        // nothing; an empty string gives 0 x 0.
        if (!g)
            continue;
        w += g->GetWidth();
        h = g->GetHeight();
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void kelv_bitmap_font::copy_from(const wxFont& other)
{
    // An invalid font leaves this one and its glyphs unchanged.
    if (!other.IsOk())
        return;
    SetFaceName(other.GetFaceName());
    SetStyle(other.GetStyle());
    SetUnderlined(other.GetUnderlined());
    SetWeight(other.GetWeight());
    SetPointSize(other.GetPointSize());
}

void kelv_bitmap_font::SetPointSize(int point_size)
{
    // The toolkit's version forwards to SetFractionalPointSize, which renders.
    wxFont::SetPointSize(point_size);
}

void kelv_bitmap_font::SetFractionalPointSize(double point_size)
{
    // The base size is set first, so render_glyphs measures and draws at the new size.
    wxFont::SetFractionalPointSize(point_size);
    render_glyphs();
}

int kelv_create_bitmap_fonts(int text_point_size)
{
    text_font = new kelv_bitmap_font(text_point_size, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    button_font = new kelv_bitmap_font(6, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    large_button_font = new kelv_bitmap_font(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    return 1;
}
