// The bottom bar: impulse-response list, output section, and the About dialog.

#include "editor/BottomPanel.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SystemOpen.h"
#include "tests/controls/GuiTesting.h"
#include "tests/plugin/ProcessorTesting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
using Processor = BrasmoriaZorbexAudioProcessor;
// Declared ahead of its definition so that the Bottom and About::Content aliases below can name it
// as their editor type.
struct FakeEditor;
using Bottom = Morvel::Panel::Bottom<Processor, FakeEditor>;
using AboutContent = Morvel::About::Content<FakeEditor>;

/** What the bottom bar uses of the editor window. Accepting a file does
    what the window does once the file passes its checks: the snapshot's
    response becomes the file and the list shows it. */
struct FakeEditor : juce::Component
{
    // Holds only a reference, so the processor must outlive this object; the fixture's TearDown
    // keeps that order by destroying the processor last.
    explicit FakeEditor (Processor& p) : processor (p) {}

    Processor& processor;
    // Set by the fixture once the panel exists; it stays null in the About tests, where accepting
    // a file then changes only the processor's text.
    Bottom* bottom = nullptr;
    // Read through getUiScale; the About test sets it to 2 before building a second content, which
    // must then come out at twice the 460 by 350 size.
    float scale = 1.0f;
    // Every path passed in is appended before any check, including empty and missing ones, so a
    // test can read what the combo box sent; the unload test reads the last entry.
    juce::StringArray accepted;
    // Counts calls to skipNextImpulseResponseRefresh; the unload test expects one after the first
    // Load press and still one after the second.
    int skips = 0;

    // The same 650 by 650 size the fixture gives this window.
    int defaultWidth = 650, defaultHeight = 650;
    float getUiScale() const { return scale; }
    // An empty path or one that is not an existing file is recorded and then ignored, so text slot
    // 0 and the list keep whatever they showed before.
    void acceptImpulseResponseFile (const juce::String& path)
    {
        accepted.add (path);
        if (path.isEmpty() || !juce::File (path).existsAsFile())
            return;
        // Text slot 0 holds the current response path, which the tests read back; it is written
        // before the list is told, so the list sees the new path.
        processor.setText (0, path);
        if (bottom != nullptr)
            bottom->showImpulseResponse (path);
    }
    void skipNextImpulseResponseRefresh() { ++skips; }
    // These hooks do nothing, so the tests observe only the processor and the panel.
    void saveSettings() {}
    void refreshCabinetPanel() {}
    void presetFileSaved (const juce::String&) {}
    void updateMicPadImage (int, bool, bool) {}
    void setMicPadAVisible (bool) {}
    void setMicPadBVisible (bool) {}
    void applyButtonColours() {}
};

/** A short decaying response, a real WAV file the loader accepts. */
void writeResponse (const juce::File& file, float firstTap = 0.5f)
{
    // Removing the old file first makes the stream start from an empty file instead of writing
    // over existing bytes.
    file.deleteFile();
    juce::WavAudioFormat format;
    // Ownership: createWriterFor gets the raw stream; only after it returns a writer does release
    // hand the stream over, so if creation fails the ASSERT returns and the unique_ptr still
    // deletes the stream. The writer is 48 kHz, one channel, 24 bit, with no metadata.
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    juce::AudioBuffer<float> ir (1, 256);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, firstTap * std::exp (-static_cast<float> (i) / 20.0f) * (i % 2 == 0 ? 1.0f : -1.0f));
    // The writer is destroyed when the function returns, and the WAV header is completed then.
    writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
}

/** A folder of the test's own, gone with the fixture. */
struct Folder
{
    // Unique per process: CTest runs the tests side by side.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zorbex-responses-" + juce::Uuid().toString());
    // Each Folder gets a fresh Uuid name under the temporary directory, so concurrent test
    // processes never share files.
    Folder() { root.createDirectory(); }
    // The false argument tells deleteRecursively not to follow symbolic links while removing the
    // folder.
    ~Folder() { root.deleteRecursively (false); }
    // Writes a valid decaying response under the given name, whatever its extension or case, and
    // returns the file.
    juce::File add (const juce::String& name)
    {
        auto file = root.getChildFile (name);
        writeResponse (file);
        return file;
    }
};

class BottomPanelTest : public ::testing::Test
{
protected:
    // Order matters: the processor first, the editor that refers to it, the panel that refers to
    // both, then the back-pointer so accepting a file reaches the panel. The panel takes the
    // bottom 30 units of the 650-unit window, y 620 to 650.
    void SetUp() override
    {
        processor = std::make_unique<Processor>();
        editor = std::make_unique<FakeEditor> (*processor);
        editor->setSize (650, 650);
        panel = std::make_unique<Bottom> (*processor, *editor);
        editor->bottom = panel.get();
        editor->addAndMakeVisible (*panel);
        panel->setBounds (0, 620, 650, 30);
    }

