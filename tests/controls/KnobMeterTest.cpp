/*
 * Checks how the knob and the meter paint and respond to input. Each control is rendered off
 * screen with the harness's snapshot or paintInto, and single pixels are sampled against palette
 * colours within a small per-channel tolerance. Knob tests feed synthetic presses, drags, releases
 * and wheel events straight to the component, then read the look-and-feel's dragging flag
 * alongside the pixels. Only the hover test opens a real window, so only it needs a display. Meter
 * tests map a float level to a reported level and a count of lit bars, probing one pixel per bar
 * at fixed x positions.
 */
#include "controls/Meter.h"
#include "controls/VectorKnob.h"
#include "plugin/SharedConstants.h"
#include "tests/controls/GuiTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace GuiTesting;

namespace
{
// A 100 x 100 knob: disc radius 44, ring radius 48, centre (50, 50).
constexpr int knobSize = 100;

// A pixel fully inside the ring's mark at +15 degrees (clockwise from
// twelve o'clock), clear of the disc.
const juce::Point<int> ringPixel{ 62, 3 };
// Disc pixels off the pointer's path for values 0 and 1 (the pointer points
// at 216 and 144 degrees), and straight up, where it points at value 0.5.
const juce::Point<int> discPixel{ 70, 50 };
const juce::Point<int> upPixel{ 50, 30 };

// One ring case: the knob value, whether the knob runs reversed, and the alpha expected on the
// grey ring mark at ringPixel.
struct RingCase
{
    double value;
    bool reversed;
    float alpha;
};

TEST (MorvelKnob, RingBrightnessFollowsValueAndDirection)
{
    // Along the travel the sampled mark runs from alpha 0.333 to 1.0, so value 0.5 expects the
    // midpoint (0.333 + 1.0) / 2 = 0.6665. Reversing swaps the two ends and leaves the midpoint as
    // it is.
    const RingCase cases[] = {
        { 0.0, false, 0.333f }, { 1.0, false, 1.0f },  { 0.5, false, 0.6665f },
        { 0.0, true, 1.0f },    { 1.0, true, 0.333f }, { 0.5, true, 0.6665f },
    };
    for (const auto& c : cases)
    {
        // A fresh knob for each case, so a previous case's reversed flag or value cannot carry
        // over.
        Morvel::Knob knob;
        knob.setSize (knobSize, knobSize);
        knob.setReversed (c.reversed);
        knob.setValue (c.value, juce::dontSendNotification);

        const auto image = snapshot (knob);
        // Tolerance 2 absorbs rounding of the alpha into an 8-bit channel, e.g. 0.6665 × 255 ≈
        // 170.
        EXPECT_COLOUR_NEAR (pixelAt (image, ringPixel), Palette::grey.withAlpha (c.alpha), 2)
            << "value " << c.value << (c.reversed ? " reversed" : "");
    }
}

TEST (MorvelKnob, DiscAndPointer)
{
    Morvel::Knob knob;
    knob.setSize (knobSize, knobSize);
    // At either end of the range the pointer misses both the side pixel and the top pixel, so both
    // show plain grey. Tolerance 0 means any anti-aliased pointer edge reaching them fails.
    for (double value : { 0.0, 1.0 })
    {
        knob.setValue (value, juce::dontSendNotification);
        const auto image = snapshot (knob);
        EXPECT_COLOUR_NEAR (pixelAt (image, discPixel), Palette::grey, 0) << value;
        EXPECT_COLOUR_NEAR (pixelAt (image, upPixel), Palette::grey, 0) << value;
    }

    // At 0.5 the pointer points straight up, so it covers upPixel and runs out to the rim while
    // the side pixel stays grey.
    knob.setValue (0.5, juce::dontSendNotification);
    const auto middle = snapshot (knob);
    EXPECT_COLOUR_NEAR (pixelAt (middle, upPixel), juce::Colours::black, 0);
    EXPECT_COLOUR_NEAR (pixelAt (middle, 50, 8), juce::Colours::black, 0); // reaches the rim
    EXPECT_COLOUR_NEAR (pixelAt (middle, discPixel), Palette::grey, 0);
}

TEST (MorvelKnob, DiscStaysWhileDraggingUntilRelease)
{
    Morvel::Knob knob;
    knob.setSize (knobSize, knobSize);
    // Starting at 0.2 leaves room for the drag to add 0.2 without reaching the top of the range.
    knob.setValue (0.2, juce::dontSendNotification);

    const juce::Point<float> start{ 50.0f, 50.0f };
    // The press, drag and release helpers call the component's mouse handlers directly, so this
    // test needs no window or display.
    press (knob, start);
    EXPECT_FALSE (knob.getKnobLookAndFeel().dragging) << "a press alone is not a drag";

    // Up by 50 pixels: a fifth of the 250-pixel full drag. The last move ends
    // far outside the knob: the disc stays lit.
    const juce::Point<float> outside{ 50.0f, -150.0f };
    drag (knob, start, { 50.0f, 0.0f });
    EXPECT_TRUE (knob.getKnobLookAndFeel().dragging);
    // The 0.2 start plus 50 / 250 = 0.2 gives 0.4. The tolerance of 0.002 covers snapping to the
    // 0.001 interval.
    EXPECT_NEAR (knob.getValue(), 0.4, 0.002);
    EXPECT_COLOUR_NEAR (pixelAt (snapshot (knob), discPixel), juce::Colours::white, 0);

    // The event is built with the left button held and start as its press position, so the knob
    // sees the same drag continuing.
    knob.mouseDrag (mouseEvent (knob, outside, juce::ModifierKeys::leftButtonModifier, 1, true, start));
    EXPECT_COLOUR_NEAR (pixelAt (snapshot (knob), discPixel), juce::Colours::white, 0);

    // Only the release clears dragging and returns the disc to grey, even though the pointer ends
    // outside the knob.
    release (knob, outside, start);
    EXPECT_FALSE (knob.getKnobLookAndFeel().dragging);
    EXPECT_COLOUR_NEAR (pixelAt (snapshot (knob), discPixel), Palette::grey, 0);
}

TEST (MorvelKnob, DiscLightsUnderThePointer)
{
    // Fails rather than skips when no display is present, with a message pointing to xvfb-run -a.
    ASSERT_DISPLAY();
    Morvel::Knob knob;
    DesktopWindow window (knob, { 120, 120, knobSize, knobSize });
    // An invalid image means the real pointer could not be put over the knob, so the pixel check
    // below would be meaningless.
    const auto hovered = window.hoverAndPaint (knob, { 50.0f, 50.0f });
    ASSERT_TRUE (hovered.isValid()) << "could not place the pointer over the knob";
    EXPECT_COLOUR_NEAR (pixelAt (hovered, discPixel), juce::Colours::white, 0);

    window.moveMouseAway();
    // Once the pointer has left, a plain off-screen snapshot shows the disc back in grey.
    EXPECT_COLOUR_NEAR (pixelAt (snapshot (knob), discPixel), Palette::grey, 0);
}

TEST (MorvelKnob, KnobWithoutRoomForADiscDrawsNothing)
{
    // Radius = min(w / 2, h / 2) - 6 in whole pixels.
    struct SizeCase
    {
        int width, height;
        bool drawsSomething;
    };
    // Worked through the radius formula. 12 x 12 gives 6 - 6 = 0 and 14 x 14 gives 7 - 6 = 1. 11 x
    // 40 gives 5 - 6 = -1 and 40 x 5 gives 2 - 6 = -4. Only the positive radius paints.
    const SizeCase cases[] = {
        { 12, 12, false }, { 11, 40, false }, { 40, 5, false }, { 0, 0, false }, { 14, 14, true },
    };
    for (const auto& c : cases)
    {
        Morvel::Knob knob;
        knob.setValue (0.5, juce::dontSendNotification);
        const auto image = paintInto (40, 40,
                                      [&] (juce::Graphics& g)
                                      {
                                          // Calls the look-and-feel directly with each case's
                                          // width and height instead of resizing the knob, always
                                          // inside the same 40 x 40 image.
                                          knob.getKnobLookAndFeel().drawRotarySlider (
                                              g, 0, 0, c.width, c.height, 0.5f, juce::MathConstants<float>::pi * 1.2f,
                                              juce::MathConstants<float>::pi * 2.8f, knob);
                                      });
        EXPECT_EQ (!isBlank (image), c.drawsSomething) << c.width << " x " << c.height;
    }
}

// Returns the slider's first child of the knob look-and-feel's label type, or nullptr when there
// is none.
Morvel::Knob::LookAndFeel::SliderLabelComp* findTextBox (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<Morvel::Knob::LookAndFeel::SliderLabelComp*> (child))
            return label;
    return nullptr;
}

