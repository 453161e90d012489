// The pattern behind the main frame's windows, drawn in the background theme's colours.
// The same style, colours and size always give the same pixels: the generator restarts
// from one saved state for every row.
#pragma once

class kelv_bitmap;
struct kelv_background_theme;

// Styles by the option theme_bg_setting: 0 none, 1 solid, 2 maze 1, 3 (and any value
// not listed) maze 2, 4 bubbles, 5 maze 3.
void kelv_draw_background_pattern(kelv_bitmap& bitmap, int width, int height, int style,
                                  const kelv_background_theme& theme);

// The size of a background bitmap for a window: the window size rounded down to a
// multiple of 256 plus 256, never smaller than the old bitmap.
int kelv_background_side(int old_side, int window_side);

// The host name of a web address ("http://host:80/path" gives "host").
const char* kelv_web_host_name(const char* address, char* out, int size);
