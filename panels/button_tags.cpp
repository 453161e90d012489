/*
 * Turns the name and data of a hint-button or function-key tag into a plain description of the
 * action it asks for. Each reader resets its output first, so every field is defined on every
 * path, and a null data pointer counts as empty. The tag number is checked first; only a valid
 * number gets its data read into a label, command or caption.
 */
#include "panels/button_tags.h"

#include <cstring>

#include "client/session/tag_table.h"

void kelv_read_hint_tag(const char* name, const char* data, kelv_hint_tag& out)
{
    out = kelv_hint_tag();
    if (!data)
        data = "";
    // Only names starting with 'b' give digits; any other name hands an empty string to the number
    // reader.
    const char* digits = name && name[0] == 'b' ? name + 1 : "";
    out.number = kelv_button_tag_number(digits);
    if (out.number < 1 || out.number > 12)
    {
        out.action = kelv_hint_tag::bogus;
        return;
    }
    const char* after = digits;
    while (*after >= '0' && *after <= '9')
        after++;
    // For example, "b3t" is ignored.
    if (*after == 't')
    {
        out.action = kelv_hint_tag::ignore;
        return;
    }
    // The first line is the label and the rest is the command; without a line end, the whole data
    // is the label and the button is emptied.
    const char* newline = strchr(data, '\n');
    if (!newline)
    {
        out.label = data;
        out.action = kelv_hint_tag::empty;
        return;
    }
    // For example, "Look\nlook around\r\n" gives the label "Look" and the command "look around".
    out.label.assign(data, newline - data);
    out.command = newline + 1;
    // One line without its line end: a command ending in a line end would send an extra
    // empty line after it.
    while (!out.command.empty() && (out.command.back() == '\n' || out.command.back() == '\r'))
        out.command.pop_back();
    out.action = out.command.empty() ? kelv_hint_tag::empty : kelv_hint_tag::set;
}

void kelv_read_fkey_tag(const char* name, const char* data, kelv_fkey_tag& out)
{
    out = kelv_fkey_tag();
    if (!data)
        data = "";
    // Only names starting with "bf" give digits.
    const char* digits = name && name[0] == 'b' && name[1] == 'f' ? name + 2 : "";
    // Too many digits read as 0, so no tag can reach outside the row.
    out.number = kelv_button_tag_number(digits);
    if (out.number < 1 || out.number > 12)
    {
        out.action = kelv_fkey_tag::bogus;
        return;
    }
    // Numbers 9 to 12 pass the range check but change nothing.
    if (out.number > 8)
    {
        out.action = kelv_fkey_tag::ignore;
        return;
    }
    // Leading line ends are skipped, and the caption is the first line that follows. For example,
    // "\n\nKick\nmore" gives "Kick".
    while (*data == '\n')
        data++;
    if (!*data)
    {
        out.action = kelv_fkey_tag::empty;
        return;
    }
    const char* end = strchr(data, '\n');
    out.caption.assign(data, end ? (size_t)(end - data) : strlen(data));
    out.action = kelv_fkey_tag::set;
}
