/*
 * Tests EffectFrame, which crossfades a block between its dry input and what a core writes over
 * it. The fixture holds the frame off at 32 kHz with 100-sample blocks. turn() sets the target and
 * starts a fade. run() feeds silence, so each output sample equals the wet gain times the core's
 * constant 1. During a fade-in from rest at 32 kHz, sample i comes out as i/1024.
 */
#include "effects/EffectFrame.h"
#include "support/AllocationGuard.h"
#include "support/EffectModuleTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** A core that replaces every sample with `value` and counts its calls. */
struct ConstantCore
{
    float value = 1.0f;
    int calls = 0;

    void operator() (float* samples, int numSamples)
    {
        ++calls;
        std::fill (samples, samples + numSamples, value);
    }

    void operator() (float* left, float* right, int numSamples)
    {
        ++calls;
        std::fill (left, left + numSamples, value);
        // The right channel gets -value, so the stereo test can tell the two channels' mixes
        // apart.
        std::fill (right, right + numSamples, -value);
    }
};

class EffectFrameTest : public ::testing::Test
{
protected:
    /** A frame at rest (off) at 32 kHz: fades last 1024 samples. */
    void SetUp() override
    {
        frame.prepare (blockSize, true);
        frame.setTarget (false);
        // Puts the frame straight into its target state, with no fade, and sets the fade length
        // for the rate.
        frame.applyImmediately (32000.0f);
    }

    void turn (bool on)
    {
        frame.setTarget (on);
        // setTarget alone starts no fade, as StoringTheTargetAloneChangesNothingAudible shows;
        // startFade must follow it.
        frame.startFade();
    }

    /** Runs `count` samples of silence through the frame in blocks and
        returns what came out. */
    std::vector<float> run (int count, int block = blockSize)
    {
        std::vector<float> out (static_cast<size_t> (count), 0.0f);
        // The last block is cut short with min, so count need not be a multiple of block.
        for (int start = 0; start < count; start += block)
            frame.processMono (out.data() + start, std::min (block, count - start), core);
        return out;
    }

    static constexpr int blockSize = 100;
    EffectFrame frame;
    ConstantCore core;
};
} // namespace

TEST_F (EffectFrameTest, FadeInFromRestWeightsTheCoreByExactSteps)
{
    turn (true);
    const auto out = run (1024);
    // With a silent dry input, out[i] is the wet gain alone: 0 at i = 0, 1023/1024 at the last
    // sample.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], static_cast<float> (i) / 1024.0f) << "sample " << i;
    // The gain has reached 1 but the fade ends only after the next sample.
    EXPECT_EQ (frame.getFadeState(), EffectFrame::fadingIn);

    const auto rest = run (200);
    EXPECT_EQ (rest[0], 1.0f);
    EXPECT_EQ (rest[199], 1.0f);
    EXPECT_EQ (frame.getFadeState(), EffectFrame::on);
    EXPECT_EQ (frame.getWetGain(), 1.0f);
    EXPECT_EQ (frame.getDryGain(), 0.0f);
}

TEST_F (EffectFrameTest, SwitchingOffMidFadeTurnsBackWithoutAJump)
{
    turn (true);
    auto out = run (500);
    turn (false);
    const auto back = run (600);
    out.insert (out.end(), back.begin(), back.end());

    // Each step may change by at most one fade step, 1/1024, plus float slack.
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_LE (std::fabs (out[i] - out[i - 1]), 1.0f / 1024.0f + 1.0e-7f) << "sample " << i;
    EXPECT_EQ (out[499], 499.0f / 1024.0f);
    EXPECT_EQ (out[500], 500.0f / 1024.0f); // the first sample of the fade-out keeps the mix
    EXPECT_EQ (out[501], 499.0f / 1024.0f);
    // Falling one step per sample from 500/1024 at index 500, the mix reaches 0 at index 1000, 500
    // samples later.
    EXPECT_EQ (out[1000], 0.0f);
    EXPECT_EQ (frame.getFadeState(), EffectFrame::off);
}

TEST_F (EffectFrameTest, StoringTheTargetAloneChangesNothingAudible)
{
    frame.setTarget (true);
    const auto out = run (300);
    EXPECT_EQ (core.calls, 0);
    EXPECT_EQ (frame.getFadeState(), EffectFrame::off);
    EXPECT_EQ (peakFrom (out, 0), 0.0f);
}

TEST_F (EffectFrameTest, OffPassesTheBlockUntouchedAndNeverRunsTheCore)
{
    std::vector<float> block{ 0.25f, -0.5f, 0.75f };
    frame.processMono (block.data(), 3, core);
    // Off, the frame leaves the input exactly as it was.
    EXPECT_EQ (block, (std::vector<float>{ 0.25f, -0.5f, 0.75f }));
    EXPECT_EQ (core.calls, 0);
}

