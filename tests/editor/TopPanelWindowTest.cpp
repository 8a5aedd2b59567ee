// The Top panel on a real (virtual) screen: message boxes answered by mouse
// clicks through the window system's event path, and pictures of the panel
// and its open menus written into the build tree for a person to look at.

#include "tests/editor/TopPanelTesting.h"
#include "tests/plugin/ProcessorTesting.h"

namespace
{
/** Presses and releases the left button over the box's button with that
    text, as the window system delivers a click. */
bool clickAlertButton (juce::AlertWindow& alert, const juce::String& text)
{
    if (alert.getPeer() == nullptr)
        return false;
    // The box may go while messages are pumped between the events (the
    // click answers it): its peer is fetched afresh for every event.
    juce::Component::SafePointer<juce::AlertWindow> box (&alert);
    for (auto* child : alert.getChildren())
    {
        auto* button = dynamic_cast<juce::TextButton*> (child);
        if (button == nullptr || button->getButtonText() != text)
            continue;
        const auto screen = button->localPointToGlobal (button->getLocalBounds().getCentre().toFloat());
        juce::Desktop::setMousePosition (screen.roundToInt());
        const auto time = juce::Time::currentTimeMillis();
        for (const auto& mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                  juce::ModifierKeys() })
        {
            auto* peer = box != nullptr ? box->getPeer() : nullptr;
            if (peer == nullptr)
                break;
            const auto local = peer->globalToLocal (screen);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time);
            GuiTesting::pumpMessages (20);
        }
        return true;
    }
    return false;
}

juce::File screenshotFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile ("screenshots");
    folder.createDirectory();
    return folder;
}

/** The newest window on the desktop that is not `except`. */
juce::Component* newestWindow (juce::Component* except)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != except && c->isVisible())
            return c;
    return nullptr;
}

class TopPanelWindowTest : public ::testing::Test
{
protected:
    PresetFolder presets;
    BrasmoriaZorbexAudioProcessor processor;
    FakeEditor editor;
    std::unique_ptr<TopPanel> top;
    juce::File preset;

    void SetUp() override
    {
        ASSERT_DISPLAY();
        preset = presets.addPreset (processor, "Type A/Brown Hair.mzrp");
        editor.setSize (650, 650);
        top = std::make_unique<TopPanel> (processor, editor);
        editor.top = top.get();
        editor.addAndMakeVisible (*top);
        top->setBounds (0, 0, 650, 30);
    }

    void TearDown() override
    {
        dismissAllModals();
        juce::PopupMenu::dismissAllActiveMenus();
        GuiTesting::pumpMessages (50);
        editor.top = nullptr;
        top = nullptr;
        if (editor.isOnDesktop())
            editor.removeFromDesktop();
    }

    /** Edits a knob so the preset is modified, and asks to save it. */
    juce::AlertWindow* askToSave()
    {
        setHostValue (processor, ParameterIndex::ampGain, 0.83f);
        top->refresh();
        EXPECT_EQ (top->getPresetList().getComboBox().getText(), "Brown Hair*");
        top->getMainMenu().handleMenuResult (1);
        GuiTesting::pumpMessages (50);
        auto* alert = frontAlert();
        if (alert != nullptr)
        {
            EXPECT_EQ (alert->getName(), "Brown Hair is already exist.");
        }
        return alert;
    }

    /** Dispatches messages until the question is answered and gone, for at
        most two seconds: on a loaded machine the answer's messages can come
        after a first moment with an empty queue. */
    void waitForTheAnswer()
    {
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        GuiTesting::pumpMessages (100);
        while (frontAlert() != nullptr && juce::Time::getMillisecondCounter() < end)
        {
            juce::Thread::sleep (5);
            GuiTesting::pumpMessages (20);
        }
    }
};
} // namespace

TEST_F (TopPanelWindowTest, SavePresetOverwritesOnlyAfterAClickOnYes)
{
    GuiTesting::DesktopWindow window (editor, { 60, 60, 650, 650 });
    const auto original = fileBytes (preset);

    auto* alert = askToSave();
    ASSERT_NE (alert, nullptr);
    ASSERT_TRUE (clickAlertButton (*alert, "NO"));
    waitForTheAnswer();
    EXPECT_EQ (frontAlert(), nullptr);
    EXPECT_EQ (fileBytes (preset), original);
    EXPECT_EQ (top->getPresetList().getComboBox().getText(), "Brown Hair*");

    alert = askToSave();
    ASSERT_NE (alert, nullptr);
    ASSERT_TRUE (clickAlertButton (*alert, "YES"));
    waitForTheAnswer();
    EXPECT_EQ (frontAlert(), nullptr);
    EXPECT_NE (fileBytes (preset), original);
    const auto xml = PatchXml::readPresetFile (preset);
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (processor.differsFromPatch (xml.get()));
    EXPECT_EQ (top->getPresetList().getComboBox().getText(), "Brown Hair");
}

