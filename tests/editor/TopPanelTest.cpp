/*
 * Tests the top panel against a real processor and the FakeEditor: where its children sit, the
 * input menu's lock, the oversampling bar's colour, the main menu's items and size commands,
 * saving presets, and how refresh copies processor state into the controls and how the controls
 * write it back. The fixture creates the panel in makeTop and, in TearDown, closes any message
 * boxes before it destroys the panel. Popup menus are compared as text built by describeMenu. Bar
 * and padlock colours are read from pixels and from item images.
 */
#include "tests/editor/TopPanelTesting.h"
#include "tests/plugin/ProcessorTesting.h"

#include <unistd.h>
#include <vector>

namespace
{
class TopPanelTest : public ::testing::Test
{
protected:
    PresetFolder presets;
    // Declared after presets and before top. Members are destroyed in reverse order, so the panel
    // goes before the processor it refers to, and the preset folder override outlives both.
    BrasmoriaZorbexAudioProcessor processor;
    FakeEditor editor;
    std::unique_ptr<TopPanel> top;

    void makeTop()
    {
        // Sized before the panel is built, so getUiScale reads 650 / 650 = 1.0 rather than 0 from
        // the panel's first moment.
        editor.setSize (650, 650);
        top = std::make_unique<TopPanel> (processor, editor);
        editor.top = top.get();
        editor.addAndMakeVisible (*top);
        top->setBounds (0, 0, 650, 30);
    }

    // Message boxes are closed while the panel still exists, so their callbacks can run.
    // editor.top is then cleared before the panel goes, so FakeEditor::presetFileSaved never
    // reaches a destroyed panel.
    void TearDown() override
    {
        dismissAllModals();
        editor.top = nullptr;
        top = nullptr;
    }
};

/** One line per entry: "3 Text", "--", "# heading", "[Submenu]" with its entries indented. */
void describeMenu (const juce::PopupMenu& menu, juce::StringArray& lines, int depth = 0)
{
    // Two spaces per depth level. A plain item reads as id, text, then " (off)" when disabled and
    // " (ticked)" when ticked, e.g. "3 Sum (ticked)".
    const auto indent = juce::String::repeatedString ("  ", depth);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add (indent + "--");
        else if (item.isSectionHeader)
            lines.add (indent + "# " + item.text);
        else if (item.subMenu != nullptr)
        {
            lines.add (indent + "[" + item.text + "]");
            // Recursing with depth + 1 indents submenu entries, as in "  4 Resize to Min" in the
            // main menu test.
            describeMenu (*item.subMenu, lines, depth + 1);
        }
        else
            lines.add (indent + juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " (off)") +
                       (item.isTicked ? " (ticked)" : ""));
    }
}

// Joining with "|" lets a whole menu be checked with one string comparison.
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    describeMenu (menu, lines);
    return lines.joinIntoString ("|");
}

// The iterator's second argument walks submenus too. The returned pointer points into the menu, so
// it must be fetched again after the menu is rebuilt. It is nullptr when no item has that id.
const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}

juce::Colour padlockColour (const juce::PopupMenu::Item& item)
{
    // Only a DrawablePath image carries the padlock's fill. No image or another drawable type
    // gives transparent black, which matches no palette colour.
    if (auto* path = dynamic_cast<juce::DrawablePath*> (item.image.get()))
        return path->getFill().colour;
    return juce::Colours::transparentBlack;
}

/** The colour of the indicator bar of a 64 x 30 or 30 x 30 menu box (y 20). */
juce::Colour barColour (juce::Component& box)
{
    const auto image = GuiTesting::snapshot (box);
    return GuiTesting::pixelAt (image, box.getWidth() / 2, 20);
}
} // namespace