TEST (MorvelKnob, TextBoxTakesSixNumericCharacters)
{
    struct TypedCase
    {
        const char* typed;
        const char* kept;
    };
    const TypedCase cases[] = {
        { "0.25", "0.25" },
        { "12a-3.4567", "12-3.4" }, // letters dropped, then cut at 6
        { "x y!", "" },
        { "-0.001", "-0.001" },
    };

    Morvel::Knob knob;
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 14);
    knob.setSize (60, 74);
    auto* box = findTextBox (knob);
    ASSERT_NE (box, nullptr);
    // The knob sets up its text box centred and in the palette grey.
    EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (box->findColour (juce::Label::textColourId), Palette::grey);

    for (const auto& c : cases)
    {
        // Each case opens the editor, replaces all of its text and closes it again, so one case's
        // text never prefixes the next.
        box->showEditor();
        auto* editor = box->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->selectAll();
        editor->insertTextAtCaret (c.typed);
        // Digits, minus and point are kept. "x y!" has none of these and leaves the box empty.
        EXPECT_EQ (editor->getText(), juce::String (c.kept)) << c.typed;
        box->hideEditor (true);
    }
}

TEST (MorvelKnob, WheelOverTheTextBoxLeavesTheKnobAlone)
{
    Morvel::Knob knob;
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 14);
    knob.setSize (60, 74);
    knob.setValue (0.5, juce::dontSendNotification);
    auto* box = findTextBox (knob);
    ASSERT_NE (box, nullptr);

    // Zero-initialised wheel details with only deltaY set.
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.5f;
    // The position is given in the text box's own coordinates, not the knob's.
    box->mouseWheelMove (mouseEvent (*box, { 10.0f, 5.0f }, {}), wheel);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);

    // The same wheel on the knob itself turns it.
    knob.mouseWheelMove (mouseEvent (knob, { 30.0f, 30.0f }, {}), wheel);
    // Checks only that the value moved, not by how much or in which direction.
    EXPECT_NE (knob.getValue(), 0.5);
}

