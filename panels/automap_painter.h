// Paints the automap grid into the map picture: rooms in their sector colours with soft
// seams and a speckle texture, walls and coloured borders, diagonal passages, roads and
// trails, and room marks. Draws through kelv_bitmap only.
#pragma once

#include <cstdint>

#include "draw/colour.h"
#include "panels/automap_data.h"

class kelv_bitmap;

struct kelv_sector_colours
{
    kelv_colour dark, base, light;
};

// The colours of a sector type; type 27, negative types and types above 34 look like 0.
kelv_sector_colours automap_sector_colours(int type);

// The pattern generator: the same sequence as the C library's srand/rand on glibc, with a
// state of its own so that nothing else in the process can disturb a room's pattern.
class kelv_automap_random
{
public:
    explicit kelv_automap_random(unsigned seed = 1) { seed_with(seed); }
    void seed_with(unsigned seed);
    int next(); // 0 to 2^31 - 1
private:
    int32_t r[34];
    int i;
};

// One step of a way's wobble state (0 to 6); draws one random number.
int road_wobble_step(kelv_automap_random& random, int s);

// The picture is (23 c + 1) pixels square for cell size c. Cleared to black; the grid is
// drawn only while the player is playing.
void kelv_draw_automap(kelv_bitmap& bitmap, const kelv_automap_grid& grid, int cell_size, int playing);
