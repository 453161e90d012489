/*
 * Draws the automap's square view and turns mouse positions over it into walking directions. The
 * view keeps a picture of the map grid, sized from the cell size: rebuild_bitmap must run before
 * draw_map, because draw_map paints into that picture. paint_view copies the middle of the picture
 * into the view, offset by the slide fields, or shows only the zoom squares while a zoom runs. It
 * then adds the player's mark and, while hovered, a compass of the exits. The mouse handler shares
 * the hover fields with painting, and a left click sends the word of the direction under the
 * pointer.
 */
#include "panels/automap_renderer.h"

#include <cmath>

#include "client/config/config_store.h"
#include "client/frame_interfaces/frame_services.h"
#include "core/text_buffer.h"
#include "draw/bitmap_font.h"
#include "panels/automap_painter.h"
#include "sound/mixer.h"

namespace
{
// The first entry of the grey palette, used for clearing, halos and the zoom background.
const kelv_colour& black = kelv_greys[0];
const kelv_colour& white = kelv_white;
} // namespace

const char* kelv_automap_direction_word(int direction)
{
    // Indexed by the direction enum: entry 0 stands for none, and entries 1 to 10 follow the enum
    // from east to up.
    static const char* const words[] = {nullptr, "east",      "southeast", "south", "southwest", "west",
                                        "northwest", "north", "northeast", "down",  "up"};
    // Zero, negative and too-large values all give null. The mouse handler only asks for a word
    // when the direction is nonzero.
    return direction >= 1 && direction <= 10 ? words[direction] : nullptr;
}

int kelv_automap_renderer::is_playing() const
{
    // Without a frame this is 0, so the view paints black and ignores the mouse.
    return services && services->get_login_state() == 2;
}

wxBEGIN_EVENT_TABLE(kelv_automap_renderer, kelv_embedded_window)
    EVT_MOUSE_EVENTS(kelv_automap_renderer::mouse_handler)
    EVT_SET_FOCUS(kelv_automap_renderer::focus_handler)
wxEND_EVENT_TABLE()

kelv_automap_renderer::kelv_automap_renderer(wxWindow* parent, wxWindowID id, const char* name,
                                             kelv_frame_services* frame_services)
    : kelv_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE), view_side(0),
      bitmap_side(0), hover(0), hover_direction(0), map_bitmap(nullptr), services(frame_services)
{
    // The constructor builds the picture but does not paint the grid into it; draw_map does that
    // later.
    cell_size = kelv_automap_clamp_cell_size(TConfig::GetAutomapSize());
    rebuild_bitmap();
}

kelv_automap_renderer::~kelv_automap_renderer()
{
    delete map_bitmap;
    map_bitmap = nullptr;
}

void kelv_automap_renderer::set_cell_size(int n)
{
    cell_size = kelv_automap_clamp_cell_size(n);
    rebuild_bitmap();
    draw_map();
}

void kelv_automap_renderer::rebuild_bitmap()
{
    // For example, a cell size of 9 gives a 165-pixel view and a 207-pixel picture. The picture is
    // allocated one pixel larger each way, 208, so lines on its far edge still fit.
    view_side = 18 * cell_size + 3;
    // Writes the clamped size back to the option on every rebuild, the constructor's included.
    TConfig::SetAutomapSize(cell_size);
    bitmap_side = 23 * cell_size;
    // Any pointer handed out by get_map_bitmap becomes stale here.
    delete map_bitmap;
    map_bitmap = new kelv_bitmap(bitmap_side + 1, bitmap_side + 1);
}

void kelv_automap_renderer::draw_map()
{
    // The animating flag is set and the ticking window joins the animation list even when there is
    // no picture to paint.
    if (map_bitmap)
        kelv_draw_automap(*map_bitmap, cells, cell_size, is_playing());
    animating = 1;
    if (ticked_by)
        kelv_animation_list_add(ticked_by);
}

void kelv_automap_renderer::play_bump()
{
    // A bump animates the view.
    if (ticked_by)
        kelv_animation_list_add(ticked_by);
    // The sound plays even when no ticking window is set.
    kelv_play_bump_sound();
}

int kelv_automap_renderer::direction_at(int x, int y) const
{
    // Down and up take the right-hand 16% strip first. With S = 165, x ≥ 138 and y ≥ 138 is down,
    // and x ≥ 138 and y ≤ 26 is up.
    int S = view_side, c = cell_size;
    if (x >= S * 84 / 100)
    {
        if (y >= S * 84 / 100)
            return kelv_automap_dir_down;
        if (y <= S * 16 / 100)
            return kelv_automap_dir_up;
    }
    int dx = x - S / 2, dy = y - S / 2;
    // A square of 2c + 3 pixels around the centre, where the mark is drawn, gives no direction.
    if (dx >= -(c + 1) && dx <= c + 1 && dy >= -(c + 1) && dy <= c + 1)
        return kelv_automap_dir_none;
    // The angle is cut into 45-degree sectors centred on each direction, and the +1 skips the
    // enum's none. For example, 100 gives 122 / 45 + 1 = 3, which is south. 350 gives 9, which is
    // folded back to east.
    int d = (direction_angle_degrees(dx, dy) + 22) / 45 + 1;
    return d == 9 ? kelv_automap_dir_east : d;
}

