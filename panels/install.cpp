#include "panels/install.h"

#include "client/frame_services.h"
#include "panels/vote_menu.h"

void kelv_install_side_panels(kelv_frame_services& services)
{
    // Each panel is created here, placed into its slot of the layout and added to the
    // frame, which registers its tags and tells it of logins and disconnects.
    services.add_side_panel(new kelv_vote_menu_panel(services));
}
