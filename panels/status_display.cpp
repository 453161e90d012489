/*
 * Provides the shared base for the bottom bars (flashing outline, focus hand-back, animation
 * step), a bar-drawing helper, and the health, experience and enemy display. The parse_ methods
 * take server lines, store the values and ask for a repaint only when something shown changed;
 * request_repaint also counts every request. layout measures sample labels and stores positions in
 * places through kelv_compute_status_layout, but only in mode 0. paint draws from those places in
 * mode 0, while modes 1 and 2 draw a single group-style health row instead.
 */
#include "panels/status_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/config/config_store.h"
#include "client/frame_interfaces/frame_services.h"
#include "draw/bitmap_font.h"
#include "draw/colour_themes.h"
#include "panels/group_display.h"

wxBEGIN_EVENT_TABLE(kelv_status_bar_base, kelv_embedded_window)
    EVT_SET_FOCUS(kelv_status_bar_base::focus_handler)
wxEND_EVENT_TABLE()

kelv_status_bar_base::kelv_status_bar_base(wxWindow* parent, wxWindowID id, const char* name,
                                           kelv_frame_services* frame_services)
    : kelv_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), 0), mode(0), edges(0),
      services(frame_services)
{
}

void kelv_status_bar_base::draw_outline(kelv_bitmap* bitmap, int w, int h)
{
    // While flashing, the top edge is added and drawn white or black by phase; otherwise the
    // configured edges use the default colour.
    if (flash_state.is_running())
    {
        const kelv_colour& c = flash_state.phase() ? kelv_white : kelv_greys[0];
        kelv_draw_edges(bitmap, w, h, edges | kelv_edge_top, &c);
    }
    else
        kelv_draw_edges(bitmap, w, h, edges, nullptr);
}

void kelv_status_bar_base::flash()
{
    flash_state.start();
    // Joining the animation list lets animation_callback advance the flash. A repaint follows only
    // if starting changed the phase.
    kelv_animation_list_add(this);
    if (flash_state.check_changed())
        request_repaint();
}

int kelv_status_bar_base::animation_callback(int elapsed_ms)
{
    flash_state.advance(elapsed_ms);
    if (flash_state.check_changed())
        request_repaint();
    // Returns nonzero for as long as the flash runs.
    return flash_state.is_running();
}

void kelv_status_bar_base::font_changed()
{
    // Text widths depend on the font, so the size handler runs again to redo the layout.
    size_changed(1);
    request_repaint();
}

void kelv_status_bar_base::focus_handler(wxFocusEvent&)
{
    // Hands keyboard focus back through the frame; with no services the focus stays here.
    if (services)
        services->return_focus();
}

void kelv_status_draw_bar(kelv_bitmap* b, int x, int y, int w, int h, int f, const kelv_colour& fill,
                          const kelv_colour& edge)
{
    // x and y are the bar's inner corner, and the frame sits one pixel outside it. The white
    // midline is drawn before the fill, so it only shows in the empty part.
    const int X = x - 1, Y = y - 1;
    b->DrawLine(X, Y, X, Y + h + 1, kelv_white);
    b->DrawLine(X + w + 1, Y, X + w + 1, Y + h + 1, kelv_white);
    b->DrawLine(X, Y + h / 2 + 1, X + w, Y + h / 2 + 1, kelv_white);
    if (f == 0)
        return;
    int from, to;
    // A positive f fills f pixels from the left (x to x+f-1) and a negative f fills -f pixels from
    // the right: w=50 and f=-10 fill x+40..x+49.
    if (f > 0)
    {
        from = X + 1;
        to = X + f;
    }
    else
    {
        from = X + w + f + 1;
        to = X + w;
    }
    b->DrawFilledRectangle(from, Y + 1, to, Y + h, fill);
    b->DrawLine(from, Y + 1, to, Y + 1, edge);
    b->DrawLine(from, Y + h, to, Y + h, edge);
    // A partial fill has the two corners at its inner end blackened, which rounds that end; a full
    // bar keeps square ends.
    if (f != w && -f != w)
    {
        int black = f > 0 ? to : from;
        b->SetPixel(black, Y + 1, kelv_greys[0]);
        b->SetPixel(black, Y + h, kelv_greys[0]);
    }
}

wxBEGIN_EVENT_TABLE(kelv_status_display, kelv_status_bar_base)
    EVT_MOUSE_EVENTS(kelv_status_display::mouse_handler)
