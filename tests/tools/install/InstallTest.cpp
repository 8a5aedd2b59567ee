// The installation as `cmake --install` stages it (Install.cmake): the VST3
// bundle where Linux hosts look for it, and the factory presets where the
// window's first-run copy finds them, so that a window opened after the
// installation lists them and shows a preset's name.

#include "editor/EditorFactory.h"
#include "editor/PluginEditor.h"
#include "editor/PresetList.h"
#include "editor/Settings.h"
#include "editor/TopPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace
{
const juce::File stage (ZORBEX_INSTALL_STAGE);

/** Where a file installed at `installed` (an absolute path) lies in the stage. */
juce::File staged (const juce::String& installed)
{
    return stage.getChildFile (installed.trimCharactersAtStart ("/"));
}
} // namespace

TEST (Install, PutsTheVst3BundleWhereLinuxHostsLookForIt)
{
    const juce::String prefix (ZORBEX_INSTALL_PREFIX);
    const auto bundle = staged (prefix + "/lib/vst3/Brasmoria Zorbex.vst3");
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    juce::Array<juce::File> libraries;
    for (const auto& entry : juce::RangedDirectoryIterator (bundle.getChildFile ("Contents"), true, "*.so"))
        libraries.add (entry.getFile());
    ASSERT_EQ (libraries.size(), 1);
    EXPECT_EQ (libraries[0].getFileName(), "Brasmoria Zorbex.so");
    EXPECT_TRUE (libraries[0].getParentDirectory().getFileName().endsWith ("-linux"));
    EXPECT_GT (libraries[0].getSize(), 0);

    // With the default prefix that is /usr/local/lib/vst3, one of the
    // folders every Linux VST3 host searches (with /usr/lib/vst3 and ~/.vst3).
    if (prefix == "/usr/local" || prefix == "/usr")
    {
        const juce::StringArray hostFolders{ "/usr/lib/vst3", "/usr/local/lib/vst3" };
        EXPECT_TRUE (hostFolders.contains (prefix + "/lib/vst3"));
    }
}

TEST (Install, EveryUserCanReadWhatIsInstalled)
{
    // Installed by root (through sudo) for every user of the machine: each
    // folder can be entered and listed, each file read, by anyone, whatever
    // the installer's umask (Install.cmake installs with 077).
    ASSERT_TRUE (stage.isDirectory());
    int checked = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (stage, true, "*", juce::File::findFilesAndDirectories))
    {
        struct stat info = {};
        const auto path = entry.getFile().getFullPathName();
        ASSERT_EQ (lstat (path.toRawUTF8(), &info), 0) << path;
        const auto wanted = S_ISDIR (info.st_mode) ? (S_IROTH | S_IXOTH) : S_IROTH;
        EXPECT_EQ (info.st_mode & wanted, wanted) << path << std::oct << " mode " << (info.st_mode & 07777);
        ++checked;
    }
    EXPECT_GT (checked, 0);
}

TEST (Install, TheWindowFindsTheFactoryPresetsAtItsFirstOpening)
{
    // The folder the window reads (the system's common data folder, /opt
    // on Linux) is where the installation put the presets.
    const auto standard = EditorSettings::Locations::standard();
    const auto installedRoot = staged (standard.factoryPresetRoot.getFullPathName());
    ASSERT_TRUE (installedRoot.getChildFile ("Ver.1.0.0").isDirectory()) << installedRoot.getFullPathName();
    ASSERT_TRUE (installedRoot.getChildFile ("All").isDirectory());
    const auto commonData = staged (juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                                        .getFullPathName());

    // A new user: no preset folder, no settings file yet.
    const auto documents = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("zorbex-install-test-" + juce::Uuid().toString());
    const auto locations = EditorSettings::Locations::under (documents, commonData);
    EditorSettings::overrideLocations (locations);
    Morvel::List::presetFolderOverride() = locations.userPresetFolder;

    {
        BrasmoriaZorbexPlugin processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* window = dynamic_cast<BrasmoriaZorbexAudioProcessorEditor*> (editor.get());
        ASSERT_NE (window, nullptr);
        window->runRefreshTick();

        EXPECT_TRUE (window->haveFactoryPresetsBeenCopied());
        using Top = Morvel::Brasmoria::Panel::Top<BrasmoriaZorbexAudioProcessor, BrasmoriaZorbexAudioProcessorEditor>;
        Top* top = nullptr;
        for (auto* child : window->getChildren())
            if (auto* panel = dynamic_cast<Top*> (child))
                top = panel;
        ASSERT_NE (top, nullptr);
        auto& list = top->getPresetList();
        list.refresh();
        int installed = 0;
        for (const auto& entry :
             juce::RangedDirectoryIterator (installedRoot.getChildFile ("Ver.1.0.0"), true, "*.mzrp"))
            installed += entry.isDirectory() ? 0 : 1;
        EXPECT_GT (installed, 0);
        EXPECT_EQ (list.getFiles().size(), installed);
        // The processor starts on "Type A\Brown Hair.mzrp": the box names it.
        EXPECT_EQ (list.getComboBox().getText(), "Brown Hair");
    }

    Morvel::List::presetFolderOverride() = juce::File();
    EditorSettings::overrideLocations (std::nullopt);
    documents.deleteRecursively();
}
