#pragma once

#include "controls/CabinetList.h"
#include "controls/Slider.h"

namespace Morvel::Control
{
/*  One slot (side A or B) of the cabinet panel: a column of three toggles
    (bypass, phase, microphone axis), the cabinet and microphone lists, and a
    volume and a pan fader, laid out mirror-wise for the two sides (A: the
    toggles on the left, volume left of pan; B: toggles on the right, volume
    right of pan).

    Everything but the bypass toggle sits in a container that fades to 30 %
    and is disabled while the slot is off, so the bypass toggle alone stays
    usable. The control binds nothing: the panel attaches the parameters and
    listens to the children through the accessors.

    The choice parameters must outlive the control. Message thread only. */
class Cabinet : public juce::Component
{
public:
    enum Side
    {
        sideA = 0,
        sideB = 1
    };

    /** Sides other than A and B get no axis toggle and leave the toggles and
        faders unplaced. */
    Cabinet (int side, juce::AudioParameterChoice& cabinetParameter, juce::AudioParameterChoice& microphoneParameter);
    ~Cabinet() override;

    /** Fades the slot in (150 ms to full opacity) or out (300 ms to 30 %)
        and enables or disables it at once; nothing when the state is the one
        last given. The control starts inactive but fully visible. */
    void setActive (bool active);
    bool isActive() const noexcept { return active; }

    /** 0 bypass, 1 phase, 2 microphone axis; null past the end. */
    juce::Button* getButton (int index) const noexcept { return buttons[index]; }

    /** The combo box of list 0 (cabinet) or 1 (microphone); null for any
        other index. Its parent is the Morvel::List::Cabinet that owns it. */
    juce::ComboBox* getComboBox (int index) const noexcept;

    /** The fader of slider 0 (volume) or 1 (pan); null for any other index. */
    juce::Slider* getSlider (int index) const noexcept;

    /** Refreshes the read-outs of slider 0 or 1 (other indices are ignored). */
    void updateSliderLabels (int index);

    /** The volume and pan faders' row: hidden while the section is mono. */
    juce::Component& getSliderContainer() noexcept { return sliderContainer; }

    void resized() override;

private:
    const int side;
    bool active = false;

    juce::Component container;
    juce::Component sliderContainer;
    juce::OwnedArray<juce::Button> buttons;
    juce::OwnedArray<Morvel::List::Cabinet> lists;
    juce::OwnedArray<Morvel::Slider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cabinet)
};
} // namespace Morvel::Control
