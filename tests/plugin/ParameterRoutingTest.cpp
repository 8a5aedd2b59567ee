/*
 * Checks that host parameter values reach the modules that use them, the stored snapshot values,
 * and the flags the display polls. Most cases build a processor with makeProcessor and
 * prepareSettled, set values through setHostValue, and read the modules back through their
 * getters. The amplifier type tests play blocks one at a time and count samples against
 * getRampLength to tell when a crossfade must be over. refreshAll is checked both before
 * preparation and while a type crossfade is running.
 */
#include "ProcessorTesting.h"

#include <gtest/gtest.h>

// The knob is folded about 0.5 and scaled by two: 0.25 sends 0.5, the centre sends 0, and both
// ends send 1. Both cabinet parameters read back are expected to carry that folded value.
TEST (ParameterRouting, MicrophoneAxisReachesTheCabinetFoldedAboutTheCentre)
{
    auto processor = makeProcessor (2, 2);
    prepareSettled (*processor, 48000.0, 256);
    const std::pair<float, float> cases[] = { { 0.25f, 0.5f }, { 0.5f, 0.0f }, { 0.0f, 1.0f }, { 1.0f, 1.0f } };
    for (const auto& [knob, sent] : cases)
    {
        setHostValue (*processor, ParameterIndex::micAxisA, knob);
        setHostValue (*processor, ParameterIndex::micAxisB, knob);
        EXPECT_FLOAT_EQ (processor->getCabinet().getParameter (7), sent) << knob;
        EXPECT_FLOAT_EQ (processor->getCabinet().getParameter (16), sent) << knob;
    }
}

// One gain value goes to all three amplifier models at their parameter 2. Setting values also
// stores the gain for the active snapshot and raises presetStateChanged.
TEST (ParameterRouting, ValuesReachTheirModulesAndTheActiveSnapshot)
{
    auto processor = makeProcessor (2, 2);
    prepareSettled (*processor, 48000.0, 256);
    setHostValue (*processor, ParameterIndex::ampGain, 0.25f);
    setHostValue (*processor, ParameterIndex::gateThr, 0.75f);
    setHostValue (*processor, ParameterIndex::outputHighpass, 0.125f);
    EXPECT_FLOAT_EQ (processor->getMark1Amp().getParameter (2), 0.25f);
    EXPECT_FLOAT_EQ (processor->getMark2Amp().getParameter (2), 0.25f);
    EXPECT_FLOAT_EQ (processor->getMark3Amp().getParameter (2), 0.25f);
    EXPECT_FLOAT_EQ (processor->getNoiseGate().getParameter (2), 0.75f);
    EXPECT_FLOAT_EQ (processor->getOutputFilter().getParameter (1), 0.125f);
    EXPECT_FLOAT_EQ (processor->getStoredParameterValue (ParameterIndex::ampGain), 0.25f);
    EXPECT_TRUE (processor->presetStateChanged.load());
}

// A lock on inputChannel stops only that parameter from asking for a refresh. An ampGain change
// still raises the flag while inputChannel is locked.
TEST (ParameterRouting, GuiRefreshFollowsTheStaticLock)
{
    struct Case
    {
        int index;
        bool locked;
        bool refresh;
    };
    const Case cases[] = { { ParameterIndex::inputChannel, true, false },
                           { ParameterIndex::inputChannel, false, true },
                           { ParameterIndex::ampGain, true, true } };
    for (const auto& c : cases)
    {
        // A plain, unprepared processor is enough here, because only the refresh flag is read.
        BrasmoriaZorbexAudioProcessor processor;
        processor.setStaticParameterLocked ("inputChannel", c.locked);
        // The flag starts opposite to the expected result, so a wrong outcome shows up whichever
        // way it errs.
        processor.guiNeedsRefresh = !c.refresh;
        setHostValue (processor, c.index, c.index == ParameterIndex::inputChannel ? 2.0f : 0.3f);
        EXPECT_EQ (processor.guiNeedsRefresh.load(), c.refresh) << c.index << " " << c.locked;
    }
}

TEST (ParameterRouting, CabinetSwitchesRaiseTheirDisplayFlags)
{
    auto processor = makeProcessor (2, 2);
    prepareSettled (*processor, 48000.0, 256);
    setHostValue (*processor, ParameterIndex::cabTypeB, 1.0f);
    setHostValue (*processor, ParameterIndex::micAngledOnA, 1.0f);
    // exchange (false) clears each raised flag as it is checked. Only the switched cabinet B and
    // microphone A may be raised, not their counterparts.
    EXPECT_TRUE (processor->cabinetBChanged.exchange (false));
    EXPECT_TRUE (processor->microphoneAChanged.exchange (false));
    EXPECT_FALSE (processor->cabinetAChanged.load());
    EXPECT_FALSE (processor->microphoneBChanged.load());
}

