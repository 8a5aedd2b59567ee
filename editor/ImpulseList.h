#pragma once

#include "cabinet/NewAmpIRLoader.h"
#include "controls/IconButtons.h"
#include "controls/KeyboardFocus.h"
#include "controls/LookAndFeel.h"
#include "controls/OpenedWindows.h"
#include "editor/ListHelpers.h"
#include "plugin/PresetSlots.h"
#include "plugin/ProductGlobals.h"
#include "plugin/SharedConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/*  The user impulse-response list of the bottom bar. While nothing is
    loaded, a press anywhere on it opens a file chooser; once a response is
    loaded, the box lists the WAV files of its folder (Prev and Next step
    through them) and the Load button, now a cross, unloads it.

    The list only lists paths and hands them to the editor, which vets a
    file before the processor's loader (which opens regular files only)
    reads it. The folder listing is not recursive, so no link is followed.
    The stored path comes from a preset or a host project: only a full path
    (isFullPath) is looked up on the disk; any other is shown loaded with
    nothing listed. A response whose load failed (the loader installs
    silence) is named in the box, marked as not found or not loaded, with
    the loader's reason as the box's tooltip (showLoadResult).
    A file the editor does not take when stepped onto (refused, or gone)
    leaves the box showing what plays; Prev and Next move on from it.
    Message thread only; the chooser's callback holds a SafePointer, and the
    editor closes an open chooser on a resize, when its window leaves the
    screen and when it goes (Morvel::OpenedWindows). */

namespace Morvel::List
{
/** Component ID of the bottom bar's resample button, which the list shows
    exactly while a response is loaded. */
inline const juce::String resampleButtonId{ "RESAMPLE" };

/** Added to the name of a response that plays silence: its file is gone,
    or is there but could not be used. */
inline const juce::String notFoundMark{ " (not found)" };
inline const juce::String notLoadedMark{ " (not loaded)" };

template <class Processor, class Editor>
class Impulse : public juce::Component
{
public:
    /** The box: the prompt when nothing is selected, dimmed to a third
        unless the pointer is over the box, when it invites a load. */
    class LookAndFeel : public Morvel::LookAndFeel
    {
    public:
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override
        {
            label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
            label.setFont (getComboBoxFont (box));
        }

        void drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override
        {
            label.setInterceptsMouseClicks (false, false);
            auto colour = findColour (juce::PopupMenu::textColourId);
            if (box.isMouseOver (true))
                box.setTextWhenNothingSelected (Strings::impulseResponseLabels[1]);
            else
            {
                box.setTextWhenNothingSelected (Strings::impulseResponseLabels[0]);
                colour = colour.withAlpha (0.333f);
            }
            g.setColour (colour);

            const auto font = label.getLookAndFeel().getLabelFont (label);
            g.setFont (font);
            const auto border = label.getBorderSize();
            const juce::Rectangle<int> area (border.getLeft(), border.getTop(), juce::jmax (0, box.getWidth()),
                                             label.getHeight() - border.getTop() - border.getBottom());
            g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                              juce::jmax (1, static_cast<int> (static_cast<float> (area.getHeight()) / font.getHeight())),
                              label.getMinimumHorizontalScale());
        }
    };

    /** Off in test builds so JUCE's own dialog can be driven under Xvfb;
        the plug-in always asks for the desktop's dialog. */
    static inline bool useNativeChooser = true;

    Impulse (Processor& processorToUse, Editor& editorToUse) : processor (processorToUse), editor (editorToUse)
    {
        comboBox.setLookAndFeel (&lookAndFeel);
        comboBox.setJustificationType (juce::Justification::centred);
        comboBox.onChange = [this] { selectionChanged(); };
        comboBox.setTextWhenNothingSelected (Strings::impulseResponseLabels[0]);
        addAndMakeVisible (comboBox);

        buttons.add (new Morvel::Button::Prev());
        addChildComponent (buttons[0]);
        buttons[0]->onClick = [this] { stepTo (juce::jmax (stepIndex() - 1, 0)); };

        buttons.add (new Morvel::Button::Next());
        addChildComponent (buttons[1]);
        buttons[1]->onClick = [this]
        {
            const int last = comboBox.getNumItems() - 1;
            stepTo (juce::jmin (stepIndex() + 1, last));
        };

        loadButton.setLookAndFeel (&lookAndFeel);
        loadButton.onClick = [this] { loadClicked(); };
        addAndMakeVisible (loadButton);

        // A press anywhere on the list arrives at mouseDown once: on the
        // list itself directly, on a child (and the box's own label) after
        // the child's own handling, through these listeners. The list is no
        // listener of itself, which would hand it its own presses twice.
        for (auto* child : getChildren())
            child->addMouseListener (this, true);

        setLoaded (loaded);
    }