TEST (MorvelKnob, RangeAndStyle)
{
    Morvel::Knob knob;
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_DOUBLE_EQ (knob.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 1.0);
    EXPECT_DOUBLE_EQ (knob.getInterval(), 0.001);
    knob.setValue (0.12345, juce::dontSendNotification);
    // setValue snaps to the 0.001 interval, so 0.12345 becomes 0.123.
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.123);
}

//==============================================================================
// Meter: a 58 x 30 meter maps the 58 x 30 segment frame one to one.

// Bar k's centre at mid-height (y 15) lies near the first x of its path.
const int barX[] = { 7, 12, 17, 21, 26, 31, 36, 40, 45, 50 };

// The colour expected on an unlit bar: grey at alpha 0.08.
juce::Colour dimBar()
{
    return Palette::grey.withAlpha (0.08f);
}

// One level case: expectedLevel is what getLevel reports, lit is how many bars show.
struct MeterCase
{
    const char* name;
    float level;
    int expectedLevel;
    int lit; // bars lit; -1: nothing drawn at all
};

TEST (MorvelMeter, BarsByLevel)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The reported level counts whole tenths and is clamped to -100..100, with NaN read as 0. So
    // 0.65 gives 6, and 1.5 gives 15 but still lights only 10 bars. The float 0.7f lies just under
    // 0.7, so times ten it falls short of 7 and counts as 6. Any negative level paints nothing.
    const MeterCase cases[] = {
        { "silence", 0.0f, 0, 0 },
        { "just below one bar", 0.0999f, 0, 0 },
        { "one bar", 0.1f, 1, 1 },
        { "six bars", 0.65f, 6, 6 },
        { "just under 0.7: six bars", 0.7f, 6, 6 },
        { "full scale", 1.0f, 10, 10 },
        { "over full scale", 1.5f, 15, 10 },
        { "negative: blank", -0.1f, -1, -1 },
        { "NaN reads as silence", std::numeric_limits<float>::quiet_NaN(), 0, 0 },
        { "infinity", inf, 100, 10 },
        { "minus infinity", -inf, -100, -1 },
        { "huge", 1.0e30f, 100, 10 },
        { "huge negative", -3.0e38f, -100, -1 },
    };

    for (const auto& c : cases)
    {
        Morvel::Meter meter;
        meter.setSize (58, 30);
        meter.setLevel (c.level);
        EXPECT_EQ (meter.getLevel(), c.expectedLevel) << c.name;

        const auto image = snapshot (meter);
        // A negative level expects a fully blank image, so the bar loop is skipped.
        if (c.lit < 0)
        {
            EXPECT_TRUE (isBlank (image)) << c.name;
            continue;
        }
        for (int bar = 1; bar <= 10; ++bar)
        {
            // meterColours is indexed by bar number 1 to 10, while barX starts at index 0, hence
            // bar - 1.
            const auto expected = bar <= c.lit ? Palette::meterColours[bar] : dimBar();
            EXPECT_COLOUR_NEAR (pixelAt (image, barX[bar - 1], 15), expected, 2) << c.name << ", bar " << bar;
        }
        // Between the bars and around them nothing is drawn.
        EXPECT_EQ (pixelAt (image, 2, 15).getAlpha(), 0) << c.name;
        EXPECT_EQ (pixelAt (image, 30, 3).getAlpha(), 0) << c.name;
    }
}

