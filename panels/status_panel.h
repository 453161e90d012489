// The status displays as one side panel: the group display, the status display and the
// status bar (with its sky picture) get their tags, logins, disconnects, pings, places
// and option changes through it.
#pragma once

#include "client/config/config_store.h"
#include "client/frame_interfaces/side_panel.h"

class kelv_frame_services;
class kelv_group_display;
class kelv_status_display;
class kelv_status_bar;

class kelv_status_panel : public kelv_side_panel, public kelv_config_effects
{
public:
    // Creates the three windows as children of the frame (hidden), and puts them into
    // their places of the layout.
    explicit kelv_status_panel(kelv_frame_services& services);

    void register_tags(kelv_tag_table& table) override;
    void logged_in() override;
    void disconnected() override;
    void ping_sample(int ms) override;
    void layout_needs(kelv_layout_input& in) override;
    void layout_done(const kelv_layout_input& in, const kelv_layout_result& out) override;
    void font_changed() override;
    void theme_changed() override;
    // The frame tells the panels of a new theme (above), not the options' effects.
    using kelv_config_effects::theme_changed;
    int serve(kelv_frame_request request, int argument) override;
    kelv_config_effects* option_effects() override { return this; }

    // The options' side effects.
    void show_status_bar(int on) override;
    void show_sky_display(int on) override;
    void set_status_display_flag(int which, int on) override;
    void show_status_display(int on) override;
    void hide_group_display() override;

    kelv_group_display* group;
    kelv_status_display* display;
    kelv_status_bar* bar;
};
