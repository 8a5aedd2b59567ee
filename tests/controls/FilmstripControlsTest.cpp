/*
 * Checks the filmstrip controls by painting them into images and reading single pixels, since each
 * synthetic frame carries its own index in the red channel. MorvelImage maps a level to a frame
 * and stretches that frame over the component. Morvel2StateButton picks its frame from its toggle
 * or pressed state. MorvelVerticalSwitchJ5 snaps values to lever positions, turns mouse travel
 * into value and draws its frame unscaled. Out-of-range levels, NaN, zero or negative counts and
 * missing travel must give the ends, a blank paint or finite numbers.
 */
#include "controls/FilmstripControls.h"
#include "tests/controls/FilmstripTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace GuiTesting;
using namespace FilmstripTesting;

namespace
{
// A quiet NaN compares false with every bound, so it reaches setValue as a level that fails any
// range test.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST (MorvelImage, FrameTableOnA33FrameStrip)
{
    MorvelImage image;
    image.setSize (4, 4);
    image.setImage (makeStrip (33, 4, 4), 33);

    struct Case
    {
        float value;
        int frame;
    };
    // The expected frames fit the level times the last index, rounded up, on a 33-frame strip:
    // 0.01 × 32 = 0.32 gives frame 1, and 0.5 × 32 = 16 gives frame 16.
    const Case cases[] = {
        { 0.0f, 0 },
        { 0.01f, 1 },
        { 0.5f, 16 },
        { 1.0f, 32 },
        // A level above full scale or below zero holds the ends; a NaN level
        // (a glow that went bad) reads as off rather than indexing anywhere.
        { 2.0f, 32 },
        { -0.5f, 0 },
        { nan, 0 },
        { std::numeric_limits<float>::infinity(), 32 },
    };
    for (const auto& c : cases)
    {
        image.setValue (c.value);
        EXPECT_EQ (image.getFrameIndex(), c.frame) << c.value;
        // Reading the centre pixel checks the frame that was actually painted, not only the index
        // the control reports.
        EXPECT_EQ (frameAt (snapshot (image), 2, 2), c.frame) << c.value;
    }
}

TEST (MorvelImage, FrameIsStretchedOverTheComponent)
{
    MorvelImage image;
    image.setSize (40, 20);
    image.setImage (makeStrip (3, 4, 4), 3);
    image.setValue (1.0f);
    const auto painted = snapshot (image);
    // A 4 × 4 frame in a 40 × 20 component: pixels near opposite corners both show frame 2, so the
    // frame fills the whole area rather than sitting unscaled at the origin.
    EXPECT_EQ (frameAt (painted, 1, 1), 2);
    EXPECT_EQ (frameAt (painted, 38, 18), 2);
}

TEST (MorvelImage, StripsWithoutFramesDrawNothing)
{
    struct Case
    {
        juce::Image strip;
        int frameCount;
    };
    const Case cases[] = {
        { {}, 33 },                  // no picture
        { makeStrip (4, 4, 4), 0 },  // no frames: nothing to divide the strip by
        { makeStrip (4, 4, 4), -3 }, //
        { makeStrip (2, 4, 1), 5 },  // more frames than rows: frames 0 rows high
    };
    for (const auto& c : cases)
    {
        MorvelImage image;
        image.setSize (8, 8);
        // Each case builds a fresh control, so no strip left over from an earlier case can paint.
        image.setImage (c.strip, c.frameCount);
        image.setValue (0.7f);
        EXPECT_TRUE (isBlank (snapshot (image))) << c.frameCount;
    }
}

TEST (Morvel2StateButton, ShowsTheFrameOfItsToggleState)
{
    Morvel2StateButton button;
    button.setSize (10, 10);
    // The strip has two 5 × 5 frames and no frame count is given; frame 0 shows the off state and
    // frame 1 the on state, as the reads below expect.
    button.setImage (makeStrip (2, 5, 5));
    EXPECT_TRUE (button.getClickingTogglesState());

    EXPECT_EQ (frameAt (snapshot (button), 5, 5), 0);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (frameAt (snapshot (button), 5, 5), 1);

    // A push-button use shows the lower frame only while held down.
    button.setClickingTogglesState (false);
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (frameAt (snapshot (button), 5, 5), 0);
    // setState forces the down state without a mouse; the toggle state is still false, so frame 1
    // here comes from the pressed state alone.
    button.setState (juce::Button::buttonDown);
    EXPECT_EQ (frameAt (snapshot (button), 5, 5), 1);
}

//==============================================================================

TEST (MorvelVerticalSwitchJ5, PositionsAndIndices)
{
    MorvelVerticalSwitchJ5 lever;
    lever.setImage (makeStrip (3, 8, 8), 3);
    EXPECT_EQ (lever.getNumPositions(), 3);

    // Values run from 0 to 1 in steps of 1 / (positions − 1). Index 2 of 3 is 1.0, and 0.5 is
    // index 1. 0.3 is nearer to 0.5 than to 0.0, so it snaps to 0.5.
    lever.setIndex (2, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (lever.getValue(), 1.0);
    lever.setValue (0.5);
    EXPECT_EQ (lever.getIndex(), 1);
    // Values snap to the three positions.
    lever.setValue (0.3);
    EXPECT_DOUBLE_EQ (lever.getValue(), 0.5);
    // An index past the last position is held at the last one.
    lever.setIndex (7, juce::dontSendNotification);
    EXPECT_EQ (lever.getIndex(), 2);
}

TEST (MorvelVerticalSwitchJ5, FewerThanTwoPositionsStayFinite)
{
    // One, zero and negative counts leave no step between positions, so the value must stay 0 and
    // the index 0 instead of becoming a division by positions − 1.
    for (int positions : { 1, 0, -2 })
    {
        MorvelVerticalSwitchJ5 lever;
        lever.setImage (makeStrip (1, 8, 8), positions);
        lever.setIndex (1, juce::dontSendNotification);
        EXPECT_EQ (lever.getValue(), 0.0) << positions;
        lever.setValue (0.7);
        EXPECT_TRUE (std::isfinite (lever.getValue())) << positions;
        EXPECT_EQ (lever.getIndex(), 0) << positions;
    }
}

TEST (MorvelVerticalSwitchJ5, DragsDownTowardsTheLastPosition)
{
    // The editor's three-way lever: 62 x 112 with a full travel of 115 px.
    MorvelVerticalSwitchJ5 lever;
    lever.setBounds (0, 0, 62, 112);
    lever.setImage (makeStrip (3, 62, 112), 3);
    lever.setDragDistance (115);
    ASSERT_EQ (lever.getIndex(), 0);

    // Traced through 115 px of travel: 112 px down is 112 / 115 ≈ 0.97 of the range and snaps to
    // 1.0. Then 56 px back up removes ≈ 0.49, leaving ≈ 0.51, which snaps to 0.5. The last 56 px
    // bring it to ≈ 0.03, which snaps to 0.
    pressDragRelease (lever, { 31.0f, 0.0f }, { 31.0f, 112.0f });
    EXPECT_EQ (lever.getIndex(), 2);

    pressDragRelease (lever, { 31.0f, 112.0f }, { 31.0f, 56.0f });
    EXPECT_EQ (lever.getIndex(), 1);

    pressDragRelease (lever, { 31.0f, 56.0f }, { 31.0f, 0.0f });
    EXPECT_EQ (lever.getIndex(), 0);
}

TEST (MorvelVerticalSwitchJ5, ProportionsRoundTripAndStayFiniteWithoutTravel)
{
    MorvelVerticalSwitchJ5 lever;
    lever.setBounds (0, 0, 62, 112);
    lever.setImage (makeStrip (3, 62, 112), 3);
    // With 224 px of travel and a 112 px height, one component length covers 0.5 of the range.
    // Reversed, proportion p gives 0.5 × (1 − p); not reversed, it gives 0.5 × p. Either way, 0.25
    // maps back to proportion 0.5.
    lever.setDragDistance (224); // half the range per component height

    EXPECT_DOUBLE_EQ (lever.proportionOfLengthToValue (1.0), 0.0);
    EXPECT_DOUBLE_EQ (lever.proportionOfLengthToValue (0.0), 0.5);
    EXPECT_NEAR (lever.valueToProportionOfLength (0.25), 0.5, 1e-12);
    lever.reverseDrag = false;
    EXPECT_DOUBLE_EQ (lever.proportionOfLengthToValue (1.0), 0.5);
    EXPECT_NEAR (lever.valueToProportionOfLength (0.25), 0.5, 1e-12);

    // No drag distance, or no height: no travel to divide by.
    struct Case
    {
        int dragDistance;
        int height;
    };
    for (const auto c : { Case{ 0, 112 }, Case{ -5, 112 }, Case{ 115, 0 } })
    {
        lever.setBounds (0, 0, 62, c.height);
        lever.setDragDistance (c.dragDistance);
        for (double p : { 0.0, 0.3, 1.0 })
        {
            EXPECT_TRUE (std::isfinite (lever.proportionOfLengthToValue (p))) << c.dragDistance << " " << c.height;
            EXPECT_TRUE (std::isfinite (lever.valueToProportionOfLength (p))) << c.dragDistance << " " << c.height;
        }
    }
}

TEST (MorvelVerticalSwitchJ5, DrawsItsFrameUnscaledAtTheTopLeft)
{
    MorvelVerticalSwitchJ5 lever;
    lever.setSize (20, 20);
    lever.setImage (makeStrip (3, 8, 8), 3);
    lever.setIndex (2, juce::dontSendNotification);

    auto painted = snapshot (lever);
    // An 8 × 8 frame in a 20 × 20 component: (4, 4) lies inside the frame drawn at the origin, and
    // (15, 15) lies outside it and stays transparent.
    EXPECT_EQ (frameAt (painted, 4, 4), 2);
    EXPECT_EQ (frameAt (painted, 15, 15), -1);

    // With descending frames, index 2 of 3 draws frame 3 − 1 − 2 = 0.
    lever.framesAscending = false;
    painted = snapshot (lever);
    EXPECT_EQ (frameAt (painted, 4, 4), 0);
}
} // namespace
