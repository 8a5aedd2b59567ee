// The window on a (virtual) screen: screenshots for a person to look at,
// menus closing with their own window only, the shared look-and-feel, and
// the memory an editor leaves behind.

#include "editor/BottomPanel.h"
#include "editor/TopPanel.h"
#include "tests/editor/EditorTesting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "editor/PictureInventory.h"

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using EditorTesting::EditorTest;

namespace
{
/** Bytes the program has allocated and not freed. */
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

juce::File screenshotFolder()
{
    if (const char* folder = std::getenv ("ZORBEX_EDITOR_SCREENSHOTS"))
        return juce::File (juce::String::fromUTF8 (folder));
    return juce::File::getCurrentWorkingDirectory().getChildFile ("editor-screenshots");
}

/** A plug-in and its window on the screen. */
struct OpenWindow
{
    BrasmoriaZorbexPlugin processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor{ processor.createEditorIfNeeded() };
    BrasmoriaZorbexAudioProcessorEditor& window = dynamic_cast<BrasmoriaZorbexAudioProcessorEditor&> (*editor);

    explicit OpenWindow (juce::Point<int> position)
    {
        editor->setTopLeftPosition (position);
        editor->addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        editor->setVisible (true);
        GuiTesting::pumpMessages (50);
    }
    ~OpenWindow()
    {
        editor.reset();
        GuiTesting::pumpMessages (20);
    }
};

/** Where two pictures of the same size differ (any channel by more than 8):
    the ink of whatever was hidden in one of them. */
juce::Rectangle<int> inkBetween (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> ink;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > 8 || std::abs (p.getGreen() - q.getGreen()) > 8
                || std::abs (p.getBlue() - q.getBlue()) > 8)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        }
    return ink;
}

/** Rows of the first run, from the top of `area`, of rows holding a pixel
    brighter than `threshold`: the height of the topmost printed line. */
int firstLineHeight (const juce::Image& image, juce::Rectangle<int> area, float threshold)
{
    int rows = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        bool lit = false;
        for (int x = area.getX(); x < area.getRight() && !lit; ++x)
            lit = image.getPixelAt (x, y).getBrightness() > threshold;
        if (lit)
            ++rows;
        else if (rows > 0)
            break;
    }
    return rows;
}

/** A component that stands for a menu or dialog, shown modally. */
struct ModalStandIn : juce::Component
{
    ModalStandIn() { setSize (40, 40); }
};
} // namespace

