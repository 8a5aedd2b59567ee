/*
 * Tests the cabinet list and the full cabinet control against real JUCE choice parameters.
 * ListFixture ties a three-item cabinet parameter to a Morvel::List::Cabinet and logs the index
 * the combo box reports on each onChange. Its setState and click helpers pump messages after
 * acting, so each case asserts only on what its own click caused. ControlFixture supplies the
 * cabinet and microphone parameters, and each test builds its own Morvel::Control::Cabinet from
 * them to check side-mirrored layout, child order, accessor bounds and the fade driven by
 * setActive.
 */
#include "controls/CabinetControl.h"
#include "controls/Toggles.h"
#include "tests/controls/GuiTesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace GuiTesting;

namespace
{
// Both fixtures share these choices, so index 2 is "4x12 Closed" and the valid range is 0 to 2.
const juce::StringArray threeCabinets{ "1x12 Open", "2x12 Closed", "4x12 Closed" };

/** A cabinet list whose combo box changes are recorded (by index), as the
    cabinet panel would carry them to the parameter. */
struct ListFixture : ::testing::Test
{
    juce::AudioParameterChoice parameter{ juce::ParameterID{ "cabTypeA", 1 }, "cabTypeA", threeCabinets, 0 };
    Morvel::List::Cabinet list{ parameter };
    std::vector<int> changes;

    void SetUp() override
    {
        list.setSize (200, 30);
        // The index is read back from the box inside the callback, so the log holds the item
        // reached and not the button pressed. A click that re-selects the current item logs
        // nothing.
        list.getComboBox().onChange = [this] { changes.push_back (list.getComboBox().getSelectedItemIndex()); };
    }

    /** Parameter at `index`, the box showing `shown`, no change pending. */
    void setState (int index, int shown)
    {
        // Assigning an int to the choice parameter sets its index. The box is then set silently,
        // so the two can disagree on purpose, as the "parameter leads" cases need.
        parameter = index;
        list.getComboBox().setSelectedItemIndex (shown, juce::dontSendNotification);
        pumpMessages();
        // Clearing after the pump drops any change that was delivered while messages ran, so only
        // the following click is measured.
        changes.clear();
    }

    void click (int button)
    {
        list.getButton (button)->triggerClick();
        pumpMessages();
    }
};

TEST_F (ListFixture, HoldsTheParameterChoices)
{
    auto& box = list.getComboBox();
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (2), "4x12 Closed");
    // Item ids are index plus one, so index 0 has id 1.
    EXPECT_EQ (box.getItemId (0), 1);
    // Only the two arrow buttons exist, so index 2 and negative indices both give null.
    EXPECT_EQ (list.getButton (2), nullptr);
    EXPECT_EQ (list.getButton (-1), nullptr);
}

TEST_F (ListFixture, ArrowsStepFromTheParameter)
{
    struct Case
    {
        int parameterIndex, shown, button; // button 0 previous, 1 next
        std::vector<int> changes;
    };
    // Each row reads parameter, shown, button, expected log. For example, {1, 0, 1, {2}} steps
    // "next" from parameter index 1 to 2, even though the box shows item 0.
    const Case cases[] = {
        { 1, 1, 1, { 2 } },
        { 1, 1, 0, { 0 } },
        // At either end the same item is selected again: nothing changes.
        { 0, 0, 0, {} },
        { 2, 2, 1, {} },
        // The parameter leads, not what the box happens to show.
        { 1, 0, 1, { 2 } },
        { 2, 0, 0, { 1 } },
        { 0, 2, 0, { 0 } },
    };
    for (const auto& c : cases)
    {
        setState (c.parameterIndex, c.shown);
        click (c.button);
        EXPECT_EQ (changes, c.changes) << c.parameterIndex << " " << c.shown << " " << c.button;
    }
}

TEST_F (ListFixture, UpdateButtonsEnablesTheArrowsThatLeadSomewhere)
{
    struct Case
    {
        int index;
        bool previousEnabled, nextEnabled;
    };
    // Index 0 has nothing before it and index 2 has nothing after it, so exactly one arrow is
    // disabled at each end.
    for (const auto& c : { Case{ 0, false, true }, Case{ 1, true, true }, Case{ 2, true, false } })
    {
        list.updateButtons (c.index);
        EXPECT_EQ (list.getButton (0)->isEnabled(), c.previousEnabled) << c.index;
        EXPECT_EQ (list.getButton (1)->isEnabled(), c.nextEnabled) << c.index;
    }
}

