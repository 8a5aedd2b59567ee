// The window's size as a host and the user set it: a host's size beyond the
// screen is brought inside it, once; the editor's own fit to the screen,
// wherever it is made, and a host's echo of it are never stored; every other
// size is the user's and is stored for the next opening.

#include "editor/TopPanel.h"
#include "tests/editor/EditorTesting.h"

#include <functional>
#include <memory>

namespace
{
using Editor = BrasmoriaZorbexAudioProcessorEditor;
using PresetMenu = Morvel::Brasmoria::Menu::Preset<BrasmoriaZorbexAudioProcessor, Editor>;

/** What a plug-in format's wrapper does with the editor: the host's window
    size goes straight to the editor's bounds (no constrainer asked), and a
    change the editor makes to its own size afterwards is passed to the
    host, which resizes its window and hands the size back. */
struct WrapperLikeHolder : juce::Component
{
    juce::Component* child = nullptr;
    bool resizingChild = false;
    int hostResizes = 0;
    /** A host that keeps its own window size: when the editor asks for
        another, the host gives it this one again a moment later. */
    int insistedSide = 0;

    void resized() override
    {
        if (child == nullptr)
            return;
        const juce::ScopedValueSetter<bool> setting (resizingChild, true);
        child->setBounds (getLocalBounds());
    }
    void childBoundsChanged (juce::Component* changed) override
    {
        if (resizingChild || changed != child)
            return;
        ++hostResizes;
        setSize (child->getWidth(), child->getHeight());
        // A host that gives up after a while keeps an endless exchange
        // from holding the test's message loop.
        if (insistedSide > 0 && hostResizes < 20)
            juce::MessageManager::callAsync (
                [safe = juce::Component::SafePointer<juce::Component> (this), side = insistedSide]
                {
                    if (safe != nullptr)
                        safe->setSize (side, side);
                });
    }
};

/** A project saved with the window at `storedScale`, opened in a host. A
    host that stored its window's size too gives it, `restoredSide`, before
    it shows the window (0: the host takes the editor's size). */
struct HostedEditor
{
    BrasmoriaZorbexPlugin processor;
    WrapperLikeHolder holder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    explicit HostedEditor (float storedScale, int restoredSide = 0)
    {
        processor.uiScale = storedScale;
        editor.reset (processor.createEditorIfNeeded());
        holder.child = editor.get();
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        holder.setBounds (editor->getBounds().withPosition (area.getPosition() + juce::Point<int> (10, 10)));
        holder.addAndMakeVisible (*editor);
        if (restoredSide > 0)
            holder.setSize (restoredSide, restoredSide);
        holder.addToDesktop (0);
        holder.setVisible (true);
        GuiTesting::pumpMessages (50);
    }
    ~HostedEditor()
    {
        editor.reset();
        holder.removeFromDesktop();
        GuiTesting::pumpMessages (20);
    }
    Editor& window() { return dynamic_cast<Editor&> (*editor); }
};
} // namespace

TEST (EditorSize, AHostsSizeIsFittedToTheScreenAndOnlyTheUsersSizeIsStored)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    // Saved at Resize to Max on a screen 1200 pixels high.
    const int savedSide = 1120;
    const float savedScale = static_cast<float> (savedSide) / 650.0f;
    // What Ardour does when it shows the plug-in's window again: the host's
    // window passes through 1 x 1 and then takes the editor's size.
    const auto showAgainAsArdourDoes = [] (HostedEditor& h, int fitting)
    {
        h.holder.setSize (1, 1);
        h.holder.setSize (fitting, fitting);
    };
    struct Case
    {
        const char* what;
        /** The host restores its window at the saved size before it shows it. */
        bool restoredBeforeShowing;
        std::function<void (HostedEditor&, int fitting)> act;
        /** The side expected after it; 0: the largest that fits. */
        std::function<int (int fitting)> side;
        bool storesTheSize;
    };
    const Case cases[] = {
        { "the host restores a window larger than the screen", false,
          [] (HostedEditor& h, int fitting) { h.holder.setSize (fitting + 176, fitting + 176); },
          [] (int fitting) { return fitting; }, false },
        { "the host answers the fit with the fitted size, after a passing 1 x 1 (Ardour)", false,
          [&] (HostedEditor& h, int fitting)
          {
              h.holder.setSize (fitting + 176, fitting + 176);
              GuiTesting::pumpMessages (100);
              showAgainAsArdourDoes (h, fitting);
          },
          [] (int fitting) { return fitting; }, false },
        { "opened at the size the screen takes, then shown again by the host (Ardour)", false, showAgainAsArdourDoes,
          [] (int fitting) { return fitting; }, false },
        { "the host restores its larger window before showing it, then shows it again (Ardour)", true,
          showAgainAsArdourDoes, [] (int fitting) { return fitting; }, false },
        { "the user drags the host's window to a size the screen takes", false,
          [] (HostedEditor& h, int) { h.holder.setSize (700, 700); }, [] (int) { return 700; }, true },
        { "the user picks Resize to Min", false,
          [] (HostedEditor& h, int)
          { h.window().getTopPanel().getMainMenu().handleMenuResult (PresetMenu::resizeToMin); },
          [] (int) { return 650; }, true },
        { "the user picks Resize to Max", false,
          [] (HostedEditor& h, int)
          { h.window().getTopPanel().getMainMenu().handleMenuResult (PresetMenu::resizeToMax); },
          [] (int fitting) { return fitting; }, true },
        { "the user drags the corner in by 100 pixels", false,
          [] (HostedEditor& h, int)
          {
              auto& grip = h.window().getResizeGrip();
              const auto from = grip.getLocalBounds().getCentre().toFloat();
              GuiTesting::pressDragRelease (grip, from, from - juce::Point<float> (100.0f, 100.0f));
          },
          [] (int fitting) { return fitting - 100; }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostedEditor hosted (savedScale, c.restoredBeforeShowing ? savedSide : 0);
        auto& editor = hosted.window();
        const int fitting = editor.largestFittingSide();
        ASSERT_LT (fitting, savedSide) << "the test's screen is smaller than the one the project was saved on";
        EXPECT_EQ (editor.getWidth(), fitting) << "opens at the largest size the screen takes";
        EXPECT_FLOAT_EQ (hosted.processor.uiScale.load(), savedScale) << "the opening overwrote the stored size";

        c.act (hosted, fitting);
        GuiTesting::pumpMessages (100);

        const int side = c.side (fitting);
        EXPECT_EQ (editor.getWidth(), side);
        EXPECT_EQ (editor.getHeight(), side);
        EXPECT_EQ (hosted.holder.getWidth(), side) << "the host's window is not the editor's size";
        EXPECT_FLOAT_EQ (editor.getUiScale(), static_cast<float> (side) / 650.0f) << "laid out at its own size";
        EXPECT_FLOAT_EQ (hosted.processor.uiScale.load(),
                         c.storesTheSize ? static_cast<float> (side) / 650.0f : savedScale);
    }
}

