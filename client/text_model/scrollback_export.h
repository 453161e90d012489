// Saving what a text display received (its render list, with the server's own line
// breaks) as an HTML document that keeps the ANSI colours, or as plain text.
#pragma once

#include <cstdio>

class kelv_ansi_parser;

// The HTML class of a colour code (0, or 0x31 to 0x37) with attributes (4 bright,
// 8 dim); "bogus" for an unknown code.
const char* render_get_html_color(int colour_code, int attributes);

// The writers return 1 when every write succeeded, 0 at the first failed one.
int write_html_header(FILE* file);
int write_html_footer(FILE* file);
int save_html_log(kelv_ansi_parser& display, FILE* file);
int save_text_log(kelv_ansi_parser& display, FILE* file);

// Writes the display into the file at path (plain: text, else HTML): 1 when all of it
// reached the file, 0 when the file could not be opened, -1 when a write failed. A regular
// file is replaced through a temporary file in the same folder, so a failed save leaves an
// earlier file of that name untouched; a path naming something else (a device, a pipe) is
// written in place.
int kelv_save_logfile(kelv_ansi_parser& display, const char* path, int plain);
