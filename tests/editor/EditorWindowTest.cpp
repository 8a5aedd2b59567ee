// The window on a (virtual) screen: screenshots for a person to look at,
// menus closing with their own window only, the shared look-and-feel, and
// the memory an editor leaves behind.

#include "editor/BottomPanel.h"
#include "tests/editor/EditorTesting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "editor/PictureInventory.h"

#include <cstdlib>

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

        juce::Component::SafePointer<Morvel::About::DialogWindow> about (Morvel::About::launchAboutDialog (editor));
        GuiTesting::pumpMessages (50);
        ASSERT_NE (about.getComponent(), nullptr);
        {
            juce::Graphics g (image);
            const auto origin = editor.getLocalPoint (nullptr, about->getScreenPosition());
            g.drawImageAt (about->createComponentSnapshot (about->getLocalBounds(), true, 1.0f), origin.x, origin.y);
        }
        EXPECT_TRUE (GuiTesting::writePng (image, folder.getChildFile ("editor-" + juce::String (side) + "-about.png")));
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

TEST (EditorWindow, AResizeClosesOnlyTheWindowsOwnMenu)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    OpenWindow first ({ 20, 20 });
    OpenWindow second ({ 700, 20 });

    // A menu shown in the second window.
    ModalStandIn menu;
    second.window.addAndMakeVisible (menu);
    menu.enterModalState (false);
    ASSERT_TRUE (menu.isCurrentlyModal());
    EXPECT_TRUE (second.window.ownsModalComponent (menu));
    EXPECT_FALSE (first.window.ownsModalComponent (menu));

    first.editor->setSize (700, 700);
    GuiTesting::pumpMessages (20);
    EXPECT_TRUE (menu.isCurrentlyModal()) << "another instance's menu was closed";

    second.editor->setSize (700, 700);
    GuiTesting::pumpMessages (20);
    EXPECT_FALSE (menu.isCurrentlyModal());
    second.window.removeChildComponent (&menu);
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
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&second.window));
    GuiTesting::pumpMessages (50);
    auto* shown = juce::Component::getCurrentlyModalComponent();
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
