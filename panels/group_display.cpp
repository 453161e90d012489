/*
 * Draws the group display from a singly linked list of members that update rebuilds from a "group"
 * tag, keeping the tag's order. update then fits the window's height to the rows and shows or
 * hides it, while paint walks the list and gives each row to draw_row, which places the name and
 * calls draw_bar once per bar. font_changed derives the two row heights, which get_height, paint
 * and tool_tip_at all use, so their spacing must stay alike. Mouse and focus events hand the
 * keyboard focus back to the frame.
 */
#include "panels/group_display.h"

#include <algorithm>

#include "client/config/config_store.h"
#include "client/frame_interfaces/frame_services.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"
#include "draw/colour_themes.h"
#include "panels/status_readers.h"

namespace
{
// Frame lines of thin bars and of stacked bars respectively.
const kelv_colour frame_grey(128, 128, 128);
const kelv_colour stacked_grey(64, 64, 64);

// Entry 1 of the button theme in use, else the same grey as frame_grey.
kelv_colour theme_frame_colour()
{
    return kelv_button_theme_in_use ? (*kelv_button_theme_in_use)[1] : kelv_colour(128, 128, 128);
}
} // namespace

void kelv_set_tool_tip(wxWindow* window, const char* text)
{
    if (!window)
        return;
    wxToolTip* tip = window->GetToolTip();
    if (!text)
    {
        if (tip)
            window->UnsetToolTip();
        return;
    }
    wxString wanted = wxString::From8BitData(text);
    if (tip && window->GetToolTipText() == wanted)
        return;
    window->SetToolTip(wanted);
}

void kelv_group_member::draw_bar(kelv_bitmap* b, int v, int m, int x, int y, int w, int h, int mode, int inverted,
                                 int thin, const kelv_colour& fill, const kelv_colour& edge)
{
    // Nothing is drawn, not even the frame, when neither the value nor the maximum is positive.
    if (v <= 0 && m <= 0)
        return;
    int f = kelv_bar_fill(w, v, m);
    const kelv_colour frame = thin ? frame_grey : stacked_grey;
    if (thin)
        b->DrawLine(x + 1, y + h / 2 - 1, x + w - 2, y + h / 2 - 1, frame_grey);

    // The coloured part and the black pixel at its inner end.
    int from, to, black;
    // Mode 1 anchors the coloured part at the left edge and other modes at the right; inverted
    // colours the remainder instead. Example x=10, w=20, f=5: mode 1 gives 10..14 with black at
    // 14, inverted 14..29; mode 2 gives 25..29 with black at 25, inverted 10..25.
    if (mode == 1)
    {
        black = x + f - 1;
        from = inverted ? x + f - 1 : x;
        to = inverted ? x + w - 1 : x + f - 1;
    }
    else
    {
        black = x + w - f;
        from = inverted ? x : x + w - f;
        to = inverted ? x + w - f : x + w - 1;
    }
    // Inverted needs from < to, so a full mode-1 bar (f=20: from=to=29) shows no missing part;
    // uninverted, f=0 gives to=from-1 and nothing is coloured.
    bool shown = inverted ? from < to : from <= to;
    if (shown)
    {
        // The top row takes the edge colour; only bars taller than two pixels get a filled body,
        // which stops above the bottom row.
        if (h > 2)
            b->DrawFilledRectangle(from, y + 1, to, y + h - 2, fill);
        b->DrawLine(from, y, to, y, edge);
        b->SetPixel(black, y, kelv_greys[0]);
    }

    // Thin bars get a second black pixel in the lowest coloured row, at the far end when inverted,
    // and a frame line on each side reaching one pixel above the bar.
    if (thin)
    {
        int second = inverted ? (mode == 1 ? x + w - 1 : x) : black;
        if (shown)
            b->SetPixel(second, y + h - 2, kelv_greys[0]);
        int left = mode == 1 ? x - 1 : x;
        int right = mode == 1 ? x + w - 1 : x + w;
        b->DrawLine(left, y - 1, left, y + h - 1, frame);
        b->DrawLine(right, y - 1, right, y + h - 1, frame);
    }
    else if (mode == 1)
    {
        // Stacked bars get one vertical frame line on the side where the coloured part starts
        // (mode 1: left, or right when inverted; other modes the reverse) and one along the bottom
        // row.
        if (inverted)
            b->DrawLine(x + w - 1, y, x + w - 1, y + h - 1, frame);
        else
            b->DrawLine(x - 1, y - 1, x - 1, y + h - 1, frame);
        b->DrawLine(x, y + h - 1, x + w - 2, y + h - 1, frame);
    }
    else if (inverted)
    {
        b->DrawLine(x - 1, y, x - 1, y + h - 1, frame);
        b->DrawLine(x, y + h - 1, x + w - 1, y + h - 1, frame);
    }
    else
    {
        b->DrawLine(x + w, y - 1, x + w, y + h - 1, frame);
        b->DrawLine(x + 1, y + h - 1, x + w - 1, y + h - 1, frame);
    }
}

