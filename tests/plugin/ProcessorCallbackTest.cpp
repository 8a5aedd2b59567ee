/*
 * Tests the processor's audio callback, one behaviour per test. The `render` helper feeds a test
 * signal through `processBlock` in host-sized slices and checks that no block allocates. The tests
 * cover the fade ramp length, output before preparation, pass-through with every module off,
 * mono-to-stereo routing and input modes, bypass, clip hold, oversized host blocks, the input
 * meter, suspension, and recovery from a faulty host block. Most tests call `prepareSettled`
 * before rendering and compare outputs sample for sample.
 */
#include "ProcessorTesting.h"
#include "support/AllocationGuard.h"
#include "support/FaultTesting.h"

#include <gtest/gtest.h>

namespace
{
// Sample rate for the tests that don't name one, and the rate passed to `fillSignal` in `render`.
constexpr double rate = 48000.0;

/** Runs `total` samples of the test signal through in host blocks of
    `block`, returns the processed output and the untouched input. */
struct Run
{
    // `input` keeps the signal as filled. `output` starts as a copy of it and is processed in
    // place, so the two can be compared sample by sample.
    juce::AudioBuffer<float> input, output;
};

Run render (BrasmoriaZorbexAudioProcessor& processor, int channels, int total, int block)
{
    Run run;
    run.input.setSize (channels, total);
    fillSignal (run.input, 0, rate);
    // Processing happens on the copy, so `run.input` stays the unprocessed reference.
    run.output.makeCopyOf (run.input);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += block)
    {
        // The last slice may be short: a total of 4000 in blocks of 512 ends with 4000 − 3584 =
        // 416 samples.
        const int n = std::min (block, total - start);
        // The view refers to `run.output`'s channels at offset `start` without copying, so
        // `processBlock` writes straight into the output.
        juce::AudioBuffer<float> view (run.output.getArrayOfWritePointers(), channels, start, n);
        // The guard's scope covers only `processBlock`, so the test signal and the view are not
        // counted.
        AllocationGuard guard;
        processor.processBlock (view, midi);
        EXPECT_EQ (guard.count(), 0u);
    }
    return run;
}

// Exact comparison starting at `from`. The ASSERT returns from this helper at the first mismatch,
// not from the calling test.
void expectChannelsEqual (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b,
                          int channelB, int from = 0)
{
    for (int i = from; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (channelA, i), b.getSample (channelB, i)) << "sample " << i;
}
} // namespace

TEST (ProcessorCallback, RampLengthFollowsTheSampleRate)
{
    // Pairs of sample rate and expected ramp length. The cases pin each step: 34049.9 still gives
    // 1024, while 34050.0 gives 2048.
    const std::pair<double, int> cases[] = { { 32000.0, 1024 },  { 34049.9, 1024 }, { 34050.0, 2048 },
                                             { 44100.0, 2048 },  { 48000.0, 2048 }, { 68000.0, 4096 },
                                             { 88200.0, 4096 },  { 96000.0, 4096 }, { 136000.0, 8192 },
                                             { 176400.0, 8192 }, { 192000.0, 8192 } };
    for (const auto& [fs, expected] : cases)
        EXPECT_EQ (BrasmoriaZorbexAudioProcessor::rampLengthForSampleRate (fs), expected) << fs;

    auto processor = makeProcessor (2, 2);
    // A prepared processor must report the table's length for its rate: 96000 Hz gives 4096.
    prepareSettled (*processor, 96000.0, 256);
    EXPECT_EQ (processor->getRampLength(), 4096);
}

TEST (ProcessorCallback, BlockBeforePrepareComesBackAsItCame)
{
    auto processor = makeProcessor (2, 2);
    juce::AudioBuffer<float> buffer (2, 300);
    fillSignal (buffer, 0);
    juce::AudioBuffer<float> original;
    original.makeCopyOf (buffer);
    juce::MidiBuffer midi;
    // No `prepareToPlay` has been called, so the block must come back unchanged on both channels.
    processor->processBlock (buffer, midi);
    expectChannelsEqual (buffer, 0, original, 0);
    expectChannelsEqual (buffer, 1, original, 1);
}

TEST (ProcessorCallback, WithEveryModuleOffTheOutputIsTheInputFromSampleZero)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto processor = makeProcessor (channels, channels);
        switchModulesOff (*processor);
        // Mode 3 ("Stereo") for two channels and 0 ("Left") for one, so each output channel is
        // compared with its own input.
        setHostValue (*processor, ParameterIndex::inputChannel, channels == 2 ? 3.0f : 0.0f);
        prepareSettled (*processor, rate, 512);
        const auto run = render (*processor, channels, 4000, 512);
        for (int channel = 0; channel < channels; ++channel)
            expectChannelsEqual (run.output, channel, run.input, channel);
    }
}

