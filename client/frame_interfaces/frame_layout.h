// The figures of the main frame's layout: what it asks (the options, the sizes the side
// panels need) and where each window goes. Side panels read these in layout_needs and
// layout_done (client/frame_interfaces/side_panel.h).
#pragma once

// Where one of the main frame's children goes.
struct kelv_layout_rect
{
    int x, y, w, h;
    int placed; // 0: the layout does not place this window
};

struct kelv_layout_input
{
    int width, height;
    int layout;              // current_layout: 0 Embedded, 1 Left Top, 2 Left Bottom
    int automap_docked_shown; // docked and automap_display on
    int automap_width, automap_height;
    int direction_buttons, hint_buttons, fkey_buttons, popup_buttons;
    int fkey_width;          // the function-key row's preferred width for a height of 46
    int status_bar;
    int group_display;       // group_status_display != 0
    int group_height;        // the group display's needed height
    int hpbar, exp_bar, enemy_hpbar;
    int channel_window;      // logged in and channel_window_enable
    int channel_height_percent;
    int input_height;
};

struct kelv_layout_result
{
    kelv_layout_rect direction, hint, automap, group, fkey, popup, status_bar, input, status_display, channel,
        main_output;
    int left, right; // L and R of the main column
};