TEST (TopPanelTexts, InputVolumeReadsAsTheGainInDecibels)
{
    // The cases imply a gain of value / 0.5. For 0.25 that is 20·log10(0.5) ≈ -6.02 dB, and 1.0
    // gives +6.02 dB. For 0.000001 it would be about -114 dB, yet it reads "-INF dB", as 0 does.
    const std::pair<double, const char*> cases[] = {
        { 0.5, "+0.00 dB" }, { 0.25, "-6.02 dB" }, { 0.0, "-INF dB" }, { 1.0, "+6.02 dB" }, { 0.000001, "-INF dB" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (Morvel::Brasmoria::Panel::inputVolumeText (value), text) << value;
}

TEST_F (TopPanelTest, ChildrenArePlacedFromLeftToRight)
{
    makeTop();
    EXPECT_EQ (top->getComponentID(), "TOP");
    // Expected bounds at the 650 x 30 design size. The main menu and bypass buttons are 22-pixel
    // squares at y 4, centred in the 30-pixel height, and gaps such as 94 to 104 separate some of
    // the groups.
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { &top->getInputMenu(), { 0, 0, 64, 30 } },     { &top->getInputKnob(), { 64, 0, 30, 30 } },
        { &top->getInputMeter(), { 104, 0, 58, 30 } },  { &top->getMainMenu(), { 171, 4, 22, 22 } },
        { &top->getPresetList(), { 197, 0, 256, 30 } }, { &top->getPage(), { 458, 0, 67, 30 } },
        { &top->getGateToggle(), { 530, 0, 58, 30 } }, { &top->getOversamplingMenu(), { 588, 0, 30, 30 } },
        { &top->getBypassButton(), { 622, 4, 22, 22 } },
    };
    for (const auto& [child, bounds] : cases)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();

    // The snapshot page: A 30, copy 12, B what is left (25).
    EXPECT_EQ (top->getPage().getSnapshotButton (1).getBounds(), juce::Rectangle<int> (42, 0, 25, 30));
    // The knob's text uses the same conversion as inputVolumeText: 0.25 gives -6.02 dB.
    EXPECT_EQ (top->getInputKnob().getTextFromValue (0.25), "-6.02 dB");
}

TEST_F (TopPanelTest, InputMenuLockKeepsTheChannelAndShowsTheLock)
{
    processor.setStaticParameterLocked ("inputChannel", false); // a new instance starts locked
    makeTop();
    auto& menu = top->getInputMenu();
    menu.setSize (64, 30);

    // Ids 1 to 4 are the channel choices. 9999 is the lock command, separated from them.
    EXPECT_EQ (describe (*menu.getRootMenu()), "# INPUT|--|1 Left|2 Right|3 Sum|4 Stereo|--|9999 Lock");
    const auto* lockItem = findItem (*menu.getRootMenu(), 9999);
    ASSERT_NE (lockItem, nullptr);
    EXPECT_EQ (padlockColour (*lockItem), Palette::greyTranslucent); // open padlock
    EXPECT_EQ (barColour (menu), Palette::grey.darker (1.0f));

    // The user picks "Right", then "Lock".
    menu.setSelectedId (2, juce::sendNotificationSync);
    // Item ids are one above the parameter's choice index: id 2 "Right" is index 1.
    EXPECT_EQ (processor.inputChannelParameter->getIndex(), 1);
    // Cleared here, so the check further down proves that the lock command itself sets the flag.
    processor.guiNeedsRefresh = false;
    menu.setSelectedId (9999, juce::sendNotificationSync);
    // Messages are pumped before the checks, so anything the lock selection posts has run.
    GuiTesting::pumpMessages (100);

    EXPECT_TRUE (processor.isStaticParameterLocked ("inputChannel"));
    EXPECT_TRUE (menu.isLocked());
    EXPECT_TRUE (processor.guiNeedsRefresh.load());
    EXPECT_EQ (processor.inputChannelParameter->getIndex(), 1);
    // The lock is a command, not a choice: the box goes back to showing id 2.
    EXPECT_EQ (menu.getSelectedId(), 2);
    EXPECT_EQ (menu.getText(), "Right");
    EXPECT_EQ (menu.getMenuLookAndFeel().findColour (juce::ComboBox::textColourId), Palette::orange);
    EXPECT_EQ (barColour (menu), Palette::orange);

    // The next build (every press makes one) offers "Unlock" with the closed padlock.
    menu.buildItems();
    // Fetched again because the build replaced the menu that the earlier pointer pointed into.
    lockItem = findItem (*menu.getRootMenu(), 9999);
    ASSERT_NE (lockItem, nullptr);
    EXPECT_EQ (lockItem->text, "Unlock");
    EXPECT_TRUE (lockItem->isEnabled);
    EXPECT_FALSE (lockItem->isTicked);
    EXPECT_EQ (padlockColour (*lockItem), Palette::orange);
    EXPECT_EQ (menu.getSelectedId(), 2);

    // Locked, a preset with another channel leaves it.
    setHostValue (processor, ParameterIndex::inputChannel, 0.0f);
    // The preset stores Left (index 0). The channel is then set back to Right, so a load that
    // ignored the lock would show as index 0.
    presets.addPreset (processor, "Left.mzrp");
    setHostValue (processor, ParameterIndex::inputChannel, 1.0f);
    top->getPresetList().refresh();
    // After the refresh, item index 0 is Left.mzrp, the only preset in the test's folder.
    top->getPresetList().getComboBox().setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (processor.inputChannelParameter->getIndex(), 1);
    EXPECT_TRUE (processor.isStaticParameterLocked ("inputChannel"));

    // "Unlock" opens it again.
    menu.setSelectedId (9999, juce::sendNotificationSync);
    GuiTesting::pumpMessages (100);
    EXPECT_FALSE (processor.isStaticParameterLocked ("inputChannel"));
    EXPECT_EQ (barColour (menu), Palette::grey.darker (1.0f));
    EXPECT_EQ (menu.getText(), "Right");
}

TEST_F (TopPanelTest, OversamplingMenuShowsItsStateInTheBar)
{
    makeTop();
    auto& menu = top->getOversamplingMenu();
    EXPECT_EQ (describe (*menu.getRootMenu()), "# OVERSAMPLING|--|1 OFF|2 2x|3 4x|4 8x");

    // Index 0, OFF, leaves the bar dim grey. Each oversampling factor lights it orange.
    const std::pair<int, juce::Colour> cases[] = {
        { 0, Palette::grey.darker (1.0f) }, { 1, Palette::orange }, { 2, Palette::orange }, { 3, Palette::orange }
    };
    for (const auto& [index, colour] : cases)
    {
        setHostValue (processor, ParameterIndex::oversampling, (float) index);
        // The box is compared only after refresh, which brings the new parameter value into the
        // panel.
        top->refresh();
        EXPECT_EQ (menu.getSelectedItemIndex(), index);
        EXPECT_EQ (barColour (menu), colour) << index;
    }

    // The box writes back: choosing index 2 (4x) sets the parameter's index to 2.
    menu.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (processor.oversamplingParameter->getIndex(), 2);
}

TEST_F (TopPanelTest, MainMenuOrderIdsAndSeparators)
{
    makeTop();
    // The ids are not in menu order: 7 and 8 come before the size submenu's 4 to 6.
    EXPECT_EQ (describe (top->getMainMenu().buildMenu()),
               "1 Save Preset|2 Save Preset As...|--|3 Go to Preset Folder...|--|7 User Manual|--|8 Visit Morvel|--|"
               "[User Interface Size]|  4 Resize to Min|  5 Resize to Max|  --|  6 Set current as default|--");
    EXPECT_EQ (top->getMainMenu().getMenuItems().at (11), "User Interface Size");
}

TEST_F (TopPanelTest, SizeItemsResizeTheEditorAndStoreItsOwnSize)
{
    makeTop();
    auto& menu = top->getMainMenu();
    // Result 5 resizes to FakeEditor::largestFittingSide, 1300 on each side, through resizeByUser.
    menu.handleMenuResult (5);
    EXPECT_EQ (editor.getBounds().getWidth(), 1300);
    EXPECT_EQ (editor.getHeight(), 1300);

    // Result 6 stores the current 1300 x 1300 as the default and saves settings once.
    menu.handleMenuResult (6);
    EXPECT_EQ (editor.defaultWidth, 1300);
    EXPECT_EQ (editor.defaultHeight, 1300);
    EXPECT_EQ (editor.settingsSaves, 1);

    // Result 4 returns to 650. Neither it nor result 0 saves settings, so the count stays at 1.
    menu.handleMenuResult (4);
    EXPECT_EQ (editor.getWidth(), 650);
    menu.handleMenuResult (0); // a dismissed menu
    EXPECT_EQ (editor.settingsSaves, 1);
}

TEST_F (TopPanelTest, SaveWithTheInitialRelativePathLandsInThePresetFolder)
{
    makeTop();
    // The working folder is moved to an empty temporary folder. Any file resolved against it would
    // make its child count nonzero.
    auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zorbex-cwd-" + juce::Uuid().toString());
    elsewhere.createDirectory();
    const auto previous = juce::File::getCurrentWorkingDirectory();
    elsewhere.setAsCurrentWorkingDirectory();

    // The stored path is relative and uses backslashes. It must land under the preset folder as
    // "Type A/Brown Hair.mzrp".
    ASSERT_EQ (currentPresetPath (processor), "Type A\\Brown Hair.mzrp");
    setHostValue (processor, ParameterIndex::ampGain, 0.7f);
    EXPECT_TRUE (top->getMainMenu().savePresetTo (currentPresetPath (processor)));

    previous.setAsCurrentWorkingDirectory();
    const auto file = presets.root.getChildFile ("Type A").getChildFile ("Brown Hair.mzrp");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0);
    elsewhere.deleteRecursively();

    // The file is a preset of the current settings, in the framework's text format.
    const auto xml = PatchXml::readPresetFile (file);
    ASSERT_NE (xml, nullptr);
    // The written file matches the current settings, including the ampGain of 0.7 set above.
    EXPECT_FALSE (processor.differsFromPatch (xml.get()));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));
    // The written text uses CRLF line endings.
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));

    EXPECT_EQ (currentPresetPath (processor), "Type A\\Brown Hair.mzrp");
    // The editor is told exactly once, with the stored relative path rather than a full one.
    EXPECT_EQ (editor.savedPresetPaths.joinIntoString ("|"), "Type A\\Brown Hair.mzrp");
    // The shown name drops the extension and has no "*", since nothing differs from the file now.
    EXPECT_EQ (top->getPresetList().getComboBox().getText(), "Brown Hair");
    // A successful save shows no message box.
    EXPECT_TRUE (dismissAllModals().isEmpty());
}

