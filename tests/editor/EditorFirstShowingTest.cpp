// What an editor costs before its window is first shown: a host that makes
// an editor only to learn that there is one, and drops it, has no picture
// decoded and no decoding thread started; a window's first showing decodes
// them before its first frame is painted.

#include "editor/EditorPictures.h"
#include "tests/editor/EditorTesting.h"

#include <functional>
#include <memory>

namespace
{
using Editor = BrasmoriaZorbexAudioProcessorEditor;

/** What a plug-in format's wrapper puts the editor in before the host
    gives it a window. */
struct Holder : juce::Component
{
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

// Shown for the first time, the window has its pictures before its first
// frame, whether it is on the desktop itself (as in tests), lies in a holder
// put on the desktop (a plug-in format's wrapper in a host's window) or in a
// window that is shown after it was put on the desktop.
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

        c.show (editor, holder);
        // No message has been dispatched: the window has not painted yet.
        EXPECT_TRUE (editor.isPreparedForScreen());
        EXPECT_GT (EditorPictures::pictureReads(), readsBefore);
        // The amplifier display's pictures are set: the background, and a
        // knob's first frame in place.
        auto& knob = editor.getAmpKnob (0);
        const auto shot = knob.createComponentSnapshot (knob.getLocalBounds(), false, 1.0f);
        int opaque = 0;
        for (int y = 0; y < shot.getHeight(); y += 4)
            for (int x = 0; x < shot.getWidth(); x += 4)
                opaque += shot.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
        EXPECT_GT (opaque, 20) << "the knob has no picture";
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
