// Pixel-exact tests of the software drawing operations (no display needed).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "draw/bitmap.h"
#include "tests/draw/draw_test_support.h"

namespace
{
// Reference for fresh pixels: every new bitmap must read as opaque black.
const rgba black{0, 0, 0, 255};

std::unique_ptr<kelv_bitmap> make(int w, int h)
{
    return std::unique_ptr<kelv_bitmap>(new kelv_bitmap(w, h));
}

// A source whose every pixel tells where it came from: red = x, green = y.
std::unique_ptr<kelv_bitmap> position_coded(int w, int h, int alpha)
{
    std::unique_ptr<kelv_bitmap> b(new kelv_bitmap(w, h));
    // The offsets keep codes apart from the 1,1,1 background of the clipping test. For the 4 by 3
    // source, red runs 10 to 13 and green 100 to 102.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            put_pixel(*b, x, y, rgba{10 + x, 100 + y, 7, alpha});
    return b;
}
} // namespace

TEST(kelv_bitmap_test, new_bitmaps_are_black_and_opaque)
{
    // Fresh pixel memory is not zeroed by the toolkit; a bitmap shown before its first full
    // paint must not show leftover heap bytes.
    struct
    {
        int w, h;
    } sizes[] = {{1, 1}, {16, 16}, {37, 5}, {984, 3}};
    for (auto s : sizes)
    {
        // Dirty the allocator first, so that a missing clear would show.
        {
            // This bitmap is destroyed at the closing brace, before b is made, so b's allocation
            // may reuse its bytes.
            std::unique_ptr<kelv_bitmap> dirty(filled_bitmap(s.w, s.h, rgba{201, 202, 203, 17}));
        }
        kelv_bitmap b(s.w, s.h);
        // Four bytes per pixel with alpha. The checks below compare all four channels of every
        // pixel.
        ASSERT_EQ(b.GetDepth(), 32);
        for (int y = 0; y < s.h; y++)
            for (int x = 0; x < s.w; x++)
                ASSERT_EQ(pixel_at(b, x, y), black) << s.w << "x" << s.h << " at " << x << "," << y;
    }
    kelv_bitmap empty(0, -3); // raised to 1 by 1 rather than refused by the toolkit
    EXPECT_EQ(empty.GetWidth(), 1);
    EXPECT_EQ(empty.GetHeight(), 1);
    EXPECT_EQ(pixel_at(empty, 0, 0), black);
    // A default-constructed bitmap is 16 by 16 and also starts black.
    kelv_bitmap standard;
    EXPECT_EQ(standard.GetWidth(), 16);
    EXPECT_EQ(standard.GetHeight(), 16);
    EXPECT_EQ(pixel_at(standard, 15, 15), black);
}

TEST(kelv_bitmap_test, set_pixel_clips_and_keeps_low_bits_and_alpha)
{
    auto b = make(4, 3);
    put_pixel(*b, 1, 1, rgba{0, 0, 0, 90});
    // Only the low byte of each channel is kept. The alpha of 90 written just before is not
    // touched.
    b->SetPixelRGB(1, 1, 300, -1, 128); // 300 -> 44, -1 -> 255
    EXPECT_EQ(pixel_at(*b, 1, 1), (rgba{44, 255, 128, 90}));
    // Points just past each edge and a far-off point. Afterwards only 1,1 may differ from black.
    const int outside[][2] = {{4, 0}, {0, 3}, {-1, 0}, {0, -1}, {-100000, 100000}};
    for (auto& p : outside)
        b->SetPixel(p[0], p[1], kelv_white);
    EXPECT_EQ(pixels_not(*b, 0, 0, 0), "1,1");
    b->SetPixel(3, 2, kelv_red);
    EXPECT_EQ(pixel_at(*b, 3, 2), (rgba{255, 0, 0, 255}));
}

