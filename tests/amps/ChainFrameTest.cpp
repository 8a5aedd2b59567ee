/*
 * Exercises the chain frame behind PreampChain and PowerAmpChain with fixture layouts whose tick
 * records each oversampled sample. For the power amp, the tick also runs only a half-gain feedback
 * loop, so every expected output can be worked out by hand or with a separately built
 * OversamplingBase2. The tests cover pass-through at exponent 0, zero stuffing at higher
 * exponents, when pending coefficient ramps begin, exponent clamping at high host rates, knob
 * re-sending, table forwarding by 1-based position, and the power amp's one-sample feedback delay
 * and output scale. Every chain is prepared with setSampleRate, then setOversamplingExponent, then
 * activate. Several tests hold block processing against processSampleStereo run one sample at a
 * time, and some check that a block allocates nothing.
 */
#include "amps/ChainFrame.h"
#include "amps/Mark1Stages.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// The frame proven on small fixture chains whose tick only records what
// reaches the members (and, for the power amp, runs the bare feedback loop),
// so every output sample can be predicted exactly.
namespace
{
/** What the members were handed, one entry per oversampled tick. */
struct Recorder
{
    std::vector<double> left;
    std::vector<double> right;

    // A mono lane fills only left, so after processMono the right vector stays empty, which the
    // pass-through test checks.
    void record (MonoLane x) { left.push_back (*x.x); }

    void record (StereoLane x)
    {
        left.push_back (*x.left);
        right.push_back (*x.right);
    }

    void clear()
    {
        left.clear();
        right.clear();
    }
};

/** A preamp layout of every member kind that passes the sample on untouched. */
struct ProbePreampLayout
{
    Tube2TableReaderPCA reader;
    Mark1Ch3GainStage gain;
    FixedLowpass<1000.0f> lowpass;
    FixedHighpass<20.0f> highpass;
    Mark1PostTube4Stage coupling;
    Tube1TableReader curve;
    Mark1Ch1ToneStackMasterStage toneStack;
    Recorder recorder;

    // The tuple order fixes the 1-based positions used by the table forwarders: reader is 1, gain
    // is 2, curve is 6. The recorder is left out, so the chain counts seven members.
    auto members() noexcept { return std::tie (reader, gain, lowpass, highpass, coupling, curve, toneStack); }

    // Tick leaves the sample untouched, so whatever the chain returns differs from the recorded
    // value only by what the frame itself does around the tick.
    template <typename Lane> void tick (Lane x) noexcept { recorder.record (x); }
};

class ProbePreamp final : public PreampChain<ProbePreampLayout>
{
};

/** A power-amp layout whose tick is the bare loop: y = x - feedback, then
    feedback = 0.5 y, one oversampled sample later. */
template <float Scale> struct ProbePowerAmpLayout
{
    // These are the fixed settings the power-amp frame reads from its layout; the bias range of 12
    // is expected on both push-pull stages.
    static constexpr float pushPullBiasOffset = -40.97f;
    static constexpr float pushPullBiasRange = 12.0f;
    static constexpr float pushPullSagCeiling = 5.0f;
    static constexpr double transformerOutputGain = static_cast<double> (0.035f);
    static constexpr float outputScale = Scale;

    TubePP1SagBias first;
    Mark1PresenceResonanceStage presenceResonance;
    TubePP1SagBias second;
    TransformerSS transformer;
    Recorder recorder;

    auto members() noexcept { return std::tie (first, presenceResonance, second, transformer); }

    // With an impulse, y0 = 1 and feedback becomes 0.5. Then y1 = 0 - 0.5 = -0.5 and feedback
    // becomes -0.25, then y2 = 0.25, alternating and halving.
    template <typename Lane> void tick (Lane x, Lane feedback) noexcept
    {
        recorder.record (x);
        x.subtract (feedback);
        feedback.assignScaled (x, 0.5);
    }
};

template <float Scale> class ProbePowerAmp final : public PowerAmpChain<ProbePowerAmpLayout<Scale>>
{
};

// Rate and exponent are set before activate so that activate prepares the members with both.
template <typename Chain> void prepare (Chain& chain, float rate, int exponent)
{
    chain.setSampleRate (rate);
    chain.setOversamplingExponent (exponent);
    chain.activate();
}

// The generator is seeded, so a seed always yields the same block of values in [-1, 1), and two
// chains can be fed identical input.
std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> out (static_cast<size_t> (n));
    for (auto& v : out)
        v = value (generator);
    return out;
}

/** The chain's anti-aliasing filters, run on their own for comparison. */
struct ReferenceFilters
{
    OversamplingBase2 filters;