TEST_F (EditorTest, ScreenshotsAtEverySize)
{
    ASSERT_DISPLAY();
    auto& editor = openEditor();
    editor.addToDesktop (0);
    editor.setVisible (true);
    const auto folder = screenshotFolder();
    ASSERT_TRUE (folder.createDirectory());

    for (int side : { 650, 975, 1300 })
    {
        editor.setSize (side, side);
        editor.runRefreshTick();
        GuiTesting::pumpMessages (50);
        ASSERT_TRUE (EditorTesting::waitForPadPictures (editor));
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), side);
        const auto file = folder.getChildFile ("editor-" + juce::String (side) + ".png");
        EXPECT_TRUE (GuiTesting::writePng (image, file)) << file.getFullPathName();

        // The amplifier display lines up with the background at every size:
        // the tube window's centre and a knob's centre map to the same
        // design points whatever the scale.
        const float scale = static_cast<float> (side) / 1300.0f;
        const auto knob = editor.getAmpKnob (0).getBounds().getCentre();
        const auto knobOnScreen = editor.getLocalPoint (&editor.getAmpKnob (0), juce::Point<int> (50, 62));
        EXPECT_NEAR (knobOnScreen.x, (knob.x) * scale, 2.0);
        EXPECT_NEAR (knobOnScreen.y, (60 + knob.y) * scale, 2.0);
        const auto padOnScreen = editor.getLocalPoint (&editor.getMicPad (false), juce::Point<int> (0, 0));
        EXPECT_NEAR (padOnScreen.x, 650 * scale, 1.0);
        EXPECT_NEAR (padOnScreen.y, 752 * scale, 1.0);
    }

    // The whole window with a user response loaded, and with the About
    // dialog open over it (drawn where it sits on the screen).
    const auto response = scratch.scratch.folder.getChildFile ("Responses").getChildFile ("Room 1.wav");
    ASSERT_TRUE (response.getParentDirectory().createDirectory());
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (response);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        juce::AudioBuffer<float> buffer (1, 256);
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }
    editor.acceptImpulseResponseFile (response.getFullPathName());
    ASSERT_TRUE (editor.getBottomPanel().getImpulseList().isLoaded());
    for (int side : { 650, 975, 1300 })
    {
        editor.setSize (side, side);
        editor.runRefreshTick();
        GuiTesting::pumpMessages (50);
        auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (GuiTesting::writePng (image, folder.getChildFile ("editor-" + juce::String (side) + "-loaded.png")));
        // The list shows the response by name, and its Next button where the
        // layout puts it: over the right end of the list (Bottom panel at
        // 0, 620, list at 197 in it, Next at 238, 3, 12 x 24 in the list).
        EXPECT_EQ (editor.getBottomPanel().getImpulseList().getComboBox().getText(), "Room 1");
        const float s = static_cast<float> (side) / 650.0f;
        const auto next = editor.getLocalArea (&editor.getBottomPanel().getImpulseList().getNextButton(),
                                               editor.getBottomPanel().getImpulseList().getNextButton().getLocalBounds());
        EXPECT_NEAR (next.getX(), (197 + 238) * s, 1.5);
        EXPECT_NEAR (next.getY(), (620 + 3) * s, 1.5);
        EXPECT_NEAR (next.getWidth(), 12 * s, 1.5);

        juce::Component::SafePointer<Morvel::About::DialogWindow> about (Morvel::About::launchAboutDialog (editor));
        GuiTesting::pumpMessages (50);
        ASSERT_NE (about.getComponent(), nullptr);
        // The dialog grows with the window and sits centred over it.
        auto* content = about->getContentComponent();
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getWidth(), static_cast<int> (460.0f * s));
        EXPECT_EQ (content->getHeight(), static_cast<int> (350.0f * s));
        EXPECT_LE (about->getScreenBounds().getCentre().getDistanceFrom (editor.getScreenBounds().getCentre()), 1);
        const auto origin = editor.getLocalPoint (nullptr, about->getScreenPosition());
        {
            juce::Graphics g (image);
            g.drawImageAt (about->createComponentSnapshot (about->getLocalBounds(), true, 1.0f), origin.x, origin.y);
        }
        EXPECT_TRUE (GuiTesting::writePng (image, folder.getChildFile ("editor-" + juce::String (side) + "-about.png")));
        // In the picture: the dialog's black where it covers the window, and
        // its orange frame line (10 units in, 4 thick) at that scale.
        EXPECT_EQ (GuiTesting::pixelAt (image, origin + juce::Point<int> (3, 3)), juce::Colours::black);
        const auto frame = editor.getLocalPoint (content, juce::Point<int> (static_cast<int> (12.0f * s), content->getHeight() / 2));
        EXPECT_LE (GuiTesting::colourDistance (GuiTesting::pixelAt (image, frame), Palette::orange), 2);
        about->dismiss();
        GuiTesting::pumpMessages (50);
    }
    editor.removeFromDesktop();
}

// At the default size the faceplate's legends are tall enough to read, and
// the corner resizer's grip lies clear of the Bottom panel's OUT label.
TEST_F (EditorTest, AtTheDefaultSizeTheLegendsReadAndTheGripKeepsOffTheOutLabel)
{
    ASSERT_DISPLAY();
    auto& editor = openEditor();
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.setSize (650, 650);
    editor.runRefreshTick();
    GuiTesting::pumpMessages (50);
    const auto shot = [&] { return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f); };
    const auto window = shot();
    ASSERT_EQ (window.getWidth(), 650);

    // "POWER" over the power switch (below the tube window's chrome frame):
    // its capitals at least 5 pixels tall.
    EXPECT_GE (firstLineHeight (window, { 55, 179, 54, 13 }, 0.35f), 5);

    juce::ResizableCornerComponent* grip = nullptr;
    for (auto* child : editor.getChildren())
        if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (child))
            grip = corner;
    ASSERT_NE (grip, nullptr) << "the window has no corner resizer";
    ASSERT_TRUE (grip->isVisible());
    grip->setVisible (false);
    const auto withoutGrip = shot();
    grip->setVisible (true);

    auto& label = editor.getBottomPanel().getOutputLabel();
    label.setVisible (false);
    const auto withoutLabel = shot();
    label.setVisible (true);

    const auto gripInk = inkBetween (window, withoutGrip);
    const auto labelInk = inkBetween (window, withoutLabel);
    ASSERT_FALSE (gripInk.isEmpty());
    ASSERT_FALSE (labelInk.isEmpty());
    EXPECT_FALSE (gripInk.expanded (1).intersects (labelInk))
        << "grip " << gripInk.toString() << ", OUT label " << labelInk.toString();
    editor.removeFromDesktop();
}