TEST_F (TopPanelTest, SavingAPathWithTildePartsWritesInsideThePresetFolder)
{
    makeTop();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // A relative path with a "~" part must not land in the working folder either.
    const auto elsewhere =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zorbex-cwd-" + juce::Uuid().toString());
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto previous = juce::File::getCurrentWorkingDirectory();
    elsewhere.setAsCurrentWorkingDirectory();

    // As stored by a host project or a preset made on another system.
    const juce::String name = "escaped-" + juce::Uuid().toString() + ".mzrp";
    // Each form takes "~" as an ordinary folder name. The file must appear at presets.at (path),
    // the literal path under the preset root.
    for (const juce::String folder : { "Type A/~", "~", "~zorbex-no-such-user", "a/~/b" })
    {
        const auto path = folder + "/" + name;
        setCurrentPresetPathForTest (processor, path);
        EXPECT_TRUE (top->getMainMenu().savePresetTo (path)) << path;
        EXPECT_TRUE (presets.at (path).existsAsFile()) << path;
        EXPECT_TRUE (dismissAllModals().isEmpty()) << path;
    }
    previous.setAsCurrentWorkingDirectory();

    EXPECT_FALSE (home.getChildFile (name).exists()) << "written into the home folder";
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "written into the working folder";
    // Deleted regardless of the check, so a failing run leaves nothing in the home folder.
    home.getChildFile (name).deleteFile();
    elsewhere.deleteRecursively();
}