wxEND_EVENT_TABLE()

kelv_status_display::kelv_status_display(wxWindow* parent, wxWindowID id, const char* name,
                                         kelv_frame_services* frame_services)
    : kelv_status_bar_base(parent, id, name, frame_services), show_hp_bars(0), show_exp(0), show_enemy(0), repaint_requests(0)
{
    reset();
}

void kelv_status_display::request_repaint()
{
    repaint_requests++;
    kelv_status_bar_base::request_repaint();
}

void kelv_status_display::reset()
{
    // Values start at -1 and maxima at 1. The display stays hidden until parse_enemyhp shows it.
    hp = mana = move = -1;
    max_hp = max_mana = max_move = 1;
    enemy_health = -1;
    enemy_name.assign("(no enemy)");
    for (int& v : xpp)
        v = 0;
    Hide();
}

void kelv_status_display::set_parts(int hp_bars, int exp, int enemy)
{
    // When no part changes, the re-layout and repaint are skipped.
    if (show_hp_bars == hp_bars && show_exp == exp && show_enemy == enemy)
        return;
    show_hp_bars = hp_bars;
    show_exp = exp;
    show_enemy = enemy;
    layout();
    request_repaint();
}

void kelv_status_display::layout()
{
    // Modes 1 and 2 draw the health row, which doesn't use places.
    if (mode != 0)
        return;
    wxSize size = GetClientSize();
    int widths[3][4] = {};
    int th = 0;
    if (large_button_font)
    {
        // Measures three label sets of four sample texts each. th keeps the height of the last one
        // measured; without a font every width and th stay 0.
        for (int set = 0; set < 3; set++)
            for (int column = 0; column < 4; column++)
                large_button_font->get_text_extent(kelv_status_label_samples[set][column], &widths[set][column], &th);
    }
    kelv_compute_status_layout(size.GetWidth(), size.GetHeight(), show_hp_bars, show_exp, show_enemy, widths, th,
                               places);
}

void kelv_status_display::parse_hp(const char* data)
{
    int values[6];
    int n = kelv_read_hp_data(data, values);
    int* fields[6] = {&hp, &max_hp, &mana, &max_mana, &move, &max_move};
    int changed = 0;
    // Only the first n fields read are stored, and a repaint follows only when all six arrived and
    // one differed. For example, n=4 updates hp and mana quietly.
    for (int i = 0; i < n; i++)
    {
        changed |= *fields[i] != values[i];
        *fields[i] = values[i];
    }
    if (n == 6 && changed)
        request_repaint();
}

void kelv_status_display::parse_xpp(const char* data, int exp_display)
{
    int values[8];
    kelv_read_xpp_data(data, values);
    int changed = 0;
    // Changes are counted before sorting. The repaint is skipped while the experience part is
    // hidden.
    for (int i = 0; i < 8; i++)
        changed |= xpp[i] != values[i];
    kelv_sort_xpp(values);
    std::copy(values, values + 8, xpp);
    if (changed && exp_display)
        request_repaint();
}

void kelv_status_display::parse_enemyhp(const char* data, int enemy_hpbar, int hpbar, int exp_display)
{
    kelv_enemyhp_data d;
    kelv_read_enemyhp_data(data, d);
    // Kind 0 clears the enemy, kind 1 only updates the percentage, and any other kind carries a
    // name as well.
    if (d.kind == 0)
    {
        enemy_health = -1;
        enemy_name.assign("(no enemy)");
        // With the enemy bar on, the cleared enemy is repainted; otherwise only show_enemy is
        // cleared, without a new layout.
        if (enemy_hpbar)
            request_repaint();
        else
            show_enemy = 0;
        // No enemy is no reason to show the display (before login, say): only a named
        // enemy or the login shows it.
        return;
    }
    else if (d.kind == 1)
    {
        // A new percentage for the same enemy still shows.
        if (d.percent != enemy_health)
        {
            enemy_health = d.percent;
            request_repaint();
        }
        return;
    }
    else
    {
        int changed_percent = d.percent != enemy_health;
        enemy_health = d.percent;
        kelv_text_buffer name;
        // The name is cut at the buffer's capacity before comparing. So an overlong name whose
        // kept part equals the stored name causes no repaint.
        for (const char* c = d.name; *c && !name.is_full(); c++)
            name.append_char(*c);
        if (strcmp(name.c_str(), enemy_name.c_str()) != 0)
        {
            enemy_name = name;
            request_repaint();
        }
        else if (changed_percent)
            request_repaint();
    }
    Show(enemy_hpbar || hpbar || exp_display);
}