TEST(kelv_bitmap_test, clear_writes_channels_in_order_with_full_alpha)
{
    std::unique_ptr<kelv_bitmap> b(filled_bitmap(5, 4, rgba{1, 2, 3, 4}));
    // Clear sets alpha to 255, replacing the 4 it was filled with.
    b->Clear(kelv_colour(10, 20, 30));
    EXPECT_EQ(pixels_not(*b, 10, 20, 30), "");
    EXPECT_EQ(pixel_at(*b, 4, 3), (rgba{10, 20, 30, 255}));
    // The toolkit's own view of the pixels agrees on which byte is red.
    wxImage image = b->ConvertToImage();
    EXPECT_EQ(image.GetRed(2, 2), 10);
    EXPECT_EQ(image.GetGreen(2, 2), 20);
    EXPECT_EQ(image.GetBlue(2, 2), 30);

    std::unique_ptr<kelv_bitmap> c(filled_bitmap(3, 3, rgba{1, 2, 3, 4}));
    // ClearAlpha leaves the colour channels as they were and raises only alpha, here from 4 to
    // 255.
    c->ClearAlpha();
    EXPECT_EQ(pixel_at(*c, 2, 1), (rgba{1, 2, 3, 255}));
}

TEST(kelv_bitmap_test, only_clear_and_the_plain_copy_touch_alpha)
{
    auto glyph = make(2, 2);
    put_pixel(*glyph, 0, 0, rgba{255, 255, 255, 255});
    wxPoint triangle[] = {{1, 1}, {6, 1}, {3, 6}};
    std::unique_ptr<kelv_bitmap> source(filled_bitmap(3, 3, rgba{200, 100, 50, 128}));
    kelv_colour edge(9, 9, 9);
    // Each operation runs on its own fresh 8 by 8 bitmap with alpha 77. Every alpha byte must
    // still be 77 afterwards, including the pixels the operation painted.
    std::vector<std::function<void(kelv_bitmap&)>> ops = {
        [](kelv_bitmap& b) { b.SetPixel(2, 2, kelv_red); },
        [&](kelv_bitmap& b) { b.DrawTextGlyph(glyph.get(), 1, 1, kelv_white, kelv_blue); },
        [&](kelv_bitmap& b) { b.DrawTextGlyphTransparent(glyph.get(), 1, 1, kelv_white); },
        [&](kelv_bitmap& b) { b.DrawBitmapUseAlpha(source.get(), 2, 2); },
        [](kelv_bitmap& b) { b.DrawFilledCircle(4, 4, 3, kelv_green); },
        [](kelv_bitmap& b) { b.DrawFilledRectangle(0, 0, 7, 7, kelv_green); },
        [](kelv_bitmap& b) { b.DrawXGradientRectangle(0, 0, 7, 7, kelv_red, kelv_blue); },
        [](kelv_bitmap& b) { b.DrawYGradientRectangle(0, 0, 7, 7, kelv_red, kelv_blue); },
        [](kelv_bitmap& b) { b.DrawLine(0, 0, 7, 5, kelv_cyan); },
        [](kelv_bitmap& b) { b.DrawGradientLine(0, 7, 7, 0, kelv_cyan, kelv_yellow); },
        [&](kelv_bitmap& b) { b.DrawPolygon(3, triangle, 0, 0, kelv_white, kelv_magenta); },
        [](kelv_bitmap& b) { kelv_draw_frame(&b, kelv_white, 8, 8); },
        [&](kelv_bitmap& b) { kelv_draw_edges(&b, 8, 8, 15, &edge); },
    };
    for (size_t i = 0; i < ops.size(); i++)
    {
        std::unique_ptr<kelv_bitmap> b(filled_bitmap(8, 8, rgba{0, 0, 0, 77}));
        ops[i](*b);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                ASSERT_EQ(pixel_at(*b, x, y).a, 77) << "operation " << i << " at " << x << "," << y;
    }
    std::unique_ptr<kelv_bitmap> b(filled_bitmap(8, 8, rgba{0, 0, 0, 77}));
    // The plain copy takes all four channels, alpha 128 included, but only inside the 3 by 3
    // source. Pixel 3,3 keeps 77.
    b->DrawBitmapIgnoreAlpha(source.get(), 0, 0);
    EXPECT_EQ(pixel_at(*b, 2, 2), (rgba{200, 100, 50, 128}));
    EXPECT_EQ(pixel_at(*b, 3, 3).a, 77);
}