void kelv_group_member::draw_row(kelv_bitmap* b, const kelv_bitmap_font* font, int x, int y, int w, int h, int mode,
                                 int style, int inverted) const
{
    // Without a font the name has no extent and is not drawn, but the bars still are.
    int nw = 0, nh = 0;
    if (font)
        font->get_text_extent(name.c_str(), &nw, &nh);
    // Style 1 stacks three bars in under half the row; otherwise three bars share it side by side.
    // E.g. w=98 gives 38 for style 1 and 28 otherwise, never below 1.
    int B = std::max(1, style == 1 ? (7 * w - 21) / 16 - 3 : (w - 3) / 3 - 3);

    // The name starts at the top-left. Beside style 1's stacked bars it follows them, centred
    // vertically; a marked row centres it from B+6. For modes other than 1, marked and plain
    // style-2 rows right-align it, a marked row's never left of B+6.
    int nx = 3, ny = y;
    if (mode != 1 && style == 1)
    {
        nx = 3 + B + 3;
        ny = std::max(1, y + (h - nh) / 2 + 1);
    }
    else if (mode != 1 && kind != 0)
    {
        nx = std::max(w - nw, B + 6);
        ny = std::max(1, y + (h - nh) / 2);
    }
    else if (mode != 1)
        nx = w - nw;
    else if (kind != 0)
    {
        nx = B + 6;
        ny = std::max(1, y + (h - nh) / 2);
    }
    else if (style == 1)
    {
        nx = 3 + B + 3;
        ny = std::max(1, y + (h - nh) / 2 + 1);
    }
    if (font)
        b->DrawTextTransparent(font, name.c_str(), nx, ny, kelv_white);

    static const kelv_colour hp_fill(160, 0, 0), hp_edge(255, 64, 128);
    static const kelv_colour mana_fill(0, 64, 160), mana_edge(64, 128, 255);
    static const kelv_colour move_fill(192, 192, 0), move_edge(255, 255, 128);
    const int bx = x + 3;
    if (kind != 0)
    {
        // Marked rows have two bars, hit points and movement; e.g. h=13 gives 5-pixel bars at y+1
        // and y+7.
        int bh = std::max(1, (h - 3) / 2);
        int y1 = std::max(1, y + 1);
        draw_bar(b, hp, max_hp, bx, y1, B, bh, mode, inverted, 0, hp_fill, hp_edge);
        draw_bar(b, move, max_move, bx, y1 + bh + 1, B, bh, mode, inverted, 0, move_fill, move_edge);
    }
    else if (style == 1)
    {
        // E.g. h=24 gives three 6-pixel bars at y+2, y+9 and y+16.
        int bh = std::max(1, (h - 4) / 3);
        int y1 = std::max(1, y + 2);
        draw_bar(b, hp, max_hp, bx, y1, B, bh, mode, inverted, 0, hp_fill, hp_edge);
        draw_bar(b, mana, max_mana, bx, y1 + bh + 1, B, bh, mode, inverted, 0, mana_fill, mana_edge);
        draw_bar(b, move, max_move, bx, y1 + 2 * (bh + 1), B, bh, mode, inverted, 0, move_fill, move_edge);
    }
    else
    {
        // Three thin bars side by side, B+3 apart, near the bottom below the name; e.g. h=24 gives
        // bh=6 and y0=y+15.
        int bh = std::max(1, h / 4);
        int y0 = std::max(1, y + h - (3 * bh) / 2);
        draw_bar(b, hp, max_hp, bx, y0, B, bh, mode, inverted, 1, hp_fill, hp_edge);
        draw_bar(b, mana, max_mana, bx + B + 3, y0, B, bh, mode, inverted, 1, mana_fill, mana_edge);
        draw_bar(b, move, max_move, bx + 2 * (B + 3), y0, B, bh, mode, inverted, 1, move_fill, move_edge);
    }
}