    // Same setup sequence on a fresh filter, so run from the start it can track the chain's own
    // oversampler tick by tick.
    ReferenceFilters (float rate, int exponent)
    {
        filters.setBaseSampleRate (rate);
        filters.setOversamplingExponent (exponent);
        filters.updateOversampledRate();
        filters.updateOversampling();
    }
};

TEST (ChainFrame, WithoutOversamplingEachSampleIsOneTickAndPassesBitExact)
{
    ProbePreamp chain;
    prepare (chain, 44100.0f, 0);
    auto& recorder = chain.getMembers().recorder;

    auto left = noise (300, 1);
    auto right = noise (300, 2);
    const auto inLeft = left;
    const auto inRight = right;
    // At exponent 0 each host sample is exactly one tick with no filtering, so float to double and
    // back returns the same bits.
    chain.processStereo (left.data(), right.data(), 300);

    ASSERT_EQ (recorder.left.size(), 300u);
    for (size_t i = 0; i < 300; ++i)
    {
        EXPECT_EQ (recorder.left[i], static_cast<double> (inLeft[i]));
        EXPECT_EQ (recorder.right[i], static_cast<double> (inRight[i]));
        EXPECT_EQ (left[i], inLeft[i]);
        EXPECT_EQ (right[i], inRight[i]);
    }

    recorder.clear();
    auto mono = noise (50, 3);
    const auto inMono = mono;
    chain.processMono (mono.data(), 50);
    ASSERT_EQ (recorder.left.size(), 50u);
    EXPECT_TRUE (recorder.right.empty());
    EXPECT_EQ (mono, inMono);
}

TEST (ChainFrame, OversamplingStuffsZerosAndKeepsTheFirstTick)
{
    for (int k = 1; k <= 3; ++k)
    {
        SCOPED_TRACE (k);
        ProbePreamp chain;
        prepare (chain, 44100.0f, k);
        ASSERT_EQ (chain.getActiveExponent(), k);
        auto& recorder = chain.getMembers().recorder;

        // An impulse of height 1, then noise; left and right differ so that
        // crossed channel states would show.
        std::vector<float> left (64, 0.0f), right (64, 0.0f);
        left[0] = 1.0f;
        const auto tailLeft = noise (63, 4);
        const auto tailRight = noise (63, 5);
        std::copy (tailLeft.begin(), tailLeft.end(), left.begin() + 1);
        std::copy (tailRight.begin(), tailRight.end(), right.begin() + 1);
        const auto inLeft = left;
        const auto inRight = right;
        chain.processStereo (left.data(), right.data(), 64);

        // ticks = 2^k, for example k = 3 gives 8 ticks per host sample and 512 recorded values for
        // 64 samples.
        const int ticks = 1 << k;
        ASSERT_EQ (recorder.left.size(), static_cast<size_t> (64 * ticks));

        ReferenceFilters reference (44100.0f, k);
        size_t seen = 0;
        for (size_t i = 0; i < 64; ++i)
        {
            for (int j = 0; j < ticks; ++j, ++seen)
            {
                // The first tick carries the input times the tick count and the others carry zero.
                // For example, with k = 2, an input of 0.5 becomes 2.0, 0, 0, 0 before the
                // upsampling filter.
                double l = j == 0 ? static_cast<double> (inLeft[i]) * ticks : 0.0;
                double r = j == 0 ? static_cast<double> (inRight[i]) * ticks : 0.0;
                reference.filters.upsampleFilterStereo (&l, &r);
                ASSERT_EQ (recorder.left[seen], l) << "sample " << i << " tick " << j;
                ASSERT_EQ (recorder.right[seen], r) << "sample " << i << " tick " << j;
                // Every tick goes through the downsampling filter to keep its state in step, but
                // only the first tick's result becomes the host output.
                reference.filters.downsampleFilterStereo (&l, &r);
                if (j == 0)
                {
                    EXPECT_EQ (left[i], static_cast<float> (l));
                    EXPECT_EQ (right[i], static_cast<float> (r));
                }
            }
        }
    }
}

