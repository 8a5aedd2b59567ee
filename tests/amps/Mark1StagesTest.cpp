/*
 * Amplifier A's building blocks are checked one layer at a time. Pot laws must hit their end stops
 * exactly and match half-travel values. Analog prototypes at half travel are compared with check
 * values normalised by a0, and fixed networks with gains and corners at the host rate and at 8x.
 * The tone stack's computed response is compared with a sine run through tickMono, which must not
 * allocate. The last tests cover the coefficient lifecycle (nothing before the first update, then
 * ramps) and the ringing left after a ramp onto the resonance end stop.
 */
#include "amps/Mark1Stages.h"
#include "StageTesting.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

using namespace StageTesting;

// ---------------------------------------------------------------------------
// Pot laws
// ---------------------------------------------------------------------------

TEST (Mark1Stages, PotLawsEndExactlyAtZeroAndOne)
{
    // EXPECT_EQ is exact, so a law that lands at 0.999999 instead of 1 fails.
    const DividedPotLaw divided[] = { PotLaws::log361, PotLaws::log32, PotLaws::log16, PotLaws::log5445,
                                      PotLaws::log2231 };
    for (const auto& law : divided)
    {
        EXPECT_EQ (law (0.0f), 0.0f) << law.a;
        EXPECT_EQ (law (1.0f), 1.0f) << law.a;
    }
    // log9 and log81 have a different type from DividedPotLaw, so they are looped over separately.
    for (const auto& law : { PotLaws::log9, PotLaws::log81 })
    {
        EXPECT_EQ (law (0.0f), 0.0f) << law.a;
        EXPECT_EQ (law (1.0f), 1.0f) << law.a;
    }
    // Presence runs backwards: knob 1 gives fraction 0 and knob 0 gives 1.
    EXPECT_EQ (presenceFraction (1.0f), 0.0);
    EXPECT_EQ (presenceFraction (0.0f), 1.0);
}

TEST (Mark1Stages, PotLawsAtHalfTravel)
{
    // Single-precision laws; the channel-1 gain nests 2.2313356 over 361.
    EXPECT_NEAR (Mark1Ch1GainNetwork::gainFraction (0.5f), 0.0332534, 1e-7);
    EXPECT_NEAR (Mark1Ch2GainNetwork::gainFraction (0.5f), 0.05, 1e-7); // (19 - 1) / 360
    // Exact equality, so the expected value repeats the float steps. At 0.5: powf (9, 0.5) = 3,
    // then (3 - 1) * 0.125 = 0.25, then 361^0.25 ≈ 4.3589, then (4.3589 - 1) / 360 ≈ 0.00933.
    EXPECT_EQ (Mark1ToneStackNetwork::masterFraction (0.5f),
               static_cast<double> ((::powf (361.0f, (::powf (9.0f, 0.5f) - 1.0f) * 0.125f) - 1.0f) / 360.0f));
    // Presence: p = law81(1 - x), then the complement rounded through float.
    const float p = (::powf (81.0f, 0.5f) - 1.0f) * 0.0125f;
    // p = (9 - 1) * 0.0125 = 0.1. Taking 1 - p in float and the complement again in double
    // reproduces the rounding the stage does.
    EXPECT_EQ (presenceFraction (0.5f), 1.0 - static_cast<double> (1.0f - p));
    EXPECT_NEAR (presenceFraction (0.5f), 0.1, 1e-7);
}

// ---------------------------------------------------------------------------
// Prototypes
// ---------------------------------------------------------------------------

