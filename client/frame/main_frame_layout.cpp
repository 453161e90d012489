// The main frame places its children by hand, in pixels: a right column (direction
// and hint buttons), in layouts 1 and 2 a left column (docked automap, group display),
// and the main column built from the bottom up.
#include <algorithm>

#include <wx/menu.h>

#include "client/config/config_store.h"
#include "client/frame/main_frame.h"
#include "client/frame/main_output_window.h"
#include "core/debug_log.h"
#include "draw/embedded_window.h"
#include "draw/panel.h"

namespace
{
// Below this many pixels either way a client area is not laid out (see OnResize).
const int kelv_least_layout_size = 16;

void place(kelv_layout_rect& r, int x, int y, int w, int h)
{
    r.x = x;
    r.y = y;
    r.w = std::max(1, w);
    r.h = std::max(1, h);
    r.placed = 1;
}
} // namespace

void kelv_compute_layout(const kelv_layout_input& in, kelv_layout_result& out)
{
    out = kelv_layout_result();
    const int W = in.width, H = in.height;
    int L = 0, R = W, T = 0, B = H;

    // Right column.
    if (in.direction_buttons || in.hint_buttons)
    {
        R = R - 97 - 4;
        int y = 2;
        if (in.direction_buttons)
        {
            place(out.direction, R + 2, 2, 97, 130);
            y = 2 + 130 + 2;
        }
        if (in.hint_buttons)
            place(out.hint, R + 2, y, 97, B - y);
    }

    // Left column.
    if (in.layout == 1)
    {
        int column = 160, y = 2;
        if (in.automap_docked_shown)
        {
            column = in.automap_width;
            place(out.automap, 2, 2, in.automap_width, in.automap_height);
            y = 2 + in.automap_height + 10;
        }
        if (in.group_display)
            place(out.group, 2, y, column, in.group_height);
    }
    else if (in.layout == 2)
    {
        int column = 160, y = H - 2;
        if (in.automap_docked_shown)
        {
            column = in.automap_width;
            y -= in.automap_height;
            place(out.automap, 2, y, in.automap_width, in.automap_height);
            y -= 10;
        }
        else
        {
            y = (in.fkey_buttons || in.popup_buttons) ? H - 46 : H;
            y -= 2;
        }
        if (in.group_display)
        {
            y -= in.group_height;
            place(out.group, 2, y, column, in.group_height);
        }
    }
    if (in.layout == 1 || in.layout == 2)
        L = in.automap_docked_shown ? in.automap_width + 4 : in.group_display ? 164 : 0;
    if (L >= R)
        R = L + 1;

    // Bottom row.
    int x = L;
    if (in.fkey_buttons || in.popup_buttons)
        B -= 46;
    if (in.fkey_buttons)
    {
        place(out.fkey, x, B, in.fkey_width, 46);
        x += in.fkey_width;
    }
    if (in.popup_buttons)
        place(out.popup, x, B, W - x, 46);

    if (in.status_bar)
    {
        B -= 21;
        place(out.status_bar, L, B, R - L, 21);
    }
    B -= in.input_height;
    place(out.input, L, B, R - L, in.input_height);

    int status_height = (in.enemy_hpbar && in.hpbar) ? 42 : (in.enemy_hpbar || in.hpbar || in.exp_bar) ? 21 : 0;
    if (status_height)
    {
        B -= status_height;
        place(out.status_display, L, B, R - L, status_height);
    }

    if (in.channel_window)
    {
        int h = std::max(1, (B - T) * in.channel_height_percent / 100);
        place(out.channel, L, T, R - L, h);
        T += h;
    }
    place(out.main_output, L, T, R - L, B - T);
    out.left = L;
    out.right = R;
}

