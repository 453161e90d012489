/*
 * Holds nine button schemes and nine background schemes copied from the fixed tables below, and
 * chooses the two in use from configuration values read through function pointers the client
 * installs. build_colour_themes must run before the switches. Until then every slot is null, the
 * getters return null, and a switch leaves a null theme in use. A switch maps the option value to
 * a kelv_theme_id, takes that slot, and falls back to the blue slot when the slot is empty. Table
 * rows follow kelv_theme_id order, so a row index is a theme id.
 */
#include "draw/colour_themes.h"

#include "core/debug_log.h"

// Null until a switch function assigns them.
kelv_background_theme* kelv_background_theme_in_use = nullptr;
kelv_button_theme* kelv_button_theme_in_use = nullptr;
// Installed by the client; while they are null the switches read 0, which selects yellow.
int (*kelv_theme_option_button)() = nullptr;
int (*kelv_theme_option_background)() = nullptr;

namespace
{
// Static storage starts these null, which the getters and switches rely on before
// build_colour_themes.
kelv_button_theme* button_themes[kelv_theme_count];
kelv_background_theme* background_themes[kelv_theme_count];

// A plain aggregate, so the tables can be written as brace lists; to_colour turns an entry into a
// kelv_colour.
struct rgb
{
    int r, g, b;
};

// Index by index, in the order of kelv_theme_id.
const rgb button_colours[kelv_theme_count][kelv_button_theme::colour_count] = {
    // red
    {{192,0,0}, {192,0,0}, {255,192,0}, {80,0,0}, {255,255,255}, {96,96,96}, {64,0,0}, {255,255,255}, {128,96,0},
     {48,0,0}, {255,255,255}, {128,128,128}, {64,0,0}, {255,255,255}, {64,64,64}, {48,0,0}, {192,192,192}, {128,128,128},
     {48,0,0}, {255,255,255}, {96,96,96}, {32,0,0}, {255,255,255}, {48,48,48}, {32,0,0}, {96,96,96}},
    // brown
    {{160,96,64}, {160,96,64}, {160,96,64}, {80,48,32}, {255,255,255}, {96,96,96}, {64,48,32}, {255,255,255}, {128,96,64},
     {48,32,16}, {255,255,255}, {128,128,128}, {64,48,32}, {255,255,255}, {64,64,64}, {48,32,16}, {192,192,192}, {128,128,128},
     {48,32,16}, {255,255,255}, {96,96,96}, {32,24,16}, {255,255,255}, {48,48,48}, {32,24,16}, {96,96,96}},
    // yellow
    {{192,192,0}, {192,192,0}, {255,255,0}, {96,96,96}, {255,255,255}, {192,192,0}, {64,64,64}, {255,255,255}, {192,192,0},
     {48,48,48}, {255,255,255}, {255,255,0}, {64,64,64}, {255,255,255}, {128,128,0}, {48,48,48}, {192,192,192}, {255,255,0},
     {48,48,48}, {255,255,255}, {192,192,0}, {32,32,32}, {255,255,255}, {96,96,48}, {32,32,32}, {96,96,96}},
    // yellow-green
    {{144,192,0}, {144,192,0}, {192,255,0}, {72,96,0}, {255,255,255}, {144,192,0}, {48,64,0}, {255,255,255}, {144,192,0},
     {32,48,0}, {255,255,255}, {192,255,0}, {48,64,0}, {255,255,255}, {96,128,0}, {32,48,0}, {192,192,192}, {192,255,0},
     {32,48,0}, {255,255,255}, {144,192,0}, {16,32,0}, {255,255,255}, {72,96,48}, {16,32,0}, {96,96,96}},
    // green
    {{0,192,0}, {0,192,0}, {128,255,128}, {0,80,0}, {255,255,255}, {48,96,48}, {0,64,0}, {255,255,255}, {0,128,0},
     {0,48,0}, {255,255,255}, {64,128,64}, {0,64,0}, {255,255,255}, {32,64,32}, {0,48,0}, {192,192,192}, {64,128,64},
     {0,48,0}, {255,255,255}, {48,96,48}, {0,32,0}, {255,255,255}, {24,48,24}, {0,32,0}, {96,96,96}},
    // cyan
    {{48,144,192}, {48,144,192}, {64,192,255}, {0,64,80}, {255,255,255}, {48,144,192}, {0,48,64}, {255,255,255}, {32,96,128},
     {0,32,48}, {255,255,255}, {64,192,255}, {0,48,64}, {255,255,255}, {0,96,128}, {0,32,48}, {192,192,192}, {0,192,255},
     {0,32,48}, {255,255,255}, {0,144,192}, {0,24,32}, {255,255,255}, {24,72,96}, {0,24,32}, {96,96,96}},
    // blue
    {{48,48,192}, {48,48,192}, {64,64,255}, {0,0,80}, {255,255,0}, {48,48,192}, {0,0,64}, {255,255,0}, {32,32,128},
     {0,0,48}, {255,255,0}, {64,64,255}, {0,0,64}, {255,255,0}, {0,0,128}, {0,0,48}, {192,192,192}, {0,0,255},
     {0,0,48}, {255,255,0}, {0,0,192}, {0,0,32}, {255,255,0}, {24,24,96}, {0,0,32}, {96,96,96}},
    // purple
    {{192,96,192}, {192,96,192}, {255,192,255}, {80,0,80}, {255,255,255}, {96,48,96}, {64,0,64}, {255,255,255}, {128,64,128},
     {48,0,48}, {255,255,255}, {128,64,128}, {64,0,64}, {255,255,255}, {64,32,64}, {48,0,48}, {192,192,192}, {128,64,128},
     {48,0,48}, {255,255,255}, {96,48,96}, {32,0,32}, {255,255,255}, {48,24,48}, {32,0,32}, {96,96,96}},
    // grey
    {{192,192,192}, {192,192,192}, {192,192,192}, {80,80,80}, {255,255,255}, {128,128,128}, {64,64,64}, {255,255,255}, {96,96,96},
     {48,48,48}, {255,255,255}, {128,128,128}, {64,64,64}, {255,255,255}, {64,64,64}, {32,32,32}, {192,192,192}, {128,128,128},
     {48,48,48}, {255,255,255}, {96,96,96}, {32,32,32}, {255,255,255}, {64,64,64}, {32,32,32}, {96,96,96}},
};

// Bright, middle and dark.
const rgb background_colours[kelv_theme_count][3] = {
    {{80,0,0}, {56,0,0}, {32,0,0}}, // red
    {{80,32,16}, {56,24,16}, {32,16,8}}, // brown
    {{80,80,0}, {56,56,0}, {32,32,0}}, // yellow
    {{48,80,0}, {32,56,0}, {16,32,0}}, // yellow-green
    {{0,80,0}, {0,48,0}, {0,32,0}}, // green
    {{0,56,80}, {0,40,64}, {0,24,48}}, // cyan
    {{0,0,96}, {0,0,64}, {0,0,32}}, // blue
    {{80,0,80}, {56,0,56}, {32,0,32}}, // purple
    {{64,64,64}, {32,32,32}, {16,16,16}}, // grey
};

kelv_colour to_colour(const rgb& c)
{
    return kelv_colour(c.r, c.g, c.b);
}

// Logs only when kelv_debug_level exceeds 1.
void log_null_theme(const char* function, int value)
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("Error in %s() - null theme for index %d.\n", function, value);
}
} // namespace

