#pragma once

#include "controls/FilmstripControls.h"
#include "controls/LookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

/*  Filmstrip knobs: rotary sliders from 0 to 1 (vertical drag) that draw the
    frame for their value stretched over the component, with a value bubble
    below the knob while the user works it: 1.5 s after the mouse enters,
    kept up while dragging, double-clicking or turning the wheel, gone at
    once when the mouse leaves. The bubble lives in the enclosing
    juce::AudioProcessorEditor while shown; a knob outside any editor shows
    none. The variants differ only in their value text and typed-value
    parsing. Message thread only. */

class MorvelKnob : public juce::Slider
{
public:
    explicit MorvelKnob (const juce::String& name = {});
    ~MorvelKnob() override;

    /** `extra` is accepted for the callers that pass it and has no effect. */
    void setImage (juce::Image image, int frameCount, int extra = 0);

    /** Scale of the bubble's text: the editor's size over its design size. */
    void setScale (float scale);

    /** Shows the value text below the knob for the given time (0 = until
        hidden or refreshed). */
    void showValueBubble (int milliseconds);

    /** The bubble, shown or not (for the editor's tests and layout). */
    juce::BubbleMessageComponent& getValueBubble() noexcept { return *bubble; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

protected:
    /** What the framework's slider parser keeps of a typed text: leading
        blanks, the value suffix and leading "+" signs dropped, then the
        leading run of "0123456789.,-" read as a number (0 when none). */
    double parseNumber (const juce::String& text) const;

private:
    Morvel::Filmstrip::Frames frames;
    int extraValue = 0;
    float bubbleScale = 1.0f;

    // The bubble draws with this look-and-feel, so it must go first: the
    // destructor resets it before the look-and-feel is destroyed.
    Morvel::LookAndFeel lookAndFeel;
    std::unique_ptr<juce::BubbleMessageComponent> bubble;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelKnob)
};

/** Reads 0 to 10 ("7.5"); steps of 0.001. */
class MorvelKnob10 : public MorvelKnob
{
public:
    explicit MorvelKnob10 (const juce::String& name = {});

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;
};

/** Reads -10.00 to +10.00 with the centre at 0.00; steps of 0.001. */
class MorvelKnobPlusMin10 : public MorvelKnob
{
public:
    explicit MorvelKnobPlusMin10 (const juce::String& name = {});

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;
};

/** Output-filter high-pass cutoff, 5 Hz to 1 kHz on the filter's 81^v
    taper ("104.50 Hz" at the centre). */
class MorvelOutputFilterHpKnob : public MorvelKnob
{
public:
    explicit MorvelOutputFilterHpKnob (const juce::String& name = {});

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;
};

/** Output-filter low-pass cutoff, 1 kHz to 20 kHz on the filter's 81^v
    taper. */
class MorvelOutputFilterLpKnob : public MorvelKnob
{
public:
    explicit MorvelOutputFilterLpKnob (const juce::String& name = {});

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;
};

/** Treble-booster frequency, 200 to 800 Hz in whole hertz. */
class MorvelTrebleBoosterFreqKnob : public MorvelKnob
{
public:
    explicit MorvelTrebleBoosterFreqKnob (const juce::String& name = {});

    juce::String getTextFromValue (double value) override;
};

/** A knob whose right-click menu asks the host side for MIDI learn: it
    broadcasts "MorvelKnobMidiLearn midiLearn paramName:<name>" or
    "MorvelKnobMidiLearn midiClear paramName:<name>" with the knob's
    component name. */
class MorvelKnobMidiLearn : public MorvelKnob, public juce::ActionBroadcaster
{
public:
    explicit MorvelKnobMidiLearn (const juce::String& name = {});

    void mouseDown (const juce::MouseEvent&) override;

    /** What choosing menu item 1 ("Learn") or 2 ("Clear Controllers") does. */
    void menuItemChosen (int itemId);
};
