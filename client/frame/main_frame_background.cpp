// The main frame's own area: the patterned background, the game's logo and, under it,
// the web site's name as a link.
#include <algorithm>
#include <cstring>

#include <wx/dcclient.h>
#include <wx/font.h>

#include "client/frame/background_pattern.h"
#include "client/config/config_store.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "core/debug_log.h"
#include "core/random_generator.h"
#include "core/site_settings.h"
#include "draw/bitmap.h"
#include "draw/builtin_images.h"
#include "draw/colour_themes.h"

namespace
{
// Builds and initialises the one generator that every pattern draws from; the pattern functions
// never use it directly but go through reseed for each row.
kelv_random_generator make_background_generator()
{
    kelv_random_generator g;
    random_init(g);
    return g;
}
// Restarted for every row from the state it has here.
kelv_random_generator background_generator = make_background_generator();

// Start at -1, so the first update_background counts as a change unless the store itself returns
// -1; these are file-wide, not per frame.
int last_style = -1;
int last_theme = -1;
// Created on the first repaint and reused by every later one.
wxFont* link_font = nullptr;

// Restores the generator's saved state and mixes in the seed, so a given row always yields the
// same sequence: a larger bitmap repeats the old pattern at its top left, since a row's first
// cells never depend on the width drawn.
void reseed(int seed)
{
    random_restore_saved(background_generator);
    random_mix_int(background_generator, seed);
}

const kelv_colour black(0, 0, 0);

// Draws one 5-pixel line from each point of a 5-pixel grid, its direction taken from r & 3. With
// coloured set, a point whose bits 0x1c are all clear gets the bright colour, otherwise middle;
// e.g. r = 0x21 gives r & 0x1c = 0 (bright) and r & 3 = 1 (a line downwards).
void draw_maze(kelv_bitmap& b, int W, int H, const kelv_background_theme& t, int coloured)
{
    b.Clear(black);
    for (int y = 0; y < H; y += 5)
    {
        reseed(y);
        for (int x = 0; x < W; x += 5)
        {
            uint32_t r = random_next(background_generator);
            const kelv_colour& c = (!coloured || (r & 0x1c)) ? t.middle : t.bright;
            switch (r & 3)
            {
            case 0: b.DrawLine(x, y, x + 5, y, c); break;
            case 1: b.DrawLine(x, y, x, y + 5, c); break;
            case 2: b.DrawLine(x, y, x - 5, y, c); break;
            default: b.DrawLine(x, y, x, y - 5, c); break;
            }
        }
    }
}

// Bit 0 picks a falling or a rising diagonal across each 5-pixel cell, bit 1 picks middle or
// bright.
void draw_diagonal_maze(kelv_bitmap& b, int W, int H, const kelv_background_theme& t)
{
    b.Clear(black);
    for (int y = 0; y < H; y += 5)
    {
        reseed(y);
        for (int x = 0; x < W; x += 5)
        {
            uint32_t r = random_next(background_generator);
            const kelv_colour& c = (r & 2) ? t.middle : t.bright;
            if (r & 1)
                b.DrawLine(x, y, x + 5, y + 5, c);
            else
                b.DrawLine(x + 5, y, x, y + 5, c);
        }
    }
}

// Four passes over a 16-pixel grid (dark twice, then middle, then bright), later passes painting
// over earlier ones. Each circle becomes a ring: a filled disc of radius 2 to 5, then a black disc
// one pixel smaller. Offsets run 0 to 15, and x starts at -16 so rings from the cell left of the
// edge still reach into the bitmap.
void draw_bubbles(kelv_bitmap& b, int W, int H, const kelv_background_theme& t)
{
    b.Clear(black);
    const kelv_colour* pass_colour[4] = {&t.dark, &t.dark, &t.middle, &t.bright};
    for (int p = 0; p < 4; p++)
        for (int y = 0; y < H; y += 16)
        {
            // The seed mixes row and pass, so each pass lays its rings out differently; the
            // product is taken in uint32_t so that it wraps instead of overflowing a signed int.
            reseed((int)((uint32_t)(y + 137) * (uint32_t)(p + 1234567)));
            for (int x = -16; x < W; x += 16)
            {
                int dx = random_next(background_generator) & 15;
                int dy = random_next(background_generator) & 15;
                int radius = ((random_next(background_generator) >> 2) & 3) + 2;
                b.DrawFilledCircle(x + dx, y + dy, radius, *pass_colour[p]);
                b.DrawFilledCircle(x + dx, y + dy, radius - 1, black);
            }
        }
}
} // namespace

// Style 0 is plain black, 1 the theme's dark colour, 2 the single-colour maze, 4 bubbles, 5 the
// diagonal maze; any other value, 3 included, draws the coloured maze.
void kelv_draw_background_pattern(kelv_bitmap& bitmap, int width, int height, int style,
                                  const kelv_background_theme& theme)
{
    switch (style)
    {
    case 0: bitmap.Clear(black); break;
    case 1: bitmap.Clear(theme.dark); break;
    case 2: draw_maze(bitmap, width, height, theme, 0); break;
    case 4: draw_bubbles(bitmap, width, height, theme); break;
    case 5: draw_diagonal_maze(bitmap, width, height, theme); break;
    default: draw_maze(bitmap, width, height, theme, 1); break;
    }
}

