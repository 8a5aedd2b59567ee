/*
 * Checks the embedded SVG icon texts and the padlock icons. A table pairs each icon text with the
 * id of its first element and its pixel size. One test parses every row with JUCE's XML parser and
 * limits its path data to absolute M, L, C and Z commands. It also requires that the outline from
 * svgTextToUnscaledPath and the JUCE drawable both fit that size. Other tests pin a few path
 * strings as exact text, sample one icon on an 11 by 11 grid, and check the two padlock paths
 * against their stored bounds, fill colours and sample points.
 */
#include "controls/SvgIcons.h"
#include "controls/LockIcons.h"
#include "plugin/SharedConstants.h"
#include "plugin/Utilities.h"

#include <gtest/gtest.h>

namespace
{
namespace Svg = Morvel::Svg;

// One table row: an embedded icon text and what the first test expects of it.
struct Document
{
    const char* text;
    // Compared with the id attribute of the first child element of the svg root, not with the root
    // itself.
    const char* id; // of the outermost element
    // The pixel size that the width and height attributes must spell with a px suffix. It is also
    // the rectangle at the origin that the outline and the drawable's content area must fit.
    float width, height;
};

// Every embedded document with the size the interface lays it out by.
const Document documents[] = {
    { Svg::bypassNormal, "bypass-normal", 18, 20 },
    { Svg::bypassNormalHover, "bypass-normal-hover", 18, 20 },
    { Svg::bypassNormalPressed, "bypass-normal-pressed", 18, 20 },
    { Svg::bypassActive, "bypass-active", 18, 20 },
    { Svg::bypassActiveHover, "bypass-active-hover", 18, 19 },
    { Svg::bypassActivePressed, "bypass-active-pressed", 18, 20 },
    { Svg::navNextNormal, "nav-next-normal", 12, 14 },
    { Svg::navNextHover, "nav-next-hover", 12, 14 },
    { Svg::navNextPressed, "nav-next-pressed", 11, 14 },
    { Svg::navPrevNormal, "nav-prev-normal", 12, 14 },
    { Svg::navPrevHover, "nav-prev-hover", 12, 14 },
    { Svg::navPrevPressed, "nav-prev-pressed", 12, 14 },
    { Svg::hamburgerNormal, "hamburger_normal", 20, 20 },
    { Svg::hamburgerOver, "hamburger_over", 20, 20 },
    { Svg::hamburgerDown, "hamburger_down", 20, 20 },
    { Svg::kebabNormal, "kebab-normal", 4, 20 },
    { Svg::kebabOver, "kebab_over", 4, 20 },
    { Svg::kebabDown, "kebab_down", 4, 20 },
    { Svg::folder, "folder", 18, 16 },
    { Svg::folderHover, "folder-hover", 18, 16 },
    { Svg::folderPressed, "folder-pressed", 18, 16 },
    { Svg::unload, "unload", 12, 12 },
    { Svg::unloadHover, "unload-hover", 12, 12 },
    { Svg::unloadPressed, "unload-pressed", 12, 12 },
    { Svg::morvelNormal, "morvel_normal", 30, 30 },
    { Svg::morvelOver, "morvel_over", 30, 30 },
    { Svg::morvelDown, "morvel_down", 30, 30 },
    { Svg::resampleNormal, "resample-normal", 20, 20 },
    { Svg::resampleNormalHover, "resample-normal-hover", 20, 20 },
    { Svg::resampleNormalPressed, "resample-normal-pressed", 20, 20 },
    { Svg::resampleActive, "resample-active", 20, 20 },
    { Svg::resampleActiveHover, "resample-active-hover", 20, 20 },
    { Svg::resampleActivePressed, "resample-active-pressed", 20, 20 },
    { Svg::phaseNormal, "phase-normal", 20, 20 },
    { Svg::phaseNormalHover, "phase-normal-hover", 20, 20 },
    { Svg::phaseNormalPressed, "phase-normal-pressed", 20, 20 },
    { Svg::phaseActive, "phase-active", 20, 20 },
    { Svg::phaseActiveHover, "phase-active-hover", 20, 20 },
    { Svg::phaseActivePressed, "phase-active-pressed", 20, 20 },
    { Svg::cabNormal, "cab-normal-", 28, 24 },
    { Svg::cabNormalHover, "cab-normal-hover", 28, 24 },
    { Svg::cabNormalPressed, "cab-normal-pressed", 28, 24 },
    { Svg::cabNormalOn, "cab-normal-on", 28, 24 },
    { Svg::cabNormalOnHover, "cab-normal-on-hover", 28, 24 },
    { Svg::cabNormalOnPressed, "cab-normal-on-pressed", 28, 24 },
    { Svg::micAxisOn, "mic-axis-on", 20, 26 },
    { Svg::micAxisOnHover, "mic-axis-on-hover", 20, 26 },
    { Svg::micAxisOnPressed, "mic-axis-on-pressed", 20, 26 },
    { Svg::micAxisOffLeft, "mic-axis-off-left", 20, 26 },
    { Svg::micAxisOffLeftHover, "mic-axis-off-left-hover", 20, 26 },
    { Svg::micAxisOffLeftPressed, "mic-axis-off-left-pressed", 20, 26 },
    { Svg::micAxisOffRight, "mic-axis-off-right", 20, 26 },
    { Svg::micAxisOffRightHover, "mic-axis-off-right-hover", 20, 26 },
    { Svg::micAxisOffRightPressed, "mic-axis-off-right-pressed", 20, 26 },
    { Svg::mixMono, "mix-mono", 24, 16 },
    { Svg::mixMonoHover, "mix-mono-hover", 24, 16 },
    { Svg::mixMonoPressed, "mix-mono-pressed", 24, 16 },
    { Svg::mixStereo, "mix-stereo", 24, 16 },
    { Svg::mixStereoHover, "mix-stereo-hover", 24, 16 },
    { Svg::mixStereoPressed, "mix-stereo-pressed", 24, 16 },
};

// Path data in the form every icon keeps: absolute move, line, cubic and
// close commands with plain numbers.
bool usesOnlyAbsoluteMoveLineCurveClose (const juce::String& pathData)
{
    // Lower-case relative commands, other commands such as Q or A, and exponents written with e
    // all fail containsOnly. For example "M0,0L1,1Z" passes and "m0,0l1,1z" does not. An empty
    // string fails as well.
    return pathData.isNotEmpty() && pathData.containsOnly ("MLCZ0123456789.,- ") && pathData.startsWithChar ('M');
}

void expectInside (const juce::Rectangle<float>& inner, const juce::Rectangle<float>& outer, const char* what)
{
    // Allows for float rounding in the outline bounds: outer grows by 0.001 on every side, so an
    // edge at 18.0005 against a width of 18 still counts as inside.
    constexpr float slack = 1.0e-3f;
    EXPECT_TRUE (outer.expanded (slack).contains (inner))
        << what << ": " << inner.toString() << " outside " << outer.toString();
}
} // namespace

