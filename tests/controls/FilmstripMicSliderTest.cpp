/*
 * Checks the two-axis pad, whose handle moves over a travel area. It covers how set values are
 * rounded, clamped and mirrored onto the screen, and when and in what order listeners and
 * onValueChange hear of a change. It also covers how pressing, dragging, shift-dragging and
 * double-clicking the handle move it. CountingListener writes each call into a shared log, so
 * counts and order can be compared across several listeners and the callback. Most tests use
 * PadFixture's 120 × 120 pad and place the handle's hit box before any press.
 */
#include "controls/FilmstripMicSlider.h"
#include "tests/controls/FilmstripTesting.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace GuiTesting;
using namespace FilmstripTesting;

namespace
{
struct CountingListener : MorvelMicSliderJ5::Listener
{
    // The log is held by reference, so it must outlive the listener.
    CountingListener (std::vector<std::string>& calls, std::string n) : log (calls), name (std::move (n)) {}
    void micSliderValueChanged (MorvelMicSliderJ5*) override { log.push_back (name); }

    std::vector<std::string>& log;
    std::string name;
};

/** A 120 x 120 pad whose 10 x 10 handle travels over (10, 10, 100, 100). */
struct PadFixture : ::testing::Test
{
    MorvelMicSliderJ5 pad;
    std::vector<std::string> calls;
    // Declared after calls, which it writes into, so calls is built first.
    CountingListener listener{ calls, "listener" };

    void SetUp() override
    {
        pad.setSize (120, 120);
        pad.setTravelArea (10, 10, 100, 100);
        pad.setHandleSize (10, 10);
        pad.addListener (&listener);
    }

    // The listener is declared after the pad and so is destroyed before it; removing it here
    // leaves the pad no pointer to it.
    void TearDown() override { pad.removeListener (&listener); }

    /** The hit box moves to the handle only when the pad paints (or is
        told to): do it before pressing. */
    juce::Point<float> handleCentre()
    {
        pad.updateHandlePosition();
        return pad.getHandleBounds().getCentre().toFloat();
    }

