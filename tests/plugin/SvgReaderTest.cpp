/*
 * Tests the SVG helpers: reading SVG text into an unscaled path filtered by shape kind, fitting
 * that path centred into given bounds, parsing viewBox text, and making a stroked or filled
 * drawable. Each test feeds small literal documents and compares the resulting bounds, so any
 * change to which elements are gathered or how they are scaled shows up as a rectangle mismatch.
 */
#include "plugin/Utilities.h"

#include <gtest/gtest.h>

namespace
{
juce::Rectangle<float> boundsOf (const juce::Path& path)
{
    return path.getBounds();
}
} // namespace

TEST (SvgReader, CollectsTopLevelGroupsAndRootChildrenOnly)
{
    // The circle sits two groups deep, below the levels that are gathered, so nothing is read.
    const juce::String nested = R"(<svg><g><g><circle cx="5" cy="5" r="5"/></g></g></svg>)";
    EXPECT_TRUE (svgTextToUnscaledPath (nested, 0).isEmpty());

    const juce::String flat =
        R"(<svg><g><circle cx="5" cy="5" r="5"/></g><rect x="20" y="0" width="4" height="2"/></svg>)";
    // The circle spans 0..10 each way and the rect spans 20..24 by 0..2, so their union is 0, 0,
    // 24, 10.
    EXPECT_EQ (boundsOf (svgTextToUnscaledPath (flat, 0)), juce::Rectangle<float> (0, 0, 24, 10));
}

TEST (SvgReader, KindSelectsOneShape)
{
    // Kind 3 takes circles and matches the tag regardless of case: circles spanning 8..12 and
    // 18..22 give width 14 and height 4.
    const juce::String circles = R"(<svg><circle cx="10" cy="10" r="2"/><CIRCLE cx="20" cy="10" r="2"/></svg>)";
    const juce::String ellipses = R"(<svg><ellipse cx="10" cy="10" rx="4" ry="2"/></svg>)";
    const juce::String mixed = R"(<svg><path d="M0,0 L2,0 L2,2Z"/><ellipse cx="10" cy="10" rx="4" ry="2"/>
                                 <circle cx="30" cy="30" r="1"/><rect x="40" y="40" width="5" height="5"/></svg>)";

    EXPECT_EQ (boundsOf (svgTextToUnscaledPath (circles, 3)), juce::Rectangle<float> (8, 8, 14, 4));
    EXPECT_TRUE (svgTextToUnscaledPath (ellipses, 3).isEmpty());
    EXPECT_EQ (boundsOf (svgTextToUnscaledPath (ellipses, 2)), juce::Rectangle<float> (6, 8, 8, 4));

    // Kinds 1 and 4 take only the path or only the rect. Kind 0 takes all four shapes, reaching
    // 45, 45, and kinds outside 0..4 read nothing.
    EXPECT_EQ (boundsOf (svgTextToUnscaledPath (mixed, 1)), juce::Rectangle<float> (0, 0, 2, 2));
    EXPECT_EQ (boundsOf (svgTextToUnscaledPath (mixed, 4)), juce::Rectangle<float> (40, 40, 5, 5));
    EXPECT_EQ (boundsOf (svgTextToUnscaledPath (mixed, 0)), juce::Rectangle<float> (0, 0, 45, 45));
    EXPECT_TRUE (svgTextToUnscaledPath (mixed, 5).isEmpty());
    EXPECT_TRUE (svgTextToUnscaledPath (mixed, -1).isEmpty());
}

