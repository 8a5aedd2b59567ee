/*
 * Tests the ramped filter stages. setAnalogCoefficients takes an s-domain prototype, with index i
 * multiplying s to the power i, and records it as a pending target. beginCoefficientRamp starts a
 * linear walk of the running coefficients towards that target, and each tick advances the walk by
 * one sample. The first set applies at once, a target set without a ramp start is never heard, and
 * a target set mid-ramp freezes the ramp until the next start. The ramp length follows sample-rate
 * bands, output is rounded to float, and orders 1 to 5 must match SZBaseImmediate after rounding.
 */
#include "dsp/ModSZBase.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
constexpr double pi = std::numbers::pi;

// Two third-order low-passes (Butterworth-like at 1 kHz and 4 kHz) to ramp between.
struct Prototype
{
    double den[4];
    double num[4];
};

Prototype lowpass3 (double hz)
{
    const double w = 2.0 * pi * hz;
    // The denominator is 1 + 2(s/w) + 2(s/w)^2 + (s/w)^3 with a numerator of 1, giving unity gain
    // at DC; at 1 kHz, w is about 6283.
    return { { 1.0, 2.0 / w, 2.0 / (w * w), 1.0 / (w * w * w) }, { 1.0, 0.0, 0.0, 0.0 } };
}

void tick (ModSZBase3y& stage, int count)
{
    for (int n = 0; n < count; ++n)
    {
        double x = 0.0;
        stage.tickMono (&x);
    }
}

/** Fraction of the way from `from` to `to` that the running b0 has covered. */
double progress (const ModSZBase3y& stage, double from, double to)
{
    // For example, with from at 0.1, to at 0.3 and a running b0 of 0.2, the result is 0.5. from
    // must differ from to.
    return (stage.getCurrentB (0) - from) / (to - from);
}

struct RampedStage : ::testing::Test
{
    RampedStage()
    {
        // At 44100 Hz the ramp is 2048 ticks long, which the fractions expected in the tests below
        // assume.
        stage.setSampleRate (44100.0f);
        stage.setAnalogCoefficients (slow.den, slow.num);
        stage.beginCoefficientRamp();
        tick (stage, 10);
        from = stage.getCurrentB (0);
    }

    Prototype slow = lowpass3 (1000.0);
    Prototype fast = lowpass3 (4000.0);
    ModSZBase3y stage;
    double from = 0.0;
};
} // namespace

TEST_F (RampedStage, FirstCoefficientsApplyAtOnce)
{
    ModSZBase3y fresh;
    fresh.setAnalogCoefficients (slow.den, slow.num);
    // The first set after construction becomes current without a ramp, yet it still counts as
    // pending.
    EXPECT_EQ (fresh.getCurrentB (0), fresh.getTargetB (0));
    EXPECT_TRUE (fresh.hasPendingCoefficients());
    fresh.beginCoefficientRamp();
    tick (fresh, 1);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ (fresh.getCurrentA (k), fresh.getTargetA (k)) << k;
    EXPECT_EQ (from, stage.getTargetB (0));
}

TEST_F (RampedStage, RampIsLinearAndEndsExactlyOnTheTarget)
{
    stage.setAnalogCoefficients (fast.den, fast.num);
    const double to = stage.getTargetB (0);
    EXPECT_EQ (stage.getCurrentB (0), from); // pending only

    stage.beginCoefficientRamp();
    EXPECT_TRUE (stage.isRamping());
    tick (stage, 1);
    // One tick of 2048 covers 1/2048 of the way, and after 1 + 1023 = 1024 ticks the running b0 is
    // exactly halfway.
    EXPECT_NEAR (progress (stage, from, to), 1.0 / 2048.0, 1e-12);
    tick (stage, 1023);
    EXPECT_NEAR (progress (stage, from, to), 0.5, 1e-12);
    tick (stage, 1023);
    // After 2047 ticks the ramp is not finished; the 2048th tick lands on the target exactly, not
    // merely within rounding.
    EXPECT_LT (progress (stage, from, to), 1.0);
    tick (stage, 1);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ (stage.getCurrentA (k), stage.getTargetA (k)) << k;
    for (int k = 0; k <= 3; ++k)
        EXPECT_EQ (stage.getCurrentB (k), stage.getTargetB (k)) << k;
    EXPECT_FALSE (stage.isRamping());
    tick (stage, 1);
    EXPECT_EQ (stage.getCurrentB (0), to);
}

