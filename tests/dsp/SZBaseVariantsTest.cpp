/*
 * Tests the two ways a stage of order one to three absorbs a coefficient change, each checked
 * against SZBaseImmediate stages of the same order run alongside. Crossfading stages run the old
 * and new filters and blend them linearly over getTransitionLength samples. Per-sample ramped
 * stages move every coefficient by a fixed increment each sample for getRampLength samples. Both
 * lengths depend on the sample rate as listed in rateBands, and typed suites repeat each test for
 * all three orders. In both kinds the first coefficient set applies without a transition, and
 * ticking during a transition must not allocate.
 */
#include "dsp/SZBaseVariants.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
constexpr double pi = std::numbers::pi;

/** An order-N low-pass made of N real poles starting at `hz` (a third
    apart), as den/num in ascending powers of s. */
template <int N> struct Lowpass
{
    // Zero-initialised so the in-place multiplication below starts from a polynomial that is empty
    // above degree zero.
    double den[N + 1] = {};
    double num[N + 1] = {};

    explicit Lowpass (double hz)
    {
        den[0] = 1.0;
        num[0] = 1.0;
        // Each pass multiplies den by (1 + s / w); j runs downward so den[j - 1] still holds the
        // previous product's value. For N = 1 this gives den = {1, 1 / w}.
        for (int i = 0; i < N; ++i)
        {
            // Pole i sits at hz times 1.33 to the power i.
            const double w = 2.0 * pi * hz * std::pow (1.33, i);
            for (int j = i + 1; j >= 1; --j)
                den[j] += den[j - 1] / w;
        }
    }
};

double signal (int n)
{
    // Two sines of unrelated frequency plus a unit impulse at n = 0, so the histories are excited
    // from the first sample.
    return 0.6 * std::sin (0.031 * n) + 0.3 * std::sin (0.47 * n) + (n == 0 ? 1.0 : 0.0);
}

struct RateBand
{
    float rate;
    int crossfadeLength;
    int rampLength;
};

// The rows straddle 34050 and 136000, where both lengths double; in every row the ramp is 16 times
// the crossfade.
constexpr RateBand rateBands[] = {
    { 22050.0f, 64, 1024 },  { 34049.0f, 64, 1024 },   { 34050.0f, 128, 2048 },  { 44100.0f, 128, 2048 },
    { 96000.0f, 256, 4096 }, { 135999.0f, 256, 4096 }, { 136000.0f, 512, 8192 }, { 384000.0f, 512, 8192 },
};

template <typename Stage> struct CrossfadingStage : ::testing::Test
{
};

using CrossfadingOrders = ::testing::Types<SZBase1, SZBase2, SZBase3>;
TYPED_TEST_SUITE (CrossfadingStage, CrossfadingOrders);

template <typename Stage> struct PerSampleRampedStage : ::testing::Test
{
};

using PerSampleRampedOrders = ::testing::Types<SZBase1x, SZBase2x, SZBase3x>;
TYPED_TEST_SUITE (PerSampleRampedStage, PerSampleRampedOrders);
} // namespace