void kelv_automap_renderer::paint(kelv_bitmap* b)
{
    paint_view(b, is_playing());
}

void kelv_automap_renderer::paint_view(kelv_bitmap* b, int playing)
{
    // When the player is not playing, the view is left plain black.
    b->Clear(black);
    if (!playing)
        return;
    int S = view_side, c = cell_size;
    // Three nested squares, each one pixel further in, span 2 × zoom_counter cells around the
    // centre. With zoom_counter 2 and c = 9 in a 165-pixel view, the outer square runs from 64 to
    // 100.
    if (zoom_counter)
    {
        // Only the zoom squares show while the zoom runs; the slide goes on beneath.
        int x0 = S / 2 - zoom_counter * c, s = 2 * zoom_counter * c;
        for (int k = 0; k < 3; k++)
        {
            int lo = x0 + k, hi = x0 + s - k;
            b->DrawLine(lo, lo, hi, lo, white);
            b->DrawLine(hi, lo, hi, hi, white);
            b->DrawLine(hi, hi, lo, hi, white);
            b->DrawLine(lo, hi, lo, lo, white);
        }
        return;
    }
    // Centres the picture on the view and shifts it against the slide. With S = 165, a 207-pixel
    // picture and no slide, it is drawn at -22, so it overhangs the view on every side.
    b->DrawBitmapIgnoreAlpha(map_bitmap, S / 2 - bitmap_side / 2 - slide_x - 1, S / 2 - bitmap_side / 2 - slide_y - 1);

    // The player's mark: a double diamond, in the inverse of the room's colour.
    kelv_colour mark = white;
    // Cell (11, 11) is the grid cell drawn under the view's centre.
    const kelv_automap_cell& centre = cells.at(11, 11);
    if (centre.v[2])
    {
        kelv_colour base = automap_sector_colours(centre.v[0]).base;
        // Each channel above 175 becomes 0 and every other channel becomes 255, so the mark
        // contrasts with the sector's base colour.
        mark = kelv_colour(base.r > 175 ? 0 : 255, base.g > 175 ? 0 : 255, base.b > 175 ? 0 : 255);
    }
    int m = S / 2;
    // Two diamonds, with radii c/2 and c/2 - 1; for c = 9 these are 4 and 3.
    for (int r = c / 2; r >= c / 2 - 1; r--)
    {
        b->DrawLine(m, m - r, m + r, m, mark);
        b->DrawLine(m + r, m, m, m + r, mark);
        b->DrawLine(m, m + r, m - r, m, mark);
        b->DrawLine(m - r, m, m, m - r, mark);
    }
    if (hover)
        draw_compass(b);
}

void kelv_automap_renderer::draw_compass(kelv_bitmap* b)
{
    int S = view_side;
    int tw = 0, th = 0;
    // Half the width and height of "W" are used to centre each one-letter label on its arrow.
    b->GetTextExtent(text_font, "W", &tw, &th);
    tw /= 2;
    th /= 2;
    // The straight arrows sit 41% of the side from the centre, and their size is 8% of the side.
    // For S = 165 that is d = 67 and a = 13.
    int d = S * 41 / 100, a = S * 20 / 250;
    struct item
    {
        const char* label;
        int x, y, angle, direction, bit;
    };
    // The last field is each direction's bit in the exit mask: N 1, NE 2, E 4, SE 8, S 16, SW 32,
    // W 64, NW 128, U 256, D 512.
    const item straight[] = {
        {"N", S / 2, S / 2 - d, 0, kelv_automap_dir_north, 1},
        {"S", S / 2, S / 2 + d, 180, kelv_automap_dir_south, 16},
        {"E", S / 2 + d, S / 2, 90, kelv_automap_dir_east, 4},
        {"W", S / 2 - d, S / 2, 270, kelv_automap_dir_west, 64},
        {"D", S * 92 / 100, S * 92 / 100, 180, kelv_automap_dir_down, 512},
        {"U", S * 92 / 100, S * 8 / 100, 0, kelv_automap_dir_up, 256},
    };
    for (const item& i : straight)
        draw_compass_item(b, i.x, i.y, tw, th, i.angle, a, hover_direction == i.direction, (exits & i.bit) != 0,
                          i.label);
    // Measured again because the two-letter labels are wider.
    tw = th = 0;
    b->GetTextExtent(text_font, "NW", &tw, &th);
    tw /= 2;
    th /= 2;
    // 71/100 is close to 1/√2, so the diagonal arrows sit on the same circle as the straight ones;
    // d = 67 gives e = 47.
    int e = d * 71 / 100;
    const item diagonal[] = {
        {"NW", S / 2 - e, S / 2 - e, -45, kelv_automap_dir_northwest, 128},
        {"NE", S / 2 + e, S / 2 - e, 45, kelv_automap_dir_northeast, 2},
        {"SW", S / 2 - e, S / 2 + e, -135, kelv_automap_dir_southwest, 32},
        {"SE", S / 2 + e, S / 2 + e, 135, kelv_automap_dir_southeast, 8},
    };
    // The diagonal arrows use a size of S/10, a little larger than the straight arrows' 8%.
    for (const item& i : diagonal)
        draw_compass_item(b, i.x, i.y, tw, th, i.angle, S / 10, hover_direction == i.direction,
                          (exits & i.bit) != 0, i.label);
}

