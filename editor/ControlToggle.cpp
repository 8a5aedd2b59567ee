/*
 * Supplies the look of the toggle text buttons: a semi-bold 15-unit font, a 2-unit bar under the
 * word that is orange when on, and text that lightens on hover. It also lets a toggle's look and
 * feel stand in as the process-wide default and later hand it back. takeDefault records which look
 * to restore, releaseDefault restores it only while this object is still the default, and the
 * destructor releases so a destroyed object is not left as the default.
 */
#include "editor/ControlToggle.h"

namespace Morvel::Control
{
ToggleLookAndFeel::~ToggleLookAndFeel()
{
    releaseDefault();
}

juce::Font ToggleLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (Fonts::openSansSemiBold.get()).withHeight (15.0f).withExtraKerningFactor (0.01f);
}

void ToggleLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool over, bool down)
{
    const auto bounds = button.getLocalBounds();
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    // The bar: 2 high under the word, 14 in from each end.
    const int textSpace = juce::jmax (0, h - 16);
    // At 30 high the text space is 14, the bar 2 high at y + 20, and the text box 10 high starting
    // at y + 8.
    const int barHeight = juce::jmin (textSpace, 2);
    g.setColour (button.getToggleState() ? Palette::orange : Palette::grey.darker (1.0f));
    g.fillRoundedRectangle (static_cast<float> (x + 14), static_cast<float> (y + 8 + textSpace - barHeight),
                            static_cast<float> (juce::jmax (0, w - 28)), static_cast<float> (barHeight), 0.1f);

    g.setFont (getTextButtonFont (button, h));
    // Hover alone gives white, hover while pressed a darker grey, and no hover plain grey.
    if (over)
        g.setColour (down ? Palette::grey.darker (0.5f) : juce::Colours::white);
    else
        g.setColour (Palette::grey);

    const int rest = textSpace - barHeight;
    g.drawText (button.getButtonText(), juce::Rectangle<int> (x, y + 8, juce::jmax (0, w), rest - juce::jmin (2, rest)),
                juce::Justification::centred, true);
}

void ToggleLookAndFeel::takeDefault()
{
    auto& current = juce::LookAndFeel::getDefaultLookAndFeel();
    // Already the default: returning keeps previousDefault from being overwritten with this
    // object.
    if (&current == this)
        return;
    // Another toggle's call-out still holds the default: inherit what it
    // will give back, so the editor's look is what finally returns.
    if (auto* other = dynamic_cast<ToggleLookAndFeel*> (&current))
        previousDefault = other->previousDefault;
    else
        previousDefault = &current;
    juce::LookAndFeel::setDefaultLookAndFeel (this);
}

void ToggleLookAndFeel::releaseDefault()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != this)
        return;
    auto* previous = previousDefault.get();
    previousDefault = nullptr;
    // If the recorded look is this object, nullptr is passed instead, which puts the framework's
    // built-in default back.
    juce::LookAndFeel::setDefaultLookAndFeel (previous != this ? previous : nullptr);
}
} // namespace Morvel::Control
