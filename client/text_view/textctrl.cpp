/*
 * Connects the toolkit-free text model to a wx window. Text added through the add_text calls goes
 * into the model under the control's mutex, and paint draws the model's visible display lines
 * glyph by glyph with the bitmap font. The mouse handlers move the model's drag anchor and drag
 * point to build a selection, which is copied to the primary selection. Width changes are
 * rewrapped after a short settle timer. The animation list drives both the background colour flash
 * and drag auto-scroll through flash_tick, and the owner display, when set, is told about
 * scrolling and scrollbar changes.
 */
#include "client/text_view/textctrl.h"

#include <algorithm>

#include "client/text_view/ansi_display.h"
#include "client/text_view/clipboard.h"
#include "client/config/config_store.h"
#include "client/frame_interfaces/frame_services.h"
#include "core/debug_log.h"
#include "draw/bitmap_font.h"

namespace
{
// Holds the control's mutex for one block.
class hold
{
public:
    // Locks on construction and unlocks on destruction, so every early return from a guarded block
    // still releases the mutex.
    explicit hold(kelv_mutex& m) : mutex(m) { mutex.lock(); }
    ~hold() { mutex.unlock(); }

private:
    kelv_mutex& mutex;
};

// How long a width must stay unchanged before the text is wrapped to it.
const int rewrap_settle_ms = 80;
// The event table entry below uses this id to route the rewrap timer's ticks to
// rewrap_timer_handler.
const int rewrap_timer_id = 1;
} // namespace

const kelv_colour kelv_textctrl::selection_grey(64, 64, 64);

wxBEGIN_EVENT_TABLE(kelv_textctrl, kelv_embedded_window)
    EVT_SET_FOCUS(kelv_textctrl::focus_handler)
    EVT_MOUSE_EVENTS(kelv_textctrl::mouse_handler)
    EVT_MOUSE_CAPTURE_LOST(kelv_textctrl::mouse_event_handler)
    EVT_TIMER(rewrap_timer_id, kelv_textctrl::rewrap_timer_handler)
wxEND_EVENT_TABLE()

kelv_textctrl::kelv_textctrl(wxWindow* parent, wxWindowID id, const char* name, const wxPoint& pos,
                             const wxSize& size, long style, kelv_frame_services* frame_services)
    : kelv_embedded_window(parent, id, name, pos, size, style), last_width(-1), owner(nullptr),
      background(0, 0, 0), normal_background(0, 0, 0), font(nullptr), drag_scroll(0), link_click(0),
      mouse_captured(0), pending_rewrap(0), rewrap_count(0), rewrap_timer(this, rewrap_timer_id),
      services(frame_services)
{
    wxSize s = GetClientSize();
    // Sizes are clamped to at least 1 so the model never holds a zero width or height; set_font
    // then measures the glyphs and wraps once.
    lines.set_size(std::max(1, s.GetWidth()), std::max(1, s.GetHeight()));
    lines.set_text_colour(0xFFFFFF);
    set_font(text_font);
}

kelv_textctrl::~kelv_textctrl()
{
    // The control may be destroyed while it flashes or auto-scrolls (pop-up windows go at
    // every disconnect): it leaves the animation list and gives the mouse back first.
    kelv_animation_list_remove(this);
    // Stopping the timer keeps a deferred rewrap from firing on a destroyed control.
    rewrap_timer.Stop();
    if (HasCapture())
        ReleaseMouse();
    lines.free_flashes();
}

void kelv_textctrl::set_font(kelv_bitmap_font* f)
{
    font = f;
    measure_font();
    rewrap();
}

void kelv_textctrl::measure_font()
{
    // Without a font every width stays 0 and the line height is 0, which makes repaint_internal
    // draw nothing but the background.
    int widths[256] = {0};
    int height = 0;
    if (font)
    {
        for (int c = 0; c < 256; c++)
            font->get_glyph_size((unsigned)c, &widths[c], nullptr);
        // The line height is taken from the glyph 'f'; compact mode trims one pixel from it.
        font->get_glyph_size('f', nullptr, &height);
        if (TConfig::GetCompactMode())
            height--;
    }
    // Only the model update is locked; the font queries above touch no model state.
    hold lock(mutex);
    lines.set_glyph_widths(widths, height);
}

