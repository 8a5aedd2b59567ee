/*
 * Checks the noise gate through its knobs, blocks and module frame: names and defaults, how the
 * knobs map to threshold and time constants, how hard and soft timing shape the gain, dual-mono
 * against linked stereo, switching off, and handling blocks larger than prepared. SetUp prepares
 * each test's gate at 48 kHz with 256-sample blocks. setKnob sends a value through the change
 * notification and an empty block, because a knob only takes effect once both have happened, as
 * KnobChangesWaitForTheChangeNotification shows.
 */
#include "effects/NoiseGate.h"
#include "support/AllocationGuard.h"
#include "support/EffectModuleTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class NoiseGateTest : public ::testing::Test
{
protected:
    void SetUp() override { prepareModule (gate, 48000.0f, 256, true); }

    /** Sets a knob through the parameter path and lets one empty block pick
        the change up. */
    void setKnob (int index, float value)
    {
        gate.setParameter (index, value);
        gate.parameterChanged (index);
        float none = 0.0f;
        gate.processMono (&none, 0);
    }

    NoiseGate gate;
};
} // namespace

TEST_F (NoiseGateTest, NamesDefaultsAndKnobLaws)
{
    EXPECT_STREQ (gate.getName(), "Noise Gate");
    EXPECT_EQ (gate.getNumParameters(), 5);
    const char* names[] = { "Bypass", "DualMonoOn", "Threshold", "Attack", "Decay" };
    const float defaults[] = { 1.0f, 0.0f, 0.0f, 0.134f, 0.367f };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ (gate.getParameterName (i), names[i]);
        EXPECT_EQ (gate.getDefaultParameter (i), defaults[i]);
    }
    EXPECT_STREQ (gate.getParameterName (5), "");

    const struct
    {
        float knob, threshold;
    } thresholds[] = { { 0.0f, 0.0f }, { 0.5f, 0.025f }, { 1.0f, 1.0f } };
    for (const auto& c : thresholds)
    {
        gate.setParameter (2, c.knob);
        EXPECT_NEAR (gate.getThreshold(), c.threshold, 1.0e-6f) << c.knob;
    }

    // Defaults at 48 kHz: about 2 ms to open, 100 ms to close.
    EXPECT_NEAR (gate.getAttackCoefficient(), 0.98966f, 1.0e-5f);
    // -1/ln(a) is the time constant in samples, and dividing by 48 (samples per ms at 48 kHz)
    // gives milliseconds. For example, ln(0.98966) ≈ -0.010394, so the constant is about 96.2
    // samples, or 2.0 ms.
    EXPECT_NEAR (-1.0 / std::log (gate.getAttackCoefficient()) / 48.0, 2.0, 0.05);
    EXPECT_NEAR (-1.0 / std::log (gate.getDecayCoefficient()) / 48.0, 100.0, 2.0);
}

TEST_F (NoiseGateTest, KnobChangesWaitForTheChangeNotification)
{
    const float before = gate.getAttackCoefficient();
    gate.setParameter (3, 0.5f);
    float none = 0.0f;
    gate.processMono (&none, 0);
    // A stored value with no change notification is not applied, even after a block.
    EXPECT_EQ (gate.getAttackCoefficient(), before);

    gate.parameterChanged (3);
    EXPECT_EQ (gate.getAttackCoefficient(), before); // applied by the next block
    gate.processMono (&none, 0);
    EXPECT_NE (gate.getAttackCoefficient(), before);
}

TEST_F (NoiseGateTest, HardKnobsSwitchTheGainFromOneSampleToTheNext)
{
    // With both time knobs at zero the gain jumps straight to 1 or 0 on each sample, so every
    // output sample is either the input or exactly zero.
    setKnob (3, 0.0f);
    setKnob (4, 0.0f);

    // Threshold 0: any non-zero sample opens, exact silence closes.
    std::vector<float> x{ 1.0e-6f, 0.0f, -0.3f, 0.0f };
    gate.processMono (x.data(), 4);
    EXPECT_EQ (x, (std::vector<float>{ 1.0e-6f, 0.0f, -0.3f, 0.0f }));
    EXPECT_EQ (gate.getGainLeft(), 0.0f);

    // Threshold 1: only samples beyond full scale pass.
    setKnob (2, 1.0f);
    std::vector<float> y{ 1.0f, -1.5f, 0.99f, 1.01f };
    gate.processMono (y.data(), 4);
    // The test uses the sample's magnitude against a strict bound. 1.0 equals the threshold and is
    // zeroed, while -1.5 passes.
    EXPECT_EQ (y, (std::vector<float>{ 0.0f, -1.5f, 0.0f, 1.01f }));
}