TEST (SvgIcons, EveryDocumentParsesAtItsSizeWithAnOutlineInsideIt)
{
    for (const auto& document : documents)
    {
        SCOPED_TRACE (document.id);
        const auto xml = juce::parseXML (juce::String::fromUTF8 (document.text));
        // An ASSERT inside the loop returns from the whole test, so the first row that fails to
        // parse ends the check of every later row.
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));
        EXPECT_FALSE (xml->hasAttribute ("viewBox"));
        EXPECT_EQ (xml->getStringAttribute ("width"), juce::String (document.width) + "px");
        EXPECT_EQ (xml->getStringAttribute ("height"), juce::String (document.height) + "px");

        ASSERT_NE (xml->getFirstChildElement(), nullptr);
        EXPECT_EQ (xml->getFirstChildElement()->getStringAttribute ("id"), document.id);

        // Every path element, directly under the root or in a group.
        int paths = 0;
        // Searches only one level down: paths inside a group nested within a group are neither
        // counted nor checked.
        for (auto* child : xml->getChildIterator())
        {
            auto check = [&] (const juce::XmlElement& path)
            {
                ++paths;
                EXPECT_TRUE (usesOnlyAbsoluteMoveLineCurveClose (path.getStringAttribute ("d")));
            };
            if (child->hasTagName ("path"))
                check (*child);
            else if (child->hasTagName ("g"))
                for (auto* grandChild : child->getChildWithTagNameIterator ("path"))
                    check (*grandChild);
        }
        // A document with no path, or with paths only deeper than one group, fails here.
        EXPECT_GE (paths, 1);

        const auto outline = svgTextToUnscaledPath (juce::String::fromUTF8 (document.text), 1);
        EXPECT_FALSE (outline.isEmpty());
        // Rules out an outline that is not empty but has collapsed to a vertical line or a point.
        EXPECT_GT (outline.getBounds().getWidth(), 0.5f);
        // The braced rectangle starts at (0, 0), so the outline must lie within 0..width by
        // 0..height.
        expectInside (outline.getBounds(), { document.width, document.height }, "outline");

        const auto drawable = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (drawable, nullptr);
        // The root svg element must become a DrawableComposite, whose content area must equal the
        // table size.
        auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get());
        ASSERT_NE (composite, nullptr);
        EXPECT_EQ (composite->getContentArea(), juce::Rectangle<float> (document.width, document.height));
    }
}

