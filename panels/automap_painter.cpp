/*
 * Paints the automap grid into a bitmap in five passes run by kelv_draw_automap, in a fixed order
 * where each pass draws over the ones before it: room squares and their seams, corner passages and
 * wall joints, ways, room marks, and border lines. The passes treat places with two odd
 * coordinates as rooms, places with one odd coordinate as borders and places with two even
 * coordinates as corners. A painter bundles the grid, the cell size and one kelv_automap_random.
 * Each room and each way reseeds that generator from the rooms' v[2] values, so the same grid
 * always gives the same picture. automap_sector_colours turns a room's v[0] type into its dark,
 * base and light colours.
 */
#include "panels/automap_painter.h"

#include <cmath>

#include "draw/bitmap.h"

namespace
{

// base() returns this for any place without a room, so seams and corners beside empty places fade
// to black.
const kelv_colour& black = kelv_greys[0];
const kelv_colour& white = kelv_white;
// Border and passage lines of kind 2 are green and of kind 3 red; ways use the two road colours
// for their core and edge pixels.
const kelv_colour line_green(0, 128, 0);
const kelv_colour line_red(192, 0, 0);
const kelv_colour road_core(92, 51, 23);
const kelv_colour road_edge(131, 90, 34);

// Unpacks 0xRRGGBB into its three channels; 0x805A22 gives (128, 90, 34).
kelv_colour hex(unsigned v)
{
    return kelv_colour(int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255));
}

// Everything one painting pass needs: the grid, the cell size and the picture.
struct painter
{
    kelv_bitmap& bmp;
    const kelv_automap_grid& grid;
    // c is the cell size, h half of it and q a quarter, all by integer division: c = 9 gives h = 4
    // and q = 2.
    int c, h, q;
    // Shared by every pass; each room or way reseeds it before drawing, so the order of draws
    // inside a room or way fixes its pattern.
    kelv_automap_random random;

    painter(kelv_bitmap& b, const kelv_automap_grid& g, int cell_size)
        : bmp(b), grid(g), c(cell_size), h(cell_size / 2), q(cell_size / 2 / 2)
    {
    }

    const kelv_automap_cell& cell(int x, int y) const { return grid.at(x, y); }
    bool room(int x, int y) const { return grid.room(x, y); }
    int link(int x, int y) const { return grid.link(x, y); }
    // A room's base colour, black where there is none.
    kelv_colour base(int x, int y) const
    {
        return room(x, y) ? automap_sector_colours(cell(x, y).v[0]).base : black;
    }
    // The pixel centre of grid coordinate v; c = 9, v = 3 gives 27 + 1 + 4 = 32.
    int centre(int v) const { return c * v + 1 + h; }

    void rooms();
    void diagonals();
    void roads();
    void room_marks();
    void link_walls();

    void first_diagonal(int x, int y, int k1);
    void second_diagonal(int x, int y, int k2);
    void wall_joints(int x, int y);
    void straight_way(int cx, int cy, bool horizontal, bool road);
    void diagonal_way(int cx, int cy, bool rising, bool road);
    // Bits 2 and 4 of v[1] mark a room with a way; bit 2 alone makes it a road rather than a
    // trail.
    bool has_way(int x, int y) const { return room(x, y) && (cell(x, y).v[1] & 6) != 0; }
    bool is_road(int x, int y) const { return (cell(x, y).v[1] & 2) != 0; }
};

