/*
 * Connects the group display, the status display and the status bar to the frame and passes events
 * on to them. The constructor creates the three windows and puts each in its layout slot.
 * register_tags then binds each status tag to the window that parses it, reading the options at
 * the moment the tag arrives rather than once. Login, disconnect, layout, font and theme notices,
 * and the option side effects, are each forwarded only to the windows they concern, and serve
 * answers the frame's questions about them.
 */
#include "panels/status_panel.h"
#include <algorithm>

#include "client/frame_interfaces/frame_layout.h"
#include "client/frame_interfaces/frame_services.h"
#include "client/session/tag_table.h"
#include "panels/group_display.h"
#include "panels/status_bar.h"
#include "panels/status_display.h"

kelv_status_panel::kelv_status_panel(kelv_frame_services& services)
{
    wxWindow* frame = services.frame_window();
    group = new kelv_group_display(frame, wxID_ANY, "main group display", &services);
    display = new kelv_status_display(frame, wxID_ANY, "main status display", &services);
    bar = new kelv_status_bar(frame, wxID_ANY, "main status bar", &services);
    // The status bar draws with the main output display's help, so it gets that window before any
    // tag can reach it.
    bar->set_text_display(services.main_output_display());
    services.set_layout_window(kelv_slot_group_display, group);
    services.set_layout_window(kelv_slot_status_display, display);
    services.set_layout_window(kelv_slot_status_bar, bar);
}

void kelv_status_panel::register_tags(kelv_tag_table& table)
{
    // The options are read inside the lambda on every call, so an option changed after
    // registration applies to the next enemyhp or ncombat tag.
    auto enemy = [this](const char* data) {
        display->parse_enemyhp(data, TConfig::GetEnemyHpbarEnable(), TConfig::GetHpbarEnable(),
                               TConfig::GetExpDisplay());
    };
    // After the automap's end of combat: the enemy is gone.
    table.add(kelv_tag_order_ncombat, "ncombat", kelv_tag_exact, [enemy](const char*, const char*, int) { enemy(""); },
              2);
    table.add(kelv_tag_order_enemyhp, "enemyhp", kelv_tag_exact,
              [enemy](const char*, const char* data, int) { enemy(data); });
    table.add(kelv_tag_order_group, "group", kelv_tag_exact,
              [this](const char*, const char* data, int) { group->update(data); });
    table.add(kelv_tag_order_xpp, "xpp", kelv_tag_exact,
              [this](const char*, const char* data, int) { display->parse_xpp(data, TConfig::GetExpDisplay()); });
    table.add(kelv_tag_order_hp, "hp", kelv_tag_exact,
              [this](const char*, const char* data, int) { display->parse_hp(data); });
    table.add(kelv_tag_order_skystate, "skystate", kelv_tag_exact,
              [this](const char*, const char* data, int) { bar->update_sky_display(data); });
    table.add(kelv_tag_order_icons, "icons", kelv_tag_exact,
              [this](const char*, const char* data, int) { bar->set_icons(data); });
}

void kelv_status_panel::logged_in()
{
    bar->Show(TConfig::GetStatusBar() != 0);
    bar->sky->Show(TConfig::GetSkyBar() != 0);
    int hp = TConfig::GetHpbarEnable(), exp = TConfig::GetExpDisplay(), enemy = TConfig::GetEnemyHpbarEnable();
    // The display is shown whenever any one of its three parts is enabled; set_parts then decides
    // which of them it lays out.
    display->Show(hp || exp || enemy);
    display->set_parts(hp, exp, enemy);
}

void kelv_status_panel::disconnected()
{
    display->reset();
    bar->reset();
    group->clear_list();
}

void kelv_status_panel::ping_sample(int ms)
{
    bar->add_ping_sample(ms);
}

void kelv_status_panel::layout_needs(kelv_layout_input& in)
{
    // A group display that reports zero height still asks for at least one pixel.
    in.group_height = std::max(1, group->get_height());
}

void kelv_status_panel::layout_done(const kelv_layout_input& in, const kelv_layout_result&)
{
    display->set_edges(15);
    display->set_parts(in.hpbar, in.exp_bar, in.enemy_hpbar);
    // Layouts 1 and 2 put the group display in mode 1; every other layout uses mode 2.
    group->set_mode(in.layout == 1 || in.layout == 2 ? 1 : 2);
}

void kelv_status_panel::font_changed()
{
    group->font_changed();
    display->font_changed();
    bar->font_changed();
}

void kelv_status_panel::theme_changed()
{
    display->request_repaint();
    group->request_repaint();
}

void kelv_status_panel::show_status_bar(int on)
{
    bar->Show(on != 0);
}

void kelv_status_panel::show_sky_display(int on)
{
    bar->sky->Show(on != 0);
}

void kelv_status_panel::set_status_display_flag(int which, int on)
{
    // Starts from the parts currently shown and changes only the one named. An unknown which
    // leaves all three as they were, but set_parts is still called.
    int hp = display->show_hp_bars, exp = display->show_exp, enemy = display->show_enemy;
    if (which == status_flag_exp)
        exp = on;
    else if (which == status_flag_hp)
        hp = on;
    else if (which == status_flag_enemy)
        enemy = on;
    display->set_parts(hp, exp, enemy);
}

void kelv_status_panel::show_status_display(int on)
{
    display->Show(on != 0);
}

void kelv_status_panel::hide_group_display()
{
    group->Hide();
}

int kelv_status_panel::serve(kelv_frame_request request, int)
{
    switch (request)
    {
    case kelv_request_flash_status_display: display->flash(); return 0;
    case kelv_request_group_display_is_empty: return group->is_empty() ? 1 : 0;
    case kelv_request_group_display_height: return group->get_height();
    // Any request this panel does not handle answers -1. The emptiness query answers 1 or 0.
    default: return -1;
    }
}
