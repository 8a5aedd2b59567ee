#include "controls/KeyboardFocus.h"

#include <functional>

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

void typeIntoFileName (juce::FileChooserDialogBox& dialog)
{
    juce::TextEditor* fileName = nullptr;
    juce::Button* cancel = nullptr;
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    std::function<void (juce::Component&)> find = [&] (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            // The file name is the text field of the browser itself.
            if (auto* field = dynamic_cast<juce::TextEditor*> (child);
                field != nullptr && fileName == nullptr &&
                dynamic_cast<juce::FileBrowserComponent*> (&component) != nullptr)
                fileName = field;
            if (auto* button = dynamic_cast<juce::Button*> (child);
                button != nullptr && button->isRegisteredForShortcut (escape))
                cancel = button;
            find (*child);
        }
    };
    find (dialog);
    if (fileName == nullptr)
        return;

    // When the window gets the input focus, the first component of its
    // focus order takes the keyboard focus: the file name.
    dialog.setWantsKeyboardFocus (false);
    fileName->setExplicitFocusOrder (1);
    if (cancel != nullptr)
        fileName->onEscapeKey = [safeCancel = juce::Component::SafePointer<juce::Button> (cancel)]
        {
            if (safeCancel != nullptr)
                safeCancel->triggerClick();
        };
    // Takes effect at once where the window already has the input focus.
    if (fileName->isShowing())
        fileName->grabKeyboardFocus();
}
} // namespace Morvel::KeyboardFocus