void painter::rooms()
{
    for (int y = 1; y < kelv_automap_side; y += 2)
        for (int x = 1; x < kelv_automap_side; x += 2)
            if (room(x, y))
            {
                // The square is 2c pixels wide and starts h before the room's own cell, so it also
                // covers half of each neighbouring border; c = 9, x = 1 gives columns 6 to 23.
                int x0 = c * x + 1 - h, y0 = c * y + 1 - h;
                bmp.DrawFilledRectangle(x0, y0, x0 + 2 * c - 1, y0 + 2 * c - 1, base(x, y));
            }
    // Seams between neighbours blend their colours over three pixels.
    for (int y = 2; y <= 20; y += 2)
        for (int x = 1; x < kelv_automap_side; x += 2)
            if (room(x, y - 1) || room(x, y + 1))
                bmp.DrawYGradientRectangle(c * x + h + 3 - c, c * y + h, c * x + h - 1 + c, c * y + h + 2,
                                           base(x, y - 1), base(x, y + 1));
    // The same three-pixel seam for left and right neighbours, shaded along x.
    for (int y = 1; y < kelv_automap_side; y += 2)
        for (int x = 2; x <= 20; x += 2)
            if (room(x - 1, y) || room(x + 1, y))
                bmp.DrawXGradientRectangle(c * x + h, c * y + h + 3 - c, c * x + h + 2, c * y + h - 1 + c,
                                           base(x - 1, y), base(x + 1, y));
    // Each corner touching at least one room gets a 3 by 3 block shaded between its four
    // neighbours' colours.
    for (int y = 2; y <= 20; y += 2)
        for (int x = 2; x <= 20; x += 2)
        {
            if (!room(x - 1, y - 1) && !room(x + 1, y - 1) && !room(x - 1, y + 1) && !room(x + 1, y + 1))
                continue;
            kelv_colour nw = base(x - 1, y - 1), ne = base(x + 1, y - 1), sw = base(x - 1, y + 1),
                        se = base(x + 1, y + 1);
            auto blend = [](int tl, int tr, int bl, int br, int i, int j) {
                // Weights go in integer quarters, (j + 1) / 4 for j = 0 to 2: tl = 0 and bl = 100
                // give 25, 50 and 75 down the left side.
                int left = tl + (j + 1) * ((bl - tl) / 4);
                int right = tr + (j + 1) * ((br - tr) / 4);
                return left + (i + 1) * ((right - left) / 4);
            };
            for (int j = 0; j < 3; j++)
                for (int i = 0; i < 3; i++)
                    bmp.SetPixelRGB(c * x + h + i, c * y + h + j, blend(nw.r, ne.r, sw.r, se.r, i, j),
                                    blend(nw.g, ne.g, sw.g, se.g, i, j), blend(nw.b, ne.b, sw.b, se.b, i, j));
        }
    // The speckles come from the room's own value, so a room looks the same at every redraw.
    int span = 2 * c - 3;
    // Speckles per pass: c = 9 gives span 15 and n = 225 / 32 = 7 light ones, then 7 dark ones.
    int n = span * span / 32;
    for (int y = 1; y < kelv_automap_side; y += 2)
        for (int x = 1; x < kelv_automap_side; x += 2)
        {
            if (!room(x, y))
                continue;
            kelv_sector_colours colours = automap_sector_colours(cell(x, y).v[0]);
            int ox = c * x - h + 2, oy = c * y - h + 2;
            // seed_with turns a seed of 0 into 1, so a room with v[2] of 0 gets the same speckles
            // as one with 1.
            random.seed_with(static_cast<unsigned>(cell(x, y).v[2]));
            for (int pass = 0; pass < 2; pass++)
                for (int k = 0; k < n; k++)
                {
                    // Scales 15 random bits to 0 to span - 1; x is drawn before y, and changing
                    // that order changes every room's pattern.
                    int px = ox + ((span * (random.next() & 0x7FFF)) >> 15);
                    int py = oy + ((span * (random.next() & 0x7FFF)) >> 15);
                    bmp.SetPixel(px, py, pass == 0 ? colours.light : colours.dark);
                }
        }
}