TEST(kelv_bitmap_test, blits_and_glyphs_clip_at_every_edge)
{
    // Each placement of a 4x3 source on a 6x5 destination: every destination pixel either
    // shows the source pixel that lands on it, or was left alone.
    const int places[][2] = {{0, 0}, {-2, -1}, {4, 3}, {-3, 2}, {3, -2}, {5, 4}, {6, 0},  {0, 5},
                             {-4, 0}, {0, -3}, {2, 1}, {-100, 0}, {100, 100}, {-1, -1}, {3, 4}};
    enum
    {
        ignore_alpha,
        use_alpha,
        glyph_opaque,
        glyph_transparent
    };
    // Every operation is tried at every placement: overlapping, partly off each edge, and wholly
    // outside.
    for (int op = ignore_alpha; op <= glyph_transparent; op++)
        for (auto& pl : places)
        {
            int px = pl[0], py = pl[1];
            auto source = position_coded(4, 3, 255);
            std::unique_ptr<kelv_bitmap> dest(filled_bitmap(6, 5, rgba{1, 1, 1, 255}));
            if (op == ignore_alpha)
                dest->DrawBitmapIgnoreAlpha(source.get(), px, py);
            else if (op == use_alpha)
                dest->DrawBitmapUseAlpha(source.get(), px, py);
            else if (op == glyph_opaque)
                dest->DrawTextGlyph(source.get(), px, py, kelv_colour(0, 0, 0), kelv_colour(0, 0, 0));
            else
                dest->DrawTextGlyphTransparent(source.get(), px, py, kelv_colour(0, 0, 0));
            for (int y = 0; y < 5; y++)
                for (int x = 0; x < 6; x++)
                {
                    // sx and sy map a destination pixel back to the source pixel that would land
                    // on it.
                    int sx = x - px, sy = y - py;
                    bool covered = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
                    rgba got = pixel_at(*dest, x, y);
                    rgba want{1, 1, 1, 255};
                    if (covered && (op == ignore_alpha || op == use_alpha))
                        want = rgba{10 + sx, 100 + sy, 7, 255};
                    // At alpha 255 each channel becomes value*255/256 and the background drops
                    // out. For example, red 10 gives 2550/256 = 9.
                    if (covered && op == use_alpha)
                        want = rgba{(10 + sx) * 255 / 256, (100 + sy) * 255 / 256, 7 * 255 / 256, 255};
                    // Black text adds nothing and the background value is 1. Every covered pixel
                    // then works out to 0, so this branch checks placement rather than blending.
                    if (covered && (op == glyph_opaque || op == glyph_transparent))
                    {
                        // Black text at coverage g: the background keeps (255 - g) / 256 of itself.
                        int g = 100 + sy;
                        int kept = 1 * (255 - g) / 256;
                        want = rgba{kept, kept, kept, 255};
                    }
                    ASSERT_EQ(got, want) << "op " << op << " placed at " << px << "," << py << ", pixel " << x << ","
                                         << y;
                }
        }
}

