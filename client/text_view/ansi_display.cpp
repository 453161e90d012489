/*
 * Joins the ANSI parser to a scroll-back text control and a vertical scroll bar inside a framed
 * window. The parser's control_ hooks push coloured text into the text control, while the render
 * list keeps the same runs so rerender can rebuild the control after a wrap change or a suspended
 * stretch. One flag, following_end, drives scrolling: while it is set the view stays pinned to the
 * newest line, and leaving the bottom sets scroll lock, which paints the frame red. The frame
 * flash runs through the animation list, and focus requests go to the frame services first.
 */
#include "client/text_view/ansi_display.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "client/frame_interfaces/frame_services.h"
#include "core/debug_log.h"
#include "core/utf8.h"

wxBEGIN_EVENT_TABLE(kelv_scroll_bar, wxScrollBar)
    EVT_SET_FOCUS(kelv_scroll_bar::focus_handler)
wxEND_EVENT_TABLE()

kelv_scroll_bar::kelv_scroll_bar(wxWindow* parent, wxWindowID id, kelv_frame_services* frame_services)
    : wxScrollBar(parent, id, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL, wxDefaultValidator,
                  wxString::FromAscii("scrollBar")),
      services(frame_services)
{
}

void kelv_scroll_bar::focus_handler(wxFocusEvent& event)
{
    // Skipping the event lets the toolkit's own focus handling run; that happens only when there
    // are no services or they did not move the focus elsewhere.
    if (!services || !services->transfer_focus(this))
        event.Skip();
}

wxBEGIN_EVENT_TABLE(kelv_ansi_display, kelv_embedded_window)
    EVT_MOUSEWHEEL(kelv_ansi_display::wheel_handler)
    EVT_SET_FOCUS(kelv_ansi_display::focus_handler)
    EVT_SCROLL(kelv_ansi_display::scroll_handler)
wxEND_EVENT_TABLE()

kelv_ansi_display::kelv_ansi_display(wxWindow* parent, wxWindowID id, const char* name,
                                     kelv_frame_services* frame_services)
    : kelv_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      scroll_position(0), text_control(nullptr), scroll_bar(nullptr), scroll_bar_shown(1), frame_drawn(1),
      following_end(1), never_lock(0), services(frame_services)
{
    text_control = new kelv_textctrl(this, id, name, wxDefaultPosition, wxDefaultSize, 0, services);
    // The text control reports back to this display as its owner.
    text_control->set_owner(this);
    scroll_bar = new kelv_scroll_bar(this, id, services);
    // Starts the parser's colours at their defaults, so text added before any colour code has a
    // colour.
    reset_colours();
}

kelv_ansi_display::~kelv_ansi_display()
{
    // The frame flash may still run: leave the animation list before the members go.
    kelv_animation_list_remove(this);
    // Freeing the render list here runs while the text control, whose store the runs may point
    // into, is still a live child window.
    render.free_all();
}

void kelv_ansi_display::control_add_text(const char* text, size_t len)
{
    text_control->add_text(text, len);
}

void kelv_ansi_display::control_set_colours(uint32_t text_rgb, int attrs)
{
    // Reverse video gets a dark grey background; all other text gets black.
    text_control->set_colours(kelv_colour_from_rgb(text_rgb),
                              (attrs & ansi_attr_reverse) ? kelv_colour(64, 64, 64) : kelv_colour(0, 0, 0));
}

kelv_ansi_parser::stored_text kelv_ansi_display::control_add_stored_text(const char* text, size_t len)
{
    int64_t at = text_control->add_text_at(text, len);
    // A negative offset means the control changed the text while storing it, so the caller gets no
    // store to point into and keeps its own copy.
    if (at < 0)
        return stored_text{nullptr, 0};
    return stored_text{&text_control->model().text_store(), (uint64_t)at};
}

void kelv_ansi_display::control_set_style(uint32_t text_rgb, int attrs, int colour_code)
{
    text_control->set_colours(kelv_colour_from_rgb(text_rgb),
                              (attrs & ansi_attr_reverse) ? kelv_colour(64, 64, 64) : kelv_colour(0, 0, 0), attrs,
                              colour_code);
}

int kelv_ansi_display::control_visible_lines()
{
    return text_control->get_visible_line_count();
}

void kelv_ansi_display::set_text_font(kelv_bitmap_font* font)
{
    text_control->set_font(font);
}

void kelv_ansi_display::change_font(kelv_bitmap_font* font)
{
    text_control->set_font(font);
    force_colour();
    update_scrollbar();
    refresh_all();
}

