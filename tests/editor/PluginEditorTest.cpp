/*
 * Exercises the plugin window through the EditorTest fixture: the microphone pads against a design
 * table, the refresh tick that pulls processor changes into the window, the amplifier knobs, the
 * opening size and resizing, and the vetting and stepping of impulse-response files. Most tests
 * open the editor, change a parameter or raise a processor flag, then call runRefreshTick and read
 * the result back through the window's accessors, so a change is expected to show only after a
 * tick. A few helpers support this: a pad table, a listener that counts parameter writes, a WAV
 * writer, a reader that dismisses modal alerts, and a listener that raises flags while a tick is
 * running.
 */
#include "tests/editor/EditorTesting.h"

#include "editor/BottomPanel.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

using EditorTesting::EditorTest;

namespace
{
// A rectangle kept as plain numbers so the pad table can be written as brace lists; rect turns it
// into a juce::Rectangle.
struct Area
{
    int x, y, w, h;
};

// The pad table as the window's design gives it, row per microphone:
// straight, then angled.
struct PadRow
{
    // The microphone number handed to updateMicPadImage, 1 to 9; the choice parameters count from
    // 0, so parameter index 5 is row 6.
    int mic;
    // Picture numbers for pad A, index 0 straight and index 1 angled; imageB holds the same for
    // pad B.
    int imageA[2];
    int imageB[2];
    // Handle size per angle: [angle][0] is the width and [angle][1] is the height.
    int handle[2][2];
    // The area the handle's top-left corner may move in, per angle, for pad A; travelB holds the
    // same for pad B.
    Area travelA[2];
    Area travelB[2];
    // The expected view offset per angle, the same for both pads.
    int offset[2];
};

// One row per microphone, in order. For example, micTypeB set to 5 with angled on selects row 6,
// which gives picture 36, a 160 x 380 handle, travel (80, 88, 430, 260) and offset -30, as the
// refresh test below expects.
const PadRow padTable[] = {
    { 1, { 29, 28 }, { 49, 48 }, { { 110, 225 }, { 340, 210 } },
      { { 65, 128, 475, 250 }, { -220, 128, 475, 250 } }, { { 0, 128, 475, 250 }, { 55, 128, 475, 250 } }, { -70, -70 } },
    { 2, { 23, 22 }, { 41, 40 }, { { 90, 200 }, { 270, 200 } },
      { { 65, 128, 482, 250 }, { -160, 128, 482, 250 } }, { { 13, 128, 482, 250 }, { 58, 128, 482, 250 } }, { -70, -70 } },
    { 3, { 25, 24 }, { 43, 42 }, { { 150, 280 }, { 440, 250 } },
      { { 60, 123, 440, 250 }, { -305, 123, 440, 250 } }, { { 0, 123, 440, 250 }, { 75, 123, 440, 250 } }, { -65, -65 } },
    { 4, { 27, 26 }, { 45, 44 }, { { 140, 350 }, { 500, 280 } },
      { { 65, 128, 445, 230 }, { -365, 128, 445, 250 } }, { { 0, 128, 445, 230 }, { 70, 128, 445, 250 } }, { -70, -70 } },
    { 5, { 31, 30 }, { 47, 46 }, { { 140, 380 }, { 140, 380 } },
      { { 65, 98, 445, 250 }, { -5, 98, 445, 250 } }, { { 0, 98, 445, 250 }, { 70, 98, 445, 250 } }, { -40, -40 } },
    { 6, { 19, 18 }, { 37, 36 }, { { 160, 380 }, { 160, 380 } },
      { { 60, 98, 430, 260 }, { -20, 88, 430, 260 } }, { { 0, 98, 430, 260 }, { 80, 88, 430, 260 } }, { -40, -30 } },
    { 7, { 21, 20 }, { 39, 38 }, { { 150, 380 }, { 150, 380 } },
      { { 60, 98, 440, 250 }, { -15, 88, 440, 250 } }, { { 0, 98, 440, 250 }, { 75, 88, 440, 250 } }, { -50, -40 } },
    { 8, { 33, 32 }, { 51, 50 }, { { 85, 380 }, { 85, 380 } },
      { { 65, 68, 500, 240 }, { 23, 68, 500, 240 } }, { { 0, 68, 500, 240 }, { 42, 68, 500, 240 } }, { -20, -20 } },
    { 9, { 35, 34 }, { 53, 52 }, { { 105, 380 }, { 105, 380 } },
      { { 65, 88, 480, 250 }, { 13, 88, 480, 250 } }, { { 0, 88, 480, 250 }, { 52, 88, 480, 250 } }, { -40, -40 } },
};

juce::Rectangle<int> rect (const Area& a)
{
    return { a.x, a.y, a.w, a.h };
}

/** Counts the writes a host parameter receives. */
struct WriteCounter : juce::AudioProcessorParameter::Listener
{
    // Registers itself on construction, so the count begins at zero from the moment the counter
    // exists; the parameter must outlive the counter.
    explicit WriteCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    // Unregisters so the parameter never calls back into a counter that has been destroyed.
    ~WriteCounter() override { parameter.removeListener (this); }
    // Counts each value-change callback whatever the new value, so a write that keeps the value
    // the same still counts.
    void parameterValueChanged (int, float) override { ++writes; }
    void parameterGestureChanged (int, bool) override {}
    juce::AudioProcessorParameter& parameter;
    int writes = 0;
};

/** A short mono 16-bit WAV file. */
bool writeWav (const juce::File& file)
{
    // A JUCE FileOutputStream appends to an existing file, so a leftover file is removed first to
    // keep the result a single valid WAV.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    // Mono, 16-bit, 48 kHz with no metadata; on success the writer takes the stream over.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
    // On failure the stream is still held by its unique_ptr and is deleted on return.
    if (writer == nullptr)
        return false;
    // The writer now owns the stream, so the unique_ptr must not delete it too.
    stream.release();
    // 256 samples of silence with a single 0.5 impulse at the start: enough for the reader to
    // accept the file as audio.
    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    // Reports the write's result; the writer finishes the file when it is destroyed on return.
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** The front-most modal component's alert title, empty when there is none;
    dismisses it. */
juce::String takeAlertTitle()
{
    // Alerts can be launched asynchronously, so messages are pumped before looking for a modal
    // component.
    GuiTesting::pumpMessages (50);
    auto* modal = juce::Component::getCurrentlyModalComponent();
    if (modal == nullptr)
        return {};
    // The alert's component name is read as its title; an empty string means no alert was showing.
    const auto title = modal->getName();
    // Dismisses with result 0, then pumps again so the alert is gone before the next case looks
    // for one.
    modal->exitModalState (0);
    GuiTesting::pumpMessages (50);
    return title;
}
} // namespace

// Walks all nine rows times two angles times two sides, 36 combinations in all, and checks both
// the view the window computes and the pad component that follows it.
TEST_F (EditorTest, MicrophonePadsFollowTheTableForEveryMicrophoneAngleAndSide)
{
    auto& editor = openEditor();
    for (const auto& row : padTable)
        for (int angled = 0; angled < 2; ++angled)
            for (bool sideA : { true, false })
            {
                SCOPED_TRACE (testing::Message() << "mic " << row.mic << (angled ? " angled" : " straight")
                                                 << (sideA ? " pad A" : " pad B"));
                // Sets the image directly, without going through parameters or a tick.
                editor.updateMicPadImage (row.mic, angled != 0, sideA);
                const auto& view = editor.getMicPadView (sideA);
                EXPECT_EQ (view.picture, sideA ? row.imageA[angled] : row.imageB[angled]);
                // The pad's bounds never depend on the microphone: pad A sits at x 0 and pad B at
                // x 650, both at y 752 and sized 650 x 490.
                EXPECT_EQ (view.bounds, juce::Rectangle<int> (sideA ? 0 : 650, 752, 650, 490));
                EXPECT_EQ (view.handle.getWidth(), row.handle[angled][0]);
                EXPECT_EQ (view.handle.getHeight(), row.handle[angled][1]);
                EXPECT_EQ (view.travel, rect (sideA ? row.travelA[angled] : row.travelB[angled]));
                EXPECT_EQ (view.offset, row.offset[angled]);

                auto& pad = editor.getMicPad (sideA);
                EXPECT_EQ (pad.getBounds(), view.bounds);
                EXPECT_EQ (pad.getHandleBounds().getWidth(), row.handle[angled][0]);
                EXPECT_EQ (pad.getHandleBounds().getHeight(), row.handle[angled][1]);
                // juce::Rectangle::contains leaves out the right and bottom edges, so a handle
                // pushed to the far corner of its travel is accepted separately.
                EXPECT_TRUE (view.travel.contains (pad.getHandleBounds().getPosition())
                             || view.travel.getBottomRight() == pad.getHandleBounds().getPosition());
            }

    // Numbers outside 1..9 leave both pads as they are.
    editor.updateMicPadImage (6, true, false);
    // Takes a snapshot of pad B as mic 6 angled, so any change made by an out-of-range call would
    // show.
    const auto before = editor.getMicPadView (false);
    const auto handleBefore = editor.getMicPad (false).getHandleBounds();
    // Zero, one past nine and a negative number are each out of range.
    for (int outside : { 0, 10, -1 })
    {
        editor.updateMicPadImage (outside, false, false);
        EXPECT_EQ (editor.getMicPadView (false).picture, before.picture);
        EXPECT_EQ (editor.getMicPadView (false).travel, before.travel);
        EXPECT_EQ (editor.getMicPad (false).getHandleBounds(), handleBefore);
    }
}

TEST_F (EditorTest, MicrophoneParametersReachThePadAtTheNextRefresh)
{
    // Without prepareToPlay, parameter changes would not be applied here, and the tick would find
    // nothing to show.
    processor->prepareToPlay (48000.0, 512); // modules take changes once prepared
    auto& editor = openEditor();
    *processor->micTypeBParameter = 5; // "Condenser 103"
    *processor->micAngledOnBParameter = true;
    // The parameter writes show on the pad only after this tick.
    editor.runRefreshTick();
    const auto& view = editor.getMicPadView (false);
    // Choice 5 with angled on matches row 6's angled picture for pad B.
    EXPECT_EQ (view.picture, 36);
    EXPECT_EQ (view.handle.getWidth(), 160);
    EXPECT_EQ (view.handle.getHeight(), 380);
    EXPECT_EQ (view.travel, juce::Rectangle<int> (80, 88, 430, 260));
    EXPECT_EQ (view.offset, -30);
}

// Cabinet switches are expected to hide and show their pad through the tick alone, with no audio
// block processed.
TEST_F (EditorTest, CabinetSwitchesShowAndHideTheirPadsWithoutAudio)
{
    // No prepareToPlay and no block: a Standalone without an audio device.
    auto& editor = openEditor();
    for (const bool sideA : { true, false })
    {
        SCOPED_TRACE (sideA ? "cabinet A" : "cabinet B");
        auto* cabOn = sideA ? processor->cabOnAParameter : processor->cabOnBParameter;
        // Each pad starts out visible with its cabinet on.
        ASSERT_TRUE (editor.getMicPad (sideA).isVisible());
        *cabOn = false;
        // Hiding is expected from the tick alone; no processBlock runs in this test.
        editor.runRefreshTick();
        EXPECT_FALSE (editor.getMicPad (sideA).isVisible());
        *cabOn = true;
        editor.runRefreshTick();
        EXPECT_TRUE (editor.getMicPad (sideA).isVisible());
    }
}

TEST_F (EditorTest, PadAShowsTheAxisMirroredAndWritesItOnce)
{
    auto& editor = openEditor();
    *processor->micTypeAParameter = 0;
    *processor->micAngledOnAParameter = false;
    *processor->micTypeBParameter = 0;
    *processor->micAngledOnBParameter = false;
    *processor->micAxisAParameter = 0.25f;
    *processor->micAxisBParameter = 0.25f;
    // Choice 0 with angled off selects row 1 straight for both pads.
    editor.runRefreshTick();

    auto& padA = editor.getMicPad (true);
    auto& padB = editor.getMicPad (false);
    // Pad A stores the parameter's own value; only its drawing is mirrored.
    EXPECT_NEAR (padA.getXValue(), 0.25f, 1.0e-4f);
    // Same value, faced: pad B's handle sits a quarter in from the left of
    // its travel, pad A's a quarter in from the right.
    padA.updateHandlePosition();
    // Positions both handles from their current values before the positions are read.
    padB.updateHandlePosition();
    const auto travelA = editor.getMicPadView (true).travel;
    const auto travelB = editor.getMicPadView (false).travel;
    // With row 1 straight, pad B's travel starts at x 0 and is 475 wide, so the handle sits near 0
    // + 0.25 x 475 = 118.75; the tolerance of 1.5 allows for rounding to whole pixels.
    EXPECT_NEAR (padB.getHandleBounds().getX(), travelB.getX() + 0.25 * travelB.getWidth(), 1.5);
    // Pad A is mirrored: travel x 65 plus 0.75 x 475 gives about 421.25.
    EXPECT_NEAR (padA.getHandleBounds().getX(), travelA.getX() + 0.75 * travelA.getWidth(), 1.5);

    // A move of 0.001 or less writes nothing; a larger one writes the
    // parameter once, with the pad's own value.
    WriteCounter axisWrites (*processor->micAxisAParameter);
    // 0.2508 differs from 0.25 by 0.0008, which is under the 0.001 threshold, so the parameter
    // receives no write and keeps 0.25.
    padA.setXValue (0.2508f, MorvelMicSliderJ5::notifyNow);
    EXPECT_EQ (axisWrites.writes, 0);
    EXPECT_NEAR (processor->micAxisAParameter->get(), 0.25f, 1.0e-4f);
    // A move of 0.15 is over the threshold and produces exactly one write, carrying 0.4.
    padA.setXValue (0.4f, MorvelMicSliderJ5::notifyNow);
    EXPECT_EQ (axisWrites.writes, 1);
    EXPECT_NEAR (processor->micAxisAParameter->get(), 0.4f, 1.0e-4f);

    // Dragging pad A's handle to the far right puts the microphone at 0.
    const auto handle = padA.getHandleBounds().getCentre().toFloat();
    // Drags far past the pad's right edge; because pad A is mirrored, its right end means 0 rather
    // than 1.
    GuiTesting::pressDragRelease (padA, handle, { 2000.0f, handle.y }, 6);
    // Lets any write queued by the drag reach the parameter before it is read.
    GuiTesting::pumpMessages (20);
    EXPECT_NEAR (processor->micAxisAParameter->get(), 0.0f, 1.0e-4f);
}

TEST_F (EditorTest, RaisedFlagsWaitForTheRefreshFlagAndTheSkipFlagSwallowsOneResponseRefresh)
{
    auto& editor = openEditor();
    EXPECT_FALSE (processor->guiNeedsRefresh.load()); // the constructor's tick handled its own flags
    EXPECT_TRUE (editor.getMicPad (true).isVisible());

    // A flag raised without guiNeedsRefresh waits.
    static_cast<juce::AudioProcessorParameter*> (processor->cabOnAParameter)->setValue (0.0f); // no flags
    // Raises only the cabinet flag, leaving guiNeedsRefresh down, to show that flags wait for it.
    processor->cabinetAChanged = true;
    // Without guiNeedsRefresh the tick leaves the pad shown and the cabinet flag still raised.
    editor.runRefreshTick();
    EXPECT_TRUE (editor.getMicPad (true).isVisible());
    EXPECT_TRUE (processor->cabinetAChanged.load());
    // With the refresh flag up, the next tick consumes both flags and hides the pad.
    processor->guiNeedsRefresh = true;
    editor.runRefreshTick();
    EXPECT_FALSE (editor.getMicPad (true).isVisible());
    EXPECT_FALSE (processor->cabinetAChanged.load());
    EXPECT_FALSE (processor->guiNeedsRefresh.load());

    // An accepted file is shown at once; the next response refresh is skipped once.
    const auto wav = scratch.scratch.folder.getChildFile ("response.wav");
    // A real WAV file, so acceptImpulseResponseFile accepts it rather than refusing it.
    ASSERT_TRUE (writeWav (wav));
    const int shownBefore = editor.getImpulseResponseRefreshCount();
    // The window shows the accepted file itself at once and arms the skip, while the processor
    // raises the response and refresh flags.
    editor.acceptImpulseResponseFile (wav.getFullPathName());
    EXPECT_TRUE (editor.isSkippingImpulseResponseRefresh());
    EXPECT_TRUE (processor->impulseResponseChanged.load());
    EXPECT_TRUE (processor->guiNeedsRefresh.load());
    // This tick swallows the one response refresh, so the count stays the same and the skip is
    // cleared.
    editor.runRefreshTick();
    EXPECT_EQ (editor.getImpulseResponseRefreshCount(), shownBefore);
    EXPECT_FALSE (editor.isSkippingImpulseResponseRefresh());
    EXPECT_FALSE (processor->impulseResponseChanged.load());
    // A second response change is counted normally, adding exactly one.
    processor->impulseResponseChanged = true;
    processor->guiNeedsRefresh = true;
    editor.runRefreshTick();
    EXPECT_EQ (editor.getImpulseResponseRefreshCount(), shownBefore + 1);

    // The lever pictures follow "ampOn" and "ampType".
    *processor->ampOnParameter = false;
    editor.runRefreshTick();
    // With the amplifier off, the type switch shows picture 16 and the channel switch shows
    // picture 5.
    EXPECT_EQ (editor.getTypeSwitchPicture(), 16);
    EXPECT_EQ (editor.getChannelSwitchPicture(), 5);
    *processor->ampOnParameter = true;
    *processor->ampTypeParameter = 1;
    editor.runRefreshTick();
    // With the amplifier on and type 1, the pictures become 17 and 3, and the switch's index
    // follows the parameter.
    EXPECT_EQ (editor.getTypeSwitchPicture(), 17);
    EXPECT_EQ (editor.getChannelSwitchPicture(), 3);
    EXPECT_EQ (editor.getAmpTypeSwitch().getIndex(), 1);

    // Every knob shows its parameter after a refresh.
    *processor->ampGainParameter = 0.8f;
    *processor->ampSagParameter = 0.3f;
    editor.runRefreshTick();
    // Knob 0 is gain and knob 8 is sag, matching the order used in the knob test below.
    EXPECT_NEAR (editor.getAmpKnob (0).getValue(), 0.8, 1.0e-4);
    EXPECT_NEAR (editor.getAmpKnob (8).getValue(), 0.3, 1.0e-4);
}

TEST_F (EditorTest, KnobsWriteTheirParametersAndReturnToTheirDoubleClickValues)
{
    auto& editor = openEditor();
    // Component names in the same order as the parameters, index by index.
    const char* names[] = { "ampGainKnob_",     "ampLowKnob_",    "ampMidKnob_",  "ampHighKnob_", "ampPresenceKnob_",
                            "ampResonanceKnob_", "ampMasterKnob_", "ampBiasKnob_", "ampSagKnob_" };
    juce::AudioParameterFloat* parameters[] = { processor->ampGainParameter,     processor->ampLowParameter,
                                                processor->ampMidParameter,      processor->ampHighParameter,
                                                processor->ampPresenceParameter, processor->ampResonanceParameter,
                                                processor->ampMasterParameter,   processor->ampBiasParameter,
                                                processor->ampSagParameter };
    for (int k = 0; k < BrasmoriaZorbexAudioProcessorEditor::numKnobs; ++k)
    {
        auto& knob = editor.getAmpKnob (k);
        EXPECT_EQ (knob.getName(), names[k]);
        EXPECT_EQ (knob.getParentComponent(), &editor.getAmpContainer());
        // A synchronous notification makes the parameter write happen before the next line reads
        // it.
        knob.setValue (0.3, juce::sendNotificationSync);
        EXPECT_NEAR (parameters[k]->get(), 0.3f, 1.0e-4f) << names[k];
        // The sag knob, at index 8, returns to 0 on a double-click; every other knob returns to
        // 0.5.
        EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), k == 8 ? 0.0 : 0.5) << names[k];
    }
}

