// Top-level frame base: window name, title in Latin-1, shared icons.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/icon.h>

#include "draw/frame.h"
#include "tests/draw/window_test_support.h"

// The title goes in as Latin-1 bytes, so "\xe9" must show as é; the window name is "kelv frame "
// followed by the shown title, which for the empty title leaves "kelv frame " alone.
TEST(kelv_frame_test, name_and_title)
{
    struct
    {
        const char* title;
        const wchar_t* shown;
    } cases[] = {{"Morvane", L"Morvane"}, {"Caf\xe9 map", L"Caf\u00e9 map"}, {"", L""}};
    for (auto& c : cases)
    {
        kelv_frame* f = new kelv_frame(nullptr, wxID_ANY, c.title, wxDefaultPosition, wxSize(200, 100));
        EXPECT_EQ(f->GetTitle(), wxString(c.shown));
        EXPECT_EQ(f->GetName(), wxString::FromAscii("kelv frame ") + wxString(c.shown));
        f->Destroy();
    }
    // Destroy only schedules deletion, so the pending events are pumped here to free the frames
    // before the next test runs.
    pump_pending();
}

TEST(kelv_frame_test, icons_apply_once_one_was_added)
{
    // The shared icon list must still be null, so this test relies on no icon having been added
    // earlier in the same process.
    EXPECT_EQ(kelv_frame_icons(), nullptr);
    kelv_frame* before = new kelv_frame(nullptr, wxID_ANY, "before");
    EXPECT_TRUE(before->GetIcons().IsEmpty());
    wxBitmap picture(16, 16, 32);
    wxIcon icon;
    icon.CopyFromBitmap(picture);
    kelv_frame_add_icon(icon);
    ASSERT_NE(kelv_frame_icons(), nullptr);
    // Only frames made after the first kelv_frame_add_icon get icons: before stays empty, after
    // carries exactly one.
    kelv_frame* after = new kelv_frame(nullptr, wxID_ANY, "after");
    EXPECT_EQ(after->GetIcons().GetIconCount(), 1u);
    before->Destroy();
    after->Destroy();
    pump_pending();
}