TEST_F (NoiseGateTest, SilenceAfterResetClosesWithTheDecayTime)
{
    gate.reset();
    setKnob (2, 0.5f); // threshold 0.025
    std::vector<float> x (4800, 0.01f);
    // reset leaves the gain fully open, and 0.01 is below the 0.025 threshold, so the gain falls
    // as a^n with a = exp(-1/4800). After 4800 samples it reaches e^-1.
    gate.processMono (x.data(), 4800);
    // 100 ms time constant: after 1 ms about 99 % open, after 100 ms 1/e.
    EXPECT_NEAR (x[47] / 0.01f, std::exp (-0.01f), 2.0e-3f);
    EXPECT_NEAR (gate.getGainLeft(), std::exp (-1.0f), 0.01f);

    // A loud note opens it again within a few attack time constants.
    std::vector<float> loud (480, 0.5f);
    gate.processMono (loud.data(), 480);
    // 480 samples are 10 ms, about five 2 ms attack constants, so the gain reaches about 1 - e^-5
    // ≈ 0.993.
    EXPECT_GT (gate.getGainLeft(), 0.99f);
}

TEST_F (NoiseGateTest, DualMonoClosesOneSideOnlyAndLinkedFollowsTheLouder)
{
    setKnob (2, 0.5f);
    setKnob (4, 0.0f);
    std::vector<float> left (256, 0.5f), right (256, 0.001f);

    // In dual mono each side follows its own level. Left at 0.5 stays open, and right at 0.001
    // closes at once because decay is zero.
    gate.setParameter (1, 1.0f);
    gate.processStereo (left.data(), right.data(), 256);
    EXPECT_EQ (gate.getGainLeft(), 1.0f);
    EXPECT_EQ (gate.getGainRight(), 0.0f);
    EXPECT_EQ (left[255], 0.5f);
    EXPECT_EQ (right[255], 0.0f);

    gate.setParameter (1, 0.0f);
    std::fill (left.begin(), left.end(), 0.5f);
    std::fill (right.begin(), right.end(), 0.001f);
    gate.processStereo (left.data(), right.data(), 256);
    // Linked, both sides follow the louder left side, so the quiet right side passes unchanged.
    EXPECT_EQ (gate.getGainRight(), gate.getGainLeft());
    EXPECT_EQ (right[255], 0.001f);
}

TEST_F (NoiseGateTest, SwitchedOffItPassesAndFreezesItsGain)
{
    setKnob (4, 0.0f);
    std::vector<float> silence (8, 0.0f);
    gate.processMono (silence.data(), 8); // threshold 0: closes at once
    ASSERT_EQ (gate.getGainLeft(), 0.0f);

    gate.setParameter (0, 0.0f);
    // The off switch is applied at once, without the notification and block path, so the next
    // block is already dry and the gain stays where it was.
    gate.applyParametersImmediately();
    std::vector<float> x (64, 0.25f);
    gate.processMono (x.data(), 64);
    EXPECT_EQ (x, std::vector<float> (64, 0.25f));
    EXPECT_EQ (gate.getGainLeft(), 0.0f);
}

TEST_F (NoiseGateTest, BlockOfTwiceThePreparedSizeGrowsTheBlockAndMatchesTwoHalves)
{
    NoiseGate halves;
    prepareModule (halves, 48000.0f, 256, true);
    switchModule (gate, false);
    switchModule (halves, false);

    // Both gates are fading out. One 512-sample call must produce exactly the samples of two
    // 256-sample calls, grow the block size to 512 and leave the fade running.
    auto x = makeSine (110.0, 48000.0, 512, 0.2);
    auto y = x;
    gate.processMono (x.data(), 512);
    halves.processMono (y.data(), 256);
    halves.processMono (y.data() + 256, 256);
    EXPECT_EQ (x, y);
    EXPECT_EQ (gate.getBlockSize(), 512);
    EXPECT_EQ (gate.getFrame().getFadeState(), EffectFrame::fadingOut);
}

TEST_F (NoiseGateTest, PreparedBlocksDoNotAllocateEvenWhileFading)
{
    auto left = makeSine (220.0, 48000.0, 256);
    auto right = left;
    switchModule (gate, false);
    // The guard counts allocations from here, covering a stereo and a mono block while the
    // switch-off fade runs.
    AllocationGuard guard;
    gate.processStereo (left.data(), right.data(), 256);
    gate.processMono (left.data(), 256);
    EXPECT_EQ (guard.count(), 0u);
}
