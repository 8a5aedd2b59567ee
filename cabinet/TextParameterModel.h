#pragma once

#include <juce_core/juce_core.h>

/** A module's text parameters (the user impulse-response path), indexed
    from 0, beside its numeric ones.

    setText stores a text and acts on nothing; textChanged then does what
    the new text asks for, as parameterChanged does for a numeric value.
    Texts are for non-audio threads: they are strings and allocate. */
class TextParameterModel
{
public:
    virtual ~TextParameterModel() = default;

    virtual void setText (int index, const juce::String& text) = 0;
    virtual void textChanged (int index) = 0;
    virtual juce::String getText (int index) = 0;
    virtual juce::String getTextName (int index) = 0;
    virtual juce::String getDefaultText (int index) = 0;
    virtual int getNumTexts() = 0;
};
