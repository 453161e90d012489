#include "panels/automap_data.h"

#include <cctype>
#include <cstring>

#include "core/debug_log.h"
#include "core/random_generator.h"
#include "core/text_buffer.h"

namespace
{

// The five sections of a map text, each a fixed number of lines of cells.
struct map_section
{
    const char* name;
    int first_row;
    int first_column;
    int kind; // 0: link kind c - 64; 1: first diagonal c & 63; 2: second diagonal; 3: room
};
const map_section sections[] = {
    {"1", 0, 1, 0}, {"2", 1, 0, 0}, {"2a", 0, 0, 1}, {"2b", 0, 0, 2}, {"3", 1, 1, 3},
};

// A byte as the signed 8-bit value the map format counts from.
int signed_byte(char c)
{
    return static_cast<signed char>(c);
}

} // namespace

void kelv_automap_grid::clear()
{
    std::memset(cells, 0, sizeof cells);
}

void kelv_parse_automap_text(const char* data, int length, kelv_automap_grid& grid, kelv_automap_text_result& out)
{
    grid.clear();
    out = kelv_automap_text_result();
    if (!data || length < 0)
        length = 0;
    // The data ends at its length or at its first NUL, whichever comes first; every read
    // below is checked against this end.
    const char* nul = length > 0 ? static_cast<const char*>(std::memchr(data, 0, static_cast<size_t>(length))) : nullptr;
    const int end = nul ? int(nul - data) : length;
    int p = 0;
    if (p < end)
        out.slide_letter = static_cast<unsigned char>(data[p++]);

    for (const map_section& s : sections)
    {
        for (int row = s.first_row; p < end && row < kelv_automap_side; row += 2)
        {
            for (int column = s.first_column; p < end && data[p] != '\n' && column < kelv_automap_side; column += 2)
            {
                kelv_automap_cell& cell = grid.at(column, row);
                int c = signed_byte(data[p]);
                switch (s.kind)
                {
                case 0: cell.v[4] = c - 64; break;
                case 1: cell.v[4] = c & 63; break;
                case 2: cell.v[4] |= (c & 63) << 16; break;
                default:
                    // Only the first of a room's four characters is tested for the line's
                    // end; the other three are taken as they are, as far as the data goes.
                    for (int k = 0; k < 4 && p + k < end; k++)
                        cell.v[k] = signed_byte(data[p + k]) - 64;
                    p += 3;
                    if (p > end)
                        p = end;
                    break;
                }
                if (p < end)
                    p++;
            }
            int stop = p < end ? signed_byte(data[p]) : 0;
            if (stop != '\n' && kelv_debug_level > 1)
                kelv_client_debug_printf(
                    "Error in kelv_automap_renderer::display_socket_data() - bogus char '%d' found in section %s.\n",
                    stop, s.name);
            while (p < end && data[p] != '\n')
                p++;
            // Empty lines are swallowed with the newline before them.
            while (p < end && data[p] == '\n')
                p++;
        }
    }

    if (p < end)
    {
        out.zoom_direction = signed_byte(data[p]) - 64;
        if (out.zoom_direction == 1)
            out.zoom_counter = 1;
        else if (out.zoom_direction == 2)
            out.zoom_counter = 9;
    }
}

int kelv_automap_clamp_cell_size(int n)
{
    if (n < kelv_automap_min_cell_size)
        return kelv_automap_min_cell_size;
    if (n > kelv_automap_max_cell_size)
        return kelv_automap_max_cell_size;
    return n | 1;
}

