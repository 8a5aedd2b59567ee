/*
 * Shows the plug-in's alert boxes without blocking, and builds the texts of its fixed messages.
 * Every public call ends in showBox, which moves the box onto the plug-in's window through
 * windowOf and shows it asynchronously. showBox also turns the framework's result into a
 * MessageBoxChoice before the caller's callback runs. The text builders are kept apart from the
 * show calls, so a message's wording can be produced without a box coming up.
 */
#include "plugin/MessageBoxes.h"

#include "plugin/ProductGlobals.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Used as the product name inside message texts, and as the title of boxes that have no title of
// their own.
const juce::String displayName{ "Brasmoria Zorbex" };

/** The window a box asked for from inside it belongs to: the plug-in's
    editor, or the outermost component when there is none. The framework
    centres a box on its associated component, clamped to the screen, and
    draws it at that component's scale; a control in a panel the editor
    scales up would put the box over the control, at up to twice its size,
    pushed into the screen's top-left corner. */
juce::Component* windowOf (juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (component))
        return editor;
    if (auto* editor = component->findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return component->getTopLevelComponent();
}

void showBox (juce::MessageBoxOptions options, MessageBoxCallback callback)
{
    // Off the message thread JUCE would block this caller until the box is up.
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    // Read before the options are rewritten and captured by value, so that when the result arrives
    // the mapping still knows whether the box had one button or two.
    const int numButtons = options.getNumButtons();
    // Replaces the component the caller gave with the editor or top-level window that holds it. A
    // null component stays null, and the box then has no component to centre on.
    options = options.withAssociatedComponent (windowOf (options.getAssociatedComponent()));
    juce::AlertWindow::showAsync (options,
                                  [numButtons, callback = std::move (callback)] (int alertResult)
                                  {
                                      // An empty callback is allowed: the box is still shown and
                                      // its result is dropped.
                                      if (callback)
                                          callback (messageBoxChoiceFromAlertResult (numButtons, alertResult));
                                  });
}
} // namespace

int messageBoxChoiceFromAlertResult (int numButtons, int alertResult) noexcept
{
    // A box with fewer than two buttons carries no choice in its result, so 0 comes back whether
    // OK was clicked or the box was escaped.
    if (numButtons < 2)
        return 0;
    return alertResult == 1 ? messageBoxYes : messageBoxNo;
}

void showMessage (const juce::String& title, const juce::String& message, juce::Component* associatedComponent,
                  MessageBoxCallback callback, juce::MessageBoxIconType icon)
{
    showBox (juce::MessageBoxOptions()
                 .withTitle (title)
                 .withIconType (icon)
                 .withMessage (message)
                 .withButton ("OK")
                 .withAssociatedComponent (associatedComponent),
             std::move (callback));
}

void showYesNoMessage (const juce::String& title, const juce::String& message, juce::Component* associatedComponent,
                       MessageBoxCallback callback)
{
    showBox (juce::MessageBoxOptions()
                 .withTitle (title)
                 .withIconType (juce::MessageBoxIconType::QuestionIcon)
                 .withMessage (message)
                 .withButton ("YES")
                 .withButton ("NO")
                 .withAssociatedComponent (associatedComponent),
             std::move (callback));
}

MessageText newerPresetVersionText (const juce::String& presetName)
{
    // The preset's name becomes the title. The message shows only the host part of websiteAddress
    // with a downloads path after it, not the full address.
    return { presetName, "was made using a newer version of " + displayName + "\n" +
                             "To use this preset correctly, please install the newest version from: \n" +
                             juce::URL (websiteAddress).getDomain() + "/downloads" };
}

MessageText presetOverwriteText (const juce::String& presetName)
{
    // The title carries the preset name and the message carries the question;
    // confirmPresetOverwrite shows them under YES and NO.
    return { presetName + " is already exist.", "Are you sure you want to overwrite this preset?" };
}

void showNewerPresetVersionMessage (const juce::String& name, juce::Component* associatedComponent,
                                    MessageBoxCallback callback)
{
    const auto text = newerPresetVersionText (name);
    // The warning icon marks this as a notice. The callback still runs after OK, so a caller can
    // carry on once the box is dismissed.
    showMessage (text.title, text.message, associatedComponent, std::move (callback),
                 juce::MessageBoxIconType::WarningIcon);
}

void confirmPresetOverwrite (const juce::String& name, juce::Component* associatedComponent,
                             MessageBoxCallback callback)
{
    const auto text = presetOverwriteText (name);
    showYesNoMessage (text.title, text.message, associatedComponent, std::move (callback));
}

void showUserManualNotFoundMessage (juce::Component* associatedComponent)
{
    // There is no callback here: the box only informs, and nothing waits for it to close.
    showMessage (displayName, "User Manual not found", associatedComponent, {}, juce::MessageBoxIconType::WarningIcon);
}

void showImpulseResponsePathTooLongMessage (juce::Component* associatedComponent)
{
    // Both impulse-response messages use the warning icon, a single OK button and no callback.
    showMessage ("Impulse Response file name or location is too long",
                 "Please choose another location with shorter name or location.", associatedComponent, {},
                 juce::MessageBoxIconType::WarningIcon);
}

void showImpulseResponseNotRecognisedMessage (juce::Component* associatedComponent)
{
    showMessage ("Impulse Response file format not recognised", "Please choose another file.", associatedComponent, {},
                 juce::MessageBoxIconType::WarningIcon);
}