/** What a window can open, and how the user opens it: by a click through
    the window system where a click opens it. */
struct Opener
{
    const char* what;
    std::function<void (BrasmoriaZorbexAudioProcessorEditor&)> open;
    /** Closes by itself when another window takes the keyboard focus, as a
        window's layout pass does (it brings its Bottom panel to the front
        with the focus). */
    bool closesOnFocusLoss = false;
};

/** Another size for the window, each time. */
void resizeAnew (juce::AudioProcessorEditor& editor)
{
    const int side = editor.getWidth() == 650 ? 700 : 650;
    editor.setSize (side, side);
}

std::vector<Opener> openers()
{
    using Editor = BrasmoriaZorbexAudioProcessorEditor;
    return {
        { "main menu", [] (Editor& e) { GuiTesting::clickThroughPeer (e.getTopPanel().getMainMenu().getMenuButton()); } },
        { "oversampling pop-up", [] (Editor& e) { GuiTesting::clickThroughPeer (e.getTopPanel().getOversamplingMenu()); } },
        { "preset list pop-up",
          [] (Editor& e) { GuiTesting::clickThroughPeer (e.getTopPanel().getPresetList().getComboBox()); } },
        { "About dialog", [] (Editor& e) { GuiTesting::clickThroughPeer (e.getBottomPanel().getLogoButton()); },
          true },
        { "gate call-out",
          [] (Editor& e)
          {
              if (auto* options = e.getTopPanel().getGateToggle().getOptionsButton())
                  GuiTesting::clickThroughPeer (*options);
          } },
        // The manual is not installed in the scratch folders: a message box.
        { "message box", [] (Editor& e) { e.getTopPanel().getMainMenu().handleMenuResult (7); } },
    };
}

/** Opens what the opener opens in that window and returns it (the front
    modal component), or null when nothing came up. */
juce::Component* openIn (BrasmoriaZorbexAudioProcessorEditor& editor, const Opener& opener)
{
    auto* before = juce::Component::getCurrentlyModalComponent();
    opener.open (editor);
    for (int i = 0; i < 20; ++i)
    {
        GuiTesting::pumpMessages (20);
        auto* front = juce::Component::getCurrentlyModalComponent();
        if (front != nullptr && front != before)
            return front;
    }
    return nullptr;
}

void closeEverything()
{
    for (int i = 0; i < 10 && juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; ++i)
    {
        if (auto* front = juce::Component::getCurrentlyModalComponent())
            front->exitModalState (0);
        GuiTesting::pumpMessages (30);
    }
}

TEST (EditorWindow, AResizeClosesWhatTheWindowOpenedAndNothingElse)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    OpenWindow first ({ 20, 20 });
    OpenWindow second ({ 700, 20 });
    *second.processor.gateOnParameter = true;
    second.window.runRefreshTick();

    for (const auto& opener : openers())
    {
        SCOPED_TRACE (opener.what);
        // Windows of other tests on the same display may take the focus,
        // which closes a menu by itself: such a round is run again.
        bool checked = false;
        for (int attempt = 0; attempt < 5 && !checked; ++attempt)
        {
            closeEverything();
            juce::Component::SafePointer<juce::Component> opened (openIn (second.window, opener));
            if (opened == nullptr)
                continue;
            ASSERT_TRUE (second.window.ownsModalComponent (*opened));
            ASSERT_FALSE (first.window.ownsModalComponent (*opened));

            if (!opener.closesOnFocusLoss)
            {
                resizeAnew (*first.editor);
                GuiTesting::pumpMessages (30);
                if (opened == nullptr || !opened->isVisible() || !opened->isCurrentlyModal (false))
                    continue; // closed by another window's focus, or by the first window: see below
            }

            resizeAnew (*second.editor);
            // Gone from the screen at once, and out of the modal state.
            EXPECT_TRUE (opened == nullptr || !opened->isVisible());
            GuiTesting::pumpMessages (50);
            EXPECT_TRUE (opened == nullptr || !opened->isCurrentlyModal (false));
            checked = true;
        }
        EXPECT_TRUE (checked) << "never stayed open while the other window was resized";
    }

    // A modal component inside the window goes too.
    closeEverything();
    ModalStandIn standIn;
    second.window.addAndMakeVisible (standIn);
    standIn.enterModalState (false);
    first.editor->setSize (750, 750);
    GuiTesting::pumpMessages (20);
    EXPECT_TRUE (standIn.isCurrentlyModal()) << "another instance's was closed";
    second.editor->setSize (750, 750);
    GuiTesting::pumpMessages (20);
    EXPECT_FALSE (standIn.isCurrentlyModal());
    second.window.removeChildComponent (&standIn);
    closeEverything();
}