TEST_F (RampedStage, TargetWithoutRampStartIsNeverHeard)
{
    stage.setAnalogCoefficients (fast.den, fast.num);
    // Ten thousand ticks, far past one ramp length, still leave the running b0 where it was.
    tick (stage, 10000);
    EXPECT_EQ (stage.getCurrentB (0), from);
    EXPECT_TRUE (stage.hasPendingCoefficients());
}

TEST_F (RampedStage, MidRampTargetFreezesUntilTheNextBlock)
{
    stage.setAnalogCoefficients (fast.den, fast.num);
    stage.beginCoefficientRamp();
    tick (stage, 512);
    const double frozen = stage.getCurrentB (0);

    // A target set mid-ramp stops the ramp where it stands instead of jumping to the new target.
    stage.setAnalogCoefficients (slow.den, slow.num);
    EXPECT_FALSE (stage.isRamping());
    tick (stage, 100);
    EXPECT_EQ (stage.getCurrentB (0), frozen);

    stage.beginCoefficientRamp();
    stage.beginCoefficientRamp(); // a second start in the same block does nothing
    // The new ramp starts from the frozen value and spans a full 2048 ticks, so 1024 ticks reach
    // halfway back to the slow b0.
    tick (stage, 1024);
    EXPECT_NEAR (progress (stage, frozen, from), 0.5, 1e-12);
    tick (stage, 1024);
    EXPECT_EQ (stage.getCurrentB (0), from);
}

TEST_F (RampedStage, InitMidRampSilencesAtOnce)
{
    stage.setAnalogCoefficients (fast.den, fast.num);
    stage.beginCoefficientRamp();
    tick (stage, 300);
    double x = 1.0;
    stage.tickMono (&x);

    // init clears the history and zeroes both the current and the target coefficients, so the next
    // output is 0 whatever the input.
    stage.init();
    EXPECT_FALSE (stage.hasPendingCoefficients());
    EXPECT_EQ (stage.getLastOutput (0), 0.0);
    for (int k = 0; k <= 3; ++k)
    {
        EXPECT_EQ (stage.getCurrentB (k), 0.0);
        EXPECT_EQ (stage.getTargetB (k), 0.0);
    }
    double y = 0.7;
    stage.tickMono (&y);
    EXPECT_EQ (y, 0.0);
}

TEST (ModSZBase, RampLengthFollowsTheRateBands)
{
    struct Case
    {
        float rate;
        int length;
    };
    // The bands are: below 34050 Hz, 1024 ticks; up to just below 68000 Hz, 2048; up to just below
    // 136000 Hz, 4096; from 136000 Hz on, 8192. Each boundary is tested on both sides.
    const Case cases[] = { { 22050.0f, 1024 },  { 34049.0f, 1024 },  { 34050.0f, 2048 }, { 44100.0f, 2048 },
                           { 67999.0f, 2048 },  { 68000.0f, 4096 },  { 88200.0f, 4096 }, { 135999.0f, 4096 },
                           { 136000.0f, 8192 }, { 352800.0f, 8192 }, { 384000.0f, 8192 } };
    for (const auto& c : cases)
    {
        ModSZBase1y stage;
        stage.setSampleRate (c.rate);
        EXPECT_EQ (stage.getRampLength(), c.length) << c.rate;
    }
    EXPECT_EQ (ModSZBase1y().getRampLength(), 2048);
}

TEST (ModSZBase, RampAtDoubleRateTakes4096Ticks)
{
    const double one[] = { 1.0, 0.0 };
    const double half[] = { 0.5, 0.0 };
    ModSZBase1y stage;
    stage.setSampleRate (88200.0f);
    stage.setAnalogCoefficients (one, one);
    stage.setAnalogCoefficients (one, half);
    stage.beginCoefficientRamp();
    int ticks = 0;
    // The cap of 10000 ends the loop if the ramp never stops, so the count then fails instead of
    // hanging.
    while (stage.isRamping() && ticks < 10000)
    {
        double x = 0.0;
        stage.tickMono (&x);
        ++ticks;
    }
    EXPECT_EQ (ticks, 4096);
    EXPECT_EQ (stage.getCurrentB (0), 0.5);
}

TEST (ModSZBase, OutputIsFloatRoundedWhileHistoryKeepsDouble)
{
    const double one[] = { 1.0, 0.0 };
    ModSZBase1y stage;
    stage.setAnalogCoefficients (one, one);
    double x = 0.1;
    stage.tickMono (&x);
    // 0.1 passed through unit gain comes out as the nearest float, 0.10000000149011612, while
    // getLastOutput keeps the double 0.1.
    EXPECT_EQ (x, 0.10000000149011612);
    EXPECT_EQ (stage.getLastOutput (0), 0.1);

    double tiny = 1e-300;
    stage.reset();
    stage.tickMono (&tiny);
    // 1e-300 lies below the smallest float, so rounding it to float gives 0.
    EXPECT_EQ (tiny, 0.0);
}