TEST (ChainFrame, EmptyBlocksStillBeginPendingRamps)
{
    ProbePreamp chain;
    prepare (chain, 48000.0f, 1);
    auto& gain = chain.getMembers().gain;
    auto& toneStack = chain.getMembers().toneStack;

    // This empty call takes up what activate left pending, so the check that follows sees the
    // effect of the setters alone.
    chain.processMono (nullptr, 0); // takes up what activate left pending
    chain.setGain (0.9f);
    chain.setMaster (0.2f);
    EXPECT_FALSE (gain.hasPendingCoefficients()); // a setter alone leaves the stage as it was
    chain.updateGainCoefficients();
    chain.updateToneStackCoefficients();
    ASSERT_TRUE (gain.hasPendingCoefficients());
    ASSERT_TRUE (toneStack.hasPendingCoefficients());

    // A zero-length block is enough to move pending coefficients into a running ramp.
    chain.processMono (nullptr, 0);
    EXPECT_FALSE (gain.hasPendingCoefficients());
    EXPECT_FALSE (toneStack.hasPendingCoefficients());
    EXPECT_TRUE (gain.isRamping());
    EXPECT_TRUE (toneStack.isRamping());

    chain.setHigh (0.1f);
    chain.updateToneStackCoefficients();
    // A negative count is treated like an empty block: the pending update is still taken, and
    // nothing reaches tick.
    chain.processStereo (nullptr, nullptr, -5);
    EXPECT_FALSE (toneStack.hasPendingCoefficients());
    EXPECT_TRUE (chain.getMembers().recorder.left.empty());
}

TEST (ChainFrame, HighHostRateClampsTheExponentAndSetsEveryMembersRate)
{
    ProbePreamp chain;
    prepare (chain, 96000.0f, 3);
    const auto& m = chain.getMembers();

    // Requested 3 at 96000 Hz comes down to 2 for both the active and the requested exponent,
    // giving 96000 × 4 = 384000 Hz.
    EXPECT_EQ (chain.getActiveExponent(), 2);
    EXPECT_EQ (chain.getRequestedExponent(), 2);
    EXPECT_EQ (chain.getOversampledRate(), 384000.0f);

    // Table members keep the host rate and take the clamped exponent.
    EXPECT_EQ (m.reader.getSampleRate(), 96000.0f);
    EXPECT_EQ (m.reader.getOversamplingExponent(), 2);
    EXPECT_EQ (m.reader.getRateIndex(), 7);
    EXPECT_EQ (m.curve.getSampleRate(), 96000.0f);
    EXPECT_EQ (m.curve.getOversamplingExponent(), 2);

    // Filters and circuit stages run at the oversampled rate, with their corners.
    EXPECT_EQ (m.gain.getSampleRate(), 384000.0f);
    EXPECT_EQ (m.coupling.getSampleRate(), 384000.0f);
    EXPECT_EQ (m.toneStack.getRampLength(), 8192);
    EXPECT_EQ (m.lowpass.filter.getSampleRate(), 384000.0f);
    EXPECT_EQ (m.lowpass.filter.getCutoff(), 1000.0f);
    EXPECT_EQ (m.highpass.filter.getCutoff(), 20.0f);
    // The one-pole coefficient is a1 = -exp(-2π·1000/384000), about -0.9838.
    EXPECT_DOUBLE_EQ (m.lowpass.filter.getA1(), -std::exp (-2.0 * 3.141592653589793 * 1000.0 / 384000.0));

    std::vector<float> block (10, 0.25f);
    chain.processMono (block.data(), 10);
    // Ten host samples at four ticks each give 40 recorded ticks.
    EXPECT_EQ (chain.getMembers().recorder.left.size(), 40u);
}

TEST (ChainFrame, UpdateOversamplingResendsKnobsAndStartsFromSilence)
{
    ProbePreamp chain;
    prepare (chain, 44100.0f, 2);
    auto& m = chain.getMembers();

    chain.setGain (0.3f);
    chain.setLow (0.1f);
    chain.setMid (0.2f);
    chain.setHigh (0.4f);
    chain.setMaster (0.6f);
    // Someone else touched the stages directly: the chain's copy wins.
    m.gain.setGain (0.9f);
    m.toneStack.setMaster (0.9f);

    auto block = noise (32, 6);
    chain.processMono (block.data(), 32);

    // updateOversampling sends the chain's stored knob values back to the stages, overwriting the
    // 0.9 set directly.
    chain.updateOversampling();
    EXPECT_EQ (m.gain.getGain(), 0.3f);
    EXPECT_EQ (m.toneStack.getLow(), 0.1f);
    EXPECT_EQ (m.toneStack.getMid(), 0.2f);
    EXPECT_EQ (m.toneStack.getHigh(), 0.4f);
    EXPECT_EQ (m.toneStack.getMaster(), 0.6f);
    EXPECT_EQ (chain.getGain(), 0.3f);

    // The oversampler's filters were cleared: silence in gives exact zeros.
    m.recorder.clear();
    std::vector<float> silence (16, 0.0f);
    // The noise block just before would leave filter state behind if it were kept, so exact zeros
    // show the state was cleared.
    chain.processMono (silence.data(), 16);
    for (double v : m.recorder.left)
        EXPECT_EQ (v, 0.0);
    for (float v : silence)
        EXPECT_EQ (v, 0.0f);
}

