#include "controls/KeyboardFocus.h"

namespace Morvel::KeyboardFocus
{
namespace
{
struct TraverserWithoutDefault : juce::KeyboardFocusTraverser
{
    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
};
} // namespace

bool typesText (const juce::Component& component)
{
    if (dynamic_cast<const juce::TextEditor*> (&component) != nullptr)
        return true;
    if (const auto* label = dynamic_cast<const juce::Label*> (&component))
        return label->isEditable();
    return false;
}

void leaveWithHost (juce::Component& component)
{
    if (typesText (component))
        return;
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : component.getChildren())
        leaveWithHost (*child);
}

std::unique_ptr<juce::ComponentTraverser> makeTraverserWithoutDefault()
{
    return std::make_unique<TraverserWithoutDefault>();
}
} // namespace Morvel::KeyboardFocus