TEST_F (ListFixture, Layout)
{
    // The box keeps the full 200 width, 24 high from y 3. The arrows overlay its right end at 170
    // and 182, each 12 wide, leaving 6 pixels to the right edge.
    EXPECT_EQ (list.getComboBox().getBounds(), juce::Rectangle<int> (0, 3, 200, 24));
    EXPECT_EQ (list.getButton (0)->getBounds(), juce::Rectangle<int> (170, 3, 12, 24));
    EXPECT_EQ (list.getButton (1)->getBounds(), juce::Rectangle<int> (182, 3, 12, 24));

    // Too narrow or too low: every strip is clipped to what remains.
    list.setSize (20, 4);
    // At a height of 4, the 3-pixel top offset leaves every strip 0 high. At a width of 20, next
    // stays 12 wide at x 2, and previous is cut to the 2 pixels before it.
    EXPECT_EQ (list.getComboBox().getBounds(), juce::Rectangle<int> (0, 3, 20, 0));
    EXPECT_EQ (list.getButton (1)->getBounds(), juce::Rectangle<int> (2, 3, 12, 0));
    EXPECT_EQ (list.getButton (0)->getBounds(), juce::Rectangle<int> (0, 3, 2, 0));
}

//==============================================================================

struct ControlFixture : ::testing::Test
{
    juce::AudioParameterChoice cabinet{ juce::ParameterID{ "cabTypeA", 1 }, "cabTypeA", threeCabinets, 0 };
    juce::AudioParameterChoice microphone{ juce::ParameterID{ "micTypeA", 1 }, "micTypeA",
                                           juce::StringArray{ "Dyn 57", "Ribbon 121" }, 0 };
};

TEST_F (ControlFixture, LayoutMirrorsBySide)
{
    struct Case
    {
        int side;
        juce::Rectangle<int> bypass, phase, axis, cabinetList, microphoneList, sliderContainer, volume, pan;
    };
    // In a 300 by 120 control, sideB mirrors sideA. The toggles move from x 4 to x 274 and the
    // axis from 0 to 270. The list strips move from x 30 to x 0, and volume and pan swap halves of
    // the 270-wide slider container.
    const Case cases[] = {
        { Morvel::Control::Cabinet::sideA,
          { 4, 4, 22, 22 },
          { 4, 34, 22, 22 },
          { 0, 60, 30, 30 },
          { 30, 0, 270, 30 },
          { 30, 30, 270, 30 },
          { 30, 60, 270, 60 },
          { 0, 0, 135, 60 },
          { 135, 0, 135, 60 } },
        { Morvel::Control::Cabinet::sideB,
          { 274, 4, 22, 22 },
          { 274, 34, 22, 22 },
          { 270, 60, 30, 30 },
          { 0, 0, 270, 30 },
          { 0, 30, 270, 30 },
          { 0, 60, 270, 60 },
          { 135, 0, 135, 60 },
          { 0, 0, 135, 60 } },
    };
    for (const auto& c : cases)
    {
        Morvel::Control::Cabinet control (c.side, cabinet, microphone);
        control.setSize (300, 120);
        EXPECT_EQ (control.getButton (0)->getBounds(), c.bypass) << c.side;
        EXPECT_EQ (control.getButton (1)->getBounds(), c.phase) << c.side;
        EXPECT_EQ (control.getButton (2)->getBounds(), c.axis) << c.side;
        // The bounds come from each combo box's parent, since the parent list is the child that is
        // positioned.
        EXPECT_EQ (control.getComboBox (0)->getParentComponent()->getBounds(), c.cabinetList) << c.side;
        EXPECT_EQ (control.getComboBox (1)->getParentComponent()->getBounds(), c.microphoneList) << c.side;
        EXPECT_EQ (control.getSliderContainer().getBounds(), c.sliderContainer) << c.side;
        EXPECT_EQ (control.getSlider (0)->getParentComponent()->getBounds(), c.volume) << c.side;
        EXPECT_EQ (control.getSlider (1)->getParentComponent()->getBounds(), c.pan) << c.side;
    }
}

