/*
 * Drives the Strip, ScrollingString and ScrambledString animations by hand and checks what each
 * shows tick by tick. Every test stops the component's timer and calls timerCallback itself, so
 * the sequence depends only on the count of ticks. Strip frames are read back by painting into an
 * image and sampling one pixel of a filmstrip whose frames are numbered by their red value;
 * scrolling text is checked through its offset and text height, scrambled text through the string
 * and alpha after each tick. One test swaps the link opener for a recorder to see what a click
 * would launch.
 */
#include "controls/Animation.h"
#include "plugin/SystemOpen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace MA = Morvel::Animation;

// A filmstrip of frames 4 pixels high whose frame k is filled with red k,
// so that one pixel of a paint tells which frame was shown.
juce::Image numberedFilmstrip (int frames)
{
    // Frames are stacked vertically, 4 by 4 pixels, and frame k covers rows 4k to 4k+3 in colour
    // (k, 0, 0) at full alpha.
    juce::Image strip (juce::Image::ARGB, 4, 4 * frames, true);
    juce::Graphics g (strip);
    for (int k = 0; k < frames; ++k)
    {
        g.setColour (juce::Colour ((juce::uint8)k, 0, 0));
        g.fillRect (0, 4 * k, 4, 4);
    }
    return strip;
}

// The frame a paint shows, or -1 when it draws nothing.
int shownFrame (MA::Strip& strip)
{
    // The image starts fully transparent, so alpha 0 at the sampled pixel means nothing was
    // painted; frame 0 is opaque black and still reads as 0.
    juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
    {
        juce::Graphics g (image);
        strip.paint (g);
    }
    const auto pixel = image.getPixelAt (1, 1);
    return pixel.getAlpha() == 0 ? -1 : pixel.getRed();
}
} // namespace

TEST (AnimationStrip, RunsUpHoldsTheLastFrameAndRunsBackDown)
{
    MA::Strip strip (numberedFilmstrip (10), 4);
    strip.stopTimer(); // ticks are driven below
    strip.setSize (4, 4);
    EXPECT_EQ (shownFrame (strip), 1);

    std::vector<int> frames;
    for (int tick = 0; tick < 232; ++tick)
    {
        strip.timerCallback();
        frames.push_back (shownFrame (strip));
    }

    // Over 232 ticks: 7 climb from 2 to 8, 216 hold frame 9, 8 fall back to 1 and the last climbs
    // to 2 again, 7 + 216 + 8 + 1 = 232; frame 0 is never shown.
    std::vector<int> expected{ 2, 3, 4, 5, 6, 7, 8 };
    expected.insert (expected.end(), 216, 9); // 9 x 24 ticks on the last frame
    for (int k = 8; k >= 1; --k)
        expected.push_back (k);
    expected.push_back (2);
    EXPECT_EQ (frames, expected);
}

TEST (AnimationStrip, HoldFactorSetsTheLengthOfThePause)
{
    MA::Strip strip (numberedFilmstrip (3), 4);
    strip.stopTimer();
    strip.setSize (4, 4);
    // With hold factor 1 and three frames, frame 2 stays for 24 ticks, then the strip drops to 1
    // and climbs back to 2, where the next hold begins.
    strip.setHoldFactor (1);

    std::vector<int> frames;
    for (int tick = 0; tick < 27; ++tick)
    {
        strip.timerCallback();
        frames.push_back (shownFrame (strip));
    }
    std::vector<int> expected (24, 2);
    expected.insert (expected.end(), { 1, 2, 2 });
    EXPECT_EQ (frames, expected);
}

TEST (AnimationStrip, FrameHeightOfZeroOrLessIsAnEmptyStrip)
{
    // Zero and negative frame heights are both expected to paint nothing on every tick.
    for (const int frameHeight : { 0, -4 })
    {
        MA::Strip strip (numberedFilmstrip (10), frameHeight);
        strip.stopTimer();
        strip.setSize (4, 4);
        for (int tick = 0; tick < 300; ++tick)
        {
            strip.timerCallback();
            ASSERT_EQ (shownFrame (strip), -1);
        }
    }
}

