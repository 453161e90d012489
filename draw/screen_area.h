// The usable area of the display that holds the main frame, read once at start-up when the
// frame is shown (0 before): the windows of their own (the pop-ups, the map) are placed and
// sized within it.
#pragma once

extern int screen_width;
extern int screen_height;
