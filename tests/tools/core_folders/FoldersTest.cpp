/*
 * Checks that the product's folder globals are derived from the HOME the process started with, and
 * that the settings file is created once and then left alone. Both tests refuse to run unless HOME
 * holds a marker file, because the second one deletes the product's application-data folder.
 */
#include "plugin/ProductGlobals.h"
#include "plugin/Utilities.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::File testHome()
{
    const char* home = std::getenv ("HOME");
    return home != nullptr ? juce::File (juce::CharPointer_UTF8 (home)) : juce::File();
}

// These tests create and delete folders under HOME: never under a real one.
bool runningUnderTestHome()
{
    // The marker must be a file, not a folder; without it, the folder deletions below could hit a
    // real user's data.
    return testHome().getChildFile ("zorbex-test-home").existsAsFile();
}
} // namespace

TEST (ProductFolders, FollowTheHomeTheProcessStartedWith)
{
    ASSERT_TRUE (runningUnderTestHome()) << "run through ctest, which sets HOME";

    const auto documents = testHome().getChildFile ("My Documents");
    EXPECT_EQ (presetsFolder, documents.getChildFile ("Morvel/Presets"));
    EXPECT_EQ (getPresetFolder (false), documents.getChildFile ("Morvel/Presets/BrasmoriaZorbex"));
    EXPECT_EQ (userManualsFolder, juce::File ("/opt/Morvel/User Manuals"));
    EXPECT_EQ (productAppDataFolder, testHome().getChildFile (".config/BrasmoriaZorbex"));
}

TEST (ProductFolders, SettingsFileIsWrittenOnlyWhenMissing)
{
    ASSERT_TRUE (runningUnderTestHome()) << "run through ctest, which sets HOME";
    // A second guard before the deletion: the folder must lie under the test HOME.
    ASSERT_TRUE (productAppDataFolder.isAChildOf (testHome()));
    productAppDataFolder.deleteRecursively();

    juce::ValueTree tree ("morvelPluginProperty");
    tree.setProperty ("defaultWidth", 650, nullptr);
    juce::File file;
    createSettingsFileIfMissing (tree, file);
    EXPECT_EQ (file, productAppDataFolder.getChildFile ("BrasmoriaZorbex.settings"));
    const auto written = juce::parseXML (file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getIntAttribute ("defaultWidth"), 650);

    tree.setProperty ("defaultWidth", 900, nullptr);
    // Calling it again with the width changed to 900 must leave the file untouched, so the stored
    // width stays at 650.
    createSettingsFileIfMissing (tree, file);
    EXPECT_EQ (juce::parseXML (file)->getIntAttribute ("defaultWidth"), 650);

    productAppDataFolder.deleteRecursively();
}
