/*
 * Checks the shared look-and-feel: the colours it registers, the fonts its overrides return, and
 * how its drawing methods paint buttons, popup menu items, the combo box, the corner resizer and
 * the call-out box. Most tests call a draw method straight into an off-screen image with
 * paintInto. Where glyph colours and fonts are needed they use record instead, which also returns
 * the glyph runs. The single hover test opens a real window and needs a display. Each test that
 * attaches lf to a component detaches it again before the component or lf goes out of scope.
 */
#include "controls/LookAndFeel.h"
#include "plugin/SharedConstants.h"
#include "tests/controls/GuiTesting.h"

#include <gtest/gtest.h>

using namespace GuiTesting;

namespace
{
// An id to look up, a label for failure messages, and the exact ARGB value expected.
struct ColourCase
{
    int id;
    const char* name;
    juce::uint32 argb;
};

// The colours the palette derives (brightened, translucent): the ones a
// wrong id or wrong brighter/alpha maths would break.
const ColourCase derivedColours[] = {
    { juce::ComboBox::backgroundColourId, "ComboBox background", 0xff2a2a2a },
    { juce::ComboBox::textColourId, "ComboBox text", 0xffd2d1d1 },
    { juce::PopupMenu::backgroundColourId, "PopupMenu background", 0xff171717 },
    { juce::PopupMenu::highlightedBackgroundColourId, "PopupMenu highlight", 0x1aa5a4a4 },
    { juce::TooltipWindow::textColourId, "Tooltip text", 0xffc3c2c2 },
    { juce::ListBox::backgroundColourId, "ListBox background", 0xaa212121 },
    { juce::Slider::backgroundColourId, "Slider background", 0x26a5a4a4 },
    { juce::Slider::trackColourId, "Slider track", 0x80a5a4a4 },
    { juce::TextEditor::highlightColourId, "TextEditor highlight", 0x80a5a4a4 },
    { juce::Label::textColourId, "Label text", 0xffa5a4a4 },
};

TEST (MorvelLookAndFeel, PaletteDerivedColours)
{
    // findColour is asked on the look-and-feel itself rather than through a component, so only the
    // registered values count.
    Morvel::LookAndFeel lf;
    // Exact comparison with no tolerance: a change of one in any channel fails.
    for (const auto& c : derivedColours)
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.argb) << c.name;

    // Both outline colours are registered with zero alpha.
    EXPECT_EQ (lf.findColour (juce::TextEditor::focusedOutlineColourId).getAlpha(), 0);
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxOutlineColourId).getAlpha(), 0);
}

TEST (MorvelLookAndFeel, EveryFontOverrideIgnoresTheRequestedHeight)
{
    Morvel::LookAndFeel lf;
    juce::Label label ({}, "x");
    // The 40-point font set on the label must have no effect on what getLabelFont returns.
    label.setFont (juce::Font (40.0f));
    juce::ComboBox box;
    juce::Slider slider;
    juce::TextButton button ("x");

    // Holds the shared typeface so its raw pointer stays valid while the cases compare against it.
    const auto semiBold = Fonts::openSansSemiBold.get();
    struct FontCase
    {
        const char* name;
        juce::Font font;
        juce::Typeface* typeface;
        float height;
        float kerning;
    };
    const FontCase cases[] = {
        { "label", lf.getLabelFont (label), semiBold.get(), 14.0f, 0.05f },
        { "combo box", lf.getComboBoxFont (box), semiBold.get(), 14.0f, 0.05f },
        { "popup menu", lf.getPopupMenuFont(), semiBold.get(), 14.0f, 0.05f },
        { "slider popup", lf.getSliderPopupFont (slider), semiBold.get(), 14.0f, 0.05f },
        { "text button", lf.getTextButtonFont (button, 60), Fonts::openSansBold.get().get(), 17.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // Pointer equality: each font must use the very same typeface object.
        EXPECT_EQ (c.font.getTypefacePtr().get(), c.typeface) << c.name;
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.name;
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning) << c.name;
    }
}

TEST (MorvelLookAndFeel, NoShadowsAndBubblesAboveOrBelow)
{
    Morvel::LookAndFeel lf;
    juce::Component window;
    juce::Slider slider;
    // No drop shadower for windows, and slider bubbles may be placed either above or below.
    EXPECT_EQ (lf.createDropShadowerForComponent (window), nullptr);
    EXPECT_EQ (lf.getSliderPopupPlacement (slider), juce::BubbleComponent::above | juce::BubbleComponent::below);
}

