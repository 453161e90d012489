// Test entry for the drawing tests that need no display: pixel buffers and PNG decoding work
// with the toolkit's base initialised only.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk())
        return 2;
    wxImage::AddHandler(new wxPNGHandler);
    return RUN_ALL_TESTS();
}