TEST (AnimationStrip, ClickOpensOnlyAWebAddressThroughTheOpener)
{
    // The opener records what it would start instead of starting a browser.
    juce::Array<juce::StringArray> launched;
    // The replacement records the arguments and reports success, so nothing is started; it is
    // cleared at the end so later tests get the normal opener.
    setOpenLauncherForTesting ([&launched] (const juce::StringArray& arguments)
                               {
                                   launched.add (arguments);
                                   return true;
                               });

    MA::Strip strip (numberedFilmstrip (3), 4);
    strip.stopTimer();
    strip.setSize (4, 4);
    // A left-button press at (1, 1), with the strip as both the event and the originating
    // component.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 1.0f, 1.0f },
                                  juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation, 0, 0, 0, &strip, &strip,
                                  juce::Time::getCurrentTime(), { 1.0f, 1.0f }, juce::Time::getCurrentTime(), 1, false);

    strip.mouseDown (click);
    EXPECT_TRUE (launched.isEmpty()) << "no link: a click does nothing";

    // An address the opener refuses (no http or https) is ignored as well.
    strip.setLink ("javascript:alert(1)");
    strip.mouseDown (click);
    EXPECT_TRUE (launched.isEmpty()) << "a script address never reaches the opener";

    strip.setLink ("https://www.example.com");
    strip.mouseDown (click);
    ASSERT_EQ (launched.size(), 1);
    // The recorded call is the xdg-open command followed by the address as its only argument.
    EXPECT_EQ (launched[0], juce::StringArray (juce::String ("xdg-open"), juce::String ("https://www.example.com")));

    setOpenLauncherForTesting ({});
}

TEST (AnimationScrollingString, BlockMovesUpAPixelPerTickAndReentersFromTheBottom)
{
    const juce::StringArray lines{ "one", "two", "three", "four", "five" };
    MA::ScrollingString scroller (&lines);
    scroller.stopTimer();
    scroller.setSize (100, 50);
    EXPECT_EQ (scroller.getTextHeight(), 0); // no line height before setScale

    scroller.setScale (1.0f);
    // At scale 1 five lines measure 80, 16 per line; at 1.5 they measure 120, and setFont leaves
    // that unchanged, so the height follows the scale and not the font.
    EXPECT_EQ (scroller.getTextHeight(), 80);
    // The offset falls one per tick from 0 to -80, minus the text height, and the tick after that
    // puts it back at the component height, 50.
    for (int tick = 1; tick <= 80; ++tick)
    {
        scroller.timerCallback();
        ASSERT_EQ (scroller.getOffset(), -tick);
    }
    scroller.timerCallback();
    EXPECT_EQ (scroller.getOffset(), 50);
    scroller.timerCallback();
    EXPECT_EQ (scroller.getOffset(), 49);

    scroller.setScale (1.5f);
    EXPECT_EQ (scroller.getTextHeight(), 120);
    scroller.setFont (juce::Font (30.0f));
    EXPECT_EQ (scroller.getTextHeight(), 120);
}

TEST (AnimationScrollingString, NoLinesCountsDownFromTheHeightAndPaintsNothing)
{
    const juce::StringArray none;
    MA::ScrollingString scroller (&none);
    scroller.stopTimer();
    scroller.setSize (100, 3);
    scroller.setScale (1.0f);
    std::vector<int> offsets;
    for (int tick = 0; tick < 6; ++tick)
    {
        scroller.timerCallback();
        offsets.push_back (scroller.getOffset());
    }
    // With no lines the text height is 0, so the start offset 0 already wraps on the first tick to
    // the height 3, which then counts down to 0 and wraps again.
    EXPECT_EQ (offsets, (std::vector<int>{ 3, 2, 1, 0, 3, 2 }));

    juce::Image image (juce::Image::ARGB, 100, 3, true);
    juce::Graphics g (image);
    scroller.paint (g);
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ (image.getPixelAt (x, 1).getAlpha(), 0);
}