// Rounds down to a multiple of 256 and adds 256, so the result always exceeds the window side, and
// it never falls below old_side. E.g. a 700-pixel window gives 768; with old_side 1024 it stays
// 1024; a negative side counts as 0 and gives 256.
int kelv_background_side(int old_side, int window_side)
{
    int rounded = std::max(0, window_side) / 256 * 256 + 256;
    return std::max(old_side, rounded);
}

const char* kelv_web_host_name(const char* address, char* out, int size)
{
    if (size < 1)
        return out;
    const char* p = address ? address : "";
    if (const char* scheme = strstr(p, "://"))
        p = scheme + 3;
    int n = 0;
    while (p[n] && p[n] != '/' && p[n] != ':' && p[n] != '?' && n < size - 1)
        n++;
    memcpy(out, p, n);
    out[n] = 0;
    return out;
}

void kelv_mw::update_background(int force)
{
    wxSize client = GetClientSize();
    int w = client.GetWidth(), h = client.GetHeight();
    int style = TConfig::GetThemeBgSetting();
    int theme = TConfig::GetCurrentBackgroundTheme();
    bool changed = style != last_style || theme != last_theme;
    // The bitmap is sized past the window, so this early return holds only when the rounded size
    // happens to equal the client size.
    if (!force && background_bitmap && background_width == w && background_height == h && !changed)
        return;
    // A bitmap at least as large as the window is kept, so shrinking the window redraws nothing.
    if (force || !background_bitmap || background_width < w || background_height < h || changed)
    {
        // Passing the old size stops the bitmap from ever shrinking, even when style or theme
        // alone changed.
        int bw = kelv_background_side(background_bitmap ? background_width : 0, w);
        int bh = kelv_background_side(background_bitmap ? background_height : 0, h);
        // Freeing first keeps the old and the new bitmap from existing at the same time.
        background_bitmap.reset();
        background_bitmap.reset(new kelv_bitmap(bw, bh));
        background_width = bw;
        background_height = bh;
        // Gives the pattern functions a theme to read when none is in use.
        static const kelv_background_theme none{};
        kelv_draw_background_pattern(*background_bitmap, bw, bh, style,
                                     kelv_background_theme_in_use ? *kelv_background_theme_in_use : none);
    }
    last_style = style;
    last_theme = theme;
}

// Draws the background, then the logo with the host name beneath it, and records their shared
// rectangle in web_link_* for mouse_handler; until the first repaint, those fields hold whatever
// they held before.
void kelv_mw::repaint_handler(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!background_bitmap)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in kelv_mw::repaint_handler() - no background image?\n");
        return;
    }
    dc.DrawBitmap(*background_bitmap, 0, 0, false);

    if (!link_font)
        link_font = new wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE).Underlined());
    wxSize client = GetClientSize();
    int W = client.GetWidth(), H = client.GetHeight();
    dc.SetFont(*link_font);
    dc.SetTextForeground(*wxWHITE);
    dc.SetTextBackground(*wxBLACK);
    char host[256];
    kelv_web_host_name(TESSEL_WEB_BASE, host, sizeof host);
    wxString text = wxString::FromAscii(host);
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent(text, &tw, &th);
    int lw = logo_bitmap ? logo_bitmap->GetWidth() : 0;
    int lh = logo_bitmap ? logo_bitmap->GetHeight() : 0;
    // The text overlaps the logo by 5 pixels. E.g. a 200x60 logo and 150x12 text give aw 200, ah
    // 67, half 100.
    int aw = std::max<int>(lw, tw), ah = th + lh - 5, half = aw / 2;
    int logo_x, logo_y, text_x, text_y;
    switch (TConfig::GetCurrentLayout())
    {
    // Layout 2 puts the block at the top left, layout 1 at the bottom left, any other layout at
    // the bottom right.
    case 2:
        logo_x = half - lw / 2;
        logo_y = 0;
        text_x = half - tw / 2;
        text_y = lh - 5;
        web_link_x = 0;
        web_link_y = 0;
        break;
    case 1:
        logo_x = half - lw / 2;
        // E.g. with H = 600 and the sizes above, the logo sits at y 538, the text at y 588, and
        // the link area starts at y 533.
        logo_y = H - lh - th + 10;
        text_x = half - tw / 2;
        text_y = H - th;
        web_link_x = 0;
        web_link_y = H - ah;
        break;
    default:
        logo_x = W - half - lw / 2;
        logo_y = H - lh - th + 10;
        text_x = W - half - tw / 2;
        text_y = H - th;
        web_link_x = W - aw;
        web_link_y = H - ah;
        break;
    }
    if (logo_bitmap)
        dc.DrawBitmap(*logo_bitmap, logo_x, logo_y, true);
    dc.DrawText(text, text_x, text_y);
    web_link_w = aw;
    web_link_h = ah;
}

void kelv_mw::mouse_handler(wxMouseEvent& event)
{
    // Skipped so that other handlers still receive the event.
    event.Skip();
    // Only the press opens the page: a click with a small movement would otherwise
    // start a browser for every motion event.
    if (event.GetEventType() != wxEVT_LEFT_DOWN)
        return;
    wxPoint p = event.GetPosition();
    // Strict comparisons: the rectangle's border pixels do not count as a hit.
    if (!(p.x > web_link_x && p.x < web_link_x + web_link_w && p.y > web_link_y && p.y < web_link_y + web_link_h))
        return;
    if (open_link(kelv_web_page_address(79).c_str()))
        notice({"\n", "\nOpening the main Morvane web page in your browser...", "\n"});
}