    // Components that hold references to the processor go first; messages are pumped before the
    // processor is destroyed, so anything still queued runs while it exists.
    void TearDown() override
    {
        panel.reset();
        editor.reset();
        GuiTesting::pumpMessages (20);
        processor.reset();
    }

    // Item texts in box order; the list shows file names without their extension.
    juce::StringArray listedNames()
    {
        juce::StringArray names;
        auto& box = panel->getImpulseList().getComboBox();
        for (int i = 0; i < box.getNumItems(); ++i)
            names.add (box.getItemText (i));
        return names;
    }

    // unique_ptr members let SetUp and TearDown choose the order of construction and destruction.
    std::unique_ptr<Processor> processor;
    std::unique_ptr<FakeEditor> editor;
    std::unique_ptr<Bottom> panel;
};

//==============================================================================
// The impulse-response list

TEST_F (BottomPanelTest, ListsTheFolderInNaturalOrderAndStepsWithinIt)
{
    // Mixed case and numbered names test the ordering: c9 must come before c10, and uppercase D
    // after the lowercase c files.
    Folder folder;
    for (auto name : { "b.wav", "a.wav", "c10.wav", "c9.wav", "D.WAV" })
        folder.add (name);
    // A text file and a dot-file with a wav extension sit in the same folder; neither may appear
    // in the list.
    folder.root.getChildFile ("notes.txt").replaceWithText ("not a response");
    folder.root.getChildFile (".hidden.wav").replaceWithText ("");

    auto& list = panel->getImpulseList();
    // Accepting the file writes it to the processor and, through the bottom pointer, shows it,
    // which fills the list from its folder.
    editor->acceptImpulseResponseFile (folder.root.getChildFile ("a.wav").getFullPathName());

    // Expected order a, b, c9, c10, D: numbers compare by value and letters ignore case.
    EXPECT_EQ (listedNames(), juce::StringArray ({ "a", "b", "c9", "c10", "D" }));
    EXPECT_EQ (list.getComboBox().getSelectedItemIndex(), 0);
    EXPECT_TRUE (list.isLoaded());
    EXPECT_FALSE (list.getPrevButton().isEnabled()) << "Prev on the first file";
    EXPECT_TRUE (list.getNextButton().isEnabled());

    // Next steps through the folder; on the last file it stays there.
    for (int expected : { 1, 2, 3, 4, 4 })
    {
        // Expected indices 1, 2, 3, 4, 4: the fifth click is on the last file and leaves the
        // selection at index 4.
        list.getNextButton().triggerClick();
        GuiTesting::pumpMessages (50);
        EXPECT_EQ (list.getComboBox().getSelectedItemIndex(), expected);
        // Each step also loads the selected file, so the processor's path matches the listed name
        // at that index.
        EXPECT_EQ (juce::File (processor->getText (0)).getFileNameWithoutExtension(), listedNames()[expected]);
    }
    EXPECT_FALSE (list.getNextButton().isEnabled()) << "Next on the last file";

    // From index 4, Prev goes back to 3.
    list.getPrevButton().triggerClick();
    GuiTesting::pumpMessages (50);
    EXPECT_EQ (list.getComboBox().getSelectedItemIndex(), 3);
}

TEST_F (BottomPanelTest, LoadWhileLoadedUnloadsAndHidesTheStepAndResampleButtons)
{
    Folder folder;
    const auto file = folder.add ("cab.wav");
    *processor->autoIrResampleOnParameter = true;
    // The resample flag is on, so the resample button should show while a response is loaded.
    editor->acceptImpulseResponseFile (file.getFullPathName());
    auto& list = panel->getImpulseList();
    ASSERT_TRUE (list.isLoaded());
    EXPECT_TRUE (panel->getResampleButton().isVisible());
    EXPECT_TRUE (list.getPrevButton().isVisible());

    // Both flags are cleared first, so the checks below see them set by the unload itself.
    processor->guiNeedsRefresh = false;
    processor->impulseResponseChanged = false;
    // Load while a response is loaded unloads instead of opening the chooser.
    list.getLoadButton().triggerClick();
    GuiTesting::pumpMessages (100);

    EXPECT_TRUE (processor->getText (0).isEmpty()) << "the snapshot drops its response";
    EXPECT_EQ (editor->skips, 1) << "the next refresh tick leaves the list alone";
    EXPECT_TRUE (processor->guiNeedsRefresh.load());
    EXPECT_TRUE (processor->impulseResponseChanged.load());
    EXPECT_FALSE (list.isLoaded());
    EXPECT_FALSE (list.getComboBox().isEnabled());
    EXPECT_EQ (list.getComboBox().getNumItems(), 0);
    EXPECT_FALSE (list.getPrevButton().isVisible());
    EXPECT_FALSE (list.getNextButton().isVisible());
    EXPECT_FALSE (panel->getResampleButton().isVisible());
    // The box's asynchronous clear arrives with nothing selected: an empty
    // path, which the window ignores.
    EXPECT_EQ (editor->accepted[editor->accepted.size() - 1], juce::String());

    // Load with nothing loaded only unloads again (no second skip).
    list.getLoadButton().triggerClick();
    // The second press finds nothing loaded, so the skip count stays at 1.
    GuiTesting::pumpMessages (50);
    EXPECT_EQ (editor->skips, 1);
}