namespace
{
// The shown text after each tick of one 144-tick cycle.
std::vector<juce::String> oneCycle (MA::ScrambledString& scrambler, std::vector<float>* alphas = nullptr)
{
    // One cycle is 144 ticks; when alphas is given it receives getAlpha after each tick alongside
    // the text.
    std::vector<juce::String> shown;
    for (int tick = 0; tick < 144; ++tick)
    {
        scrambler.timerCallback();
        shown.push_back (scrambler.getShownText());
        if (alphas != nullptr)
            alphas->push_back (scrambler.getAlpha());
    }
    return shown;
}
} // namespace

TEST (AnimationScrambledString, ScramblesTheLastLineThenTypesTheFirst)
{
    const juce::StringArray lines{ "CDE", "AB" };
    MA::ScrambledString scrambler (&lines);
    scrambler.stopTimer();

    std::vector<float> alphas;
    const auto shown = oneCycle (scrambler, &alphas);
    // "AB" into "CDE": two ticks scramble it from its end while it fades,
    // then "CDE" is typed over it from the left.
    for (const int tick : { 0, 1, 2 })
    {
        EXPECT_EQ (shown[(size_t)tick].length(), 2);
        EXPECT_TRUE (shown[(size_t)tick].containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    }
    EXPECT_FLOAT_EQ (alphas[0], 1.0f);
    // Worked value: 1 - 0.5^1.618034 × 0.556 ≈ 1 - 0.326 × 0.556 ≈ 0.819, and no tick goes below 1
    // - 0.556 = 0.444.
    EXPECT_NEAR (alphas[1], 1.0f - std::pow (0.5f, 1.618034f) * 0.556f, 1.0e-5f);
    EXPECT_FLOAT_EQ (alphas[2], 1.0f);
    // From tick 3 the first line is typed one code point per tick over the two scrambled letters,
    // reaching "CD" and then "CDE".
    EXPECT_TRUE (shown[3].startsWith ("C"));
    EXPECT_EQ (shown[3].length(), 2);
    EXPECT_EQ (shown[4], "CD");
    EXPECT_EQ (shown[5], "CDE");
    EXPECT_EQ (shown.back(), "CDE");
    for (const float a : alphas)
        EXPECT_GE (a, 0.444f);

    // The next cycle starts from "CDE" on its way to "AB".
    const auto next = oneCycle (scrambler);
    EXPECT_EQ (next.back(), "AB");
}

TEST (AnimationScrambledString, EmptyAndOneLetterLinesDoNotStallTheCycle)
{
    // Cycles run from the last line to the first and then on through the list: "X" to "", "" to
    // "ABCD", "ABCD" to "X", then round again.
    const juce::StringArray lines{ "", "ABCD", "X" };
    MA::ScrambledString scrambler (&lines);
    scrambler.stopTimer();
    EXPECT_EQ (oneCycle (scrambler).back(), "");     // "X" into ""
    EXPECT_EQ (oneCycle (scrambler).back(), "ABCD"); // "" into "ABCD": nothing to scramble
    EXPECT_EQ (oneCycle (scrambler).back(), "X");
    EXPECT_EQ (oneCycle (scrambler).back(), "");
}

TEST (AnimationScrambledString, EditsTextByCodePoint)
{
    // Both lines are multi-byte UTF-8, so an edit that split a code point would show up as an
    // invalid string.
    const juce::StringArray lines{ juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"),
                                   juce::String::fromUTF8 ("\xe2\x82\xac\xc3\xbc") };
    MA::ScrambledString scrambler (&lines);
    scrambler.stopTimer();
    const auto first = oneCycle (scrambler);
    EXPECT_EQ (first.back(), lines[0]);
    for (const auto& text : first)
        EXPECT_TRUE (text.toUTF8().sizeInBytes() > 0 && juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), 1000));
    EXPECT_EQ (oneCycle (scrambler).back(), lines[1]);
}

TEST (AnimationScrambledString, NoLinesShowsNothing)
{
    // A null array and an empty one are both expected to show an empty string.
    MA::ScrambledString scrambler (nullptr);
    scrambler.stopTimer();
    const juce::StringArray none;
    MA::ScrambledString empty (&none);
    empty.stopTimer();
    EXPECT_EQ (oneCycle (scrambler).back(), "");
    EXPECT_EQ (oneCycle (empty).back(), "");
}