void kelv_textctrl::get_char_size(int* width, int* height) const
{
    int widest = 0;
    // The widest printable ASCII glyph (32..126), so a caller sizing for N characters never falls
    // short.
    for (int c = 32; c < 127; c++)
        widest = std::max(widest, lines.glyph_width((unsigned char)c));
    if (width)
        *width = widest;
    if (height)
        *height = lines.get_line_height();
}

void kelv_textctrl::set_colours(const kelv_colour& text_colour, const kelv_colour& bg, int attributes,
                                int colour_code)
{
    lines.set_text_style(kelv_rgb_from_colour(text_colour), attributes, colour_code);
    // Both are set so that a colour flash, once it ends, returns to this colour.
    background = bg;
    normal_background = bg;
}

void kelv_textctrl::add_text(const char* text)
{
    if (!text)
        return;
    // Adding text and repaint_internal take the same mutex, so painting never sees a half-updated
    // model.
    hold lock(mutex);
    lines.add_text(text);
}

void kelv_textctrl::add_text(const char* text, size_t len)
{
    // The start position returned by add_text_at is dropped here.
    add_text_at(text, len);
}

int64_t kelv_textctrl::add_text_at(const char* text, size_t len)
{
    if (!text)
        return -1;
    hold lock(mutex);
    return lines.add_text(text, len);
}

std::unique_ptr<kelv_text_store> kelv_textctrl::take_store()
{
    // The selection is cleared before the text goes, so it never points at display lines that no
    // longer exist.
    clear_selection();
    hold lock(mutex);
    return lines.take_store();
}

void kelv_textctrl::clear()
{
    clear_selection();
    hold lock(mutex);
    lines.clear();
}

void kelv_textctrl::rewrap()
{
    clear_selection();
    // Clearing the flag first turns a timer tick that is already queued into a no-op in
    // flush_rewrap.
    pending_rewrap = 0;
    hold lock(mutex);
    lines.rewrap();
    rewrap_count++;
}

void kelv_textctrl::flush_rewrap()
{
    // Does nothing unless size_changed deferred a rewrap; otherwise the timer is stopped, the text
    // is wrapped to the current width, and the owner's scrollbar is refreshed, since the number of
    // display lines may have changed.
    if (!pending_rewrap)
        return;
    rewrap_timer.Stop();
    rewrap();
    request_repaint();
    if (owner)
        owner->update_scrollbar();
}

void kelv_textctrl::rewrap_timer_handler(wxTimerEvent&)
{
    flush_rewrap();
}

void kelv_textctrl::set_anchor_line(int n)
{
    lines.set_anchor_line(n);
    request_repaint();
}

int kelv_textctrl::scroll_to(int n)
{
    // The model may adjust n; the caller gets the line it actually used.
    int adjusted = lines.scroll_to(n);
    request_repaint();
    return adjusted;
}

void kelv_textctrl::clear_selection()
{
    lines.clear_selection();
    request_repaint();
}

void kelv_textctrl::size_changed(int)
{
    wxSize s = GetClientSize();
    int w = std::max(1, s.GetWidth());
    lines.set_size(w, std::max(1, s.GetHeight()));
    // Only a width change affects wrapping; a height change just resizes the view.
    if (w != last_width)
    {
        // last_width is -1 only before the first size event.
        if (last_width < 0 || lines.get_last_line() == 0)
        {
            // Nothing (or one line) to rewrap: no reason to wait.
            rewrap();
        }
        else
        {
            pending_rewrap = 1;
            // Each further width change restarts the one-shot timer, so a drag-resize wraps once,
            // 80 ms after its last size event.
            rewrap_timer.StartOnce(rewrap_settle_ms);
        }
        last_width = w;
    }
    request_repaint();
}

void kelv_textctrl::paint(kelv_bitmap* back_buffer)
{
    repaint_internal(back_buffer);
}

