/*
 * Checks the rotary filmstrip knobs: the text each knob type shows for a normalised value, the
 * value it reads back from typed text, its interval and drag style, and the frame it paints. A
 * second group puts a knob inside a panel of a minimal plugin editor. It then checks the value
 * bubble, which the knob parents to the editor, shows on hover or drag, hides on exit and takes
 * away when the knob is destroyed. The last test records the action messages that the MIDI-learn
 * knob broadcasts for its menu choices.
 */
#include "controls/FilmstripKnob.h"
#include "tests/controls/FilmstripTesting.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace GuiTesting;
using namespace FilmstripTesting;

namespace
{
TEST (MorvelKnob, ValueTexts)
{
    struct Case
    {
        std::function<std::unique_ptr<MorvelKnob>()> make;
        double value;
        const char* text;
    };
    // Values are normalised from 0 to 1. The ±10 knob reads −10 + 20 × value. The high-pass knob's
    // midpoint of 104.50 Hz is far below the linear 5 + 0.5 × 995 = 502.5 Hz, so its taper is not
    // linear.
    const Case cases[] = {
        { [] { return std::make_unique<MorvelKnob10>(); }, 0.75, "7.5" },
        { [] { return std::make_unique<MorvelKnob10>(); }, 0.0, "0" },
        { [] { return std::make_unique<MorvelKnobPlusMin10>(); }, 0.5, "0.00" },
        { [] { return std::make_unique<MorvelKnobPlusMin10>(); }, 0.0, "-10.00" },
        { [] { return std::make_unique<MorvelKnobPlusMin10>(); }, 1.0, "10.00" },
        { [] { return std::make_unique<MorvelOutputFilterHpKnob>(); }, 0.5, "104.50 Hz" },
        { [] { return std::make_unique<MorvelOutputFilterHpKnob>(); }, 0.0, "5.00 Hz" },
        { [] { return std::make_unique<MorvelOutputFilterHpKnob>(); }, 1.0, "1000.00 Hz" },
        { [] { return std::make_unique<MorvelOutputFilterLpKnob>(); }, 1.0, "20000.00 Hz" },
        { [] { return std::make_unique<MorvelOutputFilterLpKnob>(); }, 0.0, "1000.00 Hz" },
        { [] { return std::make_unique<MorvelTrebleBoosterFreqKnob>(); }, 0.5, "500 hz" },
    };
    for (const auto& c : cases)
    {
        auto knob = c.make();
        // Whole strings are compared, so the number of decimals, the space before the unit and the
        // unit's letter case all count.
        EXPECT_EQ (knob->getTextFromValue (c.value), juce::String (c.text)) << c.text;
    }
}

TEST (MorvelKnob, TypedValues)
{
    struct Case
    {
        std::function<std::unique_ptr<MorvelKnob>()> make;
        const char* text;
        double value;
    };
    // Typed text may carry leading spaces, a sign and trailing words: "  +5 volts" still reads as
    // 5 of 10.
    const Case cases[] = {
        { [] { return std::make_unique<MorvelKnob10>(); }, "7.5", 0.75 },
        { [] { return std::make_unique<MorvelKnob10>(); }, "  +5 volts", 0.5 },
        { [] { return std::make_unique<MorvelKnobPlusMin10>(); }, "0", 0.5 },
        { [] { return std::make_unique<MorvelKnobPlusMin10>(); }, "10", 1.0 },
        { [] { return std::make_unique<MorvelKnobPlusMin10>(); }, "-10", 0.0 },
        { [] { return std::make_unique<MorvelOutputFilterHpKnob>(); }, "104.50 Hz", 0.5 },
        { [] { return std::make_unique<MorvelOutputFilterHpKnob>(); }, "1000", 1.0 },
        // Entries outside the filter's range land on the knob's ends instead
        // of taking the logarithm of a negative number.
        { [] { return std::make_unique<MorvelOutputFilterHpKnob>(); }, "-20", 0.0 },
        { [] { return std::make_unique<MorvelOutputFilterHpKnob>(); }, "", 0.0 },
        { [] { return std::make_unique<MorvelOutputFilterHpKnob>(); }, "5000", 1.0 },
        { [] { return std::make_unique<MorvelOutputFilterLpKnob>(); }, "500", 0.0 },
        { [] { return std::make_unique<MorvelOutputFilterLpKnob>(); }, "20000 Hz", 1.0 },
        { [] { return std::make_unique<MorvelOutputFilterLpKnob>(); }, "99999", 1.0 },
    };
    for (const auto& c : cases)
    {
        auto knob = c.make();
        // Finiteness is checked first, so an out-of-range or empty entry that became NaN or
        // infinity fails here rather than in the comparison.
        const double parsed = knob->getValueFromText (c.text);
        ASSERT_TRUE (std::isfinite (parsed)) << c.text;
        EXPECT_NEAR (parsed, c.value, 1e-6) << c.text;
    }

    // The LP taper round-trips through its own text.
    MorvelOutputFilterLpKnob lp;
    for (double v : { 0.1, 0.333, 0.9 })
        EXPECT_NEAR (lp.getValueFromText (lp.getTextFromValue (v)), v, 1e-5) << v; // text to 0.01 Hz
}

TEST (MorvelKnob, RangesAndFrames)
{
    MorvelKnob10 knob;
    // The knob steps in thousandths of the normalised range. The treble booster knob steps more
    // finely, and the MIDI-learn knob has an interval of 0.0, so its value is not snapped.
    EXPECT_DOUBLE_EQ (knob.getInterval(), 0.001);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (MorvelTrebleBoosterFreqKnob().getInterval(), 0.00001);
    EXPECT_EQ (MorvelKnobMidiLearn().getInterval(), 0.0);

    knob.setSize (30, 30);
    // Thirty-three 6 × 6 frames are painted into a 30 × 30 knob. The table below, 0.01 → 1 and 0.5
    // → 16, is the same frame table MorvelImage is held to.
    knob.setImage (makeStrip (33, 6, 6), 33, 0);
    for (const auto& [value, frame] : { std::pair{ 0.0, 0 }, { 0.01, 1 }, { 0.5, 16 }, { 1.0, 32 } })
    {
        knob.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (frameAt (snapshot (knob), 15, 15), frame) << value;
    }
}

//==============================================================================

class DummyProcessor : public juce::AudioProcessor
{
public:
    // Every pure virtual of juce::AudioProcessor gets an empty or constant body, so that an editor
    // can be built on this processor; no audio or state passes through it.
    const juce::String getName() const override { return "dummy"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

class DummyEditor : public juce::AudioProcessorEditor
{
public:
    // The 300 × 300 size leaves room for the bubble below a knob whose bottom edge is at y 150.
    explicit DummyEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (300, 300); }
};

// Members are built in order: the processor comes before the editor that refers to it, and the
// panel is destroyed before the editor that holds it as a child.
struct BubbleFixture : ::testing::Test
{
    DummyProcessor processor;
    DummyEditor editor{ processor };
    juce::Component panel; // the knob sits in a panel, not straight in the editor

