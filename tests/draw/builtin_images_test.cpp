// The built-in pictures decode with the toolkit's PNG handler, at their sizes, with alpha.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "draw/bitmap.h"
#include "draw/builtin_image_data.h"
#include "draw/builtin_images.h"
#include "tests/draw/draw_test_support.h"

// Checks each embedded PNG twice: first its raw header bytes, then the decoded picture's size and
// alpha.
TEST(builtin_images_test, each_png_is_rgba_with_transparent_surroundings)
{
    struct
    {
        const char* name;
        const unsigned char* bytes;
        // Byte count of the embedded data; it is unsigned, so the length check below compares
        // against 33u.
        unsigned int size;
        int w, h;
    } images[] = {
        {"logo", builtin_png_logo, builtin_png_logo_size, 192, 43},
        {"padlock", builtin_png_padlock, builtin_png_padlock_size, 21, 21},
        {"status 0", builtin_png_status_0, builtin_png_status_0_size, 17, 17},
        {"status 1", builtin_png_status_1, builtin_png_status_1_size, 17, 17},
        {"status 2", builtin_png_status_2, builtin_png_status_2_size, 17, 17},
        {"status 3", builtin_png_status_3, builtin_png_status_3_size, 17, 17},
        {"status 4", builtin_png_status_4, builtin_png_status_4_size, 17, 17},
    };
    for (auto& im : images)
    {
        // 8-bit RGBA (colour type 6), not interlaced, straight from the header.
        ASSERT_GT(im.size, 33u) << im.name;
        // These PNG header offsets follow the standard layout: an 8-byte signature, then the IHDR
        // chunk's length and type, width at 16 and height at 20, then bit depth here, colour type
        // at 25 and interlace method at 28.
        EXPECT_EQ(im.bytes[24], 8) << im.name;
        EXPECT_EQ(im.bytes[25], 6) << im.name;
        EXPECT_EQ(im.bytes[28], 0) << im.name;

        // Decodes straight from the embedded bytes through a memory stream, so no file is
        // involved.
        wxMemoryInputStream stream(im.bytes, im.size);
        wxImage image;
        ASSERT_TRUE(image.LoadFile(stream, wxBITMAP_TYPE_PNG)) << im.name;
        EXPECT_EQ(image.GetWidth(), im.w) << im.name;
        EXPECT_EQ(image.GetHeight(), im.h) << im.name;
        ASSERT_TRUE(image.HasAlpha()) << im.name;
        int transparent = 0, opaque = 0;
        for (int y = 0; y < im.h; y++)
            for (int x = 0; x < im.w; x++)
            {
                // Each comparison yields 0 or 1, so these lines count fully transparent and fully
                // opaque pixels.
                transparent += image.GetAlpha(x, y) == 0;
                opaque += image.GetAlpha(x, y) == 255;
            }
        EXPECT_EQ(image.GetAlpha(0, 0), 0) << im.name << ": the corner is transparent";
        // More than a fifth of the area must be clear. For the 17x17 status icons that is more
        // than 289 / 5 = 57 pixels; for the 192x43 logo it is more than 1651.
        EXPECT_GT(transparent, im.w * im.h / 5) << im.name;
        // More than ten solid pixels shows the picture is not empty or just faint.
        EXPECT_GT(opaque, 10) << im.name;
    }
}

TEST(builtin_images_test, load_builtin_images_makes_bitmaps_the_status_bar_can_draw)
{
    // A return of 1 is the success value; the global bitmaps checked below are only filled after
    // this call.
    ASSERT_EQ(load_builtin_images(), 1);
    ASSERT_NE(logo_bitmap, nullptr);
    ASSERT_NE(scroll_lock_bitmap, nullptr);
    EXPECT_EQ(logo_bitmap->GetWidth(), 192);
    EXPECT_EQ(logo_bitmap->GetHeight(), 43);
    EXPECT_EQ(scroll_lock_bitmap->GetWidth(), 21);
    for (kelv_bitmap* icon : status_icon_bitmaps)
    {
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->GetWidth(), 17);
        EXPECT_EQ(icon->GetHeight(), 17);
        EXPECT_TRUE(icon->HasAlpha());
    }
    // Drawn over black the way the status bar does it: the transparent corner stays black,
    // the padlock's white body shows.
    kelv_bitmap bar(21, 21);
    // Blends the padlock's alpha over the bar, which is black per the comment above, so clear
    // pixels keep the bar's colour and come out opaque.
    bar.DrawBitmapUseAlpha(scroll_lock_bitmap, 0, 0);
    EXPECT_EQ(pixel_at(bar, 0, 0), (rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel_at(bar, 5, 17), (rgba{254, 254, 254, 255}));
}