TEST_F (EditorTest, OpeningSizeIsASquareWithinTheLimitsWhateverScaleOrSettingsSay)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float storedScale;
        int width, height;
        int expected; // 0: any square within the limits
    };
    // Traced against the expectations: a stored scale of 1.5 gives 975, which is 650 x 1.5; 800 x
    // 800 settings give 800; 2000 and a scale of 2.0 or 1e30 are limited to 1300; 100, a scale of
    // 0.5, minus infinity and NaN all give 650; non-square settings and plus infinity need only
    // some square within the limits.
    const Case cases[] = { { 1.5f, 650, 650, 975 },  { 1.0f, 800, 800, 800 },   { 1.0f, 700, 900, 0 },
                           { 1.0f, 2000, 2000, 1300 }, { 1.0f, 100, 100, 650 }, { infinity, 650, 650, 0 },
                           { -infinity, 650, 650, 650 }, { nan, 650, 650, 650 }, { 1.0e30f, 650, 650, 1300 },
                           { 2.0f, 650, 650, 1300 },   { 0.5f, 650, 650, 650 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "scale " << c.storedScale << ", settings " << c.width << " x " << c.height);
        // The settings file is written before the editor opens, so the new window reads this
        // case's size.
        ASSERT_TRUE (EditorSettings::write (scratch.locations.settingsFile, { c.width, c.height, true }));
        processor->uiScale = c.storedScale;
        auto& editor = openEditor();
        EXPECT_EQ (editor.getWidth(), editor.getHeight());
        EXPECT_GE (editor.getWidth(), 650);
        EXPECT_LE (editor.getWidth(), 1300);
        // Never larger than the main display takes (the window is on none yet).
        EXPECT_LE (editor.getWidth(), editor.largestFittingSide());
        if (c.expected != 0)
        {
            // A display too small for the expected side lowers it to largestFittingSide.
            EXPECT_EQ (editor.getWidth(), juce::jmin (c.expected, editor.largestFittingSide()));
        }
        const float scale = editor.getUiScale();
        EXPECT_TRUE (std::isfinite (scale));
        // The scale always follows from the width: 975 / 650 gives 1.5.
        EXPECT_FLOAT_EQ (scale, static_cast<float> (editor.getWidth()) / 650.0f);
        // Closes the window so the next case opens a fresh editor with its own settings.
        closeEditor();
    }
}

