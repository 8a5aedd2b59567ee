// The window's message boxes on a real (virtual) screen: wherever they are
// opened from, and at every size of the window, they come up centred over
// the plug-in window and wholly on the screen.

#include "tests/editor/EditorTesting.h"
#include "tests/editor/TopPanelTesting.h"
#include "tests/plugin/ProcessorTesting.h"

#include <functional>
#include <vector>

using EditorTesting::EditorTest;

namespace
{
using Window = BrasmoriaZorbexAudioProcessorEditor;

/** One way the window opens a message box; false when it cannot here. */
struct BoxCase
{
    // Label printed with every failure.
    const char* what;
    // Opens the box from the given window and preset folder, or returns false so the case is
    // skipped.
    std::function<bool (Window&, PresetFolder&)> open;
};

// Built once on first use and shared by every window size in the test below.
const std::vector<BoxCase>& boxCases()
{
    static const std::vector<BoxCase> cases{
        { "overwrite question (main menu)",
          [] (Window& window, PresetFolder&)
          {
              window.getTopPanel().getMainMenu().handleMenuResult (1);
              return true;
          } },
        { "preset not saved (main menu)",
          [] (Window& window, PresetFolder& presets)
          {
              // A folder already occupies the target path, so saving there fails; the case counts
              // only when savePresetTo reports that failure.
              presets.at ("Taken.mzrp").createDirectory();
              return !window.getTopPanel().getMainMenu().savePresetTo ("Taken.mzrp");
          } },
        { "user manual not found (main menu)",
          [] (Window& window, PresetFolder&)
          {
              // With a manual file on disk the not-found box cannot appear, so the case is
              // skipped.
              if (window.getTopPanel().getMainMenu().userManualFile().existsAsFile())
                  return false;
              window.getTopPanel().getMainMenu().handleMenuResult (7);
              return true;
          } },
        { "newer preset (preset list)",
          [] (Window& window, PresetFolder& presets)
          {
              auto& processor = dynamic_cast<BrasmoriaZorbexAudioProcessor&> (*window.getAudioProcessor());
              auto xml = processor.createPatchXml (true);
              if (auto* properties = xml.getChildByName ("Properties"))
                  properties->setAttribute (properties->getAttributeName (2), "9.0");
              // If the file cannot be written there is nothing to load, so the case is skipped.
              if (!xml.writeTo (presets.at ("Future.mzrp")))
                  return false;
              auto& list = window.getTopPanel().getPresetList();
              // The list must be refreshed to pick up the file just written before its index can
              // be found.
              list.refresh();
              list.loadPreset (list.indexOfPreset (presets.at ("Future.mzrp").getFullPathName()));
              return true;
          } },
        { "not a preset (preset list)",
          [] (Window& window, PresetFolder& presets)
          {
              presets.addText ("Broken.mzrp", "not xml");
              auto& list = window.getTopPanel().getPresetList();
              list.refresh();
              list.loadPreset (list.indexOfPreset (presets.at ("Broken.mzrp").getFullPathName()));
              return true;
          } },
        { "response path too long (window)",
          [] (Window& window, PresetFolder&)
          {
              // One slash, 300 letters and ".wav".
              window.acceptImpulseResponseFile ("/" + juce::String::repeatedString ("a", 300) + ".wav");
              return true;
          } },
        { "response not recognised (window)",
          [] (Window& window, PresetFolder& presets)
          {
              // A .wav file whose text has no RIFF header.
              window.acceptImpulseResponseFile (presets.addText ("noise.wav", "no RIFF here").getFullPathName());
              return true;
          } },
    };
    return cases;
}
} // namespace

TEST_F (EditorTest, EveryMessageBoxIsCentredOverTheWindowAtEverySize)
{
    ASSERT_DISPLAY();
    PresetFolder presets;
    presets.addPreset (*processor, "Type A/Brown Hair.mzrp");
    auto& window = openEditor();
    window.addToDesktop (0);
    window.setVisible (true);

    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    // 650, 975 and 1300 are 1, 1.5 and 2 times 650.
    for (int side : { 650, 975, 1300 })
    {
        // Off the screen's centre, so a box centred on the screen shows; at
        // 1300 the window is larger than the screen and only its middle is
        // on it.
        window.setBounds (juce::Rectangle<int> (side, side).withCentre (screen.getCentre() + juce::Point<int> (-90, -60)));
        // The refresh tick and the message pump let the window settle, so windowBounds is read
        // after layout.
        window.runRefreshTick();
        GuiTesting::pumpMessages (50);
        const auto windowBounds = window.getScreenBounds();

        for (const auto& c : boxCases())
        {
            // Every earlier box must have been dismissed, or frontAlert would find a leftover box.
            ASSERT_EQ (frontAlert(), nullptr) << c.what;
            if (!c.open (window, presets))
                continue;
            GuiTesting::pumpMessages (100);
            auto* alert = frontAlert();
            ASSERT_NE (alert, nullptr) << c.what << " at " << side;
            ASSERT_NE (alert->getPeer(), nullptr) << c.what << " at " << side;
            const auto box = alert->getScreenBounds();
            // Centred means both axes land within 3 px of the window's centre.
            const auto offset = box.getCentre() - windowBounds.getCentre();
            EXPECT_LE (std::abs (offset.x), 3) << c.what << " at " << side << ": box " << box.toString()
                                                << ", window " << windowBounds.toString();
            EXPECT_LE (std::abs (offset.y), 3) << c.what << " at " << side << ": box " << box.toString()
                                                << ", window " << windowBounds.toString();
            // Must hold even at 1300, where the window itself runs off the screen.
            EXPECT_TRUE (screen.contains (box)) << c.what << " at " << side << ": box " << box.toString()
                                                << ", screen " << screen.toString();
            // Where the window system put it is where the box says it is.
            const auto peerBounds = alert->getPeer()->getBounds();
            EXPECT_LE (std::abs (peerBounds.getCentreX() - box.getCentreX()), 2) << c.what << " at " << side;
            EXPECT_LE (std::abs (peerBounds.getCentreY() - box.getCentreY()), 2) << c.what << " at " << side;
            // Clears the box so the next case starts with none open.
            dismissAllModals();
        }
    }
    window.removeFromDesktop();
}