TEST_F (EffectFrameTest, ApplyImmediatelyEndsARunningFadeInTheTargetState)
{
    turn (true);
    run (300);
    frame.applyImmediately (32000.0f);
    EXPECT_EQ (frame.getFadeState(), EffectFrame::on);
    EXPECT_EQ (frame.getWetGain(), 1.0f);

    frame.setTarget (false);
    frame.applyImmediately (32000.0f);
    EXPECT_EQ (frame.getFadeState(), EffectFrame::off);
    EXPECT_EQ (frame.getDryGain(), 1.0f);
    EXPECT_FALSE (frame.isOnNow());
}

TEST_F (EffectFrameTest, FadeLengthFollowsTheSampleRate)
{
    const struct
    {
        float rate;
        int length;
    } cases[] = { { 22050.0f, 1024 }, { 32000.0f, 1024 },  { 34050.0f, 2048 },  { 44100.0f, 2048 }, { 48000.0f, 2048 },
                  { 96000.0f, 4096 }, { 135999.0f, 4096 }, { 136000.0f, 8192 }, { 192000.0f, 8192 } };
    for (const auto& c : cases)
    {
        frame.applyImmediately (c.rate);
        EXPECT_EQ (frame.getFadeLength(), c.length) << c.rate;
    }

    // A whole fade at 44.1 kHz: on after 2048 + 1 samples.
    frame.applyImmediately (44100.0f);
    turn (true);
    run (2048);
    EXPECT_EQ (frame.getFadeState(), EffectFrame::fadingIn);
    run (1);
    EXPECT_EQ (frame.getFadeState(), EffectFrame::on);
}

TEST_F (EffectFrameTest, StereoMixesBothChannelsWithTheSameGains)
{
    turn (true);
    std::vector<float> left (blockSize, 0.5f), right (blockSize, 0.5f);
    frame.processStereo (left.data(), right.data(), blockSize, core);
    for (int i = 0; i < blockSize; ++i)
    {
        const float wet = static_cast<float> (i) / 1024.0f;
        // The wet gain mixes the core's +1 on the left and -1 on the right with the dry 0.5.
        // Example: at i = 0 both channels stay 0.5.
        EXPECT_FLOAT_EQ (left[static_cast<size_t> (i)], wet * 1.0f + (1.0f - wet) * 0.5f);
        EXPECT_FLOAT_EQ (right[static_cast<size_t> (i)], wet * -1.0f + (1.0f - wet) * 0.5f);
    }
}

TEST_F (EffectFrameTest, FadingBlocksWithinThePreparedSizeDoNotAllocate)
{
    turn (true);
    std::vector<float> left (blockSize, 0.5f), right (blockSize, 0.5f);
    // Counts allocations in this scope. Fading blocks no longer than the prepared size must make
    // none.
    AllocationGuard guard;
    frame.processStereo (left.data(), right.data(), blockSize, core);
    frame.processMono (left.data(), blockSize, core);
    EXPECT_EQ (guard.count(), 0u);
}

TEST_F (EffectFrameTest, ABlockLongerThanThePreparedCopiesIsStillMixedFully)
{
    turn (true);
    const auto out = run (blockSize * 3, blockSize * 3);
    for (int i = 0; i < blockSize * 3; ++i)
        ASSERT_EQ (out[static_cast<size_t> (i)], static_cast<float> (i) / 1024.0f);
    // A 300-sample block after preparing for 100: the frame's capacity grows to at least 300.
    EXPECT_GE (frame.getCapacity(), blockSize * 3);
}

// The parameter thread flips the switch while the audio thread runs and
// ends fades. Whatever the interleaving, the last request wins: a switch-off
// is never swallowed by the end of a fade-in.
TEST_F (EffectFrameTest, LastRequestWinsAgainstFadesEndingOnTheAudioThread)
{
    for (int round = 0; round < 20; ++round)
    {
        const bool finalState = (round % 2) == 0;
        std::atomic<bool> done{ false };
        std::thread parameters (
            [&]
            {
                // 2001 switches end on finalState, while the audio loop below keeps running until
                // the last one is done.
                for (int i = 0; i < 2000; ++i)
                    turn ((i % 2) == 0);
                turn (finalState);
                done.store (true);
            });
        std::vector<float> block (64, 0.0f);
        while (!done.load())
            frame.processMono (block.data(), 64, core);
        parameters.join();

        // 40 blocks of 64 samples make 2560 samples, more than the 1024-sample fade at 32 kHz, so
        // any fade still running ends.
        for (int i = 0; i < 40; ++i) // longer than any fade at 32 kHz
            frame.processMono (block.data(), 64, core);
        EXPECT_EQ (frame.getFadeState(), finalState ? EffectFrame::on : EffectFrame::off) << "round " << round;
        EXPECT_EQ (frame.isOnNow(), finalState);
    }
}
