#include "dsp/TransformerSS.h"
#include "SineLevel.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{
TransformerSS makeTransformer (float baseRate, int exponent)
{
    TransformerSS transformer;
    transformer.setSampleRate (baseRate);
    transformer.setOversamplingExponent (exponent);
    transformer.reset();
    transformer.updateCoefficients();
    return transformer;
}

double gainAt (float baseRate, int exponent, double hz)
{
    auto transformer = makeTransformer (baseRate, exponent);
    const double rate = static_cast<double> (transformer.getEffectiveRate());
    const int settle = static_cast<int> (rate); // 1 s: the 3 Hz corner settles to 1e-9
    const int periods = hz < 100.0 ? 10 : 1000;
    const int measure = static_cast<int> (std::lround (periods * rate / hz));
    return sineGain (
        [&] (double x)
        {
            transformer.tickMono (&x);
            return x;
        },
        hz / rate, 0.1, settle, measure);
}

constexpr double pi = std::numbers::pi;
constexpr double endValues[8] = { 1.30537, 1.30564, 1.30714, 1.30730, 1.30815, 1.30823, 1.30869, 1.30873 };
constexpr double endSlopeRatios[8] = { 52, 55, 86, 92, 156, 168, 296, 321 };
constexpr double nominalRates[8] = { 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };
} // namespace

// Each curve: exactly odd, strictly increasing, steepest at the centre with
// the slope that puts the small-signal pole at exp(-2 pi 3.16 / rate) (below
// 1, or the core latches), the listed end values and end flattening.
TEST (TransformerSS, CurvesMeetTheirShape)
{
    constexpr int last = TransformerSS::curveLength - 1;
    for (int r = 0; r < 8; ++r)
    {
        const double* c = TransformerSS::getCurve (r);
        const double R = TransformerSS::getNominalCurveRange (r);
        const double step = 2.0 * R / last;
        const double centreSlope = (c[1024] - c[1023]) / step;

        double steepest = 0.0;
        for (int j = 0; j < last; ++j)
        {
            ASSERT_EQ (c[j], -c[last - j]) << r << " " << j;
            ASSERT_GT (c[j + 1], c[j]) << r << " " << j;
            steepest = std::max (steepest, (c[j + 1] - c[j]) / step);
        }
        EXPECT_LE (steepest, centreSlope * (1.0 + 1e-9)) << r;

        const double pole = 2.004166666666667 * nominalRates[r] * centreSlope;
        EXPECT_LT (pole, 1.0) << r;
        EXPECT_NEAR (pole, std::exp (-2.0 * std::numbers::pi * 3.16 / nominalRates[r]), 1e-7) << r;

        EXPECT_NEAR (c[last], endValues[r], 1e-9) << r;
        EXPECT_NEAR (std::abs (c[1024]), 0.00073, 0.00001) << r;
        const double endSlope = (c[last] - c[last - 1]) / step;
        EXPECT_NEAR (centreSlope / endSlope, endSlopeRatios[r], 0.04 * endSlopeRatios[r]) << r;

        // Nearly linear up to three quarters of the range.
        EXPECT_NEAR (c[1279], 0.375, 0.0075) << r; // a = R / 4
        EXPECT_NEAR (c[1535], 0.750, 0.015) << r;  // a = R / 2
        EXPECT_NEAR (c[1791], 1.12, 0.02) << r;    // a = 3R / 4
    }
}

TEST (TransformerSS, SilenceStaysExactlyZero)
{
    auto transformer = makeTransformer (44100.0f, 0);
    for (int n = 0; n < 1000; ++n)
    {
        double left = 0.0, right = 0.0;
        transformer.tickStereo (&left, &right);
        ASSERT_EQ (left, 0.0);
        ASSERT_EQ (right, 0.0);
    }
    EXPECT_EQ (transformer.getState (0), 0.0);
}

