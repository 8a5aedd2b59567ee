#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Morvel
{
/*  The framework's own file dialog (what a plug-in shows where the desktop
    offers no dialog of its own), modal, that stays open while the window
    manager keeps it out of sight. The framework ends a modal window's modal
    state as soon as it sees the window minimised, and a window manager
    reports every window of a virtual desktop the user has left as
    minimised: a dialog with a name typed in it would be gone when the user
    comes back. This one takes its modal state up again when that is why it
    ended, and ends only when the user answers it (Save, Cancel) or when it
    is hidden or deleted by its owner.

    Message thread only. */
class FileDialog
{
public:
    /** `flags` are juce::FileBrowserComponent's; `patterns` the file
        patterns shown (e.g. "*.preset"). */
    FileDialog (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags);
    ~FileDialog();

    /** Shows the dialog centred on the main display, modal. `done` is
        called once: with the file chosen, or with juce::File() when the
        dialog was cancelled or closed. */
    void launch (std::function<void (const juce::File&)> done);

    juce::FileChooserDialogBox& getDialogBox() noexcept { return box; }

private:
    void enterModalState();
    void modalStateFinished (int result);

    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    juce::FileChooserDialogBox box;
    std::function<void (const juce::File&)> onDone;

    JUCE_DECLARE_NON_COPYABLE (FileDialog)
};
} // namespace Morvel
