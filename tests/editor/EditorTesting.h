#pragma once

/*  Shared by the editor's tests: scratch folders for the editor's files, a
    plug-in (processor with its window) and its editor. */

#include "editor/EditorFactory.h"
#include "editor/PluginEditor.h"
#include "editor/Settings.h"
#include "tests/controls/GuiTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace EditorTesting
{
/** A folder of its own under the system's temporary folder, removed with
    everything in it at the end. */
struct ScratchFolder
{
    // Unique per process: CTest runs the tests side by side.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("zorbex-editor-test-" + juce::Uuid().toString());

    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
};

/** Points every editor at Documents/... and common/... inside a scratch
    folder while it lives. */
struct ScratchLocations
{
    ScratchFolder scratch;
    juce::File documents = scratch.folder.getChildFile ("Documents");
    juce::File commonData = scratch.folder.getChildFile ("common");
    EditorSettings::Locations locations = EditorSettings::Locations::under (documents, commonData);

    ScratchLocations() { EditorSettings::overrideLocations (locations); }
    ~ScratchLocations() { EditorSettings::overrideLocations (std::nullopt); }
};

/** Lets the editor's refresh ticks run until both microphone pads show
    their strips, which the pictures' store decodes on its own threads
    (slowly under the sanitizers); false after a minute. An editor that is
    not on the screen is first prepared as its first showing would. */
inline bool waitForPadPictures (BrasmoriaZorbexAudioProcessorEditor& editor)
{
    editor.prepareForScreen();
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    while (!(editor.isMicPadPictureShown (true) && editor.isMicPadPictureShown (false)))
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        GuiTesting::pumpMessages (20);
        editor.runRefreshTick();
    }
    return true;
}

/** A plug-in as the formats create it, and its window. */
class EditorTest : public ::testing::Test
{
protected:
    ScratchLocations scratch;
    std::unique_ptr<BrasmoriaZorbexPlugin> processor = std::make_unique<BrasmoriaZorbexPlugin>();
    std::unique_ptr<juce::AudioProcessorEditor> ownedEditor;

    BrasmoriaZorbexAudioProcessorEditor& openEditor()
    {
        ownedEditor.reset (processor->createEditorIfNeeded());
        auto* editor = dynamic_cast<BrasmoriaZorbexAudioProcessorEditor*> (ownedEditor.get());
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    void closeEditor() { ownedEditor.reset(); }

    void TearDown() override
    {
        closeEditor();
        GuiTesting::pumpMessages (20);
    }
};

/** JUCE's own file chooser when one is on the screen. */
inline juce::FileChooserDialogBox* chooserOnScreen()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            if (box->isVisible())
                return box;
    return nullptr;
}

/** Notes a press on a component (or one of its children) while it lives. */
struct PressWatch : juce::MouseListener
{
    juce::Component& component;
    bool pressed = false;

    explicit PressWatch (juce::Component& c) : component (c) { component.addMouseListener (this, true); }
    ~PressWatch() override { component.removeMouseListener (this); }
    void mouseDown (const juce::MouseEvent&) override { pressed = true; }
};

/** Dispatches messages until `done` holds; false after `milliseconds`. */
inline bool waitFor (const std::function<bool()>& done, int milliseconds = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        GuiTesting::pumpMessages (20);
        juce::Thread::sleep (5);
    }
    return true;
}
} // namespace EditorTesting
