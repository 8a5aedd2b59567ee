/*
 * Maps a 0-to-1 slider value to a filmstrip frame and, while the knob is hovered or worked, shows
 * its value text in a bubble parented to the enclosing editor. Each variant converts between value
 * and display text through getTextFromValue and getValueFromText, the latter built on parseNumber;
 * the two output-filter knobs share an exponential taper. The MIDI-learn knob turns a right click
 * into a popup menu whose choice is broadcast as an action message.
 */
#include "controls/FilmstripKnob.h"

#include "plugin/SharedConstants.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
// Milliseconds: the bubble's fade-out length, and how long it stays after the mouse enters.
constexpr int bubbleFadeOutMs = 150;
constexpr int bubbleOnEnterMs = 1500;
// Gap from the knob and arrow size in pixels, passed to setPosition.
constexpr int bubbleDistance = 10;
constexpr int bubbleArrow = 5;
constexpr float bubbleFontHeight = 14.0f; // the framework's default text height

// The output filter's cutoff taper: f = (81^v - 1) / 80 * span + lowest,
// so the knob's centre sits near the geometric middle of the range.
constexpr double taperBase = 81.0;

double taperedFrequency (double v, double lowest, double span)
{
    // 0.0125 is 1 / 80. High-pass centre: 81^0.5 = 9, so (9 - 1) / 80 * 995 + 5 = 104.5 Hz; v = 0
    // gives the lowest cutoff and v = 1 gives lowest + span.
    return (std::pow (taperBase, v) - 1.0) * 0.0125 * span + lowest;
}

double taperedValue (double hz, double lowest, double span)
{
    // Out-of-range entries (below the lowest cutoff the logarithm's argument
    // would be negative) land on the ends of the knob.
    const double clamped = juce::jlimit (lowest, lowest + span, hz);
    // Inverse of taperedFrequency: 104.5 Hz gives 99.5 / 995 * 80 + 1 = 9, and log 9 / log 81 =
    // 0.5.
    return std::log ((clamped - lowest) / span * 80.0 + 1.0) / std::log (taperBase);
}
} // namespace

MorvelKnob::MorvelKnob (const juce::String& name)
    : juce::Slider (name), bubble (std::make_unique<juce::BubbleMessageComponent> (bubbleFadeOutMs))
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (0.0, 1.0, 0.0);
    bubble->setLookAndFeel (&lookAndFeel);
}

MorvelKnob::~MorvelKnob()
{
    bubble.reset();
}

void MorvelKnob::setImage (juce::Image image, int frameCount, int extra)
{
    frames.set (image, frameCount);
    extraValue = extra;
    repaint();
}

void MorvelKnob::setScale (float scale)
{
    bubbleScale = scale;
}

void MorvelKnob::showValueBubble (int milliseconds)
{
    // The bubble is added to the editor rather than the knob, so the knob's bounds do not clip it;
    // with no editor nothing is shown.
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor == nullptr)
        return;

    // At a scale of 1.5 the text is 21 px high.
    const auto font = juce::Font (Fonts::openSansBold.get())
                          .withExtraKerningFactor (0.1f)
                          .withHeight (bubbleFontHeight * bubbleScale);
    juce::AttributedString text;
    text.append (getTextFromValue (getValue()), font, Palette::grey);

    editor->addAndMakeVisible (*bubble);
    bubble->toFront (false);
    bubble->setAllowedPlacement (juce::BubbleComponent::below);
    // Negative times are held at 0, which keeps the bubble up until it is hidden or shown again;
    // setPosition then places it below the knob with the gap and arrow above.
    bubble->showAt (this, text, juce::jmax (0, milliseconds), false, false);
    bubble->setPosition (this, bubbleDistance, bubbleArrow);
}

void MorvelKnob::mouseEnter (const juce::MouseEvent& e)
{
    // The slider's own handling and the bubble only run when the mouse is really over the knob or
    // dragging it.
    if (!isMouseOverOrDragging (false))
        return;
    juce::Slider::mouseEnter (e);
    showValueBubble (bubbleOnEnterMs);
}

void MorvelKnob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    // Hidden at once, without the fade.
    bubble->setVisible (false);
}

void MorvelKnob::mouseDrag (const juce::MouseEvent& e)
{
    juce::Slider::mouseDrag (e);
    // Time 0: the bubble is refreshed on every drag step and stays until the mouse leaves.
    showValueBubble (0);
}

void MorvelKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    juce::Slider::mouseDoubleClick (e);
    showValueBubble (0);
}

void MorvelKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::Slider::mouseWheelMove (e, wheel);
    showValueBubble (0);
}

