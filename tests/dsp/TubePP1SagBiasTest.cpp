#include "dsp/TubePP1SagBias.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
/** A lopsided tube-like curve over -100..100 V (a softplus: cut off below,
    conducting above), so the two halves do not cancel by symmetry of T. */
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

/** The stage as amplifiers A and B set it up, at 44.1 kHz without oversampling. */
TubePP1SagBias makeStage (const TubeCurve& curve, float sag, float bias)
{
    TubePP1SagBias stage;
    stage.setBiasOffset (-40.97f);
    stage.setBiasRange (12.0f);
    stage.setSagCeiling (5.0f);
    stage.setTableRange (-100.0f, 100.0f, 2049);
    stage.setTable (curve.values.data());
    stage.setSampleRate (44100.0f);
    stage.setSag (sag);
    stage.setBias (bias);
    stage.setOversamplingExponent (0);
    stage.reset();
    stage.updateCoefficients();
    return stage;
}

double drive (TubePP1SagBias& stage, double x)
{
    stage.tickMono (&x);
    return x;
}

double testSignal (int n)
{
    return 30.0 * std::sin (0.01 * n) * std::sin (0.0007 * n);
}
} // namespace

TEST (TubePP1SagBias, SilenceGivesExactlyZeroAndTheOutputIsOdd)
{
    TubeCurve curve;
    auto positive = makeStage (curve, 2.0f, 0.8f);
    auto negative = makeStage (curve, 2.0f, 0.8f);

    for (int n = 0; n < 4000; ++n)
    {
        const double x = testSignal (n);
        const double y = drive (positive, x);
        EXPECT_EQ (drive (negative, -x), -y) << n;
        if (n % 500 == 499)
        {
            // In the middle of a sag excursion, silence still reads both halves at one point.
            auto probe = positive;
            EXPECT_EQ (drive (probe, 0.0), 0.0) << n;
        }
    }
}

// A burst sets the envelope at once to the capped level; the 10 ms smoother
// follows, and after the burst the envelope releases with the 20 ms factor.
TEST (TubePP1SagBias, EnvelopeAttacksAtOnceAndReleasesOverTwentyMilliseconds)
{
    TubeCurve curve;
    auto stage = makeStage (curve, 0.5f, 0.5f);
    const float release = 1.0f - std::exp (-1.0f / ((44100.0f * 20.0f) * 0.001f));
    const float attack = 1.0f - std::exp (-1.0f / ((44100.0f * 10.0f) * 0.001f));
    EXPECT_EQ (stage.getReleaseCoefficient(), release);
    EXPECT_EQ (stage.getAttackCoefficient(), attack);

    drive (stage, 4.0); // 0.5 * 4 = 2, under the ceiling
    EXPECT_EQ (stage.getEnvelope (0), 2.0);
    EXPECT_NEAR (stage.getSagLevel (0), 2.0 * attack, 1e-12);

    drive (stage, -30.0); // 15, capped at 5
    EXPECT_EQ (stage.getEnvelope (0), 5.0);

    for (int n = 1; n <= 882; ++n) // 20 ms of silence
        drive (stage, 0.0);
    EXPECT_NEAR (stage.getEnvelope (0), 5.0 * std::pow (1.0 - static_cast<double> (release), 882.0), 1e-9);
    EXPECT_NEAR (stage.getEnvelope (0), 5.0 / std::exp (1.0), 2e-3);
}

// With no sag the bias settles at offset + range (bias - 0.5), and the stage
// is exactly T(x + b) - T(-x + b) on the plain reader.
TEST (TubePP1SagBias, WithoutSagTheBiasIsTheKnobShift)
{
    TubeCurve curve;
    Tube1TableReader plain;
    plain.setTableRange (-100.0f, 100.0f, 2049);
    plain.setTable (curve.values.data());
    auto T = [&plain] (double v)
    {
        plain.tickMono (&v);
        return v;
    };

    for (float bias : { 0.0f, 0.5f, 0.9f })
    {
        auto stage = makeStage (curve, 0.0f, bias);
        const double shift = static_cast<double> (12.0f * bias + -6.0f);
        if (bias == 0.5f)
        {
            EXPECT_EQ (shift, 0.0);
        }
        const double offset = static_cast<double> (-40.97f);
        for (double x : { -20.0, -1.5, 0.25, 3.0, 60.0 })
            EXPECT_EQ (drive (stage, x), T ((x + offset) + shift) - T ((-x + offset) + shift)) << bias << " " << x;
        EXPECT_EQ (stage.getEnvelope (0), 0.0);
    }
}