TEST (MorvelMeter, BarColoursAndScaling)
{
    Morvel::Meter meter;
    // At level 1.0 every bar is lit, so each sampled bar must show its own colour.
    meter.setSize (108, 46); // inside the insets, twice the 50 x 16 bar area
    meter.setLevel (1.0f);
    const auto image = snapshot (meter);
    // Maps a bar's x from the 58-wide layout into the doubled one: bar 1 at x 7 becomes 4 + 3 × 2
    // + 1 = 11. The y value 23 is half of 46.
    const auto scaledX = [] (int bar) { return 4 + (barX[bar - 1] - 4) * 2 + 1; };
    EXPECT_COLOUR_NEAR (pixelAt (image, scaledX (1), 23), Palette::green, 2);
    EXPECT_COLOUR_NEAR (pixelAt (image, scaledX (7), 23), Palette::yellow, 2);
    EXPECT_COLOUR_NEAR (pixelAt (image, scaledX (10), 23), Palette::red, 2);

    // A meter smaller than its insets paints nothing, and does not fail.
    Morvel::Meter tiny;
    tiny.setSize (6, 10);
    tiny.setLevel (1.0f);
    // At 6 x 10 there is no room inside the insets, yet painting must still complete.
    EXPECT_TRUE (isBlank (snapshot (tiny)));
}
} // namespace
