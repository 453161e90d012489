#include "panels/popup_definition.h"

#include <cstring>

#include "core/debug_log.h"
#include "core/text_buffer.h"
#include "core/xml.h"

namespace
{
// One line of the data into line; returns the start of the next line, or null when
// the line just read was the last (no newline after it).
const char* read_line(const char* p, kelv_text_buffer& line)
{
    line.clear();
    while (*p && *p != '\n')
    {
        line.append_char(*p);
        p++;
    }
    return *p == '\n' ? p + 1 : nullptr;
}

// A leading decimal number as a C atoi reads it (blanks, sign, digits), saturated
// instead of overflowing; nothing readable gives 0.
int leading_number(const char* s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    int sign = 1;
    if (*s == '-' || *s == '+')
    {
        if (*s == '-')
            sign = -1;
        s++;
    }
    long long v = 0;
    while (*s >= '0' && *s <= '9')
    {
        if (v < 1000000)
            v = v * 10 + (*s - '0');
        s++;
    }
    return int(sign * v);
}

int clamp_cells(int v)
{
    if (v < 1)
        return 1;
    if (v > kelv_popup_definition::max_cells)
        return kelv_popup_definition::max_cells;
    return v;
}

void copy_cut(char* dest, const char* src, size_t size)
{
    size_t n = strlen(src);
    if (n > size - 1)
        n = size - 1;
    memcpy(dest, src, n);
    dest[n] = 0;
}
} // namespace

int kelv_parse_popup_definition(const char* data, kelv_popup_definition& out)
{
    static const char* const missing[] = {
        "Error in kelv_popup_manager::create_window(), no name.\n",
        "Error in kelv_popup_manager::create_window(), no title.\n",
        "Error in kelv_popup_manager::create_window(), no size.\n",
        "Error in kelv_popup_manager::create_window(), no command.\n",
    };
    out = kelv_popup_definition();
    if (!data)
        data = "";
    kelv_text_buffer lines[5];
    const char* p = data;
    for (int i = 0; i < 4; i++)
    {
        p = read_line(p, lines[i]);
        if (!p)
        {
            if (kelv_debug_level > 1)
                kelv_client_debug_printf("%s", missing[i]);
            return 0;
        }
    }
    read_line(p, lines[4]);
    if (!lines[0].c_str()[0])
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in kelv_popup_manager::create_window(), empty name.\n");
        return 0;
    }
    copy_cut(out.name, lines[0].c_str(), sizeof out.name);
    // The name is the key of the pop-up's saved place: made as the character file stores
    // it before any use, so that the place is found again in the next session.
    for (char* c = out.name; *c; c++)
        *c = (char)xml_stored_byte((unsigned char)*c);
    out.title = lines[1].c_str();
    const char* size = lines[2].c_str();
    out.cols = clamp_cells(leading_number(size));
    const char* second = next_arg(size);
    out.rows = clamp_cells(second ? leading_number(second) : 0);
    copy_cut(out.command, lines[3].c_str(), sizeof out.command);
    for (const char* word = lines[4].c_str(); word && *word; word = next_arg(word))
    {
        while (*word == ' ' || *word == '\t')
            word++;
        if (!*word)
            break;
        if (word_equal_nocase(word, "noscroll"))
            out.noscroll = 1;
        else if (word_equal_nocase(word, "nowrap"))
            out.nowrap = 1;
        else if (word_equal_nocase(word, "menuonly"))
            out.menuonly = 1;
    }
    return 1;
}

std::string kelv_plain_menu_label(const char* text)
{
    std::string label;
    for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; p++)
    {
        if (*p < 32 || *p == 127)
            label += ' ';
        else if (*p == '&')
            label += "&&";
        else
            label += char(*p);
    }
    return label;
}