TEST (ParameterRouting, TubeGlowShown)
{
    struct Case
    {
        float glow;
        bool ampOn;
        float shown;
    };
    // With the amplifier on, a low glow of 0.05 is shown as 0.2 and 1.3 is clamped to 1. With it
    // off, 0.05 is kept as it is and -0.1 is clamped to 0.
    const Case cases[] = { { 0.05f, true, 0.2f },
                           { 0.05f, false, 0.05f },
                           { 1.3f, true, 1.0f },
                           { -0.1f, false, 0.0f },
                           { 0.6f, true, 0.6f } };
    for (const auto& c : cases)
        EXPECT_EQ (BrasmoriaZorbexAudioProcessor::tubeGlowShown (c.glow, c.ampOn), c.shown) << c.glow;
}

TEST (ParameterRouting, AmplifierTypeCrossfade)
{
    auto processor = makeProcessor (1, 1);
    prepareSettled (*processor, 48000.0, 512);
    juce::AudioBuffer<float> buffer (1, 512);
    juce::MidiBuffer midi;
    auto block = [&]
    {
        fillSignal (buffer, 0);
        processor->processBlock (buffer, midi);
    };
    // Ramp length in samples; the loops below keep playing 512-sample blocks until that many
    // samples of the fade have passed.
    const int ramp = processor->getRampLength();

    setAmpValueSettled (*processor, ParameterIndex::ampType, 1.0f); // B while A runs
    block();
    EXPECT_TRUE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (processor->getActiveAmpType(), 0);
    EXPECT_EQ (processor->getTargetAmpType(), 1);

    setAmpValueSettled (*processor, ParameterIndex::ampType, 1.0f); // B again: nothing new
    block();
    EXPECT_EQ (processor->getTargetAmpType(), 1);

    setAmpValueSettled (*processor, ParameterIndex::ampType, 2.0f); // C mid-fade: waits, A to B goes on
    block();
    EXPECT_EQ (processor->getActiveAmpType(), 0);
    EXPECT_EQ (processor->getTargetAmpType(), 1);
    // Counting starts at three blocks because this fade has already played through the blocks at
    // 718, 724 and 728.
    for (int done = 3 * 512; done < ramp; done += 512) // three blocks of it played
        block();
    EXPECT_FALSE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (processor->getActiveAmpType(), 1);
    // The waiting C starts only in the block after the A-to-B fade ends.
    block(); // then from B to C
    EXPECT_EQ (processor->getActiveAmpType(), 1);
    EXPECT_EQ (processor->getTargetAmpType(), 2);
    // This count starts at one block, the one just played at 735.
    for (int done = 512; done < ramp; done += 512)
        block();
    EXPECT_FALSE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (processor->getActiveAmpType(), 2);

    // Back to the playing one during a fade: the fade turns round and takes
    // as long back as it had run.
    setAmpValueSettled (*processor, ParameterIndex::ampType, 0.0f);
    block();
    setAmpValueSettled (*processor, ParameterIndex::ampType, 2.0f);
    // Here the fade ran one block towards type 0, so after turning round it ends one block later,
    // still on type 2.
    block();
    EXPECT_FALSE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (processor->getActiveAmpType(), 2);
}

TEST (ParameterRouting, RefreshAllWaitsForPreparationAndLetsAFadeFinish)
{
    auto processor = makeProcessor (1, 1);
    // Before preparation, refreshAll leaves the parameters marked as not applied.
    processor->refreshAll();
    EXPECT_FALSE (processor->areParametersApplied());

    prepareSettled (*processor, 48000.0, 256);
    setAmpValueSettled (*processor, ParameterIndex::ampType, 1.0f);
    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    processor->processBlock (buffer, midi);
    ASSERT_TRUE (processor->isAmpCrossfadeActive());
    // While audio runs the re-send keeps what plays: the fade to the chosen
    // amplifier goes on and ends on it.
    processor->refreshAll();
    EXPECT_FALSE (processor->isSuspended());
    // The bound of 64 blocks makes a fade that never ends fail the test instead of hanging it.
    for (int i = 0; i < 64 && processor->isAmpCrossfadeActive(); ++i)
        processor->processBlock (buffer, midi);
    EXPECT_FALSE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (processor->getActiveAmpType(), 1);
}
