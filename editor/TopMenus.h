#pragma once

#include "controls/FileDialog.h"
#include "controls/IconButtons.h"
#include "controls/KeyboardFocus.h"
#include "controls/LockIcons.h"
#include "controls/LookAndFeel.h"
#include "controls/OpenedWindows.h"
#include "editor/PresetList.h"
#include "plugin/MessageBoxes.h"
#include "plugin/ProductGlobals.h"
#include "plugin/SharedConstants.h"
#include "plugin/SystemOpen.h"

#include <map>
#include <memory>

/*  The Top panel's menus: the input channel menu with its lock, the
    oversampling menu, their look, and the main menu (preset saving, folders,
    window size, manual, web page). Message thread only; every asynchronous
    callback (menus, message boxes, the save dialog) holds a SafePointer and
    does nothing once its owner is gone. */

namespace Morvel::Brasmoria::Menu
{
/** The two small combo boxes of the Top panel: under the mouse the chosen
    item in upper case, otherwise a short label ("IN", "OS") over a 2-unit
    bar that is orange while the input is locked or oversampling is on. */
class LookAndFeel : public Morvel::LookAndFeel
{
public:
    enum Kind
    {
        input = 0,
        oversampling = 1
    };

    int menuKind = input;
    int inputLocked = 0;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                       juce::ComboBox& box) override
    {
        const auto font = getSemiBoldFont();
        g.setFont (font);

        if (box.isMouseOver (false))
        {
            g.setColour (isButtonDown ? juce::Colours::white.darker (0.5f) : juce::Colours::white);
            g.drawText (box.getText().toUpperCase(), 0, 0, width, box.getHeight(), juce::Justification::centred,
                        true);
            return;
        }

        const juce::String label = menuKind == input ? "IN" : menuKind == oversampling ? "OS" : "";
        const bool on = menuKind == input ? inputLocked != 0 : menuKind == oversampling && box.getSelectedItemIndex() > 0;

        const int w = juce::jmax (width, 0);
        const int h = height >= 17 ? height - 16 : 0;
        const int b = juce::jmin (h, 2);
        const int f = font.getStringWidth (label);
        const int l = (w - f) / 2;

        g.setColour (on ? Palette::orange : Palette::grey.darker (1.0f));
        g.fillRoundedRectangle ((float) (l + 1), (float) (h - b + 8), (float) juce::jmax (w - 2 * l - 2, 0), (float) b,
                                0.1f);
        g.setColour (Palette::grey);
        g.drawText (label, 0, 8, w, h - b - juce::jmin (h - b, 2), juce::Justification::centred, true);
    }

    /** The box's own label stays empty-sized: drawComboBox draws the text,
        so a label placed during a hover can never show through later. */
    void positionComboBoxText (juce::ComboBox&, juce::Label& label) override { label.setBounds ({}); }
};

/** The input channel ("Left", "Right", "Sum", "Stereo") and its lock, which
    keeps the channel when presets are loaded or snapshots switched. The
    items are rebuilt at every press, so the lock item always shows the
    state as it is. */
template <class Processor>
class Input : public juce::ComboBox
{
public:
    static constexpr int lockItemId = 9999;
    static constexpr int parameterIndex = 1; ///< "inputChannel"

    explicit Input (Processor& processorToUse) : juce::ComboBox (juce::String()), processor (processorToUse)
    {
        lookAndFeel.menuKind = LookAndFeel::input;
        setLocked (isLockedNow());
        setLookAndFeel (&lookAndFeel);
        setBufferedToImage (true);
        buildItems();
        lastChannelIndex = juce::jmax (0, getSelectedItemIndex());
        onChange = [this] { handleChange(); };
        // A press on the box's text reaches mouseDown too: the framework's
        // combo box listens to its own label.
    }

    ~Input() override { setLookAndFeel (nullptr); }