    ~Impulse() override
    {
        for (auto* child : getChildren())
            child->removeMouseListener (this);
        comboBox.setLookAndFeel (nullptr);
        loadButton.setLookAndFeel (nullptr);
        chooser.reset();
    }

    /** Loaded: box enabled, Prev/Next and the panel's resample button shown,
        the Load button a cross. Not loaded: the box dimmed with its prompt. */
    void setLoaded (bool isLoaded)
    {
        loaded = isLoaded;
        loadButton.setToggleState (isLoaded, juce::dontSendNotification);
        comboBox.setEnabled (isLoaded);
        for (auto* button : buttons)
            button->setVisible (isLoaded);
        if (auto* parent = getParentComponent())
            if (auto* resample = parent->findChildWithID (resampleButtonId))
                resample->setVisible (isLoaded);
    }

    /** Empties the list. The box is cleared with an asynchronous
        notification, which reaches the change handler with nothing selected:
        an empty path, which the editor ignores. */
    void unload()
    {
        comboBox.clear (juce::sendNotificationAsync);
        comboBox.setTooltip ({});
        files.clearQuick();
        steppedIndex = -1;
        shownPath = {};
        setLoaded (false);
    }

    /** Lists the WAV files of the folder holding path and selects path. */
    void show (const juce::String& path)
    {
        const auto file = fileAt (path);
        if (file == juce::File())
        {
            files.clearQuick();
            comboBox.clear (juce::dontSendNotification);
        }
        else
            fillFromFolder (comboBox, files, file.getParentDirectory().getFullPathName(), irFileExtension, false);
        shownPath = path;
        steppedIndex = -1;
        setLoaded (true);
        showSelection();
        updatePrevNextButtons (files.indexOf (file), 0, comboBox.getNumItems() - 1, buttons);
    }

    /** Takes the loader's newest result when one arrived since the last
        call, and marks the box when it tells that the response shown plays
        silence. The editor's refresh tick calls it at every tick; it costs
        an atomic read when nothing is new. */
    void showLoadResult()
    {
        auto& loader = processor.getIRLoader();
        const auto serial = loader.getLoadSerial();
        if (serial == loadResult.serial)
            return;
        loadResult = loader.getLoadResult();
        if (loaded)
            showSelection();
    }

    /** The box's text when the response shown did not load, else empty. */
    juce::String failedLoadText() const
    {
        if (!loaded || loadResult.error.isEmpty() || loadResult.path != shownPath)
            return {};
        const auto file = fileAt (shownPath);
        const auto name = file != juce::File() ? file.getFileNameWithoutExtension() : shownPath;
        return name + (loadResult.found ? notLoadedMark : notFoundMark);
    }

    /** Where the chooser opens: the file last picked (kept by the processor
        across editors), else the current response, else the documents folder. */
    juce::File chooserStartLocation() const
    {
        if (const auto picked = fileAt (processor.impulseResponseFolder); picked != juce::File())
            return picked;
        if (const auto current = fileAt (processor.getText (0)); current != juce::File())
            return current;
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    }

    void mouseDown (const juce::MouseEvent&) override
    {
        if (loaded)
            return;
        openChooser();
    }

    /** Opens the chooser (replacing any earlier one); the pick goes to the
        editor's vetting and becomes the next start location. */
    void openChooser()
    {
        ++chooserOpenings;
        chooser = std::make_unique<juce::FileChooser> (Strings::selectImpulseResponse, chooserStartLocation(),
                                                       irFileWildcard, useNativeChooser, false, nullptr);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis = juce::Component::SafePointer<Impulse> (this)] (const juce::FileChooser& fc)
                              {
                                  if (safeThis == nullptr)
                                      return;
                                  const auto picked = fc.getResult();
                                  if (picked.getFileName().isEmpty())
                                      return;
                                  safeThis->editor.acceptImpulseResponseFile (picked.getFullPathName());
                                  if (safeThis != nullptr)
                                      safeThis->processor.impulseResponseFolder = picked.getFullPathName();
                              });
        Morvel::OpenedWindows::opened (*this, [this] { chooser.reset(); });
        // The framework's own dialog (no desktop dialog here), modal from
        // its launch: the keys typed go to its file-name field, as in the
        // save dialog, and Escape there cancels it.
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
            Morvel::KeyboardFocus::typeIntoFileName (*dialog);
    }

    void resized() override
    {
        layoutListControls (comboBox, buttons);
        const auto box = comboBox.getBounds();
        loadButton.setBounds (box.getX() + 4, box.getY() + 4, juce::jmax (0, juce::jmin (box.getWidth(), 30) - 8),
                              juce::jmax (0, box.getHeight() - 8));
    }

    bool isLoaded() const noexcept { return loaded; }
    juce::ComboBox& getComboBox() noexcept { return comboBox; }
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }
    juce::Button& getPrevButton() noexcept { return *buttons[0]; }
    juce::Button& getNextButton() noexcept { return *buttons[1]; }
    juce::Button& getLoadButton() noexcept { return loadButton; }
    juce::FileChooser* getChooser() noexcept { return chooser.get(); }
    /** How many times a chooser was opened. */
    int getChooserOpenings() const noexcept { return chooserOpenings; }