TEST_F (ControlFixture, ChildrenAndAccessors)
{
    Morvel::Control::Cabinet control (Morvel::Control::Cabinet::sideB, cabinet, microphone);

    // The bypass toggle sits above the fading container; everything else is
    // inside it.
    ASSERT_EQ (control.getNumChildComponents(), 2);
    auto* container = control.getChildComponent (0);
    EXPECT_EQ (control.getChildComponent (1), control.getButton (0));
    // The child order is fixed: cabinet list, microphone list, phase, axis, then the slider
    // container.
    ASSERT_EQ (container->getNumChildComponents(), 5);
    EXPECT_EQ (container->getChildComponent (0), control.getComboBox (0)->getParentComponent());
    EXPECT_EQ (container->getChildComponent (1), control.getComboBox (1)->getParentComponent());
    EXPECT_EQ (container->getChildComponent (2), control.getButton (1));
    EXPECT_EQ (container->getChildComponent (3), control.getButton (2));
    EXPECT_EQ (container->getChildComponent (4), &control.getSliderContainer());

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (control.getButton (i)->getClickingTogglesState()) << i;
    // The third button is checked as an AxisRight, which is the axis toggle only this side gets.
    EXPECT_NE (dynamic_cast<Morvel::Button::AxisRight*> (control.getButton (2)), nullptr);
    EXPECT_EQ (control.getComboBox (1)->getNumItems(), 2);

    // Out-of-range indices give nothing and touch nothing.
    EXPECT_EQ (control.getButton (3), nullptr);
    EXPECT_EQ (control.getComboBox (2), nullptr);
    EXPECT_EQ (control.getComboBox (-1), nullptr);
    EXPECT_EQ (control.getSlider (2), nullptr);
    // Indices 7 and -1 are passed only to show the call returns with no effect.
    control.updateSliderLabels (7);
    control.updateSliderLabels (-1);

    // Labels follow the faders when asked.
    control.getSlider (1)->setValue (0.25, juce::dontSendNotification);
    // The label is set only by this explicit call, because the value was changed without
    // notification.
    control.updateSliderLabels (1);
    auto* pan = dynamic_cast<Morvel::Slider*> (control.getSlider (1)->getParentComponent());
    ASSERT_NE (pan, nullptr);
    // A pan value of 0.25 shows "L" on label 2 of the pan slider.
    EXPECT_EQ (pan->getLabel (2)->getText(), "L");

    // Other sides have no axis toggle.
    Morvel::Control::Cabinet other (2, cabinet, microphone);
    other.setSize (300, 120);
    EXPECT_EQ (other.getButton (2), nullptr);
}

TEST_F (ControlFixture, SetActiveFadesTheContainerButNotTheBypass)
{
    ASSERT_DISPLAY();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    Morvel::Control::Cabinet control (Morvel::Control::Cabinet::sideA, cabinet, microphone);
    control.setSize (300, 120);
    auto* container = control.getChildComponent (0);

    // Starts inactive but fully shown: a first setActive (false) does nothing.
    control.setActive (false);
    EXPECT_FALSE (animator.isAnimating (container));
    EXPECT_TRUE (container->isEnabled());
    EXPECT_EQ (container->getAlpha(), 1.0f);

    control.setActive (true);
    EXPECT_TRUE (control.isActive());
    // Cancelling with true jumps the fade to its end state, so the final alpha can be read at
    // once.
    animator.cancelAnimation (container, true);
    EXPECT_EQ (container->getAlpha(), 1.0f);

    control.setActive (false);
    EXPECT_TRUE (animator.isAnimating (container));
    EXPECT_FALSE (container->isEnabled());
    EXPECT_FALSE (control.getButton (1)->isEnabled());
    EXPECT_TRUE (control.getButton (0)->isEnabled());
    animator.cancelAnimation (container, true);
    // When inactive, the container settles near 0.3 alpha and is disabled, taking phase with it.
    // Bypass sits outside it, so it stays enabled at full alpha and can turn the side back on.
    EXPECT_NEAR (container->getAlpha(), 0.3f, 0.01f);
    EXPECT_EQ (control.getButton (0)->getAlpha(), 1.0f);

    // Again: already off, nothing starts.
    control.setActive (false);
    EXPECT_FALSE (animator.isAnimating (container));

    // Destroyed mid-fade: the animation is dropped with it.
    control.setActive (true);
    // The fade is left running on purpose, so the control is destroyed while the animator still
    // holds its container.
    EXPECT_TRUE (animator.isAnimating (container));
}
} // namespace