    void shiftDrag (juce::Point<float> to)
    {
        // Holds the left button and Shift, with wasDragged set, as a real shift-drag delivers
        // them.
        pad.mouseDrag (
            mouseEvent (pad, to, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier, 1, true));
    }
};

TEST_F (PadFixture, ValuesStepBy1e5RoundedUp)
{
    struct Case
    {
        float value;
        float stored;
    };
    // Stored values rise to the next 1e−5 step. 0.123456 × 1e5 = 12345.6 becomes 12346. As a
    // float, 0.3f is 0.30000001, so 30000.001 becomes 30001. 0.25f is exact and stays.
    const Case cases[] = {
        { 0.123456f, 0.12346f },
        { 0.3f, 0.30001f },
        { 0.25f, 0.25f },
        { 1.0f, 1.0f },
        { 0.0f, 0.0f },
        // Outside the pad, or not a number: the nearest edge, or 0.
        { 1.5f, 1.0f },
        { -0.2f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& c : cases)
    {
        // Both axes go through the same rounding and clamping, so one table checks both.
        pad.setXValue (c.value, MorvelMicSliderJ5::dontNotify);
        pad.setYValue (c.value, MorvelMicSliderJ5::dontNotify);
        EXPECT_FLOAT_EQ (pad.getXValue(), c.stored) << c.value;
        EXPECT_FLOAT_EQ (pad.getYValue(), c.stored) << c.value;
    }
}

TEST_F (PadFixture, MirroredAxesFollowTheScreen)
{
    pad.xDirect = false;
    // getXValue returns the value as it was set; only the handle's screen position is mirrored.
    pad.setXValue (0.25f, MorvelMicSliderJ5::dontNotify);
    pad.setYValue (0.5f, MorvelMicSliderJ5::dontNotify);
    EXPECT_FLOAT_EQ (pad.getXValue(), 0.25f);

    // Stored (on screen) as 0.75 of the travel from the left.
    pad.updateHandlePosition();
    // Travel is 100 px from x 10. Mirrored 0.25 is drawn at 1 − 0.25 = 0.75, which is 75 px in,
    // and y 0.5 is 50 px down.
    EXPECT_EQ (pad.getHandleBounds().getPosition(), juce::Point<int> (10 + 75, 10 + 50));

    pad.yDirect = false;
    pad.setYValue (0.2f, MorvelMicSliderJ5::dontNotify);
    pad.updateHandlePosition();
    // Mirrored Y puts 0.2 at 1 − 0.2 = 0.8 of the travel, which is 80 px down.
    EXPECT_EQ (pad.getHandleBounds().getY(), 10 + 80);
}

TEST_F (PadFixture, SettingTheSameValueAgainSendsNothing)
{
    pad.setXValue (0.4f, MorvelMicSliderJ5::notifyNow);
    EXPECT_EQ (calls.size(), 1u);
    pad.setXValue (0.4f, MorvelMicSliderJ5::notifyNow);
    // 0.399999 × 1e5 = 39999.9, which rounds up to the stored 40000, so nothing changed and
    // nothing is sent.
    pad.setXValue (0.399999f, MorvelMicSliderJ5::notifyNow); // rounds up to the same step
    EXPECT_EQ (calls.size(), 1u);

    // Asynchronous notification arrives with the message loop.
    pad.setYValue (0.6f, MorvelMicSliderJ5::notifyAsync);
    // notifyAsync queues the delivery, so the count stays at 1 until messages are dispatched.
    EXPECT_EQ (calls.size(), 1u);
    pumpMessages();
    EXPECT_EQ (calls.size(), 2u);

    pad.setYValue (0.7f, MorvelMicSliderJ5::dontNotify);
    // dontNotify queues nothing, so pumping delivers nothing, yet the value is still stored.
    pumpMessages();
    EXPECT_EQ (calls.size(), 2u);
    EXPECT_FLOAT_EQ (pad.getYValue(), 0.7f);
}

TEST_F (PadFixture, DragMovesTheHandleWithTheMouse)
{
    const auto start = handleCentre();
    press (pad, start);
    // Moves of 30 and 20 px over 100 px of travel give 0.30 and 0.20. drag() sends four moves and
    // each changes the value, hence four deliveries.
    drag (pad, start, start + juce::Point<float> (30.0f, 20.0f));
    EXPECT_NEAR (pad.getXValue(), 0.30f, 1e-4f);
    EXPECT_NEAR (pad.getYValue(), 0.20f, 1e-4f);
    EXPECT_EQ (calls.size(), 4u); // delivered at every move

    // Past the travel area the handle stops at the edge.
    drag (pad, start, start + juce::Point<float> (500.0f, -500.0f), 1);
    EXPECT_FLOAT_EQ (pad.getXValue(), 1.0f);
    EXPECT_FLOAT_EQ (pad.getYValue(), 0.0f);

    // A mirrored pad still follows the mouse on screen.
    pad.xDirect = false;
    pad.setXValue (1.0f, MorvelMicSliderJ5::dontNotify); // on screen at the left
    const auto mirroredStart = handleCentre();
    press (pad, mirroredStart);
    // Mirrored x at 1.0 sits at the left on screen. Moving 40 px right takes it to 0.4 of the
    // travel on screen, which reads back as 1 − 0.4 = 0.6.
    drag (pad, mirroredStart, mirroredStart + juce::Point<float> (40.0f, 0.0f));
    EXPECT_NEAR (pad.getXValue(), 0.6f, 1e-4f);
}

TEST_F (PadFixture, PressOutsideTheHandleDoesNotDrag)
{
    handleCentre();
    // With both values at 0, the handle covers (10, 10) to (20, 20), so a press at (100, 100)
    // misses it and the following drag changes nothing.
    press (pad, { 100.0f, 100.0f });
    drag (pad, { 100.0f, 100.0f }, { 60.0f, 60.0f });
    EXPECT_EQ (pad.getXValue(), 0.0f);
    EXPECT_EQ (pad.getYValue(), 0.0f);
    EXPECT_TRUE (calls.empty());
}

TEST_F (PadFixture, ShiftDragLocksToTheAxisThatMovedMore)
{
    const auto start = handleCentre();
    press (pad, start);

    // Five moves decide the axis and move nothing.
    for (int i = 1; i <= 5; ++i)
    {
        // After five moves, x has moved 15 px and y only 5 px, so x is the chosen axis.
        shiftDrag (start + juce::Point<float> (3.0f * i, 1.0f * i));
        EXPECT_EQ (pad.getXValue(), 0.0f) << i;
        EXPECT_EQ (pad.getYValue(), 0.0f) << i;
    }
    // The lock follows the mouse on x only: 40 px gives 0.4, and y stays 0 although the mouse went
    // 30 px down.
    shiftDrag (start + juce::Point<float> (40.0f, 30.0f));
    EXPECT_NEAR (pad.getXValue(), 0.4f, 1e-4f);
    EXPECT_EQ (pad.getYValue(), 0.0f);

    // Letting go of Shift frees both axes; pressing it again re-decides.
    const auto here = start + juce::Point<float> (40.0f, 30.0f);
    // A drag without Shift sets both axes from the mouse, so y jumps to 30 px, which is 0.3.
    pad.mouseDrag (mouseEvent (pad, here, juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_NEAR (pad.getYValue(), 0.3f, 1e-4f);
    // These five moves go 5 px on x and 20 px on y, so y is chosen. Going 40 px further down from
    // here gives 0.3 + 0.4 = 0.7, while x keeps 0.4.
    for (int i = 1; i <= 5; ++i)
        shiftDrag (here + juce::Point<float> (1.0f * i, 4.0f * i));
    shiftDrag (here + juce::Point<float> (10.0f, 40.0f));
    EXPECT_NEAR (pad.getXValue(), 0.4f, 1e-4f);
    EXPECT_NEAR (pad.getYValue(), 0.7f, 1e-4f);
}

TEST_F (PadFixture, DoubleClickOnTheHandleReturnsToTheDefault)
{
    pad.xDirect = false;
    pad.setXValue (0.9f, MorvelMicSliderJ5::dontNotify);
    pad.setYValue (0.8f, MorvelMicSliderJ5::dontNotify);

    handleCentre();
    // (2, 2) lies outside both the travel area and the handle, so the double-click is ignored.
    doubleClick (pad, { 2.0f, 2.0f }); // off the handle
    EXPECT_NEAR (pad.getXValue(), 0.9f, 1e-4f);
    EXPECT_TRUE (calls.empty());

    doubleClick (pad, handleCentre());
    // Before setDefaultPosition the defaults are x 0.5 and y 0.0, and the mirrored axis still
    // reads back 0.5 as its value.
    EXPECT_FLOAT_EQ (pad.getXValue(), 0.5f);
    EXPECT_FLOAT_EQ (pad.getYValue(), 0.0f);
    EXPECT_EQ (calls.size(), 1u); // one delivery for both axes

    // The new defaults apply at the next double-click on the handle; handleCentre places the hit
    // box first, since the values just changed.
    pad.setDefaultPosition (0.25f, 0.75f);
    doubleClick (pad, handleCentre());
    EXPECT_FLOAT_EQ (pad.getXValue(), 0.25f);
    EXPECT_FLOAT_EQ (pad.getYValue(), 0.75f);
}

TEST_F (PadFixture, ListenersLastAddedFirstThenTheCallback)
{
    CountingListener second{ calls, "second" };
    pad.addListener (&second);
    // A second add of the same listener is ignored, so "second" appears only once in the log
    // below.
    pad.addListener (&second); // already there
    pad.onValueChange = [this] { calls.push_back ("onValueChange"); };

    pad.setXValue (0.5f, MorvelMicSliderJ5::notifyNow);
    // Delivery runs from the last listener added to the first, then onValueChange is called.
    EXPECT_EQ (calls, (std::vector<std::string>{ "second", "listener", "onValueChange" }));

    pad.removeListener (&second);
}

TEST (MorvelMicSliderJ5, DeletedByAListenerStopsTheRound)
{
    std::vector<std::string> calls;
    auto pad = std::make_unique<MorvelMicSliderJ5>();

    CountingListener first{ calls, "first" };
    struct Deleter : MorvelMicSliderJ5::Listener
    {
        std::unique_ptr<MorvelMicSliderJ5>& owner;
        explicit Deleter (std::unique_ptr<MorvelMicSliderJ5>& o) : owner (o) {}
        void micSliderValueChanged (MorvelMicSliderJ5*) override { owner.reset(); }
    } deleter{ pad };

    pad->addListener (&first);
    // Added last, so by the order shown above the deleter runs first. It destroys the pad, and
    // neither first nor onValueChange runs afterwards.
    pad->addListener (&deleter);
    pad->onValueChange = [&] { calls.push_back ("onValueChange"); };
    pad->setXValue (0.5f, MorvelMicSliderJ5::notifyNow);

    // The unique_ptr was reset inside the callback, so pad is null here.
    EXPECT_EQ (pad, nullptr);
    EXPECT_TRUE (calls.empty());
}

TEST (MorvelMicSliderJ5, DragWithoutATravelAreaIsIgnored)
{
    MorvelMicSliderJ5 pad;
    pad.setSize (50, 50);
    pad.setHandleSize (10, 10);
    // A zero-width and a zero-height travel area: neither leaves a span along which the drag could
    // be turned into a value.
    for (const auto area : { juce::Rectangle<int> (0, 0, 0, 40), juce::Rectangle<int> (0, 0, 40, 0) })
    {
        pad.setTravelArea (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        pad.updateHandlePosition();
        // The travel area starts at (0, 0), so with values at 0 the 10 × 10 handle covers (5, 5)
        // and the press lands on it; any movement would have to come from the drag itself.
        press (pad, { 5.0f, 5.0f });
        drag (pad, { 5.0f, 5.0f }, { 30.0f, 30.0f });
        EXPECT_EQ (pad.getXValue(), 0.0f);
        EXPECT_EQ (pad.getYValue(), 0.0f);
    }
}

TEST (MorvelMicSliderJ5, PictureFollowsYAndSitsOnTheHandle)
{
    MorvelMicSliderJ5 pad;
    pad.setSize (120, 120);
    pad.setTravelArea (10, 10, 100, 100);
    pad.setHandleSize (12, 10);
    // Three 8 × 8 frames; the frame is chosen from the y value and drawn unscaled at the handle
    // plus the image offset.
    pad.setImage (makeStrip (3, 8, 8), 3);
    pad.setImageOffset (0, 0);

    pad.setYValue (1.0f, MorvelMicSliderJ5::dontNotify);
    auto painted = snapshot (pad);
    // y 1.0 puts the handle at y 10 + 100 = 110, and sampling 4 px into the picture reads its
    // centre.
    EXPECT_EQ (frameAt (painted, 10 + 4, 110 + 4), 2);

    pad.setYValue (0.3f, MorvelMicSliderJ5::dontNotify);
    pad.setImageOffset (-2, 3);
    painted = snapshot (pad);
    // Y 0.30001 of 100 px rounds up to 31; frame ceil(2 x 0.30001) = 1.
    EXPECT_EQ (frameAt (painted, 10 - 2 + 4, 10 + 31 + 3 + 4), 1);

    // Mirrored X: the picture keeps to the handle's right edge.
    pad.xDirect = false;
    pad.setXValue (1.0f, MorvelMicSliderJ5::dontNotify);
    pad.setImageOffset (0, 0);
    painted = snapshot (pad);
    // The handle is 12 px wide at x 10 and the picture is 8 px wide, so aligned right the picture
    // starts at 10 + 12 − 8 = 14. x 18 lies inside it, and x 11 lies to its left and stays
    // transparent.
    EXPECT_EQ (frameAt (painted, 10 + 4 + 4, 41 + 4), 1);
    EXPECT_EQ (frameAt (painted, 10 + 1, 41 + 4), -1);
}
} // namespace