TEST (EditorWindow, ClosingTheWindowClosesWhatItOpened)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    OpenWindow other ({ 20, 20 });
    for (const auto& opener : openers())
    {
        SCOPED_TRACE (opener.what);
        bool checked = false;
        for (int attempt = 0; attempt < 5 && !checked; ++attempt)
        {
            closeEverything();
            auto window = std::make_unique<OpenWindow> (juce::Point<int> (700, 20));
            *window->processor.gateOnParameter = true;
            window->window.runRefreshTick();
            juce::Component::SafePointer<juce::Component> opened (openIn (window->window, opener));
            if (opened == nullptr || !opened->isVisible())
                continue;

            // The host closes the window: nothing it opened stays on the
            // screen, and what it opened is gone by the next messages (the
            // About dialog at once: it shows the editor's scale).
            window->editor.reset();
            EXPECT_TRUE (opened == nullptr || !opened->isVisible());
            if (juce::String (opener.what) == "About dialog")
                EXPECT_EQ (opened.getComponent(), nullptr);
            GuiTesting::pumpMessages (100);
            EXPECT_EQ (opened.getComponent(), nullptr);
            window.reset();
            // Nothing runs for the deleted window afterwards (AddressSanitizer
            // would see a timer or a layout reach it).
            resizeAnew (*other.editor);
            GuiTesting::pumpMessages (100);
            checked = true;
        }
        EXPECT_TRUE (checked) << "could not be opened";
    }
    closeEverything();
}

TEST (EditorWindow, ClosingOneWindowLeavesTheOtherItsLookAndFeel)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    auto first = std::make_unique<OpenWindow> (juce::Point<int> (20, 20));
    OpenWindow second ({ 700, 20 });
    auto* shared = &second.window.getLookAndFeel();
    EXPECT_EQ (&first->window.getLookAndFeel(), shared);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);

    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    EXPECT_NE (dynamic_cast<Morvel::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // A menu of the remaining window draws with it.
    juce::PopupMenu menu;
    menu.addItem (1, "Item");
    // Another test's window taking the focus closes a menu by itself: it
    // is opened again then.
    juce::Component* shown = nullptr;
    for (int attempt = 0; attempt < 5 && shown == nullptr; ++attempt)
    {
        menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&second.window));
        GuiTesting::pumpMessages (50);
        shown = juce::Component::getCurrentlyModalComponent();
    }
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (&shown->getLookAndFeel(), shared);
    // A resize of its own window closes it.
    second.editor->setSize (800, 800);
    GuiTesting::pumpMessages (50);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST (EditorWindow, OpeningAndClosingTenTimesKeepsAtMostOneDecodedStrip)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    BrasmoriaZorbexPlugin processor;
    const auto openAndClose = [&]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        editor->addToDesktop (0);
        editor->setVisible (true);
        GuiTesting::pumpMessages (30);
        editor.reset();
        GuiTesting::pumpMessages (30);
    };

    openAndClose(); // caches, fonts and the pads' strips settle in
    const auto before = heapInUse();
    for (int i = 0; i < 10; ++i)
        openAndClose();
    const auto after = heapInUse();

    const auto& strip = PictureInventory::micPad;
    const size_t oneStrip = static_cast<size_t> (strip.width) * static_cast<size_t> (strip.height) * 4u;
    EXPECT_LE (after, before + oneStrip) << "grew by " << (after - before) << " bytes";
}