TEST_F (BottomPanelTest, ShowingAnEmptyPathUnloads)
{
    Folder folder;
    // showImpulseResponse is called directly here, bypassing the editor's file check.
    panel->showImpulseResponse (folder.add ("x.wav").getFullPathName());
    EXPECT_TRUE (panel->getImpulseList().isLoaded());
    // An empty path unloads the list.
    panel->showImpulseResponse ({});
    EXPECT_FALSE (panel->getImpulseList().isLoaded());
}

TEST_F (BottomPanelTest, OnlyAFullStoredPathIsLookedUpOnTheDisk)
{
    // Responses in the working folder and in the home folder, which a path
    // as a preset or a host project may store it must not bring up.
    Folder folder;
    // These files sit beside the working directory that a relative path would resolve against.
    folder.add ("room.wav");
    folder.add ("hall.wav");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // A response directly in the home folder, under a Uuid name, for the tilde paths below to
    // miss.
    const auto inHome = home.getChildFile ("zorbex-" + juce::Uuid().toString() + ".wav");
    writeResponse (inHome);
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // With the working directory set to the folder, the relative paths below would find room.wav
    // if they were resolved against it.
    folder.root.setAsCurrentWorkingDirectory();

    auto& list = panel->getImpulseList();
    // Relative, dot, parent-traversing, tilde-prefixed and bare tilde paths: each counts as loaded
    // but gives no listing and no files.
    for (const juce::String& path : juce::StringArray { "room.wav", "./room.wav", "sub/../room.wav",
                                                        "~/" + inHome.getFileName(), "~" })
    {
        // The path goes into text slot 0 first so that Next has a current response to step from.
        processor->setText (0, path);
        panel->showImpulseResponse (path);
        EXPECT_TRUE (list.isLoaded()) << path;
        EXPECT_EQ (list.getComboBox().getNumItems(), 0) << path;
        EXPECT_TRUE (list.getFiles().isEmpty()) << path;

        // Stepping from a path that is not listed selects nothing there is not.
        list.getNextButton().triggerClick();
        GuiTesting::pumpMessages (30);
        // Next from an unlisted path leaves the stored path unchanged.
        EXPECT_EQ (processor->getText (0), path);
    }
    // The working directory is restored and the home file removed, since neither belongs to the
    // Folder that cleans up after itself.
    previous.setAsCurrentWorkingDirectory();
    inHome.deleteFile();
}

TEST_F (BottomPanelTest, ChooserStartsAtTheLastPickThenTheCurrentResponseThenDocuments)
{
    Folder folder;
    const auto current = folder.add ("current.wav");
    // picked.wav is never written, so the start location must not depend on the last pick existing
    // on disk.
    const auto picked = folder.root.getChildFile ("picked.wav");
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    struct Case
    {
        const char* what;
        juce::String lastPick, currentResponse;
        juce::File expected;
    };
    // Priority: the last pick, then a full current response path, then the documents folder;
    // relative and tilde paths fall back to documents.
    const Case cases[] = {
        { "nothing known", {}, {}, documents },
        { "a current response", {}, current.getFullPathName(), current },
        { "a last pick wins", picked.getFullPathName(), current.getFullPathName(), picked },
        { "a last pick alone", picked.getFullPathName(), {}, picked },
        { "a relative response", {}, "room.wav", documents },
        { "a response under \"~\"", {}, "~/room.wav", documents },
    };
    for (const auto& c : cases)
    {
        // The last pick is stored as a file path, and that same file is the expected start.
        processor->impulseResponseFolder = c.lastPick;
        processor->setText (0, c.currentResponse);
        EXPECT_EQ (panel->getImpulseList().chooserStartLocation(), c.expected) << c.what;
    }
}

//==============================================================================
// The output section