TEST_F (EditorTest, ResizingScalesEveryChildFromTheWidth)
{
    auto& editor = openEditor();
    // Doubles the base side of 650.
    editor.setSize (1300, 1300);
    EXPECT_FLOAT_EQ (editor.getUiScale(), 2.0f);
    // At scale 2 neither the container nor the pad carries a scaling transform.
    EXPECT_EQ (editor.getAmpContainer().getTransform(), juce::AffineTransform::scale (1.0f));
    EXPECT_EQ (editor.getMicPad (true).getTransform(), juce::AffineTransform::scale (1.0f));
    // The amplifier widgets keep their design bounds; only transforms change.
    EXPECT_EQ (editor.getAmpKnob (0).getBounds(), juce::Rectangle<int> (428, 311, 101, 125));
    // The container's bounds double from (0, 30, 650, 250) to (0, 60, 1300, 500), while the knob
    // inside keeps its design bounds.
    EXPECT_EQ (editor.getAmpContainer().getBoundsInParent(), juce::Rectangle<int> (0, 60, 1300, 500));
    editor.setSize (650, 650);
    EXPECT_FLOAT_EQ (editor.getUiScale(), 1.0f);
    EXPECT_EQ (editor.getAmpContainer().getBoundsInParent(), juce::Rectangle<int> (0, 30, 650, 250));
    EXPECT_EQ (editor.getAmpKnob (0).getBounds(), juce::Rectangle<int> (428, 311, 101, 125));
}

