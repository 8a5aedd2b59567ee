#pragma once

#include "controls/IconButtons.h"
#include "editor/ListHelpers.h"
#include "plugin/MessageBoxes.h"
#include "plugin/PatchXml.h"
#include "plugin/PresetSlots.h"
#include "plugin/Utilities.h"

#include <juce_audio_processors/juce_audio_processors.h>

/*  The preset browser of the Top panel, and the few rules every preset file
    operation of the editor shares.

    Preset paths. A snapshot's preset path is either relative to the user
    preset folder, as written by earlier versions and on other systems
    ("Type A\Brown Hair.mzrp"), or the full path of a file in that folder
    (after a load or a save). Both resolve inside the preset folder only,
    through resolvePresetPath: a relative path with ".." or an absolute path
    elsewhere resolves to no file, never to one in the host's working folder,
    and every component is a name as written ("~" is no home folder).
    The strings belong to the processor and are read and written under its
    presetTextLock.

    Message thread only. */

namespace Morvel::List
{
/** The user preset folder. Tests point it at a folder of their own. */
inline juce::File& presetFolderOverride()
{
    static juce::File folder;
    return folder;
}

inline juce::File presetFolder()
{
    const auto& folder = presetFolderOverride();
    return folder == juce::File() ? getPresetFolder (false) : folder;
}

/** Where a stored preset path points inside folder; an invalid juce::File
    (empty path) when it points nowhere there. */
inline juce::File resolveStoredPresetPath (const juce::File& folder, const juce::String& path)
{
    if (path.isEmpty())
        return {};
    if (isFullPath (path))
    {
        // A full path counts when it lies in the folder; the resolver then
        // vets what is below the folder like any stored relative path.
        const juce::File file (path);
        if (!file.isAChildOf (folder))
            return {};
        return resolvePresetPath (folder, file.getRelativePathFrom (folder));
    }
    const auto file = resolvePresetPath (folder, path);
    return file == folder ? juce::File() : file;
}

/** The current program's snapshot `channel` (0 A, 1 B); -1 the active one. */
template <class Processor>
juce::String presetPathOf (Processor& processor, int channel = -1)
{
    const juce::ScopedLock lock (processor.presetTextLock);
    auto& slot = processor.getPresetSlot (processor.getCurrentProgram());
    if (channel < 0)
        channel = slot.activeChannel.load (std::memory_order_relaxed);
    return slot.presetPath[juce::jlimit (0, 1, channel)];
}

template <class Processor>
void setCurrentPresetPath (Processor& processor, const juce::String& path)
{
    const juce::ScopedLock lock (processor.presetTextLock);
    auto& slot = processor.getPresetSlot (processor.getCurrentProgram());
    slot.presetPath[juce::jlimit (0, 1, (int) slot.activeChannel.load (std::memory_order_relaxed))] = path;
}

/** Tells the host that the program, its name and the state have changed. */
inline void updateHostDisplayFully (juce::AudioProcessor& processor)
{
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails()
                                     .withLatencyChanged (true)
                                     .withParameterInfoChanged (true)
                                     .withProgramChanged (true)
                                     .withNonParameterStateChanged (true));
}

/** The text of the message shown when a picked file is not a preset of this plug-in. */
inline MessageText notAPresetText (const juce::String& fileName)
{
    return { fileName, "is not a Brasmoria Zorbex preset and was not loaded." };
}

/** The preset list: a combo box of every preset in the user preset folder
    (sub-folders as sub-menus), rebuilt from the disk at every press, with
    Prev and Next buttons. The box shows the current snapshot's preset name,
    with "*" while the settings differ from the file. */
template <class Processor, class Editor>
class Preset : public juce::Component
{
public:
    /** The box: a press rebuilds the list before the menu opens. */
    class ComboBox : public juce::ComboBox
    {
    public:
        explicit ComboBox (Preset& ownerToUse) : owner (ownerToUse) {}

        void mouseDown (const juce::MouseEvent& e) override
        {
            if (isEnabled())
                owner.refresh();
            juce::ComboBox::mouseDown (e);
        }

    private:
        Preset& owner;
    };

    Preset (Processor& processorToUse, Editor& editorToUse) : processor (processorToUse), editor (editorToUse)
    {
        comboBox = std::make_unique<ComboBox> (*this);
        comboBox->setJustificationType (juce::Justification::centred);
        comboBox->setBufferedToImage (true);
        addAndMakeVisible (*comboBox);

        auto* prev = buttons.add (new Morvel::Button::Prev());
        addAndMakeVisible (prev);
        prev->onClick = [this] { step (-1); };

        auto* next = buttons.add (new Morvel::Button::Next());
        addAndMakeVisible (next);
        next->onClick = [this] { step (1); };

        comboBox->onChange = [this]
        {
            pendingIndex = -1;
            const int index = comboBox->getSelectedItemIndex();
            loadPreset (index);
            updatePrevNextButtons (comboBox->getSelectedItemIndex(), 0, comboBox->getNumItems() - 1, buttons);
        };

        refresh();
    }

    ~Preset() override
    {
        comboBox = nullptr;
        files.clear();
        buttons.clear();
    }