struct ButtonTextCase
{
    const char* name;
    int width;
    bool enabled;
    bool toggled;
    juce::Colour expected; // transparent: no text at all
};

TEST (MorvelLookAndFeel, ButtonTextByState)
{
    const auto onColour = juce::Colour (0xff20c0e0);
    // Disabled text keeps its colour at half alpha. Toggled text switches from grey to
    // textColourOnId. At width 8, indents of 4 on each side leave 8 - 4 - 4 = 0 pixels.
    const ButtonTextCase cases[] = {
        { "off", 100, true, false, Palette::grey },
        { "off, disabled", 100, false, false, Palette::grey.withMultipliedAlpha (0.5f) },
        { "on", 100, true, true, onColour },
        { "on, disabled", 100, false, true, onColour.withMultipliedAlpha (0.5f) },
        // Indents of 4 on each side leave no room: nothing is drawn.
        { "too narrow", 8, true, false, juce::Colours::transparentBlack },
    };

    Morvel::LookAndFeel lf;
    for (const auto& c : cases)
    {
        juce::TextButton button ("AB");
        button.setLookAndFeel (&lf);
        // The toggled cases expect exactly this colour, set on the button itself.
        button.setColour (juce::TextButton::textColourOnId, onColour);
        button.setSize (c.width, 30);
        button.setEnabled (c.enabled);
        button.setToggleState (c.toggled, juce::dontSendNotification);

        // Both highlight flags are passed as true, yet the expected colours are the plain state
        // colours. The flags alone do not turn the text white.
        const auto rec = record (c.width, 30, [&] (juce::Graphics& g) { lf.drawButtonText (g, button, true, true); });
        if (c.expected.isTransparent())
        {
            EXPECT_TRUE (rec.glyphs.empty()) << c.name;
            EXPECT_TRUE (isBlank (rec.image)) << c.name;
        }
        else
        {
            // ASSERT rather than EXPECT, since front() on an empty glyph list below would be
            // undefined.
            ASSERT_FALSE (rec.glyphs.empty()) << c.name;
            for (const auto& glyph : rec.glyphs)
                EXPECT_COLOUR_NEAR (glyph.colour, c.expected, 1) << c.name;
            // Height 17 matches the bold font getTextButtonFont returns.
            EXPECT_FLOAT_EQ (rec.glyphs.front().font.getHeight(), 17.0f) << c.name;
        }
        button.setLookAndFeel (nullptr);
    }
}

TEST (MorvelLookAndFeel, ButtonsHaveNoBackground)
{
    Morvel::LookAndFeel lf;
    juce::TextButton button ("AB");
    button.setSize (60, 30);
    // Even with a red background colour and both highlight flags set, nothing is painted.
    const auto image = paintInto (
        60, 30, [&] (juce::Graphics& g) { lf.drawButtonBackground (g, button, juce::Colours::red, true, true); });
    EXPECT_TRUE (isBlank (image));
}

TEST (MorvelLookAndFeel, ButtonTextUnderThePointerIsWhiteEvenWhenDisabledOrOn)
{
    ASSERT_DISPLAY();
    Morvel::LookAndFeel lf;
    juce::TextButton button ("AB");
    button.setLookAndFeel (&lf);
    button.setColour (juce::TextButton::textColourOnId, Palette::orange);
    // Disabled and toggled on together: the two states that otherwise change the text colour.
    button.setEnabled (false);
    button.setToggleState (true, juce::dontSendNotification);

    DesktopWindow window (button, { 100, 100, 80, 30 });
    Recording rec;
    // The callback runs while the real pointer sits over the button, and the call fails if it
    // could not be placed there. The highlight arguments are false, so white text here comes from
    // the hover itself.
    ASSERT_TRUE (window.whileHovering (
        button, { 40.0f, 15.0f },
        [&] (void)
        { rec = record (80, 30, [&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); }); }));
    ASSERT_FALSE (rec.glyphs.empty());
    EXPECT_COLOUR_NEAR (rec.textColour(), juce::Colours::white, 0);

    window.moveMouseAway();
    const auto away = record (80, 30, [&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); });
    // Away from the pointer, the same button shows the on colour at half alpha, per the
    // disabled-and-toggled rule.
    EXPECT_COLOUR_NEAR (away.textColour(), Palette::orange.withMultipliedAlpha (0.5f), 1);
    button.setLookAndFeel (nullptr);
}

//==============================================================================
// Popup menus, drawn into a 200 x 24 item