TEST_F (EditorTest, ImpulseResponseFilesAreVettedBeforeTheyAreAccepted)
{
    // Alerts need a display to be shown and dismissed.
    ASSERT_DISPLAY();
    auto& editor = openEditor();
    GuiTesting::DesktopWindow window (editor, { 40, 40, 650, 650 });
    const auto folder = scratch.scratch.folder.getChildFile ("responses");
    ASSERT_TRUE (folder.createDirectory());

    // Paths of exactly 259 and 260 characters naming valid WAV files.
    const auto pathOfLength = [&] (int length)
    {
        // The separator is counted in the prefix so the total length comes out exact.
        const auto prefix = folder.getFullPathName() + "/";
        const int nameLength = length - prefix.length();
        // The name is the repeated letter for all but four characters, then ".wav" for the last
        // four, so the full path reaches the length asked for.
        return prefix + juce::String::repeatedString ("r", nameLength - 4) + ".wav";
    };
    const auto path259 = pathOfLength (259);
    const auto path260 = pathOfLength (260);
    ASSERT_EQ (path259.length(), 259);
    ASSERT_EQ (path260.length(), 260);
    ASSERT_TRUE (writeWav (juce::File (path259)));
    ASSERT_TRUE (writeWav (juce::File (path260)));
    const auto notWav = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notWav.replaceWithText ("this is not a wave file"));
    const auto missing = folder.getChildFile ("missing.wav");

    // The alert titles the window is expected to show for each refusal.
    const juce::String tooLong = "Impulse Response file name or location is too long";
    const juce::String notRecognised = "Impulse Response file format not recognised";
    struct Case
    {
        juce::String path;
        bool accepted;
        juce::String message;
    };
    // 260 characters is refused with an alert; a folder or a missing file is refused without one;
    // a text file named .wav is refused as unrecognised; 259 characters is accepted.
    const Case cases[] = { { path260, false, tooLong },
                           { folder.getFullPathName(), false, {} },
                           { missing.getFullPathName(), false, {} },
                           { notWav.getFullPathName(), false, notRecognised },
                           { path259, true, {} } };
    for (const auto& c : cases)
    {
        // Only the last 40 characters go in the trace, because the long paths would drown it.
        SCOPED_TRACE (c.path.substring (c.path.length() - 40).toStdString());
        // Remembers the current path, so a refused file can be shown to leave it unchanged.
        const auto before = processor->getText (0);
        editor.acceptImpulseResponseFile (c.path);
        // Checked before any message is pumped: the window's next refresh
        // tick lowers the flag again, as it should.
        EXPECT_EQ (editor.isSkippingImpulseResponseRefresh(), c.accepted);
        EXPECT_EQ (takeAlertTitle(), c.message);
        // The processor's text changes only when the file is accepted.
        EXPECT_EQ (processor->getText (0), c.accepted ? c.path : before);
    }
}