void painter::first_diagonal(int x, int y, int k1)
{
    // A passage from the room at the upper left to the one at the lower right.
    int a = c * x + h, b = c * y + h, a1 = a + 1, b1 = b + 1;
    kelv_colour from = base(x - 1, y - 1), to = base(x + 1, y + 1);
    // The half of the passage on the upper-right side is drawn when no room is there, or when both
    // borders between that room and the corner are links.
    bool ne_flank = !room(x + 1, y - 1) || (link(x, y - 1) && link(x + 1, y));
    bool sw_flank = !room(x - 1, y + 1) || (link(x, y + 1) && link(x - 1, y));
    if (ne_flank)
    {
        bmp.DrawLine(a1, b1 - h, a1 + h, b1, white);
        bmp.DrawLine(a + 2, b1 - h, a1 + h, b, white);
        bmp.DrawLine(a + 3, b1 - h, a1 + h, b - 1, white);
        bmp.DrawLine(a + 3, b - h, a + h + 2, b - 1, white);
        // Each gradient line runs from the white edge toward the corner, shading from the
        // upper-left room's base to the lower-right one's.
        for (int r = b1 - h, e = a1 + h; r <= b; r++, e--)
            bmp.DrawGradientLine(a, r, e, b + 2, from, to);
    }
    if (sw_flank)
    {
        bmp.DrawLine(a1 - h, b1, a1, b1 + h, white);
        bmp.DrawLine(a1 - h, b + 2, a, b1 + h, white);
        bmp.DrawLine(a1 - h, b + 3, a - 1, b1 + h, white);
        bmp.DrawLine(a - h, b + 3, a - 1, b + h + 2, white);
        for (int r = a1 - h, e = b1 + h; r <= a; r++, e--)
            bmp.DrawGradientLine(r, b, a + 2, e, from, to);
    }
    // The green or red mark across the passage is drawn only when both halves are, and only for
    // kinds 2 and 3.
    if (ne_flank && sw_flank && (k1 == 2 || k1 == 3))
    {
        const kelv_colour& colour = k1 == 2 ? line_green : line_red;
        bmp.DrawLine(a1 + q - 1, b1 - q + 1, a1 - q + 1, b1 + q - 1, colour);
        bmp.DrawLine(a1 + q, b1 - q + 1, a1 - q + 1, b1 + q, colour);
    }
}

void painter::second_diagonal(int x, int y, int k2)
{
    // A passage from the room at the upper right to the one at the lower left.
    int a = c * x + h, b = c * y + h, a1 = a + 1, b1 = b + 1;
    kelv_colour from = base(x - 1, y + 1), to = base(x + 1, y - 1);
    // The same flank rules as first_diagonal, for the rooms at the upper left and lower right.
    bool nw_flank = !room(x - 1, y - 1) || (link(x, y - 1) && link(x - 1, y));
    bool se_flank = !room(x + 1, y + 1) || (link(x + 1, y) && link(x, y + 1));
    if (nw_flank)
    {
        bmp.DrawLine(a1 - h, b1, a1, b1 - h, white);
        bmp.DrawLine(a1 - h, b, a, b1 - h, white);
        bmp.DrawLine(a1 - h, b - 1, a - 1, b1 - h, white);
        bmp.DrawLine(a - h, b - 1, a - 1, b - h, white);
        for (int r = a1 - h, e = b1 - h; r <= a; r++, e++)
            bmp.DrawGradientLine(r, b + 2, a + 2, e, from, to);
    }
    if (se_flank)
    {
        bmp.DrawLine(a1, b1 + h, a1 + h, b1, white);
        bmp.DrawLine(a + 2, b1 + h, a1 + h, b + 2, white);
        bmp.DrawLine(a + 3, b1 + h, a1 + h, b + 3, white);
        bmp.DrawLine(a + 3, b + h + 2, a + h + 2, b + 3, white);
        // Unlike the other three flanks, this triangle is filled from the outer edge inward.
        for (int r = a1 + h, e = b1 + h; r >= a1 + 1; r--, e--)
            bmp.DrawGradientLine(a, e, r, b, from, to);
    }
    if (nw_flank && se_flank && (k2 == 2 || k2 == 3))
    {
        const kelv_colour& colour = k2 == 2 ? line_green : line_red;
        bmp.DrawLine(a1 - q + 1, b1 - q + 1, a1 + q - 1, b1 + q - 1, colour);
        bmp.DrawLine(a1 - q + 1, b1 - q, a1 + q, b1 + q - 1, colour);
    }
}