TEST(kelv_bitmap_test, glyph_blending_arithmetic)
{
    // The glyph's green channel is its coverage: full, none and about half.
    auto glyph = make(3, 1);
    put_pixel(*glyph, 0, 0, rgba{0, 255, 0, 255});
    put_pixel(*glyph, 1, 0, rgba{0, 0, 0, 255});
    put_pixel(*glyph, 2, 0, rgba{0, 128, 0, 255});
    struct case_t
    {
        bool opaque;
        rgba expected[3];
    } cases[] = {
        // Full coverage divides by 256: 255 becomes 254. Zero coverage gives the background
        // exactly (opaque) or leaves the pixel (transparent).
        {true, {{254, 0, 0, 255}, {0, 0, 40, 255}, {(0 * 127 + 255 * 128) / 256, 0, 40 * 127 / 256, 255}}},
        {false, {{254, 0, 50 * 0 / 256, 255}, {0, 60, 50, 255}, {255 * 128 / 256, 60 * 127 / 256, 50 * 127 / 256, 255}}},
    };
    // Opaque blends the foreground with the given background colour. Transparent blends it with
    // the pixel already there. Each channel is (fg*g + bg*(255-g))/256 for coverage g, except g =
    // 0: opaque then writes the background exactly and transparent leaves the pixel alone. At g =
    // 128, red 255 gives 127 and blue 40 gives 40*127/256 = 19.
    for (auto& c : cases)
    {
        std::unique_ptr<kelv_bitmap> dest(filled_bitmap(3, 1, rgba{0, 60, 50, 255}));
        if (c.opaque)
            dest->DrawTextGlyph(glyph.get(), 0, 0, kelv_red, kelv_colour(0, 0, 40));
        else
            dest->DrawTextGlyphTransparent(glyph.get(), 0, 0, kelv_red);
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(pixel_at(*dest, x, 0), c.expected[x]) << (c.opaque ? "opaque" : "transparent") << " x " << x;
    }
}

TEST(kelv_bitmap_test, alpha_blit_is_source_over_black)
{
    std::unique_ptr<kelv_bitmap> source(filled_bitmap(1, 1, rgba{200, 100, 50, 128}));
    std::unique_ptr<kelv_bitmap> dest(filled_bitmap(2, 1, rgba{255, 255, 255, 255}));
    dest->DrawBitmapUseAlpha(source.get(), 1, 0);
    // Each channel is source times alpha over 256: 200*128/256 = 100, then 50 and 25. The white
    // underneath plays no part.
    EXPECT_EQ(pixel_at(*dest, 1, 0), (rgba{100, 50, 25, 255}));
    EXPECT_EQ(pixel_at(*dest, 0, 0), (rgba{255, 255, 255, 255}));
}

TEST(kelv_bitmap_test, filled_circle_rows)
{
    struct case_t
    {
        int cx, cy, r;
        const char* pixels;
    } cases[] = {
        {3, 3, 0, "3,3"},
        {3, 3, -4, "3,3"},
        {1, 1, 1, "0,0 1,0 2,0 0,1 1,1 2,1 0,2 1,2 2,2"},
        // Half widths 1, 2, 2, 2, 1.
        {3, 2, 2, "2,0 3,0 4,0 1,1 2,1 3,1 4,1 5,1 1,2 2,2 3,2 4,2 5,2 1,3 2,3 3,3 4,3 5,3 2,4 3,4 4,4"},
        // Cut at the top left corner and at the bottom right corner.
        {0, 0, 1, "0,0 1,0 0,1 1,1"},
        {6, 5, 1, "5,4 6,4 5,5 6,5"},
        // Wholly outside: nothing.
        {-2, 3, 1, ""},
        {3, -2, 1, ""},
        {9, 3, 1, ""},
        {3, 8, 1, ""},
    };
    // A radius of zero or less still plots the centre. Rows are cut at the bitmap edges, and a
    // circle wholly outside draws nothing.
    for (auto& c : cases)
    {
        auto b = make(7, 6);
        b->DrawFilledCircle(c.cx, c.cy, c.r, kelv_white);
        EXPECT_EQ(pixels_of(*b, 255, 255, 255), c.pixels) << c.cx << "," << c.cy << " r " << c.r;
    }
}

