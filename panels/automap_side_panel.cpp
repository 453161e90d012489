/*
 * Connects the automap panel to the main frame. It registers tag handlers that pass map data,
 * failed steps, exits, area names and combat marks to the panel and its renderer. It also resets
 * the panel when the connection drops, repaints it at login and answers the frame's automap
 * requests. kelv_install_automap builds the windows and hands them to the frame. The side panel
 * only holds a pointer to the panel.
 */
#include "panels/automap_side_panel.h"

#include "client/config/config_store.h"
#include "client/frame_interfaces/frame_services.h"
#include "client/session/tag_table.h"
#include "panels/automap_frame.h"
#include "panels/automap_panel.h"
#include "panels/automap_renderer.h"

void kelv_automap_side_panel::register_tags(kelv_tag_table& table)
{
    // The handlers capture the panel pointer, not the side panel, so the panel must outlive the
    // tag table's entries.
    kelv_automap_panel* p = panel;
    table.add(kelv_tag_order_map, "map", kelv_tag_exact,
              [p](const char*, const char* data, int length) { p->renderer->receive_map(data, length); });
    table.add(kelv_tag_order_walkfail, "walkfail", kelv_tag_exact,
              [p](const char*, const char* data, int) { p->renderer->walk_failed(data); });
    // The frame reads "dirs" first (step 0) and the direction buttons next (step 1).
    table.add(kelv_tag_order_dirs, "dirs", kelv_tag_exact, [p](const char*, const char* data, int) {
        kelv_dirs_data dirs;
        // The exits change only when parsing returns a positive result; otherwise the last exit
        // mask stays.
        if (kelv_parse_dirs(data, dirs) > 0)
            p->renderer->set_exits(dirs.mask);
    }, 2);
    table.add(kelv_tag_order_areaname, "areaname", kelv_tag_exact,
              [p](const char*, const char* data, int) { p->set_area_name(data); });
    table.add(kelv_tag_order_combat, "combat", kelv_tag_exact, [p](const char*, const char*, int) { p->set_combat(); });
    // Before the enemy health display's reset (step 2).
    table.add(kelv_tag_order_ncombat, "ncombat", kelv_tag_exact,
              [p](const char*, const char*, int) { p->clear_combat(); }, 1);
}

void kelv_automap_side_panel::logged_in()
{
    // The tab strip turns from "  Map  " to the area name.
    panel->repaint_all();
}

void kelv_automap_side_panel::disconnected()
{
    panel->reset();
}

int kelv_automap_side_panel::serve(kelv_frame_request request, int argument)
{
    kelv_config_effects& effects = TConfig::effects();
    switch (request)
    {
    case kelv_request_toggle_automap:
        // Flips the display option between 0 and 1.
        kelv_set_automap_display(TConfig::GetAutomapDisplay() ? 0 : 1);
        return 0;
    case kelv_request_increase_map_size:
        panel->increase_map_size();
        // A new map size changes the view's side, so the frame lays out and repaints afterwards.
        effects.layout_and_repaint();
        return 0;
    case kelv_request_decrease_map_size:
        panel->decrease_map_size();
        effects.layout_and_repaint();
        return 0;
    case kelv_request_set_map_size:
        panel->set_map_size(argument);
        effects.layout_and_repaint();
        return 0;
    case kelv_request_flash_automap:
        panel->flash();
        return 0;
    // Handled requests return 0, and this one returns twice the renderer's cell size. The default
    // case returns -1 for any request that is not the automap's.
    case kelv_request_automap_twice_cell_size:
        return 2 * panel->renderer->cell_size;
    default:
        return -1;
    }
}

void kelv_automap_side_panel::font_changed()
{
    panel->text_font_changed();
}

void kelv_automap_side_panel::theme_changed()
{
    panel->theme_changed();
}

void kelv_install_automap(kelv_frame_services& services)
{
    wxWindow* parent = services.frame_window();
    // The frame window is the parent of both new windows.
    kelv_automap_frame* frame = new kelv_automap_frame(parent, wxID_ANY, "Morvane Map");
    kelv_automap_panel* panel = new kelv_automap_panel(parent, wxID_ANY, "main automap", &services);
    services.set_automap_frame(frame);
    services.set_layout_window(kelv_slot_automap_panel, panel);
    // The side panel is created last, once the panel it points at exists.
    services.add_side_panel(new kelv_automap_side_panel(panel));
}
