#include "dsp/ModSZBase.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
constexpr double pi = std::numbers::pi;

/** Order-N prototype: poles from `hz` up (a factor 1.6 apart) over zeros
    1.5 times higher, a low-pass shelf that exercises every coefficient. */
template <int N> struct Shelf
{
    double den[N + 1] = {};
    double num[N + 1] = {};

    explicit Shelf (double hz)
    {
        den[0] = 1.0;
        num[0] = 0.8;
        for (int i = 0; i < N; ++i)
        {
            const double w = 2.0 * pi * hz * std::pow (1.6, i);
            for (int j = i + 1; j >= 1; --j)
            {
                den[j] += den[j - 1] / w;
                num[j] += num[j - 1] / (1.5 * w);
            }
        }
    }
};

double signal (int n)
{
    return 0.5 * std::sin (0.05 * n) + 0.25 * std::sin (1.3 * n) + (n == 0 ? 1.0 : 0.0);
}

template <typename Stage> void tick (Stage& stage, int count)
{
    for (int n = 0; n < count; ++n)
    {
        double x = signal (n);
        stage.tickMono (&x);
    }
}

template <typename Stage> struct DoubledRampStage : ::testing::Test
{
};

using DoubledRampOrders = ::testing::Types<ModSZBase3x, ModSZBase4x, ModSZBase5x>;
TYPED_TEST_SUITE (DoubledRampStage, DoubledRampOrders);

/** A TII stage and the direct form with the same ramp at full double. */
template <int N> struct TransposedPair
{
    using Transposed = ModSZBaseRamped<N, BlockRamp, TransposedDirectFormII>;
    using Direct = ModSZBaseRamped<N, BlockRamp, DirectFormIDouble>;
    static constexpr int order = N;
};

template <typename Pair> struct TransposedStage : ::testing::Test
{
};

using TransposedOrders =
    ::testing::Types<TransposedPair<1>, TransposedPair<2>, TransposedPair<3>, TransposedPair<4>, TransposedPair<5>>;
TYPED_TEST_SUITE (TransposedStage, TransposedOrders);
} // namespace

TEST (ModSZBaseVariants, TheNamedFormsAreTheirPolicies)
{
    static_assert (std::is_same_v<ModSZBase1yTII, TransposedPair<1>::Transposed>);
    static_assert (std::is_same_v<ModSZBase5yTII, TransposedPair<5>::Transposed>);
    static_assert (std::is_same_v<ModSZBase3y, ModSZBaseRamped<3, BlockRamp, RoundedDirectFormI>>);
    SUCCEED();
}

// x form: the ramp is twice the y length at every band, adds its increment
// each sample and lands exactly on the target.
TYPED_TEST (DoubledRampStage, RampsTwiceAsLongAndEndsExactlyOnTheTarget)
{
    constexpr int N = TypeParam::order;
    const Shelf<N> dark (600.0), bright (2500.0);
    struct Band
    {
        float rate;
        int length;
    };
    const Band bands[] = { { 22050.0f, 2048 }, { 34050.0f, 4096 },   { 44100.0f, 4096 },
                           { 96000.0f, 8192 }, { 192000.0f, 16384 }, { 384000.0f, 16384 } };

    for (const auto& band : bands)
    {
        SCOPED_TRACE (band.rate);
        TypeParam stage;
        stage.setSampleRate (band.rate);
        ASSERT_EQ (stage.getRampLength(), band.length);
        const int L = band.length;

        stage.setAnalogCoefficients (dark.den, dark.num);
        stage.beginCoefficientRamp();
        tick (stage, 10);
        const double from = stage.getCurrentB (0);
        ASSERT_EQ (from, stage.getTargetB (0)) << "the first set applies at once";

        stage.setAnalogCoefficients (bright.den, bright.num);
        tick (stage, 50);
        EXPECT_EQ (stage.getCurrentB (0), from) << "frozen until the block start";
        stage.beginCoefficientRamp();
        const double to = stage.getTargetB (0);

        AllocationGuard guard;
        for (int i = 1; i <= L + 1; ++i)
        {
            double x = signal (i);
            stage.tickMono (&x);
            ASSERT_EQ (x, static_cast<double> (static_cast<float> (x))) << "rounded to float";
            if (i == 1)
            {
                EXPECT_NEAR (stage.getCurrentB (0), from + (to - from) / L, 1e-15 * std::abs (to));
            }
            if (i == L / 2)
            {
                EXPECT_NEAR ((stage.getCurrentB (0) - from) / (to - from), 0.5, 1e-9);
            }
            if (i == L - 1)
            {
                EXPECT_TRUE (stage.isRamping());
            }
        }
        EXPECT_EQ (guard.count(), 0u);
        EXPECT_FALSE (stage.isRamping());
        for (int k = 0; k <= N; ++k)
            EXPECT_EQ (stage.getCurrentB (k), stage.getTargetB (k)) << "b" << k;
        for (int k = 1; k <= N; ++k)
            EXPECT_EQ (stage.getCurrentA (k), stage.getTargetA (k)) << "a" << k;
    }
}