wxBEGIN_EVENT_TABLE(kelv_group_display, kelv_embedded_window)
    EVT_SET_FOCUS(kelv_group_display::focus_handler)
    EVT_MOUSE_EVENTS(kelv_group_display::mouse_handler)
wxEND_EVENT_TABLE()

kelv_group_display::kelv_group_display(wxWindow* parent, wxWindowID id, const char* name,
                                       kelv_frame_services* frame_services)
    : kelv_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), 0), mode(0), full_row_height(24),
      short_row_height(13), services(frame_services)
{
    clear_list();
    // Replaces the default heights 24 and 13 with ones derived from the font.
    font_changed();
}

kelv_group_display::~kelv_group_display()
{
    clear_list();
}

void kelv_group_display::clear_list()
{
    Hide();
    // One by one, so that a long list is not freed by a deep chain of destructors.
    while (members)
        members = std::move(members->next);
}

int kelv_group_display::member_count() const
{
    int n = 0;
    for (const kelv_group_member* m = members.get(); m; m = m->next.get())
        n++;
    return n;
}

int kelv_group_display::update(const char* data)
{
    // The old list is freed one node at a time as in clear_list, but the window is not hidden
    // here.
    while (members)
        members = std::move(members->next);
    // tail always points at the null link to append to, so members keep the tag's order.
    std::unique_ptr<kelv_group_member>* tail = &members;
    const char* line = data;
    kelv_group_line read;
    while (line && *line)
    {
        const char* next = nullptr;
        int bad = -1;
        // The first unreadable line ends parsing; members read before it stay, and bad, when set,
        // is the offending offset.
        if (!kelv_read_group_line(line, read, &next, &bad))
        {
            if (bad >= 0 && kelv_debug_level > 1)
                kelv_client_debug_printf("kelv_group_display::parse_update_line() - bad value at offset %d.\n", bad);
            break;
        }
        std::unique_ptr<kelv_group_member> m(new kelv_group_member);
        m->hp = read.values[0];
        m->max_hp = read.values[1];
        m->mana = read.values[2];
        m->max_mana = read.values[3];
        m->move = read.values[4];
        m->max_move = read.values[5];
        m->kind = read.kind;
        m->name = read.name;
        *tail = std::move(m);
        tail = &(*tail)->next;
        line = next;
    }
    // An empty list hides the window and reports no height change, whatever the height was.
    if (!members)
    {
        Hide();
        return 0;
    }
    int changed = resize_to_rows();
    // Members alone do not show it: a group_status_display setting of 0 keeps it hidden.
    Show(TConfig::GetGroupStatusDisplay() != 0);
    request_repaint();
    return changed;
}

void kelv_group_display::set_mode(int m)
{
    if (mode == m)
        return;
    mode = m;
    request_repaint();
}

