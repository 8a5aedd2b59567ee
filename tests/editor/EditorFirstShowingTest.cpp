// What an editor costs before its window is first shown: a host that makes
// an editor only to learn that there is one, and drops it, has no picture
// decoded and no decoding thread started; a window's first showing decodes
// them before its first frame is painted.

#include "editor/EditorPictures.h"
#include "tests/editor/EditorTesting.h"

#include <functional>
#include <memory>
#include <utility>

namespace
{
using Editor = BrasmoriaZorbexAudioProcessorEditor;

/** What a plug-in format's wrapper puts the editor in before the host
    gives it a window. */
struct Holder : juce::Component
{
};

/** Opaque pixels of a component drawn alone, every fourth in each direction. */
int opaquePixels (juce::Component& component)
{
    const auto shot = component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
    int opaque = 0;
    for (int y = 0; y < shot.getHeight(); y += 4)
        for (int x = 0; x < shot.getWidth(); x += 4)
            opaque += shot.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
    return opaque;
}

/** Lies over the editor, above all its children, and notes what the
    window's first frame drew: painted last in every frame, it sees the
    editor as that frame drew it. */
struct FirstFrame : juce::Component
{
    Editor& editor;
    bool painted = false;
    bool prepared = false;
    /** The first amplifier knob's picture as that frame drew it. */
    int knobPixels = 0;

    explicit FirstFrame (Editor& e) : editor (e)
    {
        setInterceptsMouseClicks (false, false);
        setAlwaysOnTop (true);
        editor.addAndMakeVisible (*this);
        setBounds (editor.getLocalBounds());
    }
    ~FirstFrame() override { editor.removeChildComponent (this); }

    void paint (juce::Graphics&) override
    {
        if (std::exchange (painted, true))
            return;
        prepared = editor.isPreparedForScreen();
        knobPixels = opaquePixels (editor.getAmpKnob (0));
    }
};
} // namespace

TEST (EditorFirstShowing, AnEditorNeverShownDecodesNoPicture)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    BrasmoriaZorbexPlugin processor;
    const auto readsBefore = EditorPictures::pictureReads();
    {
        // Ardour's question whether the plug-in has an editor: made, held
        // by the wrapper, sized, dropped.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        Holder holder;
        holder.setSize (editor->getWidth(), editor->getHeight());
        holder.addAndMakeVisible (*editor);
        holder.setVisible (true);
        editor->setSize (700, 700);
        GuiTesting::pumpMessages (100);
        EXPECT_FALSE (dynamic_cast<Editor&> (*editor).isPreparedForScreen());
        holder.removeChildComponent (editor.get());
    }
    // Whatever was queued has run: a decode started by the editor would
    // have read its picture by now.
    GuiTesting::pumpMessages (100);
    EXPECT_EQ (EditorPictures::pictureReads(), readsBefore);
}

// Shown for the first time, the window has its pictures in its first frame,
// whether it is on the desktop itself (as in tests), lies in a holder put on
// the desktop (a plug-in format's wrapper in a host's window) or in a window
// that is shown after it was put on the desktop. On Linux a window already
// visible when it is put on the desktop is painted there at once, before the
// editor hears that it has a window: that first frame is recorded as drawn.
TEST (EditorFirstShowing, AWindowFirstShownHasItsPicturesBeforeItsFirstFrame)
{
    ASSERT_DISPLAY();
    EditorTesting::ScratchLocations scratch;
    struct Case
    {
        const char* what;
        std::function<void (Editor&, Holder&)> show;
    };
    const Case cases[] = {
        { "the editor on the desktop",
          [] (Editor& e, Holder&)
          {
              e.addToDesktop (0);
              e.setVisible (true);
          } },
        { "in a holder put on the desktop",
          [] (Editor& e, Holder& h)
          {
              h.setSize (e.getWidth(), e.getHeight());
              h.addAndMakeVisible (e);
              h.setVisible (true);
              h.addToDesktop (0);
          } },
        { "in a window shown after it was put on the desktop",
          [] (Editor& e, Holder& h)
          {
              h.setSize (e.getWidth(), e.getHeight());
              h.addAndMakeVisible (e);
              h.addToDesktop (0);
              EXPECT_FALSE (e.isPreparedForScreen()) << "prepared while its window was hidden";
              h.setVisible (true);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BrasmoriaZorbexPlugin processor;
        std::unique_ptr<juce::AudioProcessorEditor> owned (processor.createEditorIfNeeded());
        auto& editor = dynamic_cast<Editor&> (*owned);
        Holder holder;
        const auto readsBefore = EditorPictures::pictureReads();
        {
            FirstFrame firstFrame (editor);

            c.show (editor, holder);
            EXPECT_TRUE (editor.isPreparedForScreen());
            EXPECT_GT (EditorPictures::pictureReads(), readsBefore);
            ASSERT_TRUE (EditorTesting::waitFor ([&] { return firstFrame.painted; }, 10000))
                << "the window never painted";
            // What the first frame drew: the amplifier display's pictures
            // (a knob's first frame in place), the editor prepared before
            // its children painted.
            EXPECT_TRUE (firstFrame.prepared) << "the first frame was painted before the window was prepared";
            EXPECT_GT (firstFrame.knobPixels, 20) << "the first frame drew the knob without its picture";
        }
        // And the pads their strips, decoded on the store's threads.
        EXPECT_TRUE (EditorTesting::waitForPadPictures (editor));

        if (editor.isOnDesktop())
            editor.removeFromDesktop();
        holder.removeFromDesktop();
        holder.removeChildComponent (&editor);
        owned.reset();
        GuiTesting::pumpMessages (20);
    }
}