// The crossfade against two immediate stages of the same order run alongside:
// the old filter with the history it has, the new one from cleared
// histories. Sample n of the transition is (1 - n/L) old + (n/L) new, and
// from sample L on the stage is the new filter exactly.
TYPED_TEST (CrossfadingStage, CrossfadesOverTheRateBandsLength)
{
    constexpr int N = TypeParam::order;
    const Lowpass<N> slow (800.0), fast (3000.0);

    for (const auto& band : rateBands)
    {
        SCOPED_TRACE (band.rate);
        TypeParam stage;
        SZBaseImmediate<N> oldFilter, newFilter;
        stage.setSampleRate (band.rate);
        oldFilter.setSampleRate (band.rate);
        newFilter.setSampleRate (band.rate);
        // L drives every loop below, so a wrong length stops this band here.
        ASSERT_EQ (stage.getTransitionLength(), band.crossfadeLength);
        const int L = band.crossfadeLength;

        stage.setAnalogCoefficients (slow.den, slow.num);
        oldFilter.setAnalogCoefficients (slow.den, slow.num);
        int n = 0;
        for (; n < 3 * L; ++n) // the first set crossfades between two equal filters
        {
            double x = signal (n), reference = x;
            stage.tickMono (&x);
            oldFilter.tickMono (&reference);
            ASSERT_NEAR (x, reference, 1e-12) << n;
        }
        EXPECT_FALSE (stage.isCrossfading());

        // restartTransition before the new set starts a crossfade towards it, and the old filter
        // keeps its history.
        stage.restartTransition();
        stage.setAnalogCoefficients (fast.den, fast.num);
        newFilter.setAnalogCoefficients (fast.den, fast.num);
        EXPECT_EQ (stage.getIncomingWeight(), 0.0);

        AllocationGuard guard;
        for (int i = 0; i <= L + 4; ++i, ++n)
        {
            if (i == L / 2)
            {
                // The weight is read before the tick, so it equals i / L; L is a power of two, so
                // i = L / 2 gives exactly 0.5.
                EXPECT_EQ (stage.getIncomingWeight(), 0.5);
            }
            if (i == L)
            {
                EXPECT_EQ (stage.getIncomingWeight(), 1.0);
            }

            double x = signal (n), old = x, fresh = x;
            stage.tickMono (&x);
            oldFilter.tickMono (&old);
            newFilter.tickMono (&fresh);
            // Exact equality: the stage must form the blend as (1 - w) old + w new in double, with
            // w = i / L.
            const double w = i < L ? static_cast<double> (i) / L : 1.0;
            const double expected = i < L ? (1.0 - w) * old + w * fresh : fresh;
            ASSERT_EQ (x, expected) << "transition sample " << i;
        }
        EXPECT_EQ (guard.count(), 0u);
        // Once the transition is over, the new set has become the running coefficients.
        EXPECT_EQ (stage.getRunningCoefficients().b (0), newFilter.getB (0));
    }
}

// A change in the middle of a crossfade starts over from the running (old)
// filter towards the newest set; restartTransition alone leaves the running
// filter on its own, never a held value.
TYPED_TEST (CrossfadingStage, AChangeDuringACrossfadeStartsOverFromTheRunningFilter)
{
    constexpr int N = TypeParam::order;
    const Lowpass<N> slow (800.0), fast (3000.0), middle (1500.0);
    TypeParam stage;
    SZBaseImmediate<N> oldFilter, newest;
    stage.setSampleRate (48000.0f);
    oldFilter.setSampleRate (48000.0f);
    newest.setSampleRate (48000.0f);
    const int L = stage.getTransitionLength();

    stage.setAnalogCoefficients (slow.den, slow.num);
    oldFilter.setAnalogCoefficients (slow.den, slow.num);
    int n = 0;
    for (; n < 2 * L; ++n)
    {
        double x = signal (n), reference = x;
        stage.tickMono (&x);
        oldFilter.tickMono (&reference);
    }

    // A first change, left half-finished after L / 2 samples.
    stage.restartTransition();
    stage.setAnalogCoefficients (fast.den, fast.num);
    for (int i = 0; i < L / 2; ++i, ++n)
    {
        double x = signal (n), reference = x;
        stage.tickMono (&x);
        oldFilter.tickMono (&reference);
    }

    // oldFilter ran on the slow set throughout, so it stands for the running filter; the
    // half-finished blend towards the fast set is dropped.
    stage.restartTransition();
    stage.setAnalogCoefficients (middle.den, middle.num);
    newest.setAnalogCoefficients (middle.den, middle.num);
    for (int i = 0; i <= L; ++i, ++n)
    {
        double x = signal (n), old = x, fresh = x;
        stage.tickMono (&x);
        oldFilter.tickMono (&old);
        newest.tickMono (&fresh);
        if (i == 0)
        {
            ASSERT_EQ (x, old) << "the newest crossfade starts on the running filter";
        }
        if (i == L)
        {
            ASSERT_EQ (x, fresh) << "and ends on the newest set";
        }
    }

    // Restarting without new coefficients: the stage goes on filtering.
    stage.restartTransition();
    for (int i = 0; i < 4 * L; ++i, ++n)
    {
        double x = signal (n), fresh = x;
        stage.tickMono (&x);
        newest.tickMono (&fresh);
        ASSERT_EQ (x, fresh) << i;
    }

    // New coefficients without restartTransition still crossfade.
    stage.setAnalogCoefficients (slow.den, slow.num);
    EXPECT_TRUE (stage.isCrossfading());
    EXPECT_EQ (stage.getIncomingWeight(), 0.0);
}