struct MenuItemCase
{
    const char* name;
    bool ticked;
    bool withIcon;
    bool hasSubMenu;
    // Expected colours at the tick, the icon's centre and the chevron's tip.
    juce::Colour atTick, atIcon, atChevron;
};

TEST (MorvelLookAndFeel, PopupItemMarkers)
{
    const auto none = juce::Colours::transparentBlack;
    const auto green = juce::Colour (0xff00ff00);
    const MenuItemCase cases[] = {
        { "plain", false, false, false, none, none, none },
        // The triangle reaches across the icon column's centre.
        { "ticked: triangle", true, false, false, Palette::grey, Palette::grey, none },
        { "ticked with icon: icon, no triangle", true, true, false, none, green, none },
        { "sub-menu: chevron", false, false, true, none, none, Palette::grey },
    };

    Morvel::LookAndFeel lf;
    juce::DrawablePath icon;
    juce::Path square;
    // A 4 x 4 green square as the icon, so a green sample proves the icon was drawn.
    square.addRectangle (0.0f, 0.0f, 4.0f, 4.0f);
    icon.setPath (square);
    icon.setFill (green);

    // Item geometry: 1-pixel inset, then 5 pixels each side (200 / 20 > 5);
    // the icon column is as wide as the 14-pixel font.
    const int itemHeight = 24;
    const juce::Point<int> tick{ 9, 12 }; // inside the triangle, left of the icon
    const juce::Point<int> iconCentre{ 13, 12 };
    const float arrowH = 0.6f * lf.getPopupMenuFont().getAscent();
    // Item content runs from 1 + 5 = 6 to 200 - 1 - 5 = 194, and a 14-wide icon column starting at
    // 6 centres on 13. The tip is 194 - arrowH + 0.6 × arrowH - 1, with each part truncated: an
    // arrowH of 8.4 would give 194 - 8 + 5 - 1 = 190.
    const juce::Point<int> chevronTip{ 194 - static_cast<int> (arrowH) + static_cast<int> (arrowH * 0.6f) - 1, 12 };

    for (const auto& c : cases)
    {
        const auto image =
            paintInto (200, itemHeight,
                       [&] (juce::Graphics& g)
                       {
                           // Not a separator, active, not highlighted, with no shortcut and no own
                           // text colour; only the tick, sub-menu and icon change per case.
                           lf.drawPopupMenuItem (g, { 0, 0, 200, itemHeight }, false, true, false, c.ticked,
                                                 c.hasSubMenu, "Item", {}, c.withIcon ? &icon : nullptr, nullptr);
                       });
        // Tolerances of 40 and 60 allow for anti-aliased shape edges at the sampled pixels.
        EXPECT_COLOUR_NEAR (pixelAt (image, tick), c.atTick, 40) << c.name;
        EXPECT_COLOUR_NEAR (pixelAt (image, iconCentre), c.atIcon, 40) << c.name;
        EXPECT_COLOUR_NEAR (pixelAt (image, chevronTip), c.atChevron, 60) << c.name;
    }
}

struct MenuStateCase
{
    const char* name;
    bool active, highlighted;
    // Null leaves the item on the default text colour; otherwise the colour it points to is used.
    const juce::Colour* given;
    juce::Colour background; // at the item's edge
    juce::Colour text;
};

TEST (MorvelLookAndFeel, PopupItemColoursByState)
{
    const auto given = juce::Colour (0xff3070f0);
    const auto none = juce::Colours::transparentBlack;
    // Inactive items ignore highlighting and draw half-alpha grey text. A highlighted active item
    // gets the translucent grey background and white text, overriding its own colour.
    const MenuStateCase cases[] = {
        { "normal", true, false, nullptr, none, Palette::grey },
        { "inactive", false, false, nullptr, none, Palette::grey.withMultipliedAlpha (0.5f) },
        { "highlighted", true, true, nullptr, Palette::greyTranslucent, juce::Colours::white },
        { "highlighted but inactive", false, true, nullptr, none, Palette::grey.withMultipliedAlpha (0.5f) },
        { "own colour", true, false, &given, none, given },
        { "own colour, highlighted", true, true, &given, Palette::greyTranslucent, juce::Colours::white },
    };

    Morvel::LookAndFeel lf;
    for (const auto& c : cases)
    {
        const auto rec = record (200, 24,
                                 [&] (juce::Graphics& g)
                                 {
                                     lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, c.active, c.highlighted, false,
                                                           false, "Item", {}, nullptr, c.given);
                                 });
        // (190, 2) lies inside the item near its right edge, where the highlight fill falls but no
        // text does.
        EXPECT_COLOUR_NEAR (pixelAt (rec.image, 190, 2), c.background, 1) << c.name;
        // The outermost corner pixel stays transparent in every state, outside the 1-pixel inset.
        EXPECT_COLOUR_NEAR (pixelAt (rec.image, 0, 0), none, 0) << c.name;
        ASSERT_FALSE (rec.glyphs.empty()) << c.name;
        EXPECT_COLOUR_NEAR (rec.textColour(), c.text, 1) << c.name;
    }
}