// A host that answers the fitted window with its own larger size again keeps
// it: the editor fits once, and the two do not resize each other without end.
// Neither size is stored.
TEST (EditorSize, AHostThatImposesItsLargerSizeAgainIsFittedOnlyOnce)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    const float savedScale = 1120.0f / 650.0f;
    HostedEditor hosted (savedScale);
    auto& editor = hosted.window();
    const int fitting = editor.largestFittingSide();
    const int imposed = fitting + 176;
    hosted.holder.insistedSide = imposed;
    hosted.holder.hostResizes = 0;

    hosted.holder.setSize (imposed, imposed);
    // Long enough for many rounds of fit and answer, each a message or two.
    GuiTesting::pumpMessages (300);

    EXPECT_EQ (hosted.holder.hostResizes, 1) << "fitted more than once for one size from the host";
    EXPECT_EQ (editor.getWidth(), imposed) << "the host's answer to the fit was not kept";
    EXPECT_EQ (hosted.holder.getWidth(), imposed);
    EXPECT_FLOAT_EQ (hosted.processor.uiScale.load(), savedScale);

    // A new size from the host is fitted once more.
    hosted.holder.hostResizes = 0;
    hosted.holder.insistedSide = 0;
    hosted.holder.setSize (imposed + 10, imposed + 10);
    GuiTesting::pumpMessages (100);
    EXPECT_EQ (hosted.holder.hostResizes, 1) << "a new size from the host was not fitted";
    EXPECT_EQ (editor.getWidth(), fitting);
    EXPECT_FLOAT_EQ (hosted.processor.uiScale.load(), savedScale);
}

// The Standalone's window holds the editor as its content: a drag of the
// window's frame sizes the editor, and that size opens the next time.
TEST (EditorSize, ASizeDraggedWithTheWindowsFrameIsStored)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    BrasmoriaZorbexPlugin processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    juce::DocumentWindow window ("Brasmoria Zorbex", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    window.setResizable (true, false);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (10, 10);
    window.setVisible (true);
    GuiTesting::pumpMessages (50);
    ASSERT_EQ (editor->getWidth(), 650);
    ASSERT_FLOAT_EQ (processor.uiScale.load(), 1.0f) << "the opening stored a size";

    // What a window manager's frame drag does: the window takes the new
    // size and lays its content out in it.
    const auto border = window.getContentComponentBorder();
    const int side = 780;
    window.setSize (side + border.getLeftAndRight(), side + border.getTopAndBottom());
    GuiTesting::pumpMessages (50);
    ASSERT_EQ (editor->getWidth(), side);
    EXPECT_FLOAT_EQ (processor.uiScale.load(), static_cast<float> (side) / 650.0f);

    window.clearContentComponent();
    editor.reset();
    GuiTesting::pumpMessages (20);
    // The next opening takes it.
    std::unique_ptr<juce::AudioProcessorEditor> reopened (processor.createEditorIfNeeded());
    EXPECT_EQ (reopened->getWidth(), side);
}