// With the sag knob back at zero (either sign) the envelope releases from
// where it was whatever the signal is, NaN, infinities and absurd levels
// included: it follows a silent input step for step, to the bit.
TEST (TubePP1SagBias, SagTurnedToZeroReleasesAlikeForAnySignal)
{
    TubeCurve curve;
    for (float off : { 0.0f, -0.0f })
    {
        auto stage = makeStage (curve, 2.0f, 0.5f);
        for (int n = 0; n < 500; ++n)
            drive (stage, testSignal (n));
        ASSERT_GT (stage.getEnvelope (0), 1.0);
        stage.setSag (off);
        auto silent = stage;

        const double inf = std::numeric_limits<double>::infinity();
        const double hostile[] = { 25.0, -80.0, std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e-310 };
        for (int n = 0; n < 12000; ++n)
        {
            drive (stage, n % 3 == 0 ? hostile[(n / 3) % 7] : testSignal (n));
            drive (silent, 0.0);
            ASSERT_EQ (stage.getEnvelope (0), silent.getEnvelope (0)) << off << " " << n;
            ASSERT_EQ (stage.getSagLevel (0), silent.getSagLevel (0)) << off << " " << n;
        }
        EXPECT_LT (stage.getEnvelope (0), 1e-3);
    }
}

TEST (TubePP1SagBias, StereoChannelsKeepSeparateEnvelopes)
{
    TubeCurve curve;
    auto stage = makeStage (curve, 1.0f, 0.5f);
    auto mono = makeStage (curve, 1.0f, 0.5f);

    AllocationGuard guard;
    for (int n = 0; n < 2000; ++n)
    {
        double left = 20.0 * std::sin (0.05 * n);
        double right = 0.001 * std::sin (0.03 * n);
        const double expectedRight = drive (mono, right);
        stage.tickStereo (&left, &right);
        ASSERT_EQ (right, expectedRight) << n;
    }
    EXPECT_EQ (guard.count(), 0u);
    EXPECT_GT (stage.getEnvelope (0), 1.0);
    EXPECT_LT (stage.getEnvelope (1), 0.01);
}

// A NaN sample must not stick in the envelope (it would hold the bias at
// NaN and silence the stage for good).
TEST (TubePP1SagBias, NanInputDoesNotStickInTheEnvelope)
{
    TubeCurve curve;
    auto stage = makeStage (curve, 1.0f, 0.5f);
    drive (stage, 3.0);
    const double y = drive (stage, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (y));
    EXPECT_TRUE (std::isfinite (stage.getEnvelope (0)));
    EXPECT_TRUE (std::isfinite (stage.getSagLevel (0)));
    EXPECT_TRUE (std::isfinite (drive (stage, 2.0)));
    EXPECT_GT (stage.getEnvelope (0), 0.0);
}

TEST (TubePP1SagBias, SettersAndRateFollowTheOversampling)
{
    TubePP1SagBias stage;
    stage.setBiasRange (12.0f);
    EXPECT_EQ (stage.getBiasRange(), 12.0f);
    EXPECT_EQ (stage.getNegHalfBiasRange(), -6.0f);

    stage.setSampleRate (48000.0f);
    stage.setOversamplingExponent (2);
    stage.updateCoefficients();
    EXPECT_EQ (stage.getEffectiveRate(), 192000.0f);
    EXPECT_EQ (stage.getReleaseCoefficient(), 1.0f - std::exp (-1.0f / ((192000.0f * 20.0f) * 0.001f)));
}