void MorvelKnob::paint (juce::Graphics& g)
{
    const double span = getMaximum() - getMinimum();
    const double proportion = span > 0.0 ? (getValue() - getMinimum()) / span : 0.0;
    frames.drawScaled (g, frames.frameFor (proportion), getLocalBounds());
}

double MorvelKnob::parseNumber (const juce::String& text) const
{
    // With suffix " Hz", " + 7.5 Hz" becomes "7.5"; text that does not start with a digit, dot,
    // comma or minus reads as 0.
    auto t = text.trimStart();
    const auto suffix = getTextValueSuffix();
    if (suffix.isNotEmpty() && t.endsWith (suffix))
        t = t.dropLastCharacters (suffix.length());
    while (t.startsWithChar ('+'))
        t = t.substring (1).trimStart();
    return t.initialSectionContainingOnly ("0123456789.,-").getDoubleValue();
}

//==============================================================================

MorvelKnob10::MorvelKnob10 (const juce::String& name) : MorvelKnob (name)
{
    setRange (0.0, 1.0, 0.001);
}

juce::String MorvelKnob10::getTextFromValue (double value)
{
    // 0.75 reads "7.5"; typed "7.5" gives 0.75.
    return juce::String (value * 10.0);
}

double MorvelKnob10::getValueFromText (const juce::String& text)
{
    return parseNumber (text) * 0.1;
}

MorvelKnobPlusMin10::MorvelKnobPlusMin10 (const juce::String& name) : MorvelKnob (name)
{
    setRange (0.0, 1.0, 0.001);
}

juce::String MorvelKnobPlusMin10::getTextFromValue (double value)
{
    // 0.5 reads "0.00" and 0 reads "-10.00"; typed "-10" gives 0.
    return juce::String (value * 20.0 - 10.0, 2);
}

double MorvelKnobPlusMin10::getValueFromText (const juce::String& text)
{
    return (parseNumber (text) + 10.0) / 20.0;
}

MorvelOutputFilterHpKnob::MorvelOutputFilterHpKnob (const juce::String& name) : MorvelKnob (name)
{
    setRange (0.0, 1.0, 0.001);
}

juce::String MorvelOutputFilterHpKnob::getTextFromValue (double value)
{
    return juce::String (taperedFrequency (value, 5.0, 995.0), 2) + " Hz";
}

double MorvelOutputFilterHpKnob::getValueFromText (const juce::String& text)
{
    return taperedValue (parseNumber (text), 5.0, 995.0);
}

MorvelOutputFilterLpKnob::MorvelOutputFilterLpKnob (const juce::String& name) : MorvelKnob (name)
{
    setRange (0.0, 1.0, 0.001);
}

juce::String MorvelOutputFilterLpKnob::getTextFromValue (double value)
{
    return juce::String (taperedFrequency (value, 1000.0, 19000.0), 2) + " Hz";
}

double MorvelOutputFilterLpKnob::getValueFromText (const juce::String& text)
{
    return taperedValue (parseNumber (text), 1000.0, 19000.0);
}

MorvelTrebleBoosterFreqKnob::MorvelTrebleBoosterFreqKnob (const juce::String& name) : MorvelKnob (name)
{
    setRange (0.0, 1.0, 0.00001);
}

juce::String MorvelTrebleBoosterFreqKnob::getTextFromValue (double value)
{
    // The cast truncates: 0.99999 gives 799.994, shown as "799 hz". Typed text goes through the
    // base slider's parsing.
    return juce::String (static_cast<int> (value * 600.0 + 200.0)) + " hz";
}

//==============================================================================

MorvelKnobMidiLearn::MorvelKnobMidiLearn (const juce::String& name) : MorvelKnob (name) {}

void MorvelKnobMidiLearn::mouseDown (const juce::MouseEvent& e)
{
    // Any click other than a right click is an ordinary knob press.
    if (!e.mods.isRightButtonDown())
    {
        MorvelKnob::mouseDown (e);
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (1, "Learn");
    menu.addSeparator();
    menu.addItem (2, "Clear Controllers");

    // The menu outlives the click: the knob may be gone when it closes.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safeThis = juce::Component::SafePointer<MorvelKnobMidiLearn> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->menuItemChosen (result);
                        });
}

void MorvelKnobMidiLearn::menuItemChosen (int itemId)
{
    // Any other id, such as 0 from a dismissed menu, sends nothing.
    if (itemId == 1)
        sendActionMessage ("MorvelKnobMidiLearn midiLearn paramName:" + getName());
    else if (itemId == 2)
        sendActionMessage ("MorvelKnobMidiLearn midiClear paramName:" + getName());
}