// A small-signal highpass near 3.16 Hz with a passband gain of about 1.002,
// at every tabulated rate and, with the scaled range, between them.
TEST (TransformerSS, SmallSignalGain)
{
    const struct
    {
        float baseRate;
        int exponent;
        double hz;
        double gain;
        double tolerance;
    } cases[] = {
        { 44100.0f, 0, 1000.0, 1.002, 0.0005 },
        { 44100.0f, 0, 10.0, 0.955, 0.001 },
        { 48000.0f, 0, 1000.0, 1.002, 0.0005 },
        { 44100.0f, 3, 1000.0, 1.002, 0.0005 },
        { 96000.0f, 2, 1000.0, 1.002, 0.0005 },
        { 48000.0f, 2, 10.0, 0.955, 0.001 },
        // Unlisted effective rates: 64 kHz (32 kHz at 2x) and a 50 kHz host.
        { 32000.0f, 1, 1000.0, 1.002, 0.0005 },
        { 32000.0f, 1, 10.0, 0.955, 0.001 },
        { 50000.0f, 0, 1000.0, 1.002, 0.0005 },
        { 32000.0f, 0, 1000.0, 1.002, 0.0005 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (gainAt (c.baseRate, c.exponent, c.hz), c.gain, c.tolerance)
            << c.baseRate << " Hz, k = " << c.exponent << ", " << c.hz << " Hz";
}

TEST (TransformerSS, BlocksDc)
{
    auto transformer = makeTransformer (44100.0f, 0);
    double y = 0.0;
    for (int n = 0; n < 2 * 44100; ++n)
    {
        y = 0.5;
        transformer.tickMono (&y);
    }
    EXPECT_LT (std::abs (y), 1e-6);
    EXPECT_GT (std::abs (transformer.getState (0)), 0.01); // held at a fixed point, not decayed
}

TEST (TransformerSS, CurveFollowsTheEffectiveRate)
{
    const struct
    {
        float baseRate;
        int exponent;
        int curve;
        double range;
    } cases[] = {
        { 44100.0f, 0, 0, 132863.0 },
        { 44100.0f, 3, 6, 1045000.0 },
        { 96000.0f, 2, 7, 1137182.0 },
        { 48000.0f, 1, 3, 286256.0 },
        // Unlisted: the nearest curve, its range scaled with the rate
        // (and the pole moved to keep the 3.16 Hz corner).
        { 32000.0f, 1, 1, 144392.0 * 64000.0 / 48000.0 * std::exp (2.0 * pi * 3.16 * (1.0 / 64000 - 1.0 / 48000)) },
        { 50000.0f, 0, 1, 144392.0 * 50000.0 / 48000.0 * std::exp (2.0 * pi * 3.16 * (1.0 / 50000 - 1.0 / 48000)) },
    };
    for (const auto& c : cases)
    {
        auto transformer = makeTransformer (c.baseRate, c.exponent);
        EXPECT_EQ (transformer.getCurveIndex(), c.curve) << c.baseRate << " k=" << c.exponent;
        EXPECT_DOUBLE_EQ (transformer.getCurveRange(), c.range) << c.baseRate << " k=" << c.exponent;
        EXPECT_DOUBLE_EQ (transformer.getStateGain(), 2.004166666666667 * transformer.getEffectiveRate());
    }

    // The tabulated rates keep their range bit for bit.
    EXPECT_EQ (makeTransformer (44100.0f, 3).getCurveRange(), 1045000.0);
    TransformerSS fresh;
    EXPECT_EQ (fresh.getCurveIndex(), 0);
    EXPECT_EQ (fresh.getCurveRange(), 132863.0);
}

TEST (TransformerSS, StereoStatesAreIndependentAndNanRecovers)
{
    auto transformer = makeTransformer (44100.0f, 0);
    AllocationGuard guard;
    for (int n = 0; n < 500; ++n)
    {
        double left = std::sin (0.1 * n), right = 0.0;
        transformer.tickStereo (&left, &right);
        ASSERT_EQ (right, 0.0) << n;
    }

    double y = std::numeric_limits<double>::quiet_NaN();
    transformer.tickMono (&y);
    EXPECT_TRUE (std::isfinite (y));
    for (int n = 0; n < 3 * 44100; ++n)
    {
        y = 0.0;
        transformer.tickMono (&y);
        ASSERT_TRUE (std::isfinite (y));
    }
    EXPECT_LT (std::abs (transformer.getState (0)), 1e-6);
    EXPECT_EQ (guard.count(), 0u);
}