TEST_F (TopPanelTest, AFailedSaveIsReportedAndChangesNothing)
{
    presets.addPreset (processor, "Type A/Brown Hair.mzrp");
    // "Blocked" is a file where the first case needs a folder, and "Taken.mzrp" is a folder where
    // the second case needs a file.
    presets.addText ("Blocked", "a file where a folder should be");
    presets.root.getChildFile ("Taken.mzrp").createDirectory();
    makeTop();
    setHostValue (processor, ParameterIndex::ampGain, 0.9f);
    top->refresh();
    auto& box = top->getPresetList().getComboBox();
    // The "*" marks the settings as differing from the loaded preset. The failed saves must leave
    // it.
    ASSERT_EQ (box.getText(), "Brown Hair*");

    // A read-only folder stops everyone but the superuser, who these tests may run as.
    const auto typeA = presets.root.getChildFile ("Type A");
    typeA.setReadOnly (true);
    // Write access is probed directly: the superuser still has it despite the read-only flag, so
    // that case runs only when the flag really blocks writing.
    const bool readOnlyHolds = ::access (typeA.getFullPathName().toRawUTF8(), W_OK) != 0;

    struct Case
    {
        const char* what;
        juce::String path;
    };
    // The last path climbs above the preset root. The check that no "Escaped.mzrp" exists beside
    // the root confirms it was refused.
    std::vector<Case> cases{ { "parent is a file", "Blocked\\New.mzrp" },
                             { "target is a folder", "Taken.mzrp" },
                             { "outside the folder", "..\\Escaped.mzrp" } };
    if (readOnlyHolds)
        cases.push_back ({ "read-only folder", "Type A\\Brown Hair.mzrp" });

    const auto original = fileBytes (typeA.getChildFile ("Brown Hair.mzrp"));
    for (const auto& c : cases)
    {
        setCurrentPresetPathForTest (processor, c.path);
        const auto itemsBefore = box.getNumItems();
        EXPECT_FALSE (top->getMainMenu().savePresetTo (c.path)) << c.what;
        EXPECT_EQ (currentPresetPath (processor), c.path) << c.what;
        EXPECT_EQ (box.getNumItems(), itemsBefore) << c.what;
        // Each failure shows exactly one "Preset not saved" box and leaves the stored path and the
        // list unchanged.
        EXPECT_EQ (dismissAllModals().joinIntoString ("|"), "Preset not saved") << c.what;
    }
    EXPECT_TRUE (editor.savedPresetPaths.isEmpty());
    EXPECT_EQ (box.getText(), "Brown Hair*");
    // The read-only case must not touch the existing preset's bytes.
    EXPECT_EQ (fileBytes (typeA.getChildFile ("Brown Hair.mzrp")), original);
    EXPECT_FALSE (presets.root.getParentDirectory().getChildFile ("Escaped.mzrp").exists());
    typeA.setReadOnly (false);
    if (!readOnlyHolds)
        std::cout << "[ INFO ] running as the superuser: the read-only folder case was left out\n";
}