TEST_F (EditorTest, PrevAndNextStepPastAFileTheReaderRefuses)
{
    ASSERT_DISPLAY();
    auto& editor = openEditor();
    GuiTesting::DesktopWindow window (editor, { 40, 40, 650, 650 });
    const auto folder = scratch.scratch.folder.getChildFile ("responses");
    ASSERT_TRUE (folder.createDirectory());
    // a and c are valid WAV files; b is text, so the reader refuses it while stepping.
    ASSERT_TRUE (writeWav (folder.getChildFile ("a.wav")));
    ASSERT_TRUE (folder.getChildFile ("b.wav").replaceWithText ("this is not a wave file"));
    ASSERT_TRUE (writeWav (folder.getChildFile ("c.wav")));
    const juce::String refused = "Impulse Response file format not recognised";

    auto& list = editor.getBottomPanel().getImpulseList();
    // Starts on c, the last file, so Next begins disabled and Prev enabled.
    editor.acceptImpulseResponseFile (folder.getChildFile ("c.wav").getFullPathName());
    GuiTesting::pumpMessages (50);

    struct Step
    {
        const char* press;
        juce::String message;
        const char* loaded; // what plays, and what the box names
        bool prevEnabled, nextEnabled;
    };
    // c -> Prev onto b (refused: c stays) -> Prev past it onto a -> Next
    // onto b (refused: a stays) -> Next past it onto c.
    const Step steps[] = { { "Prev", refused, "c", true, true },
                           { "Prev", {}, "a", false, true },
                           { "Next", refused, "a", true, true },
                           { "Next", {}, "c", true, false } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.press) + " to " + step.loaded);
        // Picks the button named in the step.
        auto& button = juce::String (step.press) == "Prev" ? list.getPrevButton() : list.getNextButton();
        ASSERT_TRUE (button.isShowing());
        // Clicks through the window's peer like a real mouse click, which is why the test needs a
        // display.
        ASSERT_TRUE (GuiTesting::clickThroughPeer (button));
        GuiTesting::pumpMessages (50);
        EXPECT_EQ (takeAlertTitle(), step.message);
        // The loaded file is compared by name without its extension.
        EXPECT_EQ (juce::File (processor->getText (0)).getFileNameWithoutExtension(), juce::String (step.loaded));
        EXPECT_EQ (list.getComboBox().getText(), juce::String (step.loaded));
        EXPECT_EQ (list.getPrevButton().isEnabled(), step.prevEnabled);
        EXPECT_EQ (list.getNextButton().isEnabled(), step.nextEnabled);
    }
}

