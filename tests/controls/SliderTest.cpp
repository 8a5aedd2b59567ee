/*
 * Tests Morvel::Slider in its three types (volume, pan and mix) and the ColourBlend that colours
 * the mix. Each check builds a fresh slider and sets the fader without notification. It calls
 * updateLabels so the read-outs follow the value, then checks label text and colour, layout, typed
 * entry, visibility, double-click and track painting. The helpers mixTrack and mixOutput rebuild
 * expected colours through the same ColourBlend with k 0.1. So the expectations follow the blend
 * curve rather than fixed colour values, and contrast computes the WCAG ratio for the panel
 * readability check.
 */
#include "controls/Slider.h"
#include "controls/ColourBlend.h"
#include "plugin/SharedConstants.h"
#include "tests/controls/GuiTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace GuiTesting;

namespace
{
// Translucent, so track expectations composite the other colours over it with overlaidWith rather
// than comparing them raw.
const juce::Colour trackBackground = Palette::grey.withAlpha (0.15f);

/** The mix track's colours: from the track's faint background to orange. */
juce::Colour mixTrack (float value, int output)
{
    // A fresh blend per call means no earlier update affects the result; output 0 runs from the
    // background at 0 to orange at 1, as the curve test below shows.
    Morvel::ColourBlend blend (trackBackground, Palette::orange, 0.1f);
    blend.update (value);
    return blend.getOutput (output);
}

/** The colour of a share read-out: from the opaque grey of the other
    read-outs to orange. */
juce::Colour mixOutput (float value, int output)
{
    // Output 1 is orange at value 0, which is why the A-share read-out (label 3) is expected in
    // output 1 and the B share in output 0.
    Morvel::ColourBlend blend (Palette::grey, Palette::orange, 0.1f);
    blend.update (value);
    return blend.getOutput (output);
}

/** WCAG contrast ratio of two opaque colours, 1 to 21. */
double contrast (juce::Colour a, juce::Colour b)
{
    // Linearises each 8-bit sRGB channel with the 0.03928 threshold and weights it by the Rec. 709
    // coefficients; alpha is ignored, which is why the panel test also checks for alpha 255.
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const double la = luminance (a), lb = luminance (b);
    // Lighter plus 0.05 over darker plus 0.05: white against black gives 1.05 / 0.05 = 21, and two
    // equal colours give 1.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// ColourBlend (A, B, k) gives two mirrored outputs: as x goes from 0 to 1, output 0 moves from A
// to B and output 1 from B to A. At x 0.5 both sit a fraction k of the way to B.
TEST (MorvelColourBlend, CurveEndsAndMiddle)
{
    const auto a = juce::Colour (0xff000000), b = juce::Colour (0xffffffff);
    // k is the blend at the middle: both outputs are 10% of the way to B.
    const auto middle = a.interpolatedWith (b, 0.1f);
    // NaN is expected to act like 0, so both outputs hold their starting ends.
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct BlendCase
    {
        float x;
        juce::Colour out0, out1;
    };
    const BlendCase cases[] = {
        { 0.0f, a, b },
        { 1.0f, b, a },
        { 0.5f, middle, middle },
        // Outside 0..1 (and NaN) the ends hold.
        { -0.5f, a, b },
        { 2.0f, b, a },
        { nan, a, b },
    };
    // Each case gets its own blend so no case depends on a previous update.
    for (const auto& c : cases)
    {
        Morvel::ColourBlend blend (a, b, 0.1f);
        blend.update (c.x);
        EXPECT_COLOUR_NEAR (blend.getOutput (0), c.out0, 1) << c.x;
        EXPECT_COLOUR_NEAR (blend.getOutput (1), c.out1, 1) << c.x;
    }

    // Steep: at 80% of the travel output 0 is still under half-way.
    Morvel::ColourBlend blend (a, b, 0.1f);
    // On black to white, a red channel under 128 means output 0 has covered less than half the
    // distance at x 0.8.
    blend.update (0.8f);
    EXPECT_LT (blend.getOutput (0).getRed(), 128);
}

//==============================================================================

struct ReadoutCase
{
    // One of the Slider type constants (volume, pan, mix).
    int type;
    double value;
    // Index passed to getLabel; 0 is the caption in every type.
    int label;
    const char* text;
    juce::Colour colour; // transparent: colour not checked
};

// Volume shows 20·log10 of the value, so 0.5 gives -6.02 dB and 0 gives -INF. Pan label 1 is the
// offset from centre as a percentage (0.25 gives 50%), and label 2 shows the side. At 0.501 the
// percentage rounds to 0%, yet the side already reads R. For mix, label 3 is A's share, (1 −
// value)·100, and label 4 is B's share, value·100.
TEST (MorvelSlider, ReadoutsByTypeAndValue)
{
    const auto any = juce::Colours::transparentBlack;
    const ReadoutCase cases[] = {
        { Morvel::Slider::volume, 1.0, 1, "+0.00 dB", Palette::grey },
        { Morvel::Slider::volume, 0.5, 1, "-6.02 dB", Palette::grey },
        { Morvel::Slider::volume, 0.0, 1, "-INF dB", any },
        { Morvel::Slider::pan, 0.5, 1, "", any },
        { Morvel::Slider::pan, 0.5, 2, "CENTER", Palette::grey },
        { Morvel::Slider::pan, 0.25, 1, "50%", any },
        { Morvel::Slider::pan, 0.25, 2, "L", Palette::skyBlue },
        { Morvel::Slider::pan, 0.0, 1, "100%", any },
        { Morvel::Slider::pan, 1.0, 1, "100%", any },
        { Morvel::Slider::pan, 1.0, 2, "R", Palette::rose },
        { Morvel::Slider::pan, 0.501, 1, "0%", any },
        { Morvel::Slider::pan, 0.501, 2, "R", Palette::rose },
        // Mix: A's share, then B's; each turns orange as it nears 100%.
        { Morvel::Slider::mix, 0.0, 3, "100%", Palette::orange },
        { Morvel::Slider::mix, 0.0, 4, "0%", Palette::grey },
        { Morvel::Slider::mix, 0.5, 3, "50%", mixOutput (0.5f, 1) },
        { Morvel::Slider::mix, 0.5, 4, "50%", mixOutput (0.5f, 0) },
        { Morvel::Slider::mix, 1.0, 3, "0%", Palette::grey },
        { Morvel::Slider::mix, 1.0, 4, "100%", Palette::orange },
        { Morvel::Slider::mix, 0.25, 3, "75%", mixOutput (0.25f, 1) },
        { Morvel::Slider::mix, 0.25, 4, "25%", mixOutput (0.25f, 0) },
    };

    for (const auto& c : cases)
    {
        Morvel::Slider slider (c.type);
        // dontSendNotification keeps listeners quiet; updateLabels is then called explicitly so
        // the read-outs reflect the new value before they are read.
        slider.getSlider().setValue (c.value, juce::dontSendNotification);
        slider.updateLabels();
        auto* label = slider.getLabel (c.label);
        // ASSERT ends this test on a missing label so the dereferences below never run on null.
        ASSERT_NE (label, nullptr);
        const auto where = "type " + std::to_string (c.type) + " at " + std::to_string (c.value) + ", label " +
                           std::to_string (c.label);
        EXPECT_EQ (label->getText(), juce::String (c.text)) << where;
        // A transparent expected colour marks a case whose colour is not checked.
        if (!c.colour.isTransparent())
        {
            EXPECT_COLOUR_NEAR (label->findColour (juce::Label::textColourId), c.colour, 1) << where;
        }
    }

    // Mix at 0.5: both shares in the same blended colour.
    Morvel::Slider mix (Morvel::Slider::mix);
    mix.getSlider().setValue (0.5, juce::dontSendNotification);
    mix.updateLabels();
    // At 0.5 the two blend outputs meet, so A's and B's shares must come out in exactly the same
    // colour.
    EXPECT_EQ (mix.getLabel (3)->findColour (juce::Label::textColourId),
               mix.getLabel (4)->findColour (juce::Label::textColourId));
}

TEST (MorvelSlider, MixSharesStandOutOnTheDarkPanel)
{
    // Every share, small ones too, reads on the near-black cabinet panel
    // at least as well as body text must (contrast 4.5 : 1), drawn opaque.
    const juce::Colour panel (0xff23201c);
    Morvel::Slider mix (Morvel::Slider::mix);
    // Sweeps the value in steps of 0.02 and checks both share labels at each step: they must be
    // fully opaque and reach at least 4.5 : 1 against the panel.
    for (double value = 0.0; value <= 1.0; value += 0.02)
    {
        mix.getSlider().setValue (value, juce::dontSendNotification);
        mix.updateLabels();
        for (int label : { 3, 4 })
        {
            const auto colour = mix.getLabel (label)->findColour (juce::Label::textColourId);
            EXPECT_EQ (colour.getAlpha(), 255) << "share " << mix.getLabel (label)->getText();
            EXPECT_GE (contrast (colour, panel), 4.5) << "share " << mix.getLabel (label)->getText();
        }
    }
}

TEST (MorvelSlider, CaptionsAndTheirDrawnColours)
{
    // The fader value 0.1 puts pan on the left, so the side letter L should be drawn in sky blue.
    Morvel::Slider pan (Morvel::Slider::pan);
    pan.setSize (200, 30);
    EXPECT_EQ (pan.getLabel (0)->getText(), "PAN");
    pan.getSlider().setValue (0.1, juce::dontSendNotification);
    pan.updateLabels();

    // The side letter is drawn in its side's colour (from its own look).
    const auto rec = record (pan);
    bool sawSkyBlue = false;
    for (const auto& glyph : rec.glyphs)
        sawSkyBlue = sawSkyBlue || colourDistance (glyph.colour, Palette::skyBlue) <= 1;
    EXPECT_TRUE (sawSkyBlue);

    Morvel::Slider mix (Morvel::Slider::mix);
    EXPECT_EQ (mix.getLabel (0)->getText(), "A");
    EXPECT_EQ (mix.getLabel (1)->getText(), "B");
    EXPECT_EQ (mix.getLabel (2)->getText(), "MIX");
    // getLabel returns null past the last label: mix has labels 0 to 4, volume 0 and 1, and a
    // negative index is also null.
    EXPECT_EQ (mix.getLabel (5), nullptr);

    Morvel::Slider volume (Morvel::Slider::volume);
    EXPECT_EQ (volume.getLabel (0)->getText(), "VOL");
    EXPECT_EQ (volume.getLabel (2), nullptr);
    EXPECT_EQ (volume.getLabel (-1), nullptr);
}

//==============================================================================

struct EntryCase
{
    const char* name;
    int type;
    int label;
    double before;
    const char* typed;
    double after;
    const char* shown; // the read-out after the edit
};

// Opens the label's editor and selects all, so the typed text replaces the read-out. hideEditor
// (false) then closes the editor without discarding its contents, so the label sees the text as an
// edit.
void typeInto (juce::Label& label, const juce::String& text)
{
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    // In a void helper this ASSERT only returns from typeInto; the calling test goes on to its own
    // checks.
    ASSERT_NE (editor, nullptr);
    editor->selectAll();
    editor->insertTextAtCaret (text);
    label.hideEditor (false);
}

TEST (MorvelSlider, TypedEntries)
{
    using S = Morvel::Slider;
    // Volume entries are dB turned into gain by 10^(dB / 20): -6 gives 10^-0.3. Anything under
    // -100 gives 0, and the starting value 0.3 reads -10.46 dB. Letters are dropped, and input is
    // cut to 6 characters: "-1.5000001" becomes -1.500. Pan takes a signed percentage, so -50 from
    // centre gives 0.5 − 0.25 = 0.25. Mix shares keep only digits and at most three of them:
    // "1000" on A becomes 100%, so the value is 0. "-7.5" on B becomes 75, so the value is 0.75.
    const EntryCase cases[] = {
        { "volume -6 dB", S::volume, 1, 0.3, "-6", std::pow (10.0, -0.3), "-6.00 dB" },
        { "volume 0 dB", S::volume, 1, 0.3, "0", 1.0, "+0.00 dB" },
        { "volume below -100 dB", S::volume, 1, 0.3, "-200", 0.0, "-INF dB" },
        { "volume letters dropped", S::volume, 1, 0.3, "ab-3", std::pow (10.0, -0.15), "-3.00 dB" },
        { "volume cut at 6 characters", S::volume, 1, 0.3, "-1.5000001", std::pow (10.0, -1.5 / 20.0), "-1.50 dB" },
        // Entries without a digit are ignored: the fader stays, the read-out returns.
        { "volume empty", S::volume, 1, 0.3, "", 0.3, "-10.46 dB" },
        { "volume minus", S::volume, 1, 0.3, "-", 0.3, "-10.46 dB" },
        { "volume point", S::volume, 1, 0.3, ".", 0.3, "-10.46 dB" },
        // Clamped to where the fader already is: no change, but the typed
        // text still gives way to the read-out.
        { "volume above the top", S::volume, 1, 1.0, "12", 1.0, "+0.00 dB" },
        { "pan -50", S::pan, 1, 0.5, "-50", 0.25, "50%" },
        { "pan 50", S::pan, 1, 0.5, "50", 0.75, "50%" },
        { "pan out of range", S::pan, 1, 1.0, "300", 1.0, "100%" },
        { "pan empty is centre", S::pan, 1, 0.1, "", 0.5, "" },
        { "mix A 25", S::mix, 3, 0.5, "25", 0.75, "25%" },
        { "mix B 25", S::mix, 4, 0.5, "25", 0.25, "25%" },
        { "mix three digits only", S::mix, 3, 0.5, "1000", 0.0, "100%" },
        { "mix digits only", S::mix, 4, 0.5, "-7.5", 0.75, "75%" },
    };

    for (const auto& c : cases)
    {
        S slider (c.type);
        slider.setSize (200, 30);
        slider.getSlider().setValue (c.before, juce::dontSendNotification);
        slider.updateLabels();

        int changes = 0;
        // Attached after setup so only the typed edit is counted: one call when the value moves,
        // none when the entry is ignored or clamped to the current value.
        slider.getSlider().onValueChange = [&changes] { ++changes; };

        auto& label = *slider.getLabel (c.label);
        typeInto (label, c.typed);
        pumpMessages(); // the fader notifies its listeners asynchronously

        EXPECT_NEAR (slider.getSlider().getValue(), c.after, 1.0e-6) << c.name;
        EXPECT_EQ (label.getText(), juce::String (c.shown)) << c.name;
        EXPECT_EQ (changes, c.after == c.before ? 0 : 1) << c.name;
    }
}

//==============================================================================

struct BoundsCase
{
    int type;
    int label;
    juce::Rectangle<int> bounds;
};

// At 200 × 30 the fader takes the top 15-pixel row and every label sits in the row below at y 15.
// Volume splits the row in halves. Pan puts the caption on the left, the side letter on the right
// and a 38-pixel percentage at x 153. Mix has 50-pixel A and B captions at the edges, MIX in the
// middle 100 pixels, and 38-pixel shares at x 15 and x 147.
TEST (MorvelSlider, LabelBoundsAtWidth200)
{
    using S = Morvel::Slider;
    const BoundsCase cases[] = {
        { S::volume, 0, { 0, 15, 100, 15 } }, { S::volume, 1, { 100, 15, 100, 15 } },

        { S::pan, 0, { 0, 15, 100, 15 } },    { S::pan, 1, { 153, 15, 38, 15 } },
        { S::pan, 2, { 100, 15, 100, 15 } },

        { S::mix, 0, { 0, 15, 50, 15 } },     { S::mix, 1, { 150, 15, 50, 15 } },
        { S::mix, 2, { 50, 15, 100, 15 } },   { S::mix, 3, { 15, 15, 38, 15 } },
        { S::mix, 4, { 147, 15, 38, 15 } },
    };
    for (const auto& c : cases)
    {
        S slider (c.type);
        slider.setSize (200, 30);
        EXPECT_EQ (slider.getSlider().getBounds(), juce::Rectangle<int> (0, 0, 200, 15));
        EXPECT_EQ (slider.getLabel (c.label)->getBounds(), c.bounds) << "type " << c.type << ", label " << c.label;
    }

    // Lower than one row: the fader takes it all and the strips shrink.
    S low (S::pan);
    // At 10 pixels, under one 15-pixel row, the label row starts at y 0 with the fader's height
    // and the caption's height drops to 0.
    low.setSize (200, 10);
    EXPECT_EQ (low.getSlider().getBounds(), juce::Rectangle<int> (0, 0, 200, 10));
    EXPECT_EQ (low.getLabel (1)->getBounds(), juce::Rectangle<int> (153, 0, 38, 10));
    EXPECT_EQ (low.getLabel (0)->getHeight(), 0);
}

TEST (MorvelSlider, HidingTheFaderHidesEveryLabel)
{
    for (int type : { 0, 1, 2 })
    {
        Morvel::Slider slider (type);
        slider.getSlider().setVisible (false);
        // Walks labels until getLabel returns null, so every label of each type is checked.
        for (int i = 0; slider.getLabel (i) != nullptr; ++i)
            EXPECT_FALSE (slider.getLabel (i)->isVisible()) << type << ", " << i;

        slider.getSlider().setVisible (true);
        for (int i = 0; slider.getLabel (i) != nullptr; ++i)
            EXPECT_TRUE (slider.getLabel (i)->isVisible()) << type << ", " << i;
    }
}

TEST (MorvelSlider, DoubleClickReturnsToTheMiddle)
{
    for (int type : { 0, 1, 2 })
    {
        Morvel::Slider slider (type);
        slider.setSize (200, 30);
        auto& fader = slider.getSlider();
        fader.setValue (0.9, juce::dontSendNotification);
        // doubleClick from GuiTesting clicks at a point inside the fader's 15-pixel row; each type
        // should jump from 0.9 back to 0.5.
        doubleClick (fader, { 20.0f, 7.0f });
        EXPECT_DOUBLE_EQ (fader.getValue(), 0.5) << type;
    }
}

// Type numbers outside 0 to 2 give no labels and a single child, the fader. updateLabels must
// still be callable, and the fader keeps the full width and a 0 to 1 range.
TEST (MorvelSlider, UnknownTypeIsABareFader)
{
    for (int type : { -1, 3, 100 })
    {
        Morvel::Slider slider (type);
        slider.setSize (200, 30);
        EXPECT_EQ (slider.getLabel (0), nullptr);
        EXPECT_EQ (slider.getNumChildComponents(), 1);
        slider.updateLabels();
        EXPECT_EQ (slider.getSlider().getBounds(), juce::Rectangle<int> (0, 0, 200, 15));
        EXPECT_DOUBLE_EQ (slider.getSlider().getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (slider.getSlider().getMaximum(), 1.0);
    }
}

//==============================================================================
// Track drawing, 200 x 16 at the origin: centre line y 8.

struct TrackCase
{
    const char* name;
    int type;
    double value;
    int x;
    juce::Colour expected;
};

// Volume is filled with half-alpha grey from the left up to the thumb. Pan is filled from the
// centre (x 100) to the thumb, sky blue on the left and rose on the right. Mix colours each side
// with a blend output over the background. Sample points are set against the thumb at value × 200:
// volume at 0.25 puts the thumb at x 50, so x 25 is filled and x 150 bare.
TEST (MorvelSlider, TrackSegmentsByType)
{
    using S = Morvel::Slider;
    const auto over = [] (juce::Colour top) { return trackBackground.overlaidWith (top); };
    const TrackCase cases[] = {
        { "volume: filled up to the thumb", S::volume, 0.25, 25, over (Palette::grey.withAlpha (0.5f)) },
        { "volume: bare after it", S::volume, 0.25, 150, trackBackground },
        { "pan left: thumb to centre", S::pan, 0.25, 75, Palette::skyBlue },
        { "pan left: bare beyond", S::pan, 0.25, 25, trackBackground },
        { "pan left: bare right of centre", S::pan, 0.25, 150, trackBackground },
        { "pan right: centre to thumb", S::pan, 0.75, 125, Palette::rose },
        { "pan right: bare beyond", S::pan, 0.75, 175, trackBackground },
        { "mix: A side", S::mix, 0.25, 25, over (mixTrack (0.25f, 0)) },
        { "mix: B side", S::mix, 0.25, 125, over (mixTrack (0.25f, 1)) },
        { "mix near B: B side orange", S::mix, 0.9, 190, over (mixTrack (0.9f, 1)) },
    };

    for (const auto& c : cases)
    {
        S slider (c.type);
        slider.setSize (200, 30);
        auto& fader = slider.getSlider();
        fader.setValue (c.value, juce::dontSendNotification);
        // A reference dynamic_cast throws std::bad_cast if the fader's look is some other class,
        // which fails the test.
        auto& lf = dynamic_cast<S::LookAndFeel&> (fader.getLookAndFeel());
        // Matches the slider position that drawLinearSlider receives, with its range passed as 0
        // to 200 pixels.
        const float thumbX = static_cast<float> (c.value * 200.0);

        const auto image = paintInto (
            200, 16,
            [&] (juce::Graphics& g)
            { lf.drawLinearSlider (g, 0, 0, 200, 16, thumbX, 0.0f, 200.0f, juce::Slider::LinearHorizontal, fader); });
        // Two translucent strokes blend in 8-bit steps: a few levels of rounding.
        EXPECT_COLOUR_NEAR (pixelAt (image, c.x, 8), c.expected, 4) << c.name;
        // The thumb sits on the value in the thumb colour.
        EXPECT_COLOUR_NEAR (pixelAt (image, static_cast<int> (thumbX), 8), Palette::grey, 2) << c.name;
        // Thin: the track is 4 pixels high (mix 5.3), nothing at the top.
        EXPECT_EQ (pixelAt (image, c.x, 1).getAlpha(), 0) << c.name;
    }
}
} // namespace
