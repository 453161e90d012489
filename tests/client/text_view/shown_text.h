// What a text display shows, read back by the tests: its display lines joined by line feeds.
#pragma once

#include <algorithm>
#include <string>

#include "client/text_view/ansi_display.h"
#include "client/text_view/textctrl.h"

// Every line, after any pending rewrap.
inline std::string display_text(kelv_ansi_display* display)
{
    kelv_textctrl* c = display->get_text_control();
    c->flush_rewrap();
    const kelv_textctrl_lines& m = c->model();
    std::string all;
    for (int i = 0; i <= m.get_last_line(); i++)
    {
        std::string line;
        m.line_text(i, line);
        all += line;
        all += '\n';
    }
    return all;
}

// The last few lines as they stand, without a rewrap: cheap enough to poll.
inline std::string display_tail(kelv_ansi_display* display, int lines)
{
    const kelv_textctrl_lines& m = display->get_text_control()->model();
    std::string all;
    for (int i = std::max(0, m.get_last_line() - (lines - 1)); i <= m.get_last_line(); i++)
    {
        std::string line;
        m.line_text(i, line);
        all += line;
        all += '\n';
    }
    return all;
}
