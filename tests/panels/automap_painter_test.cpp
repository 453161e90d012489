// The automap picture, pixel for pixel: sector colours, seams, walls, diagonals, ways,
// marks and the speckle texture, at two cell sizes. Needs the toolkit's base only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <tuple>

#include "draw/bitmap.h"
#include "panels/automap_painter.h"
#include "tests/draw/draw_test_support.h"
#include "tests/panels/automap_test_maps.h"

namespace
{

kelv_bitmap* paint(const test_map& m, int c, int playing = 1)
{
    kelv_bitmap* b = new kelv_bitmap(23 * c + 1, 23 * c + 1);
    kelv_draw_automap(*b, m.grid, c, playing);
    return b;
}

// The pictures' colour bytes, row by row.
std::string picture_bytes(const kelv_bitmap& b)
{
    wxImage image = b.ConvertToImage();
    return std::string(reinterpret_cast<const char*>(image.GetData()), size_t(image.GetWidth()) * image.GetHeight() * 3);
}

// Rooms of several sector types side by side, walls, coloured borders and wall joints.
test_map terrain()
{
    test_map m;
    int types[] = {3, 3, 5, 19, 24, 25, 2, 31, 23, 40, -1};
    for (int i = 0; i < 11; i++)
    {
        m.room(1 + 2 * i, 11, types[i], 0, 10 + i);
        m.room(1 + 2 * i, 9, 8, 0, 30 + i);
    }
    m.room(11, 13, 18, 0, 50).room(13, 13, 20, 0, 51);
    m.link(12, 11, 4).link(11, 10, 4).link(14, 11, 2).link(15, 10, 3).link(13, 12, 4);
    // Walls around nothing still show, with their joints.
    m.link(3, 18, 4).link(4, 19, 4).link(5, 18, 2).link(6, 19, 3);
    return m;
}

// Diagonal passages of both kinds, plain and coloured, with and without flanks.
test_map diagonals()
{
    test_map m;
    m.room(9, 9, 4, 0, 5).room(11, 11, 9, 0, 6).corner(10, 10, 4, 4);
    m.corner(10, 10, 2, 4);
    m.room(13, 9, 13, 0, 7).room(11, 7, 28, 0, 8).corner(12, 8, 3, 4);
    m.room(5, 15, 7, 0, 9).room(7, 17, 7, 0, 10).room(7, 15, 7, 0, 11).corner(6, 16, 0, 2);
    m.link(6, 15, 1).link(7, 16, 1);
    // A diagonal at the grid's corner: its links lie off the grid.
    m.room(1, 1, 15, 0, 12).corner(0, 0, 3, 3).room(21, 21, 15, 0, 13).corner(22, 22, 2, 2);
    return m;
}

// Roads and trails in every direction, and the room marks.
test_map ways()
{
    test_map m;
    m.room(7, 11, 8, 2, 3).room(9, 11, 8, 2 | 1, 4).room(11, 11, 8, 2 | 8, 5).room(13, 11, 8, 4 | 16, 6);
    m.room(15, 11, 8, 4 | 8 | 16, 7).room(11, 9, 8, 2, 8).room(11, 7, 8, 4, 9).room(13, 9, 8, 2, 10);
    m.room(9, 13, 8, 2, 11).room(13, 13, 8, 6, 12).room(9, 9, 8, 4, 13);
    m.corner(12, 10, 1, 4).corner(10, 12, 1, 4).corner(12, 12, 4, 1).corner(10, 10, 4, 1);
    // A wall stops a way.
    m.link(11, 8, 4);
    return m;
}

// Every room, every kind of border, a mix of marks: speckles and joints everywhere.
test_map dense()
{
    test_map m;
    for (int y = 1; y < 23; y += 2)
        for (int x = 1; x < 23; x += 2)
            m.room(x, y, (x * 7 + y * 3) % 37, ((x + y) % 4 == 0) ? 2 : ((x * y) % 5 == 0 ? 4 : 0), x * 23 + y);
    for (int y = 0; y < 23; y++)
        for (int x = 0; x < 23; x++)
            if ((x + y) % 2 == 1 && (x * 5 + y * 11) % 7 == 0)
                m.link(x, y, 2 + (x + y) % 3);
    for (int y = 2; y < 21; y += 4)
        for (int x = 2; x < 21; x += 4)
            m.corner(x, y, (x + y) % 8 == 0 ? 1 : 4, (x + y) % 8 == 4 ? 2 : 4);
    return m;
}

} // namespace

TEST(automap_random, SameSequenceAsTheCLibrary)
{
    for (unsigned seed : {0u, 1u, 2u, 17u, unsigned(-5), 123456789u, 0x80000000u})
    {
        kelv_automap_random r(seed);
        srand(seed);
        for (int k = 0; k < 1000; k++)
            ASSERT_EQ(r.next(), rand()) << seed << " #" << k;
    }
}

