/*
 * Tests the SVG painters and the toggle and icon buttons of Morvel::Button. SlotToggle feeds eight
 * 32 × 8 documents, each a square in its own slot, through the two state painters. drawnSlot then
 * reads one pixel per slot to learn which picture was chosen and in which colour. Other checks
 * cover drawSvgPath's fill modes, a button too small for its margins and the Channel picture's
 * geometry. They also check which slots several toggles share, and the Drawable pictures of icon
 * buttons, which colourOfPicture renders at four times their size.
 */
#include "controls/IconButtons.h"
#include "controls/Painters.h"
#include "controls/Toggles.h"

#include <gtest/gtest.h>

namespace
{
namespace MB = Morvel::Button;

// Eight documents of 32 x 8, each a 4 x 4 square in its own slot, so one
// pixel read tells which picture a painter chose.
const char* const slotDocuments[8] = {
    "<svg width=\"32px\" height=\"8px\"><path d=\"M0,2L4,2L4,6L0,6Z\"/></svg>",
    "<svg width=\"32px\" height=\"8px\"><path d=\"M4,2L8,2L8,6L4,6Z\"/></svg>",
    "<svg width=\"32px\" height=\"8px\"><path d=\"M8,2L12,2L12,6L8,6Z\"/></svg>",
    "<svg width=\"32px\" height=\"8px\"><path d=\"M12,2L16,2L16,6L12,6Z\"/></svg>",
    "<svg width=\"32px\" height=\"8px\"><path d=\"M16,2L20,2L20,6L16,6Z\"/></svg>",
    "<svg width=\"32px\" height=\"8px\"><path d=\"M20,2L24,2L24,6L20,6Z\"/></svg>",
    "<svg width=\"32px\" height=\"8px\"><path d=\"M24,2L28,2L28,6L24,6Z\"/></svg>",
    "<svg width=\"32px\" height=\"8px\"><path d=\"M28,2L32,2L32,6L28,6Z\"/></svg>",
};

// Gives each colour id a distinct colour so a painted pixel tells which id the painter used for
// the current state.
class SlotToggle : public juce::Button
{
public:
    explicit SlotToggle (bool onColourVariant) : juce::Button ({}), onColour (onColourVariant)
    {
        // Slot documents are the same static strings for every instance; only the pointers are
        // copied.
        std::copy (std::begin (slotDocuments), std::end (slotDocuments), texts.begin());
        // Margin 3 leaves a 32 x 8 box: the documents land one to one on pixels.
        setSize (38, 14);
        setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff0000));
        // The state cases expect this green at full alpha, so the painters are expected to draw it
        // opaque.
        setColour (juce::TextButton::textColourOnId, juce::Colour (0x2200ff00)); // translucent on purpose
        setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff0000ff));
        setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffff00));
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        // Mode 1 is the non-zero fill (see the fill-mode test), 1.2 is the stroke used by mode 0,
        // and 3 is the margin on each side.
        if (onColour)
            MB::paintSvgStateOnColour (g, highlighted, down, *this, texts, 1, juce::PathStrokeType (1.2f), 3);
        else
            MB::paintSvgState (g, highlighted, down, *this, texts, 1, juce::PathStrokeType (1.2f), 3);
    }

private:
    MB::SvgTexts texts{};
    bool onColour;
};

juce::Image paintOf (juce::Component& component)
{
    // Cleared to transparent so drawnSlot can treat any non-zero alpha as painted.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    // The true argument ignores the component's own alpha level while painting.
    component.paintEntireComponent (g, true);
    return image;
}

// Every channel, alpha included, may differ by up to the tolerance.
bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// The one slot drawn, or -1 for none, and its colour.
std::pair<int, juce::Colour> drawnSlot (const juce::Image& image)
{
    // Starts at -1 so an image with nothing drawn reports slot -1.
    int slot = -1;
    juce::Colour colour;
    for (int i = 0; i < 8; ++i)
    {
        // Samples each slot's centre: margin 3 plus 4 per slot plus 2 across, and row 7, the
        // middle of document rows 2 to 6 shifted by the margin. Slot 2 is read at x 13.
        const auto pixel = image.getPixelAt (3 + 4 * i + 2, 3 + 4);
        if (pixel.getAlpha() == 0)
            continue;
        // A second painted slot means more than one picture was drawn, reported as -2.
        if (slot >= 0)
            return { -2, {} };
        slot = i;
        colour = pixel;
    }
    return { slot, colour };
}
} // namespace

