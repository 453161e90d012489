// The table that turns a complete tag from the server into a call: the main frame and
// each side panel add rows, and dispatch keeps one fixed order of names whatever the
// order in which the rows were added.
#pragma once

#include <functional>
#include <vector>

// How a row's name is compared with a tag's name.
enum kelv_tag_rule
{
    kelv_tag_exact,       // the whole name, case-sensitive
    kelv_tag_prefix,      // the name begins with the row's text
    kelv_tag_fkey_number, // "bf" then a number of at least 1
    kelv_tag_hint_number  // "b" then a number of at least 1
};

// Positions of the rows: lower numbers are compared first. A tag's name matches at most
// one position; every handler added at that position runs, in the order of their steps.
enum kelv_tag_order
{
    kelv_tag_order_login = 1,
    kelv_tag_order_map,
    kelv_tag_order_walkfail,
    kelv_tag_order_dirs,
    kelv_tag_order_areaname,
    kelv_tag_order_combat,
    kelv_tag_order_ncombat,
    kelv_tag_order_uuid,
    kelv_tag_order_enemyhp,
    kelv_tag_order_group,
    kelv_tag_order_xpp,
    kelv_tag_order_event,
    kelv_tag_order_hp,
    kelv_tag_order_sound,
    kelv_tag_order_bclear,
    kelv_tag_order_window_create,
    kelv_tag_order_append,
    kelv_tag_order_unappend,
    kelv_tag_order_chdiv,
    kelv_tag_order_chudiv,
    kelv_tag_order_divert,
    kelv_tag_order_undivert,
    kelv_tag_order_config,
    kelv_tag_order_skystate,
    kelv_tag_order_icons,
    kelv_tag_order_votemenu,
    kelv_tag_order_fkey_button,
    kelv_tag_order_hint_button
};

// The handler gets the tag's name, its data (NUL-terminated) and the data's length.
using kelv_tag_handler = std::function<void(const char* name, const char* data, int length)>;

class kelv_tag_table
{
public:
    // Adds a handler at a position. step orders several handlers of one position
    // ("dirs" is parsed by the frame first, then given to the panels that show exits).
    void add(int order, const char* name, kelv_tag_rule rule, kelv_tag_handler handler, int step = 0);

    // Runs the handlers of the first position whose row matches the name; returns 0 and
    // logs "no handler" when none matches.
    int dispatch(const char* name, const char* data, int length) const;

    // Whether a name matches a row (exposed for tests of the rules).
    static int matches(const char* name, const char* row_name, kelv_tag_rule rule);

private:
    struct row
    {
        int order;
        int step;
        int sequence;
        const char* name;
        kelv_tag_rule rule;
        kelv_tag_handler handler;
    };
    std::vector<row> rows;
};

// The number after "b" (or "bf") of a button tag: the decimal digits that follow, read
// up to the first other character; 0 when there are none or when they are too many for
// an int, so such a name is no button tag.
int kelv_button_tag_number(const char* digits);

// The data of a "dirs" tag: its first word ("on", "off" or another) and, when its second
// word starts with two letters from 'A' to '`', the exit mask they carry (five bits
// each). Returns 1 when a mask was found, 0 when there is no second word, -1 when the
// second word carries no mask (the mask is then 0 and should be left alone).
struct kelv_dirs_data
{
    int enable; // 1 "on", 0 "off", -1 any other first word
    int mask;
};
int kelv_parse_dirs(const char* data, kelv_dirs_data& out);