TEST_F (BottomPanelTest, OutputLabelReadsClipWithAnOrangeBarWhileTheOutputClips)
{
    // No response, modules off and output volume at full (1.0, +6.02 dB by the text test below),
    // so a steady 1.5 input clips.
    processor->setText (0, {});
    switchModulesOff (*processor);
    setHostValue (*processor, ParameterIndex::outputVolume, 1.0f);
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // Snapshots the label and samples the bar at its horizontal centre, row 20.
    const auto barColour = [this]
    {
        auto& label = panel->getOutputLabel();
        const auto image = GuiTesting::snapshot (label);
        // The bar is 2 units high at y 20, as wide as the word.
        return GuiTesting::pixelAt (image, label.getWidth() / 2, 20);
    };

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 1.5f);
    // A block of constant 1.5 in both channels sets the clip indicator to exactly 1.
    processor->processBlock (buffer, midi);
    ASSERT_EQ (processor->getClipIndicator(), 1.0f);
    // The label reads the indicator only on refresh, so refresh must follow processing before the
    // text is checked.
    panel->refresh();
    EXPECT_EQ (panel->getOutputLabel().getText(), "CLIP");
    EXPECT_COLOUR_NEAR (barColour(), Palette::orange, 8);

    // With the limiter on the output stays below full scale.
    setHostValue (*processor, ParameterIndex::limiterOn, 1.0f);
    // The block is silence, so after this block the indicator reads 0.
    buffer.clear();
    processor->processBlock (buffer, midi);
    ASSERT_EQ (processor->getClipIndicator(), 0.0f);
    panel->refresh();
    EXPECT_EQ (panel->getOutputLabel().getText(), "OUT");
    EXPECT_COLOUR_NEAR (barColour(), Palette::grey.darker (1.0f), 8);
    // Pairs with prepareToPlay above.
    processor->releaseResources();
}

TEST_F (BottomPanelTest, ControlsFollowTheirParametersBothWays)
{
    struct Case
    {
        const char* what;
        int parameter;
        std::function<bool()> shown;
        std::function<void()> click;
    };
    // For each control, a getter for what it shows and a way to click it, checked against its host
    // parameter.
    const Case cases[] = {
        { "FILTER", ParameterIndex::outputFilterOn, [this] { return panel->getFilterToggle().getButton().getToggleState(); },
          [this] { panel->getFilterToggle().getButton().triggerClick(); } },
        { "LIMITER", ParameterIndex::limiterOn, [this] { return panel->getLimiterToggle().getButton().getToggleState(); },
          [this] { panel->getLimiterToggle().getButton().triggerClick(); } },
        { "RESAMPLE", ParameterIndex::autoIrResampleOn, [this] { return panel->getResampleButton().getToggleState(); },
          [this] { panel->getResampleButton().triggerClick(); } },
    };
    for (const auto& c : cases)
    {
        for (float value : { 0.0f, 1.0f })
        {
            // Values at or above 0.5 count as on; each is applied from the host side, then refresh
            // copies it to the control.
            setHostValue (*processor, c.parameter, value);
            panel->refresh();
            EXPECT_EQ (c.shown(), value >= 0.5f) << c.what;
        }
        // The inner loop ends with the parameter at 1, so one click must turn it off.
        c.click();
        GuiTesting::pumpMessages (20);
        EXPECT_LT (processor->getHostParameter (c.parameter)->getValue(), 0.5f) << c.what << " click turns it off";
    }

    // The filter's options button shows exactly while the filter is on.
    setHostValue (*processor, ParameterIndex::outputFilterOn, 1.0f);
    // The filter toggle owns an options button that follows the filter's state; the limiter toggle
    // has none.
    panel->refresh();
    ASSERT_NE (panel->getFilterToggle().getOptionsButton(), nullptr);
    EXPECT_TRUE (panel->getFilterToggle().getOptionsButton()->isVisible());
    setHostValue (*processor, ParameterIndex::outputFilterOn, 0.0f);
    panel->refresh();
    EXPECT_FALSE (panel->getFilterToggle().getOptionsButton()->isVisible());
    EXPECT_EQ (panel->getLimiterToggle().getOptionsButton(), nullptr);

    // The knob follows the host value on refresh, and a knob change reaches the parameter once
    // messages are pumped.
    setHostValue (*processor, ParameterIndex::outputVolume, 0.25f);
    panel->refresh();
    EXPECT_NEAR (panel->getOutputKnob().getValue(), 0.25, 1e-6);
    panel->getOutputKnob().setValue (0.75);
    GuiTesting::pumpMessages (20);
    EXPECT_NEAR (processor->outputVolumeParameter->get(), 0.75f, 1e-5f);
}

