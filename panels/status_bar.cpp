/*
 * Lays out and paints the bottom status bar: icons from the left, the sky child at x=100, and the
 * clock, the ping average and the scroll-lock icon packed in from the right edge. One skystate
 * message feeds both the clock text and the sky child through update_sky_display; add_ping_sample
 * and set_icons fill the other parts. paint, tool_tip_at and mouse_handler all read the x
 * positions last stored by do_layout, which size_changed calls.
 */
#include "panels/status_bar.h"

#include <cstdio>

#include "client/text_view/ansi_display.h"
#include "client/config/config_store.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"
#include "draw/builtin_images.h"
#include "panels/group_display.h"

wxBEGIN_EVENT_TABLE(kelv_status_bar, kelv_status_bar_base)
    EVT_MOUSE_EVENTS(kelv_status_bar::mouse_handler)
wxEND_EVENT_TABLE()

kelv_status_bar::kelv_status_bar(wxWindow* parent, wxWindowID id, const char* name,
                                 kelv_frame_services* frame_services)
    : kelv_status_bar_base(parent, id, name, frame_services), text_y(0), ping_x(0), ping_right(0), clock_x(0), clock_right(0),
      lock_x(0), lock_right(0), text_colour(191, 191, 191), sky(nullptr), icon_on(), text_display(nullptr)
{
    sky = new kelv_sky_display(this, id, name);
    set_edges(15);
    reset();
}

void kelv_status_bar::reset()
{
    pings.clear();
    clock_text.clear();
    text_colour = kelv_colour(191, 191, 191);
    for (int& on : icon_on)
        on = 0;
    // The bar itself is hidden, while the sky child follows the sky-bar option.
    Hide();
    sky->Show(TConfig::GetSkyBar() != 0);
}

void kelv_status_bar::add_ping_sample(int ms)
{
    pings.add(ms);
}

void kelv_status_bar::set_icons(const char* text)
{
    kelv_read_icons(text, icon_on);
    request_repaint();
}

void kelv_status_bar::update_sky_display(const char* data)
{
    kelv_skystate_data d;
    int result = kelv_read_skystate_data(data, d);
    // On a parse failure nothing changes: the clock, sky and text colour keep their old values. A
    // result of -1 flags the terrain field and any other nonzero result flags the minute.
    if (result != 0)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf(result == -1
                                         ? "kelv_status_bar::update_sky_display() - bad value for terrain field.\n"
                                         : "kelv_status_bar::update_sky_display() - bad value for current_minute.\n");
        return;
    }
    clock_text = d.clock;
    sky->set_state(d.outdoors, d.sky_visible, d.cloudy, d.terrain, d.minute);
    text_colour = kelv_colour(192, 192, 192);
    request_repaint();
}

void kelv_status_bar::do_layout()
{
    wxSize size = GetClientSize();
    const int W = size.GetWidth(), H = size.GetHeight();
    lock_right = W;
    // Parts are packed right to left with 10-pixel gaps and sized by the widest ping and clock
    // texts. Without a font those widths are 0; without the bitmap the lock takes 21 pixels.
    lock_x = W - (scroll_lock_bitmap ? scroll_lock_bitmap->GetWidth() : 21);
    int tw = 0, th = 0, tw2 = 0, th2 = 0;
    if (large_button_font)
    {
        large_button_font->get_text_extent("00000 ms", &tw, &th);
        large_button_font->get_text_extent("00:00 pm", &tw2, &th2);
    }
    text_y = (H - th) / 2;
    ping_right = lock_x - 10;
    ping_x = ping_right - tw;
    clock_right = ping_x - 10;
    clock_x = clock_right - tw2;
    int right = clock_x - 10;
    // Take W=200, a 21-pixel lock and 56-pixel texts: right becomes 37, so d=84 pushes the lock to
    // 263, past the edge, and the sky gets its 21 pixels from 100 to 121.
    if (right - 100 <= 20)
    {
        // The sky keeps 21 pixels; what stands right of it moves right, past the edge if
        // it must.
        int d = 121 - right;
        for (int* v : {&lock_x, &lock_right, &ping_x, &ping_right, &clock_x, &clock_right})
            *v += d;
        right = 121;
    }
    sky->move_and_resize(100, 1, right - 100, H - 2);
    request_repaint();
}

int kelv_status_bar::following_end() const
{
    // Without a text display this reports following, so the lock icon never shows and
    // mouse_handler never reaches the null display.
    return text_display ? text_display->is_following_end() : 1;
}

void kelv_status_bar::paint(kelv_bitmap* b)
{
    wxSize size = GetClientSize();
    b->Clear(kelv_greys[0]);
    const kelv_bitmap_font* font = large_button_font;
    if (font)
    {
        if (pings.count)
        {
            char text[32];
            // The average appears only after the first sample, padded to five digits so it fills
            // the slot measured with "00000 ms".
            snprintf(text, sizeof(text), "%5d ms", pings.average);
            b->DrawTextTransparent(font, text, ping_x, text_y, kelv_green);
        }
        int w = 0, h = 0;
        b->GetTextExtent(font, clock_text.c_str(), &w, &h);
        // The clock is right-aligned at clock_right, so a shorter time leaves its gap on the left
        // rather than next to the ping.
        b->DrawTextTransparent(font, clock_text.c_str(), clock_right - w, text_y, text_colour);
    }
    if (!following_end() && scroll_lock_bitmap)
        b->DrawBitmapUseAlpha(scroll_lock_bitmap, lock_x, 0);
    for (int i = 0; i < kelv_status_icon_count; i++)
        if (icon_on[i] && status_icon_bitmaps[i])
            b->DrawBitmapUseAlpha(status_icon_bitmaps[i], 2 + 18 * i, 2);
    if (edges)
        draw_outline(b, size.GetWidth(), size.GetHeight());
}

const char* kelv_status_bar::tool_tip_at(int x) const
{
    static const char* const icon_tips[5] = {"You are not wielding anything.", "You are asleep.",
                                             "Spell 'burning hands'", "Spell 'shocking grasp'",
                                             "Spell 'sickening touch'"};
    // Each icon slot is 18 pixels wide from x=2, matching paint's spacing. An icon that is off
    // gives no tip instead of falling through to the later checks.
    for (int i = 0; i < 5; i++)
        if (x >= 2 + 18 * i && x <= 19 + 18 * i)
            return icon_on[i] ? icon_tips[i] : nullptr;
    if (x >= ping_x && x <= ping_right)
        return "This is the round trip server ping time.\nValues above 500 ms indicate network lag.";
    if (x >= clock_x && x <= clock_right)
        return "This is the in-game time of day.";
    if (!following_end() && x >= lock_x && x <= lock_right)
        return "Scrolling is locked (click to unlock).";
    return nullptr;
}

void kelv_status_bar::mouse_handler(wxMouseEvent& event)
{
    int x = event.GetX();
    // A left press on the shown lock releases scrolling and returns without Skip, so the click
    // goes no further. Other events set the tip and are passed on.
    if (!following_end() && event.LeftDown() && x >= lock_x && x <= lock_right)
    {
        text_display->unlock_scrolling();
        request_repaint();
        return;
    }
    kelv_set_tool_tip(this, tool_tip_at(x));
    event.Skip();
}
