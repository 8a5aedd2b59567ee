/*
 * Tests PresetList, a combo box over the preset folder tree with Prev and Next buttons, built
 * against a PresetFolder fixture, a processor and a FakeEditor. Each test fills the folder before
 * calling makeList, because the list reads the folder when it is built and later changes need
 * refresh. The tests cover item order and ids, how indexOfPreset maps stored paths to indices with
 * Init as the fallback, stepping at the ends, the modified mark, and loads whose failures or
 * warnings show up as modal dialogs.
 */
#include "tests/editor/TopPanelTesting.h"
#include "tests/plugin/ProcessorTesting.h"

namespace
{
class PresetListTest : public ::testing::Test
{
protected:
    PresetFolder presets;
    BrasmoriaZorbexAudioProcessor processor;
    FakeEditor editor;

    // Builds a list over whatever the folder holds at this moment; the 256 by 30 size gives the
    // component non-empty bounds.
    std::unique_ptr<PresetList> makeList()
    {
        auto list = std::make_unique<PresetList> (processor, editor);
        list->setSize (256, 30);
        return list;
    }

    /** Init, the "Type A" trio and a few things that are not presets. */
    void addFixturePresets()
    {
        // Only Init, the three Type A presets, Solo, x.y and Old get listed; .Hidden.mzrp and
        // readme.txt show that hidden files and other extensions are left out, and a.b, x.y and
        // ~Archive check that dots and tildes stay part of a name.
        presets.addPreset (processor, "Init.mzrp");
        presets.addPreset (processor, "Type A/Brown Hair.mzrp");
        presets.addPreset (processor, "Type A/Clean 10.mzrp");
        presets.addPreset (processor, "Type A/Clean 9.mzrp");
        presets.addPreset (processor, "Type A/.Hidden.mzrp");
        presets.addText ("Type A/readme.txt");
        presets.addPreset (processor, "a.b/Solo.mzrp");
        presets.addPreset (processor, "x.y.mzrp");
        presets.addPreset (processor, "~Archive/Old.mzrp");
    }

    // Dismisses any dialog a load left open, so one test's modal never reaches the next.
    void TearDown() override { dismissAllModals(); }
};

// Gives each item as "id text", for example "4 Clean 9", so one joined string checks both the
// order and the ids, which count up from 1 in list order.
juce::StringArray itemTexts (juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));
    return texts;
}
} // namespace

TEST_F (PresetListTest, ListsTheFolderTreeInMenuOrder)
{
    addFixturePresets();
    auto list = makeList();

    auto& box = list->getComboBox();
    // Folders come before top-level presets, and Clean 9 comes before Clean 10, so numbers in
    // names sort by value rather than character by character.
    EXPECT_EQ (itemTexts (box).joinIntoString ("|"),
               "1 Old|2 Solo|3 Brown Hair|4 Clean 9|5 Clean 10|6 Init|7 x.y");

    // The sub-menus carry the folder names, dots, tildes and all, before the folder's own presets.
    juce::StringArray top;
    // The iterator walks the root menu only, so each folder appears once, bracketed, instead of
    // its presets.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        top.add (it.getItem().subMenu != nullptr ? "[" + it.getItem().text + "]" : it.getItem().text);
    EXPECT_EQ (top.joinIntoString ("|"), "[~Archive]|[a.b]|[Type A]|Init|x.y");

    // The programs start on "Type A\Brown Hair.mzrp": selected at the first build.
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    EXPECT_EQ (box.getText(), "Brown Hair");
}

