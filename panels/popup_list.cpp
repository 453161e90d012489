/*
 * Stores pop-up entries in two vectors of owned entries, each newest first because add inserts at
 * the front. find, by_number, by_menu_index and all search the button row's list before the
 * menu-only one. Names are cut to 99 characters both when stored and when looked up, so a longer
 * name still finds its entry.
 */
#include "panels/popup_list.h"

#include <cstring>

#include "core/debug_log.h"

namespace
{
void cut_copy(char (&out)[100], const char* name)
{
    // A null name is copied as empty.
    size_t n = strlen(name ? name : "");
    if (n > sizeof out - 1)
        n = sizeof out - 1;
    memcpy(out, name, n);
    out[n] = 0;
}
} // namespace

kelv_popup_entry* kelv_popup_list::find(const char* name) const
{
    if (!name)
        return nullptr;
    char key[100];
    cut_copy(key, name);
    for (auto* list : {&shown, &menu_only})
        for (auto& entry : *list)
            if (strcmp(entry->name, key) == 0)
                return entry.get();
    return nullptr;
}

kelv_popup_entry* kelv_popup_list::add(const char* name, int only_in_menu)
{
    // The limit counts both lists together.
    if (count() >= max_popups)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Warning in kelv_popup_manager::create_window(), too many popup windows, "
                                     "'%.99s' not created.\n",
                                     name ? name : "");
        return nullptr;
    }
    std::unique_ptr<kelv_popup_entry> entry(new kelv_popup_entry());
    cut_copy(entry->name, name);
    entry->menu_only = only_in_menu;
    entry->menu_index = -1;
    entry->button = nullptr;
    kelv_popup_entry* result = entry.get();
    auto& list = only_in_menu ? menu_only : shown;
    list.insert(list.begin(), std::move(entry));
    return result;
}

kelv_popup_entry* kelv_popup_list::by_number(int n) const
{
    if (n < 1)
        return nullptr;
    // Example: three row entries and two menu-only ones: n=4 gives i=3, then 0, the newest
    // menu-only entry. Adding an entry shifts every later number.
    size_t i = size_t(n - 1);
    if (i < shown.size())
        return shown[i].get();
    i -= shown.size();
    return i < menu_only.size() ? menu_only[i].get() : nullptr;
}

kelv_popup_entry* kelv_popup_list::by_menu_index(int index) const
{
    // -1 marks an entry without a menu item, so it never matches.
    if (index < 0)
        return nullptr;
    for (kelv_popup_entry* entry : all())
        if (entry->menu_index == index)
            return entry;
    return nullptr;
}

std::vector<kelv_popup_entry*> kelv_popup_list::all() const
{
    std::vector<kelv_popup_entry*> out;
    for (auto* list : {&shown, &menu_only})
        for (auto& entry : *list)
            out.push_back(entry.get());
    return out;
}

std::vector<std::unique_ptr<kelv_popup_entry>> kelv_popup_list::take_all()
{
    std::vector<std::unique_ptr<kelv_popup_entry>> out;
    for (auto* list : {&shown, &menu_only})
    {
        for (auto& entry : *list)
            out.push_back(std::move(entry));
        list->clear();
    }
    return out;
}