// A new target during a running x ramp does not stop it: the ramp goes on
// to the target it was started for and ends there exactly (no jump onto
// the newer one); the next block start ramps on over a full L.
TYPED_TEST (DoubledRampStage, ANewTargetLetsTheRunningRampFinish)
{
    constexpr int N = TypeParam::order;
    const Shelf<N> dark (600.0), bright (2500.0), middle (1200.0);
    TypeParam stage, undisturbed;
    for (auto* s : { &stage, &undisturbed })
    {
        s->setSampleRate (48000.0f);
        s->setAnalogCoefficients (dark.den, dark.num);
        s->beginCoefficientRamp();
        s->setAnalogCoefficients (bright.den, bright.num);
        s->beginCoefficientRamp();
    }
    const int L = stage.getRampLength();
    const double brightB0 = stage.getTargetB (0);
    tick (stage, L / 3);
    tick (undisturbed, L / 3);

    stage.setAnalogCoefficients (middle.den, middle.num);
    EXPECT_TRUE (stage.isRamping());
    EXPECT_TRUE (stage.hasPendingCoefficients());
    for (int i = L / 3; i < L; ++i)
    {
        double x = signal (i), y = x;
        stage.tickMono (&x);
        undisturbed.tickMono (&y);
        ASSERT_EQ (stage.getCurrentB (0), undisturbed.getCurrentB (0)) << i;
    }
    EXPECT_FALSE (stage.isRamping());
    EXPECT_EQ (stage.getCurrentB (0), brightB0) << "ends on the ramp's own target";

    stage.beginCoefficientRamp();
    const double middleB0 = stage.getTargetB (0);
    tick (stage, 1);
    EXPECT_NEAR (stage.getCurrentB (0), brightB0 + (middleB0 - brightB0) / L, 1e-15 * std::abs (middleB0));
    tick (stage, L - 1);
    EXPECT_EQ (stage.getCurrentB (0), middleB0);
}

// A new target and a block start in the middle of an x ramp: the new ramp
// starts from the intermediate coefficients, so nothing jumps.
TYPED_TEST (DoubledRampStage, ABlockStartMidRampRampsOnFromTheIntermediateValues)
{
    constexpr int N = TypeParam::order;
    const Shelf<N> dark (600.0), bright (2500.0), middle (1200.0);
    TypeParam stage;
    stage.setAnalogCoefficients (dark.den, dark.num);
    stage.beginCoefficientRamp();
    stage.setAnalogCoefficients (bright.den, bright.num);
    stage.beginCoefficientRamp();
    const int L = stage.getRampLength();
    tick (stage, L / 2);
    const double intermediate = stage.getCurrentB (0);

    stage.setAnalogCoefficients (middle.den, middle.num);
    stage.beginCoefficientRamp();
    const double to = stage.getTargetB (0);
    tick (stage, 1);
    EXPECT_NEAR (stage.getCurrentB (0), intermediate + (to - intermediate) / L, 1e-15 * std::abs (to));
    tick (stage, L - 2);
    EXPECT_TRUE (stage.isRamping());
    tick (stage, 1);
    EXPECT_EQ (stage.getCurrentB (0), to);

    // A rate change ends a running x ramp on its own target rather than
    // letting increments made for the old length run on.
    stage.setAnalogCoefficients (dark.den, dark.num);
    stage.beginCoefficientRamp();
    tick (stage, 100);
    stage.setSampleRate (96000.0f);
    EXPECT_FALSE (stage.isRamping());
    EXPECT_EQ (stage.getRampLength(), 8192);
    EXPECT_EQ (stage.getCurrentB (0), stage.getTargetB (0));
}

