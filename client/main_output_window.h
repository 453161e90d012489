// The large text window in the middle of the main frame: an ANSI display that, in the
// "Embedded" layout, places the group display and the docked automap in the top right
// corner of its text area, and answers the server's request to rebuild the maps.
#pragma once

#include "client/ansi_display.h"

class kelv_main_display : public kelv_ansi_display
{
public:
    kelv_main_display(wxWindow* parent, wxWindowID id, const char* name);

    // The windows it embeds (set once by the main frame; null until the panels exist).
    void set_automap_panel(kelv_embedded_window* panel) { automap_panel = panel; }
    void set_group_display(kelv_embedded_window* display) { group_display = display; }

    void size_changed(int rebuilt) override { layout(rebuilt); }
    void layout(int rebuilt);
    void line_hook(kelv_text_buffer& line) override;

    // What the layout asks of the embedded windows. The automap and group display fill
    // these in when they exist; until then the automap's margin comes from its option
    // and the group display counts as not empty with its current height.
    static int (*automap_twice_cell_size)(kelv_embedded_window* panel);
    static int (*group_display_is_empty)(kelv_embedded_window* display);
    static int (*group_display_get_height)(kelv_embedded_window* display);

private:
    kelv_embedded_window* automap_panel;
    kelv_embedded_window* group_display;
};

// '*' matches any run of characters; everything else matches itself exactly. The runs
// matched by the first four stars are appended to the captures that are not null.
int kelv_wildcard_match(const char* pattern, const char* subject, kelv_text_buffer* c1, kelv_text_buffer* c2,
                        kelv_text_buffer* c3, kelv_text_buffer* c4);