void kelv_ansi_display::set_word_wrap(int flag)
{
    text_control->set_word_wrap(flag);
    rerender();
}

void kelv_ansi_display::show_scrollbar(int flag)
{
    if (flag == scroll_bar_shown)
        return;
    scroll_bar_shown = flag;
    layout();
}

int kelv_ansi_display::get_scrollbar_width() const
{
    if (!scroll_bar_shown)
        return 0;
    // Never less than one pixel, so callers subtracting it always see a visible bar take room.
    return std::max(1, scroll_bar->GetSize().GetWidth());
}

void kelv_ansi_display::refresh_text()
{
    text_control->request_repaint();
    update_scrollbar();
}

void kelv_ansi_display::refresh_all()
{
    request_repaint();
    text_control->request_repaint();
}

void kelv_ansi_display::update_scrollbar()
{
    int position, range, visible;
    text_control->get_scroll_range(&position, &range, &visible);
    // GTK 3 repaints the bar by itself: one setting is enough.
    scroll_bar->SetScrollbar(position, visible, range, visible, true);
}

void kelv_ansi_display::unlock_scrolling()
{
    // Returning early keeps repeated calls from scrolling and repainting again.
    if (following_end)
        return;
    following_end = 1;
    text_control->set_scroll_lock(0);
    scroll_to_end();
    // The frame is repainted because its colour shows the lock.
    refresh_all();
    if (services)
        services->repaint_status_bar();
}

void kelv_ansi_display::lock_scrolling()
{
    if (!following_end)
        return;
    // With never_lock set the display keeps following the end, but the frame and status bar are
    // still repainted.
    if (!never_lock)
    {
        following_end = 0;
        text_control->set_scroll_lock(1);
        // Pins the anchor at the newest line first, so the scroll that follows starts from the
        // bottom.
        scroll_to_end();
    }
    refresh_all();
    if (services)
        services->repaint_status_bar();
}

void kelv_ansi_display::scroll_to_end()
{
    int last = text_control->get_last_line();
    int position = text_control->is_top_anchored() ? last + 1 - text_control->get_visible_line_count() : last;
    text_control->set_anchor_line(position);
    // The anchor is read back from the model rather than taken from position, so scroll_position
    // holds what the model kept.
    scroll_position = text_control->model().get_anchor_line();
    update_scrollbar();
}

void kelv_ansi_display::scroll_lines(int n)
{
    int visible = text_control->get_visible_line_count();
    int last = text_control->get_last_line();
    int lowest, highest;
    if (text_control->is_top_anchored())
    {
        lowest = 0;
        highest = last + 1 - visible;
    }
    else
    {
        lowest = visible - 1;
        highest = last;
    }
    int position = text_control->model().get_anchor_line() + n;
    // The upper clamp runs before the lower one, so when there are fewer lines than fit, lowest
    // wins. Example: top-anchored, last 9, 25 visible: highest is -15, position ends at 0, and 0
    // >= -15 turns following on again.
    if (position > highest)
        position = highest;
    if (position < lowest)
        position = lowest;
    // Reaching the bottom ends scroll lock; unlock_scrolling only acts when the lock was on.
    if (position >= highest)
        unlock_scrolling();
    text_control->set_anchor_line(position);
    scroll_position = text_control->model().get_anchor_line();
    update_scrollbar();
}

void kelv_ansi_display::scroll_up(int n)
{
    // A step is capped at half the visible lines and is at least one. Example: 25 visible gives
    // 12, so a request of 30 moves 12 lines and a request of 9 moves 9; with one visible line the
    // cap is 0 and the step becomes 1.
    int half = text_control->get_visible_line_count() * 50 / 100;
    scroll_lines(-std::max(1, std::min(n, half)));
}

void kelv_ansi_display::scroll_down(int n)
{
    int half = text_control->get_visible_line_count() * 50 / 100;
    scroll_lines(std::max(1, std::min(n, half)));
}

void kelv_ansi_display::page_up()
{
    // A page moves half the visible lines, at least one.
    scroll_lines(-std::max(1, text_control->get_visible_line_count() * 50 / 100));
}

void kelv_ansi_display::page_down()
{
    scroll_lines(std::max(1, text_control->get_visible_line_count() * 50 / 100));
}

void kelv_ansi_display::scroll_to_line(int line)
{
    refresh_all();
    // The model's scroll_to chooses the line actually used; that value, not the request, becomes
    // scroll_position.
    scroll_position = text_control->scroll_to(line);
    update_scrollbar();
}

int kelv_ansi_display::get_scroll_position() const
{
    return scroll_bar->GetThumbPosition();
}