    /** Rebuilds the list from the preset folder and selects the current preset. */
    void refresh()
    {
        pendingIndex = -1;
        fillFromFolder (*comboBox, files, presetFolder().getFullPathName(), processor.presetExtension, true);
        const int index = indexOfPreset (presetPathOf (processor));
        if (index >= 0)
            comboBox->setSelectedItemIndex (index, juce::dontSendNotification);
        updatePrevNextButtons (comboBox->getSelectedItemIndex(), 0, comboBox->getNumItems() - 1, buttons);
        updateModifiedMark();
    }

    /** The index in the list of a stored preset path; the fallback preset
        "Init" when the path is not listed; -1 when neither is. */
    int indexOfPreset (const juce::String& path) const
    {
        const auto folder = presetFolder();
        const auto file = resolveStoredPresetPath (folder, path);
        if (file != juce::File())
            if (const int index = files.indexOf (file); index >= 0)
                return index;
        return files.indexOf (folder.getChildFile ("Init." + processor.presetExtension));
    }

    /** Shows the name of that preset (or nothing) in the box. */
    void showPresetName (const juce::String& path)
    {
        const int index = indexOfPreset (path);
        comboBox->setText (juce::isPositiveAndBelow (index, files.size())
                               ? files.getReference (index).getFileNameWithoutExtension()
                               : juce::String(),
                           juce::dontSendNotification);
    }

    /** Adds "*" to the shown name while the settings differ from the file. */
    void updateModifiedMark()
    {
        const int index = indexOfPreset (presetPathOf (processor));
        if (!juce::isPositiveAndBelow (index, files.size()))
            return;
        const auto& file = files.getReference (index);
        const auto xml = PatchXml::readPresetFile (file);
        if (xml == nullptr)
            return; // vanished or unreadable since the last rebuild: the mark stays

        const auto name = file.getFileNameWithoutExtension();
        if (processor.differsFromPatch (xml.get()))
        {
            comboBox->changeItemText (index + 1, name + "*");
            comboBox->setText (name + "*", juce::dontSendNotification);
        }
        else if (comboBox->getText() != name)
        {
            comboBox->changeItemText (index + 1, name);
            comboBox->setText (name, juce::dontSendNotification);
        }
    }

    /** Loads the preset at that list index into the current snapshot. A file
        that is not a preset of this plug-in changes nothing, keeps the
        current preset and says so. */
    void loadPreset (int index)
    {
        processor.presetStateChanged = true;
        processor.guiNeedsRefresh = true;
        processor.cabinetAChanged = true;
        processor.cabinetBChanged = true;
        processor.microphoneAChanged = true;
        processor.microphoneBChanged = true;
        processor.impulseResponseChanged = true;
        updateHostDisplayFully (processor);

        if (juce::isPositiveAndBelow (index, files.size()) && files.getReference (index).existsAsFile())
        {
            const auto file = files.getReference (index);
            const auto xml = PatchXml::readPresetFile (file);
            const int result = processor.loadPatchXml (xml.get(), true);
            if (result == PatchXml::presetApplied || result == PatchXml::newerPresetApplied)
            {
                setCurrentPresetPath (processor, file.getFullPathName());
                if (result == PatchXml::newerPresetApplied)
                    showNewerPresetVersionMessage (file.getFileName(), this, {});
            }
            else
            {
                // Back to the preset that is still current.
                const int current = indexOfPreset (presetPathOf (processor));
                comboBox->setSelectedItemIndex (current, juce::dontSendNotification);
                showPresetName (presetPathOf (processor));
                updateModifiedMark();
                const auto text = notAPresetText (file.getFileName());
                showMessage (text.title, text.message, this, {}, juce::MessageBoxIconType::WarningIcon);
            }
        }

        editor.refreshCabinetPanel();
    }

    void resized() override { layoutListControls (*comboBox, buttons); }

    ComboBox& getComboBox() noexcept { return *comboBox; }
    juce::Button& getButton (int index) noexcept { return *buttons[juce::jlimit (0, 1, index)]; }
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }

private:
    /** Prev (-1) or Next (+1) from the current preset; nothing past either
        end. The window system may hand over several clicks before the first
        one's change notification arrives (a burst of quick clicks): until
        it does, the preset path still names the preset being left, so the
        later clicks step on from the item the earlier ones chose. */
    void step (int direction)
    {
        const int from = pendingIndex >= 0 ? pendingIndex : indexOfPreset (presetPathOf (processor));
        const int index = from + direction;
        if (juce::isPositiveAndBelow (index, comboBox->getNumItems()))
        {
            pendingIndex = index;
            comboBox->setSelectedItemIndex (index, juce::sendNotificationAsync);
        }
    }

    Processor& processor;
    Editor& editor;
    juce::OwnedArray<juce::Button> buttons;
    juce::Array<juce::File> files;
    std::unique_ptr<ComboBox> comboBox;
    /** The item a Prev or Next click chose whose change notification has
        not arrived yet; -1 when none is on its way. */
    int pendingIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Preset)
};
} // namespace Morvel::List