TEST (SvgIcons, GivenOutlinesAreCopiedExactly)
{
    // Reads the d attribute of the first path that is a direct child of the root.
    auto pathData = [] (const char* document)
    {
        const auto xml = juce::parseXML (juce::String::fromUTF8 (document));
        return xml->getChildByName ("path")->getStringAttribute ("d");
    };
    // Compared as text, so any change in number formatting fails even if the shape stays the same.
    EXPECT_EQ (pathData (Svg::navNextNormal), "M11.029,7L0.971,14L0.971,0L11.029,7Z");
    EXPECT_EQ (pathData (Svg::navNextPressed), "M10.058,7L0,14L0,0L10.058,7Z");
    EXPECT_EQ (pathData (Svg::navPrevPressed), "M0.971,7L11.029,14L11.029,0L0.971,7Z");
    // Adjacent string literals join into one, so the break inside the number 10.655 leaves the
    // expected text unchanged.
    EXPECT_EQ (pathData (Svg::unload), "M6,4.655L1.345,0L0,1.345L4.655,6L0,10.655L1.345,12L6,7.345L10.655,12L12,10."
                                       "655L7.345,6L12,1.345L10.655,-0L6,4.655Z");
    EXPECT_EQ (
        pathData (Svg::folder),
        "M17.714,3.643L17.714,15.843L0.286,15.843L0.286,0.157L9.871,0.157L9.871,2.771L2.029,2.771L2.029,3.643L17."
        "714,3.643Z");
}

TEST (SvgIcons, SampledWaveHasTheThirtySixCellsOfItsGrid)
{
    // Left edge of each of the 11 columns, also used as the top edge of each row; the spacing is
    // about 1.881.
    const float origins[] = {
        0.0f, 1.881f, 3.762f, 5.642f, 7.523f, 9.404f, 11.285f, 13.165f, 15.046f, 16.926f, 18.808f
    };
    // One entry per row from the top, listing the 1-based columns whose cell is filled. The counts
    // 1+2+2+3+6+11+5+3+1+1+1 add up to 36.
    const std::vector<std::vector<int>> rows{ { 2 },
                                              { 2, 6 },
                                              { 2, 6 },
                                              { 2, 6, 7 },
                                              { 2, 3, 5, 6, 7, 10 },
                                              { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },
                                              { 3, 4, 5, 8, 9 },
                                              { 4, 5, 8 },
                                              { 4 },
                                              { 4 },
                                              { 4 } };
    const auto wave = svgTextToUnscaledPath (Svg::resampleNormal, 1);
    constexpr float cell = 1.192f;
    int filled = 0;
    for (int row = 0; row < 11; ++row)
        for (int column = 0; column < 11; ++column)
        {
            const bool expected =
                std::find (rows[(size_t)row].begin(), rows[(size_t)row].end(), column + 1) != rows[(size_t)row].end();
            // Probes the cell centre, half a cell past its origin. For row 1, column 3 this gives
            // (4.358, 0.596), which must be inside because row 1 lists column 3.
            const juce::Point<float> centre (origins[column] + cell / 2, origins[row] + cell / 2);
            EXPECT_EQ (wave.contains (centre), expected) << "row " << row + 1 << " column " << column + 1;
            filled += expected ? 1 : 0;
        }
    // Checks the table itself, so a row edited by mistake fails here even if the wave still
    // matches it.
    EXPECT_EQ (filled, 36);
}

TEST (LockIcons, TwoFilledPadlocksWithTheirBoundsAndColours)
{
    const Morvel::LockIcons icons;
    ASSERT_EQ (icons.drawables.size(), 2u);
    ASSERT_EQ (icons.paths.size(), 2);
    EXPECT_EQ (icons.colours[0], Palette::greyTranslucent);
    EXPECT_EQ (icons.colours[1], Palette::orange);

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        // Each edge of the measured path bounds must match the stored rectangle to within 0.002.
        const auto actual = icons.paths[i].getBounds();
        const auto stated = icons.bounds[i];
        EXPECT_NEAR (actual.getX(), stated.getX(), 2.0e-3f);
        EXPECT_NEAR (actual.getY(), stated.getY(), 2.0e-3f);
        EXPECT_NEAR (actual.getRight(), stated.getRight(), 2.0e-3f);
        EXPECT_NEAR (actual.getBottom(), stated.getBottom(), 2.0e-3f);

        // Body filled, keyhole open, shackle filled.
        EXPECT_TRUE (icons.paths[i].contains (4.0f, 26.0f));
        // Two points on the keyhole must lie outside both paths, so the hole is cut out and not
        // filled over.
        EXPECT_FALSE (icons.paths[i].contains (10.2f, 20.8f));
        EXPECT_FALSE (icons.paths[i].contains (10.2f, 24.5f));

        // Each drawable must be a DrawablePath whose fill colour is the colour stored at the same
        // index.
        const auto* drawable = dynamic_cast<juce::DrawablePath*> (icons.drawables[(size_t)i].get());
        ASSERT_NE (drawable, nullptr);
        EXPECT_EQ (drawable->getFill().colour, icons.colours[i]);
    }
    // The shut shackle stands over the body's middle, the open one to its right.
    EXPECT_TRUE (icons.paths[1].contains (4.2f, 12.0f));
    EXPECT_FALSE (icons.paths[0].contains (4.2f, 12.0f));
    EXPECT_TRUE (icons.paths[0].contains (27.5f, 8.0f));
}
