/*
 * Checks the plug-in's shared constants against values derived from one another: the numeric
 * character sets, palette colours and the colour of each meter level, the meter bar shapes, the
 * embedded typefaces, product file names and folders, and the opener's refusals. The tests read
 * constants directly and need no processor or call order. Only the font test builds state: it
 * parses each embedded face and compares it with the one cached on the constant.
 */
#include "plugin/SharedConstants.h"
#include "plugin/ProductGlobals.h"
#include "plugin/SystemOpen.h"
#include "plugin/Utilities.h"

#include <gtest/gtest.h>

TEST (SharedConstants, DerivedTextsAndColours)
{
    EXPECT_FALSE (Strings::positiveNumericCharacters.containsChar ('-'));
    EXPECT_TRUE (Strings::positiveNumericCharacters.endsWithChar ('.'));
    EXPECT_TRUE (Strings::numericCharacters.startsWith (Strings::digits));

    EXPECT_EQ (Palette::greyTranslucent.getARGB(), 0x1aa5a4a4u);
    EXPECT_EQ (Palette::blackBrighter.getARGB(), 0xff171717u);

    ASSERT_EQ (Palette::meterColours.size(), 11);
    for (int level = 0; level < 11; ++level)
    {
        // Level 0 is grey, levels 1 to 6 green, 7 to 9 yellow and 10 red, so moving a meter
        // threshold means changing this chain too.
        const auto expected = level == 0   ? Palette::grey
                              : level <= 6 ? Palette::green
                              : level <= 9 ? Palette::yellow
                                           : Palette::red;
        EXPECT_EQ (Palette::meterColours[level], expected) << level;
    }
}

TEST (SharedConstants, MeterSegmentZeroIsAllTenBars)
{
    ASSERT_EQ (Shapes::meterSegments.size(), 11);
    // Set from bar 1 rather than united with it, then grown bar by bar; segment 0 must equal the
    // union of bars 1 to 10.
    juce::Rectangle<float> union_;
    for (int bar = 1; bar <= 10; ++bar)
    {
        const auto bounds = Shapes::meterSegments[bar].getBounds();
        EXPECT_EQ (bounds.getHeight(), 16.0f) << bar;
        if (bar > 1)
        {
            // Each bar starts further right than the one before, so the bars run left to right.
            EXPECT_GT (bounds.getX(), Shapes::meterSegments[bar - 1].getBounds().getX()) << bar;
        }
        union_ = bar == 1 ? bounds : union_.getUnion (bounds);
    }
    EXPECT_EQ (Shapes::meterSegments[0].getBounds(), union_);
    EXPECT_EQ (union_, juce::Rectangle<float> (4, 7, 50, 16));
}

TEST (SharedConstants, EmbeddedFontsLoadWithTheirStyles)
{
    struct Case
    {
        Fonts::EmbeddedTypeface face;
        const char* style;
    };
    const Case cases[] = {
        { Fonts::openSansRegular, "Regular" },
        { Fonts::openSansSemiBold, "Semibold" },
        { Fonts::openSansBold, "Bold" },
    };
    // Starts at zero so the first face passes; a later face that sets the text no wider than the
    // lighter one before it fails.
    float previousWidth = 0.0f;
    for (const auto& c : cases)
    {
        const juce::Typeface::Ptr typeface = c.face;
        ASSERT_NE (typeface, nullptr) << c.style;
        EXPECT_TRUE (typeface->getName().startsWith ("Open Sans")) << typeface->getName();
        EXPECT_TRUE (typeface->getStyle().equalsIgnoreCase (c.style)) << typeface->getStyle();
        // A second read gives the same object, so each face is built once and then shared.
        EXPECT_EQ (c.face.get(), typeface) << "parsed once";
        EXPECT_EQ (juce::Font (c.face).getTypefacePtr(), typeface);

        // Real, distinct faces: each heavier weight sets the same text wider.
        const float width = typeface->getStringWidth ("Brasmoria Zorbex");
        EXPECT_GT (width, previousWidth) << c.style;
        previousWidth = width;
    }
}

TEST (ProductGlobals, DerivedNamesAndFolders)
{
    EXPECT_EQ (irFileWildcard, "*." + irFileExtension);
    ASSERT_EQ (formatNotices.size(), 7);
    EXPECT_TRUE (formatNotices[0].isEmpty());

    // The flag makes no difference to the preset folder, which sits directly inside presetsFolder.
    EXPECT_EQ (getPresetFolder (true), getPresetFolder (false));
    EXPECT_EQ (getPresetFolder (false).getParentDirectory(), presetsFolder);
    EXPECT_EQ (getInitPresetFile (presetFileExtension, false).getFileName(), "Init.mzrp");
    EXPECT_EQ (getInitPresetFile (presetFileExtension, false).getParentDirectory(), getPresetFolder (false));
}

TEST (SystemOpen, RefusesTargetsThatAreNotThere)
{
    // A child name the temp directory does not yet hold, so the target surely is not there.
    const auto missing =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zorbex-missing", ".pdf");
    EXPECT_FALSE (openWithDefaultApplication (missing));
    EXPECT_FALSE (openWithDefaultApplication (juce::File()));
    EXPECT_FALSE (openWithDefaultApplication (juce::File ("/dev/null")));

    // An empty address, a bare scheme, non-web schemes and one that starts like a command-line
    // option must each return false.
    for (const char* address : { "", "javascript:alert(1)", "file:///etc/passwd", "-help", "https://" })
        EXPECT_FALSE (openWithDefaultApplication (juce::URL (address))) << address;
}