void painter::wall_joints(int x, int y)
{
    // White stubs from the corner to the middle of each border that has something.
    int a = c * x + h, b = c * y + h, a1 = a + 1, b1 = b + 1;
    // The bounds checks keep link from being asked about places beyond the grid's edge.
    if (y > 0 && link(x, y - 1))
    {
        bmp.DrawLine(a, b1 - h, a, b1, white);
        bmp.DrawLine(a + 2, b1 - h, a + 2, b1, white);
        bmp.DrawLine(a1, b - h, a1, b + 2, white);
    }
    if (y < kelv_automap_side - 1 && link(x, y + 1))
    {
        bmp.DrawLine(a, b1, a, b1 + h, white);
        bmp.DrawLine(a + 2, b1, a + 2, b1 + h, white);
        bmp.DrawLine(a1, b, a1, b + h + 2, white);
    }
    if (x > 0 && link(x - 1, y))
    {
        bmp.DrawLine(a1 - h, b, a1, b, white);
        bmp.DrawLine(a1 - h, b + 2, a1, b + 2, white);
        bmp.DrawLine(a - h, b1, a + 2, b1, white);
    }
    if (x < kelv_automap_side - 1 && link(x + 1, y))
    {
        bmp.DrawLine(a1, b, a1 + h, b, white);
        bmp.DrawLine(a1, b + 2, a1 + h, b + 2, white);
        bmp.DrawLine(a, b1, a + h + 2, b1, white);
    }
}

void painter::diagonals()
{
    // Every corner, the grid's edges included.
    for (int y = 0; y < kelv_automap_side; y += 2)
        for (int x = 0; x < kelv_automap_side; x += 2)
        {
            int kinds = cell(x, y).v[4];
            // The first kind sits in the low six bits of v[4] and the second in bits 16 to 21;
            // kind 4 bars that diagonal.
            int k1 = kinds & 63, k2 = (kinds >> 16) & 63;
            bool first = k1 != 4 && (room(x - 1, y - 1) || room(x + 1, y + 1));
            bool second = k2 != 4 && (room(x + 1, y - 1) || room(x - 1, y + 1));
            if (first)
                first_diagonal(x, y, k1);
            if (second)
                second_diagonal(x, y, k2);
            // A corner with neither passage joins its bordering links with white stubs instead.
            if (!first && !second)
                wall_joints(x, y);
        }
}

void painter::straight_way(int cx, int cy, bool horizontal, bool road)
{
    // Along x for a horizontal way; a vertical one is the same with x and y exchanged.
    auto put = [&](int along, int across, const kelv_colour& colour) {
        if (horizontal)
            bmp.SetPixel(along, across, colour);
        else
            bmp.SetPixel(across, along, colour);
    };
    int centre_along = horizontal ? cx : cy, centre_across = horizontal ? cy : cx;
    // s is the wobble state, 0 to 6, and w is its band: 0 for states 0 and 1, 1 for 2 to 4, 2 for
    // 5 and 6. Starting at 3 puts the way on the centre line, and w = 0, 1, 2 shifts it across by
    // +1, 0, -1.
    int s = 3, w = 1;
    auto step = [&]() {
        s = road_wobble_step(random, s);
        w = s < 2 ? 0 : s < 5 ? 1 : 2;
    };
    // The way covers 2c pixels, from c before the centre to c - 1 after it.
    int first = centre_along - c, last = centre_along + c - 1;
    if (!road)
    {
        for (int p = first; p <= last; p++)
        {
            // A trail keeps its first two and last two pixels on the centre line so it meets its
            // neighbours; pixels are left out where the random value's bits 0xF0 are all zero, one
            // time in sixteen, which leaves gaps.
            int across = (p <= first + 1 || p >= last - 1) ? centre_across : centre_across + 1 - w;
            if (random.next() & 0xF0)
                put(p, across, road_core);
            step();
        }
        return;
    }
    if (horizontal)
        put(first - 1, centre_across, road_core);
    for (int p = first; p <= last; p++)
    {
        int across = centre_across + 1 - w;
        // Edge pixels are drawn before the core, so a core pixel of a wobble always overdraws an
        // edge from the previous column.
        put(p, across - 1, road_edge);
        put(p, across + 1, road_edge);
        put(p, across, road_core);
        step();
    }
    // A straight road ends with a cap on the centre line at centre + c, plus one core pixel beyond
    // it.
    int p = centre_along + c;
    put(p, centre_across - 1, road_edge);
    put(p, centre_across + 1, road_edge);
    put(p, centre_across, road_core);
    put(p + 1, centre_across, road_core);
}

