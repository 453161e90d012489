// Builds "map" tag texts for the automap tests: a grid described cell by cell, written
// out in the server's line format (one slide letter, five sections, a zoom letter).
#pragma once

#include <string>

#include "panels/automap_data.h"

class test_map
{
public:
    test_map()
    {
        grid.clear();
        // Corners carry "no diagonal" (4) in both halves unless a test says otherwise.
        for (int y = 0; y < kelv_automap_side; y += 2)
            for (int x = 0; x < kelv_automap_side; x += 2)
                grid.at(x, y).v[4] = 4 | (4 << 16);
    }
    test_map& room(int x, int y, int type, int marks = 0, int seed = 1, int extra = 0)
    {
        kelv_automap_cell& c = grid.at(x, y);
        c.v[0] = type, c.v[1] = marks, c.v[2] = seed, c.v[3] = extra;
        return *this;
    }
    test_map& link(int x, int y, int kind)
    {
        grid.at(x, y).v[4] = kind;
        return *this;
    }
    test_map& corner(int x, int y, int first, int second)
    {
        grid.at(x, y).v[4] = (first & 63) | ((second & 63) << 16);
        return *this;
    }

    // The map text; zoom 0 leaves the zoom letter out.
    std::string text(char slide = 'Z', char zoom = 0) const
    {
        std::string out(1, slide);
        auto value = [](int v) { return char(64 + v); };
        for (int y = 0; y < kelv_automap_side; y += 2, out += '\n')
            for (int x = 1; x < kelv_automap_side; x += 2)
                out += value(grid.at(x, y).v[4]);
        for (int y = 1; y < kelv_automap_side; y += 2, out += '\n')
            for (int x = 0; x < kelv_automap_side; x += 2)
                out += value(grid.at(x, y).v[4]);
        for (int half = 0; half < 2; half++)
            for (int y = 0; y < kelv_automap_side; y += 2, out += '\n')
                for (int x = 0; x < kelv_automap_side; x += 2)
                    out += value((grid.at(x, y).v[4] >> (16 * half)) & 63);
        for (int y = 1; y < kelv_automap_side; y += 2, out += '\n')
            for (int x = 1; x < kelv_automap_side; x += 2)
                for (int k = 0; k < 4; k++)
                    out += value(grid.at(x, y).v[k]);
        if (zoom)
            out += zoom;
        return out;
    }

    kelv_automap_grid grid;
};
