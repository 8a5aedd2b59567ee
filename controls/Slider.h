#pragma once

#include "controls/LookAndFeel.h"

namespace Morvel
{
/*  Small horizontal fader with captions and a value read-out you can type
    into, in three kinds:
      volume (0): "VOL" and the gain in dB;
      pan (1):    "PAN", the offset from centre in percent and the side
                  ("L" in sky blue, "R" in rose, "CENTER" in grey);
      mix (2):    "A", "MIX", "B" and the share of each side in percent,
                  grey, each turning orange as its share nears 100%.
    The fader runs from 0 to 1; double-click (with Alt) returns it to 0.5.

    The composite does not listen to its own fader: owners attach their
    listeners to getSlider() and call updateLabels() when the value changes.
    Typing into a read-out moves the fader and refreshes the read-outs.
    Message thread only. */
class Slider : public juce::Component
{
public:
    enum Type
    {
        volume = 0,
        pan = 1,
        mix = 2
    };

    class LookAndFeel : public Morvel::LookAndFeel
    {
    public:
        explicit LookAndFeel (int sliderType) : type (sliderType) {}

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;

        const int type;
    };

    /** The fader itself. Hiding it hides the captions and read-outs too. */
    class SliderVisible : public juce::Slider
    {
    public:
        explicit SliderVisible (juce::OwnedArray<juce::Label>& ownerLabels) : labels (ownerLabels) {}

        void visibilityChanged() override;

    private:
        juce::OwnedArray<juce::Label>& labels;
    };

    /** A type other than volume, pan or mix gives a bare fader. */
    explicit Slider (int type);
    ~Slider() override;

    int getType() const noexcept { return type; }
    SliderVisible& getSlider() noexcept { return slider; }

    /** Label by index (see the class comment for the order per kind), or
        null past the end. */
    juce::Label* getLabel (int index) const noexcept { return labels[index]; }

    /** Refreshes the read-outs from the fader's value. */
    void updateLabels();

    void resized() override;

private:
    void setUpVolume();
    void setUpPan();
    void setUpMix();

    const int type;

    LookAndFeel lookAndFeel;
    LookAndFeel panSideLook, mixALook, mixBLook;

    juce::OwnedArray<juce::Label> labels;
    SliderVisible slider{ labels };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slider)
};
} // namespace Morvel
