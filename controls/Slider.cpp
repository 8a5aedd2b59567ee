/*
 * Builds the fader composite: one juce::Slider drawn by a per-kind look, plus captions and
 * read-outs from Strings::sliderLabelSets, some of which accept typing. The constructor creates
 * the labels, makes the read-outs editable, configures the fader and then runs the kind's set-up,
 * which assigns justification, looks and text-change handlers; only after that are the labels
 * added as children. Read-outs flow both ways: updateLabels writes the fader's text into them
 * without notification, and a typed entry sets the fader with notification and then calls
 * updateLabels. The pan side label and the two mix shares each have a look of their own whose text
 * colour updateLabels changes per value.
 */
#include "controls/Slider.h"

#include "controls/ColourBlend.h"
#include "plugin/SharedConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace Morvel
{
namespace
{
// The mix read-outs and track stay near the background grey for most of the
// travel and turn orange only as one side takes nearly all of the signal.
constexpr float mixBlendSteepness = 0.1f;

// Both parts of the mix track come from one blend of the track background towards orange, updated
// with the fader value.
ColourBlend makeMixBlend (const juce::Slider& slider, double value)
{
    ColourBlend blend (slider.findColour (juce::Slider::backgroundColourId), Palette::orange, mixBlendSteepness);
    blend.update (static_cast<float> (value));
    return blend;
}

/** The shares' read-outs blend the same way, but from the opaque grey of
    the other read-outs: from the track's faint background, a small share
    was all but invisible on the dark panel. */
ColourBlend makeMixTextBlend (double value)
{
    ColourBlend blend (Palette::grey, Palette::orange, mixBlendSteepness);
    blend.update (static_cast<float> (value));
    return blend;
}

void restrictEditorInput (juce::Label& label, int maxLength, const juce::String& allowedCharacters)
{
    // Runs each time the label opens its editor, so the restrictions and the label's justification
    // apply to every edit, not only the first.
    label.onEditorShow = [&label, maxLength, allowedCharacters]
    {
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setJustification (label.getJustificationType());
            editor->setInputRestrictions (maxLength, allowedCharacters);
        }
    };
}
} // namespace

void Slider::LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Track thickness from the row height, capped at 6: height 15 gives 4.995 for mix and 3.75
    // otherwise; height 30 gives 6 for every kind.
    const float trackWidth = juce::jmin (static_cast<float> (height) * (type == mix ? 0.333f : 0.25f), 6.0f);
    const float left = static_cast<float> (x);
    const float right = static_cast<float> (x + width);
    const float centreY = static_cast<float> (y) + static_cast<float> (height) * 0.5f;
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const auto strokeLine = [&] (float fromX, float toX, juce::Colour colour)
    {
        juce::Path line;
        line.startNewSubPath (fromX, centreY);
        line.lineTo (toX, centreY);
        g.setColour (colour);
        g.strokePath (line, stroke);
    };

    // The whole track in the background colour first; the coloured part is drawn over it.
    strokeLine (left, right, slider.findColour (juce::Slider::backgroundColourId));

    if (type == pan)
    {
        // Pan grows outwards from the centre, coloured by side.
        const float centreX = left + static_cast<float> (std::abs (width)) / 2.0f;
        // From the thumb to the track's centre, so the lit part grows either way from the middle;
        // below 0.5 it is sky blue, at or above it rose.
        strokeLine (sliderPos, centreX, slider.getValue() < 0.5 ? Palette::skyBlue : Palette::rose);
    }
    else if (type == mix)
    {
        // Mix colours both sides of the thumb: output 0 to the left, output 1 to the right.
        const auto blend = makeMixBlend (slider, slider.getValue());
        strokeLine (left, sliderPos, blend.getOutput (0));
        strokeLine (sliderPos, right, blend.getOutput (1));
    }
    else
    {
        strokeLine (left, sliderPos, slider.findColour (juce::Slider::trackColourId));
    }

    // The mix thumb is half as wide again as the others.
    const float thumbWidth = static_cast<float> (getSliderThumbRadius (slider)) * (type == mix ? 1.5f : 1.0f);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (sliderPos - thumbWidth / 2.0f, centreY - thumbWidth / 2.0f, thumbWidth, thumbWidth);
}

void Slider::SliderVisible::visibilityChanged()
{
    juce::Slider::visibilityChanged();

    // The labels follow the fader's visibility: showing the fader shows all of them again,
    // including any hidden by other code.
    for (auto* label : labels)
        label->setVisible (isVisible());
}

