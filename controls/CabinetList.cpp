/*
 * Builds the combo box and its two arrow buttons and places the arrows over the box's right end.
 * The box's item order matches the parameter's choice order, so box indices and parameter indices
 * line up.
 */
#include "controls/CabinetList.h"

#include "controls/IconButtons.h"

namespace Morvel::List
{
Cabinet::Cabinet (juce::AudioParameterChoice& choiceParameter)
    : parameter (choiceParameter), lastIndex (choiceParameter.choices.size() - 1), comboBox (juce::String())
{
    comboBox.setJustificationType (juce::Justification::centred);
    comboBox.setBufferedToImage (true);
    addAndMakeVisible (comboBox);
    // IDs start at 1 because a combo box uses 0 for "nothing selected". Selection works by 0-based
    // item index, the same as the parameter's index.
    comboBox.addItemList (parameter.choices, 1);

    // Previous is added first, so it is index 0 and next is index 1, as updateButtons() and
    // getButton() expect.
    auto* previous = buttons.add (std::make_unique<Morvel::Button::Prev>());
    addAndMakeVisible (previous);
    previous->onClick = [this] { step (-1); };

    auto* next = buttons.add (std::make_unique<Morvel::Button::Next>());
    addAndMakeVisible (next);
    next->onClick = [this] { step (+1); };
}

Cabinet::~Cabinet() = default;

void Cabinet::step (int direction)
{
    const int index = parameter.getIndex();
    // With 5 choices at index 4, the next arrow targets 5, which is clamped back to 4.
    const int target = juce::jlimit (0, juce::jmax (0, lastIndex), index + direction);
    comboBox.setSelectedItemIndex (target, juce::sendNotificationAsync);
}

void Cabinet::updateButtons (int index)
{
    auto* previous = buttons[0];
    auto* next = buttons[1];
    // Index 0 is tested first, so with a single choice the previous arrow is disabled and the next
    // arrow enabled.
    if (index == 0)
    {
        previous->setEnabled (false);
        next->setEnabled (true);
    }
    else if (index == lastIndex)
    {
        previous->setEnabled (true);
        next->setEnabled (false);
    }
    else
    {
        previous->setEnabled (true);
        next->setEnabled (true);
    }
}

void Cabinet::resized()
{
    // Three pixels free above and below; the arrows sit over the right end
    // of the box, where the flat combo box draws no arrow of its own.
    auto area = getLocalBounds();
    area.removeFromTop (3);
    area.removeFromBottom (3);
    comboBox.setBounds (area);

    // At width 150, next sits at x 132–144 and previous at x 120–132, above the full-width box.
    area.removeFromRight (6);
    buttons[1]->setBounds (area.removeFromRight (12));
    buttons[0]->setBounds (area.removeFromRight (12));
}
} // namespace Morvel::List
