/*
 * Draws the status bar's sky picture from a star field fixed at construction and the state given
 * to set_state. set_state stores the outdoor, visibility, cloud, terrain and minute values,
 * refreshes the tool tip and asks for a repaint. paint hands the client size to draw, which can
 * also run on a bitmap of any size. Stars, sun and moon are all shifted by kelv_sky_offset for the
 * minute and folded back with kelv_sky_wrap, so they move together across a band twice the
 * picture's width.
 */
#include "panels/sky_display.h"

#include <algorithm>
#include <climits>

#include "core/random_generator.h"
#include "panels/group_display.h"
#include "panels/status_readers.h"

namespace
{
// Band positions far outside the picture are kept as far out, but within an int.
int to_pixel(int64_t v)
{
    // For example, a wrapped position of 5,000,000 draws at 1,000,000, which is still off the
    // bitmap.
    return (int)std::clamp<int64_t>(v, -1000000, 1000000);
}
} // namespace

kelv_sky_display::kelv_sky_display(wxWindow* parent, wxWindowID id, const char* name)
    : kelv_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), 0), outdoors(0), sky_visible(0),
      cloudy(0), terrain(0), minute(0)
{
    // The random calls come in this order, star after star, so a seeded generator gives
    // the same sky.
    for (int i = 0; i < star_count; i++)
    {
        star_x[i] = global_random_float();
        star_y[i] = global_random_float();
        // The brightest channel lies in 192..255. When either low bit of the next draw is set,
        // blue is brightest and the others fall toward three quarters of it: v=200 with a draw of
        // 100 gives green (600+100)>>2=175. Otherwise red is brightest and the others fall toward
        // a quarter: (200+300)>>2=125.
        int v = 192 + global_random_below(64);
        if (global_random_uint32() & 3)
        {
            star_blue[i] = v;
            v = (3 * v + global_random_below(v)) >> 2;
            star_green[i] = v;
            v = (3 * v + global_random_below(v)) >> 2;
            star_red[i] = v;
        }
        else
        {
            star_red[i] = v;
            v = (v + 3 * global_random_below(v)) >> 2;
            star_green[i] = v;
            v = (v + 3 * global_random_below(v)) >> 2;
            star_blue[i] = v;
        }
    }
    SetToolTip(wxString::FromAscii("The current view of the sky is displayed here."));
}

const char* kelv_sky_display::tool_tip() const
{
    if (!sky_visible)
        return "You can't see the sky from here.";
    if (outdoors)
        return cloudy ? "It is cloudy and overcast." : "The sky is clear.";
    return cloudy ? "You can see the overcast sky from here." : "You can see the clear sky from here.";
}

void kelv_sky_display::set_state(int o, int visible, int c, int t, int m)
{
    outdoors = o;
    sky_visible = visible;
    cloudy = c;
    terrain = t;
    minute = m;
    kelv_set_tool_tip(this, tool_tip());
    request_repaint();
}

void kelv_sky_display::paint(kelv_bitmap* bitmap)
{
    wxSize size = GetClientSize();
    draw(bitmap, size.GetWidth(), size.GetHeight());
}

void kelv_sky_display::draw(kelv_bitmap* b, int W, int H) const
{
    const int64_t offset = kelv_sky_offset(W, minute);
    kelv_colour edge(160, 160, 160);
    if (!sky_visible)
        b->Clear(kelv_greys[0]);
    else
    {
        // Cloud, or a view from indoors, lowers the peak brightness to 208 and greys the sun and
        // moon.
        const bool dim = cloudy || !outdoors;
        const int P = dim ? 208 : 255;
        const int g = kelv_sky_daylight(minute, P);
        const kelv_colour S(g / 3, 2 * g / 3, g);
        b->Clear(S);
        // A glow channel never falls below the sky's own, so a weak glow blends into it; a
        // negative glow value means no glow is drawn.
        auto glow = [&](int t) { return kelv_colour(std::max(t, g / 3), std::max(t / 2, 2 * g / 3), std::max(t / 3, g)); };
        int t = kelv_sky_dawn_glow(minute);
        if (t >= 0)
            b->DrawXGradientRectangle(0, 0, W / 8, H - 1, glow(t), S);
        t = kelv_sky_dusk_glow(minute);
        if (t >= 0)
            b->DrawXGradientRectangle(W - W / 8, 0, W - 1, H - 1, S, glow(t));

        // Star brightness k shrinks as daylight g nears the peak. At g equal to P, stars scale to
        // zero and each channel is lifted to the sky's, so they vanish.
        int k = P - g;
        if (dim)
            k /= 2;
        for (int i = 0; i < star_count; i++)
        {
            int64_t sx = kelv_sky_wrap((int64_t)(star_x[i] * 2 * W) + offset, W);
            int sy = (int)(star_y[i] * 2 * H);
            if (sx < W && sx >= 0)
                b->SetPixelRGB((int)sx, sy, std::max(star_red[i] * k / P, S.r), std::max(star_green[i] * k / P, S.g),
                               std::max(star_blue[i] * k / P, S.b));
        }

        const int cy = H / 2, R = H / 5 + 1;
        int sun = to_pixel(kelv_sky_wrap((int64_t)W * 2052 / 1440 + offset, W));
        b->DrawFilledCircle(sun, cy, R, dim ? kelv_colour(208, 208, 208) : kelv_colour(255, 255, 0));
        // The inner circle, one pixel smaller, leaves a one-pixel ring of the outer colour; R is
        // at least 1.
        b->DrawFilledCircle(sun, cy, R - 1, dim ? kelv_colour(224, 224, 224) : kelv_colour(255, 255, 255));
        int moon = to_pixel(kelv_sky_wrap((int64_t)W * 612 / 1440 + offset, W));
        b->DrawFilledCircle(moon, cy, R, dim ? kelv_colour(128, 128, 128) : kelv_colour(192, 192, 192));
        b->DrawFilledCircle(moon, cy, R - 1, dim ? kelv_colour(192, 192, 192) : kelv_colour(255, 255, 255));
        edge = kelv_white;
    }
    b->DrawLine(0, 0, 0, H, edge);
    b->DrawLine(W - 1, 0, W - 1, H, edge);
}