TEST (BottomPanelText, OutputVolumeReadsAsDecibels)
{
    // The value is a linear gain scaled by two: 0.5 gives 1 (+0.00 dB), 1.0 gives 2, 20 log10(2) =
    // +6.02 dB, and 0 reads as -INF.
    EXPECT_EQ (Morvel::Panel::outputVolumeText (0.5), "+0.00 dB");
    EXPECT_EQ (Morvel::Panel::outputVolumeText (1.0), "+6.02 dB");
    EXPECT_EQ (Morvel::Panel::outputVolumeText (0.0), "-INF dB");
}

TEST_F (BottomPanelTest, LayoutPlacesTheChildrenAlongTheBar)
{
    // At 650 by 30, the children run left to right: logo 0 to 30, resample 171 to 193, list 197 to
    // 453, filter 458 to 516, limiter 516 to 574, knob 574 to 604, label from 599. The Load
    // button's bounds are in the list's own coordinates.
    panel->setBounds (0, 0, 650, 30);
    EXPECT_EQ (panel->getLogoButton().getBounds(), juce::Rectangle<int> (0, 0, 30, 30));
    EXPECT_EQ (panel->getResampleButton().getBounds(), juce::Rectangle<int> (171, 4, 22, 22));
    EXPECT_EQ (panel->getImpulseList().getBounds(), juce::Rectangle<int> (197, 0, 256, 30));
    EXPECT_EQ (panel->getFilterToggle().getBounds(), juce::Rectangle<int> (458, 0, 58, 30));
    EXPECT_EQ (panel->getLimiterToggle().getBounds(), juce::Rectangle<int> (516, 0, 58, 30));
    EXPECT_EQ (panel->getOutputKnob().getBounds(), juce::Rectangle<int> (574, 0, 30, 30));
    EXPECT_EQ (panel->getOutputLabel().getBounds(), juce::Rectangle<int> (599, 0, 46, 30));
    EXPECT_EQ (panel->getImpulseList().getLoadButton().getBounds(), juce::Rectangle<int> (4, 7, 22, 16));
}

//==============================================================================
// The About dialog