void kelv_group_display::font_changed()
{
    int tw = 0, th = 0;
    // Without a font 15 is assumed, which gives the constructor's 13 and 24.
    if (large_button_font)
        large_button_font->get_text_extent("Abcdefg", &tw, &th);
    else
        th = 15;
    short_row_height = th - 2;
    full_row_height = 2 * th - 6;
    resize_to_rows();
    request_repaint();
}

int kelv_group_display::get_height() const
{
    int plain = 0, marked = 0;
    for (const kelv_group_member* m = members.get(); m; m = m->next.get())
        (m->kind == 0 ? plain : marked)++;
    // One pixel after each row, one at the top, and six more when any row is marked; e.g. two
    // plain and one marked row at default heights: 2*25 + 14 + 1 + 6 = 71.
    return plain * (full_row_height + 1) + marked * (short_row_height + 1) + 1 + (marked > 0 ? 6 : 0);
}

int kelv_group_display::resize_to_rows()
{
    wxSize size = GetSize();
    wxPoint at = GetPosition();
    int H = get_height();
    if (H == size.GetHeight())
        return 0;
    int y = at.y;
    // In the bottom-aligned left column the bottom edge stays where it is.
    if (TConfig::GetCurrentLayout() == 2 && GetParent() && GetParent()->IsTopLevel())
        y = at.y + size.GetHeight() - H;
    move_and_resize(at.x, y, size.GetWidth(), H);
    return 1;
}

void kelv_group_display::paint(kelv_bitmap* b)
{
    wxSize size = GetClientSize();
    const int W = size.GetWidth(), H = size.GetHeight();
    b->Clear(kelv_greys[0]);
    const kelv_colour frame = theme_frame_colour();
    const int style = TConfig::GetGroupStatusDisplay();
    const int inverted = TConfig::GetGroupStatusInvertedBars();
    int y = 1, drawn = 0, separated = 0;
    for (const kelv_group_member* m = members.get(); m; m = m->next.get())
    {
        // Before the first '-'-marked row comes a frame-coloured line, only when rows were drawn
        // above it, then a three-pixel gap.
        if (m->kind == 2 && !separated)
        {
            separated = 1;
            if (drawn)
            {
                y += 1;
                b->DrawLine(2, y, W - 3, y, frame);
            }
            y += 3;
        }
        int h = m->kind ? short_row_height : full_row_height;
        m->draw_row(b, large_button_font, 1, y, W - 2, h, mode, style, inverted);
        drawn = 1;
        y += h + 1;
        // Rows after the first one that reaches past the bottom are not drawn.
        if (y > H)
            break;
    }
    kelv_draw_frame(b, frame, W, H);
}

const char* kelv_group_display::tool_tip_at(int y, kelv_text_buffer& text) const
{
    // r is y relative to the current row's top, so a y in the pixel after a row (r = h) still
    // counts for it. E.g. default heights: y=20 gives r=19, the first member; y=30 gives r=29,
    // then 4, the second.
    int r = y - 1, separated = 0;
    for (const kelv_group_member* m = members.get(); m; m = m->next.get())
    {
        if (m->kind == 2 && !separated)
        {
            separated = 1;
            r -= 3;
        }
        int h = m->kind ? short_row_height : full_row_height;
        if (h >= r)
        {
            text.assign("Status for group member '");
            text.append(m->name.c_str());
            text.append("'.");
            return text.c_str();
        }
        r -= h + 1;
        if (r < 0)
            break;
    }
    return nullptr;
}

void kelv_group_display::mouse_handler(wxMouseEvent& event)
{
    kelv_text_buffer text;
    // Done on every mouse event, so the tip follows the row under the pointer.
    kelv_set_tool_tip(this, tool_tip_at(event.GetY(), text));
    if (event.ButtonDown())
    {
        if (services)
            services->return_focus();
    }
    event.Skip();
}

void kelv_group_display::focus_handler(wxFocusEvent&)
{
    // The keyboard focus is handed straight back to the frame whenever services are given.
    if (services)
        services->return_focus();
}
