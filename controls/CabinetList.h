#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Morvel::List
{
/*  A flat combo box of a choice parameter's names with previous/next arrows
    over its right end. The arrows step from the parameter's current index
    (not from what the box shows) and select through the box with an
    asynchronous change, which the owner's combo-box handler carries to the
    parameter; at either end they select the same item again, which sends
    nothing. The list binds nothing itself: the owner attaches the parameter
    and calls updateButtons() when the selection changes.

    The parameter must outlive the list. Message thread only. */
class Cabinet : public juce::Component
{
public:
    explicit Cabinet (juce::AudioParameterChoice& parameter);
    ~Cabinet() override;

    /** Enables the arrows that lead somewhere from `index`. */
    void updateButtons (int index);

    juce::ComboBox& getComboBox() noexcept { return comboBox; }

    /** 0 previous, 1 next; null past the end. */
    juce::Button* getButton (int index) const noexcept { return buttons[index]; }

    void resized() override;

private:
    void step (int direction);

    juce::AudioParameterChoice& parameter;
    const int lastIndex;
    juce::ComboBox comboBox;
    juce::OwnedArray<juce::Button> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cabinet)
};
} // namespace Morvel::List