TEST(automap_colours, SectorTable)
{
    const struct
    {
        int type;
        kelv_colour dark, base, light;
    } cases[] = {
        {0, {54, 54, 54}, {64, 64, 64}, {76, 76, 76}},
        {27, {54, 54, 54}, {64, 64, 64}, {76, 76, 76}},
        {35, {54, 54, 54}, {64, 64, 64}, {76, 76, 76}},
        {-1, {54, 54, 54}, {64, 64, 64}, {76, 76, 76}},
        {2, {108, 76, 28}, {128, 90, 34}, {153, 108, 40}},
        {19, {0, 192, 240}, {0, 240, 240}, {128, 255, 255}},
        {24, {192, 255, 255}, {216, 216, 216}, {216, 255, 255}},
        {25, {224, 0, 0}, {255, 32, 0}, {255, 160, 0}},
        {31, {216, 216, 216}, {255, 255, 255}, {255, 255, 255}},
        {23, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {34, {0, 81, 0}, {0, 96, 0}, {0, 115, 0}},
    };
    for (const auto& c : cases)
    {
        kelv_sector_colours s = automap_sector_colours(c.type);
        EXPECT_EQ(s.dark, c.dark) << c.type;
        EXPECT_EQ(s.base, c.base) << c.type;
        EXPECT_EQ(s.light, c.light) << c.type;
    }
}

TEST(automap_painter, GoldenPictures)
{
    const struct
    {
        const char* name;
        test_map (*map)();
    } maps[] = {{"terrain", terrain}, {"diagonals", diagonals}, {"ways", ways}, {"dense", dense}};
    for (const auto& m : maps)
        for (int c : {7, 11})
        {
            std::unique_ptr<kelv_bitmap> b(paint(m.map(), c));
            std::string name = std::string("automap_") + m.name + "_" + std::to_string(c);
            EXPECT_EQ(compare_with_golden(*b, name.c_str()), "") << name;
        }
}

TEST(automap_painter, SameMapSamePicture)
{
    for (int c : {5, 11, 41})
    {
        std::unique_ptr<kelv_bitmap> a(paint(dense(), c)), b(paint(dense(), c));
        EXPECT_TRUE(picture_bytes(*a) == picture_bytes(*b)) << c;
    }
}

TEST(automap_painter, NothingWhileNotPlaying)
{
    std::unique_ptr<kelv_bitmap> b(paint(dense(), 11, 0));
    EXPECT_EQ(pixels_not(*b, 0, 0, 0), "");
}

TEST(automap_painter, WallsWithoutRoomsStillShow)
{
    test_map m;
    m.link(11, 10, 4).link(12, 11, 2).link(11, 12, 3);
    std::unique_ptr<kelv_bitmap> b(paint(m, 11));
    std::set<std::tuple<int, int, int>> colours;
    for (int y = 0; y < b->GetHeight(); y++)
        for (int x = 0; x < b->GetWidth(); x++)
        {
            rgba p = pixel_at(*b, x, y);
            colours.insert(std::make_tuple(p.r, p.g, p.b));
        }
    EXPECT_EQ(colours, (std::set<std::tuple<int, int, int>>{
                           {0, 0, 0}, {255, 255, 255}, {0, 128, 0}, {192, 0, 0}}));
    // A wall is three lines thick; the corners beside it carry its joints.
    int c = 11, h = 5, row = c * 10 + 1 + h, middle = c * 11 + h;
    const rgba white = {255, 255, 255, 255}, black = {0, 0, 0, 255};
    for (int dy = -1; dy <= 1; dy++)
        EXPECT_EQ(pixel_at(*b, middle, row + dy), white) << dy;
    EXPECT_EQ(pixel_at(*b, middle, row - 2), black);
    EXPECT_EQ(pixel_at(*b, middle, row + 2), black);
}

TEST(automap_painter, SeamOnlyBetweenDifferentSectors)
{
    int c = 11, h = 5;
    for (int other : {4, 25})
    {
        test_map m;
        m.room(9, 11, 4, 0, 0x40).room(11, 11, other, 0, 0x40);
        std::unique_ptr<kelv_bitmap> b(paint(m, c));
        // The seam's middle column at a row without speckles in either room's pattern.
        kelv_colour left = automap_sector_colours(4).base, right = automap_sector_colours(other).base;
        int x = c * 10 + h + 1, y = c * 11 + h - 4;
        rgba p = pixel_at(*b, x, y);
        if (other == 4)
        {
            EXPECT_EQ(p.r, left.r);
            EXPECT_EQ(p.g, left.g);
            EXPECT_EQ(p.b, left.b);
        }
        else
        {
            EXPECT_GT(p.r, left.r);
            EXPECT_LT(p.r, right.r);
        }
    }
}

TEST(automap_painter, SpeckleColoursOfBlackAndWhiteSectors)
{
    int c = 11;
    test_map black_room;
    black_room.room(11, 11, 23, 0, 9);
    std::unique_ptr<kelv_bitmap> b(paint(black_room, c));
    EXPECT_EQ(pixels_not(*b, 0, 0, 0), "");

    test_map white_room;
    white_room.room(11, 11, 31, 0, 9);
    b.reset(paint(white_room, c));
    std::set<std::tuple<int, int, int>> inside;
    for (int y = c * 11 - 3; y <= c * 11 + 14; y++)
        for (int x = c * 11 - 3; x <= c * 11 + 14; x++)
        {
            rgba p = pixel_at(*b, x, y);
            inside.insert(std::make_tuple(p.r, p.g, p.b));
        }
    // White with dark speckles of grey 216; the player's room has no mark of its own here.
    EXPECT_EQ(inside, (std::set<std::tuple<int, int, int>>{{255, 255, 255}, {216, 216, 216}}));
}