void kelv_mw::do_layout()
{
    wxSize client = GetClientSize();
    int W = client.GetWidth(), H = client.GetHeight();
    if (W == 0 || H == 0)
    {
        W = last_width;
        H = last_height;
    }
    update_background();

    kelv_layout_input in = kelv_layout_input();
    in.width = W;
    in.height = H;
    in.layout = TConfig::GetCurrentLayout();
    int docked = TConfig::GetAutomapDocked();
    wxSize map = automap_panel ? automap_panel->GetSize() : wxSize(0, 0);
    in.automap_docked_shown = automap_panel && docked && TConfig::GetAutomapDisplay();
    in.automap_width = map.GetWidth();
    in.automap_height = map.GetHeight();
    in.direction_buttons = TConfig::GetDirectionButtonEnable();
    in.hint_buttons = TConfig::GetHintButtonEnable();
    in.fkey_buttons = TConfig::GetFkeyButtonDisplay();
    in.popup_buttons = TConfig::GetPopupDisplay();
    // Until the function-key row answers, twelve square keys of the row's height.
    in.fkey_width = in.fkey_buttons ? 12 * 46 : 0;
    in.status_bar = TConfig::GetStatusBar();
    in.group_display = TConfig::GetGroupStatusDisplay() != 0;
    in.group_height = group_display ? std::max(1, group_display->GetSize().GetHeight()) : 1;
    in.hpbar = TConfig::GetHpbarEnable();
    in.exp_bar = TConfig::GetExpDisplay();
    in.enemy_hpbar = TConfig::GetEnemyHpbarEnable();
    in.channel_window = is_logged_in() && TConfig::GetChannelWindowEnable();
    in.channel_height_percent = TConfig::GetChannelWindowHeight();
    in.input_height = TConfig::GetInputHeight();
    for_each_panel([&in](kelv_side_panel& panel) { panel.layout_needs(in); });
    if (!in.fkey_buttons)
        in.fkey_width = 0;

    // An undocked automap lives in its own frame, sized to the panel.
    if (!docked && automap_frame && automap_panel)
    {
        automap_frame->SetClientSize(map);
        automap_panel->move_and_resize(0, 0, map.GetWidth(), map.GetHeight());
    }

    kelv_layout_result r;
    kelv_compute_layout(in, r);

    // Windowless panels: shown or hidden as the options say, placed where the layout put them.
    auto place_panel = [](kelv_panel* panel, int visible, const auto& place) {
        if (!panel)
            return;
        panel->set_visible(visible);
        if (place.placed)
            panel->set_geometry(place.x, place.y, place.w, place.h);
    };
    place_panel(direction_panel, in.direction_buttons, r.direction);
    place_panel(hint_buttons, in.hint_buttons, r.hint);
    if (automap_panel && r.automap.placed)
        automap_panel->move_and_resize(r.automap.x, r.automap.y, r.automap.w, r.automap.h);
    if (group_display && r.group.placed)
    {
        group_display->move_and_resize(r.group.x, r.group.y, r.group.w, r.group.h);
        group_display->request_repaint();
    }
    place_panel(fkey_manager, in.fkey_buttons, r.fkey);
    place_panel(popup_buttons, in.popup_buttons, r.popup);
    if (status_bar && r.status_bar.placed)
    {
        status_bar->move_and_resize(r.status_bar.x, r.status_bar.y, r.status_bar.w, r.status_bar.h);
        status_bar->request_repaint();
    }
    if (input_window)
        input_window->move_and_resize(r.input.x, r.input.y, r.input.w, r.input.h);
    if (status_display)
    {
        if (r.status_display.placed)
        {
            status_display->move_and_resize(r.status_display.x, r.status_display.y, r.status_display.w,
                                            r.status_display.h);
            status_display->request_repaint();
        }
    }
    if (channel_window)
    {
        if (r.channel.placed)
        {
            channel_window->set_geometry(r.channel.x, r.channel.y, r.channel.w, r.channel.h);
            channel_window->set_visible(1);
        }
        else
            channel_window->set_visible(0);
    }
    main_output->move_and_resize(r.main_output.x, r.main_output.y, r.main_output.w, r.main_output.h);
    main_output->unlock_scrolling();
    for_each_panel([&in, &r](kelv_side_panel& panel) { panel.layout_done(in, r); });
}

