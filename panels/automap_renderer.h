// The automap's map view: a square window that shows the middle of the map picture,
// slides it as the player walks, bumps it on a failed step, draws the zoom squares and
// the player's mark, and while the mouse is over it a compass of the exits; a left click
// walks toward the clicked side.
#pragma once

#include <wx/event.h>

#include "draw/embedded_window.h"
#include "panels/automap_data.h"

class kelv_frame_services;

// Directions of the mouse and the compass.
enum
{
    kelv_automap_dir_none,
    kelv_automap_dir_east,
    kelv_automap_dir_southeast,
    kelv_automap_dir_south,
    kelv_automap_dir_southwest,
    kelv_automap_dir_west,
    kelv_automap_dir_northwest,
    kelv_automap_dir_north,
    kelv_automap_dir_northeast,
    kelv_automap_dir_down,
    kelv_automap_dir_up
};

// The word a direction sends, or null for none.
const char* kelv_automap_direction_word(int direction);

class kelv_automap_renderer : public kelv_embedded_window, public kelv_automap_state
{
public:
    // services: the frame, which sends the clicked direction and answers whether the
    // player is playing (null: none, never playing).
    kelv_automap_renderer(wxWindow* parent, wxWindowID id, const char* name, kelv_frame_services* services);
    ~kelv_automap_renderer() override;
    // The window whose tick runs this view's animation: it joins the animation list
    // whenever an animation starts here.
    kelv_embedded_window* ticked_by = nullptr;

    // Takes a new cell size (made odd and kept within 5 to 41), rebuilds the picture and
    // redraws it.
    void set_cell_size(int n);
    // The view's side and the picture for the current cell size; the size goes back to
    // the option.
    void rebuild_bitmap();
    // Paints the grid into the picture again.
    void redraw_map() { draw_map(); }
    // The direction under a point of the view.
    int direction_at(int x, int y) const;
    // Forgets the mouse (the compass shows only while the mouse is over the view).
    void clear_hover() { hover = 0, hover_direction = 0; }

    void size_changed(int) override {}
    void paint(kelv_bitmap* back_buffer) override;
    // The view as it looks while playing (or not): map, zoom squares, mark and compass.
    void paint_view(kelv_bitmap* b, int playing);

    const kelv_bitmap* get_map_bitmap() const { return map_bitmap; }
    // Whether the frame reports the player playing (login state 2); 0 without a frame.
    int is_playing() const;

    int view_side;
    int bitmap_side;
    int hover;
    int hover_direction;

protected:
    void draw_map() override;
    void request_map_repaint() override { request_repaint(); }
    void play_bump() override;

private:
    void mouse_handler(wxMouseEvent& event);
    void focus_handler(wxFocusEvent& event);
    void draw_compass(kelv_bitmap* b);
    void draw_compass_item(kelv_bitmap* b, int cx, int cy, int half_w, int half_h, int angle, int size,
                           int highlighted, int exit, const char* label);

    kelv_bitmap* map_bitmap;
    kelv_frame_services* services;

    wxDECLARE_EVENT_TABLE();
};

// An arrow of seven points around a centre, pointing up at angle 0 (degrees clockwise),
// with a black halo.
void kelv_automap_draw_arrow(kelv_bitmap* b, int cx, int cy, int angle, int size, const kelv_colour& outline,
                             const kelv_colour& fill);