    void buildItems()
    {
        clear (juce::dontSendNotification);
        addSectionHeading ("INPUT");
        addSeparator();
        addItem ("Left", 1);
        addItem ("Right", 2);
        addItem ("Sum", 3);
        addItem ("Stereo", 4);
        setSelectedItemIndex (channelIndex(), juce::dontSendNotification);
        addSeparator();

        locked = isLockedNow();
        LockIcons icons;
        juce::PopupMenu::Item item (locked ? "Unlock" : "Lock");
        item.setID (lockItemId).setEnabled (true).setTicked (false);
        item.setImage (std::move (icons.drawables[locked ? 1 : 0]));
        getRootMenu()->addItem (std::move (item));
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // The cleared box reports a change after the rebuild, which records
        // the channel shown before the user picks anything.
        clear (juce::sendNotificationAsync);
        buildItems();
        juce::ComboBox::mouseDown (e);
    }

    bool isLocked() const noexcept { return locked; }
    LookAndFeel& getMenuLookAndFeel() noexcept { return lookAndFeel; }

private:
    juce::String parameterName() const { return processor.getParameterInfoName (parameterIndex); }
    bool isLockedNow() const { return processor.isStaticParameterLocked (parameterName()); }
    int channelIndex() const { return processor.inputChannelParameter->getIndex(); }

    void setLocked (bool shouldBeLocked)
    {
        locked = shouldBeLocked;
        lookAndFeel.inputLocked = locked ? 1 : 0;
        lookAndFeel.setColour (juce::ComboBox::textColourId, locked ? Palette::orange : Palette::grey);
        repaint();
    }

    void handleChange()
    {
        if (getSelectedId() == lockItemId)
        {
            setSelectedItemIndex (lastChannelIndex, juce::sendNotificationAsync);
            processor.setStaticParameterLocked (parameterName(), !isLockedNow());
            processor.guiNeedsRefresh = true;
            processor.presetStateChanged = true;
            setLocked (isLockedNow());
            return;
        }
        const int index = getSelectedItemIndex();
        if (!juce::isPositiveAndBelow (index, 4))
            return;
        lastChannelIndex = index;
        *processor.inputChannelParameter = index;
    }

    Processor& processor;
    LookAndFeel lookAndFeel;
    int lastChannelIndex = 0;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Input)
};

/** "OFF", "2x", "4x", "8x" under the heading "OVERSAMPLING"; the Top panel
    wires it to its parameter. */
class Oversampling : public juce::ComboBox
{
public:
    Oversampling() : juce::ComboBox (juce::String())
    {
        lookAndFeel.menuKind = LookAndFeel::oversampling;
        setLookAndFeel (&lookAndFeel);
        setBufferedToImage (true);
        addSectionHeading (Choices::oversampling.title);
        addSeparator();
        for (int i = 0; i < Choices::oversampling.labels.size(); ++i)
            addItem (Choices::oversampling.labels[i], i + 1);
    }

    ~Oversampling() override { setLookAndFeel (nullptr); }

private:
    LookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Oversampling)
};

/** The main menu behind the hamburger button. */
template <class Processor, class Editor>
class Preset : public juce::Component
{
public:
    enum ItemId
    {
        savePreset = 1,
        savePresetAs = 2,
        goToPresetFolder = 3,
        resizeToMin = 4,
        resizeToMax = 5,
        setCurrentAsDefault = 6,
        userManual = 7,
        visitWebsite = 8,
        userInterfaceSize = 11
    };

    /** Off in test builds so JUCE's own save dialog can be found under
        Xvfb; the plug-in always asks for the desktop's dialog. */
    static inline bool useNativeChooser = true;

    Preset (Processor& processorToUse, Editor& editorToUse) : processor (processorToUse), editor (editorToUse)
    {
        menuItems = { { savePreset, "Save Preset" },
                      { savePresetAs, "Save Preset As..." },
                      { goToPresetFolder, "Go to Preset Folder..." },
                      { resizeToMin, "Resize to Min" },
                      { resizeToMax, "Resize to Max" },
                      { setCurrentAsDefault, "Set current as default" },
                      { userManual, "User Manual" },
                      { visitWebsite, "Visit " + makerName },
                      { userInterfaceSize, "User Interface Size" } };
        menuButton = std::make_unique<Morvel::Button::Hamburger>();
        addAndMakeVisible (*menuButton);
        menuButton->onClick = [this] { showMenu(); };
    }