    void SetUp() override
    {
        // The panel is offset by (50, 50), so a knob at (40, 40) in the panel sits at (90, 90) in
        // the editor. The bubble's position therefore tests the coordinate conversion through the
        // panel.
        panel.setBounds (50, 50, 200, 200);
        editor.addAndMakeVisible (panel);
    }
};

TEST_F (BubbleFixture, BubbleShowsBelowTheKnobInsideTheEditor)
{
    // The knob is held by unique_ptr, so the test can destroy it before the fixture ends and watch
    // the editor's child count.
    auto knob = std::make_unique<MorvelKnobPlusMin10>();
    knob->setBounds (40, 40, 60, 60);
    panel.addAndMakeVisible (*knob);
    knob->setValue (0.25, juce::dontSendNotification);

    knob->showValueBubble (0);
    auto& bubble = knob->getValueBubble();
    EXPECT_EQ (bubble.getParentComponent(), &editor);
    EXPECT_TRUE (bubble.isVisible());
    // The bubble must be the editor's last child, so it paints above the panel and everything
    // added before it.
    EXPECT_EQ (editor.getIndexOfChildComponent (&bubble), editor.getNumChildComponents() - 1);
    // Below the knob (x 90 to 150, y 90 to 150 in the editor), centred on it.
    EXPECT_GT (bubble.getBounds().getCentreY(), 150);
    // The knob spans x 90 to 150 in the editor, so its centre is at 120.
    EXPECT_NEAR (bubble.getBounds().getCentreX(), 120, 1);

    // Dragging refreshes it; leaving hides it at once.
    knob->mouseExit (mouseEvent (*knob, { 30.0f, 30.0f }));
    EXPECT_FALSE (bubble.isVisible());
    press (*knob, { 30.0f, 30.0f });
    // A 20 px upward drag on a RotaryVerticalDrag knob raises the value, and the drag brings the
    // bubble back.
    drag (*knob, { 30.0f, 30.0f }, { 30.0f, 10.0f });
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_GT (knob->getValue(), 0.25);

    // The knob takes its bubble (and the look-and-feel it draws with) away.
    const int children = editor.getNumChildComponents();
    knob.reset();
    // The knob was a child of the panel, so the only child the editor loses is the bubble.
    EXPECT_EQ (editor.getNumChildComponents(), children - 1);
}

TEST (MorvelKnobBubble, NoEditorNoBubble)
{
    // The top parent is a plain component. With no AudioProcessorEditor above the knob,
    // showValueBubble leaves the bubble unparented and hidden.
    juce::Component panel;
    MorvelKnob10 knob;
    knob.setBounds (0, 0, 40, 40);
    panel.addAndMakeVisible (knob);
    knob.showValueBubble (0);
    EXPECT_EQ (knob.getValueBubble().getParentComponent(), nullptr);
    EXPECT_FALSE (knob.getValueBubble().isVisible());
}

TEST_F (BubbleFixture, EnteringShowsTheBubble)
{
    ASSERT_DISPLAY();
    MorvelKnob10 knob;
    knob.setBounds (40, 40, 60, 60);
    panel.addAndMakeVisible (knob);
    // Puts the editor on the desktop. Hover follows the real pointer, and whileHovering retries
    // when another process moves it.
    DesktopWindow window (editor, { 100, 100, 300, 300 });
    ASSERT_TRUE (window.isOnScreen());

    bool shown = false;
    // Visibility is read inside the action, while the hover is proven, because leaving hides the
    // bubble at once.
    window.whileHovering (knob, { 30.0f, 30.0f }, [&] { shown = knob.getValueBubble().isVisible(); });
    EXPECT_TRUE (shown);
    window.moveMouseAway();
    EXPECT_FALSE (knob.getValueBubble().isVisible());
}

TEST (MorvelKnobMidiLearn, MenuChoicesBroadcastTheKnobName)
{
    // Keeps every broadcast in order, so the test can check both messages and that choice 0 adds
    // none.
    struct Recorder : juce::ActionListener
    {
        juce::StringArray messages;
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    } recorder;

    MorvelKnobMidiLearn knob ("ampGain");
    knob.addActionListener (&recorder);
    knob.menuItemChosen (1);
    knob.menuItemChosen (2);
    knob.menuItemChosen (0); // menu dismissed
    // Action messages travel through the message queue, so nothing arrives until the queue is
    // pumped; the listener is removed before the recorder leaves scope.
    pumpMessages();
    knob.removeActionListener (&recorder);

    EXPECT_EQ (recorder.messages, juce::StringArray ({ "MorvelKnobMidiLearn midiLearn paramName:ampGain",
                                                       "MorvelKnobMidiLearn midiClear paramName:ampGain" }));
}
} // namespace
