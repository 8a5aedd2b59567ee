#pragma once

#include "controls/LookAndFeel.h"

namespace Morvel
{
/*  Rotary knob drawn with vector paths: a disc with a black pointer inside a
    ring of ten short arcs whose brightness follows the value. Dragged
    vertically; the value runs from 0 to 1 in steps of 0.001. Owners set the
    name, double-click value and, where they want one, a text box.
    Message thread only. */
class Knob : public juce::Slider
{
public:
    class LookAndFeel : public Morvel::LookAndFeel
    {
    public:
        /** The knob's value box. The wheel over it does nothing, so scrolling
            a page of knobs never turns the one under the read-out. */
        class SliderLabelComp : public juce::Label
        {
        public:
            void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
        };

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        juce::Label* createSliderTextBox (juce::Slider&) override;

        /** Set from the first drag movement until the drag ends: the disc
            stays lit while the pointer wanders off the knob. */
        bool dragging = false;

        /** Ring bright at the low end instead of the high end. */
        bool reversed = false;
    };

    Knob();
    ~Knob() override;

    void mouseDrag (const juce::MouseEvent&) override;

    void setReversed (bool shouldBeReversed);

    LookAndFeel& getKnobLookAndFeel() noexcept { return lookAndFeel; }

private:
    LookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace Morvel