TEST (AboutDialog, AreasFollowTheDesignAtScaleOneAndDoubleAtScaleTwo)
{
    Processor processor;
    FakeEditor editor (processor);

    // The content reads the editor's scale when it is built; at scale 1 it is 460 by 350.
    AboutContent content (editor);
    EXPECT_EQ (content.getWidth(), 460);
    EXPECT_EQ (content.getHeight(), 350);
    content.resized();
    const juce::Rectangle<int> expected[] = {
        { 49, 34, 131, 131 }, { 206, 24, 230, 24 }, { 206, 64, 230, 41 }, { 24, 302, 412, 24 },
        { 24, 249, 412, 48 }, { 24, 175, 412, 16 }, { 24, 201, 412, 38 },
    };
    // Seven design areas, checked one by one; the logo strip and credits must sit exactly in
    // theirs.
    ASSERT_EQ (content.getAreas().size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (content.getAreas()[i], expected[i]) << "area " << i;
    EXPECT_EQ (content.getLogoStrip().getBounds(), expected[Morvel::About::logoArea]);
    EXPECT_EQ (content.getCredits().getBounds(), expected[Morvel::About::creditsArea]);

    // The scale is set before building the second content, since the size is taken at
    // construction: 920 by 700, with the title size and frame line read at the larger scale.
    editor.scale = 2.0f;
    AboutContent large (editor);
    EXPECT_EQ (large.getWidth(), 920);
    EXPECT_EQ (large.getHeight(), 700);
    large.resized();
    EXPECT_EQ (large.size (AboutContent::titleSize), 48.0f);
    EXPECT_EQ (large.size (AboutContent::frameLine), 8.0f);
    EXPECT_EQ (large.area (Morvel::About::creditsArea).getHeight(), 76);
}

/** Records what the opener would have started instead of starting it. */
struct OpenerRecorder
{
    juce::StringArray lastArguments;
    OpenerRecorder()
    {
        // The launcher records the arguments and reports success, so no program is started.
        setOpenLauncherForTesting ([this] (const juce::StringArray& arguments)
                                   {
                                       lastArguments = arguments;
                                       return true;
                                   });
    }
    // An empty function is installed on destruction, so later tests see no recorder.
    ~OpenerRecorder() { setOpenLauncherForTesting ({}); }
};

TEST (AboutDialog, LogoOpensTheWebSiteFrameClosesCreditsDoNothing)
{
    ASSERT_DISPLAY();
    Processor processor;
    FakeEditor editor (processor);
    editor.setSize (650, 650);
    // The editor is put on the desktop so the dialog has a visible window to open over.
    editor.addToDesktop (0);
    editor.setVisible (true);
    OpenerRecorder opener;

    // The SafePointer turns null once the dialog is deleted, which is how the test sees it close.
    juce::Component::SafePointer<Morvel::About::DialogWindow> dialog (Morvel::About::launchAboutDialog (editor));
    GuiTesting::pumpMessages (50);
    ASSERT_NE (dialog.getComponent(), nullptr);
    auto* content = dynamic_cast<AboutContent*> (dialog->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_TRUE (dialog->isCurrentlyModal (false));
    EXPECT_EQ (content->getWidth(), 460);

    // The picture as the dialog draws it: the orange frame line 10 units
    // in, the version box a faint grey, the title in orange, the logo where
    // the layout puts it.
    const auto picture = GuiTesting::record (*content);
    // Written to the working directory for a person to look at; the test does not read it back.
    GuiTesting::writePng (picture.image, juce::File::getCurrentWorkingDirectory().getChildFile ("about-dialog.png"));
    EXPECT_EQ (picture.image.getBounds(), juce::Rectangle<int> (460, 350));
    // Points 12 units in from the left, top and right edges, on the frame line drawn 10 units in.
    for (const auto frame : { juce::Point<int> (12, 175), juce::Point<int> (230, 12), juce::Point<int> (447, 175) })
        EXPECT_LE (GuiTesting::colourDistance (GuiTesting::pixelAt (picture.image, frame), Palette::orange), 2)
            << frame.toString();
    // The corner at 5,5 lies outside the frame and stays transparent.
    EXPECT_TRUE (GuiTesting::pixelAt (picture.image, 5, 5).isTransparent()) << "outside the frame: the window's black";
    const auto valueBox = GuiTesting::pixelAt (picture.image, 209, 88); // left of the centred "1.0.3"
    EXPECT_LE (GuiTesting::colourDistance (valueBox, Palette::grey.withAlpha (0.15f)), 3);
    EXPECT_EQ (picture.textColour(), Palette::orange) << "the title comes first, in orange";
    EXPECT_EQ (content->getLogoStrip().getBounds(), juce::Rectangle<int> (49, 34, 131, 131));

    // The logo links to the maker's site through the project's opener.
    auto& logo = content->getLogoStrip();
    // A press at the logo's centre should call the launcher with the site address and keep the
    // dialog open.
    GuiTesting::press (logo, logo.getLocalBounds().getCentre().toFloat());
    GuiTesting::pumpMessages (20);
    EXPECT_EQ (opener.lastArguments, juce::StringArray (juce::String ("xdg-open"), websiteAddress));
    EXPECT_NE (dialog.getComponent(), nullptr) << "the logo keeps the dialog open";

    auto& credits = content->getCredits();
    GuiTesting::press (credits, credits.getLocalBounds().getCentre().toFloat());
    GuiTesting::pumpMessages (20);
    EXPECT_NE (dialog.getComponent(), nullptr) << "the credits keep the dialog open";

    // Another window's modal component is never dismissed by the dialog.
    GuiTesting::press (*content, { 5.0f, 5.0f });
    // The press at 5,5 is outside the frame, which closes and deletes the dialog.
    GuiTesting::pumpMessages (100);
    EXPECT_EQ (dialog.getComponent(), nullptr) << "a click on the frame closes and deletes the dialog";
    editor.removeFromDesktop();
}

TEST (AboutDialog, ClosingDismissesOnlyItself)
{
    ASSERT_DISPLAY();
    Processor processor;
    FakeEditor editor (processor);
    editor.setSize (650, 650);

    // Somebody else's modal window under the dialog.
    juce::Component other;
    // A modal component not owned by the dialog; it must stay modal after the dialog goes.
    other.setSize (100, 100);
    other.addToDesktop (0);
    other.setVisible (true);
    other.enterModalState (false);

    juce::Component::SafePointer<Morvel::About::DialogWindow> dialog (Morvel::About::launchAboutDialog (editor));
    GuiTesting::pumpMessages (50);
    ASSERT_NE (dialog.getComponent(), nullptr);
    // Dismissing removes the dialog alone; the other component's modal state is checked
    // afterwards.
    dialog->dismiss();
    GuiTesting::pumpMessages (100);
    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_TRUE (other.isCurrentlyModal (false)) << "the other window stays modal";
    // Leaves modal state and the desktop so later tests start with no modal component.
    other.exitModalState (0);
    other.removeFromDesktop();
    GuiTesting::pumpMessages (20);
}

//==============================================================================
// Under a display: the chooser, and screenshots for a person to look at

TEST_F (BottomPanelTest, ChooserOpensAtItsStartFolderAndAPickedResponseIsHeard)
{
    ASSERT_DISPLAY();
    Folder folder;
    const auto response = folder.add ("room.wav");
    // The last pick names a file that does not exist; the chooser should open in its parent, the
    // folder root.
    processor->impulseResponseFolder = folder.root.getChildFile ("nothing-yet.wav").getFullPathName();
    // A static flag: JUCE's own dialog is used so the test can find its browser and Open button.
    // It is set back to true at the end.
    Morvel::List::Impulse<Processor, FakeEditor>::useNativeChooser = false;

    // Processor as a wire with the response loader after it.
    switchModulesOff (*processor);
    // render processes eight blocks of test signal and returns the energy of the last block only.
    processor->prepareToPlay (48000.0, 256);
    const auto render = [this]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double energy = 0.0;
        for (int block = 0; block < 8; ++block)
        {
            fillSignal (buffer, block * 256);
            processor->processBlock (buffer, midi);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                energy += buffer.getSample (c, i) * buffer.getSample (c, i);
        return energy;
    };
    const double before = render();

    editor->addToDesktop (0);
    editor->setVisible (true);
    panel->getImpulseList().openChooser();
    GuiTesting::pumpMessages (200);

    juce::FileBrowserComponent* browser = nullptr;
    juce::Component* dialogBox = nullptr;
    // Searches the modal components for JUCE's chooser box; the browser is taken from its
    // children, or from a grandchild when no direct child is one.
    for (int i = 0; i < juce::ModalComponentManager::getInstance()->getNumModalComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (
                juce::ModalComponentManager::getInstance()->getModalComponent (i)))
        {
            dialogBox = box;
            for (auto* child : box->getChildren())
                if (auto* content = dynamic_cast<juce::FileBrowserComponent*> (child))
                    browser = content;
            if (browser == nullptr)
                for (auto* child : box->getChildren())
                    for (auto* grandChild : child->getChildren())
                        if (auto* content = dynamic_cast<juce::FileBrowserComponent*> (grandChild))
                            browser = content;
        }
    ASSERT_NE (dialogBox, nullptr) << "JUCE's own chooser is up";
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), folder.root) << "it opens in the folder of the last pick";
    GuiTesting::writePng (GuiTesting::snapshot (*dialogBox),
                          juce::File::getCurrentWorkingDirectory().getChildFile ("impulse-chooser.png"));

    // Types the response name into the browser, as a person would, before pressing Open.
    browser->setFileName (response.getFileName());
    // A std::function rather than a plain lambda, so the search can call itself through findOpen
    // for nested children.
    std::function<juce::TextButton*(juce::Component&)> findOpen = [&findOpen] (juce::Component& parent) -> juce::TextButton*
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Open")
                return button;
            if (auto* found = findOpen (*child))
                return found;
        }
        return nullptr;
    };
    auto* openButton = findOpen (*dialogBox);
    ASSERT_NE (openButton, nullptr);
    openButton->triggerClick();
    GuiTesting::pumpMessages (300);

    // Picking sets the current response and makes the picked file the start for the next chooser.
    EXPECT_EQ (processor->getText (0), response.getFullPathName());
    EXPECT_EQ (processor->impulseResponseFolder, response.getFullPathName()) << "the next chooser starts here";
    EXPECT_TRUE (panel->getImpulseList().isLoaded());
    // Waits up to 5000 for the loader's background work before rendering.
    ASSERT_TRUE (processor->getIRLoader().waitForPendingWork (5000));
    // One render lets the loader take the new response at a block start; only the second render is
    // compared.
    render(); // the loader takes the new response at a block start
    const double after = render();
    EXPECT_GT (std::abs (after - before), 1e-3 * before) << "the picked response changes the sound";

    editor->removeFromDesktop();
    processor->releaseResources();
    Morvel::List::Impulse<Processor, FakeEditor>::useNativeChooser = true;
}