TYPED_TEST (CrossfadingStage, StereoChannelsKeepTheirOwnHistories)
{
    constexpr int N = TypeParam::order;
    const Lowpass<N> slow (800.0), fast (3000.0);
    // Neither stage sets a rate, so both run at the default rate.
    TypeParam stereo, mono;
    stereo.setAnalogCoefficients (slow.den, slow.num);
    mono.setAnalogCoefficients (slow.den, slow.num);
    for (int n = 0; n < 600; ++n)
    {
        if (n == 300)
        {
            stereo.restartTransition();
            stereo.setAnalogCoefficients (fast.den, fast.num);
            mono.restartTransition();
            mono.setAnalogCoefficients (fast.den, fast.num);
        }
        // Right gets a different, shifted signal; if it touched channel 1, the left output would
        // drift from the mono reference.
        double left = signal (n), right = -0.5 * signal (n + 11), reference = left;
        stereo.tickStereo (&left, &right);
        mono.tickMono (&reference);
        // Exact equality must hold through the crossfade started at sample 300 as well.
        ASSERT_EQ (left, reference) << n;
    }
}

// Per-sample ramp: starts with the new set, one increment per sample, ends
// exactly on the target after rampLengthForRate samples at every band.
TYPED_TEST (PerSampleRampedStage, RampsOverTheRateBandsLengthEndingOnTheTarget)
{
    constexpr int N = TypeParam::order;
    const Lowpass<N> slow (800.0), fast (3000.0);

    for (const auto& band : rateBands)
    {
        SCOPED_TRACE (band.rate);
        TypeParam stage;
        stage.setSampleRate (band.rate);
        // Checked first because L sets the tick counts and the expected midpoint.
        ASSERT_EQ (stage.getRampLength(), band.rampLength);
        const int L = band.rampLength;

        stage.setAnalogCoefficients (slow.den, slow.num);
        const double from = stage.getCurrentB (0);
        EXPECT_EQ (from, stage.getTargetB (0)) << "the first set applies at once";
        // L + 1 ticks without a new set must leave the coefficients where they are.
        for (int n = 0; n < L + 1; ++n)
        {
            double x = signal (n);
            stage.tickMono (&x);
        }
        ASSERT_EQ (stage.getCurrentB (0), from);

        // A new set while settled keeps the current values and starts a ramp towards this target.
        stage.setAnalogCoefficients (fast.den, fast.num);
        const double to = stage.getTargetB (0);
        const double a1From = stage.getCurrentA (1);
        const double a1To = stage.getTargetA (1);
        EXPECT_TRUE (stage.isRamping()) << "no block start needed";

        AllocationGuard guard;
        // i counts ticks since the new set, so after tick i the coefficients should be i / L of
        // the way to the target.
        for (int i = 1; i <= L + 1; ++i)
        {
            double x = signal (i);
            stage.tickMono (&x);
            ASSERT_TRUE (std::isfinite (x));
            if (i == 1)
            {
                // After one tick the coefficient has moved by one increment, (to - from) / L.
                EXPECT_NEAR (stage.getCurrentB (0), from + (to - from) / L, 1e-15 * std::abs (to));
            }
            if (i == L / 2)
            {
                EXPECT_NEAR ((stage.getCurrentB (0) - from) / (to - from), 0.5, 1e-9);
                // The denominator coefficients ramp in step with the numerator.
                EXPECT_NEAR ((stage.getCurrentA (1) - a1From) / (a1To - a1From), 0.5, 1e-9);
            }
            if (i == L - 1)
            {
                EXPECT_TRUE (stage.isRamping());
            }
            // From tick L on the ramp is over, and every coefficient must equal its target
            // exactly, not just closely.
            if (i >= L)
            {
                EXPECT_FALSE (stage.isRamping());
                for (int k = 0; k <= N; ++k)
                    ASSERT_EQ (stage.getCurrentB (k), stage.getTargetB (k)) << "b" << k << " at tick " << i;
                for (int k = 1; k <= N; ++k)
                    ASSERT_EQ (stage.getCurrentA (k), stage.getTargetA (k)) << "a" << k << " at tick " << i;
            }
        }
        EXPECT_EQ (guard.count(), 0u);
    }
}

