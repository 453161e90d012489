/*
 * The display's usable width and height, zero until set.
 */
#include "draw/screen_area.h"

int screen_width = 0;
int screen_height = 0;
