// The large text window in the middle of the main frame: an ANSI display that, in the
// "Embedded" layout, places the group display and the docked automap in the top right
// corner of its text area, and answers the server's request to rebuild the maps.
#pragma once

#include "client/text_view/ansi_display.h"

// What the main output window's layout asks of the windows it embeds; the main frame
// answers, through the panels that own them.
class kelv_embedded_sizes
{
public:
    virtual ~kelv_embedded_sizes() {}
    virtual int automap_twice_cell_size() = 0;
    virtual int group_display_is_empty() = 0;
    virtual int group_display_height() = 0;
};

class kelv_main_display : public kelv_ansi_display
{
public:
    kelv_main_display(wxWindow* parent, wxWindowID id, const char* name, kelv_frame_services* services,
                      kelv_embedded_sizes& sizes);

    // The windows it embeds (set once by the main frame; null until the panels exist).
    void set_automap_panel(kelv_embedded_window* panel) { automap_panel = panel; }
    void set_group_display(kelv_embedded_window* display) { group_display = display; }

    void size_changed(int rebuilt) override { layout(rebuilt); }
    void layout(int rebuilt);
    void line_hook(kelv_text_buffer& line) override;

private:
    kelv_embedded_sizes& sizes;
    kelv_embedded_window* automap_panel;
    kelv_embedded_window* group_display;
};

// '*' matches any run of characters; everything else matches itself exactly. The runs
// matched by the first four stars are appended to the captures that are not null.
int kelv_wildcard_match(const char* pattern, const char* subject, kelv_text_buffer* c1, kelv_text_buffer* c2,
                        kelv_text_buffer* c3, kelv_text_buffer* c4);
