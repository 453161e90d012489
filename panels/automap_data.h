// The automap's server data: the grid of rooms and borders that a "map" tag fills, the
// queue of maps that wait while the previous move is still sliding, the slide, bump and
// zoom state that the animation runs down, and the exits of the last "dirs" tag. No
// toolkit here: the map window builds on it, and tests and fuzzers drive it alone.
#pragma once

#include <deque>
#include <memory>

enum
{
    kelv_automap_side = 23,            // cells per row and per column
    kelv_automap_block_size = 4080,    // one queued map: its data and a terminating NUL
    kelv_automap_queue_limit = 256,    // queued maps kept at most; the oldest go first
    kelv_automap_min_cell_size = 5,
    kelv_automap_max_cell_size = 41,
    kelv_automap_default_cell_size = 11
};

// One cell of the grid; all five values are 0 in a cleared grid.
// Rooms (x and y odd): v[0] sector type, v[1] mark bits, v[2] presence and pattern seed
// (0 = no room), v[3] kept but not drawn. Links (one coordinate odd): v[4] the link
// kind. Corners (both even): v[4] two diagonal kinds, in bits 0-5 and 16-21.
struct kelv_automap_cell
{
    int v[5];
};

struct kelv_automap_grid
{
    kelv_automap_cell cells[kelv_automap_side][kelv_automap_side]; // [y][x]

    kelv_automap_cell& at(int x, int y) { return cells[y][x]; }
    const kelv_automap_cell& at(int x, int y) const { return cells[y][x]; }
    // A room that exists at (x, y); off the grid counts as absent.
    bool room(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < kelv_automap_side && y < kelv_automap_side && cells[y][x].v[2] != 0;
    }
    // The kind of the link at (x, y); off the grid counts as none.
    int link(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < kelv_automap_side && y < kelv_automap_side ? cells[y][x].v[4] : 0;
    }
    void clear();
};

// What one map text carries besides the grid.
struct kelv_automap_text_result
{
    int slide_letter;   // the first byte, 0 when the data is empty
    int zoom_direction; // the byte after the sections minus 64, or 0
    int zoom_counter;   // 1 for a zoom in ("A"), 9 for a zoom out ("B"), else 0
};

// Parses one "map" text into a cleared grid. Reads at most length bytes and stops at the
// first NUL; every value the data does not reach stays 0. A line that is not ended by a
// newline where its section expects one is logged (from debug level 2) with the value of
// the character found there, 0 at the end of the data.
void kelv_parse_automap_text(const char* data, int length, kelv_automap_grid& grid, kelv_automap_text_result& out);

// An odd cell size from 5 to 41: the map can neither collapse nor take hundreds of
// megabytes, whatever the option file or a held key says.
int kelv_automap_clamp_cell_size(int n);

// The picture offsets of a slide letter ("A" north to "H" northwest) for a cell size;
// any other letter gives 0, 0.
void kelv_automap_slide_offsets(int letter, int cell_size, int& dx, int& dy);

struct kelv_automap_queue_block
{
    char data[kelv_automap_block_size];
    int length;
};

// The map's state and its animation, on the GUI thread. The window that shows it fills
// in the three hooks.
class kelv_automap_state
{
public:
    kelv_automap_state();
    virtual ~kelv_automap_state();
    kelv_automap_state(const kelv_automap_state&) = delete;
    kelv_automap_state& operator=(const kelv_automap_state&) = delete;

    // The "map" tag: shown at once when nothing is moving and nothing waits, else queued,
    // so that maps are always shown in the order they came.
    void receive_map(const char* data, int length);
    // Appends a copy (cut at 4079 bytes) at the tail of the queue; a full queue drops its
    // oldest map first.
    void queue_socket_data(const char* data, int length);
    // Parses one map into the grid, redraws, and starts its slide and zoom.
    void display_socket_data(const char* data, int length);
    // The "walkfail" tag: a short bump toward the direction of the failed step.
    void walk_failed(const char* data);
    int is_animating() const { return slide_x != 0 || slide_y != 0 || zoom_counter != 0; }
    // One 20 ms step of the animation.
    void animate();
    // Shows the oldest queued map; 0 when none waits.
    int take_queued_map();
    void drop_queue();
    void clear_grid();
    void reset();
    void set_exits(int mask) { exits = mask; }

    int queued_count() const { return int(queue.size()); }

    kelv_automap_grid cells;
    int cell_size;
    int slide_x, slide_y;
    int zoom_direction;
    int zoom_counter;
    int animating;
    int speed;
    int exits;

protected:
    // Paint the grid into the map picture; the redraw also sets animating.
    virtual void draw_map() { animating = 1; }
    // Show the current animation state.
    virtual void request_map_repaint() {}
    // The bump of a failed step.
    virtual void play_bump() {}
    // A random number from 0 to 3 for the slide's step.
    virtual int random_0_to_3();

private:
    std::deque<std::unique_ptr<kelv_automap_queue_block>> queue;
};
