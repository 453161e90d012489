// The automap's "map" text: any bytes, read from a buffer of exactly their length, so that
// a read past the data is caught; every value read stays within what one byte can carry.
#include <cstdint>
#include <cstring>
#include <vector>

#include "panels/automap_data.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> exact(data, data + size);
    kelv_automap_grid* grid = new kelv_automap_grid();
    kelv_automap_text_result result;
    kelv_parse_automap_text(size ? exact.data() : nullptr, int(size), *grid, result);
    FUZZ_CHECK(result.zoom_counter == 0 || result.zoom_counter == 1 || result.zoom_counter == 9);
    if (size == 0)
        FUZZ_CHECK(result.slide_letter == 0);
    else
        FUZZ_CHECK(result.slide_letter == (unsigned char)data[0] || result.slide_letter == 0);
    for (int n : {-5, 0, 4, 5, 6, 41, 42, 1 << 30})
    {
        int c = kelv_automap_clamp_cell_size(n);
        FUZZ_CHECK(c >= 5 && c <= 41 && (c & 1));
    }
    delete grid;
    return 0;
}
