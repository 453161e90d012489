// The data of a "window_create" tag read into a pop-up's definition, and the text rules
// for names that reach the toolkit's menus. No toolkit here, so a test or a fuzzer can
// drive it alone.
#pragma once

#include <string>

struct kelv_popup_definition
{
    enum
    {
        name_size = 100,     // the length the stored geometry keeps
        command_size = 401,  // at most 400 characters
        max_cells = 500      // columns and rows
    };
    char name[name_size];
    std::string title;
    int cols; // 1 to 500
    int rows; // 1 to 500
    char command[command_size];
    int noscroll;
    int nowrap;
    int menuonly;
};

// Reads the five lines (name, title, size, command, options; each of the first four
// ended by a newline). Returns 0, with the reason logged, when a line is missing or
// the name is empty. The name is cut once to 99 characters, the command to 400, a line
// to 5999; columns and rows are clamped to 1..500.
int kelv_parse_popup_definition(const char* data, kelv_popup_definition& out);

// A label that the toolkit shows as it is: TAB and other control bytes become blanks
// (no accelerator can be made from it) and '&' is doubled (no mnemonic).
std::string kelv_plain_menu_label(const char* text);