// Off states use slots 0 to 2 and on states slots 4 to 6. Over draws in buttonOnColourId (blue)
// and down in buttonColourId (yellow). At rest the plain painter uses the off or on text colour,
// red or green. The on-colour variant uses green both off and on.
TEST (SvgTogglePainters, StateChoosesPictureAndColour)
{
    struct Case
    {
        bool onColourVariant, toggledOn;
        juce::Button::ButtonState state;
        int slot;
        juce::uint32 colour;
    };
    using S = juce::Button::ButtonState;
    const Case cases[] = {
        { false, false, S::buttonNormal, 0, 0xffff0000 }, { false, false, S::buttonOver, 1, 0xff0000ff },
        { false, false, S::buttonDown, 2, 0xffffff00 },   { false, true, S::buttonNormal, 4, 0xff00ff00 },
        { false, true, S::buttonOver, 5, 0xff0000ff },    { false, true, S::buttonDown, 6, 0xffffff00 },
        { true, false, S::buttonNormal, 0, 0xff00ff00 },  { true, false, S::buttonOver, 1, 0xff0000ff },
        { true, false, S::buttonDown, 2, 0xffffff00 },    { true, true, S::buttonNormal, 4, 0xff00ff00 },
        { true, true, S::buttonOver, 5, 0xff0000ff },     { true, true, S::buttonDown, 6, 0xffffff00 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "onColour " << c.onColourVariant << " on " << c.toggledOn << " state "
                                         << (int)c.state);
        SlotToggle toggle (c.onColourVariant);
        toggle.setToggleState (c.toggledOn, juce::dontSendNotification);
        toggle.setState (c.state);
        const auto [slot, colour] = drawnSlot (paintOf (toggle));
        EXPECT_EQ (slot, c.slot);
        EXPECT_TRUE (sameColour (colour, juce::Colour (c.colour))) << colour.toString();
    }
}

// A disabled toggle keeps its resting slot (0 off, 4 on) at about a quarter of full alpha, 64 of
// 255. Its colour is compared at alpha 255 with a wider tolerance of 6, since a faint pixel loses
// channel precision.
TEST (SvgTogglePainters, DisabledToggleKeepsItsPictureAtQuarterAlpha)
{
    for (const bool on : { false, true })
    {
        SlotToggle toggle (false);
        toggle.setToggleState (on, juce::dontSendNotification);
        toggle.setEnabled (false);
        const auto [slot, colour] = drawnSlot (paintOf (toggle));
        EXPECT_EQ (slot, on ? 4 : 0);
        EXPECT_NEAR (colour.getAlpha(), 64, 1);
        EXPECT_TRUE (sameColour (colour.withAlpha ((juce::uint8)255), juce::Colour (on ? 0xff00ff00 : 0xffff0000), 6));
    }
}

TEST (SvgTogglePainters, ModesStrokeFillEvenOddOrNothing)
{
    // A ring drawn as two circles wound the same way: the non-zero fill covers
    // the centre, the even-odd fill leaves it open, a stroke only the edges.
    const char* ring = "<svg width=\"20px\" height=\"20px\"><circle cx=\"10\" cy=\"10\" r=\"9\"/>"
                       "<circle cx=\"10\" cy=\"10\" r=\"5\"/></svg>";
    juce::TextButton button;
    // 26 minus twice the margin of 3 leaves 20 × 20, so the 20-pixel document maps one to one at
    // an offset of 3.
    button.setSize (26, 26);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    struct Case
    {
        int mode;
        bool centre, band, edge;
    };
    // Mode 0 strokes only the outlines, 1 fills non-zero, 2 fills even-odd, and 7 draws nothing at
    // all.
    const Case cases[] = {
        { 0, false, false, true }, { 1, true, true, true }, { 2, false, true, true }, { 7, false, false, false }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        juce::Image image (juce::Image::ARGB, 26, 26, true);
        {
            juce::Graphics g (image);
            MB::drawSvgPath (g, false, false, button, ring, c.mode, juce::PathStrokeType (1.2f), 3);
        }
        // (13, 13) is document (10, 10), the centre; (13, 6) is 7 from the centre, inside the
        // band; (13, 4) is radius 9, the outer circle.
        EXPECT_EQ (image.getPixelAt (13, 13).getAlpha() > 128, c.centre);
        EXPECT_EQ (image.getPixelAt (13, 6).getAlpha() > 128, c.band); // between radii 5 and 9
        EXPECT_EQ (image.getPixelAt (13, 4).getAlpha() > 100, c.edge); // on the outer circle
    }
}

