// Test entry for the drawing tests that need an X server (fonts, windows): starts the
// toolkit once, without running its event loop; tests pump pending events themselves.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>

// Fonts and GTK keep caches until exit that the leak checker would report; they are not
// ours. Use-after-free and overflow checks stay on.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace
{
class test_app : public wxApp
{
public:
    bool OnInit() override { return true; }
};
} // namespace

wxIMPLEMENT_APP_NO_MAIN(test_app);

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Scale 1 (a scaled display would stretch the 1x back buffers and the text goldens) and
    // no accessibility bus.
    setenv("GDK_SCALE", "1", 1);
    setenv("GDK_DPI_SCALE", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "cannot start the toolkit (is an X server running?)\n");
        return 2;
    }
    wxImage::AddHandler(new wxPNGHandler);
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
