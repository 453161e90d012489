/*
 * Builds each side panel and passes it to the frame services. Panels with their own place on
 * screen are first put into a layout slot, and the pop-up manager is also handed over as the
 * pop-up directory.
 */
#include "panels/install.h"

#include "client/frame_interfaces/frame_services.h"
#include "panels/status_panel.h"
#include "panels/direction_panel.h"
#include "panels/fkey_manager.h"
#include "panels/hint_buttons.h"
#include "panels/automap_side_panel.h"
#include "panels/channel_window.h"
#include "panels/popup_manager.h"
#include "panels/vote_menu.h"

void kelv_install_side_panels(kelv_frame_services& services)
{
    // Each panel is created here, placed into its slot of the layout and added to the
    // frame, which registers its tags and tells it of logins and disconnects.
    services.add_side_panel(new kelv_status_panel(services));
    // The panels after the status panel take the frame's window as their owner.
    wxWindow* frame = services.frame_window();

    kelv_direction_panel* directions = new kelv_direction_panel(frame, &services);
    // The direction panel's buttons are made before it enters the layout.
    directions->setup_buttons();
    services.set_layout_panel(kelv_slot_direction_panel, directions);
    services.add_side_panel(directions);
    kelv_hint_buttons* hints = new kelv_hint_buttons(frame, &services);
    services.set_layout_panel(kelv_slot_hint_buttons, hints);
    services.add_side_panel(hints);
    kelv_fkey_manager* fkeys = new kelv_fkey_manager(frame, &services);
    services.set_layout_panel(kelv_slot_fkey_manager, fkeys);
    services.add_side_panel(fkeys);
    // The automap is set up by its own installer, between the button panels and the pop-ups.
    kelv_install_automap(services);

    kelv_popup_manager* popups = new kelv_popup_manager(frame, &services);
    services.set_layout_panel(kelv_slot_popup_buttons, popups);
    services.set_popup_directory(popups);
    services.add_side_panel(popups);

    kelv_channel_window* channels = new kelv_channel_window(frame, &services);
    services.set_layout_panel(kelv_slot_channel_window, channels);
    services.add_side_panel(channels);
    services.add_side_panel(new kelv_vote_menu_panel(services));
}
