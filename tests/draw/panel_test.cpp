// The windowless panel base: every geometry and visibility call reaches the subclass.
#include <gtest/gtest.h>

#include <string>

#include "draw/panel.h"

namespace
{
class recording_panel : public kelv_panel
{
public:
    // The owner is the panel's own address, so get_owner can be checked against it without making
    // a real window.
    recording_panel() : kelv_panel(reinterpret_cast<wxWindow*>(this)) {}
    void set_visible_hook(int v) override { calls += "visible(" + std::to_string(v) + ") "; }
    // The hook records x, y, w and h, which set_geometry has already updated by the time it calls
    // do_layout, as layout(5,6,70,80) shows.
    void do_layout() override
    {
        calls += "layout(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                 std::to_string(h) + ") ";
    }
    void rerender_buttons() override { calls += "rerender "; }
    std::string calls;
};
} // namespace

TEST(kelv_panel_test, starts_at_ten_by_ten_and_visible)
{
    recording_panel p;
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.w, 10);
    EXPECT_EQ(p.h, 10);
    EXPECT_EQ(p.visible, 1);
    EXPECT_EQ(p.get_owner(), reinterpret_cast<wxWindow*>(&p));
    EXPECT_EQ(p.calls, "");
}

TEST(kelv_panel_test, every_call_reaches_the_subclass_even_unchanged)
{
    recording_panel p;
    // This is the same geometry as the starting 10 by 10, and set_visible(0) is repeated below;
    // the hooks still run each time, with no skipping of unchanged values.
    p.set_geometry(0, 0, 10, 10);
    p.set_geometry(5, 6, 70, 80);
    p.set_visible(0);
    p.set_visible(0);
    EXPECT_EQ(p.calls, "layout(0,0,10,10) layout(5,6,70,80) visible(0) visible(0) ");
    EXPECT_EQ(p.visible, 0);
    kelv_panel* base = &p;
    base->rerender_buttons();
    // "rerender " is 9 characters, so this checks only the last call, made through a kelv_panel
    // pointer to show that it reaches the subclass override.
    EXPECT_EQ(p.calls.substr(p.calls.size() - 9), "rerender ");
}