void kelv_textctrl::repaint_internal(kelv_bitmap* bitmap)
{
    bitmap->Clear(background);
    int h = lines.get_line_height();
    // A non-positive line height means no font was measured (see measure_font), so only the
    // cleared background is shown.
    if (h <= 0)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in kelv_textctrl::repaint_internal(), font height %d.\n", h);
        return;
    }
    if (!font)
        return;
    int height = bitmap->GetHeight();
    hold lock(mutex);
    int last = lines.get_last_line();
    int anchor = lines.get_anchor_line();
    if (lines.is_top_anchored())
    {
        int i = anchor < 0 ? 0 : anchor;
        for (int y = 0; y < height && i <= last; y += h, i++)
            draw_line(bitmap, i, y);
    }
    else
    {
        int i = anchor;
        // Bottom-anchored: the anchor line sits at the bottom and earlier lines go upward while
        // any part of them is visible. For example, height 100 and h 14 give y = 85, 71, ..., 1,
        // -13: eight lines, the top one cut off.
        for (int y = height - h - 1; y > -h && i >= 0; y -= h, i--)
            if (i <= last)
                draw_line(bitmap, i, y);
    }
}

void kelv_textctrl::draw_line(kelv_bitmap* bitmap, int index, int y)
{
    if (!lines.line_exists(index))
        return;
    // Selected characters of this line, by offset, both ends included.
    int sel_from = 1, sel_to = 0;
    if (lines.selection_shown && index >= lines.selection_start_line && index <= lines.selection_end_line)
    {
        sel_from = index == lines.selection_start_line ? lines.selection_start_offset : 0;
        // Lines strictly inside a multi-line selection run from offset 0 to 0x7fffffff, that is,
        // to their end; only the first and last lines use the stored offsets.
        sel_to = index == lines.selection_end_line ? lines.selection_end_offset : 0x7fffffff;
    }
    int width = bitmap->GetWidth();
    // Glyphs start one pixel in from the left edge.
    int x = 1;
    const kelv_text_store& store = lines.text_store();
    uint64_t begin = lines.line_begin(index), end = lines.line_end(index);
    if (end <= begin)
        return;
    const unsigned char* text = (const unsigned char*)store.data();
    // The line is drawn run by run: each run of the store has one style, and its colour is used up
    // to the run's end or the line's end, whichever comes first.
    size_t run = store.run_at(begin);
    uint64_t at = begin;
    int offset = 0;
    while (at < end)
    {
        uint64_t stop = std::min<uint64_t>(end, store.run_end(run));
        kelv_colour colour = kelv_colour_from_rgb(store.style(store.run_style(run)).rgb);
        for (; at < stop; at++, offset++)
        {
            if (x > width)
                return; // the rest of the line is beyond the right edge
            unsigned char c = text[at];
            int w = lines.glyph_width(c);
            // Zero-width glyphs are skipped; selected characters are drawn on selection_grey, all
            // others transparently over the background.
            if (w)
            {
                const kelv_bitmap* glyph = font->get_glyph(c);
                if (glyph)
                {
                    if (offset >= sel_from && offset <= sel_to)
                        bitmap->DrawTextGlyph(glyph, x, y, colour, selection_grey);
                    else
                        bitmap->DrawTextGlyphTransparent(glyph, x, y, colour);
                }
            }
            x += w;
        }
        run++;
    }
}

void kelv_textctrl::update_selection()
{
    // The range is ordered from the anchor and point and then copied at once, so the primary
    // selection follows the drag as it grows.
    lines.update_selection_range();
    copy_selection_to_clipboard();
    request_repaint();
}

void kelv_textctrl::copy_selection_to_clipboard()
{
    std::string text;
    // Nothing is copied when the model cannot produce the selected text.
    if (!lines.selection_text(text))
        return;
    // Bytes are passed through one to one with From8BitData, not decoded as UTF-8.
    set_clipboard_data(wxString::From8BitData(text.data(), text.size()));
}

int kelv_textctrl::url_clicked_on(int line, int offset)
{
    // When URL hotlinking is off, the click is treated as an ordinary selection click.
    if (!TConfig::GetUrlHotlinking())
        return 0;
    std::string url;
    int l1, o1, l2, o2;
    if (!lines.find_url(line, offset, url, &l1, &o1, &l2, &o2))
        return 0;
    if (services)
        services->open_url(url.c_str());
    // The address is selected from its first to its last (line, offset), so it shows highlighted
    // and is copied as well as opened.
    lines.selection_start_line = lines.drag_anchor_line = l1;
    lines.selection_start_offset = lines.drag_anchor_offset = o1;
    lines.selection_end_line = lines.drag_point_line = l2;
    lines.selection_end_offset = lines.drag_point_offset = o2;
    lines.selection_shown = 1;
    copy_selection_to_clipboard();
    request_repaint();
    // link_click makes mouse_handler ignore the following events up to the left button's release,
    // so the same click does not start a new selection over the link.
    link_click = 1;
    return 1;
}