TEST_F (TopPanelTest, SaveAsAddsTheExtensionAndAsksBeforeReplacingAPreset)
{
    makeTop();
    auto& menu = top->getMainMenu();
    setHostValue (processor, ParameterIndex::ampGain, 0.3f);

    // A bare new name gets the extension, dots and all, and becomes the current preset.
    menu.saveChosenFile (presets.root.getChildFile ("x.y"));
    const auto xy = presets.root.getChildFile ("x.y.mzrp");
    EXPECT_TRUE (xy.existsAsFile());
    // Save As stores the full path, unlike the relative paths kept for folder presets.
    EXPECT_EQ (currentPresetPath (processor), xy.getFullPathName());
    EXPECT_EQ (top->getPresetList().getComboBox().getText(), "x.y");
    EXPECT_TRUE (dismissAllModals().isEmpty());

    // The same bare name again: the file with the extension exists, so the user is asked.
    setHostValue (processor, ParameterIndex::ampGain, 0.6f);
    const auto before = fileBytes (xy);
    menu.saveChosenFile (presets.root.getChildFile ("x.y"));
    auto* alert = frontAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "x.y is already exist.");
    // Closing with result 0 counts as NO: the file keeps its earlier bytes.
    EXPECT_EQ (dismissAllModals().size(), 1); // dismissed: NO
    EXPECT_EQ (fileBytes (xy), before);

    menu.saveChosenFile (presets.root.getChildFile ("x.y"));
    alert = frontAlert();
    ASSERT_NE (alert, nullptr);
    alert->exitModalState (1); // what the framework reports for the first button, YES
    GuiTesting::pumpMessages (100);
    EXPECT_NE (fileBytes (xy), before);

    // Cancelled dialogs and folders save nothing.
    const int saves = editor.savedPresetPaths.size();
    // An empty File, as a cancelled chooser gives, and a folder both save nothing.
    menu.saveChosenFile (juce::File());
    menu.saveChosenFile (presets.root);
    EXPECT_EQ (editor.savedPresetPaths.size(), saves);
}