TEST (MorvelLookAndFeel, PopupSeparatorIsOneFaintRow)
{
    Morvel::LookAndFeel lf;
    const auto image = paintInto (
        200, 24,
        [&] (juce::Graphics& g) {
            // The separator flag is set and there is no text, so only the faint rule line is
            // drawn.
            lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        });

    // Inset 5 each side; the row sits at round(24 / 2 - 0.5) = 12.
    EXPECT_COLOUR_NEAR (pixelAt (image, 100, 12), Palette::grey.withAlpha (0.3f), 1);
    EXPECT_EQ (pixelAt (image, 100, 11).getAlpha(), 0);
    EXPECT_EQ (pixelAt (image, 100, 13).getAlpha(), 0);
    // x 2 and x 197 lie outside the 5-pixel side insets, so the line stops short of them.
    EXPECT_EQ (pixelAt (image, 2, 12).getAlpha(), 0);
    EXPECT_EQ (pixelAt (image, 197, 12).getAlpha(), 0);
}

TEST (MorvelLookAndFeel, PopupFontIsNeverShrunkForLowItems)
{
    Morvel::LookAndFeel lf;
    // An 8-pixel item is far lower than the 14-pixel font, yet the font is not scaled down to fit.
    const auto rec = record (200, 8,
                             [&] (juce::Graphics& g) {
                                 lf.drawPopupMenuItem (g, { 0, 0, 200, 8 }, false, true, false, false, false, "Item",
                                                       "Ctrl+S", nullptr, nullptr);
                             });
    ASSERT_FALSE (rec.glyphs.empty());
    // glyphs.front() is the item text, recorded before the shortcut at glyphs.back().
    EXPECT_FLOAT_EQ (rec.glyphs.front().font.getHeight(), 14.0f);
    // The shortcut is drawn smaller: three quarters of the item font.
    EXPECT_FLOAT_EQ (rec.glyphs.back().font.getHeight(), 14.0f * 0.75f);
}

TEST (MorvelLookAndFeel, PopupBackgroundAndFlatComboBox)
{
    Morvel::LookAndFeel lf;
    const auto menu = paintInto (100, 60, [&] (juce::Graphics& g) { lf.drawPopupMenuBackground (g, 100, 60); });
    // Plain blackBrighter in the middle. At x 0 it is darkened by black at alpha 0.2.
    EXPECT_COLOUR_NEAR (pixelAt (menu, 50, 30), Palette::blackBrighter, 0);
    EXPECT_COLOUR_NEAR (pixelAt (menu, 0, 30),
                        Palette::blackBrighter.overlaidWith (juce::Colours::black.withAlpha (0.2f)), 1);

    juce::ComboBox box;
    box.setLookAndFeel (&lf);
    // Pressed and unpressed boxes must paint identically.
    for (bool down : { false, true })
    {
        // 0xff2a2a2a is the ComboBox background from derivedColours, so the whole box is one solid
        // fill.
        const auto image =
            paintInto (100, 20, [&] (juce::Graphics& g) { lf.drawComboBox (g, 100, 20, down, 80, 0, 20, 20, box); });
        // Flat: the same colour at the centre, the corners and where the arrow would be.
        for (auto p : { juce::Point<int> (50, 10), juce::Point<int> (0, 0), juce::Point<int> (99, 19),
                        juce::Point<int> (90, 10) })
            EXPECT_COLOUR_NEAR (pixelAt (image, p), juce::Colour (0xff2a2a2a), 0) << "down " << down;
    }
    box.setLookAndFeel (nullptr);
}

//==============================================================================