TEST(kelv_bitmap_test, filled_rectangle_orders_corners_and_clips)
{
    struct case_t
    {
        int x1, y1, x2, y2;
        const char* pixels;
    } cases[] = {
        {1, 1, 2, 2, "1,1 2,1 1,2 2,2"},
        {2, 2, 1, 1, "1,1 2,1 1,2 2,2"},
        {-5, -5, 0, 0, "0,0"},
        {3, 2, 40, 40, "3,2 3,3"},
        {-1, 1, -1, 3, ""},
        {4, 0, 9, 3, ""},
        {0, 4, 3, 9, ""},
    };
    // Corners may come in either order and both are inclusive. The far corner at 40,40 is clipped
    // to column 3 and row 3, and rectangles wholly off the bitmap draw nothing.
    for (auto& c : cases)
    {
        auto b = make(4, 4);
        b->DrawFilledRectangle(c.x1, c.y1, c.x2, c.y2, kelv_white);
        EXPECT_EQ(pixels_of(*b, 255, 255, 255), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST(kelv_bitmap_test, gradients_in_fixed_point)
{
    // Two columns between black and white: step 65280 / 3 = 21760, so 85 and 170.
    auto b = make(4, 2);
    // Neither end colour is drawn. Column i gets c1 + (i+1)*step, shifted down 8 bits: 21760 >> 8
    // = 85, then 43520 >> 8 = 170. Column 2 lies outside the rectangle and stays black.
    b->DrawXGradientRectangle(0, 0, 1, 1, kelv_greys[0], kelv_white);
    EXPECT_EQ(pixel_at(*b, 0, 1), (rgba{85, 85, 85, 255}));
    EXPECT_EQ(pixel_at(*b, 1, 0), (rgba{170, 170, 170, 255}));
    EXPECT_EQ(pixel_at(*b, 2, 0), black);

    auto v = make(2, 4);
    // Reversed corners are put in order first, and the ramp runs top to bottom.
    v->DrawYGradientRectangle(1, 1, 0, 0, kelv_greys[0], kelv_white);
    EXPECT_EQ(pixel_at(*v, 1, 0), (rgba{85, 85, 85, 255}));
    EXPECT_EQ(pixel_at(*v, 0, 1), (rgba{170, 170, 170, 255}));
    EXPECT_EQ(pixel_at(*v, 0, 2), black);

    // Downwards ramps (negative steps) and each channel on its own.
    auto d = make(3, 1);
    // Three columns give a step of 255*256/4 = 16320. Red falls from 65280: (65280-16320) >> 8 =
    // 191. Green rises: 16320 >> 8 = 63.
    d->DrawXGradientRectangle(0, 0, 2, 0, kelv_colour(255, 0, 100), kelv_colour(0, 255, 100));
    EXPECT_EQ(pixel_at(*d, 0, 0), (rgba{191, 63, 100, 255}));
    EXPECT_EQ(pixel_at(*d, 2, 0), (rgba{63, 191, 100, 255}));

    // A ramp cut at the left starts again at the first drawn column (no caller draws
    // gradients partly off a bitmap).
    auto c = make(2, 1);
    // Four columns, from -2 to 1, give a blue step of 250*256/5 = 12800. The drawn columns get one
    // and two steps, 50 and 100, instead of the 150 and 200 they would have.
    c->DrawXGradientRectangle(-2, 0, 1, 0, kelv_greys[0], kelv_colour(0, 0, 250));
    EXPECT_EQ(pixel_at(*c, 0, 0).b, 50);
    EXPECT_EQ(pixel_at(*c, 1, 0).b, 100);

    auto off = make(2, 2);
    // Rectangles wholly to the right of or above the bitmap leave every pixel black.
    off->DrawXGradientRectangle(2, 0, 5, 1, kelv_white, kelv_white);
    off->DrawYGradientRectangle(0, -5, 1, -1, kelv_white, kelv_white);
    EXPECT_EQ(pixels_not(*off, 0, 0, 0), "");
}

TEST(kelv_bitmap_test, lines_include_both_ends_and_clip)
{
    struct case_t
    {
        int x1, y1, x2, y2;
        const char* pixels;
    } cases[] = {
        {0, 0, 3, 1, "0,0 1,0 2,1 3,1"},
        {3, 1, 0, 0, "0,0 1,0 2,1 3,1"},
        {0, 0, 1, 3, "0,0 0,1 1,2 1,3"},
        {2, 2, 2, 2, "2,2"},
        {0, 3, 3, 0, "3,0 2,1 1,2 0,3"},
        {0, 0, 4, 0, "0,0 1,0 2,0 3,0 4,0"},
        // Partly and wholly off the bitmap.
        {-2, 1, 1, 1, "0,1 1,1"},
        {4, 4, 7, 7, "4,4"},
        {-3, -3, -1, -1, ""},
    };
    // The same pixels come out whichever end is given first. Ends off the bitmap are clipped pixel
    // by pixel.
    for (auto& c : cases)
    {
        auto b = make(5, 5);
        b->DrawLine(c.x1, c.y1, c.x2, c.y2, kelv_white);
        EXPECT_EQ(pixels_of(*b, 255, 255, 255), c.pixels) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    }
}

TEST(kelv_bitmap_test, gradient_lines_walk_from_the_first_end)
{
    struct case_t
    {
        int x1, y1, x2, y2;
        const char* lit;
    } cases[] = {
        {0, 0, 1, 0, "0,0 1,0"},
        {0, 0, 3, 1, "0,0 1,1 2,1 3,1"},
        {3, 1, 0, 0, "2,0 1,0 0,0 3,1"},
        {1, 4, 1, 2, "1,2 1,3 1,4"},
        {2, 2, 2, 2, "2,2"},
    };
    // Unlike DrawLine, the pixels depend on which end comes first. From 0,0 to 3,1 the row changes
    // after the first pixel, and from 3,1 back to 0,0 it also changes straight after the first
    // pixel.
    for (auto& c : cases)
    {
        auto b = make(5, 5);
        // Both ends have the same blue, so every lit pixel is non-black and shows up in
        // pixels_not.
        b->DrawGradientLine(c.x1, c.y1, c.x2, c.y2, kelv_colour(0, 0, 200), kelv_colour(0, 0, 200));
        // Order of the set does not matter here; compare as sets.
        std::string got = pixels_not(*b, 0, 0, 0);
        std::vector<std::string> want, have;
        std::string s;
        for (const char* p = c.lit;; p++)
        {
            if (*p == ' ' || *p == 0)
            {
                want.push_back(s);
                s.clear();
                if (!*p)
                    break;
            }
            else
                s += *p;
        }
        // Splits the space-separated pixel list. An empty result gives no entries, while the
        // expected list always has at least one.
        for (size_t i = 0, j; i < got.size(); i = j + 1)
        {
            j = got.find(' ', i);
            if (j == std::string::npos)
                j = got.size();
            have.push_back(got.substr(i, j - i));
        }
        std::sort(want.begin(), want.end());
        std::sort(have.begin(), have.end());
        EXPECT_EQ(have, want) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    }
    // The first pixel has exactly c1; each later one adds (c2 - c1) * 256 / (n + 1).
    auto b = make(4, 1);
    b->DrawGradientLine(0, 0, 3, 0, kelv_colour(0, 0, 0), kelv_colour(200, 100, 40));
    EXPECT_EQ(pixel_at(*b, 0, 0), black);
    EXPECT_EQ(pixel_at(*b, 1, 0), (rgba{50, 25, 10, 255}));
    // Four pixels give a step of 200*256/4 = 12800, which is 50 red per pixel. The far end stops
    // at 150, one step short of c2.
    EXPECT_EQ(pixel_at(*b, 3, 0), (rgba{150, 75, 30, 255}));
    auto r = make(4, 1);
    // Drawn from x = 3, so that end carries c1 and the ramp runs leftwards.
    r->DrawGradientLine(3, 0, 0, 0, kelv_colour(0, 0, 0), kelv_colour(200, 100, 40));
    EXPECT_EQ(pixel_at(*r, 3, 0), black);
    EXPECT_EQ(pixel_at(*r, 0, 0), (rgba{150, 75, 30, 255}));
}

TEST(kelv_bitmap_test, polygon_refuses_bad_point_counts)
{
    std::vector<wxPoint> many(1000, wxPoint(1, 1));
    many[1] = wxPoint(5, 1);
    many[2] = wxPoint(3, 5);
    struct
    {
        int n;
        bool draws;
    } cases[] = {{2, false}, {1000, false}, {999, true}, {3, true}};
    for (auto& c : cases)
    {
        auto b = make(8, 8);
        b->DrawPolygon(c.n, many.data(), 0, 0, kelv_white, kelv_white);
        EXPECT_EQ(pixels_of(*b, 255, 255, 255).empty(), !c.draws) << c.n << " points";
    }
}

TEST(kelv_bitmap_test, polygon_fill_and_outline)
{
    // A flat triangle has only horizontal edges: outline only, in the outline colour.
    wxPoint flat[] = {{1, 2}, {5, 2}, {3, 2}};
    auto b = make(8, 5);
    // Only the outline colour may appear; the red fill must be absent.
    b->DrawPolygon(3, flat, 0, 0, kelv_white, kelv_red);
    EXPECT_EQ(pixels_of(*b, 255, 255, 255), "1,2 2,2 3,2 4,2 5,2");
    EXPECT_EQ(pixels_of(*b, 255, 0, 0), "");

    // A square moved by dx, dy: outline on its border, fill strictly inside.
    wxPoint square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    auto s = make(8, 8);
    // Every point is shifted by 2,1. The outline covers the border rows and columns 1 to 5 and 2
    // to 6, and the fill covers only the 3 by 3 inside.
    s->DrawPolygon(4, square, 2, 1, kelv_white, kelv_red);
    EXPECT_EQ(pixels_of(*s, 255, 0, 0), "3,2 4,2 5,2 3,3 4,3 5,3 3,4 4,4 5,4");
    EXPECT_EQ(pixels_of(*s, 255, 255, 255), "2,1 3,1 4,1 5,1 6,1 2,2 6,2 2,3 6,3 2,4 6,4 2,5 3,5 4,5 5,5 6,5");

    // The automap's arrow, where the picture says more than a list: golden image.
    wxPoint arrow[] = {{0, -6}, {5, 0}, {2, 0}, {2, 6}, {-2, 6}, {-2, 0}, {-5, 0}};
    auto a = make(16, 16);
    a->DrawPolygon(7, arrow, 8, 8, kelv_white, kelv_colour(200, 40, 40));
    // compare_with_golden returns an empty string when the bitmap matches the stored picture.
    EXPECT_EQ(compare_with_golden(*a, "polygon_arrow"), "");

    // A star partly off the bitmap (even-odd leaves its centre empty; clipping is per pixel).
    wxPoint star[] = {{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}};
    auto st = make(18, 18);
    st->DrawPolygon(5, star, -1, -1, kelv_yellow, kelv_blue);
    EXPECT_EQ(compare_with_golden(*st, "polygon_star_clipped"), "");
}

TEST(kelv_bitmap_test, frame_and_edges)
{
    auto f = make(4, 3);
    f->Clear(kelv_greys[1]);
    // The sides are drawn white without their end pixels, and all four corners are set to black.
    // The grey background is neither, so the two lists cannot overlap.
    kelv_draw_frame(f.get(), kelv_white, 4, 3);
    EXPECT_EQ(pixels_of(*f, 255, 255, 255), "1,0 2,0 0,1 3,1 1,2 2,2");
    EXPECT_EQ(pixels_of(*f, 0, 0, 0), "0,0 3,0 0,2 3,2");

    // Flags 15 without a colour: left column white, second column grey except where the
    // later top and bottom lines cross it, both right columns white.
    auto e = make(6, 4);
    kelv_draw_edges(e.get(), 6, 4, 15, nullptr);
    EXPECT_EQ(pixels_of(*e, 128, 128, 128), "1,1 1,2");
    EXPECT_EQ(pixels_of(*e, 0, 0, 0), "2,1 3,1 2,2 3,2");
    kelv_colour given(1, 2, 3);
    auto one = make(6, 4);
    // With one flag and a colour, only the two leftmost columns are painted, full height, in that
    // colour.
    kelv_draw_edges(one.get(), 6, 4, kelv_edge_left, &given);
    EXPECT_EQ(pixels_of(*one, 1, 2, 3), "0,0 1,0 0,1 1,1 0,2 1,2 0,3 1,3");
}

TEST(kelv_bitmap_test, copies_are_deep)
{
    // Toolkit bitmaps share pixels when copied; ours must not.
    kelv_bitmap original(3, 3);
    original.SetPixel(1, 1, kelv_red);
    // Copy construction, assignment and construction from a plain toolkit bitmap must each take
    // their own pixels.
    kelv_bitmap copy(original);
    kelv_bitmap assigned;
    assigned = original;
    kelv_bitmap from_toolkit(static_cast<const wxBitmap&>(original));
    original.SetPixel(1, 1, kelv_blue);
    for (kelv_bitmap* b : {&copy, &assigned, &from_toolkit})
    {
        EXPECT_EQ(b->GetWidth(), 3);
        EXPECT_EQ(pixel_at(*b, 1, 1), (rgba{255, 0, 0, 255}));
        b->SetPixel(0, 0, kelv_green);
    }
    EXPECT_EQ(pixel_at(original, 0, 0), black);
    // Self-assignment returns the same object and keeps its pixels.
    EXPECT_EQ(&assigned.assign(assigned), &assigned);
    EXPECT_EQ(pixel_at(assigned, 1, 1), (rgba{255, 0, 0, 255}));
}

TEST(kelv_bitmap_test, scene_golden)
{
    // Several operations overlapping, compared with a picture.
    auto b = make(48, 32);
    b->Clear(kelv_greys[1]);
    b->DrawYGradientRectangle(0, 0, 47, 9, kelv_blue, kelv_cyan);
    b->DrawXGradientRectangle(0, 24, 47, 31, kelv_red, kelv_yellow);
    b->DrawFilledCircle(10, 16, 6, kelv_green);
    b->DrawFilledCircle(46, 16, 4, kelv_magenta);
    b->DrawLine(0, 31, 47, 0, kelv_white);
    b->DrawGradientLine(20, 12, 40, 22, kelv_red, kelv_white);
    kelv_draw_frame(b.get(), kelv_greys[3], 48, 32);
    EXPECT_EQ(compare_with_golden(*b, "scene"), "");
}

TEST(kelv_bitmap_test, an_invalid_bitmap_draws_nothing_and_does_not_crash)
{
    // What an undecodable picture turns into: every operation logs (from level 2) and returns.
    kelv_bitmap broken{wxImage()};
    EXPECT_FALSE(broken.IsOk());
    kelv_bitmap good(4, 4);
    wxPoint tri[] = {{0, 0}, {3, 0}, {0, 3}};
    broken.SetPixel(1, 1, kelv_white);
    broken.Clear(kelv_white);
    broken.ClearAlpha();
    broken.DrawFilledRectangle(0, 0, 3, 3, kelv_white);
    broken.DrawFilledCircle(1, 1, 1, kelv_white);
    broken.DrawXGradientRectangle(0, 0, 3, 3, kelv_white, kelv_red);
    broken.DrawYGradientRectangle(0, 0, 3, 3, kelv_white, kelv_red);
    broken.DrawLine(0, 0, 3, 3, kelv_white);
    broken.DrawGradientLine(0, 0, 3, 3, kelv_white, kelv_red);
    broken.DrawPolygon(3, tri, 0, 0, kelv_white, kelv_white);
    broken.DrawBitmapIgnoreAlpha(&good, 0, 0);
    // Invalid sources drawn onto a good bitmap must leave it all black, both as a copy and as a
    // glyph.
    good.DrawBitmapIgnoreAlpha(&broken, 0, 0);
    good.DrawBitmapUseAlpha(&broken, 0, 0);
    good.DrawTextGlyph(&broken, 0, 0, kelv_white, kelv_white);
    EXPECT_EQ(pixels_not(good, 0, 0, 0), "");
    // Copying an invalid bitmap gives another invalid one rather than a blank valid bitmap.
    kelv_bitmap copy(broken);
    EXPECT_FALSE(copy.IsOk());
}
