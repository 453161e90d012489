// The automap's queue of "map" tags and the "walkfail" bump, driven by any sequence of
// maps, failed steps and animation ticks. Maps are shown in the order they came, each
// whole; a map waits while another moves or waits, and a full queue loses its oldest map
// first; a waiting map is always on its way (the animation runs while any waits). A
// failed step bumps the view two thirds of a cell toward its direction only when the
// data starts with a number from 0 to 7 and nothing moves.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/debug_log.h"
#include "panels/automap_data.h"
#include "tests/fuzz/fuzz_support.h"

namespace
{
struct watched_state : kelv_automap_state
{
    FuzzedDataProvider* in = nullptr;
    std::deque<std::string> expected; // maps waiting, oldest first, then the one being shown
    int bumps = 0;

    void draw_map() override
    {
        kelv_automap_state::draw_map();
        FUZZ_CHECK(!expected.empty());
        std::unique_ptr<kelv_automap_grid> grid(new kelv_automap_grid());
        kelv_automap_text_result text;
        kelv_parse_automap_text(expected.front().data(), int(expected.front().size()), *grid, text);
        FUZZ_CHECK(std::memcmp(grid->cells, cells.cells, sizeof grid->cells) == 0);
        FUZZ_CHECK(zoom_counter == text.zoom_counter && zoom_direction == text.zoom_direction);
        expected.pop_front();
    }
    void play_bump() override { bumps++; }
    int random_0_to_3() override { return in->ConsumeIntegralInRange<int>(0, 3); }
};

// A failed step's direction: an optional sign, then digits (whatever follows them), with a
// value from 0 to 7.
int direction_of(const std::string& data)
{
    size_t at = data[0] == '+' || data[0] == '-' ? 1 : 0;
    if (at >= data.size() || data[at] < '0' || data[at] > '9')
        return -1;
    long long value = 0;
    for (size_t i = at; i < data.size() && data[i] >= '0' && data[i] <= '9'; i++)
        value = std::min(value * 10 + (data[i] - '0'), 1LL << 40);
    if (data[0] == '-')
        value = -value;
    return value >= 0 && value <= 7 ? int(value) : -1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kelv_debug_level = 0;
    FuzzedDataProvider in(data, size);
    std::unique_ptr<watched_state> state(new watched_state());
    state->in = &in;
    static const int vectors[8][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}};

    for (int steps = 0; steps < 3000 && in.remaining_bytes() > 0; steps++)
    {
        switch (in.ConsumeIntegralInRange<int>(0, 7))
        {
        case 0:
        case 1:
        {
            // Mostly short maps, now and then one past the block size.
            std::string map = in.ConsumeRandomLengthString(in.ConsumeBool() ? 64 : 5000);
            std::string kept = map.substr(0, size_t(kelv_automap_block_size - 1));
            kept = kept.substr(0, kept.find('\0'));
            const bool waits = state->is_animating() || state->queued_count() > 0;
            if (waits && int(state->expected.size()) >= kelv_automap_queue_limit)
                state->expected.pop_front();
            state->expected.push_back(kept);
            state->receive_map(map.data(), int(map.size()));
            break;
        }
        case 2:
        {
            std::string text = in.ConsumeRandomLengthString(12);
            const int before_x = state->slide_x, before_y = state->slide_y, bumps = state->bumps;
            const bool moving = state->is_animating();
            const int direction = text.empty() ? -1 : direction_of(text.substr(0, text.find('\0')));
            state->walk_failed(text.c_str());
            if (moving || direction < 0)
            {
                FUZZ_CHECK(state->slide_x == before_x && state->slide_y == before_y && state->bumps == bumps);
                break;
            }
            FUZZ_CHECK(state->bumps == bumps + 1 && state->animating == 1);
            FUZZ_CHECK(state->slide_x == vectors[direction][0] * state->cell_size * -2 / 3);
            FUZZ_CHECK(state->slide_y == vectors[direction][1] * state->cell_size * -2 / 3);
            break;
        }
        case 3:
            state->cell_size = kelv_automap_clamp_cell_size(in.ConsumeIntegralInRange<int>(0, 60));
            break;
        case 4:
            if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
            {
                state->drop_queue();
                state->expected.clear();
            }
            break;
        default:
            for (int ticks = in.ConsumeIntegralInRange<int>(1, 40); ticks > 0; ticks--)
                state->animate();
            break;
        }
        FUZZ_CHECK(state->queued_count() <= kelv_automap_queue_limit);
        FUZZ_CHECK(int(state->expected.size()) == state->queued_count());
        // Nothing waits without the animation running to fetch it.
        FUZZ_CHECK(state->queued_count() == 0 || state->animating);
        FUZZ_CHECK(state->speed >= 0);
    }
    return 0;
}
