/*
 * Holds one function key button's caption, its "fNN" command word and its key name, wraps the
 * caption onto two lines for the large button font, and paints five looks from the button theme in
 * use. setup and size_changed both rewrap and repaint; set_active only repaints, since the lines
 * do not depend on it. finish_look puts the key name in the corner of every look but draws the
 * caption lines only while the button is active. A click sends the command only when the login
 * state is 2, and focus is handed back whenever there are services.
 */
#include "panels/fkey_button.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/frame_interfaces/frame_services.h"
#include "draw/bitmap_font.h"
#include "draw/colour_themes.h"
#include "draw/command_button.h"

namespace
{
bool is_break(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Copies count characters with tabs and newlines as blanks.
void copy_as_line(kelv_text_buffer& line, const char* text, size_t count)
{
    // Copying stops at a terminating nul even when count is larger.
    for (size_t i = 0; i < count && text[i]; i++)
        line.append_char(text[i] == '\t' || text[i] == '\n' ? ' ' : text[i]);
}
} // namespace

wxBEGIN_EVENT_TABLE(kelv_fkey_button, kelv_image_button)
    EVT_BUTTON(wxID_ANY, kelv_fkey_button::click_handler)
wxEND_EVENT_TABLE()

kelv_fkey_button::kelv_fkey_button(wxWindow* parent, int number, kelv_frame_services* frame_services)
    : kelv_image_button(parent, number), active(0), key_number(number), services(frame_services)
{
    caption[0] = 0;
    command[0] = 0;
    // This leaves the button inactive, with an empty caption and both lines empty.
    setup(nullptr, 0);
}

void kelv_fkey_button::setup(const char* new_caption, int active_flag)
{
    if (!new_caption)
        new_caption = "";
    // strnlen caps the copy at max_caption, so the terminator still fits in the max_caption + 1
    // buffer.
    size_t n = strnlen(new_caption, max_caption);
    memcpy(caption, new_caption, n);
    caption[n] = 0;
    // Key 3, for example, gets the command "f03" and the key name "F3".
    snprintf(command, sizeof(command), "f%02d", key_number);
    char name[16];
    snprintf(name, sizeof(name), "F%d", key_number);
    key_label.assign(name);
    active = active_flag;
    wrap_caption();
    render_looks();
}

void kelv_fkey_button::set_active(int flag)
{
    active = flag;
    render_looks();
}

void kelv_fkey_button::size_changed(int)
{
    wrap_caption();
    render_looks();
}

void kelv_fkey_button::wrap_caption()
{
    line1.clear();
    line2.clear();
    // With no caption or no large font both lines stay empty and nothing is drawn below the key
    // name.
    if (!caption[0] || !large_button_font)
        return;
    const int w = GetSize().GetWidth();
    const size_t length = strlen(caption);
    // n is how many leading characters of the caption fit across the button.
    const size_t n = (size_t)fit_text_to_width(large_button_font, caption, w);
    size_t first_word = 0;
    while (caption[first_word] && !is_break(caption[first_word]))
        first_word++;

    const char* rest = nullptr;
    size_t cut;
    if (first_word > n)
    {
        // A word wider than the button is cut; the second line starts at the next word.
        cut = n;
        rest = next_arg(caption);
    }
    else if (length == n)
        cut = n;
    else
    {
        // Back to the end of the last word that fits.
        size_t pos = std::min(n, length);
        // Example: "go north now" with n = 6 stops the first loop on the blank at 2, the second on
        // 'o' at 1, and pos becomes 2, giving "go"; with n = 8 the first loop stops at once on the
        // blank at 8, the second backs to 7, and pos returns to 8, giving "go north" and the rest
        // " now".
        while (pos > 0 && !is_break(caption[pos]))
            pos--;
        while (pos > 0 && is_break(caption[pos]))
            pos--;
        if (!is_break(caption[pos]))
            pos++;
        cut = pos;
        rest = caption + pos;
    }
    copy_as_line(line1, caption, cut);
    if (!rest)
        return;
    // Blanks left between the two lines are skipped; if only blanks remain, there is no second
    // line.
    while (*rest && is_break(*rest))
        rest++;
    if (!*rest)
        return;
    int m = fit_text_to_width(large_button_font, rest, w);
    // The second line is also held to 98 characters and to what is left of the caption.
    size_t take = std::min({(size_t)m, (size_t)98, strlen(rest)});
    copy_as_line(line2, rest, take);
    // A blank among the last three places ends the line there.
    std::string second(line2.c_str());
    // The loop walks downward and trims at every blank it finds, so the lowest blank among those
    // places wins; p never drops below 1, so the line keeps at least one character.
    for (int p = m - 1; p >= m - 3 && p >= 1; p--)
        if ((size_t)p < second.size() && second[p] == ' ')
            second.resize(p);
    line2.assign(second.c_str());
}

void kelv_fkey_button::finish_look(kelv_bitmap* look, const kelv_colour& caption_colour)
{
    int label_w = 0, label_h = 0;
    if (button_font)
    {
        look->GetTextExtent(button_font, key_label.c_str(), &label_w, &label_h);
        look->DrawTextTransparent(button_font, key_label.c_str(), 2, 2, kelv_white);
    }
    if (!active || !large_button_font)
        return;
    // The caption starts one pixel below the key name; without a button font label_h stays 0 and
    // it starts at the top.
    int y0 = label_h + 1;
    int w1 = 0, h1 = 0;
    look->GetTextExtent(large_button_font, line1.c_str(), &w1, &h1);
    // An empty first line still takes a line's height, so the second never covers the key name.
    if (h1 <= 0)
        look->GetTextExtent(large_button_font, "X", &w1, &h1);
    look->DrawTextTransparent(large_button_font, line1.c_str(), 2, y0, caption_colour);
    // The second line starts one pixel above the bottom of the first line's height.
    look->DrawTextTransparent(large_button_font, line2.c_str(), 2, y0 + h1 - 1, caption_colour);
}

void kelv_fkey_button::render_looks()
{
    const kelv_button_theme* theme = kelv_button_theme_in_use;
    if (!theme)
        return;
    const kelv_button_theme& T = *theme;
    wxSize size = GetSize();
    const int w = size.GetWidth(), h = size.GetHeight();
    // One scratch bitmap is drawn over for each look in turn and handed to that look's setter.
    kelv_bitmap scratch(w, h);

    fill_with_bevel(&scratch, T[15], bevel_sunken);
    kelv_draw_frame(&scratch, T[14], w, h);
    finish_look(&scratch, T[16]);
    set_pressed_bitmap(scratch);
    set_pressed_hover_bitmap(scratch);

    // An inactive button is filled with the same theme colour as the disabled look.
    fill_with_bevel(&scratch, active ? T[3] : T[24], bevel_raised);
    finish_look(&scratch, T[4]);
    set_normal_bitmap(scratch);

    fill_with_bevel(&scratch, active ? T[6] : T[9], bevel_raised);
    kelv_draw_frame(&scratch, active ? T[5] : T[11], w, h);
    finish_look(&scratch, T[7]);
    set_hover_bitmap(scratch);

    fill_with_bevel(&scratch, T[24], bevel_raised);
    finish_look(&scratch, T[25]);
    set_disabled_bitmap(scratch);
}

void kelv_fkey_button::click_handler(wxCommandEvent&)
{
    if (services && services->get_login_state() == 2)
        services->send_command(command, 0);
    if (services)
        services->return_focus_from(this);
}