// Example: option 60 gives kelv_theme_green (4), so the background switch picks bright (0,80,0),
// middle (0,48,0) and dark (0,32,0). Option 1 or 100 falls to the default and gives blue.
int kelv_theme_for_option(int value)
{
    switch (value)
    {
    case 0: return kelv_theme_yellow;
    case 2: return kelv_theme_red;
    case 40: return kelv_theme_brown;
    case 50: return kelv_theme_yellow_green;
    case 60: return kelv_theme_green;
    case 70: return kelv_theme_cyan;
    case 80: return kelv_theme_purple;
    case 90: return kelv_theme_grey;
    default: return kelv_theme_blue;
    }
}

void build_colour_themes()
{
    // Built once and kept for the whole run: windows hold pointers to them.
    for (int t = 0; t < kelv_theme_count; t++)
    {
        // A second call keeps the existing objects and only rewrites their colours, so pointers
        // that windows already hold stay valid.
        if (!button_themes[t])
            button_themes[t] = new kelv_button_theme();
        // Entry i of the table row becomes colours[i]. For red, entries 2 to 4 give the up
        // highlighted look a border of (255,192,0), a fill of (80,0,0) and white text.
        for (int i = 0; i < kelv_button_theme::colour_count; i++)
            button_themes[t]->colours[i] = to_colour(button_colours[t][i]);
    }
    for (int t = 0; t < kelv_theme_count; t++)
    {
        if (!background_themes[t])
            background_themes[t] = new kelv_background_theme();
        // Table columns 0, 1 and 2 are bright, middle and dark.
        background_themes[t]->bright = to_colour(background_colours[t][0]);
        background_themes[t]->middle = to_colour(background_colours[t][1]);
        background_themes[t]->dark = to_colour(background_colours[t][2]);
    }
}

// An id outside 0..8 gives null, and so does any id before build_colour_themes has run.
kelv_button_theme* kelv_get_button_theme(int id)
{
    return id >= 0 && id < kelv_theme_count ? button_themes[id] : nullptr;
}

kelv_background_theme* kelv_get_background_theme(int id)
{
    return id >= 0 && id < kelv_theme_count ? background_themes[id] : nullptr;
}

void switch_background_theme()
{
    // The option function is called on every switch, so the current configuration value is read
    // each time.
    int value = kelv_theme_option_background ? kelv_theme_option_background() : 0;
    kelv_background_theme_in_use = nullptr;
    kelv_background_theme_in_use = background_themes[kelv_theme_for_option(value)];
    // An empty slot occurs only before build_colour_themes has run; the blue fallback is then
    // empty too, leaving the theme in use null.
    if (!kelv_background_theme_in_use)
    {
        kelv_background_theme_in_use = background_themes[kelv_theme_blue];
        log_null_theme("switch_background_theme", value);
    }
}

void switch_button_theme()
{
    int value = kelv_theme_option_button ? kelv_theme_option_button() : 0;
    kelv_button_theme_in_use = nullptr;
    kelv_button_theme_in_use = button_themes[kelv_theme_for_option(value)];
    if (!kelv_button_theme_in_use)
    {
        // Same fallback as the background switch; the message names this function.
        kelv_button_theme_in_use = button_themes[kelv_theme_blue];
        log_null_theme("switch_button_theme", value);
    }
}

void switch_themes()
{
    // Background first, then buttons; each switch reads its own option and neither depends on the
    // other.
    switch_background_theme();
    switch_button_theme();
}
