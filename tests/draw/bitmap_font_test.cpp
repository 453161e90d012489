// Pre-rendered glyph fonts. Pixel sizes follow the installed font and the display's dpi, so
// sizes are compared with each other, never with fixed numbers.
#include <gtest/gtest.h>

#include <memory>

#include "draw/bitmap.h"
#include "draw/bitmap_font.h"
#include "tests/draw/draw_test_support.h"

namespace
{
// Makes a separate font in the modern family at the given point size. A newly built font has
// already rendered its glyphs once, so every render count here starts at 1.
std::unique_ptr<kelv_bitmap_font> mono(int points)
{
    return std::unique_ptr<kelv_bitmap_font>(
        new kelv_bitmap_font(points, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
}
} // namespace

TEST(kelv_bitmap_font_test, glyphs_cover_printable_ascii_only)
{
    auto f = mono(8);
    EXPECT_EQ(f->get_render_count(), 1);
    // Only codes 32 to 126 get a glyph. Control codes and 127 give null.
    for (unsigned code = 0; code < 128; code++)
    {
        bool printable = code >= 32 && code <= 126;
        EXPECT_EQ(f->get_glyph(code) != nullptr, printable) << code;
    }
    // The high bit is masked: 'A' + 128 shows 'A'; so does a negative char's value.
    EXPECT_EQ(f->get_glyph('A' + 128), f->get_glyph('A'));
    // 0xC1 as a signed char is -63. Cast to unsigned, its low seven bits are 0x41, so the masked
    // lookup lands on 'A'.
    EXPECT_EQ(f->get_glyph(static_cast<unsigned>(static_cast<int>(static_cast<signed char>(0xC1)))), f->get_glyph('A'));
    // get_glyph_size does not mask: 200 gives nothing even though get_glyph(200) is 'H'.
    EXPECT_EQ(f->get_glyph(200), f->get_glyph('H'));
    int w = -1, h = -1;
    f->get_glyph_size(200, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    f->get_glyph_size('H', &w, &h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    // Null output pointers are accepted. Nothing is written, and the call must simply return.
    f->get_glyph_size('H', nullptr, nullptr);
}

TEST(kelv_bitmap_font_test, glyphs_are_white_on_black_and_opaque)
{
    auto f = mono(10);
    const kelv_bitmap* w = f->get_glyph('W');
    ASSERT_NE(w, nullptr);
    int max_green = 0, opaque = 0;
    for (int y = 0; y < w->GetHeight(); y++)
        for (int x = 0; x < w->GetWidth(); x++)
        {
            rgba p = pixel_at(*w, x, y);
            max_green = std::max(max_green, p.g);
            opaque += p.a == 255;
        }
    // Coverage is white on black and read from the green channel. Every pixel is fully opaque,
    // including the black background shown at the corner.
    EXPECT_GT(max_green, 200);
    EXPECT_EQ(opaque, w->GetWidth() * w->GetHeight());
    EXPECT_EQ(pixel_at(*w, 0, 0).g, 0);
    // A space is blank but still has a width to advance by.
    const kelv_bitmap* space = f->get_glyph(' ');
    ASSERT_NE(space, nullptr);
    EXPECT_GT(space->GetWidth(), 0);
    // An empty result from pixels_not means every pixel of the space glyph is pure black.
    EXPECT_EQ(pixels_not(*space, 0, 0, 0), "");
}

TEST(kelv_bitmap_font_test, text_extent_sums_glyph_widths)
{
    auto f = mono(8);
    int wa = 0, ha = 0, wb = 0;
    f->get_glyph_size('A', &wa, &ha);
    f->get_glyph_size('b', &wb, nullptr);
    struct
    {
        const char* text;
        int w, h;
    } cases[] = {
        {"", 0, 0},
        {"\t\n\x7f\x01", 0, 0}, // control characters have no glyph
        {"A", wa, ha},
        {"Ab", wa + wb, ha},
        {"A\nb", wa + wb, ha},
        {"\xc1" "b", wa + wb, ha},
    };
    // Width adds the advances of printable characters only, so newlines and control codes add
    // nothing. Height stays 0 until a printable glyph is met. "\xc1" measures as 'A' through the
    // seven-bit mask.
    for (auto& c : cases)
    {
        int w = -1, h = -1;
        f->get_text_extent(c.text, &w, &h);
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
        kelv_bitmap b(1, 1);
        int bw = -1, bh = -1;
        // The bitmap's own text-extent call must report the same size as the font, for every row.
        b.GetTextExtent(f.get(), c.text, &bw, &bh);
        EXPECT_EQ(bw, c.w);
        EXPECT_EQ(bh, c.h);
    }
    int w = 123, h = 456;
    // A null string leaves both outputs untouched instead of setting them to zero.
    f->get_text_extent(nullptr, &w, &h);
    EXPECT_EQ(w, 123);
    EXPECT_EQ(h, 456);
}

TEST(kelv_bitmap_font_test, every_size_change_renders_the_glyphs_again)
{
    auto f = mono(8);
    int small_w = 0, small_h = 0;
    f->get_text_extent("Morvane", &small_w, &small_h);
    // Indexed by character code; only entries 32 to 126 are filled and compared.
    int glyph_h[128] = {0};
    for (unsigned c = 32; c <= 126; c++)
        f->get_glyph_size(c, nullptr, &glyph_h[c]);

    // A point-size change renders the whole glyph set again, so the count goes from 1 to 2.
    f->SetPointSize(16);
    EXPECT_EQ(f->get_render_count(), 2);
    EXPECT_EQ(f->GetPointSize(), 16);
    int big_w = 0, big_h = 0;
    f->get_text_extent("Morvane", &big_w, &big_h);
    EXPECT_GT(big_w, small_w);
    EXPECT_GT(big_h, small_h);
    for (unsigned c = 32; c <= 126; c++)
    {
        int h = 0;
        f->get_glyph_size(c, nullptr, &h);
        // Every printable glyph must get taller from 8 to 16 points, not just the sampled text.
        EXPECT_GT(h, glyph_h[c]) << c;
    }

    // Size changes that go round SetPointSize in the toolkit still reach the glyphs.
    f->SetFractionalPointSize(9.5);
    EXPECT_EQ(f->get_render_count(), 3);
    f->MakeLarger();
    EXPECT_EQ(f->get_render_count(), 4);
    f->Scale(0.5);
    EXPECT_EQ(f->get_render_count(), 5);
    int scaled_h = 0;
    f->get_glyph_size('M', nullptr, &scaled_h);
    int direct_h = 0;
    // A font built directly at the final point size must give the same glyph height as one reached
    // through Scale.
    auto same = mono(f->GetPointSize());
    same->get_glyph_size('M', nullptr, &direct_h);
    EXPECT_EQ(scaled_h, direct_h);
}

TEST(kelv_bitmap_font_test, copy_from_takes_all_attributes_and_renders_once)
{
    auto f = mono(8);
    wxFont other(12, wxFONTFAMILY_ROMAN, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD, true,
                 wxString::FromAscii("DejaVu Serif"));
    // Face, size, weight, style and underline come across together with one render, not one per
    // attribute.
    f->copy_from(other);
    EXPECT_EQ(f->get_render_count(), 2);
    EXPECT_EQ(f->GetPointSize(), 12);
    EXPECT_EQ(f->GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(f->GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_TRUE(f->GetUnderlined());
    EXPECT_EQ(f->GetFaceName(), wxString::FromAscii("DejaVu Serif"));
    // A proportional face: 'i' is narrower than 'W' now.
    int wi = 0, ww = 0;
    f->get_glyph_size('i', &wi, nullptr);
    f->get_glyph_size('W', &ww, nullptr);
    EXPECT_LT(wi, ww);
}

TEST(kelv_bitmap_font_test, the_program_fonts)
{
    // Creates the three shared fonts from a base size of 8. Text and large buttons use 8 points
    // and small buttons use 6. The call returns 1 here.
    ASSERT_EQ(kelv_create_bitmap_fonts(8), 1);
    ASSERT_NE(text_font, nullptr);
    ASSERT_NE(button_font, nullptr);
    ASSERT_NE(large_button_font, nullptr);
    EXPECT_EQ(text_font->GetPointSize(), 8);
    EXPECT_EQ(button_font->GetPointSize(), 6);
    EXPECT_EQ(large_button_font->GetPointSize(), 8);
    EXPECT_EQ(text_font->GetWeight(), wxFONTWEIGHT_NORMAL);
    int small_h = 0, large_h = 0;
    button_font->get_glyph_size('M', nullptr, &small_h);
    large_button_font->get_glyph_size('M', nullptr, &large_h);
    EXPECT_LT(small_h, large_h);
    // Monospaced: every printable glyph of the text font has one width.
    int w0 = 0;
    text_font->get_glyph_size('i', &w0, nullptr);
    // Starts at 33 because the blank space glyph is skipped. Each glyph from '!' to '~' must match
    // the width of 'i'.
    for (unsigned c = 33; c <= 126; c++)
    {
        int w = 0;
        text_font->get_glyph_size(c, &w, nullptr);
        EXPECT_EQ(w, w0) << c;
    }
}
