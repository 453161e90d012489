/*
 * Paints a text button's five looks into one scratch bitmap at the window size, using colours
 * indexed from the button theme in use. Each look is filled, bevelled, sometimes framed and
 * labelled, then handed to the image button's setters, which copy it.
 */
#include "draw/text_button.h"

#include <cstring>

#include "draw/bitmap_font.h"
#include "draw/colour_themes.h"

kelv_text_button::kelv_text_button(wxWindow* parent, wxWindowID id) : kelv_image_button(parent, id), highlight(1)
{
    label[0] = 0;
}

void kelv_text_button::set_label(const char* text)
{
    if (!text)
        text = "";
    // strnlen caps the copy at 400 characters, so the terminator always lands inside the 401-byte
    // label.
    size_t n = strnlen(text, max_label);
    memcpy(label, text, n);
    label[n] = 0;
    render_states();
}

void kelv_text_button::set_highlight(int flag)
{
    highlight = flag;
    render_states();
}

void kelv_text_button::size_changed(int rebuilt)
{
    // A size change without a rebuild keeps the old looks.
    if (rebuilt)
        render_states();
}

void kelv_text_button::draw_label(kelv_bitmap* bitmap, const char* text, const kelv_colour& colour)
{
    if (!bitmap || !large_button_font || !text)
        return;
    wxSize size = GetSize();
    int w = size.GetWidth(), h = size.GetHeight();
    int n = fit_text_to_width(large_button_font, text, w);
    char shown[256];
    size_t take = strnlen(text, (size_t)n);
    memcpy(shown, text, take);
    shown[take] = 0;
    int tw = 0, th = 0;
    bitmap->GetTextExtent(large_button_font, shown, &tw, &th);
    // Centres the text: width 80 and text width 30 give x = 25. Text wider than the button gives a
    // negative offset, which becomes 0, so the text starts at the left edge.
    int x = w / 2 - tw / 2;
    int y = h / 2 - th / 2;
    if (x < 1)
        x = 0;
    if (y < 1)
        y = 0;
    bitmap->DrawTextTransparent(large_button_font, shown, x, y, colour);
}

void kelv_text_button::render_states()
{
    const kelv_button_theme* theme = kelv_button_theme_in_use;
    // Without a theme the looks are left as they were.
    if (!theme)
        return;
    const kelv_button_theme& T = *theme;
    wxSize size = GetSize();
    // One scratch bitmap serves all five looks. Each fill_with_bevel clears it, and each setter
    // has copied the previous look before that.
    kelv_bitmap scratch(size.GetWidth(), size.GetHeight());
    const bool toggle = toggle_mode != 0;
    const bool lit = highlight != 0;

    // Toggle buttons get their own pressed colours. Pressed looks are sunken and the others
    // raised.
    fill_with_bevel(&scratch, toggle ? T[18] : T[15], bevel_sunken);
    draw_label(&scratch, label, toggle ? T[19] : T[16]);
    set_pressed_bitmap(scratch);

    fill_with_bevel(&scratch, toggle ? T[21] : T[15], bevel_sunken);
    kelv_draw_frame(&scratch, toggle ? T[20] : T[14], scratch.GetWidth(), scratch.GetHeight());
    draw_label(&scratch, label, toggle ? T[22] : T[16]);
    set_pressed_hover_bitmap(scratch);

    fill_with_bevel(&scratch, lit ? T[3] : T[9], bevel_raised);
    draw_label(&scratch, label, lit ? T[4] : T[10]);
    set_normal_bitmap(scratch);

    fill_with_bevel(&scratch, lit ? T[6] : T[12], bevel_raised);
    kelv_draw_frame(&scratch, lit ? T[5] : T[11], scratch.GetWidth(), scratch.GetHeight());
    draw_label(&scratch, label, lit ? T[7] : T[13]);
    set_hover_bitmap(scratch);

    fill_with_bevel(&scratch, T[24], bevel_raised);
    draw_label(&scratch, label, T[25]);
    set_disabled_bitmap(scratch);
}