TEST_F (TopPanelTest, RefreshFollowsTheProcessorsActiveSnapshot)
{
    makeTop();
    auto& page = top->getPage();
    EXPECT_TRUE (page.getSnapshotButton (0).getToggleState());
    EXPECT_FALSE (page.getCopyButton().getToggleState());

    // A host made snapshot B active (a restore, a program change).
    processor.getPresetSlot (processor.getCurrentProgram()).activeChannel = 1;
    processor.presetNameChanged = true;
    top->refresh();
    // Refresh consumes the name-changed flag.
    EXPECT_FALSE (processor.presetNameChanged.load());
    EXPECT_TRUE (page.getSnapshotButton (1).getToggleState());
    EXPECT_FALSE (page.getSnapshotButton (0).getToggleState());
    // With B active, the copy button is toggled on, marking the B-to-A direction.
    EXPECT_TRUE (page.getCopyButton().getToggleState());

    // Controls follow their parameters.
    setHostValue (processor, ParameterIndex::inputVolume, 0.25f);
    setHostValue (processor, ParameterIndex::onBypass, 0.0f);
    // The value 3.0 is choice index 3, "Stereo", as the menu check shows.
    setHostValue (processor, ParameterIndex::inputChannel, 3.0f);
    top->refresh();
    EXPECT_NEAR (top->getInputKnob().getValue(), 0.25, 1.0e-6);
    EXPECT_FALSE (top->getBypassButton().getToggleState());
    EXPECT_EQ (top->getInputMenu().getSelectedItemIndex(), 3);

    // And the controls write them.
    top->getBypassButton().triggerClick();
    // Messages are pumped so the click's result reaches the parameter before the check.
    GuiTesting::pumpMessages (50);
    EXPECT_TRUE (processor.onBypassParameter->get());
    top->getInputKnob().setValue (0.75, juce::sendNotificationSync);
    EXPECT_NEAR (processor.inputVolumeParameter->get(), 0.75f, 1.0e-5f);

    // The gate: its toggle writes "gateOn" and shows its options while on;
    // the page's knobs follow their parameters.
    auto& gate = top->getGateToggle();
    EXPECT_EQ (gate.getButton().getButtonText(), "GATE");
    const bool wasOn = processor.gateOnParameter->get();
    gate.getButton().triggerClick();
    GuiTesting::pumpMessages (50);
    EXPECT_NE (processor.gateOnParameter->get(), wasOn);
    ASSERT_NE (gate.getOptionsButton(), nullptr);
    EXPECT_EQ (gate.getOptionsButton()->isVisible(), processor.gateOnParameter->get());
    // The host write puts gateOn back to its first value. The refresh below must carry that into
    // the toggle and the options button's visibility.
    setHostValue (processor, ParameterIndex::gateOn, wasOn ? 1.0f : 0.0f);
    setHostValue (processor, ParameterIndex::gateAtt, 0.4f);
    top->refresh();
    EXPECT_EQ (gate.getButton().getToggleState(), wasOn);
    EXPECT_EQ (gate.getOptionsButton()->isVisible(), wasOn);
    // The second knob of the gate page follows "gateAtt".
    EXPECT_NEAR (top->getGatePage().knobs[1]->getValue(), 0.4, 1.0e-6);
}