Slider::Slider (int sliderType)
    : type (sliderType), lookAndFeel (sliderType), panSideLook (sliderType), mixALook (sliderType),
      mixBLook (sliderType)
{
    // A type outside the label sets gets no labels: updateLabels then returns at once, and
    // resized, which only handles the three kinds, lays out the fader alone.
    if (juce::isPositiveAndBelow (type, Strings::sliderLabelSets.size()))
        for (const auto& caption : Strings::sliderLabelSets.getReference (type))
            labels.add (new juce::Label ({}, caption));

    const auto makeEditable = [this] (int index, int maxLength, const juce::String& allowedCharacters)
    {
        auto& label = *labels[index];
        label.setEditable (true, false, false);
        label.setKeyboardType (juce::TextInputTarget::numericKeyboard);
        restrictEditorInput (label, maxLength, allowedCharacters);
    };

    // Volume and pan type into label 1, up to 6 characters of Strings::numericCharacters; mix
    // types into the two share read-outs, labels 3 and 4, up to 3 digits.
    if (type == volume || type == pan)
        makeEditable (1, 6, Strings::numericCharacters);
    else if (type == mix)
    {
        makeEditable (3, 3, Strings::digits);
        makeEditable (4, 3, Strings::digits);
    }

    // Range 0 to 1 with interval 0, so the value is continuous; no built-in text box, as the
    // labels are the read-outs.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange (0.0, 1.0, 0.0);
    slider.setDoubleClickReturnValue (true, 0.5);
    slider.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (slider);

    // Set-up comes after the fader is configured and before the labels are added as children.
    if (type == volume)
        setUpVolume();
    else if (type == pan)
        setUpPan();
    else if (type == mix)
        setUpMix();

    for (auto* label : labels)
        addAndMakeVisible (label);
}

Slider::~Slider()
{
    // The fader and labels hold pointers to member looks; clearing them here leaves no component
    // pointing at a look while the members are torn down.
    slider.setLookAndFeel (nullptr);
    for (auto* label : labels)
        label->setLookAndFeel (nullptr);
}

void Slider::setUpVolume()
{
    labels[0]->setJustificationType (juce::Justification::left);
    labels[1]->setJustificationType (juce::Justification::right);

    labels[1]->onTextChange = [this]
    {
        // An entry without a single digit ("", "-", ".") would read as 0 dB
        // and slam the level to the top of the fader: ignore it.
        const auto text = labels[1]->getText();
        // Otherwise text such as "-6" sets a gain of about 0.501; an entry above 0 dB gives a gain
        // above 1, which the 0-to-1 range clamps to the top.
        if (text.containsAnyOf (Strings::digits))
            slider.setValue (juce::Decibels::decibelsToGain (text.getDoubleValue()), juce::sendNotification);

        // Also when the value did not change (an entry clamped to where the
        // fader already is): the typed text must give way to the read-out.
        updateLabels();
    };

    // A gain of 0.5 reads "-6.02 dB".
    slider.textFromValueFunction = [] (double value)
    { return juce::Decibels::toString (juce::Decibels::gainToDecibels (value)); };

    // Both volume labels share the fader's look; pan and mix assign theirs in their own set-up.
    for (auto* label : labels)
        label->setLookAndFeel (&lookAndFeel);
}

void Slider::setUpPan()
{
    labels[0]->setJustificationType (juce::Justification::left);
    labels[0]->setLookAndFeel (&lookAndFeel);

    labels[2]->setJustificationType (juce::Justification::right);
    // The side label is display only; clicks pass through to what lies behind it.
    labels[2]->setInterceptsMouseClicks (false, false);
    labels[2]->setLookAndFeel (&panSideLook);

    labels[1]->setJustificationType (juce::Justification::right);

    // Typing "-50" sets (-50 + 100) / 200 = 0.25 and "50" sets 0.75; entries past 100 either way
    // fall outside 0 to 1 and are clamped.
    labels[1]->onTextChange = [this]
    {
        // Percent from -100 (hard left) through 0 (centre) to 100 (hard right).
        slider.setValue ((labels[1]->getText().getDoubleValue() + 100.0) / 200.0, juce::sendNotification);
        updateLabels();
    };

    slider.textFromValueFunction = [] (double value)
    {
        // Dead centre shows no percentage; the side label shows the centre caption instead.
        if (value == 0.5)
            return juce::String();
        // Example: 0.25 gives -50, shown as "50%" because the side label already says which side;
        // 0.8 gives "60%".
        const int percent = juce::roundToInt (200.0 * value - 100.0);
        return juce::String (value < 0.5 ? std::abs (percent) : percent) + "%";
    };
}