TEST_F (TopPanelWindowTest, AResizeWhileAskedLeavesTheFile)
{
    GuiTesting::DesktopWindow window (editor, { 60, 60, 650, 650 });
    const auto original = fileBytes (preset);

    ASSERT_NE (askToSave(), nullptr);
    // What the editor's layout pass does: the front modal window goes with 0.
    editor.setSize (975, 975);
    if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
        modal->exitModalState (0);
    waitForTheAnswer();
    EXPECT_EQ (frontAlert(), nullptr);
    EXPECT_EQ (fileBytes (preset), original);
}

TEST_F (TopPanelWindowTest, ClosingTheEditorWhileAskedLeavesTheFileAndAnswersGoNowhere)
{
    const auto original = fileBytes (preset);
    for (bool clickYesAfterwards : { false, true })
    {
        {
            GuiTesting::DesktopWindow window (editor, { 60, 60, 650, 650 });
            auto* alert = askToSave();
            ASSERT_NE (alert, nullptr);

            // The window closes: the panel goes first.
            editor.top = nullptr;
            top = nullptr;
            if (clickYesAfterwards)
                ASSERT_TRUE (clickAlertButton (*alert, "YES"));
            else
                dismissAllModals();
            waitForTheAnswer();
        }
        EXPECT_EQ (frontAlert(), nullptr);
        EXPECT_EQ (fileBytes (preset), original);

        top = std::make_unique<TopPanel> (processor, editor);
        editor.top = top.get();
        editor.addAndMakeVisible (*top);
        top->setBounds (0, 0, 650, 30);
    }
}

/** The save dialog (JUCE's own) that is up, if any. */
juce::FileChooserDialogBox* frontSaveDialog()
{
    for (auto* component : modalComponents())
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (component))
            return dialog;
    return nullptr;
}

TEST_F (TopPanelWindowTest, SavePresetWithNoFileToOverwriteOpensTheSaveDialog)
{
    GuiTesting::DesktopWindow window (editor, { 60, 60, 650, 650 });
    const bool wasNative = std::exchange (TopPanel::MainMenu::useNativeChooser, false);
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        // A fresh install: the programs' first path, no factory presets yet.
        { "the file is not there", [&] { preset.deleteFile(); } },
        { "the path names a folder", [&] { setCurrentPresetPathForTest (processor, "Type A"); } },
    };
    for (const auto& c : cases)
    {
        c.arrange();
        top->getMainMenu().handleMenuResult (1);
        GuiTesting::pumpMessages (100);
        EXPECT_EQ (frontAlert(), nullptr) << c.what << ": nothing to overwrite, nothing to ask";
        EXPECT_NE (frontSaveDialog(), nullptr) << c.what;
        dismissAllModals();
        EXPECT_TRUE (editor.savedPresetPaths.isEmpty()) << c.what;
    }
    EXPECT_FALSE (preset.exists());
    TopPanel::MainMenu::useNativeChooser = wasNative;
}

/** Counts the processor's snapshot switches: each one writes every host
    parameter that is not locked once, "ampGain" among them. */
struct SwitchCounter : juce::AudioProcessorParameter::Listener
{
    explicit SwitchCounter (BrasmoriaZorbexAudioProcessor& p) : parameter (*p.getHostParameter (ParameterIndex::ampGain))
    {
        parameter.addListener (this);
    }
    ~SwitchCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++switches; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    int switches = 0;
};

TEST_F (TopPanelWindowTest, EachClickOnALetterSwitchesOnceAndLightsOnlyThatLetter)
{
    auto& slot = processor.getPresetSlot (processor.getCurrentProgram());
    slot.channels[1].values[ParameterIndex::ampGain].store (0.2f);
    const float gainA = processor.ampGainParameter->get();
    auto& page = top->getPage();

    // At the design size and at twice it, as the editor scales the panel.
    for (float scale : { 1.0f, 2.0f })
    {
        juce::Component host;
        editor.removeChildComponent (top.get());
        host.addAndMakeVisible (*top);
        top->setTransform (juce::AffineTransform::scale (scale));
        GuiTesting::DesktopWindow window (host, { 40, 40, juce::roundToInt (650 * scale), juce::roundToInt (30 * scale) });
        ASSERT_TRUE (window.isOnScreen());

        SwitchCounter counter (processor);
        int expectedSwitches = 0;
        for (int channel : { 1, 0, 1, 1 })
        {
            ASSERT_TRUE (GuiTesting::clickThroughPeer (page.getSnapshotButton (channel))) << scale;
            GuiTesting::pumpMessages (50);
            ++expectedSwitches; // the letter already on applies its snapshot again
            EXPECT_EQ (counter.switches, expectedSwitches) << "scale " << scale << ", click on " << channel;
            EXPECT_EQ (slot.activeChannel.load(), channel) << scale;
            EXPECT_NEAR (processor.ampGainParameter->get(), channel == 1 ? 0.2f : gainA, 1.0e-5f) << scale;
            EXPECT_TRUE (page.getSnapshotButton (channel).getToggleState()) << "scale " << scale << ", click on " << channel;
            EXPECT_FALSE (page.getSnapshotButton (1 - channel).getToggleState())
                << "scale " << scale << ", click on " << channel;
            EXPECT_EQ (page.getCopyButton().getToggleState(), channel == 1) << scale;
        }

        host.removeChildComponent (top.get());
        top->setTransform ({});
        editor.addAndMakeVisible (*top);
        // Back to A for the next pass.
        top->switchSnapshot (0, true);
    }
}