// Every knob at 0.5, normalised by the analog a0: a1..aN, then b1..bN.
TEST (Mark1Stages, CheckValuesAtHalfTravel)
{
    struct Case
    {
        const char* name;
        std::function<void (std::vector<double>&, std::vector<double>&)> prototype;
        std::vector<double> a, b;
    };
    // Each check value lists a1..aN then b1..bN, so its length fixes the order: 5 for the
    // channel-1 gain, 4 for channel 2 and 3 for the rest.
    const Case cases[] = {
        { "Ch1Gain",
          prototypeAt<Mark1Ch1GainStage> (0.5f),
          { 0.159011, 0.0035359, 8.97051e-7, 1.51168e-11, 2.9612e-17 },
          { 0.000731575, 3.41713e-6, 2.31915e-9, 4.74117e-13, 2.9612e-17 } },
        { "Ch2Gain",
          prototypeAt<Mark1Ch2GainStage> (0.5f),
          { 0.094075, 9.15537e-5, 1.88374e-8, 9.14128e-14 },
          { 0.0011, 1.8425e-6, 8.1748e-10, 9.14128e-14 } },
        { "Ch3Gain",
          prototypeAt<Mark1Ch3GainStage> (0.5f),
          { 0.0193949, 1.20831e-5, 3.60477e-10 },
          { 0.000715596, 1.08855e-6, 3.60477e-10 } },
        { "Ch1ToneStack",
          prototypeAt<Mark1Ch1ToneStackMasterStage> (0.5f),
          { 0.00417141, 2.66048e-6, 2.87066e-10 },
          { 1.55963e-5, 8.72922e-9, 1.64214e-12 } },
        { "Ch3ToneStack",
          prototypeAt<Mark1Ch3ToneStackMasterStage> (0.5f),
          { 0.00417141, 2.66048e-6, 2.87066e-10 },
          { 1.55963e-5, 8.72922e-9, 1.64214e-12 } },
        { "PresenceResonance",
          prototypeAt<Mark1PresenceResonanceStage> (0.5f),
          { 2.04065, 0.00141983, 1.6603e-7 },
          { 0.0703402, 3.32709e-5, 3.18078e-9 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<double> den, num;
        c.prototype (den, num);
        // b0 = 0 in every case, so each prototype blocks DC.
        EXPECT_EQ (num[0], 0.0);
        for (size_t k = 1; k < den.size(); ++k)
        {
            // The tolerance is relative to the expected value, so coefficients near 1e-17 are held
            // to the same five digits as those near 1.
            EXPECT_NEAR (den[k] / den[0], c.a[k - 1], 1e-5 * c.a[k - 1]) << "a" << k;
            EXPECT_NEAR (num[k] / den[0], c.b[k - 1], 1e-5 * c.b[k - 1]) << "b" << k;
        }
    }
}

TEST (Mark1Stages, PresenceAndResonanceEndStops)
{
    std::vector<double> den, num;
    Mark1PresenceResonanceStage stage;
    for (float presence : { 0.0f, 0.3f, 1.0f })
        for (float resonance : { 0.0f, 0.6f, 1.0f })
        {
            stage.setPresence (presence);
            stage.setResonance (resonance);
            prototypeOf (stage, den, num);
            // a0 stays exactly 1 at every corner tested, and b1 stays fixed while presence and
            // resonance move.
            EXPECT_EQ (den[0], 1.0);
            EXPECT_EQ (num[1], 0.07034016); // the feedback's mid band is knob-independent
            if (resonance == 0.0f)
            {
                // Resonance 0 shorts a capacitor, so the third order must vanish exactly.
                EXPECT_EQ (den[3], 0.0);
                EXPECT_EQ (num[3], 0.0);
            }
        }
    // Presence fully up removes the presence pot: p = 0.
    stage.setPresence (1.0f);
    stage.setResonance (0.0f);
    prototypeOf (stage, den, num);
    EXPECT_EQ (den[1], 0.93352716);
    EXPECT_EQ (num[2], 0.0);
}

TEST (Mark1Stages, ChannelToneStacksAgree)
{
    // All three channels must give bit-identical tone-stack prototypes at each tested knob value.
    Mark1Ch1ToneStackMasterStage one;
    Mark1Ch2ToneStackMasterStage two;
    Mark1Ch3ToneStackMasterStage three;
    std::vector<double> d1, n1, d2, n2, d3, n3;
    for (float v : { 0.1f, 0.37f, 0.9f })
    {
        setAllKnobs (one, v);
        setAllKnobs (two, v);
        setAllKnobs (three, v);
        prototypeOf (one, d1, n1);
        prototypeOf (two, d2, n2);
        prototypeOf (three, d3, n3);
        EXPECT_EQ (d1, d2);
        EXPECT_EQ (d1, d3);
        EXPECT_EQ (n1, n2);
        EXPECT_EQ (n1, n3);
    }
}

// ---------------------------------------------------------------------------
// Responses
// ---------------------------------------------------------------------------

// Gains and corners of the fixed networks, at the host rate and at 8x.
TEST (Mark1Stages, FixedNetworkResponses)
{
    struct Case
    {
        const char* name;
        std::function<double (double hz, float rate)> gainDb;
        double hz, expectedDb;
    };
    // Each case holds its own copy of the stage in a mutable lambda, so setting the rate and
    // updating coefficients for one case leaves the others untouched.
    auto of = [] (auto stage)
    {
        return [stage] (double hz, float rate) mutable
        {
            stage.setSampleRate (rate);
            stage.updateCoefficients();
            return fixedGainDb (stage, hz, rate);
        };
    };
    // 20 * log10 (1 / sqrt 2), the level at a first-order corner.
    const double corner = -3.0103;
    const Case cases[] = {
        { "PostTube2 pass band", of (Mark1PostTube2Stage()), 2000.0, db (0.01572) },
        { "PostTube2 corner", of (Mark1PostTube2Stage()), 11.12, db (0.01572) + corner },
        { "Ch3PostTube2 pass band", of (Mark1Ch3PostTube2Stage()), 2000.0, db (0.03858) },
        { "Ch3PostTube2 corner", of (Mark1Ch3PostTube2Stage()), 4.912, db (0.03858) + corner },
        { "PostTube4 pass band", of (Mark1PostTube4Stage()), 2000.0, db (0.09091) },
        { "PostTube4 corner", of (Mark1PostTube4Stage()), 6.577, db (0.09091) + corner },
        { "PostTube5 pass band", of (Mark1PostTube5Stage()), 2000.0, db (0.0353) },
        { "PostTube5 corner", of (Mark1PostTube5Stage()), 0.4682, db (0.0353) + corner },
        { "PreToneStack treble", of (Mark1PreToneStackStage()), 15000.0, db (0.03962) },
        { "PreTube7 pass band", of (Mark1PreTube7Stage()), 2000.0, db (0.9681) },
        { "PostTube7 mid band", of (Mark1PostTube7Stage()), 100.0, db (0.3738) },
        { "PostTube7 top", of (Mark1PostTube7Stage()), 1.0e6, 0.0 },
    };
    // 352800 Hz is 8 x 44100, so every case is checked at the host rate and at 8x oversampling.
    for (const auto& c : cases)
        for (float rate : { 44100.0f, 352800.0f })
            EXPECT_NEAR (c.gainDb (c.hz, rate), c.expectedDb, 0.01) << c.name << " at " << rate;
}

// Amplifier A's tone stack with master fully up, in dB at 100, 500, 1000 and 3000 Hz.
TEST (Mark1Stages, ToneStackResponses)
{
    struct Case
    {
        float low, mid, high;
        double expectedDb[4];
    };
    const double hz[] = { 100.0, 500.0, 1000.0, 3000.0 };
    const Case cases[] = {
        { 0.5f, 0.5f, 0.5f, { -8.0, -9.3, -7.5, -5.0 } },
        { 1.0f, 0.0f, 1.0f, { -5.2, -16.2, -6.9, -1.2 } }, // the mid scoop
    };
    for (const auto& c : cases)
    {
        // A fresh stage per case, with master fully up as the header states.
        Mark1Ch1ToneStackMasterStage stage;
        stage.setLow (c.low);
        stage.setMid (c.mid);
        stage.setHigh (c.high);
        stage.setMaster (1.0f);
        stage.setSampleRate (96000.0f);
        stage.updateCoefficients();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (rampedGainDb (stage, hz[i], 96000.0), c.expectedDb[i], 0.06)
                << c.low << "/" << c.mid << "/" << c.high << " at " << hz[i];
    }
}

// A 1 kHz sine through the ticking tone stack lands on the computed response.
TEST (Mark1Stages, TickedToneStackMatchesItsResponse)
{
    Mark1Ch1ToneStackMasterStage stage;
    setAllKnobs (stage, 0.5f);
    stage.setMaster (1.0f);
    stage.setSampleRate (44100.0f);
    stage.updateCoefficients();

    // The second half, 22050 samples, holds exactly 500 cycles of 1 kHz at 44.1 kHz. Its sine and
    // cosine sums therefore each reach amplitude x N / 2 for their part, and 2 * hypot / N gives
    // the amplitude. The first half lets the transient die away.
    const double w = 2.0 * pi * 1000.0 / 44100.0;
    double sumSin = 0.0, sumCos = 0.0;
    // Counts heap allocations from here on; ticking must make none.
    AllocationGuard guard;
    for (int n = 0; n < 44100; ++n)
    {
        double x = std::sin (w * n);
        stage.tickMono (&x);
        if (n >= 22050)
        {
            sumSin += x * std::sin (w * n);
            sumCos += x * std::cos (w * n);
        }
    }
    EXPECT_EQ (guard.count(), 0u);
    const double measuredDb = db (2.0 * std::hypot (sumSin, sumCos) / 22050.0);
    // a0 is left out, while b starts at b0; digitalGainDb takes them in this form.
    const std::vector<double> a{ stage.getCurrentA (1), stage.getCurrentA (2), stage.getCurrentA (3) };
    const std::vector<double> b{ stage.getCurrentB (0), stage.getCurrentB (1), stage.getCurrentB (2),
                                 stage.getCurrentB (3) };
    EXPECT_NEAR (measuredDb, digitalGainDb (a, b, 1000.0, 44100.0), 0.01);
}

// ---------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------

TEST (Mark1Stages, SilentUntilTheFirstUpdateThenKnobChangesRamp)
{
    Mark1Ch3GainStage stage;
    // Before any update, gain reads 0 and the stage outputs silence.
    EXPECT_EQ (stage.getGain(), 0.0f);
    stage.setGain (0.5f);
    double x = 0.5;
    stage.tickMono (&x);
    EXPECT_EQ (x, 0.0); // a setter alone computes nothing

    stage.updateCoefficients();
    const double first = stage.getCurrentB (1);
    EXPECT_NE (first, 0.0); // the first set applies at once

    stage.setGain (0.9f);
    stage.updateCoefficients();
    // After the first update, a knob change only takes effect once a ramp begins.
    EXPECT_EQ (stage.getCurrentB (1), first); // later ones wait for the block start
    stage.beginCoefficientRamp();
    EXPECT_TRUE (stage.isRamping());
}

namespace
{
/** Drives noise through a stage at `start`, ramps it onto `endStop` while the
    noise goes on, then returns the peak of the last 100 ms of 20 s of
    silence: long enough for the slowest real pole (the feedback network's
    0.17 Hz) to decay far below 1e-9, while an undamped pole at z = -1 would
    hold its Nyquist tone at full level. */
template <typename Stage, typename Start, typename EndStop> double ringingAfterEndStop (Start start, EndStop endStop)
{
    Stage stage;
    stage.setSampleRate (44100.0f);
    start (stage);
    stage.updateCoefficients();
    stage.beginCoefficientRamp();

    // A fixed seed makes the noise, and so the measured peak, the same on every run.
    std::minstd_rand random (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    auto tick = [&stage] (double x)
    {
        stage.tickMono (&x);
        return x;
    };
    // 4000 samples of noise fill the filter state before the ramp, so that any pole left undamped
    // has energy to ring with.
    for (int n = 0; n < 4000; ++n)
        tick (noise (random));

    endStop (stage);
    stage.updateCoefficients();
    stage.beginCoefficientRamp();
    // Noise keeps running through the whole ramp, so the coefficients change while the state is
    // live.
    for (int n = 0; n < stage.getRampLength(); ++n)
        tick (noise (random));

    double peak = 0.0;
    constexpr int silence = 20 * 44100;
    for (int n = 0; n < silence; ++n)
    {
        const double y = tick (0.0);
        if (n >= silence - 4410)
            peak = std::max (peak, std::abs (y));
    }
    return peak;
}
} // namespace

// Resonance 0 shorts a capacitor: a ramp onto it must not leave a Nyquist
// tone ringing in the filter.
TEST (Mark1Stages, EndStopsLeaveNoRingingAfterARamp)
{
    // Gain stages and tone stacks: KnobStages.EndStopsOfEveryGainStageAndToneStack.
    EXPECT_LT (ringingAfterEndStop<Mark1PresenceResonanceStage> ([] (auto& stage) { setAllKnobs (stage, 0.6f); },
                                                                 [] (auto& stage) { stage.setResonance (0.0f); }),
               1e-9);
}
