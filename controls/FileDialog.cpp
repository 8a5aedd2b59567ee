#include "controls/FileDialog.h"

namespace Morvel
{
FileDialog::FileDialog (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags)
    : filter ((flags & juce::FileBrowserComponent::canSelectFiles) != 0 ? patterns : juce::String(),
              (flags & juce::FileBrowserComponent::canSelectDirectories) != 0 ? "*" : juce::String(), {}),
      browser (flags, start, &filter, nullptr),
      box (title, {}, browser, (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0,
           browser.findColour (juce::AlertWindow::backgroundColourId))
{
}

FileDialog::~FileDialog()
{
    onDone = nullptr;
    box.exitModalState (0);
}

void FileDialog::launch (std::function<void (const juce::File&)> done)
{
    onDone = std::move (done);
    box.centreWithDefaultSize (nullptr);
    enterModalState();
}

void FileDialog::enterModalState()
{
    box.enterModalState (true,
                         juce::ModalCallbackFunction::create (
                             [this, safe = juce::Component::SafePointer<juce::Component> (&box)] (int result)
                             {
                                 if (safe != nullptr)
                                     modalStateFinished (result);
                             }),
                         false);
}

void FileDialog::modalStateFinished (int result)
{
    // Still on the screen but minimised as the framework sees it: the
    // window manager hid it (its desktop left, or minimised with the
    // windows it belongs to). Cancel hides it first; an owner closing it
    // hides or deletes it.
    if (result == 0 && box.isVisible())
        if (auto* peer = box.getPeer(); peer != nullptr && peer->isMinimised())
        {
            enterModalState();
            return;
        }

    box.setVisible (false);
    const auto chosen = result != 0 && browser.getNumSelectedFiles() > 0 ? browser.getSelectedFile (0) : juce::File();
    if (auto done = std::exchange (onDone, nullptr))
        done (chosen);
}
} // namespace Morvel