private:
    /** The file a stored path names, when it is a full path; an invalid
        juce::File otherwise (juce::File would read a relative path against
        the host's working folder and "~" as a home folder). */
    static juce::File fileAt (const juce::String& path) { return isFullPath (path) ? juce::File (path) : juce::File(); }

    /** The current response's place in the list, -1 when it is not there. */
    int currentIndex() const
    {
        const auto current = fileAt (processor.getText (0));
        return current == juce::File() ? -1 : files.indexOf (current);
    }

    /** Selects the response shown, without notification; one that did not
        load is named with its mark and the reason as the tooltip. */
    void showSelection()
    {
        comboBox.setSelectedItemIndex (files.indexOf (fileAt (shownPath)), juce::dontSendNotification);
        const auto failed = failedLoadText();
        if (failed.isNotEmpty())
            comboBox.setText (failed, juce::dontSendNotification);
        comboBox.setTooltip (failed.isNotEmpty() ? loadResult.error : juce::String());
    }

    /** Where Prev and Next step from: the file last stepped onto when the
        editor did not take it, else the current response. */
    int stepIndex() const { return steppedIndex >= 0 ? steppedIndex : currentIndex(); }

    /** Selects a file with an asynchronous notification, which offers it to
        the editor. Stepping back onto the file the box already shows (the
        current response) offers nothing: the stepping goes on from there. */
    void stepTo (int index)
    {
        if (index == comboBox.getSelectedItemIndex())
        {
            steppedIndex = -1;
            updatePrevNextButtons (stepIndex(), 0, comboBox.getNumItems() - 1, buttons);
        }
        comboBox.setSelectedItemIndex (index);
    }

    void selectionChanged()
    {
        const int index = comboBox.getSelectedItemIndex();
        const auto file = juce::isPositiveAndBelow (index, files.size()) ? files[index] : juce::File();
        auto safeThis = juce::Component::SafePointer<Impulse> (this);
        editor.acceptImpulseResponseFile (file.getFullPathName());
        if (safeThis == nullptr)
            return;
        if (file != juce::File() && fileAt (processor.getText (0)) != file)
        {
            // Not taken (refused, or gone since the folder was listed): the
            // box goes back to what plays, and Prev and Next move on from
            // the file that was not taken, so the user can step past it.
            showSelection();
            steppedIndex = index;
        }
        updatePrevNextButtons (file != juce::File() ? stepIndex() : index, 0, comboBox.getNumItems() - 1, buttons);
    }

    void loadClicked()
    {
        if (processor.getText (0).isNotEmpty())
        {
            processor.setText (0, {});
            editor.skipNextImpulseResponseRefresh();
            processor.impulseResponseChanged = true;
            processor.guiNeedsRefresh = true;
        }
        unload();
    }

    Processor& processor;
    Editor& editor;
    LookAndFeel lookAndFeel;
    juce::OwnedArray<juce::Button> buttons;
    juce::ComboBox comboBox;
    juce::Array<juce::File> files;
    Morvel::Button::Load loadButton;
    bool loaded = false;
    /** The file last stepped onto that the editor did not take, -1 when the
        stepping goes on from the current response. */
    int steppedIndex = -1;
    /** The path show was last given: the response the box shows. */
    juce::String shownPath;
    /** The loader's result the box last took. */
    NewAmpIRLoader::LoadResult loadResult;
    /** Tooltips of the whole process (one window, whatever the number of
        editors): the box's says why a response did not load. */
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<juce::FileChooser> chooser;
    int chooserOpenings = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impulse)
};
} // namespace Morvel::List