TEST (ChainFrame, TableForwardersReachOnlyReadersOfTheirKind)
{
    ProbePreamp chain;
    static_assert (ProbePreamp::numMembers == 7);
    const float curve[3] = { -1.0f, 0.0f, 1.0f };
    const float grid[2] = {};

    // The 2-D reader at position 1 takes two ranges (input and state) and six arrays; the curve
    // reader at position 6 takes one range and one array.
    EXPECT_TRUE (chain.setTableRange (1, -40.0f, 40.0f, 2049, 0.6f, 1.5f, 129));
    EXPECT_TRUE (chain.setTables (1, grid, grid, grid, grid, grid, grid));
    EXPECT_TRUE (chain.setTableRange (6, -1.0f, 1.0f, 3));
    EXPECT_TRUE (chain.setTable (6, curve));

    // The forwarders return false for a reader of the other kind, for a circuit stage, and for
    // positions outside 1..7 such as 0 and 8.
    EXPECT_FALSE (chain.setTable (1, curve));                 // a 2-D reader
    EXPECT_FALSE (chain.setTableRange (6, 0, 1, 2, 0, 1, 2)); // a curve reader
    EXPECT_FALSE (chain.setTable (2, curve));                 // a circuit stage
    EXPECT_FALSE (chain.setTable (0, curve));
    EXPECT_FALSE (chain.setTable (8, curve));

    chain.setSampleRate (44100.0f);
    chain.activate();
    double x = 0.0;
    chain.getMembers().curve.tickMono (&x); // reads the middle entry of the curve handed over
    EXPECT_EQ (x, 0.0);
    // An input of 10 lies beyond the curve's range of -1..1, and the test expects the last entry,
    // 1.0.
    x = 10.0;
    chain.getMembers().curve.tickMono (&x);
    EXPECT_EQ (x, 1.0);
}

TEST (ChainFrame, PowerAmpTakesItsFixedSettingsAndForwardsKnobsToEveryPushPullStage)
{
    ProbePowerAmp<0.045f> chain;
    auto& m = chain.getMembers();
    EXPECT_EQ (m.first.getBiasRange(), 12.0f);
    EXPECT_EQ (m.second.getBiasRange(), 12.0f);
    // Bias 0.5 and sag 0 are the values a fresh power amp reports.
    EXPECT_EQ (chain.getBias(), 0.5f);
    EXPECT_EQ (chain.getSag(), 0.0f);

    chain.setPresence (0.25f);
    chain.setResonance (0.75f);
    EXPECT_EQ (m.presenceResonance.getPresence(), 0.25f);
    EXPECT_EQ (m.presenceResonance.getResonance(), 0.75f);
    chain.setPresence (0.0f);
    // The direct change is lost when prepare runs, because the chain re-sends its stored presence
    // of 0.
    m.presenceResonance.setPresence (0.9f);
    prepare (chain, 44100.0f, 0);
    EXPECT_EQ (m.presenceResonance.getPresence(), 0.0f); // re-sent by updateOversampling
}

TEST (ChainFrame, FeedbackIsDelayedByOneOversampledSampleAndMonoUsesChannelOne)
{
    ProbePowerAmp<0.045f> chain;
    prepare (chain, 44100.0f, 0);
    std::vector<float> block (6, 0.0f);
    block[0] = 1.0f;
    chain.processMono (block.data(), 6);

    // y[n] = x[n] - 0.5 y[n-1] for an impulse: 1, -0.5, 0.25, ...
    float expected = 1.0f;
    for (float v : block)
    {
        // Each output is the loop value times outputScale: 0.045, then -0.0225, then 0.01125.
        EXPECT_EQ (v, expected * 0.045f);
        expected *= -0.5f;
    }
    // After six samples expected is (-0.5)^6 = 0.015625. y5 = -0.03125, so the stored feedback
    // 0.5·y5 equals -0.015625.
    EXPECT_EQ (chain.getFeedback (0), -static_cast<double> (expected)); // 0.5 y[5]
    // Mono runs only the index-0 loop, so the other loop's feedback stays at zero.
    EXPECT_EQ (chain.getFeedback (1), 0.0);

    // reset empties the feedback memory.
    chain.reset();
    EXPECT_EQ (chain.getFeedback (0), 0.0);
}

