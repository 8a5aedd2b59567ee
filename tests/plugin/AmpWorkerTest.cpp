#include "ProcessorTesting.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int blocksAfter = 8; // past the 2048-sample crossfade at 48 kHz

std::unique_ptr<BrasmoriaZorbexAudioProcessor> makeSettled()
{
    auto processor = makeProcessor (1, 1);
    prepareSettled (*processor, rate, block);
    return processor;
}

/** Runs one block of the test signal (the offset keeps it continuous) and
    appends it to `out`; the block must not allocate. */
void runBlock (BrasmoriaZorbexAudioProcessor& processor, int index, std::vector<float>& out)
{
    juce::AudioBuffer<float> buffer (1, block);
    fillSignal (buffer, index * block, rate);
    juce::MidiBuffer midi;
    {
        AllocationGuard guard;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (guard.count(), 0u);
    }
    out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
}

/** The change made, waited for, then `blocks` blocks from block `first`:
    what the listener heard when the change was prepared on its own thread. */
std::vector<float> reference (int index, float value, int blocksBefore, int blocks)
{
    auto processor = makeSettled();
    std::vector<float> out;
    for (int b = 0; b < blocksBefore; ++b)
        runBlock (*processor, b, out);
    setAmpValueSettled (*processor, index, value);
    for (int b = blocksBefore; b < blocksBefore + blocks; ++b)
        runBlock (*processor, b, out);
    return out;
}

struct AmpChange
{
    const char* what;
    int index;
    float value;
};

class AmpWorker : public ::testing::TestWithParam<AmpChange>
{
};
} // namespace

// The change is requested where a VST3 host delivers automation: on the
// audio thread, right before the block. Neither the request nor the block
// prepares or settles anything; the block after the worker is done starts
// the fade exactly as a change prepared on the listener's thread did.
TEST_P (AmpWorker, ChangeFromTheAudioThreadLandsLaterAndUnchanged)
{
    const auto change = GetParam();
    const int total = 1 + blocksAfter;

    auto processor = makeSettled();
    std::vector<float> out;
    setHostValue (*processor, change.index, change.value);
    runBlock (*processor, 0, out);

    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
    for (int b = 1; b < total; ++b)
        runBlock (*processor, b, out);

    // The worker finished either before that first block looked (the change
    // lands there) or after (it lands one block later); nothing in between.
    const auto atOnce = reference (change.index, change.value, 0, total);
    const auto oneLater = reference (change.index, change.value, 1, total - 1);
    ASSERT_NE (atOnce, oneLater) << change.what << ": the change is not audible";
    EXPECT_TRUE (out == atOnce || out == oneLater) << change.what;
}

INSTANTIATE_TEST_SUITE_P (TypeAndChannel, AmpWorker,
                          ::testing::Values (AmpChange{ "type", ParameterIndex::ampType, 1.0f },
                                             AmpChange{ "channel", ParameterIndex::ampChannel, 0.0f }),
                          [] (const auto& info) { return std::string (info.param.what); });

// A burst of choices costs the worker at most one preparation per run and
// the newest wins; a type change during a channel change leaves the fresh
// amplifier on the newest channel.
TEST (AmpWorkerBurst, NewestRequestWins)
{
    auto processor = makeSettled();
    setHostValue (*processor, ParameterIndex::ampChannel, 1.0f);
    setHostValue (*processor, ParameterIndex::ampType, 1.0f);
    setHostValue (*processor, ParameterIndex::ampType, 2.0f);
    setHostValue (*processor, ParameterIndex::ampChannel, 0.0f);
    ASSERT_TRUE (processor->waitForPendingAmpWork (5000));

    std::vector<float> out;
    for (int b = 0; b < blocksAfter; ++b)
        runBlock (*processor, b, out);
    EXPECT_FALSE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (processor->getActiveAmpType(), 2);
    EXPECT_EQ (processor->getMark3Amp().getActiveChannel(), 0);
}

// The processor stops its worker before the modules go, even with work
// still queued.
TEST (AmpWorkerBurst, DestroyedWithWorkPending)
{
    auto processor = makeSettled();
    setHostValue (*processor, ParameterIndex::ampType, 2.0f);
    setHostValue (*processor, ParameterIndex::ampChannel, 1.0f);
    processor.reset();
    SUCCEED();
}
