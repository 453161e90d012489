// Theme options to schemes, and the colours of each scheme where they differ.
#include <gtest/gtest.h>

#include "draw/colour_themes.h"

namespace
{

// These are read through the hooks installed in SetUpTestSuite, so each switch call sees whatever
// a test last stored here.
int button_option = 0;
int background_option = 0;

class colour_themes : public testing::Test
{
protected:
    // The theme tables are built once for the whole suite; later tests only change the options and
    // switch.
    static void SetUpTestSuite()
    {
        kelv_theme_option_button = []() { return button_option; };
        kelv_theme_option_background = []() { return background_option; };
        build_colour_themes();
    }
    // Clears the hooks so that, after this suite, they no longer call back into this file's
    // variables.
    static void TearDownTestSuite()
    {
        kelv_theme_option_button = nullptr;
        kelv_theme_option_background = nullptr;
    }
};

TEST_F(colour_themes, OptionValuesSelectTheirSchemeForBothKinds)
{
    // Value 0, 2 and the multiples of ten from 40 to 90 each select a named scheme. Every other
    // value tested, including 1, 10 and a negative, falls back to blue.
    const struct
    {
        int value;
        kelv_colour button_frame;   // colour 0
        kelv_colour background_bright;
    } cases[] = {
        {0, {192, 192, 0}, {80, 80, 0}},      // yellow
        {2, {192, 0, 0}, {80, 0, 0}},         // red
        {40, {160, 96, 64}, {80, 32, 16}},    // brown
        {50, {144, 192, 0}, {48, 80, 0}},     // yellow-green
        {60, {0, 192, 0}, {0, 80, 0}},        // green
        {70, {48, 144, 192}, {0, 56, 80}},    // cyan
        {80, {192, 96, 192}, {80, 0, 80}},    // purple
        {90, {192, 192, 192}, {64, 64, 64}},  // grey
        {1, {48, 48, 192}, {0, 0, 96}},       // anything else: blue
        {10, {48, 48, 192}, {0, 0, 96}},
        {-5, {48, 48, 192}, {0, 0, 96}},
    };
    for (const auto& c : cases)
    {
        // Both options are given the same value, so one switch_themes call checks the mapping for
        // buttons and backgrounds together.
        button_option = background_option = c.value;
        switch_themes();
        ASSERT_NE(kelv_button_theme_in_use, nullptr);
        ASSERT_NE(kelv_background_theme_in_use, nullptr);
        // Index 0 of a button scheme is its frame colour, per the field comment above.
        EXPECT_EQ((*kelv_button_theme_in_use)[0], c.button_frame) << c.value;
        EXPECT_EQ(kelv_background_theme_in_use->bright, c.background_bright) << c.value;
    }
}

TEST_F(colour_themes, TheKindsSwitchApart)
{
    // A new character's record: blue buttons on a red background.
    button_option = 1;
    background_option = 2;
    switch_themes();
    // The in-use pointers are compared with the lookup results, so switching must point at the
    // shared scheme tables.
    EXPECT_EQ(kelv_button_theme_in_use, kelv_get_button_theme(kelv_theme_blue));
    EXPECT_EQ(kelv_background_theme_in_use, kelv_get_background_theme(kelv_theme_red));
    button_option = 90;
    // Only the button kind switches here. The background must stay red even though
    // background_option still holds 2.
    switch_button_theme();
    EXPECT_EQ(kelv_button_theme_in_use, kelv_get_button_theme(kelv_theme_grey));
    EXPECT_EQ(kelv_background_theme_in_use, kelv_get_background_theme(kelv_theme_red));
}

TEST_F(colour_themes, SchemesHoldTheirColours)
{
    // Spot checks across the tables: the last index of each, the blue scheme's yellow text,
    // and a background's middle and dark.
    const kelv_button_theme& blue = *kelv_get_button_theme(kelv_theme_blue);
    const kelv_button_theme& red = *kelv_get_button_theme(kelv_theme_red);
    const kelv_button_theme& grey = *kelv_get_button_theme(kelv_theme_grey);
    // In the blue scheme these indices hold yellow, and in the red scheme white; index 16 is left
    // out because blue holds grey there.
    for (int text : {4, 7, 10, 13, 19, 22})
    {
        EXPECT_EQ(blue[text], kelv_colour(255, 255, 0)) << text;
        EXPECT_EQ(red[text], kelv_colour(255, 255, 255)) << text;
    }
    EXPECT_EQ(blue[16], kelv_colour(192, 192, 192));
    EXPECT_EQ(red[25], kelv_colour(96, 96, 96));
    EXPECT_EQ(grey[15], kelv_colour(32, 32, 32));
    EXPECT_EQ(red[2], kelv_colour(255, 192, 0));
    // A button scheme can be read through operator[] or through its colours array; both are used
    // in these checks.
    EXPECT_EQ(kelv_get_button_theme(kelv_theme_cyan)->colours[17], kelv_colour(0, 192, 255));
    const kelv_background_theme& cyan = *kelv_get_background_theme(kelv_theme_cyan);
    EXPECT_EQ(cyan.middle, kelv_colour(0, 40, 64));
    EXPECT_EQ(cyan.dark, kelv_colour(0, 24, 48));
    // kelv_theme_count lies past the last scheme, so looking it up gives nullptr rather than a
    // table.
    EXPECT_EQ(kelv_get_button_theme(kelv_theme_count), nullptr);
}

} // namespace