void kelv_textctrl::start_auto_scroll()
{
    // The count is restarted only when it is nearly spent (14 or less), so a burst of drag events
    // does not keep re-adding the control.
    int remaining = flash_state.get_remaining();
    if (remaining <= 14)
    {
        flash_state.set(15, 15);
        kelv_animation_list_add(this);
    }
}

void kelv_textctrl::mouse_handler(wxMouseEvent& event)
{
    // This is reset on every mouse event, and only a drag outside the window sets it again below.
    // Auto-scroll therefore stops once the pointer comes back in or the button is released.
    drag_scroll = 0;
    wxEventType type = event.GetEventType();
    bool wheel_event = type == wxEVT_MOUSEWHEEL;
    // Plain movement with no button held is ignored.
    if (!(event.LeftIsDown() || event.MiddleIsDown() || event.RightIsDown() || wheel_event || event.LeftUp() ||
          event.LeftDown() || event.LeftDClick() || event.MiddleDown() || event.RightDown()))
        return;
    if (link_click)
    {
        if (event.LeftUp())
            link_click = 0;
        return;
    }
    // Any pending wrapping is done first, so coordinates map onto lines wrapped to the current
    // width.
    flush_rewrap();
    if (wheel_event)
    {
        if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || !owner)
            return;
        // Only whole wheel steps act, each scrolling by three; partial rotations wait in wheel.
        int steps = wheel.feed(event.GetWheelRotation(), event.GetWheelDelta());
        if (steps > 0)
        {
            owner->lock_scrolling();
            owner->scroll_up(3 * steps);
        }
        else if (steps < 0)
        {
            owner->lock_scrolling();
            owner->scroll_down(-3 * steps);
        }
        return;
    }
    if (event.RightDown() || event.MiddleDown() || event.RightDClick() || event.MiddleDClick())
    {
        // A right or middle click unlocks the owner's scrolling and does nothing else.
        if (owner)
            owner->unlock_scrolling();
        return;
    }
    if (!(event.LeftIsDown() || event.LeftUp() || event.LeftDown() || event.LeftDClick()))
        return;

    int h = lines.get_line_height();
    int x = event.GetX(), y = event.GetY();
    if (x < 0)
    {
        // Past the left edge: to the end of the line above.
        x = lines.get_width();
        y -= h;
    }
    int line, offset;
    translate_xy_to_line_and_offset(x, y, &line, &offset);
    int height = lines.get_height();

    if (event.LeftDown() || event.LeftDClick())
    {
        // A click on a web address opens it and ends handling here.
        if (url_clicked_on(line, offset))
            return;
        // A new press hides the old selection and puts anchor and point on the same spot. The
        // mouse is captured so the drag keeps reporting after the pointer leaves the window.
        lines.selection_shown = 0;
        lines.drag_anchor_line = lines.drag_point_line = line;
        lines.drag_anchor_offset = lines.drag_point_offset = offset;
        if (!HasCapture())
            CaptureMouse();
        mouse_captured = 1;
        request_repaint();
    }
    else if (event.Dragging() && event.LeftIsDown())
    {
        lines.drag_point_line = line;
        lines.drag_point_offset = offset;
        int ey = event.GetY();
        if (ey < 0)
        {
            // Speed grows with the distance above the top edge: line height 14, window height 280
            // and ey -40 give 14*2*-40/280 = -4. Fewer than 10 pixels above gives 0, so nothing
            // scrolls.
            drag_scroll = h * 2 * ey / height;
            start_auto_scroll();
            // The drag point is pinned to the top of the view.
            translate_xy_to_line_and_offset(0, 0, &lines.drag_point_line, &lines.drag_point_offset);
        }
        else if (ey > height)
        {
            drag_scroll = h * 2 * (ey - height) / height;
            start_auto_scroll();
            // The drag point is pinned at a y past the bottom edge.
            translate_xy_to_line_and_offset(0, 2 * height, &lines.drag_point_line, &lines.drag_point_offset);
        }
        else if ((lines.drag_point_line != lines.drag_anchor_line ||
                  lines.drag_point_offset != lines.drag_anchor_offset) &&
                 owner)
            owner->lock_scrolling();
    }
    else if (event.LeftUp() && mouse_captured)
    {
        mouse_captured = 0;
        lines.drag_point_line = line;
        lines.drag_point_offset = offset;
        if (HasCapture())
            ReleaseMouse();
    }

    // Any difference between anchor and point shows the selection; a click without movement leaves
    // it hidden.
    if (lines.drag_point_line != lines.drag_anchor_line || lines.drag_point_offset != lines.drag_anchor_offset)
        lines.selection_shown = 1;
    if (lines.selection_shown)
        update_selection();
}