void painter::diagonal_way(int cx, int cy, bool rising, bool road)
{
    // rising: from the lower left to the upper right; else from the lower right to the
    // upper left. A staircase of core pixels, with two edge lines for a road.
    int dir = rising ? 1 : -1;
    if (road)
    {
        if (rising)
        {
            bmp.DrawLine(cx - c - 1, cy + c, cx + c, cy - c - 1, road_edge);
            bmp.DrawLine(cx - c, cy + c + 1, cx + c + 1, cy - c, road_edge);
        }
        else
        {
            bmp.DrawLine(cx + c + 1, cy + c, cx - c, cy - c - 1, road_edge);
            bmp.DrawLine(cx + c, cy + c + 1, cx - c - 1, cy - c, road_edge);
        }
    }
    // The staircase starts c below and c to the side of the centre. Each of the 2c steps draws a
    // core pixel and one filler, either beside it or above it, so the line has no diagonal-only
    // gaps.
    int px = cx - dir * c, py = cy + c;
    for (int k = 0; k < 2 * c; k++)
    {
        if ((random.next() & 1) == 0)
            bmp.SetPixel(px + dir, py, road_core);
        else
            bmp.SetPixel(px, py - 1, road_core);
        bmp.SetPixel(px, py, road_core);
        px += dir;
        py--;
    }
    bmp.SetPixel(px, py, road_core);
}

void painter::roads()
{
    // A way runs only between two rooms that both have one, across a border that is no
    // wall; it is a road when both rooms have a road, else a trail.
    for (int y = 1; y < kelv_automap_side; y += 2)
        for (int x = 2; x <= 20; x += 2)
            if (has_way(x - 1, y) && has_way(x + 1, y) && cell(x, y).v[4] != 4)
            {
                // Seeds from both rooms' v[2] so the way repeats at each redraw; rooms with equal
                // values give 0 here, which seed_with makes 1.
                random.seed_with(static_cast<unsigned>(cell(x + 1, y).v[2] ^ cell(x - 1, y).v[2]));
                straight_way(centre(x), centre(y), true, is_road(x - 1, y) && is_road(x + 1, y));
            }
    for (int y = 2; y <= 20; y += 2)
        for (int x = 1; x < kelv_automap_side; x += 2)
            if (has_way(x, y - 1) && has_way(x, y + 1) && cell(x, y).v[4] != 4)
            {
                // Doubling one room's value makes the seed depend on which room is above, and
                // keeps equal values from cancelling out.
                random.seed_with(static_cast<unsigned>(cell(x, y + 1).v[2] ^ (cell(x, y - 1).v[2] * 2)));
                straight_way(centre(x), centre(y), false, is_road(x, y - 1) && is_road(x, y + 1));
            }
    // The first diagonal kind gates the way from the lower left to the upper right here,
    // the second the other one.
    for (int y = 2; y <= 20; y += 2)
        for (int x = 2; x <= 20; x += 2)
        {
            int kinds = cell(x, y).v[4];
            if ((kinds & 63) != 4 && has_way(x + 1, y - 1) && has_way(x - 1, y + 1))
            {
                random.seed_with(static_cast<unsigned>(cell(x - 1, y + 1).v[2] ^ (cell(x + 1, y - 1).v[2] * 2)));
                diagonal_way(centre(x), centre(y), true, is_road(x + 1, y - 1) && is_road(x - 1, y + 1));
            }
        }
    for (int y = 2; y <= 20; y += 2)
        for (int x = 2; x <= 20; x += 2)
        {
            int kinds = cell(x, y).v[4];
            if (((kinds >> 16) & 63) != 4 && has_way(x - 1, y - 1) && has_way(x + 1, y + 1))
            {
                random.seed_with(static_cast<unsigned>(cell(x + 1, y + 1).v[2] ^ (cell(x - 1, y - 1).v[2] * 2)));
                diagonal_way(centre(x), centre(y), false, is_road(x - 1, y - 1) && is_road(x + 1, y + 1));
            }
        }
}