TEST_F (EditorTest, AResponseThatDidNotLoadIsNamedAndMarkedAfterARestoreOrAPresetLoad)
{
    // Prepared so the impulse-response loader runs.
    processor->prepareToPlay (48000.0, 512);
    auto& editor = openEditor();
    auto& box = editor.getBottomPanel().getImpulseList().getComboBox();
    const auto folder = scratch.scratch.folder.getChildFile ("responses");
    ASSERT_TRUE (folder.createDirectory());
    const auto missing = folder.getChildFile ("moved away.wav");
    const auto notWav = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notWav.replaceWithText ("this is not a wave file"));
    const auto good = folder.getChildFile ("good.wav");
    ASSERT_TRUE (writeWav (good));

    // The response named by a host project or a preset, written with the
    // path set and read back after the path was cleared.
    const auto restore = [this] (const juce::File& file, bool preset)
    {
        // Sets the path first, so both the saved state and the preset XML record it.
        processor->setText (0, file.getFullPathName());
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto presetXml = processor->createPatchXml (true);
        // Clears the path, so only the restore or the preset load can bring it back.
        processor->setText (0, {});
        if (preset)
            processor->loadPatchXml (&presetXml, true);
        else
            processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    };

    struct Case
    {
        juce::File file;
        juce::String text, tooltip;
    };
    // The good file last: it clears the mark the others left.
    const Case cases[] = { { missing, "moved away (not found)", "The impulse-response file was not found" },
                           { notWav, "notes (not loaded)", "The file is not a WAV file." },
                           { good, "good", {} } };
    // Every case runs once as a host state restore and once as a preset load.
    for (const bool preset : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE ((preset ? "preset load, " : "state restore, ") + c.file.getFileName());
            restore (c.file, preset);
            // Loading happens in the background, so the tick is run only after the loader has
            // finished, waiting at most 10 seconds.
            ASSERT_TRUE (processor->getIRLoader().waitForPendingWork (10000));
            editor.runRefreshTick();
            EXPECT_EQ (processor->getText (0), c.file.getFullPathName());
            // A file that failed to load keeps its name in the box with a marker, such as "(not
            // found)" or "(not loaded)".
            EXPECT_EQ (box.getText(), c.text);
            EXPECT_TRUE (box.getTooltip().startsWith (c.tooltip)) << box.getTooltip();
            // A good file clears the tooltip completely, not merely its prefix.
            EXPECT_EQ (box.getTooltip().isEmpty(), c.tooltip.isEmpty());
        }
    }
}