TEST (ProcessorCallback, MonoInStereoOutCarriesOneSignalOnBothSides)
{
    auto processor = makeProcessor (1, 2);
    prepareSettled (*processor, rate, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        fillSignal (buffer, block * 256);
        // With one input, channel 1 is output only. Scaling it by −3 makes it differ from channel
        // 0, so the equality below holds only if the processor overwrites it.
        buffer.applyGain (1, 0, 256, -3.0f); // whatever the host leaves in the output-only channel
        AllocationGuard guard;
        processor->processBlock (buffer, midi);
        EXPECT_EQ (guard.count(), 0u);
        expectChannelsEqual (buffer, 0, buffer, 1);
    }
}

TEST (ProcessorCallback, MonoInputModes)
{
    // One input, two outputs: "Right" has nothing to take and is silent;
    // "Sum L+R" and "Stereo" fall back to "Left".
    auto outputFor = [] (int mode)
    {
        auto processor = makeProcessor (1, 2);
        switchModulesOff (*processor);
        // Modes as used below: 0 Left, 1 Right, 2 Sum L+R, 3 Stereo.
        setHostValue (*processor, ParameterIndex::inputChannel, static_cast<float> (mode));
        prepareSettled (*processor, rate, 512);
        return render (*processor, 2, 2048, 512).output;
    };
    const auto left = outputFor (0);
    EXPECT_GT (left.getMagnitude (0, 0, 2048), 0.1f);
    // This overload takes the magnitude over all channels, so both outputs must be exactly zero.
    EXPECT_EQ (outputFor (1).getMagnitude (0, 2048), 0.0f);
    // Sum and Stereo must equal Left sample for sample on both outputs.
    for (const int mode : { 2, 3 })
    {
        const auto other = outputFor (mode);
        expectChannelsEqual (other, 0, left, 0);
        expectChannelsEqual (other, 1, left, 1);
    }
}

TEST (ProcessorCallback, BypassFadesToTheRawInputThenPassesItUntouched)
{
    auto processor = makeProcessor (2, 2);
    // Processed, the input is the sum. The comparison after bypass, against the raw stereo input,
    // can only pass if the processing path is left.
    setHostValue (*processor, ParameterIndex::inputChannel, 2.0f); // Sum L+R
    prepareSettled (*processor, rate, 512);
    render (*processor, 2, 4096, 512);
    EXPECT_GT (processor->getInputLevel(), 0.0f);

    setHostValue (*processor, ParameterIndex::onBypass, 0.0f);
    // Rendering exactly one ramp length finishes the fade, so the bypass gain must already be 0.
    render (*processor, 2, processor->getRampLength(), 512); // the fade
    EXPECT_EQ (processor->getBypassGain(), 0.0f);

    // From the next block on: the raw stereo input, not the sum.
    const auto run = render (*processor, 2, 1024, 256);
    expectChannelsEqual (run.output, 0, run.input, 0);
    expectChannelsEqual (run.output, 1, run.input, 1);
    // Once bypassed, the meters must read zero rather than hold their last values.
    EXPECT_EQ (processor->getInputLevel(), 0.0f);
    EXPECT_EQ (processor->getClipIndicator(), 0.0f);
}

TEST (ProcessorCallback, ClipIndicatorHoldsOneSecondWhateverTheHostBlock)
{
    for (const bool limiterOn : { false, true })
    {
        SCOPED_TRACE (limiterOn);
        auto processor = makeProcessor (1, 1);
        switchModulesOff (*processor);
        setHostValue (*processor, ParameterIndex::limiterOn, limiterOn ? 1.0f : 0.0f);
        // The hold must be counted in samples, not in announced blocks: 48000 / 64 = 750 blocks
        // are lit. With the limiter on, the 1.01 peak never lights the indicator.
        prepareSettled (*processor, rate, 512); // announced 512, delivered 64
        juce::AudioBuffer<float> buffer (1, 64);
        juce::MidiBuffer midi;

        int blocksLit = 0;
        for (int block = 0; block < 1000; ++block)
        {
            buffer.clear();
            // A single sample just over full scale, in the first block only.
            if (block == 0)
                buffer.setSample (0, 10, 1.01f);
            processor->processBlock (buffer, midi);
            if (processor->getClipIndicator() == 1.0f)
                ++blocksLit;
        }
        // One second at 48 kHz is 750 blocks of 64 samples.
        EXPECT_EQ (blocksLit, limiterOn ? 0 : 750);
    }
}

