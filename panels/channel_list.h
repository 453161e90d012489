// The channels of the channel window without its windows: names in byte order, the two
// tab pages with a selection each, unread marks, and where diverted text goes. The
// window keeps a tab and a display per node; this list only decides.
#pragma once

class kelv_channel_tab_button;
class kelv_channel_display;

struct kelv_channel_node
{
    enum
    {
        name_size = 40
    };
    char name[name_size];
    int page;          // 0 or 1
    int unread;        // text came while another tab was shown
    int selected_flag; // its tab shows the selected look
    kelv_channel_node* next;
    // Owned by the channel window, never touched here.
    kelv_channel_tab_button* tab;
    kelv_channel_display* display;
};

class kelv_channel_list
{
public:
    enum
    {
        // A server cannot make more channels than this (the combined one counts).
        max_channels = 64
    };
    static const char* const all_name; // "(all)"

    kelv_channel_list();
    // Frees the nodes only: the window deletes their tab and display first.
    ~kelv_channel_list();
    kelv_channel_list(const kelv_channel_list&) = delete;
    kelv_channel_list& operator=(const kelv_channel_list&) = delete;

    kelv_channel_node* head() const { return channels; }
    int count() const;
    // The node whose stored name equals the name cut to 39 characters, or null.
    kelv_channel_node* find(const char* name) const;
    // Links in a new node in name order on the current page (selected when nothing is);
    // null for a null name, or when the list is full (logged).
    kelv_channel_node* create(const char* name);

    // "chdiv": creates "(all)" first when missing, then the named channel, which receives
    // the diverted text. When the list is full the text goes to "(all)" alone. Returns
    // the nodes created (0 to 2) in out, in creation order.
    int set_divert_channel(const char* name, kelv_channel_node* created[2]);
    // "chudiv".
    void clear_divert_channel();
    // Where one piece of diverted text goes (0 to 2 nodes, the channel's display first,
    // then "(all)"; "(all)" as the channel itself is given twice); nodes not selected
    // are marked unread. 0 when no channel is diverted to (logged).
    int route(kelv_channel_node* out[2]);

    // Forgets every node (the window deleted their views first); the page stays.
    void clear();

    // The first node of the current page becomes selected when the selection is none or
    // on the other page; an empty page leaves it as it is.
    void pick_selected();
    // Whether any node is on the current page.
    int current_page_used() const;
    // Sets each current-page node's selected flag from the selection; returns 1 when a
    // flag changed. Unread marks of the selected tab stay until it is clicked.
    void update_selected_flags();

    // A tab click: selects the node of that label (none found: unchanged), and clears
    // the clicked node's unread mark.
    void click_tab(const char* label, kelv_channel_node* clicked);
    // A page box click: the node moves to the other page.
    void move_to_other_page(kelv_channel_node* node);
    // The page-swap button.
    void swap_pages();

    kelv_channel_node* selected;
    kelv_channel_node* other_page_selected;
    kelv_channel_node* divert_channel;
    kelv_channel_node* all_channel;
    // Set while a "chdiv" named a channel beyond the limit: text goes to "(all)" alone.
    int divert_to_all_only;
    int current_page;

private:
    kelv_channel_node* channels;
};