void painter::room_marks()
{
    for (int y = 1; y < kelv_automap_side; y += 2)
        for (int x = 1; x < kelv_automap_side; x += 2)
        {
            if (!room(x, y))
                continue;
            // Bit 1 of v[1] draws a star and nothing else; bit 8 adds a chevron at the top and bit
            // 16 one at the bottom, r = c - 2 from the centre.
            int m = cell(x, y).v[1];
            int cx = centre(x), cy = centre(y), r = c - 2;
            if (m & 1)
            {
                // An eight-pointed star drawn in one stroke, three eighths of a turn a line.
                int px = cx, py = cy - r;
                double angle = 0;
                for (int k = 1; k <= 8; k++)
                {
                    // Each line turns 135 degrees, so after 8 lines, three full turns, the stroke
                    // ends where it began, at the top point.
                    angle += 3 * 6.28318530718 / 8;
                    int nx = cx - int(r * std::sin(angle)), ny = cy - int(r * std::cos(angle));
                    bmp.DrawLine(px, py, nx, ny, black);
                    px = nx;
                    py = ny;
                }
                continue;
            }
            // Chevron arm length: c = 9 gives 4; each chevron is two rows thick.
            int k = c / 3 + 1;
            if (m & 8)
                for (int t = cy - r; t <= cy - r + 1; t++)
                {
                    bmp.DrawLine(cx, t, cx - k + 1, t + k - 1, black);
                    bmp.DrawLine(cx, t, cx + k - 1, t + k - 1, black);
                }
            if (m & 16)
                for (int t = cy + r; t >= cy + r - 1; t--)
                {
                    bmp.DrawLine(cx, t, cx - k + 1, t - k + 1, black);
                    bmp.DrawLine(cx, t, cx + k - 1, t - k + 1, black);
                }
        }
}

void painter::link_walls()
{
    auto line_colour = [](int kind) { return kind == 2 ? line_green : line_red; };
    // Borders between rooms above and below: kinds 2 and 3 get one coloured line along the middle,
    // kind 4 a white wall three pixels thick whose middle line reaches one pixel further at each
    // end.
    for (int y = 0; y < kelv_automap_side; y += 2)
        for (int x = 1; x < kelv_automap_side; x += 2)
        {
            int kind = cell(x, y).v[4], m = c * y + 1 + h;
            if (kind == 2 || kind == 3)
                bmp.DrawLine(c * x + 1, m, c * x + c, m, line_colour(kind));
            else if (kind == 4)
            {
                bmp.DrawLine(c * x + 1, m - 1, c * x + c, m - 1, white);
                bmp.DrawLine(c * x, m, c * x + c + 1, m, white);
                bmp.DrawLine(c * x + 1, m + 1, c * x + c, m + 1, white);
            }
        }
    // The same for borders between rooms side by side, drawn as vertical lines.
    for (int y = 1; y < kelv_automap_side; y += 2)
        for (int x = 0; x < kelv_automap_side; x += 2)
        {
            int kind = cell(x, y).v[4], m = c * x + 1 + h;
            if (kind == 2 || kind == 3)
                bmp.DrawLine(m, c * y + 1, m, c * y + c, line_colour(kind));
            else if (kind == 4)
            {
                bmp.DrawLine(m - 1, c * y + 1, m - 1, c * y + c, white);
                bmp.DrawLine(m, c * y, m, c * y + c + 1, white);
                bmp.DrawLine(m + 1, c * y + 1, m + 1, c * y + c, white);
            }
        }
}

} // namespace