void kelv_automap_slide_offsets(int letter, int cell_size, int& dx, int& dy)
{
    // North, east, south, west, then northeast, southeast, southwest, northwest: the
    // picture moves as if the player had stepped that way.
    static const int vectors[8][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
    dx = dy = 0;
    if (letter < 'A' || letter > 'H')
        return;
    dx = vectors[letter - 'A'][0] * 2 * cell_size;
    dy = vectors[letter - 'A'][1] * 2 * cell_size;
}

kelv_automap_state::kelv_automap_state()
    : cell_size(kelv_automap_default_cell_size), slide_x(0), slide_y(0), zoom_direction(0), zoom_counter(0),
      animating(0), speed(0), exits(0)
{
    cells.clear();
}

kelv_automap_state::~kelv_automap_state() {}

int kelv_automap_state::random_0_to_3()
{
    return global_random_below(4);
}

void kelv_automap_state::receive_map(const char* data, int length)
{
    // Queued also when the queue holds maps whose slides are over: a new map shown before
    // them would be overwritten by older ones, and the last picture would be stale.
    if (is_animating() || !queue.empty())
        queue_socket_data(data, length);
    else
        display_socket_data(data, length);
}

void kelv_automap_state::queue_socket_data(const char* data, int length)
{
    if (!data || length < 0)
        length = 0;
    if (length > kelv_automap_block_size - 1)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("queue_socket_data() - automap too big, got len %d.\n", length);
        length = kelv_automap_block_size - 1;
    }
    // Every map is a whole picture, so the oldest waiting one is the one to lose: only
    // animation frames go, and memory stays bounded whatever the server sends.
    while (int(queue.size()) >= kelv_automap_queue_limit)
        queue.pop_front();
    std::unique_ptr<kelv_automap_queue_block> block(new kelv_automap_queue_block);
    if (length > 0)
        std::memcpy(block->data, data, static_cast<size_t>(length));
    block->data[length] = 0;
    block->length = length;
    queue.push_back(std::move(block));
}

void kelv_automap_state::display_socket_data(const char* data, int length)
{
    clear_grid();
    kelv_automap_text_result text;
    kelv_parse_automap_text(data, length, cells, text);
    zoom_direction = text.zoom_direction;
    zoom_counter = text.zoom_counter;
    draw_map();
    kelv_automap_slide_offsets(text.slide_letter, cell_size, slide_x, slide_y);
}

void kelv_automap_state::walk_failed(const char* data)
{
    if (!data || is_animating())
        return;
    // A number from 0 to 7, written as digits with at most a sign in front.
    const char* digits = (data[0] == '+' || data[0] == '-') ? data + 1 : data;
    if (!std::isdigit(static_cast<unsigned char>(digits[0])))
        return;
    int direction = 0;
    if (!parse_int_strict(data, &direction) || direction < 0 || direction > 7)
        return;
    // One cell instead of the slide's two, then two thirds of it the other way: the view
    // jumps toward the wall and springs back.
    int dx, dy;
    kelv_automap_slide_offsets('A' + direction, cell_size, dx, dy);
    slide_x = dx / 2 * -2 / 3;
    slide_y = dy / 2 * -2 / 3;
    play_bump();
    animating = 1;
}

void kelv_automap_state::animate()
{
    if (!animating)
        return;
    int step = ((cell_size + random_0_to_3()) >> 2) + speed;
    if (step < 1)
        step = 1;
    auto toward_zero = [step](int& v) {
        if (v > 0)
            v = v > step ? v - step : 0;
        else if (v < 0)
            v = v < -step ? v + step : 0;
    };
    toward_zero(slide_x);
    toward_zero(slide_y);
    if (zoom_counter)
    {
        if (zoom_direction == 1)
        {
            zoom_counter++;
            if (zoom_counter > 9)
                zoom_counter = 0;
        }
        else if (zoom_direction == 2)
            zoom_counter--;
    }
    request_map_repaint();
    if (is_animating())
        return;
    if (take_queued_map())
    {
        // A backlog speeds the slides up until it is drained.
        // At most a cell more per step: every slide still shows, however long the flood.
        if (queue.size() >= 2 && speed < cell_size)
            speed++;
        else if (!queue.empty() && speed > 1)
            speed--;
    }
    else
    {
        if (speed > 0)
            speed--;
        animating = 0;
    }
}

int kelv_automap_state::take_queued_map()
{
    if (queue.empty())
        return 0;
    std::unique_ptr<kelv_automap_queue_block> block = std::move(queue.front());
    queue.pop_front();
    display_socket_data(block->data, block->length);
    return 1;
}

void kelv_automap_state::drop_queue()
{
    queue.clear();
}

void kelv_automap_state::clear_grid()
{
    slide_x = slide_y = 0;
    zoom_counter = 0;
    cells.clear();
}

void kelv_automap_state::reset()
{
    clear_grid();
    drop_queue();
    draw_map();
    speed = 0;
}
