// The nine built-in colour schemes for buttons and for the main frame's background, and
// the two that the configuration selects.
#pragma once

#include "draw/colour.h"

enum kelv_theme_id
{
    kelv_theme_red,
    kelv_theme_brown,
    kelv_theme_yellow,
    kelv_theme_yellow_green,
    kelv_theme_green,
    kelv_theme_cyan,
    kelv_theme_blue,
    kelv_theme_purple,
    kelv_theme_grey,
    kelv_theme_count
};

struct kelv_background_theme
{
    kelv_colour bright, middle, dark;
};

// 0: the automap panel's frame; 1: the group and status displays' frame; 2 to 25: eight
// (border, fill, text) triples for the button looks: up highlighted, up hovered
// highlighted, up, up hovered, down, down toggle, down hovered toggle, disabled.
struct kelv_button_theme
{
    enum
    {
        colour_count = 26
    };
    kelv_colour colours[colour_count];
    const kelv_colour& operator[](int i) const { return colours[i]; }
};

extern kelv_background_theme* kelv_background_theme_in_use;
extern kelv_button_theme* kelv_button_theme_in_use;

// Where the switches read the configuration's theme options (current_theme and
// current_background_theme); filled in by the client at start-up. Unset, they read 0.
extern int (*kelv_theme_option_button)();
extern int (*kelv_theme_option_background)();

// The theme an option value selects: 0 yellow, 2 red, 40 brown, 50 yellow-green,
// 60 green, 70 cyan, 80 purple, 90 grey, anything else blue.
int kelv_theme_for_option(int value);

// Builds the eighteen schemes, once, before any window exists.
void build_colour_themes();
kelv_button_theme* kelv_get_button_theme(int id);
kelv_background_theme* kelv_get_background_theme(int id);

void switch_background_theme();
void switch_button_theme();
void switch_themes();
