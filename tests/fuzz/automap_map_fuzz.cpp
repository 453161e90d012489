// The automap's "map" text: any bytes, read from a buffer of exactly their length, so that
// a read past the data is caught. Every value the grid stores is the one the text gives for
// that cell, read here line by line by a separate plain reading of the format: a slide
// letter, five sections of lines of cells (the rooms four characters each, the links and
// corners one), then the zoom letter.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "panels/automap_data.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
struct section
{
    int first_row;
    int first_column;
    int kind; // 0 link c - 64, 1 first diagonal, 2 second diagonal, 3 room
};
const section sections[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 1, 3}};

int value_of(char c)
{
    return int(static_cast<signed char>(c));
}

// The grid and letters the text describes.
void expected_map(const std::string& text, kelv_automap_grid& grid, kelv_automap_text_result& out)
{
    grid.clear();
    out = kelv_automap_text_result();
    size_t at = 0;
    if (at < text.size())
        out.slide_letter = static_cast<unsigned char>(text[at++]);
    for (const section& s : sections)
        for (int row = s.first_row; row < kelv_automap_side && at < text.size(); row += 2)
        {
            // This line's cells: up to its newline, a room taking its four characters
            // whatever they are once its first is neither a newline nor the end.
            int column = s.first_column;
            while (at < text.size() && text[at] != '\n' && column < kelv_automap_side)
            {
                kelv_automap_cell& cell = grid.at(column, row);
                const char c = text[at];
                if (s.kind == 0)
                    cell.v[4] = value_of(c) - 64;
                else if (s.kind == 1)
                    cell.v[4] = value_of(c) & 63;
                else if (s.kind == 2)
                    cell.v[4] |= (value_of(c) & 63) << 16;
                else
                    for (size_t k = 0; k < 4 && at + k < text.size(); k++)
                        cell.v[k] = value_of(text[at + k]) - 64;
                at = std::min(text.size(), at + (s.kind == 3 ? 4 : 1));
                column += 2;
            }
            // Whatever else the line holds is ignored, and so are the empty lines after it.
            size_t newline = text.find('\n', at);
            at = newline == std::string::npos ? text.size() : newline;
            while (at < text.size() && text[at] == '\n')
                at++;
        }
    if (at < text.size())
    {
        out.zoom_direction = value_of(text[at]) - 64;
        out.zoom_counter = out.zoom_direction == 1 ? 1 : out.zoom_direction == 2 ? 9 : 0;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> exact(data, data + size);
    kelv_automap_grid* grid = new kelv_automap_grid();
    kelv_automap_text_result result;
    kelv_parse_automap_text(size ? exact.data() : nullptr, int(size), *grid, result);

    // The text ends at its first NUL.
    const char* bytes = reinterpret_cast<const char*>(data);
    std::string text(bytes, size);
    text = text.substr(0, text.find('\0'));
    kelv_automap_grid* expected = new kelv_automap_grid();
    kelv_automap_text_result expected_result;
    expected_map(text, *expected, expected_result);
    FUZZ_CHECK(result.slide_letter == expected_result.slide_letter);
    FUZZ_CHECK(result.zoom_direction == expected_result.zoom_direction);
    FUZZ_CHECK(result.zoom_counter == expected_result.zoom_counter);
    for (int y = 0; y < kelv_automap_side; y++)
        for (int x = 0; x < kelv_automap_side; x++)
            for (int k = 0; k < 5; k++)
                FUZZ_CHECK(grid->at(x, y).v[k] == expected->at(x, y).v[k]);

    for (int n : {-5, 0, 4, 5, 6, 41, 42, 1 << 30})
    {
        int c = kelv_automap_clamp_cell_size(n);
        FUZZ_CHECK(c >= 5 && c <= 41 && (c & 1));
    }
    delete expected;
    delete grid;
    return 0;
}
