// Text drawn from glyphs into bitmaps. The golden pictures were made with DejaVu Sans Mono
// (fonts-dejavu-core, installed by scripts/setup.sh) at 96 dpi; see golden/README. The font
// is loaded from its file and asked for by name, so that whichever other monospace fonts
// the machine has, the pictures are drawn with this one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "draw/bitmap.h"
#include "draw/bitmap_font.h"
#include "tests/draw/draw_test_support.h"

namespace
{
class text_fixture : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(wxFont::AddPrivateFont(wxString::FromAscii(golden_font_file)));
        font = new kelv_bitmap_font(8, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                                    wxString::FromAscii("DejaVu Sans Mono"));
    }
    static constexpr const char* golden_font_file = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    static void TearDownTestSuite()
    {
        delete font;
        font = nullptr;
    }
    static kelv_bitmap_font* font;
};
kelv_bitmap_font* text_fixture::font = nullptr;

bool same_pixels(const kelv_bitmap& a, const kelv_bitmap& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int y = 0; y < a.GetHeight(); y++)
        for (int x = 0; x < a.GetWidth(); x++)
            if (!(pixel_at(a, x, y) == pixel_at(b, x, y)))
                return false;
    return true;
}
} // namespace

TEST_F(text_fixture, golden_text)
{
    const char* text = "Morvane: 0123 {[(@#%&)]} q~";
    int w = 0, h = 0;
    font->get_text_extent(text, &w, &h);
    kelv_bitmap b(w + 4, h + 4);
    b.Clear(kelv_colour(0, 0, 96));
    b.DrawText(font, text, 2, 2, kelv_colour(255, 255, 160), kelv_colour(0, 0, 96));
    EXPECT_EQ(compare_with_golden(b, "text_dejavu_mono_8pt"), "");

    kelv_bitmap t(w + 4, h + 4);
    t.DrawYGradientRectangle(0, 0, w + 3, h + 3, kelv_red, kelv_blue);
    t.DrawTextTransparent(font, text, 2, 2, kelv_white);
    EXPECT_EQ(compare_with_golden(t, "text_dejavu_mono_8pt_over_gradient"), "");
}

TEST_F(text_fixture, opaque_text_paints_exactly_the_glyph_boxes)
{
    int w = 0, h = 0;
    font->get_text_extent("Hi", &w, &h);
    kelv_bitmap b(w + 3, h + 2);
    b.Clear(kelv_colour(9, 9, 9));
    b.DrawText(font, "Hi", 1, 1, kelv_white, kelv_colour(0, 0, 0));
    // Outside the boxes the old colour stays; inside, zero coverage is the background
    // exactly and no pixel is brighter than 254 (full coverage divides by 256).
    for (int y = 0; y < b.GetHeight(); y++)
        for (int x = 0; x < b.GetWidth(); x++)
        {
            rgba p = pixel_at(b, x, y);
            bool inside = x >= 1 && x < 1 + w && y >= 1 && y < 1 + h;
            if (!inside)
                ASSERT_EQ(p, (rgba{9, 9, 9, 255})) << x << "," << y;
            else
                ASSERT_LE(p.r, 254);
        }
    EXPECT_NE(pixels_of(b, 0, 0, 0), "");
}

TEST_F(text_fixture, text_start_tests_at_the_edges)
{
    struct
    {
        int x, y;
        bool draws;
    } cases[] = {
        {0, 0, true},
        {30, 0, false},  // x equal to the width: goes on but everything clips away
        {31, 0, false},  // beyond: returns at once
        {0, 20, false},  // y equal to the height
        {-500, 0, false}, // every glyph left of the bitmap
        {-3, -2, true},
    };
    for (auto& c : cases)
    {
        kelv_bitmap b(30, 20);
        b.DrawText(font, "MMMM", c.x, c.y, kelv_white, kelv_colour(1, 1, 1));
        EXPECT_EQ(!pixels_not(b, 0, 0, 0).empty(), c.draws) << c.x << "," << c.y;
    }
    kelv_bitmap b(10, 10);
    b.DrawText(font, nullptr, 0, 0, kelv_white, kelv_white);
    b.DrawText(nullptr, "x", 0, 0, kelv_white, kelv_white);
    EXPECT_EQ(pixels_not(b, 0, 0, 0), "");
}

TEST_F(text_fixture, clipped_text_matches_the_unclipped_picture)
{
    // Text drawn across any edge of a small bitmap equals the matching part of the same
    // text drawn whole into a larger one.
    const char* text = "Wg|Qj";
    int w = 0, h = 0;
    font->get_text_extent(text, &w, &h);
    const int margin = 40;
    kelv_bitmap whole(w + 2 * margin, h + 2 * margin);
    whole.DrawText(font, text, margin, margin, kelv_yellow, kelv_greys[1]);
    kelv_bitmap whole_t(w + 2 * margin, h + 2 * margin);
    whole_t.Clear(kelv_greys[2]);
    whole_t.DrawTextTransparent(font, text, margin, margin, kelv_cyan);
    const int places[][2] = {{-3, 2}, {2, -4}, {w - 5, 1}, {1, h - 3}, {-w + 2, -h + 2}, {w / 2, h / 2}};
    const int small_w = w, small_h = h;
    for (auto& p : places)
    {
        kelv_bitmap part(small_w, small_h);
        part.DrawText(font, text, p[0], p[1], kelv_yellow, kelv_greys[1]);
        kelv_bitmap part_t(small_w, small_h);
        part_t.Clear(kelv_greys[2]);
        part_t.DrawTextTransparent(font, text, p[0], p[1], kelv_cyan);
        for (int y = 0; y < small_h; y++)
            for (int x = 0; x < small_w; x++)
            {
                int wx = x - p[0] + margin, wy = y - p[1] + margin;
                ASSERT_EQ(pixel_at(part, x, y), pixel_at(whole, wx, wy)) << p[0] << "," << p[1] << " at " << x << "," << y;
                ASSERT_EQ(pixel_at(part_t, x, y), pixel_at(whole_t, wx, wy))
                    << p[0] << "," << p[1] << " at " << x << "," << y;
            }
    }
}

TEST_F(text_fixture, high_characters_show_the_glyph_128_below)
{
    kelv_bitmap a(40, 20), b(40, 20);
    a.DrawText(font, "xAy", 0, 0, kelv_white, kelv_greys[0]);
    b.DrawText(font, "x\xc1y", 0, 0, kelv_white, kelv_greys[0]);
    EXPECT_TRUE(same_pixels(a, b));
    // Control characters are skipped without moving the pen.
    kelv_bitmap c(40, 20), d(40, 20);
    c.DrawText(font, "ab", 0, 0, kelv_white, kelv_greys[0]);
    d.DrawText(font, "a\t\x7f\x01" "b", 0, 0, kelv_white, kelv_greys[0]);
    EXPECT_TRUE(same_pixels(c, d));
}