TEST_F (PresetListTest, IndexOfPresetResolvesStoredPathsInsideThePresetFolderOnly)
{
    addFixturePresets();
    auto list = makeList();
    const auto root = presets.root;

    struct Case
    {
        juce::String path;
        int expected;
    };
    // Each case pairs a stored path with the zero-based index it should resolve to: 3 is Clean 9,
    // 4 Clean 10, 6 x.y, 0 Old, and 5, Init's index, is the fallback for anything outside the
    // folder or not listed.
    const Case cases[] = {
        { "Type A\\Clean 9.mzrp", 3 },                                      // written on Windows
        { "Type A/Clean 10.mzrp", 4 },                                      // written here
        { root.getChildFile ("x.y.mzrp").getFullPathName(), 6 },            // a full path in the folder
        { root.getFullPathName() + "/Type A/../x.y.mzrp", 6 },              // ".." that stays inside
        { root.getFullPathName() + "/../x.y.mzrp", 5 },                     // ".." that leaves: Init
        { "Type A\\..\\x.y.mzrp", 5 },                                      // likewise
        { "C:\\Users\\Someone\\Documents\\x.y.mzrp", 5 },                   // another system's full path
        { "/etc/x.y.mzrp", 5 },                                             // outside the folder
        { "Unknown.mzrp", 5 },                                              // unknown: Init
        { "", 5 },
        { "~Archive\\Old.mzrp", 0 },                                        // "~" starts a folder's name
        { root.getFullPathName() + "/~Archive/Old.mzrp", 0 },               // as the list stores it
        { "~/Old.mzrp", 5 },                                                // no home folder: not listed
        { "~user/Old.mzrp", 5 },
        { "Type A/~/Old.mzrp", 5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (list->indexOfPreset (c.path), c.expected) << c.path;

    // A relative path never resolves against the process's working folder.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The working folder is process-wide; only EXPECT runs before it is restored, so a failing
    // check cannot leave it changed.
    root.getChildFile ("Type A").setAsCurrentWorkingDirectory();
    EXPECT_EQ (list->indexOfPreset ("Clean 9.mzrp"), 5);
    previous.setAsCurrentWorkingDirectory();

    // Without Init nothing is found.
    root.getChildFile ("Init.mzrp").deleteFile();
    // refresh rescans the folder, so the list loses Init and with it the fallback index.
    list->refresh();
    EXPECT_EQ (list->indexOfPreset ("Unknown.mzrp"), -1);
    EXPECT_EQ (list->indexOfPreset ("Type A\\Clean 9.mzrp"), 3);
    // With no Init to fall back on, showPresetName leaves the box text empty rather than naming
    // another preset.
    list->showPresetName ("Unknown.mzrp");
    EXPECT_EQ (list->getComboBox().getText(), "");
}

TEST_F (PresetListTest, PrevAndNextStopAtTheEnds)
{
    presets.addPreset (processor, "A.mzrp");
    presets.addPreset (processor, "B.mzrp");
    presets.addPreset (processor, "C.mzrp");
    // The current path starts as a bare relative name that still resolves to A at index 0, so Prev
    // starts disabled.
    setCurrentPresetPathForTest (processor, "A.mzrp");
    auto list = makeList();
    // Button 0 is Prev and button 1 is Next.
    auto& prev = list->getButton (0);
    auto& next = list->getButton (1);

    EXPECT_FALSE (prev.isEnabled());
    EXPECT_TRUE (next.isEnabled());

    // Next twice: B, then C (loaded, path now full), then Next is off.
    for (const char* expected : { "B", "C" })
    {
        next.triggerClick();
        // Messages are pumped so that anything the click posts runs before the checks.
        GuiTesting::pumpMessages (100);
        EXPECT_EQ (list->getComboBox().getText(), expected);
        // After a load the stored path is the full path inside the folder, not the bare name it
        // started as.
        EXPECT_EQ (currentPresetPath (processor), presets.root.getChildFile (juce::String (expected) + ".mzrp").getFullPathName());
    }
    EXPECT_TRUE (prev.isEnabled());
    EXPECT_FALSE (next.isEnabled());

    // A click past the end (a host could enable it) changes nothing.
    next.setEnabled (true);
    next.triggerClick();
    GuiTesting::pumpMessages (100);
    EXPECT_EQ (list->getComboBox().getText(), "C");

    prev.triggerClick();
    GuiTesting::pumpMessages (100);
    EXPECT_EQ (list->getComboBox().getText(), "B");
}

TEST_F (PresetListTest, AnEmptyOrMissingFolderGivesAnEmptyListThatNothingCanStepThrough)
{
    for (bool folderExists : { true, false })
    {
        if (!folderExists)
            presets.root.deleteRecursively();
        auto list = makeList();
        EXPECT_EQ (list->getComboBox().getNumItems(), 0);
        EXPECT_TRUE (list->getButton (0).isEnabled());
        EXPECT_FALSE (list->getButton (1).isEnabled());

        // Counting cabinet refreshes before the click shows whether any load reached the editor.
        const int refreshes = editor.cabinetRefreshes;
        list->getButton (0).triggerClick();
        GuiTesting::pumpMessages (100);
        EXPECT_EQ (currentPresetPath (processor), initialPresetPath);
        EXPECT_EQ (list->getComboBox().getText(), "");
        EXPECT_EQ (editor.cabinetRefreshes, refreshes);
    }
}

TEST_F (PresetListTest, ModifiedMarkFollowsTheDifferenceToTheFile)
{
    presets.addPreset (processor, "Type A/Brown Hair.mzrp");
    auto list = makeList();
    auto& box = list->getComboBox();
    EXPECT_EQ (box.getText(), "Brown Hair");

    auto* gain = processor.ampGainParameter;
    // stored is the gain that addPreset wrote into the file.
    const float stored = gain->get();

    // A value that differs from the file's adds a trailing "*" to both the box text and the item
    // itself.
    gain->setValueNotifyingHost (0.8f);
    list->updateModifiedMark();
    EXPECT_EQ (box.getText(), "Brown Hair*");
    EXPECT_EQ (box.getItemText (0), "Brown Hair*");

    // Back within the file's five decimals: no longer modified.
    gain->setValueNotifyingHost (stored + 0.000004f);
    list->updateModifiedMark();
    EXPECT_EQ (box.getText(), "Brown Hair");
    EXPECT_EQ (box.getItemText (0), "Brown Hair");

    // With the input channel locked, a channel change is not a modification.
    processor.setStaticParameterLocked ("inputChannel", true);
    setHostValue (processor, ParameterIndex::inputChannel, 3.0f);
    list->updateModifiedMark();
    EXPECT_EQ (box.getText(), "Brown Hair");

    // Unlocking brings the channel back into the comparison, so the mark returns without any value
    // changing.
    processor.setStaticParameterLocked ("inputChannel", false);
    list->updateModifiedMark();
    EXPECT_EQ (box.getText(), "Brown Hair*");
}

TEST_F (PresetListTest, PickingAPresetLoadsItAndAForeignFileKeepsTheCurrentPreset)
{
    // Two presets with gains 0.25 and 0.75, a well-formed patch whose productId differs, and a
    // file that is not XML.
    setHostValue (processor, ParameterIndex::ampGain, 0.25f);
    presets.addPreset (processor, "Gain 25.mzrp");
    setHostValue (processor, ParameterIndex::ampGain, 0.75f);
    presets.addPreset (processor, "Gain 75.mzrp");
    presets.addText ("Other Product.mzrp",
                     "<?xml version=\"1.0\"?><morvelPatch version=\"1.0\"><DeviceName>Other</DeviceName>"
                     "<Properties productId=\"com.example.other\" deviceVersion=\"1.0\" presetVersion=\"1.0\"/>"
                     "</morvelPatch>");
    presets.addText ("Not XML.mzrp", "just some words");
    auto list = makeList();
    auto& box = list->getComboBox();
    // ASSERT stops the test here because the indices below depend on this order: 2 is Not XML and
    // 3 is Other Product.
    ASSERT_EQ (itemTexts (box).joinIntoString ("|"), "1 Gain 25|2 Gain 75|3 Not XML|4 Other Product");

    // sendNotificationSync runs the selection's load within this call, so the checks follow
    // without pumping messages.
    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.ampGainParameter->get(), 0.25f);
    const auto loaded = presets.root.getChildFile ("Gain 25.mzrp").getFullPathName();
    EXPECT_EQ (currentPresetPath (processor), loaded);
    EXPECT_TRUE (dismissAllModals().isEmpty());

    for (int index : { 2, 3 })
    {
        const int refreshes = editor.cabinetRefreshes;
        box.setSelectedItemIndex (index, juce::sendNotificationSync);
        // A rejected file leaves the path, the gain and the box on Gain 25, refreshes the cabinet
        // once and opens one dialog titled with the file's name.
        EXPECT_EQ (currentPresetPath (processor), loaded) << index;
        EXPECT_FLOAT_EQ (processor.ampGainParameter->get(), 0.25f);
        EXPECT_EQ (box.getText(), "Gain 25");
        EXPECT_EQ (editor.cabinetRefreshes, refreshes + 1);
        const auto titles = dismissAllModals();
        EXPECT_EQ (titles.joinIntoString ("|"), box.getItemText (index) + ".mzrp") << "the user is told";
    }
}

TEST_F (PresetListTest, APresetFromANewerVersionIsAppliedWithAWarning)
{
    setHostValue (processor, ParameterIndex::ampMaster, 0.3f);
    // Saves the current state with ampMaster at 0.3, then sets the third attribute of Properties
    // to 9.0 so the file claims a newer version.
    auto xml = processor.createPatchXml (true);
    if (auto* properties = xml.getChildByName ("Properties"))
        properties->setAttribute (properties->getAttributeName (2), "9.0");
    const auto file = presets.root.getChildFile ("Future.mzrp");
    ASSERT_TRUE (xml.writeTo (file));
    setHostValue (processor, ParameterIndex::ampMaster, 0.9f);

    auto list = makeList();
    list->getComboBox().setSelectedItemIndex (0, juce::sendNotificationSync);
    // The 1e-5 tolerance allows for the five decimals the file keeps.
    EXPECT_NEAR (processor.ampMasterParameter->get(), 0.3f, 1.0e-5f);
    EXPECT_EQ (currentPresetPath (processor), file.getFullPathName());
    // The values and the path are applied anyway, and one warning titled with the file name is
    // shown.
    EXPECT_EQ (dismissAllModals().joinIntoString ("|"), "Future.mzrp");
}
