/*
 * Draws and wires up the rotary knob: drawRotarySlider paints a ring of arc marks, a disc and a
 * rotated pointer, and createSliderTextBox builds the value box. Knob installs its own
 * look-and-feel member in the constructor and detaches it in the destructor. That member's
 * dragging flag is set by mouseDrag and cleared by onDragEnd, and its reversed flag is set by
 * setReversed; drawRotarySlider reads both at paint time.
 */
#include "controls/VectorKnob.h"

#include "plugin/SharedConstants.h"

namespace Morvel
{
void Knob::LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The 6-pixel margin leaves room for the ring (4 out from the rim, 2.5
    // wide). A knob too small for any disc draws nothing at all: a negative
    // radius would otherwise come out as a mirrored disc.
    const float radius = static_cast<float> (juce::jmin (width / 2, height / 2)) - 6.0f;
    if (radius <= 0.0f)
        return;

    const float centreX = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    const float centreY = static_cast<float> (y) + static_cast<float> (height) * 0.5f;
    // sliderPos runs 0..1 across the rotary range, so 0 gives the start angle, 1 the end angle and
    // 0.5 the midpoint.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // Ten marks every 30 degrees from -135 to +135, each about 23 degrees long.
    juce::Path ring;
    // JUCE arc angles run clockwise from 12 o'clock, so mark i is centred at i times 30 degrees
    // minus 135 degrees, spanning 0.199 radians either side.
    for (int i = 0; i < 10; ++i)
        ring.addCentredArc (centreX, centreY, radius + 4.0f, radius + 4.0f,
                            static_cast<float> (i) * 0.5235988f - 2.3561945f, -0.19896755f, 0.19896755f, true);

    const float dimAlpha = 0.333f;
    const float fromAlpha = reversed ? 1.0f : dimAlpha;
    const float toAlpha = reversed ? dimAlpha : 1.0f;
    // Uses the value itself as the fraction, which relies on the 0..1 range set in the
    // constructor; for example, value 0.5 unreversed gives alpha 0.333 + 0.667 * 0.5, about 0.67.
    const auto value = static_cast<float> (slider.getValue());
    g.setColour (Palette::grey.withAlpha (fromAlpha + (toAlpha - fromAlpha) * value));
    g.strokePath (ring, juce::PathStrokeType (2.5f));

    g.setColour (dragging || slider.isMouseOver (false) ? juce::Colours::white : Palette::grey);
    g.fillEllipse (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius);

    juce::Path pointer;
    // Before the transform the bar runs from the centre straight up to the rim; rotating first and
    // translating second keeps the rotation about the disc's centre.
    pointer.addRectangle (-1.25f, -radius, 2.5f, radius);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centreX, centreY));
    g.setColour (juce::Colours::black);
    g.fillPath (pointer);
}

juce::Label* Knob::LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The caller takes ownership of the returned label.
    auto* label = new SliderLabelComp();
    label->setJustificationType (juce::Justification::centred);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

    // Bar styles get a transparent label and a 0.7-alpha editor background.
    const bool isBar = slider.getSliderStyle() == juce::Slider::LinearBar ||
                       slider.getSliderStyle() == juce::Slider::LinearBarVertical;

    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::Label::backgroundColourId,
                      isBar ? juce::Colours::transparentBlack
                            : slider.findColour (juce::Slider::textBoxBackgroundColourId));
    label->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::TextEditor::backgroundColourId,
                      slider.findColour (juce::Slider::textBoxBackgroundColourId).withAlpha (isBar ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    label->setColour (juce::TextEditor::highlightColourId, slider.findColour (juce::Slider::textBoxHighlightColourId));

    // Runs on every opening of the editor, capping input at six numeric characters. The lambda is
    // owned by the label it captures, so it never outlives it.
    label->onEditorShow = [label]
    {
        if (auto* editor = label->getCurrentTextEditor())
        {
            editor->setJustification (label->getJustificationType());
            editor->setInputRestrictions (6, Strings::numericCharacters);
        }
    };

    return label;
}

Knob::Knob()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The 0.001 step and the 0..1 range are what the ring brightness relies on.
    setRange (0.0, 1.0, 0.001);
    setLookAndFeel (&lookAndFeel);
    onDragEnd = [this] { lookAndFeel.dragging = false; };
}

Knob::~Knob()
{
    // The Slider base still points at the lookAndFeel member, which is destroyed after this body,
    // so it must be detached first.
    setLookAndFeel (nullptr);
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    // Base handling runs first so the value is updated before the flag is set.
    juce::Slider::mouseDrag (e);
    lookAndFeel.dragging = true;
}

void Knob::setReversed (bool shouldBeReversed)
{
    // Triggers no repaint; the change shows at the next paint.
    lookAndFeel.reversed = shouldBeReversed;
}
} // namespace Morvel
