/*
 * Draws a custom button from one of five stored looks, turns mouse events into state changes and
 * queued button events, and blinks an outline on the animation tick. Each setter copies a look in
 * and asks for a repaint. paint picks the look from state and hover at each redraw. mouse_handler
 * changes state or hover and repaints only when one of them changed. A shared helper measures how
 * much of a label fits a width.
 */
#include "draw/image_button.h"

#include <algorithm>
#include <cstring>

#include "draw/bitmap_font.h"
#include "sound/mixer.h"

wxBEGIN_EVENT_TABLE(kelv_image_button, kelv_embedded_window)
    EVT_MOUSE_EVENTS(kelv_image_button::mouse_handler)
wxEND_EVENT_TABLE()

kelv_image_button::kelv_image_button(wxWindow* parent, wxWindowID id)
    : kelv_embedded_window(parent, id, "image button", wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      has_hover_look(0), has_pressed_hover_look(0), toggle_mode(0), state(state_up), hover(0)
{
}

void kelv_image_button::set_normal_bitmap(const kelv_bitmap& bitmap)
{
    normal_look.assign(bitmap);
    request_repaint();
}

void kelv_image_button::set_hover_bitmap(const kelv_bitmap& bitmap)
{
    hover_look.assign(bitmap);
    // From now on paint shows this look instead of the normal one while the pointer is over an up
    // button.
    has_hover_look = 1;
    request_repaint();
}

void kelv_image_button::set_pressed_bitmap(const kelv_bitmap& bitmap)
{
    pressed_look.assign(bitmap);
    request_repaint();
}

void kelv_image_button::set_pressed_hover_bitmap(const kelv_bitmap& bitmap)
{
    pressed_hover_look.assign(bitmap);
    has_pressed_hover_look = 1;
    request_repaint();
}

void kelv_image_button::set_disabled_bitmap(const kelv_bitmap& bitmap)
{
    disabled_look.assign(bitmap);
    request_repaint();
}

void kelv_image_button::set_enabled(int flag)
{
    // Clears hover, so a button enabled again does not show its hover look before the next enter
    // event.
    hover = 0;
    state = flag ? state_up : state_disabled;
    request_repaint();
}

void kelv_image_button::set_state(int new_state)
{
    // There is no range check. Any value other than up or down paints the disabled look, but only
    // exactly state_disabled makes the mouse handler ignore events.
    state = new_state;
    request_repaint();
}

void kelv_image_button::start_flash()
{
    flash_state.start();
    // Joins the animation list so animation_callback runs on each tick.
    kelv_animation_list_add(this);
    request_repaint();
}

bool kelv_image_button::Show(bool show)
{
    // Clears hover on both showing and hiding, so the button does not come back in an old hover
    // look.
    hover = 0;
    return kelv_embedded_window::Show(show);
}

void kelv_image_button::draw_bevel(kelv_bitmap* bitmap, int w, int h, const kelv_colour& colour, int style)
{
    if (!bitmap || style == bevel_none)
        return;
    kelv_colour dark(colour.r / 2, colour.g / 2, colour.b / 2);
    // Light is one and a half times the colour plus 48, capped at 255: 100 gives (300 + 96) / 2 =
    // 198, and 200 gives 348, capped to 255.
    kelv_colour light(std::min(255, (3 * colour.r + 96) / 2), std::min(255, (3 * colour.g + 96) / 2),
                      std::min(255, (3 * colour.b + 96) / 2));
    const kelv_colour& first = style == bevel_raised ? light : dark;
    const kelv_colour& second = style == bevel_raised ? dark : light;
    // Each edge is two pixels thick, with the inner line one pixel shorter at each end. The first
    // colour takes the top and left edges, the second the bottom and right; pixel (0, 0) is left
    // as it was.
    bitmap->DrawLine(0, 1, 0, h - 1, first);
    bitmap->DrawLine(1, 1, 1, h - 2, first);
    bitmap->DrawLine(1, 0, w - 1, 0, first);
    bitmap->DrawLine(1, 1, w - 2, 1, first);
    bitmap->DrawLine(w - 1, 1, w - 1, h - 1, second);
    bitmap->DrawLine(w - 2, 2, w - 2, h - 2, second);
    bitmap->DrawLine(1, h - 1, w - 1, h - 1, second);
    bitmap->DrawLine(2, h - 2, w - 2, h - 2, second);
}

void kelv_image_button::fill_with_bevel(kelv_bitmap* bitmap, const kelv_colour& fill, int style)
{
    if (!bitmap)
        return;
    bitmap->Clear(fill);
    // The bevel follows the window's size, not the bitmap's, so a bitmap of another size gets its
    // bevel in the wrong place.
    wxSize size = GetSize();
    draw_bevel(bitmap, size.GetWidth(), size.GetHeight(), fill, style);
}

void kelv_image_button::paint(kelv_bitmap* back)
{
    const kelv_bitmap* look;
    // The hover variants are used only once they have been set and while the pointer is over the
    // button.
    if (state == state_up)
        look = has_hover_look && hover ? &hover_look : &normal_look;
    else if (state == state_down)
        look = has_pressed_hover_look && hover ? &pressed_hover_look : &pressed_look;
    else
        look = &disabled_look;
    // A look smaller than the window (or none set yet) leaves black, not an older picture.
    back->Clear(kelv_greys[0]);
    back->DrawBitmapIgnoreAlpha(look, 0, 0);
    // The outline alternates between white and black with the flash phase.
    if (flash_state.is_running())
        kelv_draw_frame(back, flash_state.phase() ? kelv_white : kelv_greys[0], back->GetWidth(),
                        back->GetHeight());
}

int kelv_image_button::animation_callback(int elapsed_ms)
{
    flash_state.advance(elapsed_ms);
    // Repaints only when the blink phase flipped. The nonzero return tells the animation list the
    // flash is still running.
    if (flash_state.check_changed())
        request_repaint();
    return flash_state.is_running();
}

void kelv_image_button::fire_click()
{
    // The subclass's handler runs from the event loop, after this handler has returned.
    wxCommandEvent click(wxEVT_BUTTON, 0);
    click.SetEventObject(this);
    GetEventHandler()->AddPendingEvent(click);
    kelv_play_click_sound();
}

void kelv_image_button::mouse_handler(wxMouseEvent& event)
{
    // A disabled button ignores enter and leave too, so hover stays as set_enabled left it.
    if (state == state_disabled)
        return;
    int old_state = state, old_hover = hover;
    if (event.Leaving())
        hover = 0;
    else if (event.Entering())
        hover = 1;
    // The toolkit reports the second press of a fast double click as a double click
    // only; it is a press all the same.
    if (toggle_mode)
    {
        // In toggle mode every press of any button flips the state and fires. Releases and leaving
        // change nothing.
        if (event.ButtonDown(wxMOUSE_BTN_ANY) || event.ButtonDClick(wxMOUSE_BTN_ANY))
        {
            state = state == state_down ? state_up : state_down;
            fire_click();
        }
    }
    else
    {
        // Leaving while held springs the button up without firing. The click fires on the press,
        // not on the release.
        if (event.Leaving())
            state = state_up;
        else if (event.LeftDown() || event.LeftDClick())
        {
            state = state_down;
            fire_click();
        }
        else if (event.LeftUp())
            state = state_up;
    }
    if (state != old_state || hover != old_hover)
        request_repaint();
}

// Grows the prefix one character at a time until its extent passes width - 2. With 10-pixel
// characters and width 32, the limit is 30: three characters give 30 and fit, four give 40, so 3
// is returned. Even a first character too wide still returns 1.
int fit_text_to_width(const kelv_bitmap_font* font, const char* text, int width)
{
    if (!font || !text)
        return 1;
    const int limit = width - 2;
    const size_t length = strlen(text);
    // n stays below 255 in the loop, so at most 254 characters plus the terminator fill the 256
    // bytes.
    char prefix[256];
    int n = 1;
    while (n < 255)
    {
        size_t take = std::min(length, (size_t)n);
        memcpy(prefix, text, take);
        prefix[take] = 0;
        int w = 0, h = 0;
        font->get_text_extent(prefix, &w, &h);
        if (w > limit)
            break;
        if ((size_t)n >= length)
            return n;
        n++;
    }
    return n > 1 ? n - 1 : 1;
}