void kelv_ansi_display::scrollbar_moved(int thumb)
{
    int visible = text_control->get_visible_line_count();
    // The limit is the last line for a bottom-anchored view and the last line plus the visible
    // count for a top-anchored one; when it does not exceed the visible count, the text fits and
    // there is nothing to scroll.
    int limit = text_control->get_last_line() + (text_control->is_top_anchored() ? visible : 0);
    if (visible < limit)
    {
        int position = text_control->scroll_to(thumb);
        scroll_position = position;
        // Dragging to the limit or beyond follows the end again; stopping short of it sets scroll
        // lock, unless never_lock keeps the display following.
        if (position >= limit)
            unlock_scrolling();
        else if (following_end)
        {
            if (!never_lock)
            {
                following_end = 0;
                text_control->set_scroll_lock(1);
                if (services)
                    services->repaint_status_bar();
            }
            refresh_all();
        }
    }
    else
    {
        // All the text fits, so the thumb is kept as given and the view follows the end.
        scroll_position = thumb;
        unlock_scrolling();
    }
    // Clicking the bar would otherwise leave the keyboard focus on it; the frame services may move
    // it elsewhere, else this display takes it.
    if (!services || !services->transfer_focus(this))
        SetFocus();
}

void kelv_ansi_display::scroll_handler(wxScrollEvent& event)
{
    scrollbar_moved(event.GetPosition());
}

void kelv_ansi_display::set_frame_drawn(int flag)
{
    frame_drawn = flag;
    // Layout depends on the frame: the text control sits two pixels in when it is drawn.
    size_changed(1);
}

void kelv_ansi_display::clear_selection()
{
    text_control->clear_selection();
    refresh_all();
}

void kelv_ansi_display::start_flash()
{
    flash_state.start();
    // Joining the animation list makes animation_callback call flash_tick on each tick.
    kelv_animation_list_add(this);
    if (flash_state.check_changed())
        request_repaint();
}

int kelv_ansi_display::flash_tick(int elapsed_ms)
{
    flash_state.advance(elapsed_ms);
    if (flash_state.check_changed())
    {
        request_repaint();
        update_scrollbar();
    }
    // The running flag is what animation_callback hands back to the animation list.
    return flash_state.is_running();
}

void kelv_ansi_display::clear()
{
    // Pending text is flushed before the list is freed, so nothing buffered reaches the next
    // contents.
    render.flush_if_pending();
    render.free_all();
    // While updates are suspended the control keeps showing its old text; only the render list is
    // emptied, and resume_updates rebuilds the control from the list.
    if (!suspended)
        text_control->clear();
    render.pending_attributes = 0;
    render.next_attributes = 0;
    render.next_code = 0;
    render.pending_rgb = 0;
    render.next_rgb = 0;
    reset_colours();
}

void kelv_ansi_display::rerender()
{
    render.flush_if_pending();
    // The list may refer to the text control's store: it stays alive, handed over,
    // until the list has been read back through the control, which refers it to the
    // new store as it goes.
    kelv_render_runs old;
    old.swap(render);
    std::unique_ptr<kelv_text_store> old_store = text_control->take_store();
    text_control->clear();
    std::string ascii;
    for (size_t i = 0; i < old.node_count(); i++)
    {
        const kelv_render_list& node = old.node(i);
        control_set_style(node.colour, node.attributes, node.colour_code);
        render.set_pending_colour(node.colour, node.colour_code, node.attributes);
        // The whole run, however long: a long single-colour text is never cut here.
        ascii.clear();
        utf8_append_ascii_to_string(std::string(node.text, node.length), ascii);
        // strlen stops at the first NUL byte, so only the text before it is added to the control.
        size_t shown = strlen(ascii.c_str());
        int64_t at = text_control->add_text_at(ascii.c_str(), shown);
        // The new run may point into the control's store only when the control kept the bytes
        // unchanged; otherwise it gets no store and keeps the original bytes.
        bool same = at >= 0 && shown == node.length && memcmp(ascii.data(), node.text, shown) == 0;
        render.append_run_text(node.text, node.length, same ? &text_control->model().text_store() : nullptr,
                               same ? (uint64_t)at : 0);
    }
    render.flush_if_pending();
    render.pending_rgb = old.pending_rgb;
    render.pending_code = old.pending_code;
    render.pending_attributes = old.pending_attributes;
    render.next_rgb = old.next_rgb;
    render.next_code = old.next_code;
    render.next_attributes = old.next_attributes;
    // The old list is freed before the old store, since its runs may still point into that store.
    old.free_all();
    old_store.reset();
    // The text control now holds the last run's colour; a colour change that came after
    // that run, with no text yet, must still reach the text that follows.
    force_colour();
    // A rebuild always ends at the newest line.
    scroll_to_end();
}