TEST (ProcessorCallback, LongHostBlocksRunInPreparedSectionsWithoutAllocating)
{
    auto reference = makeProcessor (2, 2);
    auto processor = makeProcessor (2, 2);
    prepareSettled (*reference, rate, 128);
    prepareSettled (*processor, rate, 128);
    const auto expected = render (*reference, 2, 3000, 128).output;
    // Blocks of 1000 exceed the prepared 128, so the processor must run them in sections and still
    // match the reference rendered in 128-sample blocks.
    const auto actual = render (*processor, 2, 3000, 1000).output; // allocation checked inside
    for (int channel = 0; channel < 2; ++channel)
        expectChannelsEqual (actual, channel, expected, channel);
    // The prepared block size must not grow to fit the host's larger blocks.
    EXPECT_EQ (processor->getBlockSize(), 128);
}

TEST (ProcessorCallback, InputMeterIsCappedAndFallsToZero)
{
    auto processor = makeProcessor (1, 1);
    setHostValue (*processor, ParameterIndex::gateOn, 0.0f);
    setHostValue (*processor, ParameterIndex::inputVolume, 1.0f); // gain 2
    prepareSettled (*processor, rate, 480);
    juce::AudioBuffer<float> buffer (1, 480);
    juce::MidiBuffer midi;
    buffer.clear();
    // The peak sits on the block's last sample. After gain 2 it would be 10, but the meter must
    // read exactly 2.0, its cap.
    buffer.setSample (0, 479, 5.0f);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->getInputLevel(), 2.0f);
    // 500 blocks of 480 samples at 48 kHz is 5 s.
    for (int block = 0; block < 100 * 5; ++block) // 5 s of silence
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }
    EXPECT_EQ (processor->getInputLevel(), 0.0f);
}

TEST (ProcessorCallback, SuspendedProcessingIsSilent)
{
    auto processor = makeProcessor (2, 2);
    prepareSettled (*processor, rate, 256);
    // While suspended, `processBlock` must return silence instead of the signal.
    processor->suspendProcessing (true);
    juce::AudioBuffer<float> buffer (2, 256);
    fillSignal (buffer, 0);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    processor->suspendProcessing (false);
}

// One NaN, infinite or 1e30 block from the host is played as silence: no
// module keeps it, and with every module on (and with the limiter driven
// hard, where a kept NaN used to stop the limiting) the output goes on as
// that of a twin processor that got silence instead.
TEST (ProcessorCallback, AFaultyHostBlockIsPlayedAsSilenceAndLeavesNothingBehind)
{
    for (const float outputVolume : { 0.5f, 1.0f })
    {
        auto faulty = makeProcessor (2, 2);
        auto clean = makeProcessor (2, 2);
        // Both twins get identical settings, so any later difference comes only from the fault fed
        // to `faulty`.
        for (auto* processor : { faulty.get(), clean.get() })
        {
            setHostValue (*processor, ParameterIndex::outputFilterOn, 1.0f);
            setHostValue (*processor, ParameterIndex::limiterOn, 1.0f);
            setHostValue (*processor, ParameterIndex::outputVolume, outputVolume);
            // The input volume takes the same value as the output volume in each pass.
            setHostValue (*processor, ParameterIndex::inputVolume, outputVolume);
            prepareSettled (*processor, rate, 256);
        }
        // Adapts a processor to the raw left/right pointer form `FaultTesting` drives. The buffer
        // refers to the caller's arrays, so results land in them, and each call must not allocate.
        const auto processorFor = [] (BrasmoriaZorbexAudioProcessor& processor) -> FaultTesting::BlockProcessor
        {
            return [&processor] (float* l, float* r, int n)
            {
                float* channels[] = { l, r };
                juce::AudioBuffer<float> buffer (channels, 2, n);
                juce::MidiBuffer midi;
                AllocationGuard guard;
                processor.processBlock (buffer, midi);
                EXPECT_EQ (guard.count(), 0u);
            };
        };
        FaultTesting::Options options;
        options.sampleRate = rate;
        // Runs the faulty and clean twins per `options` at 48 kHz, with the volume in the failure
        // label.
        FaultTesting::expectRecoveryFromEveryFault (processorFor (*faulty), processorFor (*clean), options,
                                                    "volumes at " + juce::String (outputVolume).toStdString());
        // Limiting still works afterwards: nothing reaches full scale.
        std::vector<float> l (256), r (256);
        // Forty blocks of a sine at amplitude 4, about 12 dB over full scale. The phase runs on
        // from `block * 256 + i`, so the sine is continuous across blocks.
        for (int block = 0; block < 40; ++block)
        {
            for (int i = 0; i < 256; ++i)
                l[static_cast<size_t> (i)] = r[static_cast<size_t> (i)] =
                    4.0f * static_cast<float> (std::sin (0.05 * (block * 256 + i)));
            // Both channels get the same signal, so only the left one is checked below.
            processorFor (*faulty) (l.data(), r.data(), 256);
            for (int i = 0; i < 256; ++i)
            {
                ASSERT_LE (std::fabs (l[static_cast<size_t> (i)]), 1.0f) << block << " " << i;
            }
        }
    }
}