kelv_sector_colours automap_sector_colours(int type)
{
    static const unsigned bases[35] = {
        0x404040, 0x606060, 0x805A22, 0x00FF00, 0x00C000, 0x008000, 0x004000, 0x406080, 0x60A060,
        0xF0F020, 0xC0C0C0, 0x808080, 0xF0F040, 0x805080, 0xF0F060, 0x409040, 0xF0F080, 0x20C040,
        0x000080, 0x00F0F0, 0x0020D0, 0x000060, 0x303030, 0x000000, 0xD8D8D8, 0xFF2000, 0x806060,
        0x404040, 0x907040, 0x20A060, 0xF0F0A0, 0xFFFFFF, 0x0010A0, 0x808080, 0x006000,
    };
    unsigned t = static_cast<unsigned>(type);
    // Converting to unsigned sends negative types above 34, so they also fall back to type 0.
    if (t > 34 || t == 27)
        t = 0;
    kelv_sector_colours out;
    out.base = hex(bases[t]);
    auto scaled = [](const kelv_colour& b, int percent) {
        auto one = [percent](int v) {
            // Each channel is scaled and capped at 255: 0x805A22 at 120 percent becomes (153, 108,
            // 40).
            int s = v * percent / 100;
            return s > 255 ? 255 : s;
        };
        return kelv_colour(one(b.r), one(b.g), one(b.b));
    };
    out.dark = scaled(out.base, 85);
    out.light = scaled(out.base, 120);
    // Water, snow and lava carry colours of their own for their texture.
    if (t == 19)
    {
        out.dark = hex(0x00C0F0);
        out.light = hex(0x80FFFF);
    }
    else if (t == 24)
    {
        out.dark = hex(0xC0FFFF);
        out.light = hex(0xD8FFFF);
    }
    else if (t == 25)
    {
        out.dark = hex(0xE00000);
        out.light = hex(0xFFA000);
    }
    return out;
}

void kelv_automap_random::seed_with(unsigned seed)
{
    // The additive feedback generator of glibc's rand: a lagged sum over 34 words after a
    // linear congruential fill, the first 310 results thrown away.
    if (seed == 0)
        seed = 1;
    r[0] = static_cast<int32_t>(seed);
    long long word = static_cast<int32_t>(seed);
    for (int k = 1; k < 31; k++)
    {
        // The fill word is 16807 times the previous one modulo 2^31 - 1, split by 127773 and 2836
        // (16807 × 127773 + 2836 = 2^31 - 1) so the product never exceeds the modulus.
        long long hi = word / 127773, lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        r[k] = static_cast<int32_t>(word);
    }
    // Words 31 to 33 repeat words 0 to 2.
    for (int k = 31; k < 34; k++)
        r[k] = r[k - 31];
    // With i = 34, the first call adds r[3] and r[31] and writes r[0].
    i = 34;
    for (int k = 0; k < 310; k++)
        next();
}

int kelv_automap_random::next()
{
    // The sum wraps modulo 2^32 as the C library's does; the lowest bit is dropped, giving 0 to
    // 2^31 - 1.
    uint32_t v = static_cast<uint32_t>(r[(i - 31) % 34]) + static_cast<uint32_t>(r[(i - 3) % 34]);
    r[i % 34] = static_cast<int32_t>(v);
    i++;
    // The index drops back to at least 34, so i - 31 and i - 3 are never negative.
    if (i >= 34 * 1000)
        i -= 34 * 999; // keeps the index small; only its value modulo 34 matters
    return static_cast<int>(v >> 1);
}

int road_wobble_step(kelv_automap_random& random, int s)
{
    // With four random bits, values 0 to 3 step down and 12 to 15 step up, each a quarter of the
    // time. The state stays within 0 to 6. A step that crosses into another band of w lands one
    // state inside it (2 goes to 0, 1 to 3, 4 to 6, 5 to 3), so the way holds a new offset for a
    // while before it can turn back.
    int r = random.next() & 15;
    if (r <= 3 && s > 0)
    {
        s--;
        if (s == 4)
            s--;
        if (s == 1)
            s--;
    }
    if (r >= 12 && s <= 5)
    {
        s++;
        if (s == 2)
            s++;
        if (s == 5)
            s++;
    }
    return s;
}

void kelv_draw_automap(kelv_bitmap& bitmap, const kelv_automap_grid& grid, int cell_size, int playing)
{
    // The picture is cleared on every call, so a stopped game shows plain black.
    bitmap.Clear(black);
    if (!playing)
        return;
    painter p(bitmap, grid, cell_size);
    // Later passes overdraw earlier ones, so the border lines drawn last stay on top of the ways
    // and marks.
    p.rooms();
    p.diagonals();
    p.roads();
    p.room_marks();
    p.link_walls();
}
