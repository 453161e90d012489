// The pop-ups the server defined, without their windows: two lists newest first (those
// shown in the button row, and the menu-only ones), found by name and by number.
#pragma once

#include <memory>
#include <vector>

class kelv_popup_button;

struct kelv_popup_entry
{
    char name[100];  // cut to 99 characters before any use
    int menu_only;
    int menu_index;  // the pop-up's item in the "&Popups" menu, -1 without one
    kelv_popup_button* button; // owned by the manager's owner window
};

class kelv_popup_list
{
public:
    enum
    {
        // A server cannot define more pop-ups than this.
        max_popups = 64
    };

    // The entry of that name (cut to 99 characters), the row's first, then the menu's.
    kelv_popup_entry* find(const char* name) const;
    // A new entry at the head of its list; null when the lists are full (logged).
    kelv_popup_entry* add(const char* name, int menu_only);
    // The n-th entry from 1, counting the row newest first and then the menu-only ones.
    kelv_popup_entry* by_number(int n) const;
    kelv_popup_entry* by_menu_index(int index) const;
    int count() const { return int(shown.size() + menu_only.size()); }
    // Every entry, the row's then the menu-only ones, each newest first.
    std::vector<kelv_popup_entry*> all() const;
    // Hands every entry over and leaves the lists empty.
    std::vector<std::unique_ptr<kelv_popup_entry>> take_all();

    // Newest first.
    std::vector<std::unique_ptr<kelv_popup_entry>> shown;
    std::vector<std::unique_ptr<kelv_popup_entry>> menu_only;
};
