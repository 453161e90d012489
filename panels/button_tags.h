// The hint-button and function-key tags ("b1".."b12", "bf1".."bf12") as data, read
// without any window, so that any bytes a server sends can be tried on them alone.
#pragma once

#include <string>

// What a hint-button tag asks for.
struct kelv_hint_tag
{
    enum action_kind
    {
        bogus,  // number outside 1..12: logged, nothing changes
        ignore, // a 't' right after the digits: nothing changes
        set,    // a label and a non-empty command
        empty   // no command: the button is emptied
    };
    action_kind action;
    int number;
    std::string label;
    std::string command; // without trailing line ends
};
void kelv_read_hint_tag(const char* name, const char* data, kelv_hint_tag& out);

// What a function-key tag asks for.
struct kelv_fkey_tag
{
    enum action_kind
    {
        bogus,  // below 1 or above 12: logged, nothing changes
        ignore, // 9 to 12: keys without a button
        set,    // a caption: the button becomes active
        empty   // no caption: the button is emptied and inactive
    };
    action_kind action;
    int number;
    std::string caption;
};
void kelv_read_fkey_tag(const char* name, const char* data, kelv_fkey_tag& out);
