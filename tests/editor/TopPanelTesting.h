#pragma once

/*  Shared by the Top panel, preset list and snapshot tests: a small stand-in
    for the editor window (the members the panels call), a preset folder of
    the test's own, and helpers for the message boxes the panel shows. */

#include "editor/TopPanel.h"
#include "plugin/PluginProcessor.h"
#include "tests/controls/GuiTesting.h"

#include <gtest/gtest.h>

#include <memory>

struct FakeEditor;
using TopPanel = Morvel::Brasmoria::Panel::Top<BrasmoriaZorbexAudioProcessor, FakeEditor>;
using PresetList = Morvel::List::Preset<BrasmoriaZorbexAudioProcessor, FakeEditor>;

/** What the panels use of the editor window, recording the calls. */
struct FakeEditor : juce::Component
{
    int defaultWidth = 650, defaultHeight = 650;
    int settingsSaves = 0;
    int cabinetRefreshes = 0;
    juce::StringArray savedPresetPaths;
    TopPanel* top = nullptr;

    void saveSettings() { ++settingsSaves; }
    float getUiScale() const { return (float) getWidth() / 650.0f; }
    int largestFittingSide() const { return 1300; }
    void resizeByUser (int side) { setSize (side, side); }
    void refreshCabinetPanel() { ++cabinetRefreshes; }
    void presetFileSaved (const juce::String& path)
    {
        savedPresetPaths.add (path);
        if (top != nullptr)
            top->presetFileSaved (path);
        refreshCabinetPanel();
    }
    void acceptImpulseResponseFile (const juce::String&) {}
    void skipNextImpulseResponseRefresh() {}
    void updateMicPadImage (int, bool, bool) {}
    void setMicPadAVisible (bool) {}
    void setMicPadBVisible (bool) {}
    void applyButtonColours() {}
};

/** A preset folder of the test's own, used by the panels while it lives. */
struct PresetFolder
{
    // Unique per test process: CTest runs the tests side by side.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zorbex-presets-" + juce::Uuid().toString());

    PresetFolder()
    {
        root.createDirectory();
        Morvel::List::presetFolderOverride() = root;
    }

    ~PresetFolder()
    {
        Morvel::List::presetFolderOverride() = juce::File();
        root.setReadOnly (false, true);
        root.deleteRecursively (false);
    }

    /** The file at a path below the folder, taken as written ("~" is a
        folder name here, as the plug-in reads it). */
    juce::File at (const juce::String& relativePath) const { return juce::File (root.getFullPathName() + "/" + relativePath); }

    /** Writes a preset of the processor's current snapshot. */
    juce::File addPreset (BrasmoriaZorbexAudioProcessor& processor, const juce::String& relativePath) const
    {
        auto file = at (relativePath);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (processor.createPatchXml (true).writeTo (file)) << relativePath;
        return file;
    }

    juce::File addText (const juce::String& relativePath, const juce::String& text = "x") const
    {
        auto file = at (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }
};

/** The message boxes (and other modal windows) that are showing. */
inline juce::Array<juce::Component*> modalComponents()
{
    juce::Array<juce::Component*> result;
    auto* manager = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < manager->getNumModalComponents(); ++i)
        result.add (manager->getModalComponent (i));
    return result;
}

inline juce::AlertWindow* frontAlert()
{
    for (auto* component : modalComponents())
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (component))
            return alert;
    return nullptr;
}

/** Closes every modal window as the editor does (result 0) and lets the
    callbacks run; returns the titles of the message boxes that were up. */
inline juce::StringArray dismissAllModals()
{
    juce::StringArray titles;
    for (int attempt = 0; attempt < 10 && juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
         ++attempt)
    {
        for (auto* component : modalComponents())
        {
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (component))
                titles.add (alert->getName());
            component->exitModalState (0);
        }
        GuiTesting::pumpMessages (50);
    }
    GuiTesting::pumpMessages (20);
    return titles;
}

inline juce::String currentPresetPath (BrasmoriaZorbexAudioProcessor& processor)
{
    return Morvel::List::presetPathOf (processor);
}

inline void setCurrentPresetPathForTest (BrasmoriaZorbexAudioProcessor& processor, const juce::String& path)
{
    Morvel::List::setCurrentPresetPath (processor, path);
}

inline juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
