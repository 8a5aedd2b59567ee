/*
 * Tests the settings file that EditorSettings reads and writes, and the factory preset install
 * done by FactoryPresets, each against scratch folders. Reading gives 650 by 650 and a false
 * v100Copied for any file it cannot use: malformed, missing, not a regular file, too large, or
 * carrying a DOCTYPE. Installing copies only missing files from the Ver.1.0.0 set and uses the All
 * set only as a fallback; the copied flag reaches the settings file when the editor is destroyed,
 * after which a new editor copies nothing.
 */
#include "tests/editor/EditorTesting.h"

#include "editor/FactoryPresets.h"
#include "editor/Settings.h"
#include "plugin/PresetSlots.h"

#include <cstdlib>
#include <sys/stat.h>

using EditorTesting::EditorTest;
using EditorTesting::ScratchLocations;

namespace
{
// A fatal assertion here returns from this helper only; the calling test keeps running with the
// failure recorded.
void writeFile (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}

/** A small factory tree: this version's set with a sub-folder, and a
    fallback set. */
void makeFactoryTree (const EditorSettings::Locations& locations, bool withVersionSet, bool withFallbackSet)
{
    // The version set lives under Ver.1.0.0 and the fallback set under All; each file's text is
    // distinct, so a copy can be told from a user's own file by content.
    const auto root = locations.factoryPresetRoot;
    if (withVersionSet)
    {
        writeFile (root.getChildFile ("Ver.1.0.0/Init.mzrp"), "factory init");
        writeFile (root.getChildFile ("Ver.1.0.0/Type A/Brown Hair.mzrp"), "factory brown hair");
        writeFile (root.getChildFile ("Ver.1.0.0/Type B/Lead.mzrp"), "factory lead");
    }
    if (withFallbackSet)
        writeFile (root.getChildFile ("All/Old.mzrp"), "fallback");
}
} // namespace

TEST (EditorSettings, ParseTable)
{
    struct Case
    {
        const char* text;
        int width, height;
        bool copied;
    };
    // The root tag is not checked, a missing height stays 650, v100Copied is true for "true",
    // "yes" and " True" but false for "no" and "0", and truncated, empty, non-XML and DOCTYPE
    // documents give the defaults even when the flag inside is valid.
    const Case cases[] = {
        { R"(<morvelPluginProperty><PluginProperties defaultWidth="800" defaultHeight="900"/>)"
          R"(<PresetProperties v100Copied="true"/></morvelPluginProperty>)",
          800, 900, true },
        { R"(<morvelPluginProperty><PluginProperties defaultWidth="800"/></morvelPluginProperty>)", 800, 650, false },
        { R"(<anotherRoot><PluginProperties defaultWidth="700" defaultHeight="710"/></anotherRoot>)", 700, 710, false },
        { R"(<r><PresetProperties v100Copied="yes"/></r>)", 650, 650, true },
        { R"(<r><PresetProperties v100Copied="no"/></r>)", 650, 650, false },
        { R"(<r><PresetProperties v100Copied="0"/></r>)", 650, 650, false },
        { R"(<r><PresetProperties v100Copied=" True"/></r>)", 650, 650, true },
        { "<morvelPluginProperty><PluginProperties defaultWidth=", 650, 650, false },
        { "not xml at all", 650, 650, false },
        { "", 650, 650, false },
        { R"(<!DOCTYPE r [<!ENTITY e "x">]><r><PresetProperties v100Copied="true"/></r>)", 650, 650, false },
    };
    EditorTesting::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("BrasmoriaZorbex.setting");
    for (const auto& c : cases)
    {
        // Each case overwrites the same file, and SCOPED_TRACE names the case's text in any
        // failure.
        SCOPED_TRACE (c.text);
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto values = EditorSettings::read (file);
        EXPECT_EQ (values.defaultWidth, c.width);
        EXPECT_EQ (values.defaultHeight, c.height);
        EXPECT_EQ (values.v100Copied, c.copied);
    }
}

TEST (EditorSettings, WhatIsNotASmallRegularFileReadsAsDefaults)
{
    EditorTesting::ScratchFolder scratch;
    const auto expectDefaults = [] (const juce::File& file)
    {
        const auto values = EditorSettings::read (file);
        EXPECT_EQ (values.defaultWidth, 650);
        EXPECT_EQ (values.defaultHeight, 650);
        EXPECT_FALSE (values.v100Copied);
    };

    const auto missing = scratch.folder.getChildFile ("missing.setting");
    expectDefaults (missing);

    const auto folder = scratch.folder.getChildFile ("folder.setting");
    ASSERT_TRUE (folder.createDirectory());
    // A folder with the settings file's name is not read either.
    expectDefaults (folder);

    // A FIFO would block a reader that opened it.
    const auto fifo = scratch.folder.getChildFile ("fifo.setting");
    // mkfifo is POSIX, so this test needs a POSIX system; 0600 gives the owner read and write.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    expectDefaults (fifo);

    const auto huge = scratch.folder.getChildFile ("huge.setting");
    // maxFileBytes spaces after a valid document put the file past the limit by the document's
    // length, so even valid content is refused.
    const juce::String padding = juce::String::repeatedString (" ", static_cast<int> (EditorSettings::maxFileBytes));
    ASSERT_TRUE (huge.replaceWithText (R"(<r><PresetProperties v100Copied="true"/></r>)" + padding));
    expectDefaults (huge);
}