void kelv_status_display::paint(kelv_bitmap* b)
{
    wxSize size = GetClientSize();
    const int W = size.GetWidth(), H = size.GetHeight();
    b->Clear(kelv_greys[0]);
    // Modes 1 and 2 replace the whole picture with the group-style health row.
    if (mode == 1 || mode == 2)
    {
        draw_health_row(b, W, H);
        return;
    }
    if (edges)
        draw_outline(b, W, H);
    const kelv_status_layout& p = places;
    const int bw = p.bar_width;
    const int hp_fill = kelv_bar_fill(bw, hp, max_hp);
    const int mana_fill = kelv_bar_fill(bw, mana, max_mana);
    const int move_fill = kelv_bar_fill(bw, move, max_move);
    const kelv_bitmap_font* font = large_button_font;
    char text[64];
    // Past label set 2 no text is drawn, only bars.
    if (font && p.label_set <= 2)
    {
        const int set = p.label_set;
        if (show_hp_bars)
        {
            // The long word only in set 0; set 2 leaves out the maxima.
            const struct
            {
                const char* word[3];
                int x, value, maximum;
            } numbers[3] = {{{"hp", "hp", "hp"}, p.hp_x, hp, max_hp},
                            {{"mana", "mn", "mn"}, p.mana_x, mana, max_mana},
                            {{"move", "mv", "mv"}, p.move_x, move, max_move}};
            for (const auto& n : numbers)
            {
                // Take hp 42 of 120: sets 0 and 1 give " hp:  42/120" and set 2 gives " hp:  42",
                // drawn just right of the bar.
                if (set == 2)
                    snprintf(text, sizeof(text), " %s:%4d", n.word[set], n.value);
                else
                    snprintf(text, sizeof(text), " %s:%4d/%d", n.word[set], n.value, n.maximum);
                b->DrawTextTransparent(font, text, n.x + bw + 1, p.row2_text_y, kelv_white);
            }
        }
        if (show_exp)
        {
            const char* word = set == 0 ? "exp" : "xp";
            // The percentage comes from the first xpp entry, and 100 or more reads FULL. The text
            // sits on the top row beside the enemy, or on the lower row when no enemy is shown.
            int percent = kelv_xpp_percent(xpp[0]);
            if (percent < 100)
                snprintf(text, sizeof(text), " %s: %d%%", word, percent);
            else
                snprintf(text, sizeof(text), " %s: FULL", word);
            b->DrawTextTransparent(font, text, p.exp_x + bw + 1, show_enemy ? p.row1_text_y : p.row2_text_y,
                                   kelv_white);
        }
    }
    if (show_enemy && font)
    {
        // The enemy name goes on the top row, right of the enemy bar, which shares the hp_x
        // column.
        kelv_text_buffer line(" ");
        line.append(enemy_name.c_str());
        b->DrawTextTransparent(font, line.c_str(), p.hp_x + bw + 1, p.row1_text_y, kelv_white);
    }
    if (show_hp_bars)
    {
        struct column
        {
            int x, value, maximum, fill;
            kelv_colour fill_colour, edge_colour;
        } columns[3] = {
            {p.hp_x, hp, max_hp, hp_fill, kelv_colour(128, 0, 0), kelv_colour(255, 32, 32)},
            {p.mana_x, mana, max_mana, mana_fill, kelv_colour(0, 64, 160), kelv_colour(64, 96, 255)},
            {p.move_x, move, max_move, move_fill, kelv_colour(160, 160, 0), kelv_colour(255, 255, 64)},
        };
        for (const column& c : columns)
        {
            kelv_status_draw_bar(b, c.x, p.bar_y, bw, p.bar_height, c.fill, c.fill_colour, c.edge_colour);
            // Marks closer than two pixels would only blur the bar, and a huge maximum
            // would cost a loop step per hundred.
            if (!kelv_bar_marks_drawn(bw, c.maximum))
                continue;
            // A mark goes at each whole hundred below the maximum. With maximum 350 and value 250,
            // the marks at 100 and 200 become coloured pixels just outside the bar and the one at
            // 300 a white middle tick. m is 64-bit, so stepping past a maximum near INT_MAX can't
            // overflow.
            for (int64_t m = 100; m < c.maximum; m += 100)
            {
                int x = c.x + kelv_bar_mark_offset(bw, m, c.maximum);
                if (c.value < m)
                    b->DrawLine(x, p.bar_y + p.bar_height / 2 - 1, x, p.bar_y + p.bar_height / 2 + 1, kelv_white);
                else
                {
                    b->SetPixel(x, p.bar_y - 1, c.edge_colour);
                    b->SetPixel(x, p.bar_y + p.bar_height + 1, c.fill_colour);
                }
            }
        }
    }
    if (show_enemy)
    {
        // Enemy health is a percentage, so its fill is measured out of 100 in the same width as
        // the other bars.
        int f = kelv_bar_fill(bw, enemy_health, 100);
        kelv_status_draw_bar(b, p.hp_x, p.row1_bar_y, bw, p.bar_height, f, kelv_colour(128, 64, 32),
                             kelv_colour(255, 128, 64));
    }
    if (show_exp)
    {
        // The experience bar draws its own frame instead of using kelv_status_draw_bar, because
        // several fills overlay it.
        const int X = p.exp_x - 1, Y = p.row1_bar_y - 1, h = p.bar_height;
        b->DrawLine(X, Y, X, Y + h + 1, kelv_white);
        b->DrawLine(X + bw + 1, Y, X + bw + 1, Y + h + 1, kelv_white);
        b->DrawLine(X, Y + h / 2 + 1, X + bw, Y + h / 2 + 1, kelv_white);
        // Up to eight layers are drawn, stopping at the first zero entry. Each later layer goes
        // over the earlier ones in a brighter purple: layer 0 fills with 48 and edges of 144, and
        // from layer 5 on the fill is 192 with edges of 255. Lengths count out of 1000, and an
        // empty one is skipped.
        for (int i = 0; i < 8 && xpp[i] != 0; i++)
        {
            int s = std::min(192, 48 + 32 * i);
            int t = std::min(255, s + 96);
            int length = kelv_bar_fill(bw, xpp[i], 1000);
            if (length <= 0)
                continue;
            int x2 = p.exp_x + length - 1, y2 = p.row1_bar_y + h - 1;
            b->DrawFilledRectangle(p.exp_x, p.row1_bar_y, x2, y2, kelv_colour(s, 0, s));
            b->DrawLine(p.exp_x, p.row1_bar_y, x2, p.row1_bar_y, kelv_colour(t, 0, t));
            b->DrawLine(p.exp_x, y2, x2, y2, kelv_colour(t, 0, t));
        }
    }
}

