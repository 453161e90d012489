// The records and the program's real fonts (needs an X server): a new record
// starts from the fonts as they stand, applying a record sets the fonts, font
// changes are stored back, and all of it survives a restart.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/font.h>

#include <cstdio>
#include <string>

#include "client/config/char_config.h"
#include "client/config/config_store.h"
#include "client/config_toolkit/config_fonts.h"
#include "draw/bitmap_font.h"
#include "tests/client/config/config_test_support.h"

namespace
{

// Each test starts from known fonts: an 8-point modern text font, a 6-point teletype button font
// and an 8-point teletype large button font. The bitmap fonts are created only while text_font is
// still null, so later tests in the process reuse them and only their faces and sizes are reset.
class config_fonts : public config_test::fresh_store
{
protected:
    void SetUp() override
    {
        config_test::fresh_store::SetUp();
        if (!text_font)
            kelv_create_bitmap_fonts(8);
        // The tracked text size is kept apart from the font's own point size (the apply test
        // checks text_font_size() and GetPointSize() separately), so it is set to match the
        // 8-point font.
        set_text_font_size(8);
        text_font->copy_from(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_MODERN)));
        button_font->copy_from(wxFont(wxFontInfo(6).Family(wxFONTFAMILY_TELETYPE)));
        large_button_font->copy_from(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_TELETYPE)));
    }
};

// Gives the native description string as UTF-8, the form the tests compare against a record's font
// and button_font fields.
std::string description(const wxFont& f)
{
    return std::string(f.GetNativeFontInfoDesc().utf8_str());
}

TEST_F(config_fonts, a_new_record_starts_from_the_current_fonts)
{
    // Both the font and the tracked size are moved to 11, so the new record's font_size of 11
    // agrees with either source.
    text_font->SetPointSize(11);
    set_text_font_size(11);
    kelv_char_config r;
    ASSERT_NE(r.font, nullptr);
    EXPECT_EQ(std::string(r.font), description(*text_font));
    EXPECT_EQ(r.font_size, 11);
    ASSERT_NE(r.button_font, nullptr);
    EXPECT_EQ(std::string(r.button_font), description(*button_font));
    EXPECT_EQ(r.button_font_size, 6);
}

TEST_F(config_fonts, applying_a_record_sets_all_three_fonts)
{
    load_system_config();
    kelv_char_config* c = TConfig::get_current();
    ASSERT_NE(c, nullptr);
    // The record's font strings are freed before new strdup copies replace them, so the record
    // keeps one heap string per field.
    free(c->font);
    c->font = strdup("DejaVu Serif Bold 12");
    c->font_size = 13;
    free(c->button_font);
    c->button_font = strdup("DejaVu Sans Mono 9");
    c->button_font_size = 9;
    TConfig::apply_font();
    EXPECT_EQ(text_font_size(), 13);
    EXPECT_EQ(text_font->GetPointSize(), 13);
    EXPECT_EQ(text_font->GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_NE(std::string(text_font->GetFaceName().utf8_str()).find("Serif"), std::string::npos);
    EXPECT_EQ(button_font->GetPointSize(), 9);
    // The test expects the large button font two points above the button font: 9 gives 11, as 6
    // gives 8 in SetUp and 7 gives 9 after a restart.
    EXPECT_EQ(large_button_font->GetPointSize(), 11);
    EXPECT_NE(std::string(large_button_font->GetFaceName().utf8_str()).find("Mono"), std::string::npos);
    // Measuring text shows the applied font is usable for drawing, not only relabelled.
    int w = 0, h = 0;
    text_font->get_text_extent("Hello", &w, &h);
    EXPECT_GT(w, 0);
}

TEST_F(config_fonts, sizes_the_toolkit_cannot_use_never_reach_it)
{
    load_system_config();
    kelv_char_config* c = TConfig::get_current();
    // Set at run time, where nothing checks them.
    c->font_size = 0;
    // With sizes of 0 and 100000 the test expects neither to appear: the button fonts keep their
    // SetUp sizes of 6 and 8, and the text font ends at 10.
    c->button_font_size = 100000;
    TConfig::apply_font();
    EXPECT_EQ(text_font->GetPointSize(), 10);
    EXPECT_EQ(button_font->GetPointSize(), 6);
    EXPECT_EQ(large_button_font->GetPointSize(), 8);
}

TEST_F(config_fonts, font_changes_are_stored_and_come_back_after_a_restart)
{
    load_system_config();
    TConfig::select_character("Bob");
    text_font->copy_from(wxFont(wxFontInfo(14).FaceName(wxString::FromAscii("DejaVu Sans")).Italic()));
    // The Store calls copy the font into the current record, Bob's here, and the Get calls read it
    // back from there.
    TConfig::StoreTextFont(*text_font);
    button_font->copy_from(wxFont(wxFontInfo(7).FaceName(wxString::FromAscii("DejaVu Sans Mono"))));
    TConfig::StoreButtonFont(*button_font);
    EXPECT_EQ(TConfig::GetFontSize(), 14);
    EXPECT_EQ(TConfig::GetButtonFontSize(), 7);
    std::string stored = TConfig::GetFontDescription();
    EXPECT_EQ(stored, description(*text_font));
    ASSERT_EQ(TConfig::save(), 1);
    expect_all_files_well_formed();

    // Another run starts from the start-up fonts and applies Bob's.
    text_font->copy_from(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_MODERN)));
    // This imitates a new run: the fonts go back to their start-up state and forget_all drops the
    // records, so only the saved files can bring Bob's fonts back.
    button_font->SetPointSize(6);
    TConfig::forget_all();
    load_system_config();
    EXPECT_STREQ(TConfig::get_current()->get_name(), "Bob");
    EXPECT_EQ(text_font->GetPointSize(), 14);
    EXPECT_EQ(text_font->GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_EQ(button_font->GetPointSize(), 7);
    EXPECT_EQ(large_button_font->GetPointSize(), 9);
    EXPECT_EQ(description(*text_font), stored);
}

}  // namespace

// OnInit does nothing, so wxEntryStart gets an application object while main keeps control of the
// test run.
class config_test_app : public wxApp
{
public:
    bool OnInit() override { return true; }
};

wxIMPLEMENT_APP_NO_MAIN(config_test_app);

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing tests needs no toolkit, so it works without an X server.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // The exit code 2 keeps a toolkit start-up failure apart from test failures, which
    // RUN_ALL_TESTS reports as 1.
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "cannot start the toolkit (is an X server running?)\n");
        return 2;
    }
    // As the program does where it starts.
    kelv_install_config_font_hooks();
    int result = RUN_ALL_TESTS();
    // OnExit runs before wxEntryCleanup, so the application cleans up while the toolkit is still
    // set up.
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