// A new set during a ramp starts a full ramp from where the coefficients are:
// no jump, L samples to the newest target.
TYPED_TEST (PerSampleRampedStage, ANewSetDuringARampRampsOnFromWhereItIs)
{
    constexpr int N = TypeParam::order;
    const Lowpass<N> slow (800.0), fast (3000.0), middle (1500.0);
    TypeParam stage;
    stage.setSampleRate (44100.0f);
    const int L = stage.getRampLength();
    stage.setAnalogCoefficients (slow.den, slow.num);
    // The first set applies at once; the second starts a ramp from it.
    stage.setAnalogCoefficients (fast.den, fast.num);
    for (int i = 0; i < L / 4; ++i)
    {
        double x = signal (i);
        stage.tickMono (&x);
    }
    // Taken a quarter of the way through the first ramp.
    const double frozen = stage.getCurrentB (0);
    stage.setAnalogCoefficients (middle.den, middle.num);
    // The newest set does not move the current coefficients; it only replaces the target and
    // restarts the count.
    EXPECT_EQ (stage.getCurrentB (0), frozen);
    const double to = stage.getTargetB (0);

    for (int i = 1; i <= L; ++i)
    {
        double x = signal (i);
        stage.tickMono (&x);
        if (i == 1)
        {
            // The increment is now computed from the frozen value, not from the start of the
            // earlier ramp.
            EXPECT_NEAR (stage.getCurrentB (0), frozen + (to - frozen) / L, 1e-15 * std::abs (to));
        }
        if (i == L - 1)
        {
            EXPECT_TRUE (stage.isRamping());
        }
    }
    EXPECT_FALSE (stage.isRamping());
    // After L ticks the coefficient reaches the newest target exactly.
    EXPECT_EQ (stage.getCurrentB (0), to);
}

// Settled, the per-sample-ramped stage is the immediate stage, full double.
TYPED_TEST (PerSampleRampedStage, SettledItIsTheImmediateStage)
{
    constexpr int N = TypeParam::order;
    const Lowpass<N> slow (800.0);
    TypeParam stage;
    SZBaseImmediate<N> immediate;
    // A single set applies at once, so no ramp runs and the ramped stage must match the immediate
    // stage bit for bit.
    stage.setAnalogCoefficients (slow.den, slow.num);
    immediate.setAnalogCoefficients (slow.den, slow.num);
    for (int n = 0; n < 5000; ++n)
    {
        // Right differs from left to show that the second channel does not disturb the first.
        double left = signal (n), right = signal (n + 5), reference = left;
        stage.tickStereo (&left, &right);
        immediate.tickMono (&reference);
        ASSERT_EQ (left, reference) << n;
    }
    double tiny = 1e-300;
    // reset clears the histories, so the tiny input alone must come out as exactly zero.
    stage.reset();
    stage.tickMono (&tiny);
    EXPECT_EQ (tiny, 0.0);
}
