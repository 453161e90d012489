// The automap's part in the main frame: its tags, its reset on a dropped connection, its
// repaint at login, the map-size requests, and its windows in the frame's layout.
#pragma once

#include "client/frame_interfaces/side_panel.h"

class kelv_frame_services;
class kelv_automap_panel;
class kelv_automap_frame;

class kelv_automap_side_panel : public kelv_side_panel
{
public:
    explicit kelv_automap_side_panel(kelv_automap_panel* panel) : panel(panel) {}

    void register_tags(kelv_tag_table& table) override;
    void logged_in() override;
    void disconnected() override;
    int serve(kelv_frame_request request, int argument) override;
    void font_changed() override;
    void theme_changed() override;

private:
    kelv_automap_panel* panel; // a window of the frame: not owned
};

// Creates the automap frame and panel, puts them into the frame's layout and adds the
// automap's side panel.
void kelv_install_automap(kelv_frame_services& services);