TEST_F (BottomPanelTest, OnePressOpensOneChooser)
{
    ASSERT_DISPLAY();
    // JUCE's own chooser again, so a press opens a dialog the test can close.
    Morvel::List::Impulse<Processor, FakeEditor>::useNativeChooser = false;
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    GuiTesting::pumpMessages (50);

    auto& list = panel->getImpulseList();
    ASSERT_FALSE (list.isLoaded());
    // The box spans y 3 to 27 of the 30-unit list, leaving 3-unit strips above and below.
    ASSERT_EQ (list.getComboBox().getBounds(), juce::Rectangle<int> (0, 3, 256, 24));
    // The 3-unit strips above and below the box are the list's own; the
    // box (dimmed, so it takes no press itself) and the Load button are its
    // children.
    struct Place
    {
        const char* what;
        juce::Point<float> at;
    };
    // y 1 lies in the top strip, 28.5 in the bottom strip and 15 in the box; the Load button is
    // pressed at its centre.
    const Place places[] = { { "the strip above the box", { 120.0f, 1.0f } },
                             { "the strip below the box", { 120.0f, 28.5f } },
                             { "the box", { 120.0f, 15.0f } },
                             { "the Load button", list.getLoadButton().getBounds().getCentre().toFloat() } };
    for (const auto& place : places)
    {
        // Each press must raise the opening count by exactly one and leave a chooser.
        const int before = list.getChooserOpenings();
        ASSERT_TRUE (GuiTesting::clickThroughPeer (list, place.at));
        GuiTesting::pumpMessages (100);
        EXPECT_EQ (list.getChooserOpenings(), before + 1) << place.what;
        EXPECT_NE (list.getChooser(), nullptr) << place.what;

        // The dialog goes, as a cancel would: the next press reaches the list.
        for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        {
            // Leaves modal state up to ten times, pumping between, as a cancel would, so the next
            // press reaches the list.
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
            GuiTesting::pumpMessages (30);
        }
        EXPECT_TRUE (processor->getText (0).isEmpty()) << "a cancelled chooser changes nothing";
    }
    editor->removeFromDesktop();
    Morvel::List::Impulse<Processor, FakeEditor>::useNativeChooser = true;
}