void kelv_ansi_display::resume_updates()
{
    if (!suspended)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in kelv_ansi_display::resume_updates(), updates were not suspended?\n");
        return;
    }
    // The render list gathered text while suspended; rerender puts it all into the control at
    // once.
    suspended = 0;
    rerender();
    request_repaint();
}

void kelv_ansi_display::layout()
{
    wxSize client = GetClientSize();
    int cw = client.GetWidth(), ch = client.GetHeight();
    wxSize best = scroll_bar->GetBestSize();
    int sbw = std::max(1, best.GetWidth());
    // The toolkit cannot draw a scroll bar shorter than its own least height (its thumb and
    // trough then get negative sizes and the bar stops following its value until the next
    // full resize): a window shorter than that clips the bar instead.
    scroll_bar->SetSize(std::max(1, cw - sbw), 0, sbw, std::max(ch, best.GetHeight()));
    int m = frame_drawn ? 2 : 0;
    // Unlocking before resizing keeps the view on the newest line, since the visible line count
    // changes.
    unlock_scrolling();
    scroll_bar->Show(scroll_bar_shown != 0);
    int w = get_scrollbar_width();
    // Example: 400 by 300 client, 15 pixel bar, frame drawn: the text control gets (2, 2) and 381
    // by 296.
    text_control->move_and_resize(m, m, std::max(1, cw - 2 * m - w), std::max(1, ch - 2 * m));
    update_scrollbar();
}

void kelv_ansi_display::paint(kelv_bitmap* back_buffer)
{
    int H = back_buffer->GetHeight();
    // Frame lines stop short of the scroll bar.
    int W = back_buffer->GetWidth() - get_scrollbar_width();
    kelv_colour inner(128, 128, 128), outer(255, 255, 255);
    back_buffer->Clear(kelv_colour(0, 0, 0));
    if (!frame_drawn)
        return;
    // A running flash overrides the scroll-lock colours: both rectangles turn white or black with
    // the phase.
    if (flash_state.is_running())
    {
        if (flash_state.phase())
            inner = outer = kelv_colour(255, 255, 255);
        else
            inner = outer = kelv_colour(0, 0, 0);
    }
    else if (!following_end)
    {
        inner = kelv_colour(192, 0, 0);
        outer = kelv_colour(255, 0, 0);
    }
    // Four inner lines one pixel in, then four outer lines on the edge.
    back_buffer->DrawLine(1, 1, W - 1, 1, inner);
    back_buffer->DrawLine(1, 1, 1, H - 1, inner);
    back_buffer->DrawLine(1, H - 2, W - 1, H - 2, inner);
    back_buffer->DrawLine(W - 2, 1, W - 2, H - 1, inner);
    back_buffer->DrawLine(0, 0, W, 0, outer);
    back_buffer->DrawLine(0, 0, 0, H, outer);
    back_buffer->DrawLine(0, H - 1, W, H - 1, outer);
    back_buffer->DrawLine(W - 1, 0, W - 1, H, outer);
}

void kelv_ansi_display::wheel_handler(wxMouseEvent& event)
{
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL)
        return;
    // The wheel object turns the rotation into whole steps, positive for scrolling up.
    int steps = wheel.feed(event.GetWheelRotation(), event.GetWheelDelta());
    if (steps > 0)
    {
        // Scrolling by wheel sets scroll lock first; scroll_lines unlocks again if the move
        // reaches the bottom.
        lock_scrolling();
        // Three lines a step, capped by scroll_up at half the visible lines.
        scroll_up(3 * steps);
    }
    else if (steps < 0)
    {
        lock_scrolling();
        scroll_down(-3 * steps);
    }
}

void kelv_ansi_display::focus_handler(wxFocusEvent& event)
{
    if (!services || !services->transfer_focus(this))
        event.Skip();
}

void kelv_ansi_display::begin_diverted_text()
{
    suspend_updates();
    // Updates are suspended first, so clear empties only the render list and the control keeps
    // showing its text.
    clear();
}

void kelv_ansi_display::end_diverted_text()
{
    refresh_text();
    // The thumb is read before resume_updates, because rerender scrolls to the end.
    int position = get_scroll_position();
    resume_updates();
    scroll_to_line(position);
}

void kelv_ansi_display::end_appended_text()
{
    refresh_text();
    scroll_to_end();
}

void kelv_ansi_display::colour_flash(const char* arguments)
{
    // The tick count returned is not used here.
    text_control->parse_colorflash(arguments);
}
