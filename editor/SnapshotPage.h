#pragma once

#include "controls/IconButtons.h"
#include "controls/LookAndFeel.h"
#include "plugin/SharedConstants.h"

#include <array>
#include <memory>

namespace Morvel
{
/*  The A/B snapshot selector of the Top panel: two radio text buttons, "A"
    and "B", with the copy button between them. The copy button copies the
    active snapshot into the other one; its arrow shows that direction
    (right while A is active, left while B is). The switch itself, which
    rewrites the host parameters, is the Top panel's switchSnapshot.

    Which snapshot is active is the processor's (the current program's
    activeChannel): the copy decides its direction from it, never from the
    buttons, which a host program change or a state restore may leave
    behind until the panel's next refresh.

    Message thread only. */
template <class Processor>
class Page : public juce::Component
{
public:
    /** Text-only snapshot buttons: white while on, dimmed while off, grey
        under the mouse. */
    class LookAndFeel : public Morvel::LookAndFeel
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}

        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool) override
        {
            g.setFont (getTextButtonFont (button, button.getHeight()));
            g.setColour (button.isMouseOver (false)  ? Palette::grey
                         : button.getToggleState() ? juce::Colours::white
                                                   : Palette::grey.darker (0.5f));
            g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                        juce::Justification::centred, true);
        }
    };

    static constexpr int radioGroup = 99999;

    explicit Page (Processor& processorToUse) : processor (processorToUse)
    {
        copyButton = std::make_unique<Morvel::Button::Copy>();
        copyButton->setBufferedToImage (true);
        addAndMakeVisible (*copyButton);

        for (int i = 0; i < 2; ++i)
        {
            auto& button = snapshotButtons[static_cast<size_t> (i)];
            button = std::make_unique<juce::TextButton> (labels[i]);
            button->setRadioGroupId (radioGroup);
            button->setClickingTogglesState (true);
            button->setLookAndFeel (&lookAndFeel);
            addAndMakeVisible (*button);
        }

        copyButton->onClick = [this]
        {
            const int from = activeChannel();
            copySnapshot (processor, from, 1 - from);
        };

        showActiveSnapshot (activeChannel());
    }

    ~Page() override
    {
        for (auto& button : snapshotButtons)
            button->setLookAndFeel (nullptr);
    }

    void resized() override
    {
        auto area = getLocalBounds();
        snapshotButtons[0]->setBounds (area.removeFromLeft (30));
        copyButton->setBounds (area.removeFromLeft (12));
        snapshotButtons[1]->setBounds (area.removeFromLeft (30));
    }

    /** Puts the radio buttons and the copy arrow on snapshot `channel`
        without notification. */
    void showActiveSnapshot (int channel)
    {
        snapshotButtons[channel == 1 ? 1 : 0]->setToggleState (true, juce::dontSendNotification);
        copyButton->setToggleState (channel == 1, juce::dontSendNotification);
    }

    /** In the current program, snapshot `to` takes every value and text of
        snapshot `from`. The preset paths stay, no flag is raised and nothing
        reaches the host parameters: the copy is heard after a switch. */
    static void copySnapshot (Processor& processor, int from, int to)
    {
        if (from == to || !juce::isPositiveAndBelow (from, 2) || !juce::isPositiveAndBelow (to, 2))
            return;
        auto& slot = processor.getPresetSlot (processor.getCurrentProgram());
        const auto& source = slot.channels[from];
        auto& target = slot.channels[to];
        const int numValues = juce::jmin (processor.getParameterInfos().size(), static_cast<int> (source.values.size()));
        for (int i = 0; i < numValues; ++i)
            target.values[static_cast<size_t> (i)].store (source.values[static_cast<size_t> (i)].load (std::memory_order_relaxed),
                                                         std::memory_order_relaxed);

        const juce::ScopedLock lock (processor.presetTextLock);
        for (int i = 0; i < processor.getNumTexts(); ++i)
            target.texts.set (i, source.texts[i]);
    }

    juce::TextButton& getSnapshotButton (int index) noexcept { return *snapshotButtons[index == 1 ? 1 : 0]; }
    juce::Button& getCopyButton() noexcept { return *copyButton; }

private:
    int activeChannel() const
    {
        return processor.getPresetSlot (processor.getCurrentProgram()).activeChannel.load (std::memory_order_relaxed) == 1
                   ? 1
                   : 0;
    }

    Processor& processor;
    LookAndFeel lookAndFeel; // declared before the buttons that use it
    juce::StringArray labels{ "A", "B" };
    std::array<std::unique_ptr<juce::TextButton>, 2> snapshotButtons;
    std::unique_ptr<Morvel::Button::Copy> copyButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};
} // namespace Morvel