/** True when some pixel of the area differs by more than a faint shade. */
bool areaDiffers (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Scans every pixel of the area and returns true at the first pair more than 40 apart by
    // colourDistance.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (GuiTesting::colourDistance (GuiTesting::pixelAt (a, x, y), GuiTesting::pixelAt (b, x, y)) > 40)
                return true;
    return false;
}

TEST_F (BottomPanelTest, ScreenshotsLoadedAndUnloadedAtBothScales)
{
    Folder folder;
    const auto response = folder.add ("Cabinet Room.wav").getFullPathName();
    const auto out = juce::File::getCurrentWorkingDirectory();
    for (int scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        // The panel drawn as the window shows it at that size.
        const auto shot = [this, scale]
        {
            // Paints the whole panel into a 650 by 30 image times the scale, with the scale
            // applied as a transform.
            return GuiTesting::paintInto (650 * scale, 30 * scale,
                                          [this, scale] (juce::Graphics& g)
                                          {
                                              g.addTransform (juce::AffineTransform::scale ((float) scale));
                                              panel->paintEntireComponent (g, true);
                                          });
        };
        // A design-space area of the panel, in the picture.
        const auto inPicture = [scale] (juce::Rectangle<int> r) { return r * scale; };

        // Unloaded first, then loaded, into two pictures of the same size for pixel comparison.
        panel->showImpulseResponse ({});
        const auto unloaded = shot();
        GuiTesting::writePng (unloaded, out.getChildFile ("bottom-panel-unloaded-" + juce::String (scale) + "x.png"));
        panel->showImpulseResponse (response);
        const auto loaded = shot();
        GuiTesting::writePng (loaded, out.getChildFile ("bottom-panel-loaded-" + juce::String (scale) + "x.png"));

        EXPECT_EQ (loaded.getBounds(), juce::Rectangle<int> (650 * scale, 30 * scale));
        // The black bar behind the controls, between the logo and the resample button.
        const auto bar = inPicture ({ 60, 12, 1, 1 }).getPosition();
        // The bar point at design 60,12 lands at 120,24 at scale 2 and must be black in both
        // pictures.
        EXPECT_LE (GuiTesting::colourDistance (GuiTesting::pixelAt (loaded, bar), Palette::black), 1);
        EXPECT_LE (GuiTesting::colourDistance (GuiTesting::pixelAt (unloaded, bar), Palette::black), 1);
        // The logo is drawn in both.
        EXPECT_FALSE (GuiTesting::isBlank (loaded.getClippedImage (inPicture ({ 0, 0, 30, 30 }))));
        // Loaded: the Next button over the box's right end (list at 197,
        // Next at 238, 3 in it), the resample button and the Load button's
        // cross in place of its folder; unloaded, none of them.
        EXPECT_TRUE (areaDiffers (loaded, unloaded, inPicture ({ 197 + 238, 3, 12, 24 }))) << "Next";
        // At scale 2 the resample area 175,4,22,22 becomes 350,8,44,44 in the picture.
        EXPECT_TRUE (areaDiffers (loaded, unloaded, inPicture ({ 175, 4, 22, 22 }))) << "resample";
        EXPECT_TRUE (areaDiffers (loaded, unloaded, inPicture ({ 197 + 4, 7, 22, 16 }))) << "Load";
        // Far from all of them nothing changes: the limiter toggle.
        EXPECT_FALSE (areaDiffers (loaded, unloaded, inPicture ({ 516, 0, 58, 30 }))) << "limiter";
    }
}
} // namespace