void kelv_mw::OnResize(wxSizeEvent&)
{
    if (!main_output)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf(
                "kelv_mw::OnResize() - windows bug triggered, constructor not yet finished.  Ignoring.\n");
        return;
    }
    wxSize client = GetClientSize();
    // While a window manager decorates and places the frame, the toolkit reports a client
    // area of a pixel or two for a moment. A layout made for it squeezes every child (the
    // scroll bar below its least height), and the toolkit then stops updating the children
    // (the scroll bar's thumb, the output window's size) until the next real resize. The
    // real size follows: wait for it.
    if (client.GetWidth() < kelv_least_layout_size || client.GetHeight() < kelv_least_layout_size)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_mw::OnResize() - ignoring a client area of %dx%d.\n", client.GetWidth(),
                                     client.GetHeight());
        return;
    }
    if (waiting_menu_bar)
    {
        // Once the toolkit is done with this size; the menu bar then takes its height
        // from the client area, and the size event that follows lays the children out.
        CallAfter([this]() {
            if (!waiting_menu_bar)
                return;
            SetMenuBar(waiting_menu_bar);
            waiting_menu_bar = nullptr;
            show_options_in_menu(GetMenuBar());
            SendSizeEvent();
        });
    }
    if (client.GetWidth() == last_width && client.GetHeight() == last_height)
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("kelv_mw::OnResize() - ignoring double resize.\n");
        return;
    }
    if (client.GetWidth() != 0 && client.GetHeight() != 0)
    {
        last_width = client.GetWidth();
        last_height = client.GetHeight();
    }
    do_layout();
    Refresh(true);
}

void kelv_mw::place_group_display()
{
    if (!group_display)
        return;
    if (TConfig::GetCurrentLayout() == 1 || TConfig::GetCurrentLayout() == 2)
    {
        // The group display sets its own mode for the layout when the layout is done.
        group_display->Reparent(this);
    }
    else
        group_display->Reparent(main_output->get_text_control());
}

void kelv_mw::place_automap()
{
    if (!automap_panel)
        return;
    automap_panel->Show(TConfig::GetAutomapDisplay() != 0);
    if (TConfig::GetAutomapDocked())
    {
        int layout = TConfig::GetCurrentLayout();
        if (layout == 1 || layout == 2)
            automap_panel->Reparent(this);
        else
            automap_panel->Reparent(main_output->get_text_control());
        if (automap_frame)
            automap_frame->Hide();
    }
    else if (automap_frame)
    {
        automap_panel->Reparent(automap_frame);
        wxSize s = automap_panel->GetSize();
        automap_panel->move_and_resize(0, 0, s.GetWidth(), s.GetHeight());
        automap_frame->Show(TConfig::GetAutomapDisplay() != 0);
        automap_frame->Refresh();
    }
}

void kelv_mw::apply_automap_visibility()
{
    if (!TConfig::GetAutomapDisplay())
    {
        if (automap_panel)
            automap_panel->Hide();
        if (automap_frame)
            automap_frame->Hide();
        return;
    }
    if (automap_frame && !TConfig::GetAutomapDocked())
        automap_frame->Show();
    if (automap_panel)
        automap_panel->Show();
}

void kelv_mw::set_automap_display(int on)
{
    TConfig::SetAutomapDisplay(on);
    wxMenuBar* bar = GetMenuBar();
    if (bar && bar->FindItem(menu_automap_display))
        bar->Check(menu_automap_display, on != 0);
    TConfig::effects().update_map_menu();
    apply_automap_visibility();
    do_layout();
}

void kelv_mw::apply_scrollbar_option()
{
    main_output->show_scrollbar(TConfig::GetMwScrollbarEnable() ? 1 : 0);
    main_output->unlock_scrolling();
    main_output->force_size_changed();
}