// TII against the direct form on the same coefficients: both forms ramp
// their coefficients identically (first set, a full ramp, a ramp cut short
// by a new target), and on each settled set they give the same output to
// within rounding. While coefficients move the two structures legitimately
// differ (their states mean different things), so outputs are compared
// from cleared states once a set has settled.
TYPED_TEST (TransposedStage, MatchesTheDirectFormWithinRounding)
{
    constexpr int N = TypeParam::order;
    const Shelf<N> dark (1000.0), bright (3000.0), middle (1800.0);
    typename TypeParam::Transposed transposed;
    typename TypeParam::Direct direct;
    transposed.setSampleRate (44100.0f);
    direct.setSampleRate (44100.0f);

    auto both = [&] (auto&& call)
    {
        call (transposed);
        call (direct);
    };
    auto compareSettled = [&] (const char* what)
    {
        SCOPED_TRACE (what);
        ASSERT_FALSE (transposed.isRamping());
        both ([] (auto& s) { s.reset(); });
        AllocationGuard guard;
        for (int n = 0; n < 3000; ++n)
        {
            double left = signal (n), right = -0.7 * signal (n + 3);
            double directLeft = left, directRight = right;
            transposed.tickStereo (&left, &right);
            direct.tickStereo (&directLeft, &directRight);
            ASSERT_NEAR (left, directLeft, 1e-12) << n;
            ASSERT_NEAR (right, directRight, 1e-12) << n;
        }
        EXPECT_EQ (guard.count(), 0u);
    };
    auto rampBoth = [&] (int count)
    {
        for (int n = 0; n < count; ++n)
        {
            double x = signal (n), y = x;
            transposed.tickMono (&x);
            direct.tickMono (&y);
            for (int k = 0; k <= N; ++k)
                ASSERT_EQ (transposed.getCurrentB (k), direct.getCurrentB (k));
            for (int k = 1; k <= N; ++k)
                ASSERT_EQ (transposed.getCurrentA (k), direct.getCurrentA (k));
        }
    };

    const int L = transposed.getRampLength();
    both ([&] (auto& s) { s.setAnalogCoefficients (dark.den, dark.num); });
    both ([] (auto& s) { s.beginCoefficientRamp(); });
    rampBoth (L);
    compareSettled ("first set");

    both ([&] (auto& s) { s.setAnalogCoefficients (bright.den, bright.num); });
    both ([] (auto& s) { s.beginCoefficientRamp(); });
    rampBoth (L / 2);
    both ([&] (auto& s) { s.setAnalogCoefficients (middle.den, middle.num); });
    rampBoth (10);
    both ([] (auto& s) { s.beginCoefficientRamp(); });
    rampBoth (L);
    EXPECT_EQ (transposed.getCurrentB (0), transposed.getTargetB (0));
    compareSettled ("after a ramp cut short");

    // Full double out, and no guard: a tiny input passes scaled, not flushed.
    transposed.reset();
    double x = 0.1;
    transposed.tickMono (&x);
    EXPECT_EQ (x, transposed.getCurrentB (0) * 0.1);
    double tiny = 1e-300;
    transposed.reset();
    transposed.tickMono (&tiny);
    EXPECT_NE (tiny, 0.0);
}