    ~Preset() override
    {
        menuItems.clear();
        fileChooser = nullptr;
        saveDialog = nullptr;
        menuButton = nullptr;
    }

    void resized() override { menuButton->setBounds (getLocalBounds()); }

    /** The main menu, in order: save, save as | preset folder | manual |
        web page | the size submenu (min, max | set default) |. */
    juce::PopupMenu buildMenu()
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&lookAndFeel);
        menu.addItem (savePreset, menuItems[savePreset]);
        menu.addItem (savePresetAs, menuItems[savePresetAs]);
        menu.addSeparator();
        menu.addItem (goToPresetFolder, menuItems[goToPresetFolder]);
        menu.addSeparator();
        menu.addItem (userManual, menuItems[userManual]);
        menu.addSeparator();
        menu.addItem (visitWebsite, menuItems[visitWebsite]);
        menu.addSeparator();

        juce::PopupMenu sizes;
        sizes.setLookAndFeel (&lookAndFeel);
        sizes.addItem (resizeToMin, menuItems[resizeToMin]);
        sizes.addItem (resizeToMax, menuItems[resizeToMax]);
        sizes.addSeparator();
        sizes.addItem (setCurrentAsDefault, menuItems[setCurrentAsDefault]);
        menu.addSubMenu (menuItems[userInterfaceSize], sizes);
        menu.addSeparator();
        return menu;
    }

    void showMenu()
    {
        buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (menuButton.get()),
                                   [safe = juce::Component::SafePointer<Preset> (this)] (int result)
                                   {
                                       if (safe != nullptr)
                                           safe->handleMenuResult (result);
                                   });
    }

    void handleMenuResult (int itemId)
    {
        switch (itemId)
        {
        case savePreset:
            askToSavePreset();
            break;
        case savePresetAs:
            chooseFileToSave();
            break;
        case goToPresetFolder:
            if (const auto folder = List::presetFolder(); folder.isDirectory())
                openWithDefaultApplication (folder);
            break;
        case resizeToMin:
            editor.resizeByUser (650);
            break;
        case resizeToMax:
            // As large as the screen it is on takes, up to 1300.
            editor.resizeByUser (editor.largestFittingSide());
            break;
        case setCurrentAsDefault:
            // The editor's own size (a standalone window's title bar is not
            // part of it); the window is square.
            editor.defaultWidth = editor.getWidth();
            editor.defaultHeight = editor.getWidth();
            editor.saveSettings();
            break;
        case userManual:
            if (const auto manual = userManualFile(); manual.existsAsFile())
                openWithDefaultApplication (manual);
            else
                showUserManualNotFoundMessage (this);
            break;
        case visitWebsite:
            openWithDefaultApplication (juce::URL (websiteAddress));
            break;
        default:
            break; // dismissed
        }
    }

    /** "Save Preset": asks before overwriting the current snapshot's preset
        file and writes it only after a click on YES, and only while that is
        still the current preset. A path that names no file in the preset
        folder (a place outside it, a file not there, as the programs'
        first path is until the factory presets are installed) is saved
        through the save dialog instead: there is nothing to overwrite. */
    void askToSavePreset()
    {
        const auto path = List::presetPathOf (processor);
        const auto file = List::resolveStoredPresetPath (List::presetFolder(), path);
        if (file == juce::File() || !file.existsAsFile())
        {
            chooseFileToSave();
            return;
        }
        confirmPresetOverwrite (file.getFileNameWithoutExtension(), this,
                                [safe = juce::Component::SafePointer<Preset> (this), path] (int choice)
                                {
                                    if (safe == nullptr || choice != messageBoxYes)
                                        return;
                                    if (List::presetPathOf (safe->processor) == path)
                                        safe->savePresetTo (path);
                                });
    }

    /** "Save Preset As...": the save dialog in the preset folder: the
        desktop's own where there is one, else the framework's, kept open
        while the window manager hides it. */
    void chooseFileToSave()
    {
        const auto folder = List::presetFolder();
        if (!folder.isDirectory())
            folder.createDirectory();
        const auto patterns = "*." + processor.presetExtension;
        const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                          juce::FileBrowserComponent::warnAboutOverwriting;
        const auto safe = juce::Component::SafePointer<Preset> (this);
        if (useNativeChooser && juce::FileChooser::isPlatformDialogAvailable())
        {
            fileChooser = std::make_unique<juce::FileChooser> ("Save", folder, patterns, true, false, nullptr);
            fileChooser->launchAsync (flags,
                                      [safe] (const juce::FileChooser& chooser)
                                      {
                                          if (safe != nullptr)
                                              safe->saveChosenFile (chooser.getResult());
                                      });
            Morvel::OpenedWindows::opened (*this, [this] { fileChooser = nullptr; });
            return;
        }
        saveDialog = std::make_unique<Morvel::FileDialog> ("Save", folder, patterns, flags);
        saveDialog->launch (
            [safe, dialog = saveDialog.get()] (const juce::File& file)
            {
                if (safe == nullptr)
                    return;
                // Let go once its callback is over, unless a newer one took its place.
                juce::MessageManager::callAsync (
                    [safe, dialog]
                    {
                        if (safe != nullptr && safe->saveDialog.get() == dialog)
                            safe->saveDialog = nullptr;
                    });
                safe->saveChosenFile (file);
            });
        Morvel::OpenedWindows::opened (*this, [this] { saveDialog = nullptr; });
        // Kept as a window too: brought to the front again with the window.
        Morvel::OpenedWindows::opened (*this, saveDialog->getDialogBox());
        Morvel::KeyboardFocus::typeIntoFileName (saveDialog->getDialogBox());
    }

    /** What the save dialog returned. A name typed without the preset
        extension gets it, and when a preset of that full name exists the
        user is asked first (the dialog only warned about the name typed). */
    void saveChosenFile (juce::File file)
    {
        if (file == juce::File() || file.getFileName().isEmpty() || file.isDirectory())
            return;
        if (!file.hasFileExtension (processor.presetExtension))
        {
            file = file.getSiblingFile (file.getFileName() + "." + processor.presetExtension);
            if (file.exists())
            {
                confirmPresetOverwrite (file.getFileNameWithoutExtension(), this,
                                        [safe = juce::Component::SafePointer<Preset> (this), file] (int choice)
                                        {
                                            if (safe != nullptr && choice == messageBoxYes)
                                                safe->savePresetTo (file.getFullPathName());
                                        });
                return;
            }
        }
        savePresetTo (file.getFullPathName());
    }

    /** Writes the current snapshot as a preset file. A relative path lies
        in the preset folder (never the host's working folder); a full path
        is the file itself. When the file cannot be written the user is told
        and nothing else changes: the preset path, the modified mark and the
        list stay as they were. Returns whether the file was written. */
    bool savePresetTo (const juce::String& path)
    {
        const auto folder = List::presetFolder();
        const auto file = isFullPath (path) ? juce::File (path) : resolvePresetPath (folder, path);
        if (file == juce::File() || file == folder || !writePresetFile (file))
        {
            showMessage ("Preset not saved",
                         "Could not write " + (file == juce::File() ? path : file.getFullPathName()) +
                             ".\nPlease check that the folder exists and can be written to.",
                         this, {}, juce::MessageBoxIconType::WarningIcon);
            return false;
        }

        List::setCurrentPresetPath (processor, path);
        processor.presetStateChanged = true;
        editor.presetFileSaved (path);
        return true;
    }

    static juce::File userManualFile() { return userManualsFolder.getChildFile (productFileName + " Manual.pdf"); }

    juce::Button& getMenuButton() noexcept { return *menuButton; }
    const std::map<int, juce::String>& getMenuItems() const noexcept { return menuItems; }

private:
    bool writePresetFile (const juce::File& file)
    {
        if (file.isDirectory() || !file.getParentDirectory().createDirectory())
            return false;
        // Written through a temporary file and moved into place: a failed
        // write leaves the old preset as it was.
        return processor.createPatchXml (true).writeTo (file);
    }

    Processor& processor;
    Editor& editor;
    LookAndFeel lookAndFeel;
    std::unique_ptr<Morvel::Button::Hamburger> menuButton;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<Morvel::FileDialog> saveDialog;
    std::map<int, juce::String> menuItems;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Preset)
};
} // namespace Morvel::Brasmoria::Menu
