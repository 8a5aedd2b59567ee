#include "dsp/TransformerSS.h"
#include "dsp/TubePP1SagBias.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** A lopsided tube-like curve over -100..100 V, so the halves of a pair do
    not mirror each other. */
struct TubeCurve
{
    std::vector<float> values;
    TubeCurve() : values (2049)
    {
        for (int i = 0; i < 2049; ++i)
        {
            const double v = -100.0 + 200.0 * i / 2048.0;
            values[static_cast<size_t> (i)] = static_cast<float> (std::log1p (std::exp (v / 10.0)));
        }
    }
};

void setUp (TubePP1SagBias& stage, const TubeCurve& curve, float sag, float bias, float baseRate, int exponent)
{
    stage.setBiasOffset (-40.97f);
    stage.setBiasRange (12.0f);
    stage.setSagCeiling (5.0f);
    stage.setTableRange (-100.0f, 100.0f, 2049);
    stage.setTable (curve.values.data());
    stage.setSampleRate (baseRate);
    stage.setSag (sag);
    stage.setBias (bias);
    stage.setOversamplingExponent (exponent);
    stage.reset();
    stage.updateCoefficients();
}

void setUp (TransformerSS& transformer, float baseRate, int exponent)
{
    transformer.setOutputGain (0.035);
    transformer.setSampleRate (baseRate);
    transformer.setOversamplingExponent (exponent);
    transformer.reset();
    transformer.updateCoefficients();
}

/** A loud burst (drives the sag envelope and the transformer's core) then a
    quieter passage. */
double drive (int n)
{
    const double level = n < 3000 ? 40.0 : 4.0;
    return level * std::sin (0.013 * n) * std::sin (0.0009 * n + 0.3);
}

struct PairCase
{
    float sag;
    float bias;
    float baseRate;
    int exponent;
};

constexpr PairCase pairCases[] = {
    { 0.0f, 0.5f, 44100.0f, 0 }, { 2.0f, 0.8f, 44100.0f, 0 }, { 1.0f, 0.2f, 48000.0f, 2 }, { 3.0f, 0.5f, 96000.0f, 1 }
};
} // namespace

// Driven with x and -x, the two halves' values differ by exactly what the
// one-input tick gives, with the same envelope, in mono and in stereo.
TEST (PushPullPairTicks, TheHalvesOfXAndMinusXDifferByTheOneInputTick)
{
    TubeCurve curve;
    for (const auto& c : pairCases)
    {
        SCOPED_TRACE (testing::Message() << "sag " << c.sag << " bias " << c.bias << " rate " << c.baseRate);
        TubePP1SagBias pair, single;
        setUp (pair, curve, c.sag, c.bias, c.baseRate, c.exponent);
        setUp (single, curve, c.sag, c.bias, c.baseRate, c.exponent);

        AllocationGuard guard;
        for (int n = 0; n < 6000; ++n)
        {
            const double x = drive (n);
            const double r = -0.3 * drive (n + 17);
            double first = x, second = -x, expected = x;
            if (n % 2 == 0)
            {
                pair.tickPairMono (&first, &second);
                single.tickMono (&expected);
            }
            else
            {
                double rightFirst = r, rightSecond = -r, expectedRight = r;
                pair.tickPairStereo (&first, &second, &rightFirst, &rightSecond);
                single.tickStereo (&expected, &expectedRight);
                ASSERT_EQ (rightFirst - rightSecond, expectedRight) << n;
            }
            ASSERT_EQ (first - second, expected) << n;
            ASSERT_EQ (pair.getEnvelope (0), single.getEnvelope (0));
            ASSERT_EQ (pair.getSagLevel (1), single.getSagLevel (1));
        }
        EXPECT_EQ (guard.count(), 0u);
    }
}