void kelv_automap_renderer::draw_compass_item(kelv_bitmap* b, int cx, int cy, int half_w, int half_h, int angle,
                                              int size, int highlighted, int exit, const char* label)
{
    // The default is dim grey for a direction that is neither an exit nor hovered. An exit turns
    // white on green, with brighter green when hovered, and a hovered non-exit gets a reddish
    // fill.
    kelv_colour outline(96, 96, 96), fill(32, 32, 32), text(96, 96, 96);
    if (highlighted && exit)
        outline = white, fill = kelv_colour(64, 160, 64), text = white;
    else if (exit)
        outline = white, fill = kelv_colour(32, 64, 32), text = white;
    else if (highlighted)
        outline = kelv_colour(128, 128, 128), fill = kelv_colour(64, 32, 32), text = white;
    kelv_automap_draw_arrow(b, cx, cy, angle, size, outline, fill);
    b->DrawTextTransparent(text_font, label, cx - half_w, cy - half_h, text);
}

void kelv_automap_draw_arrow(kelv_bitmap* b, int cx, int cy, int angle, int size, const kelv_colour& outline,
                             const kelv_colour& fill)
{
    // Every point of the arrow is a multiple of a quarter of its size; a size of 13 gives u = 3.
    int u = size / 4;
    // Because screen y grows downward, turning (0, -u) by a positive angle moves the tip
    // clockwise, so 90 points east.
    double radians = angle * 3.1415926536 / 180;
    double cs = std::cos(radians), sn = std::sin(radians);
    auto round = [](double v) { return int(std::floor(v + 0.5)); };
    int ax = round(u * cs), ay = round(u * sn);   // (u, 0) turned
    int bx = round(-u * sn), by = round(u * cs);  // (0, u) turned
    // The points run from the tip at -4 × (0, u) through the right wing, the right neck, both tail
    // corners and the left neck to the left wing.
    const wxPoint points[7] = {
        wxPoint(-4 * bx, -4 * by),          wxPoint(4 * ax, 4 * ay),
        wxPoint(2 * ax, 2 * ay),            wxPoint(2 * ax + 3 * bx, 2 * ay + 3 * by),
        wxPoint(-2 * ax + 3 * bx, -2 * ay + 3 * by), wxPoint(-2 * ax, -2 * ay),
        wxPoint(-4 * ax, -4 * ay),
    };
    // Each edge is drawn eight times in black, shifted by one pixel, so a black rim stays around
    // the polygon that is filled over it.
    static const int halo[8][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int k = 0; k < 7; k++)
    {
        const wxPoint& p = points[k];
        const wxPoint& q = points[(k + 1) % 7];
        for (const auto& o : halo)
            b->DrawLine(cx + p.x + o[0], cy + p.y + o[1], cx + q.x + o[0], cy + q.y + o[1], black);
    }
    b->DrawPolygon(7, points, cx, cy, outline, fill);
}

void kelv_automap_renderer::mouse_handler(wxMouseEvent& event)
{
    // The mouse is ignored entirely when the player is not playing, so hover keeps whatever value
    // it had.
    if (!is_playing())
        return;
    int d = direction_at(event.GetX(), event.GetY());
    int repaint = 0;
    if (event.Entering())
    {
        hover = 1;
        hover_direction = 0;
        repaint = 1;
    }
    else if (event.Leaving())
    {
        hover = 0;
        hover_direction = 0;
        repaint = 1;
    }
    else if (event.LeftDown() && d)
    {
        if (services)
            services->send_command(kelv_automap_direction_word(d), 1);
    }
    // This runs after an enter as well, so the compass highlights the direction under the pointer
    // at once.
    if (d != hover_direction)
    {
        hover_direction = d;
        repaint = 1;
    }
    if (repaint)
        request_repaint();
}

void kelv_automap_renderer::focus_handler(wxFocusEvent& event)
{
    // The keyboard belongs to the input line.
    if (services)
        services->return_focus();
    else
        event.Skip();
}
