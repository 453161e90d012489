/*
 * Keeps the channel nodes in a singly linked list sorted by strcmp, plus per-page selection and
 * the divert target for incoming text. The list owns the nodes and frees them in clear; the tab
 * and display pointers are never freed here. The window calls set_divert_channel and route as tags
 * and text arrive, then pick_selected and update_selected_flags before showing the views.
 */
#include "panels/channel_list.h"

#include <cstring>

#include "core/debug_log.h"
#include "core/text_buffer.h"

const char* const kelv_channel_list::all_name = "(all)";

namespace
{
// The name as it is stored: cut to 39 characters.
void cut_name(const char* name, char (&out)[kelv_channel_node::name_size])
{
    // Cuts the name to name_size - 1, which is 39 bytes. find uses the same cut, so a long name
    // still matches its stored form.
    size_t n = strlen(name);
    if (n > kelv_channel_node::name_size - 1)
        n = kelv_channel_node::name_size - 1;
    memcpy(out, name, n);
    out[n] = 0;
}
} // namespace

kelv_channel_list::kelv_channel_list()
    : selected(nullptr), other_page_selected(nullptr), divert_channel(nullptr), all_channel(nullptr),
      divert_to_all_only(0), current_page(0), channels(nullptr)
{
}

kelv_channel_list::~kelv_channel_list()
{
    clear();
}

// Walks the whole list, and create calls it on every new channel.
int kelv_channel_list::count() const
{
    int n = 0;
    for (kelv_channel_node* node = channels; node; node = node->next)
        n++;
    return n;
}

kelv_channel_node* kelv_channel_list::find(const char* name) const
{
    if (!name)
        return nullptr;
    char key[kelv_channel_node::name_size];
    cut_name(name, key);
    for (kelv_channel_node* node = channels; node; node = node->next)
        if (strcmp(node->name, key) == 0)
            return node;
    return nullptr;
}

kelv_channel_node* kelv_channel_list::create(const char* name)
{
    if (!name)
        return nullptr;
    // The limit of 64 includes "(all)".
    if (count() >= max_channels)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Warning in kelv_channel_window::find_or_create_channel(), too many channels, "
                                     "'%.39s' not created.\n",
                                     name);
        return nullptr;
    }
    // Value-initialized, so page, marks, link and view pointers all start at zero or null.
    kelv_channel_node* node = new kelv_channel_node();
    // The bounded copy logs a name that is cut.
    safe_strcpy(node->name, name, kelv_channel_node::name_size);
    node->page = current_page;
    kelv_channel_node** link = &channels;
    // The new node goes before the first name that is not smaller. create does not look for
    // duplicates; set_divert_channel calls find first.
    while (*link && strcmp((*link)->name, node->name) < 0)
        link = &(*link)->next;
    node->next = *link;
    *link = node;
    // Only the first node created while nothing is selected gets the selection and its flag.
    if (!selected)
    {
        selected = node;
        node->selected_flag = 1;
    }
    return node;
}

int kelv_channel_list::set_divert_channel(const char* name, kelv_channel_node* created[2])
{
    int n = 0;
    // "(all)" is looked up or created once until clear forgets it. If the list is full, it stays
    // null and route reports an error.
    if (!all_channel)
    {
        all_channel = find(all_name);
        if (!all_channel)
        {
            all_channel = create(all_name);
            if (all_channel)
                created[n++] = all_channel;
        }
    }
    kelv_channel_node* node = find(name);
    // With a null name, both divert_channel and divert_to_all_only end up cleared, so the next
    // route reports an error.
    if (!node && name)
    {
        node = create(name);
        if (node)
            created[n++] = node;
    }
    divert_channel = node;
    // Set only when a name was given but could not be created, because the list is full.
    divert_to_all_only = node == nullptr && name != nullptr;
    return n;
}

void kelv_channel_list::clear_divert_channel()
{
    // Clearing with nothing diverted is logged and changes nothing.
    if (!divert_channel && !divert_to_all_only)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in kelv_channel_window::clear_divert_channel(), null divert channel?\n");
        return;
    }
    divert_channel = nullptr;
    divert_to_all_only = 0;
}

int kelv_channel_list::route(kelv_channel_node* out[2])
{
    if ((!divert_channel && !divert_to_all_only) || !all_channel)
    {
        if (kelv_debug_level > 0)
            kelv_client_debug_printf("Error in kelv_channel_window::display_socket_data(), null divert channel?\n");
        return 0;
    }
    int n = 0;
    if (divert_channel)
        out[n++] = divert_channel;
    // "(all)" is always last, and it appears twice when it is itself the divert target.
    out[n++] = all_channel;
    // Unread marks are only set here; click_tab clears them.
    for (int i = 0; i < n; i++)
        if (out[i] != selected)
            out[i]->unread = 1;
    return n;
}

void kelv_channel_list::clear()
{
    selected = nullptr;
    other_page_selected = nullptr;
    divert_channel = nullptr;
    all_channel = nullptr;
    divert_to_all_only = 0;
    // Only the nodes are freed; the window must have deleted their tabs and displays already.
    while (channels)
    {
        kelv_channel_node* next = channels->next;
        delete channels;
        channels = next;
    }
}

void kelv_channel_list::pick_selected()
{
    // A selection that is already on the current page is kept.
    if (selected && selected->page == current_page)
        return;
    for (kelv_channel_node* node = channels; node; node = node->next)
        if (node->page == current_page)
        {
            selected = node;
            return;
        }
}

int kelv_channel_list::current_page_used() const
{
    for (kelv_channel_node* node = channels; node; node = node->next)
        if (node->page == current_page)
            return 1;
    return 0;
}

void kelv_channel_list::update_selected_flags()
{
    // Nodes on the other page keep whatever flag they had.
    for (kelv_channel_node* node = channels; node; node = node->next)
        if (node->page == current_page)
            node->selected_flag = node == selected;
}

void kelv_channel_list::click_tab(const char* label, kelv_channel_node* clicked)
{
    // The label goes through find, so it is cut to 39 bytes just like a stored name.
    if (kelv_channel_node* node = find(label))
        selected = node;
    if (clicked)
        clicked->unread = 0;
}

void kelv_channel_list::move_to_other_page(kelv_channel_node* node)
{
    if (node)
        node->page = !node->page;
}

void kelv_channel_list::swap_pages()
{
    // Each page remembers its own selection: the one being left is parked in other_page_selected
    // and the parked one comes back.
    current_page = !current_page;
    kelv_channel_node* swap = selected;
    selected = other_page_selected;
    other_page_selected = swap;
    pick_selected();
}
