// A windowless area of the main frame: a group of child windows laid out and shown together.
#pragma once

class wxWindow;

class kelv_panel
{
public:
    explicit kelv_panel(wxWindow* owner_window)
        : x(0), y(0), w(10), h(10), visible(1), owner(owner_window)
    {
    }
    // The child windows belong to the owner window and go with it.
    virtual ~kelv_panel() {}
    kelv_panel(const kelv_panel&) = delete;
    kelv_panel& operator=(const kelv_panel&) = delete;

    // Show or hide the subclass's windows.
    virtual void set_visible_hook(int visible_flag) = 0;
    // Place the subclass's windows inside x, y, w, h.
    virtual void do_layout() = 0;
    // Rebuild the looks of every button the panel owns (after a colour theme change).
    virtual void rerender_buttons() = 0;

    // Always lays out again, even with unchanged values.
    void set_geometry(int new_x, int new_y, int new_w, int new_h)
    {
        x = new_x;
        y = new_y;
        w = new_w;
        h = new_h;
        do_layout();
    }
    // Always calls the hook, even when the flag does not change.
    void set_visible(int visible_flag)
    {
        visible = visible_flag;
        set_visible_hook(visible_flag);
    }
    wxWindow* get_owner() const { return owner; }

    int x;
    int y;
    int w;
    int h;
    int visible;

protected:
    wxWindow* owner;
};