namespace
{
using ImpulseListOfEditor = Morvel::List::Impulse<BrasmoriaZorbexAudioProcessor, BrasmoriaZorbexAudioProcessorEditor>;

using EditorTesting::chooserOnScreen;

/** A host's window for a plug-in, and in it the window a plug-in format's
    wrapper puts on the desktop inside the host's (its native parent) to hold
    the editor. When the user closes it, the host may delete the editor, have
    the wrapper hide its window or take it off the desktop, or hide its own
    window and keep everything in it, which the framework is not told of. */
struct HostWindow
{
    BrasmoriaZorbexPlugin processor;
    juce::Component hostWindow;
    juce::Component view;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    HostWindow()
    {
        hostWindow.setBounds (40, 40, 1000, 1000);
        hostWindow.addToDesktop (0);
        hostWindow.setVisible (true);
        putViewInHostWindow();
        openEditor();
    }
    ~HostWindow()
    {
        editor.reset();
        view.removeFromDesktop();
        hostWindow.removeFromDesktop();
        GuiTesting::pumpMessages (20);
    }

    void putViewInHostWindow()
    {
        view.addToDesktop (0, hostWindow.getWindowHandle());
        view.setVisible (true);
    }

    void setHostWindowShown (bool shown)
    {
        auto* peer = hostWindow.getPeer();
        if (peer == nullptr)
            return;
        peer->setVisible (shown);
        if (shown)
            keepViewInFront();
    }

    /** The host's window here is one of the framework's own desktop windows,
        which a real host's never is (it belongs to the host's toolkit). When
        it is mapped again, the framework takes it for a top-level window
        coming to the front of its others, and as it hit-tests a point from
        its front window down, it then finds the host's window covering the
        view that lies inside it: a click there reaches nothing. A user's
        click comes as an X event queued after the map, so the plug-in has
        always handled the map by then; a click sent straight to the peer
        does not wait for it. So: wait until the map has been handled, then
        put the view back in front of the host's window, where it is on the
        screen. */
    void keepViewInFront()
    {
        const auto frontIndex = [] (const juce::Component& window)
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (desktop.getComponent (i) == &window)
                    return i;
            return -1;
        };
        const auto mapHandled = [&] { return frontIndex (hostWindow) > frontIndex (view); };
        for (int waited = 0; waited < 2000 && !mapHandled(); waited += 10)
            if (GuiTesting::pumpMessages (10) == 0)
                juce::Thread::sleep (10);
        EXPECT_TRUE (mapHandled()) << "the host's window shown again was never handled";
        if (auto* viewPeer = view.getPeer())
            viewPeer->handleBroughtToFront();
    }

    void openEditor()
    {
        editor.reset (processor.createEditorIfNeeded());
        view.setSize (editor->getWidth(), editor->getHeight());
        view.addAndMakeVisible (*editor);
        GuiTesting::pumpMessages (50);
    }

    BrasmoriaZorbexAudioProcessorEditor& window()
    {
        return dynamic_cast<BrasmoriaZorbexAudioProcessorEditor&> (*editor);
    }

    /** A real click on the response box; the chooser that came up, if any. */
    juce::FileChooserDialogBox* clickResponseBox()
    {
        auto& list = window().getBottomPanel().getImpulseList();
        GuiTesting::clickThroughPeer (list, list.getComboBox().getBounds().getCentre().toFloat());
        for (int i = 0; i < 20 && chooserOnScreen() == nullptr; ++i)
            GuiTesting::pumpMessages (20);
        return chooserOnScreen();
    }
};
} // namespace