void Slider::setUpMix()
{
    labels[0]->setJustificationType (juce::Justification::left);
    labels[1]->setJustificationType (juce::Justification::right);
    labels[2]->setJustificationType (juce::Justification::centred);
    // Labels 0 to 2 are the A, MIX and B captions on the fader's look; the shares get looks of
    // their own so each can be recoloured.
    for (int i = 0; i < 3; ++i)
        labels[i]->setLookAndFeel (&lookAndFeel);

    labels[3]->setJustificationType (juce::Justification::left);
    labels[3]->setLookAndFeel (&mixALook);
    labels[4]->setJustificationType (juce::Justification::right);
    labels[4]->setLookAndFeel (&mixBLook);

    // The fader's value is the share of B.
    labels[3]->onTextChange = [this]
    {
        // A's share is the complement of the value: typing 30 sets 0.7.
        slider.setValue (1.0 - labels[3]->getText().getDoubleValue() / 100.0, juce::sendNotification);
        updateLabels();
    };
    labels[4]->onTextChange = [this]
    {
        // B's share is the value itself: typing 30 sets 0.3.
        slider.setValue (labels[4]->getText().getDoubleValue() / 100.0, juce::sendNotification);
        updateLabels();
    };

    // Gives A's share, 100 - 100 x value: at 0.3 it reads "70%"; updateLabels feeds it 1 - value
    // for B, which reads "30%".
    slider.textFromValueFunction = [] (double value)
    { return juce::String (juce::roundToInt (100.0 - 100.0 * value)) + "%"; };
}

void Slider::updateLabels()
{
    // A bare fader has no labels to fill.
    if (labels.isEmpty())
        return;

    const double value = slider.getValue();

    if (type == volume || type == pan)
        labels[1]->setText (slider.getTextFromValue (value), juce::dontSendNotification);

    if (type == pan)
    {
        // 0 left, 1 right, 2 exactly centre; the index picks both the colour and the caption from
        // Strings::panLabels.
        const int side = value < 0.5 ? 0 : (value > 0.5 ? 1 : 2);
        const juce::Colour sideColours[] = { Palette::skyBlue, Palette::rose, Palette::grey };
        panSideLook.setColour (juce::Label::textColourId, sideColours[side]);
        labels[2]->setText (Strings::panLabels[side], juce::dontSendNotification);
        // Changing a look's colour does not repaint the labels that use it, hence the explicit
        // repaint.
        labels[2]->repaint();
    }
    else if (type == mix)
    {
        const auto blend = makeMixTextBlend (value);
        // The text colours are crossed relative to the track: A takes output 1 and B takes output
        // 0.
        mixALook.setColour (juce::Label::textColourId, blend.getOutput (1));
        mixBLook.setColour (juce::Label::textColourId, blend.getOutput (0));
        labels[3]->setText (slider.getTextFromValue (value), juce::dontSendNotification);
        labels[4]->setText (slider.getTextFromValue (1.0 - value), juce::dontSendNotification);
        labels[3]->repaint();
        labels[4]->repaint();
    }
}

void Slider::resized()
{
    const int width = getWidth();
    // Rows are at most 15 high; the fader fills the top row.
    const int rowHeight = juce::jmin (15, getHeight());

    auto area = getLocalBounds();
    // Taken from the full bounds before the top row is removed: on a 30-high component it spans y
    // 15 to 30; on one 15 high or less it is the fader's own row.
    const auto bottomStrip = area.withTop (area.getBottom() - rowHeight);
    slider.setBounds (area.removeFromTop (rowHeight));

    if (type == volume)
    {
        // Volume: caption and dB read-out side by side below the fader, half the width each.
        labels[0]->setBounds (area.removeFromLeft (width / 2));
        labels[1]->setBounds (area.removeFromLeft (width / 2));
    }
    else if (type == pan)
    {
        // Pan: caption on the left half and side caption on the right half; the typed read-out is
        // a 38-wide box 9 in from the right of the bottom strip, inside the side caption's half.
        labels[0]->setBounds (area.removeFromLeft (width / 2));
        labels[2]->setBounds (area.removeFromRight (width / 2));

        auto valueBox = bottomStrip;
        valueBox.removeFromRight (9);
        labels[1]->setBounds (valueBox.removeFromRight (38));
    }
    else if (type == mix)
    {
        // Mix captions: A and B a quarter of the width each at the ends, MIX the middle half;
        // width 120 gives 30, 60 and 30.
        labels[0]->setBounds (area.removeFromLeft ((width / 2) / 2));
        labels[1]->setBounds (area.removeFromRight ((width / 2) / 2));
        labels[2]->setBounds (area);

        // Each share read-out is 38 wide, 15 in from its own end of the bottom strip.
        auto shareA = bottomStrip;
        shareA.removeFromLeft (15);
        labels[3]->setBounds (shareA.removeFromLeft (38));

        auto shareB = bottomStrip;
        shareB.removeFromRight (15);
        labels[4]->setBounds (shareB.removeFromRight (38));
    }
}
} // namespace Morvel