// Unequal halves: with no sag each half is the tube curve read at its own
// input plus the bias, that is two ticks of the plain table reader; the
// envelope follows the larger magnitude of the pair, per channel.
TEST (PushPullPairTicks, EachHalfReadsTheCurveAtItsOwnInput)
{
    TubeCurve curve;
    TubePP1SagBias pair;
    setUp (pair, curve, 0.0f, 0.5f, 44100.0f, 0);
    Tube1TableReader reader;
    reader.setTableRange (-100.0f, 100.0f, 2049);
    reader.setTable (curve.values.data());
    const double bias = static_cast<double> (-40.97f); // knob at 0.5: no shift

    for (int n = 0; n < 500; ++n)
    {
        double first = drive (n), second = 0.37 * drive (n + 101);
        double expectedFirst = first + bias, expectedSecond = second + bias;
        pair.tickPairMono (&first, &second);
        reader.tickMono (&expectedFirst);
        reader.tickMono (&expectedSecond);
        ASSERT_EQ (first, expectedFirst) << n;
        ASSERT_EQ (second, expectedSecond) << n;
    }

    TubePP1SagBias sagging;
    setUp (sagging, curve, 2.0f, 0.5f, 44100.0f, 0);
    double a = 0.1, b = -1.5, c = 0.0, d = 0.0;
    sagging.tickPairStereo (&a, &b, &c, &d);
    EXPECT_EQ (sagging.getEnvelope (0), 3.0) << "|2 * -1.5|, the larger of the pair";
    EXPECT_EQ (sagging.getEnvelope (1), 0.0) << "the right pair is silent";
    double e = 9.0, f = 0.2;
    sagging.tickPairMono (&e, &f);
    EXPECT_EQ (sagging.getEnvelope (0), 5.0) << "capped at the sag ceiling";
}

// The transformer's two-input ticks against the one-input tick: equal
// inputs give the same core state and the unscaled output, unequal ones the
// mean drive, and the per-channel functions are the stereo tick's halves.
TEST (TransformerPairTicks, MatchTheOneInputTickAndEachOther)
{
    struct RateCase
    {
        float baseRate;
        int exponent;
    };
    const RateCase rates[] = { { 44100.0f, 0 }, { 44100.0f, 3 }, { 96000.0f, 2 }, { 192000.0f, 1 } };

    for (const auto& rate : rates)
    {
        SCOPED_TRACE (rate.baseRate * static_cast<float> (1 << rate.exponent));
        TransformerSS pair, single, meanDriven, perChannel;
        for (auto* t : { &pair, &single, &meanDriven, &perChannel })
            setUp (*t, rate.baseRate, rate.exponent);
        const double scale = 0.035 * 2.31739506256;

        AllocationGuard guard;
        for (int n = 0; n < 8000; ++n)
        {
            const double x = 1.0e4 * drive (n);
            const double r = -0.5e4 * drive (n + 7);

            double l1 = x, l2 = x, r1 = r, r2 = r, left = x, right = r;
            pair.tickPairStereo (&l1, &l2, &r1, &r2);
            single.tickStereo (&left, &right);
            ASSERT_EQ (l1, l2);
            ASSERT_EQ (r1, r2);
            ASSERT_EQ (scale * l1, left) << n;
            ASSERT_EQ (scale * r1, right) << n;
            ASSERT_EQ (pair.getState (0), single.getState (0));

            const double u = x + 0.2 * r, v = x - 0.2 * r;
            double m1 = u, m2 = v, mean = 0.5 * (u + v);
            perChannel.tickPairMono (&m1, &m2);
            meanDriven.tickMono (&mean);
            ASSERT_NEAR (scale * m1, mean, 1e-9 * (1.0 + std::abs (mean))) << n;
        }
        EXPECT_EQ (guard.count(), 0u);

        // Per-channel functions give the stereo pair tick's outputs.
        TransformerSS a, b;
        setUp (a, rate.baseRate, rate.exponent);
        setUp (b, rate.baseRate, rate.exponent);
        for (int n = 0; n < 200; ++n)
        {
            double l1 = 3.0e4 * drive (n), l2 = 0.5 * l1, r1 = -l2, r2 = l1;
            const double left = a.processPairChannel1 (l1, l2);
            const double right = a.processPairChannel2 (r1, r2);
            b.tickPairStereo (&l1, &l2, &r1, &r2);
            ASSERT_EQ (left, l1);
            ASSERT_EQ (right, r1);
        }
    }
}