TEST_F (TopPanelWindowTest, ScreenshotsOfThePanelAndItsMenus)
{
    presets.addPreset (processor, "Type A/Clean 9.mzrp");
    presets.addPreset (processor, "Init.mzrp");
    setHostValue (processor, ParameterIndex::oversampling, 2.0f);
    processor.setStaticParameterLocked ("inputChannel", true);
    setHostValue (processor, ParameterIndex::gateOn, 1.0f);
    // The editor's look, as the editor makes it everyone's default.
    Morvel::LookAndFeel editorLook;
    juce::LookAndFeel::setDefaultLookAndFeel (&editorLook);
    juce::Component host;
    host.setSize (1300, 60);
    host.setOpaque (true);
    editor.removeChildComponent (top.get());
    host.addAndMakeVisible (*top);
    top->setTransform (juce::AffineTransform::scale (2.0f));
    top->getInputMenu().buildItems();
    top->getPresetList().refresh();
    top->refresh();
    top->setInputLevel (0.65f);

    GuiTesting::DesktopWindow window (host, { 40, 40, 1300, 60 });
    const auto folder = screenshotFolder();
    // With the pointer elsewhere: under it the boxes show their item instead.
    juce::Image panel;
    ASSERT_TRUE (window.whileAway ([&] { panel = GuiTesting::snapshot (host); }));
    EXPECT_TRUE (GuiTesting::writePng (panel, folder.getChildFile ("top-panel.png")));
    // What the picture must show at twice the design size: the black band,
    // the oversampling bar orange (on), a green bar lit in the meter.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (1300, 60));
    const auto colourAt = [&panel] (int x, int y) { return GuiTesting::pixelAt (panel, 2 * x, 2 * y); };
    EXPECT_LE (GuiTesting::colourDistance (colourAt (99, 15), Palette::black), 1) << "between knob and meter";
    EXPECT_LE (GuiTesting::colourDistance (colourAt (603, 21), Palette::orange), 2) << "oversampling bar (box 588-618)";
    bool meterLit = false;
    for (int y = 0; y < 60 && !meterLit; ++y)
        for (int x = 2 * 104; x < 2 * 162 && !meterLit; ++x)
            meterLit = GuiTesting::colourDistance (GuiTesting::pixelAt (panel, x, y), Palette::green) <= 8;
    EXPECT_TRUE (meterLit) << "the meter at 0.65 lights green bars";

    const std::pair<const char*, std::function<void()>> menus[] = {
        { "top-input-menu.png", [&] { top->getInputMenu().showPopup(); } },
        { "top-main-menu.png", [&] { top->getMainMenu().showMenu(); } },
        { "top-preset-list.png", [&] { top->getPresetList().getComboBox().showPopup(); } },
        { "top-oversampling-menu.png", [&] { top->getOversamplingMenu().showPopup(); } },
    };
    for (const auto& [name, open] : menus)
    {
        // Tests share one X server: another test's window taking the focus
        // closes an open menu, so a menu that is gone before it is looked
        // at is opened again.
        juce::Component* popup = nullptr;
        for (int attempt = 0; attempt < 5 && popup == nullptr; ++attempt)
        {
            open();
            GuiTesting::pumpMessages (300);
            popup = newestWindow (&host);
            if (popup == nullptr)
            {
                juce::PopupMenu::dismissAllActiveMenus();
                GuiTesting::pumpMessages (100);
            }
        }
        ASSERT_NE (popup, nullptr) << name;
        const auto picture = GuiTesting::snapshot (*popup);
        EXPECT_TRUE (GuiTesting::writePng (picture, folder.getChildFile (name)));
        // A menu in the product's look: its dark background along the left
        // edge, inside the 1-pixel border, with room for a few items.
        EXPECT_GE (picture.getWidth(), 40) << name;
        EXPECT_GE (picture.getHeight(), 40) << name;
        EXPECT_LE (GuiTesting::colourDistance (GuiTesting::pixelAt (picture, 1, picture.getHeight() / 2),
                                               Palette::blackBrighter),
                   2)
            << name;
        juce::PopupMenu::dismissAllActiveMenus();
        GuiTesting::pumpMessages (100);
    }
    std::cout << "[ INFO ] screenshots in " << folder.getFullPathName() << "\n";

    host.removeChildComponent (top.get());
    top->setTransform ({});
    editor.addAndMakeVisible (*top);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