void kelv_status_display::draw_health_row(kelv_bitmap* b, int W, int H)
{
    // The player's own values go through the group member row, so this mode looks like a group
    // line named Health, drawn with the group display options.
    kelv_group_member health;
    health.hp = hp;
    health.max_hp = max_hp;
    health.mana = mana;
    health.max_mana = max_mana;
    health.move = move;
    health.max_move = max_move;
    health.name.assign("Health");
    health.draw_row(b, large_button_font, 1, 1, W - 2, H - 2, mode, TConfig::GetGroupStatusDisplay(),
                    TConfig::GetGroupStatusInvertedBars());
    // The frame colour is the second entry of the button theme in use, or white without one.
    kelv_draw_frame(b, kelv_button_theme_in_use ? (*kelv_button_theme_in_use)[1] : kelv_white, W, H);
}

const char* kelv_status_display::tool_tip_at(int x, int y) const
{
    const kelv_status_layout& p = places;
    // Boxes are inclusive, one pixel wider and taller than the bar. The health bars are checked
    // before the enemy and experience rows.
    auto inside = [&](int left, int top) {
        return x >= left && x <= left + p.bar_width && y >= top && y <= top + p.bar_height;
    };
    if (show_hp_bars)
    {
        if (inside(p.hp_x, p.bar_y))
            return "Your current health.";
        if (inside(p.mana_x, p.bar_y))
            return "Your current mana.";
        if (inside(p.move_x, p.bar_y))
            return "Your current movement.";
    }
    if (show_enemy && inside(p.hp_x, p.row1_bar_y))
        return "Your current enemy's health.";
    if (show_exp && inside(p.exp_x, p.row1_bar_y))
        return "Your accumulated experience towards your next level.";
    return nullptr;
}

void kelv_status_display::mouse_handler(wxMouseEvent& event)
{
    // The tip follows the pointer, and the event is passed on.
    kelv_set_tool_tip(this, tool_tip_at(event.GetX(), event.GetY()));
    event.Skip();
}
