#include "panels/automap_panel.h"

#include <string>

#include "client/frame_interfaces/frame_services.h"
#include "draw/bitmap_font.h"
#include "draw/colour_themes.h"
#include "panels/automap_renderer.h"

wxBEGIN_EVENT_TABLE(kelv_automap_panel, kelv_embedded_window)
    EVT_SET_FOCUS(kelv_automap_panel::focus_handler)
wxEND_EVENT_TABLE()

kelv_automap_panel::kelv_automap_panel(wxWindow* parent, wxWindowID id, const char* name,
                                       kelv_frame_services* frame_services)
    : kelv_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE), renderer(nullptr),
      combat(0), services(frame_services)
{
    std::string renderer_name = std::string(name ? name : "") + " renderer";
    renderer = new kelv_automap_renderer(this, wxID_ANY, renderer_name.c_str(), services);
    area_name.clear();
    do_layout();
    // The panel ticks the map's animation while the map moves or the frame flashes; the
    // view brings it back onto the list when a slide, zoom or bump starts.
    renderer->ticked_by = this;
    kelv_animation_list_add(this);
}

kelv_automap_panel::~kelv_automap_panel()
{
    // Off the list before the view (a child) goes, so no tick reaches a half-destroyed map.
    kelv_animation_list_remove(this);
}

void kelv_automap_panel::do_layout()
{
    int side = renderer->view_side;
    resize(side + 2, side + 23);
    renderer->move_and_resize(1, 22, side, side);
    request_repaint();
    renderer->request_repaint();
}

void kelv_automap_panel::set_map_size(int n)
{
    renderer->set_cell_size(n);
    do_layout();
}

void kelv_automap_panel::increase_map_size()
{
    set_map_size(renderer->cell_size + 2);
}

void kelv_automap_panel::decrease_map_size()
{
    set_map_size(renderer->cell_size - 2);
}

void kelv_automap_panel::flash()
{
    flash_state.start();
    kelv_animation_list_add(this);
    if (flash_state.check_changed())
        request_repaint();
}

void kelv_automap_panel::reset()
{
    combat = 0;
    area_name.clear();
    renderer->reset();
    renderer->clear_hover();
    // An undocked map is not repainted with the main frame: repaint it here.
    repaint_all();
}

void kelv_automap_panel::set_area_name(const char* text)
{
    area_name.assign(text ? text : "");
    request_repaint();
}

void kelv_automap_panel::set_combat()
{
    combat = 1;
    request_repaint();
}

void kelv_automap_panel::clear_combat()
{
    combat = 0;
    request_repaint();
}

void kelv_automap_panel::repaint_all()
{
    renderer->redraw_map();
    request_repaint();
    renderer->request_repaint();
}

void kelv_automap_panel::paint(kelv_bitmap* b)
{
    int W = b->GetWidth(), H = b->GetHeight();
    b->DrawFilledRectangle(1, 1, W - 2, 20, kelv_colour(0, 0, 0));
    int tw = 0, th = 0;
    b->GetTextExtent(large_button_font, "Combat!", &tw, &th);
    int ty = (20 - th) / 2 + 1;
    int tx = W / 2 - tw / 2;
    if (tx <= 4)
        tx = 5;
    if (!renderer->is_playing())
        b->DrawTextTransparent(large_button_font, "  Map  ", tx, ty, kelv_colour(255, 255, 255));
    else if (combat)
        b->DrawTextTransparent(large_button_font, "Combat!", tx, ty, kelv_colour(255, 128, 128));
    else
        b->DrawTextTransparent(large_button_font, area_name.c_str(), 4, ty, kelv_colour(255, 255, 255));

    kelv_colour border = kelv_button_theme_in_use ? (*kelv_button_theme_in_use)[0] : kelv_colour(128, 128, 128);
    if (flash_state.is_running())
        border = flash_state.phase() ? kelv_colour(255, 255, 255) : kelv_colour(0, 0, 0);
    b->DrawLine(0, 0, W - 1, 0, border);
    b->DrawLine(0, 0, 0, H - 1, border);
    b->DrawLine(0, H - 1, W - 1, H - 1, border);
    b->DrawLine(W - 1, 0, W - 1, H - 1, border);
    b->DrawLine(0, 21, W - 1, 21, border);
    const kelv_colour black(0, 0, 0);
    b->SetPixel(0, 0, black);
    b->SetPixel(W - 1, 0, black);
    b->SetPixel(0, H - 1, black);
    b->SetPixel(W - 1, H - 1, black);
}

int kelv_automap_panel::animation_callback(int elapsed_ms)
{
    renderer->animate();
    if (flash_state.check_changed())
        request_repaint();
    if (flash_state.is_running())
        flash_state.advance(elapsed_ms);
    if (renderer->animating || flash_state.is_running())
    {
        quiet_ticks = 0;
        return 1;
    }
    // One more tick after everything stopped shows the last change of the flash; then
    // nothing is left to do until the next animation.
    return ++quiet_ticks < 2;
}

void kelv_automap_panel::focus_handler(wxFocusEvent& event)
{
    if (services)
        services->return_focus();
    else
        event.Skip();
}