// Every order runs the same difference equation as the immediate stage,
// rounded to float: this pins the coefficient layout of each order.
template <typename Pair> struct EveryOrder : ::testing::Test
{
};

template <int N> struct OrderPair
{
    using Ramped = ModSZBaseRamped<N>;
    using Immediate = SZBaseImmediate<N>;
    static constexpr int order = N;
};

using Orders = ::testing::Types<OrderPair<1>, OrderPair<2>, OrderPair<3>, OrderPair<4>, OrderPair<5>>;
TYPED_TEST_SUITE (EveryOrder, Orders);

TYPED_TEST (EveryOrder, MatchesTheImmediateStageInFloat)
{
    constexpr int N = TypeParam::order;
    // Cascade-like prototype: poles spread from 200 Hz to 6 kHz, a mild high shelf on top.
    double den[N + 1], num[N + 1];
    // One corner per order, and order N uses the first N corners, so N must be at most 5.
    const double corners[] = { 200.0, 900.0, 2500.0, 4000.0, 6000.0 };
    den[0] = 1.0;
    num[0] = 0.8;
    for (int i = 1; i <= N; ++i)
    {
        den[i] = 0.0;
        num[i] = 0.0;
    }
    // Expand prod (1 + s / w_i) into den and prod (1 + s / (1.5 w_i)) into num.
    for (int i = 0; i < N; ++i)
    {
        const double w = 2.0 * pi * corners[i];
        for (int j = i + 1; j >= 1; --j)
        {
            // Running j downwards multiplies in place by (1 + s/w), because den[j - 1] still holds
            // the previous product when it is read. For N = 1 this gives den {1, 1/w} and num
            // {0.8, 0.8/(1.5w)}.
            den[j] += den[j - 1] / w;
            num[j] += num[j - 1] / (1.5 * w);
        }
    }

    typename TypeParam::Ramped ramped;
    typename TypeParam::Immediate immediate;
    ramped.setSampleRate (48000.0f);
    immediate.setSampleRate (48000.0f);
    ramped.setAnalogCoefficients (den, num);
    immediate.setAnalogCoefficients (den, num);
    ramped.beginCoefficientRamp();

    AllocationGuard guard;
    for (int n = 0; n < 400; ++n)
    {
        const double input = std::sin (0.07 * n) * 0.5 + (n == 0 ? 1.0 : 0.0);
        double left = input, right = -input, reference = input;
        ramped.tickStereo (&left, &right);
        immediate.tickMono (&reference);
        ASSERT_EQ (left, static_cast<double> (static_cast<float> (reference))) << n;
        // The right channel gets the negated input, so its output must be the exact negation of
        // the left.
        ASSERT_EQ (right, -left) << n;
    }
    EXPECT_EQ (guard.count(), 0u);
}

TEST (ModSZBase, ReducedOrderPrototypeZeroesTheTopCoefficients)
{
    // A first-order high-pass written at order 2 with a vanished top term.
    const double den[] = { 1.0, 0.0242, 0.0 };
    const double num[] = { 0.0, 0.0022, 0.0 };
    ModSZBase2y full, reduced;
    ModSZBase1y first;
    full.setAnalogCoefficients (den, num);
    // Order 1 reads only the first two entries of each array, so every coefficient must match the
    // first-order stage, with a2 and b2 left at zero.
    reduced.setAnalogCoefficientsOfOrder (den, num, 1);
    first.setAnalogCoefficients (den, num);

    // At full order the denominator keeps a root at z = -1.
    EXPECT_NEAR (1.0 - full.getCurrentA (1) + full.getCurrentA (2), 0.0, 1e-12);
    EXPECT_EQ (reduced.getCurrentA (2), 0.0);
    EXPECT_EQ (reduced.getCurrentB (2), 0.0);
    EXPECT_EQ (reduced.getA0(), first.getA0());
    EXPECT_EQ (reduced.getCurrentA (1), first.getCurrentA (1));
    EXPECT_EQ (reduced.getCurrentB (0), first.getCurrentB (0));
    EXPECT_EQ (reduced.getCurrentB (1), first.getCurrentB (1));
    EXPECT_TRUE (reduced.hasPendingCoefficients());
}