TEST (MorvelLookAndFeel, CornerResizerStates)
{
    Morvel::LookAndFeel lf;
    const int size = 20;
    const float gap = 1.618034f;
    // Three cells and two gaps per side: (20 - 2 × 1.618034) / 3 ≈ 5.588 pixels per cell.
    const float cell = (static_cast<float> (size) - 2.0f * gap) / 3.0f;

    // Centres of the top-right and inner squares, after the 0.8 scaling.
    const auto scaled = [] (float x, float y) { return juce::Point<float> (x, y) * 0.8f; };
    // topRight is (20 - 2.794, 2.794) × 0.8 ≈ (13.76, 2.24), which toInt truncates to (13, 2).
    // inner is 20 - 8.382 - 1.618 = 10.0, times 0.8 giving (8, 8). emptyCorner (2, 2) is the
    // top-left cell, where no square is drawn.
    const auto topRight = scaled (size - cell / 2.0f, cell / 2.0f).toInt();
    const auto inner = scaled (size - 1.5f * cell - gap, size - 1.5f * cell - gap).toInt();
    const auto emptyCorner = scaled (cell / 2.0f, cell / 2.0f).toInt();

    struct StateCase
    {
        const char* name;
        bool over, dragging;
        juce::Colour expected;
    };
    // Dragging outranks mouse-over: with both set the squares are still orange.
    const StateCase cases[] = {
        { "normal", false, false, Palette::grey.withAlpha (0.3f) },
        { "mouse over", true, false, Palette::grey },
        { "dragging", false, true, Palette::orange },
        { "dragging wins", true, true, Palette::orange },
    };
    for (const auto& c : cases)
    {
        const auto image = paintInto (
            size, size, [&] (juce::Graphics& g) { lf.drawCornerResizer (g, size, size, c.over, c.dragging); });
        EXPECT_COLOUR_NEAR (pixelAt (image, topRight), c.expected, 2) << c.name;
        EXPECT_COLOUR_NEAR (pixelAt (image, inner), c.expected, 2) << c.name;
        EXPECT_EQ (pixelAt (image, emptyCorner).getAlpha(), 0) << c.name;
    }

    // Too small for any square: nothing, and no crash.
    const auto tiny = paintInto (3, 3, [&] (juce::Graphics& g) { lf.drawCornerResizer (g, 3, 3, true, true); });
    EXPECT_TRUE (isBlank (tiny));
}

TEST (MorvelLookAndFeel, CallOutShadowIsRenderedOncePerBox)
{
    Morvel::LookAndFeel lf;
    juce::Component parent, content;
    parent.setSize (400, 400);
    content.setSize (100, 60);
    // The box here only supplies bounds; the body path and the cache image are passed to the draw
    // call directly.
    juce::CallOutBox box (content, { 150, 150, 10, 10 }, &parent);
    box.setLookAndFeel (&lf);
    box.setBounds (0, 0, 120, 100);

    juce::Path body;
    body.addRectangle (20.0f, 20.0f, 60.0f, 40.0f);

    juce::Image cached;
    const auto first =
        paintInto (120, 100, [&] (juce::Graphics& g) { lf.drawCallOutBoxBackground (box, g, body, cached); });
    // The first paint fills the empty cache image at the box's full 120 x 100 size.
    ASSERT_TRUE (cached.isValid());
    EXPECT_EQ (cached.getWidth(), 120);
    EXPECT_EQ (cached.getHeight(), 100);
    // The shadow falls just below the body (offset 2 down, radius 8).
    EXPECT_GT (pixelAt (cached, 50, 63).getAlpha(), 0);
    // y 90 is 30 pixels below the body's bottom edge at 60, beyond the offset plus radius, so no
    // shadow reaches it.
    EXPECT_EQ (pixelAt (cached, 50, 90).getAlpha(), 0);
    EXPECT_COLOUR_NEAR (pixelAt (first, 50, 40), Palette::blackBrighter, 0);

    // A repaint draws the kept image as it is: mark it and look for the mark.
    auto* pixels = cached.getPixelData();
    cached.setPixelAt (5, 95, juce::Colours::red);
    const auto second =
        paintInto (120, 100, [&] (juce::Graphics& g) { lf.drawCallOutBoxBackground (box, g, body, cached); });
    // Same buffer, and the red mark shows up in the output, so the shadow was not rendered again.
    EXPECT_EQ (cached.getPixelData(), pixels);
    EXPECT_COLOUR_NEAR (pixelAt (second, 5, 95), juce::Colours::red, 0);

    // A box with no area gets no shadow image, and no failure.
    box.setBounds (0, 0, 0, 0);
    juce::Image none;
    // The painted result is discarded; only the cache image's state is checked.
    paintInto (10, 10, [&] (juce::Graphics& g) { lf.drawCallOutBoxBackground (box, g, body, none); });
    // With zero bounds the cache image stays null.
    EXPECT_TRUE (none.isNull());

    box.setLookAndFeel (nullptr);
}
} // namespace