template <typename Chain> void expectBlockEqualsScaledSettle (float scale)
{
    Chain blockChain, sampleChain;
    prepare (blockChain, 48000.0f, 1);
    prepare (sampleChain, 48000.0f, 1);
    auto left = noise (200, 7);
    auto right = noise (200, 8);
    const auto inLeft = left;
    const auto inRight = right;
    // Reserving room first keeps the recorder's push_back from allocating inside the guarded
    // block, which would otherwise count against the chain.
    blockChain.getMembers().recorder.left.reserve (1000);
    blockChain.getMembers().recorder.right.reserve (1000);

    AllocationGuard guard;
    blockChain.processStereo (left.data(), right.data(), 200);
    EXPECT_EQ (guard.count(), 0u);

    for (size_t i = 0; i < 200; ++i)
    {
        double l = inLeft[i];
        double r = inRight[i];
        sampleChain.processSampleStereo (&l, &r);
        // The block path rounds the settle path's double result to float first and only then
        // multiplies by the scale, so the comparison is exact only in that order.
        ASSERT_EQ (left[i], static_cast<float> (l) * scale) << i;
        ASSERT_EQ (right[i], static_cast<float> (r) * scale) << i;
    }
}

TEST (ChainFrame, BlockOutputIsTheSettleOutputRoundedAndScaled)
{
    expectBlockEqualsScaledSettle<ProbePowerAmp<0.045f>> (0.045f);
    expectBlockEqualsScaledSettle<ProbePowerAmp<0.038f>> (0.038f);
    expectBlockEqualsScaledSettle<ProbePreamp> (1.0f);
}
/** Block processing in blocks of uneven sizes, mono and stereo, at every
    factor, equals the settle path run sample by sample, also after a direct
    call of the upsampling filter breaks the zero-stuffed pattern. */
template <typename Chain> void expectUnevenBlocksEqualSettle (float scale)
{
    // The sizes sum to 252 per round and mix single samples with long blocks, so block boundaries
    // fall at many phases.
    const int sizes[] = { 1, 2, 13, 64, 3, 128, 1, 40 };
    for (int k = 1; k <= 3; ++k)
        for (bool stereo : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "k " << k << (stereo ? " stereo" : " mono"));
            Chain blockChain, sampleChain;
            prepare (blockChain, 48000.0f, k);
            prepare (sampleChain, 48000.0f, k);
            int total = 0;
            for (int round = 0; round < 2; ++round)
                for (int size : sizes)
                {
                    // In the second round, both chains receive the same stray sample through the
                    // upsampling filter. From then on its state no longer follows the zero-stuffed
                    // pattern, yet the two paths must still agree.
                    if (round == 1 && size == 3)
                    {
                        double poke = 0.25, pokeToo = 0.25;
                        blockChain.upsampleFilterMono (&poke);
                        sampleChain.upsampleFilterMono (&pokeToo);
                    }
                    // Seeds follow the running total, so every block gets new input while both
                    // chains get the same samples.
                    auto left = noise (size, static_cast<unsigned> (11 + total));
                    auto right = noise (size, static_cast<unsigned> (12 + total));
                    const auto inLeft = left;
                    const auto inRight = right;
                    if (stereo)
                        blockChain.processStereo (left.data(), right.data(), size);
                    else
                        blockChain.processMono (left.data(), size);
                    for (size_t i = 0; i < static_cast<size_t> (size); ++i)
                    {
                        double l = inLeft[i];
                        // For mono the settle path gets zero on the right, and only the left
                        // output is compared.
                        double r = stereo ? static_cast<double> (inRight[i]) : 0.0;
                        sampleChain.processSampleStereo (&l, &r);
                        ASSERT_EQ (left[i], static_cast<float> (l) * scale) << total + static_cast<int> (i);
                        if (stereo)
                        {
                            ASSERT_EQ (right[i], static_cast<float> (r) * scale) << total + static_cast<int> (i);
                        }
                    }
                    total += size;
                    // Clearing keeps the recorders from growing across all the blocks of a run.
                    blockChain.getMembers().recorder.clear();
                    sampleChain.getMembers().recorder.clear();
                }
        }
}

TEST (ChainFrame, UnevenBlocksMonoAndStereoEqualTheSettlePathAtEveryFactor)
{
    expectUnevenBlocksEqualSettle<ProbePowerAmp<0.045f>> (0.045f);
    expectUnevenBlocksEqualSettle<ProbePreamp> (1.0f);
}
} // namespace