// A 6 × 6 button with a margin of 3 on each side leaves no area, so every pixel must stay
// transparent.
TEST (SvgToggles, ButtonSmallerThanTheMarginsDrawsNothing)
{
    MB::Phase phase;
    phase.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    phase.setSize (6, 6);
    const auto image = paintOf (phase);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST (SvgToggles, ChannelStereoFillsTheJointBandAndLeavesItsHolesEmpty)
{
    // Scale 4: the 24 x 16 picture fills a 102 x 70 button less its margin of 3.
    MB::Channel channel;
    // 102 − 6 = 96 = 24 × 4 and 70 − 6 = 64 = 16 × 4, so the picture scales exactly 4 times.
    channel.setSize (102, 70);
    channel.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    // Converts picture coordinates to button pixels: margin 3 plus 4 per unit, rounded.
    auto pixelAt = [] (const juce::Image& image, float x, float y)
    { return image.getPixelAt (juce::roundToInt (3.0f + 4.0f * x), juce::roundToInt (3.0f + 4.0f * y)); };

    // Toggled on selects the stereo picture; off below selects mono, drawn in the off text colour.
    channel.setToggleState (true, juce::dontSendNotification);
    const auto stereo = paintOf (channel);
    struct Point
    {
        float x, y;
        const char* where;
    };
    const Point band[] = { { 1.79f, 8.0f, "left ring, left side" },
                           { 22.21f, 8.0f, "right ring, right side" },
                           { 8.25f, 1.54f, "left ring, top" },
                           { 15.75f, 14.46f, "right ring, bottom" },
                           { 12.0f, 2.8f, "where the bands cross, top" },
                           { 12.0f, 13.2f, "where the bands cross, bottom" } };
    for (const auto& p : band)
        EXPECT_EQ (pixelAt (stereo, p.x, p.y), juce::Colour (juce::Colours::white)) << p.where;

    const Point holes[] = { { 4.5f, 8.0f, "left crescent" },
                            { 19.5f, 8.0f, "right crescent" },
                            { 12.0f, 8.0f, "middle lens" },
                            { 1.0f, 1.0f, "outside" } };
    for (const auto& p : holes)
        EXPECT_EQ (pixelAt (stereo, p.x, p.y).getAlpha(), 0) << p.where;

    // Mono is expected to show white at x 5.54 on the centre line and to leave x 12 there empty.
    channel.setToggleState (false, juce::dontSendNotification);
    const auto mono = paintOf (channel);
    EXPECT_EQ (pixelAt (mono, 5.54f, 8.0f), juce::Colour (juce::Colours::white));
    EXPECT_EQ (pixelAt (mono, 12.0f, 8.0f).getAlpha(), 0);
}

// BypassWhite's resting-on picture (slot 4) is the same as its over-off picture (slot 1). AxisLeft
// and AxisRight share the off picture but differ when on. All three leave slots 3 and 7 empty.
TEST (SvgToggles, TogglesCarryTheirPicturesInTheExpectedSlots)
{
    MB::BypassWhite bypass;
    EXPECT_EQ (bypass.svgTexts[4], bypass.svgTexts[1]);
    MB::AxisLeft left;
    MB::AxisRight right;
    EXPECT_EQ (left.svgTexts[0], right.svgTexts[0]);
    EXPECT_NE (left.svgTexts[4], right.svgTexts[4]);
    for (const auto* texts : { &bypass.svgTexts, &left.svgTexts, &right.svgTexts })
    {
        EXPECT_STREQ ((*texts)[3], "");
        EXPECT_STREQ ((*texts)[7], "");
    }
}

namespace
{
// The document area of a picture made from SVG.
juce::Rectangle<float> areaOf (juce::Drawable* picture)
{
    // A null or non-composite picture gives an empty rectangle, so a missing image compares
    // unequal to any real size.
    auto* composite = dynamic_cast<juce::DrawableComposite*> (picture);
    return composite != nullptr ? composite->getContentArea() : juce::Rectangle<float>();
}

// Colour at a point of a picture drawn four times its size.
juce::Colour colourOfPicture (juce::Drawable* picture, float x, float y)
{
    // A null picture gives the default colour, whose alpha is 0.
    if (picture == nullptr)
        return {};
    const auto bounds = areaOf (picture);
    // Sized to the content area times four and cleared, then sampled at the rounded point times
    // four: picture point (2, 7) reads pixel (8, 28).
    juce::Image image (juce::Image::ARGB, juce::roundToInt (bounds.getWidth() * 4),
                       juce::roundToInt (bounds.getHeight() * 4), true);
    {
        juce::Graphics g (image);
        picture->draw (g, 1.0f, juce::AffineTransform::scale (4.0f));
    }
    return image.getPixelAt (juce::roundToInt (x * 4), juce::roundToInt (y * 4));
}
} // namespace

// Copy's triangle flips sides with the toggle state, filled on the left when off and on the right
// when on. Load's content area is 18 × 16 off and 12 × 12 on. Hamburger paints the same colour at
// one point in both states.
TEST (IconButtons, PicturesFollowTheToggleState)
{
    MB::Copy copy;
    // Right triangle off: its broad end is on the left.
    EXPECT_GT (colourOfPicture (copy.getNormalImage(), 2.0f, 7.0f).getAlpha(), 200);
    EXPECT_EQ (colourOfPicture (copy.getNormalImage(), 10.0f, 2.0f).getAlpha(), 0);
    copy.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (colourOfPicture (copy.getNormalImage(), 2.0f, 2.0f).getAlpha(), 0);
    EXPECT_GT (colourOfPicture (copy.getNormalImage(), 10.0f, 7.0f).getAlpha(), 200);

    MB::Load load;
    EXPECT_EQ (areaOf (load.getNormalImage()), juce::Rectangle<float> (18.0f, 16.0f));
    load.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (areaOf (load.getNormalImage()), juce::Rectangle<float> (12.0f, 12.0f));

    MB::Hamburger hamburger;
    auto* restingPicture = hamburger.getNormalImage();
    hamburger.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (colourOfPicture (hamburger.getNormalImage(), 10.0f, 1.7f),
               colourOfPicture (restingPicture, 10.0f, 1.7f));
    EXPECT_EQ (colourOfPicture (hamburger.getNormalImage(), 10.0f, 1.7f), juce::Colour (165, 164, 164));
}

// Kebab's over picture fills the gap between two dots with white. BypassOrange's normal picture
// changes colour when toggled on, and its over picture has an 18 × 19 area. Logo's over picture is
// filled at its centre, while its normal picture is empty there.
TEST (IconButtons, HoverPictures)
{
    MB::Kebab kebab;
    // Between two dots: empty at rest, part of the white bar under the mouse.
    EXPECT_EQ (colourOfPicture (kebab.getNormalImage(), 2.0f, 6.0f).getAlpha(), 0);
    EXPECT_EQ (colourOfPicture (kebab.getOverImage(), 2.0f, 6.0f), juce::Colour (juce::Colours::white));

    MB::BypassOrange bypass;
    EXPECT_TRUE (sameColour (colourOfPicture (bypass.getNormalImage(), 9.0f, 5.0f), juce::Colour (0xcc5c5a5a)));
    bypass.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (colourOfPicture (bypass.getNormalImage(), 9.0f, 5.0f), juce::Colour (0xffcf3d28));
    ASSERT_NE (bypass.getOverImage(), nullptr);
    EXPECT_EQ (areaOf (bypass.getOverImage()), juce::Rectangle<float> (18.0f, 19.0f));
    EXPECT_EQ (colourOfPicture (bypass.getOverImage(), 8.714f, 5.0f), juce::Colour (0xffb0afaf));

    MB::Logo logo;
    EXPECT_EQ (colourOfPicture (logo.getOverImage(), 24.0f, 24.0f), juce::Colour (240, 85, 43));
    EXPECT_EQ (colourOfPicture (logo.getNormalImage(), 24.0f, 24.0f).getAlpha(), 0); // outlined, unfilled
}