void kelv_textctrl::mouse_event_handler(wxMouseCaptureLostEvent&)
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("kelv_textctrl::mouse_event_handler()\n");
    // When capture is lost mid-drag, the selection as it stands is copied and then hidden.
    if (lines.selection_shown)
    {
        update_selection();
        lines.selection_shown = 0;
    }
    mouse_captured = 0;
}

void kelv_textctrl::focus_handler(wxFocusEvent& event)
{
    // Focus is offered to the frame; when there is no frame or it declines, Skip lets the toolkit
    // handle the event normally.
    if (!services || !services->transfer_focus(this))
        event.Skip();
}

kelv_colour kelv_textctrl::GetColorFromHexString(const char* text)
{
    return kelv_colour_from_rgb(kelv_textctrl_lines::GetColorFromHexString(text));
}

kelv_colour kelv_textctrl::current_flash_colour()
{
    return kelv_colour_from_rgb(lines.current_flash_colour(kelv_rgb_from_colour(normal_background)));
}

void kelv_textctrl::parse_colorflash(const char* text)
{
    // Text that is refused (total 0) changes nothing.
    int total = lines.parse_colorflash(text);
    if (!total)
        return;
    // The background switches to the flash colour at once, before the first tick.
    background = current_flash_colour();
    int remaining = flash_state.get_remaining();
    if (remaining == 0 || remaining < total)
    {
        flash_state.set(total, 15);
        // Joining is harmless when already listed, and a count that was left running
        // must not keep the new flash off the list.
        kelv_animation_list_add(this);
    }
    flash_state.check_changed();
    request_repaint();
}

int kelv_textctrl::flash_tick(int elapsed_ms)
{
    // Every tick advances the count. While any flash runs, the background follows it; afterwards
    // it is set back to normal_background once.
    flash_state.advance(elapsed_ms);
    int changed = 0;
    if (lines.flashes_running())
    {
        background = current_flash_colour();
        changed = 1;
    }
    else if (background != normal_background)
    {
        background = normal_background;
        changed = 1;
    }
    int remaining = flash_state.get_remaining();
    // Drag auto-scroll acts only on ticks where the remaining count is 1 modulo 4. Below 4 the
    // count is refilled, so the animation keeps running for as long as the drag lasts.
    if (drag_scroll != 0 && remaining % 4 == 1)
    {
        changed = 1;
        if (remaining <= 3)
            flash_state.set(4, 15);
        if (owner)
        {
            int height = lines.get_height();
            if (drag_scroll < 0)
            {
                owner->lock_scrolling();
                owner->scroll_up(-drag_scroll);
                translate_xy_to_line_and_offset(0, 0, &lines.drag_point_line, &lines.drag_point_offset);
            }
            else
            {
                owner->lock_scrolling();
                owner->scroll_down(drag_scroll);
                // After scrolling, the drag point is moved to the top (scrolling up) or past the
                // bottom edge (scrolling down), and the selection follows it.
                translate_xy_to_line_and_offset(0, 4 * height, &lines.drag_point_line, &lines.drag_point_offset);
            }
            update_selection();
        }
    }
    if (changed && flash_state.check_changed())
        request_repaint();
    else if (changed)
        request_repaint();
    // The animation list keeps calling this while flash_state runs.
    return flash_state.is_running();
}