TEST (EditorSettings, WritesTheDocumentAndReplacesTheOldFileWhole)
{
    EditorTesting::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("Morvel/Settings/BrasmoriaZorbex.setting");
    // The Morvel/Settings folders do not exist in the fresh scratch folder, so write must create
    // them; the braces give width, height and the copied flag in that order.
    ASSERT_TRUE (EditorSettings::write (file, { 975, 975, true }));
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "morvelPluginProperty");
    ASSERT_NE (xml->getChildByName ("PluginProperties"), nullptr);
    EXPECT_EQ (xml->getChildByName ("PluginProperties")->getStringAttribute ("defaultWidth"), "975");
    EXPECT_EQ (xml->getChildByName ("PresetProperties")->getStringAttribute ("v100Copied"), "true");
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));

    // A second write with other values must replace the first completely.
    ASSERT_TRUE (EditorSettings::write (file, { 700, 700, false }));
    const auto values = EditorSettings::read (file);
    EXPECT_EQ (values.defaultWidth, 700);
    EXPECT_FALSE (values.v100Copied);
    // Nothing is left beside it.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A folder in the file's place is not replaced.
    const auto blocked = scratch.folder.getChildFile ("blocked.setting");
    ASSERT_TRUE (blocked.createDirectory());
    // write reports failure and leaves the folder in place.
    EXPECT_FALSE (EditorSettings::write (blocked, {}));
    EXPECT_TRUE (blocked.isDirectory());
}

TEST (FactoryPresets, FirstRunCopiesTheSetKeepsUserFilesAndIsRecordedWhenTheEditorCloses)
{
    ScratchLocations scratch;
    makeFactoryTree (scratch.locations, true, true);
    // The user already has a Brown Hair of their own, which the copy must not overwrite.
    writeFile (scratch.locations.userPresetFolder.getChildFile ("Type A/Brown Hair.mzrp"), "my own brown hair");

    {
        // The processor and editor live in this block so the editor is destroyed before the
        // settings file is read again below.
        BrasmoriaZorbexPlugin processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto& window = dynamic_cast<BrasmoriaZorbexAudioProcessorEditor&> (*editor);
        EXPECT_TRUE (window.haveFactoryPresetsBeenCopied());
        const auto user = scratch.locations.userPresetFolder;
        EXPECT_EQ (user.getChildFile ("Init.mzrp").loadFileAsString(), "factory init");
        EXPECT_EQ (user.getChildFile ("Type B/Lead.mzrp").loadFileAsString(), "factory lead");
        EXPECT_EQ (user.getChildFile ("Type A/Brown Hair.mzrp").loadFileAsString(), "my own brown hair");
        EXPECT_FALSE (user.getChildFile ("Old.mzrp").exists()); // the fallback set is not needed
        // Recorded only when the editor closes.
        EXPECT_FALSE (EditorSettings::read (scratch.locations.settingsFile).v100Copied);
    }
    // Leaving the block destroyed the editor, which saved v100Copied.
    EXPECT_TRUE (EditorSettings::read (scratch.locations.settingsFile).v100Copied);

    // Once recorded, a later editor copies nothing, even what the user deleted.
    scratch.locations.userPresetFolder.getChildFile ("Init.mzrp").deleteFile();
    {
        BrasmoriaZorbexPlugin processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    }
    EXPECT_FALSE (scratch.locations.userPresetFolder.getChildFile ("Init.mzrp").exists());
}