TEST (EditorWindow, TheResponseChooserClosesWithItsWindowWhetherTheHostDeletesOrHidesIt)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    const bool wasNative = std::exchange (ImpulseListOfEditor::useNativeChooser, false);
    struct Case
    {
        const char* what;
        std::function<void (HostWindow&)> close, reopen;
    };
    const Case cases[] = {
        { "the host deletes the editor", [] (HostWindow& host) { host.editor.reset(); },
          [] (HostWindow& host) { host.openEditor(); } },
        { "the wrapper hides its window", [] (HostWindow& host) { host.view.setVisible (false); },
          [] (HostWindow& host) { host.view.setVisible (true); } },
        { "the wrapper takes its window off the desktop", [] (HostWindow& host) { host.view.removeFromDesktop(); },
          [] (HostWindow& host) { host.putViewInHostWindow(); } },
        { "the host hides its own window", [] (HostWindow& host) { host.setHostWindowShown (false); },
          [] (HostWindow& host) { host.setHostWindowShown (true); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        closeEverything();
        HostWindow host;
        juce::Component::SafePointer<juce::Component> first (host.clickResponseBox());
        ASSERT_NE (first.getComponent(), nullptr) << "the click opens JUCE's own chooser";

        c.close (host);
        GuiTesting::pumpMessages (100);
        // The refresh tick, as the editor's timer runs it while it is kept.
        if (host.editor != nullptr)
            host.window().runRefreshTick();
        EXPECT_EQ (chooserOnScreen(), nullptr) << "the chooser outlives its window";
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

        c.reopen (host);
        GuiTesting::pumpMessages (50);
        EXPECT_EQ (chooserOnScreen(), nullptr) << "the reopened window brings the old chooser back";
        const int openings = host.window().getBottomPanel().getImpulseList().getChooserOpenings();
        juce::Component::SafePointer<juce::Component> second (host.clickResponseBox());
        EXPECT_NE (second.getComponent(), nullptr) << "a click on the response box opens a chooser";
        EXPECT_EQ (first.getComponent(), nullptr) << "the old chooser is still there";
        EXPECT_EQ (host.window().getBottomPanel().getImpulseList().getChooserOpenings(), openings + 1);
        closeEverything();
    }
    ImpulseListOfEditor::useNativeChooser = wasNative;
}

TEST (EditorWindow, EverySizeOfferedFitsTheScreen)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    using Editor = BrasmoriaZorbexAudioProcessorEditor;
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea;
    // The window has no frame here (no window manager): the room kept for a
    // title bar and a host's controls above the plug-in is the allowance.
    const int fitting = juce::jmin (area.getWidth(), area.getHeight() - Editor::windowFrameAllowance);
    const int largest = juce::jlimit (Editor::designSize, Editor::maximumSize, fitting);

    struct Case
    {
        const char* what;
        /** Done before the window opens. */
        std::function<void (BrasmoriaZorbexPlugin&)> arrange;
        /** Done on the open window. */
        std::function<void (Editor&)> grow;
    };
    const Case cases[] = {
        { "Resize to Max", {}, [] (Editor& e) { e.getTopPanel().getMainMenu().handleMenuResult (5); } },
        { "the corner dragged far beyond the screen",
          {},
          [] (Editor& e)
          {
              auto& grip = e.getResizeGrip();
              const auto from = grip.getLocalBounds().getCentre().toFloat();
              const juce::Point<float> to = from + juce::Point<float> (3000.0f, 3000.0f);
              GuiTesting::pressDragRelease (grip, from, to);
          } },
        { "the default size stored at 1300",
          [] (BrasmoriaZorbexPlugin&) {
              ASSERT_TRUE (EditorSettings::write (EditorSettings::current().settingsFile, { 1300, 1300, true }));
          },
          {} },
        { "a host project's scale of 2", [] (BrasmoriaZorbexPlugin& p) { p.uiScale = 2.0f; }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BrasmoriaZorbexPlugin processor;
        if (c.arrange)
            c.arrange (processor);
        std::unique_ptr<juce::AudioProcessorEditor> owned (processor.createEditorIfNeeded());
        auto& editor = dynamic_cast<Editor&> (*owned);
        editor.setTopLeftPosition (area.getPosition() + juce::Point<int> (10, 10));
        editor.addToDesktop (0);
        editor.setVisible (true);
        GuiTesting::pumpMessages (50);
        if (c.grow)
            c.grow (editor);
        GuiTesting::pumpMessages (50);

        EXPECT_EQ (editor.getWidth(), editor.getHeight()) << "the window stays square";
        EXPECT_LE (editor.getWidth(), area.getWidth());
        EXPECT_LE (editor.getHeight() + Editor::windowFrameAllowance, area.getHeight())
            << "side " << editor.getHeight() << " on a usable area of " << area.toString();
        EXPECT_EQ (editor.getWidth(), largest) << "the largest side that fits, within 650 to 1300";

        owned.reset();
        EditorSettings::write (EditorSettings::current().settingsFile, {});
        GuiTesting::pumpMessages (20);
    }
}
