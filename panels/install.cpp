#include "panels/install.h"

#include "client/frame_services.h"
#include "panels/automap_side_panel.h"

void kelv_install_side_panels(kelv_frame_services& services)
{
    // Each panel is created here, placed into its slot of the layout and added to the
    // frame, which registers its tags and tells it of logins and disconnects.
    kelv_install_automap(services);
}