TEST (FactoryPresets, FallbackTable)
{
    struct Case
    {
        const char* what;
        bool versionSet, fallbackSet, userFolderExists, failPartWay;
        bool expectCopied, expectFallbackCopied;
    };
    // install reports true only when this version's set is copied in full; the All set is copied
    // only when there is no version set and no user folder yet.
    const Case cases[] = {
        { "only the fallback set, no user folder", false, true, false, false, false, true },
        { "only the fallback set, a user folder", false, true, true, false, false, false },
        { "no sets at all", false, false, false, false, false, false },
        { "both sets", true, true, false, false, true, false },
        { "this version's copy fails part-way", true, true, false, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchLocations scratch;
        makeFactoryTree (scratch.locations, c.versionSet, c.fallbackSet);
        const auto user = scratch.locations.userPresetFolder;
        if (c.userFolderExists)
        {
            ASSERT_TRUE (user.createDirectory());
        }
        if (c.failPartWay)
        {
            // A file where a sub-folder must go: that folder's presets
            // cannot be copied, the rest can.
            writeFile (user.getChildFile ("Type B"), "in the way");
        }

        // The first argument forces a copy and the second marks the set as already installed, as
        // the last two calls show; both are false here.
        const bool copied = FactoryPresets::install (false, false, scratch.locations);
        EXPECT_EQ (copied, c.expectCopied);
        EXPECT_EQ (user.getChildFile ("Old.mzrp").existsAsFile(), c.expectFallbackCopied);
        if (c.failPartWay)
        {
            EXPECT_TRUE (user.getChildFile ("Init.mzrp").existsAsFile()); // copied so far stays
            EXPECT_EQ (user.getChildFile ("Type B").loadFileAsString(), "in the way");
        }
    }

    // Already installed: nothing happens unless forced.
    ScratchLocations scratch;
    makeFactoryTree (scratch.locations, true, false);
    // Marked installed and not forced, install returns true without creating the user folder;
    // forced, it copies the set.
    EXPECT_TRUE (FactoryPresets::install (false, true, scratch.locations));
    EXPECT_FALSE (scratch.locations.userPresetFolder.exists());
    EXPECT_TRUE (FactoryPresets::install (true, true, scratch.locations));
    EXPECT_TRUE (scratch.locations.userPresetFolder.getChildFile ("Init.mzrp").existsAsFile());
}

TEST (FactoryPresets, CopyDoesNotFollowFolderLinks)
{
    EditorTesting::ScratchFolder scratch;
    const auto from = scratch.folder.getChildFile ("from");
    writeFile (from.getChildFile ("a/one.mzrp"), "one");
    // a/loop points back at a: followed, the copy would never end.
    ASSERT_TRUE (from.getChildFile ("a").createSymbolicLink (from.getChildFile ("a/loop"), true));
    const auto to = scratch.folder.getChildFile ("to");
    // The copy succeeds and takes a/one.mzrp, while the link is not copied.
    EXPECT_TRUE (FactoryPresets::copyMissingFiles (from, to));
    EXPECT_EQ (to.getChildFile ("a/one.mzrp").loadFileAsString(), "one");
    EXPECT_FALSE (to.getChildFile ("a/loop").exists());
}

TEST (FactoryPresets, NamesAreCopiedLiterallyIntoTheUserFolderOnly)
{
    // Names that juce::File would read as a path rather than a name: "~" is
    // the home folder, "~name" a user's home or, when no such user exists, a
    // name in the working folder. Each must land in the user's preset folder
    // under its own name, or not at all; nothing goes anywhere else.
    EditorTesting::ScratchFolder scratch;
    const auto home = scratch.folder.getChildFile ("home");
    const auto cwd = scratch.folder.getChildFile ("cwd");
    ASSERT_TRUE (home.createDirectory());
    ASSERT_TRUE (cwd.createDirectory());
    // HOME and the working folder are saved and then pointed into the scratch folder, so a name
    // resolved as "~" or as a relative path would land where the last two checks look.
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto oldCwd = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (cwd.setAsCurrentWorkingDirectory());
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // A path of literal names, one per folder level.
    const auto literally = [] (juce::File file, const juce::String& path)
    {
        for (const auto& name : juce::StringArray::fromTokens (path, "/", {}))
            file = childFileNamed (file, name);
        return file;
    };
    const auto from = scratch.folder.getChildFile ("factory");
    const auto to = scratch.folder.getChildFile ("user");
    // Three names beginning with "~": a folder named "~" alone, a file, and a folder holding a
    // file.
    const char* const paths[] = { "~/Inside.mzrp", "~zorbex-no-such-user.mzrp", "~zorbex-no-such-user/Deep.mzrp" };
    for (const auto* path : paths)
        writeFile (literally (from, path), path);
    const bool copied = FactoryPresets::copyMissingFiles (from, to);

    // Both are restored right after the copy, before any check, so later tests see the original
    // HOME and working folder.
    oldCwd.setAsCurrentWorkingDirectory();
    setenv ("HOME", oldHome.toRawUTF8(), 1);

    EXPECT_TRUE (copied);
    for (const auto* path : paths)
        EXPECT_EQ (literally (to, path).loadFileAsString(), juce::String (path));
    // Empty home and working folders show that no file was written through "~" or a relative name.
    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (cwd.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (EditorTest, CreatePresetFolderMakesTheUserFolder)
{
    EXPECT_FALSE (scratch.locations.userPresetFolder.exists());
    // createPresetFolder is called on the class, with no editor, and must make the folder that the
    // fixture's locations name.
    BrasmoriaZorbexAudioProcessorEditor::createPresetFolder();
    EXPECT_TRUE (scratch.locations.userPresetFolder.isDirectory());
}