TEST (SvgReader, FitsTheDocumentCentredIntoBounds)
{
    // No viewBox: the source is (0, 0, width, height), units ignored.
    const juce::String sized = R"(<svg width="30px" height="30px"><rect x="0" y="0" width="30" height="30"/></svg>)";
    // A 30 by 30 source in 60 by 30 bounds keeps scale 1, the smaller of the two ratios, and is
    // centred with 15 to spare on each side.
    EXPECT_EQ (boundsOf (svgTextToPath (sized, { 0, 0, 60, 30 }, 0)), juce::Rectangle<float> (15, 0, 30, 30));

    // The viewBox wins over width and height; scaled up uniformly.
    const juce::String boxed =
        R"(<svg width="100" height="100" viewBox="0 0 24 24"><rect x="0" y="0" width="24" height="24"/></svg>)";
    // The scale is min(48/24, 96/24) = 2, giving 48 by 48, which is moved (96 − 48) / 2 = 24 down.
    EXPECT_EQ (boundsOf (svgTextToPath (boxed, { 10, 0, 48, 96 }, 0)), juce::Rectangle<float> (10, 24, 48, 48));

    // No size at all: the path is left as it is.
    const juce::String unsized = R"(<svg><rect x="3" y="4" width="5" height="6"/></svg>)";
    EXPECT_EQ (boundsOf (svgTextToPath (unsized, { 0, 0, 60, 30 }, 0)), juce::Rectangle<float> (3, 4, 5, 6));

    // Zero-width bounds collapse every point onto the centre line.
    const auto collapsed = boundsOf (svgTextToPath (boxed, { 0, 0, 0, 40 }, 0));
    EXPECT_EQ (collapsed.getWidth(), 0.0f);
    EXPECT_EQ (collapsed.getHeight(), 0.0f);
    EXPECT_EQ (collapsed.getCentre(), juce::Point<float> (0, 20));
}

TEST (SvgReader, ParsesViewBoxes)
{
    struct Case
    {
        const char* text;
        juce::Rectangle<float> expected;
    };
    // Spaces, commas, semicolons and line breaks all separate numbers. Missing or unreadable
    // fields count as 0, a unit suffix is dropped, and empty text gives an empty rectangle.
    const Case cases[] = {
        { "0 0 24 24", { 0, 0, 24, 24 } }, { " 10;20;30;40", { 10, 20, 30, 40 } }, { "0, 0, 24, 24", { 0, 0, 24, 24 } },
        { "\t1\r\n2 3", { 1, 2, 3, 0 } },  { "-5 2.5e1 8px x", { -5, 25, 8, 0 } }, { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseViewBox (c.text), c.expected) << c.text;
}

TEST (SvgReader, TextThatDoesNotParseGivesAnEmptyPath)
{
    // Empty and non-XML text, an unclosed element, garbled path data, an all-zero viewBox and a
    // self-referencing entity must each give empty bounds.
    const char* texts[] = {
        "",
        "not xml at all",
        "<svg><circle cx=\"5\" cy=\"5\" r=\"5\">",
        "<svg><path d=\"M 1 L Z Z q 1e999 , ,\"/></svg>",
        "<svg viewBox=\"0 0 0 0\"/>",
        "<!DOCTYPE svg [<!ENTITY a \"&a;\">]><svg><circle cx=\"5\" cy=\"5\" r=\"5\"/>&a;</svg>",
    };
    for (const char* text : texts)
    {
        const auto path = svgTextToPath (text, { 0, 0, 30, 30 }, 0);
        EXPECT_TRUE (path.getBounds().isEmpty()) << text;
    }
}

TEST (SvgReader, DrawableStylesStrokeOrFill)
{
    juce::Path square;
    square.addRectangle (0, 0, 10, 10);
    const auto orange = juce::Colour (0xffed562b);

    // Styles 0 and 2 both stroke with the given thickness, mitred joins and butt ends, and leave
    // the fill invisible.
    for (int style : { 0, 2 })
    {
        const auto stroked = createDrawablePath (square, orange, style, 2.0f);
        EXPECT_TRUE (stroked->getFill().isInvisible());
        EXPECT_EQ (stroked->getStrokeFill().colour, orange);
        EXPECT_EQ (stroked->getStrokeType().getStrokeThickness(), 2.0f);
        EXPECT_EQ (stroked->getStrokeType().getJointStyle(), juce::PathStrokeType::mitered);
        EXPECT_EQ (stroked->getStrokeType().getEndStyle(), juce::PathStrokeType::butt);
    }

    // Style 1 fills with the colour, has zero stroke thickness and leaves the path's geometry
    // unchanged.
    const auto filled = createDrawablePath (square, orange, 1, 1.0f);
    EXPECT_EQ (filled->getFill().colour, orange);
    EXPECT_EQ (filled->getStrokeType().getStrokeThickness(), 0.0f);
    EXPECT_EQ (filled->getPath().getBounds(), square.getBounds());
}
