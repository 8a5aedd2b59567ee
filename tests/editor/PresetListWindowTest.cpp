// The preset list's Prev and Next buttons clicked on a real (virtual)
// screen: clicks that the window system hands over in one go, before the
// first one's change notification has come round, each count.

#include "tests/editor/TopPanelTesting.h"
#include "tests/plugin/ProcessorTesting.h"

TEST (PresetListWindow, QuickClicksOnNextAndPrevEachMoveOnePreset)
{
    ASSERT_DISPLAY();
    PresetFolder presets;
    BrasmoriaZorbexAudioProcessor processor;
    // Six presets that differ in gain, listed P1 to P6.
    for (int i = 1; i <= 6; ++i)
    {
        setHostValue (processor, ParameterIndex::ampGain, 0.1f * static_cast<float> (i));
        presets.addPreset (processor, "P" + juce::String (i) + ".mzrp");
    }

    FakeEditor editor;
    editor.setSize (650, 650);
    TopPanel top (processor, editor);
    editor.top = &top;
    editor.addAndMakeVisible (top);
    top.setBounds (0, 0, 650, 30);
    GuiTesting::DesktopWindow window (editor, { 60, 60, 650, 650 });
    ASSERT_TRUE (window.isOnScreen());

    auto& list = top.getPresetList();
    list.refresh();
    list.loadPreset (0);
    GuiTesting::pumpMessages (50);
    ASSERT_EQ (juce::File (currentPresetPath (processor)).getFileName(), "P1.mzrp");

    const auto clicks = [&] (int button, int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE (GuiTesting::clickThroughPeer (list.getButton (button)));
        GuiTesting::pumpMessages (100);
        top.refresh();
    };

    clicks (1, 4); // Next four times: P5
    EXPECT_EQ (juce::File (currentPresetPath (processor)).getFileName(), "P5.mzrp");
    EXPECT_EQ (list.getComboBox().getText(), "P5");

    clicks (0, 3); // Prev three times: P2
    EXPECT_EQ (juce::File (currentPresetPath (processor)).getFileName(), "P2.mzrp");
    EXPECT_EQ (list.getComboBox().getText(), "P2");

    // Past the end nothing more happens: from P2, five clicks on Next stop
    // at P6, then a single one on Prev goes to P5.
    clicks (1, 5);
    EXPECT_EQ (juce::File (currentPresetPath (processor)).getFileName(), "P6.mzrp");
    clicks (0, 1);
    EXPECT_EQ (juce::File (currentPresetPath (processor)).getFileName(), "P5.mzrp");

    editor.top = nullptr;
}