/** Raises the refresh flags when the pad it watches is hidden: what another
    thread may do while the window's tick runs. */
struct RaiseWhenHidden : juce::ComponentListener
{
    // Listens from construction; the component and the processor must both outlive this listener.
    RaiseWhenHidden (juce::Component& watched, BrasmoriaZorbexAudioProcessor& p) : component (watched), processor (p)
    {
        component.addComponentListener (this);
    }
    // Stops listening so a later visibility change cannot reach a destroyed listener.
    ~RaiseWhenHidden() override { component.removeComponentListener (this); }
    void componentVisibilityChanged (juce::Component& c) override
    {
        // Only hiding counts; showing the component raises nothing.
        if (c.isVisible())
            return;
        // The response flag is raised before the refresh flag.
        processor.impulseResponseChanged = true;
        processor.guiNeedsRefresh = true;
    }
    juce::Component& component;
    BrasmoriaZorbexAudioProcessor& processor;
};

TEST_F (EditorTest, ARefreshAskedForDuringTheTickIsDoneByTheNextOne)
{
    auto& editor = openEditor();
    // Nothing changed: a tick asks for no other.
    processor->guiNeedsRefresh = true;
    // A tick that finds nothing to do lowers the flag and does not raise it again.
    editor.runRefreshTick();
    EXPECT_FALSE (processor->guiNeedsRefresh.load());

    // Switching cabinet A off hides pad A in the middle of the tick, and
    // the listener raises the response and refresh flags right then.
    RaiseWhenHidden raiser (editor.getMicPad (true), *processor);
    // The response refresh count before the hide, so one more refresh can be detected later.
    const int shown = editor.getImpulseResponseRefreshCount();
    *processor->cabOnAParameter = false;
    processor->cabinetAChanged = true; // what an applied change raises
    // The cabinet parameter's assignment has already raised the refresh flag.
    ASSERT_TRUE (processor->guiNeedsRefresh.load());
    // This tick hides pad A, and while it runs the listener raises the flags again.
    editor.runRefreshTick();
    ASSERT_FALSE (editor.getMicPad (true).isVisible());
    // The flag raised during the tick must survive it, or that refresh would never happen.
    EXPECT_TRUE (processor->guiNeedsRefresh.load()) << "the refresh asked for during the tick was lost";
    // The following tick performs the asked-for response refresh exactly once and lowers the flag.
    editor.runRefreshTick();
    EXPECT_EQ (editor.getImpulseResponseRefreshCount(), shown + 1);
    EXPECT_FALSE (processor->guiNeedsRefresh.load());
}
