// A toolkit font that carries pre-rendered glyphs of the printable ASCII characters, so that
// painting text is only a sum of widths and a blend of stored coverage.
#pragma once

#include <wx/font.h>

class kelv_bitmap;

class kelv_bitmap_font : public wxFont
{
public:
    kelv_bitmap_font(int point_size, wxFontFamily family, wxFontStyle style, wxFontWeight weight,
                     bool underlined = false, const wxString& face_name = wxEmptyString,
                     wxFontEncoding encoding = wxFONTENCODING_DEFAULT);
    ~kelv_bitmap_font() override;
    // The font owns its glyphs: no copies.
    kelv_bitmap_font(const kelv_bitmap_font&) = delete;
    kelv_bitmap_font& operator=(const kelv_bitmap_font&) = delete;

    // Renders characters 32..126 white on black; replaces (and frees) the glyphs held before.
    void render_glyphs();

    // The glyph at (code & 0x7f), or null: codes 128..255 show the glyph 128 below.
    const kelv_bitmap* get_glyph(unsigned int code) const { return glyphs[code & 0x7f]; }
    // Size of the glyph of a code in 32..126, else 0 and 0; the code is not masked.
    void get_glyph_size(unsigned int code, int* width, int* height) const;
    // Width is the sum of glyph widths, height that of the last glyph found.
    void get_text_extent(const char* text, int* width, int* height) const;

    // Takes face, style, underline and weight, then the size, so the glyphs render once.
    void copy_from(const wxFont& other);

    // Every size change re-renders the glyphs; glyph pointers taken before become invalid.
    // The toolkit routes SetPointSize, Scale and MakeLarger through SetFractionalPointSize.
    void SetPointSize(int point_size) override;
    void SetFractionalPointSize(double point_size) override;

    // How many times the glyphs were rendered (start-up and font dialog cost).
    int get_render_count() const { return render_count; }

private:
    kelv_bitmap* glyphs[128];
    int render_count;
};

// The program's three fonts, created at start-up once the toolkit is up; null before.
extern kelv_bitmap_font* text_font;
extern kelv_bitmap_font* button_font;
extern kelv_bitmap_font* large_button_font;

// Creates the three fonts: text font of the modern family at text_point_size, the 6-point
// button font and the 8-point large button font of the teletype family. Returns 1.
int kelv_create_bitmap_fonts(int text_point_size);
