/*
 * Checks amplifier B's stage classes against independent derivations. Analog prototypes are
 * compared with stored coefficients at half travel, with closed component formulas for the gain
 * networks, and with nodal analysis of the tone-stack netlist built by toneStackNetlist. Further
 * tests cover the cancelling third-order columns, the master-law difference between channels 1 and
 * 2, the stages shared with amplifier A, digital gains and corners of the fixed networks, DC
 * passing without allocation, and ringing after an end-stop ramp.
 */
#include "amps/Mark2Stages.h"
#include "StageTesting.h"

namespace
{
using namespace StageTesting;

/** The tone stack with master: nodes in = 1, T, P, B, W, A, M, out. */
Netlist toneStackNetlist (double treble, double slope, double midPot, double r3, double r4, double r2, double l,
                          double m, double t, double v)
{
    // Node 0 is ground, so the named nodes run 1 to 8 and count (9) is the node total including
    // ground.
    enum
    {
        in = 1,
        T,
        P,
        B,
        W,
        A,
        M,
        out,
        count
    };
    Netlist net;
    net.nodes = count;
    // The treble capacitor from the input to the top of the treble pot.
    net.capacitor (in, T, treble);
    net.resistor (in, P, slope);
    // The two 22 nF capacitors share node P; with low at 0 and mid at 1 they end up in parallel,
    // which the third-order test relies on.
    net.capacitor (P, B, 22e-9);
    net.capacitor (P, M, 22e-9);
    // The 250 kΩ treble pot is split at wiper W by t; t = 0 puts the whole track between W and B.
    net.resistor (T, W, (1.0 - t) * 250e3);
    net.resistor (W, B, t * 250e3);
    // The low control acts as a variable resistor of l·1 MΩ between B and A.
    net.resistor (B, A, l * 1e6);
    // The mid pot is split at M by m: m = 1 shorts A to M and puts the whole track from M to
    // ground.
    net.resistor (A, M, (1.0 - m) * midPot);
    net.resistor (M, 0, m * midPot);
    // The 1 MΩ master pot divides from wiper W to the output, and r3 loads the output to ground.
    net.resistor (W, out, (1.0 - v) * 1e6);
    net.resistor (out, 0, v * 1e6);
    net.resistor (out, 0, r3);
    // A value of zero omits r4 and r2; channel 1's netlist passes zero for both and channel 3's
    // passes 1 MΩ and 47 kΩ.
    if (r4 > 0.0)
        net.resistor (W, 0, r4);
    if (r2 > 0.0)
        net.resistor (A, 0, r2);
    return net;
}

// Matches the out node of toneStackNetlist, where the tone-stack response is read.
constexpr int toneStackOut = 8;
} // namespace

// ---------------------------------------------------------------------------
// Prototypes
// ---------------------------------------------------------------------------

// Every knob at 0.5, normalised by the analog a0: a1..aN, then b0..bN.
TEST (Mark2Stages, CheckValuesAtHalfTravel)
{
    struct Case
    {
        const char* name;
        Prototype prototype;
        std::vector<double> a, b;
    };
    // Coefficients are divided by the analog a0, so a lists a1..aN and b lists b0..bN; b values of
    // 0.0 get zero tolerance and must come out exactly zero.
    const Case cases[] = {
        { "Ch1Gain",
          prototypeAt<Mark2Ch1GainStage> (0.5f),
          { 0.000423226, 3.39593e-8 },
          { 0.0237975, 0.000158989, 3.39593e-8 } },
        { "Ch2Gain",
          prototypeAt<Mark2Ch2GainStage> (0.5f),
          { 0.00805863, 2.63917e-6, 1.81864e-10 },
          { 0.0, 0.000142474, 8.54761e-7, 1.81864e-10 } },
        { "Ch3Gain",
          prototypeAt<Mark2Ch3GainStage> (0.5f),
          { 0.656578, 0.00378457, 1.63853e-7 },
          { 0.0, 0.0, 0.00033633, 1.63853e-7 } },
        { "Ch1ToneStack",
          prototypeAt<Mark2Ch1ToneStackMasterStage> (0.5f),
          { 0.00343726, 1.79421e-6, 1.80328e-10 },
          { 0.0, 6.70018e-6, 2.72004e-9, 4.3415e-13 } },
        { "Ch2ToneStack",
          prototypeAt<Mark2Ch2ToneStackMasterStage> (0.5f),
          { 0.00343726, 1.79421e-6, 1.80328e-10 },
          { 0.0, 5.21197e-6, 2.11588e-9, 3.37719e-13 } },
        { "Ch3ToneStack",
          prototypeAt<Mark2Ch3ToneStackMasterStage> (0.5f),
          { 0.00405698, 2.43071e-6, 2.15476e-10 },
          { 0.0, 8.87136e-6, 4.60022e-9, 7.77891e-13 } },
        { "PresenceResonance",
          prototypeAt<Mark2PresenceResonanceStage> (0.5f),
          { 2.04065, 0.00141983, 1.6603e-7 },
          { 0.0, 0.0703402, 3.32709e-5, 3.18078e-9 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<double> den, num;
        c.prototype (den, num);
        // a0 is normalised away, so the denominator has one more coefficient than a.
        ASSERT_EQ (den.size(), c.a.size() + 1);
        ASSERT_EQ (num.size(), c.b.size());
        for (size_t k = 1; k < den.size(); ++k)
            EXPECT_NEAR (den[k] / den[0], c.a[k - 1], 1e-5 * c.a[k - 1]) << "a" << k;
        for (size_t k = 0; k < num.size(); ++k)
            EXPECT_NEAR (num[k] / den[0], c.b[k], 1e-5 * c.b[k]) << "b" << k;
    }
}

// The collected gain polynomials against the component formulas they come
// from, at knob positions the half-travel check does not see.
TEST (Mark2Stages, GainPolynomialsMatchTheirComponents)
{
    constexpr double r1 = 470e3, c1 = 6.8e-9, c2 = 470e-12, c3 = 2.2e-9;
    constexpr double t1 = 0.47, t2 = 0.022, t3 = 0.001, r = 1e6;
    std::vector<double> den, num;
    auto expectClose = [] (const std::vector<double>& got, const std::vector<double>& expected, const char* what)
    {
        ASSERT_EQ (got.size(), expected.size());
        // The largest-magnitude expected coefficient scales an absolute floor, letting
        // exactly-zero coefficients pass within rounding while nonzero ones also get a 1e-9
        // relative allowance.
        const double scale = *std::max_element (expected.begin(), expected.end(),
                                                [] (double x, double y) { return std::abs (x) < std::abs (y); });
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR (got[k], expected[k], 1e-12 * std::abs (scale) + 1e-9 * std::abs (expected[k])) << what << k;
    };
    // Knob positions away from 0.5, so these formulas cover values the half-travel table does not.
    for (float knob : { 0.13f, 0.5f, 0.77f, 0.96f })
    {
        SCOPED_TRACE (knob);
        {
            Mark2Ch1GainStage stage;
            stage.setGain (knob);
            prototypeOf (stage, den, num);
            // pl is the lower part of the 1 MΩ gain pot from gainFraction, and pu the rest of the
            // track.
            const double pl = Mark2Ch1GainNetwork::gainFraction (knob) * 1e6, pu = 1e6 - pl;
            expectClose (num, { r1 * pl, r1 * c1 * pl * pu + r1 * r1 * c2 * pl, r1 * r1 * c1 * c2 * pl * pu }, "ch1 b");
            expectClose (den,
                         { pl * pu + 2.0 * r1 * (pl + pu), r1 * (2.0 * c1 + c2) * pl * pu + r1 * r1 * c2 * (pl + pu),
                           r1 * r1 * c1 * c2 * pl * pu },
                         "ch1 a");
        }
        {
            Mark2Ch2GainStage stage;
            stage.setGain (knob);
            prototypeOf (stage, den, num);
            const double pl = Mark2Ch2GainNetwork::gainFraction (knob) * 1e6, pu = 1e6 - pl;
            // A zero constant term puts a zero at DC: channel 2's gain stage blocks DC, unlike
            // channel 1's.
            expectClose (num,
                         { 0.0, r1 * c3 * pl, r1 * c1 * c3 * pl * pu + r1 * r1 * c2 * c3 * pl,
                           r1 * r1 * c1 * c2 * c3 * pl * pu },
                         "ch2 b");
            expectClose (den,
                         { pl + 2.0 * r1,
                           (c1 + c3) * pl * pu + r1 * (c2 + 2.0 * c3) * pl + 2.0 * r1 * (c1 + c3) * pu + r1 * r1 * c2,
                           r1 * (c1 * c2 + 2.0 * c1 * c3 + c2 * c3) * pl * pu + r1 * r1 * c2 * c3 * pl +
                               r1 * r1 * c2 * (c1 + c3) * pu,
                           r1 * r1 * c1 * c2 * c3 * pl * pu },
                         "ch2 a");
        }
        {
            Mark2Ch3GainStage stage;
            stage.setGain (knob);
            prototypeOf (stage, den, num);
            const double pl = Mark2Ch3GainNetwork::gainFraction (knob) * 1e6, pu = 1e6 - pl;
            // Channel 3's numerator has two zero low-order coefficients, so it blocks DC with a
            // double zero.
            expectClose (num, { 0.0, 0.0, t1 * t2 * pl * (pu + r), t1 * t2 * t3 * pl * pu }, "ch3 b");
            expectClose (den,
                         { pl * pu + r * pl + 2.0 * r * pu + r * r,
                           (2.0 * t1 + t2 + t3) * pl * pu + r * (2.0 * t1 + t2) * pl +
                               r * (3.0 * t1 + 2.0 * t2 + t3) * pu + r * r * (t1 + t2),
                           (t1 * t2 + 2.0 * t1 * t3 + t2 * t3) * pl * pu + r * t1 * t2 * pl +
                               r * (t1 * t2 + t1 * t3 + t2 * t3) * pu,
                           t1 * t2 * t3 * pl * pu },
                         "ch3 a");
        }
    }
}

// Every monomial of the tone-stack tables, checked through the response
// against nodal analysis of the component network at random knob settings.
TEST (Mark2Stages, ToneStackTablesMatchTheirNetworks)
{
    // A fixed seed makes the random knob settings the same on every run.
    std::minstd_rand random (5);
    // Knobs stay between 0.05 and 0.95, away from the end stops covered by the third-order test.
    std::uniform_real_distribution<float> knob (0.05f, 0.95f);
    auto check = [&] (auto stage, auto netlistFor)
    {
        using Network = typename decltype (stage)::NetworkType;
        for (int trial = 0; trial < 6; ++trial)
        {
            stage.setLow (knob (random));
            stage.setMid (knob (random));
            stage.setHigh (knob (random));
            stage.setMaster (knob (random));
            std::vector<double> den, num;
            prototypeOf (stage, den, num);
            // Low and master go through the network's own laws to pot fractions, matching the l
            // and v parameters of toneStackNetlist; mid and high go through widen.
            const Netlist net = netlistFor (Network::lowFraction (stage.getLow()), widen (stage.getMid()),
                                            widen (stage.getHigh()), Network::masterFraction (stage.getMaster()));
            for (double hz : { 10.0, 80.0, 400.0, 1500.0, 6000.0, 20000.0 })
            {
                const Complex s (0.0, 2.0 * pi * hz);
                const Complex expected = net.voltageAt (toneStackOut, s);
                // The stage's prototype evaluated at s = j·2π·hz must agree with the
                // nodal-analysis voltage at the output node to a relative 1e-9.
                const Complex got = polynomialAt (num, s) / polynomialAt (den, s);
                EXPECT_LT (std::abs (got - expected), 1e-9 * std::abs (expected))
                    << "trial " << trial << " at " << hz << " Hz";
            }
        }
    };
    // Channel 2's tone stack is not checked separately; a later test shows it differs from channel
    // 1's only in the master law.
    check (Mark2Ch1ToneStackMasterStage(), [] (double l, double m, double t, double v)
           { return toneStackNetlist (570e-12, 33e3, 25e3, 2.2e6, 0.0, 0.0, l, m, t, v); });
    check (Mark2Ch3ToneStackMasterStage(), [] (double l, double m, double t, double v)
           { return toneStackNetlist (470e-12, 47e3, 50e3, 2.2e6, 1e6, 47e3, l, m, t, v); });
}

// With low at 0 and mid at 1 the two 22 nF capacitors sit in parallel: the
// raw s^3 columns must cancel (a check on the last column of every table),
// and the stage hands over the exact order-2 network.
TEST (Mark2Stages, ToneStackThirdOrderCancelsAtLowZeroMidOne)
{
    auto check = [] (auto stage)
    {
        using Network = typename decltype (stage)::NetworkType;
        for (double t : { 0.0, 0.3, 1.0 })
        {
            // Low 0, mid 1 and treble t, the setting where the two 22 nF capacitors sit in
            // parallel.
            const ToneTermValues terms (0.0, 1.0, t);
            double x[4], y[4], z[4];
            evaluateToneTable (Network::x, terms, x);
            evaluateToneTable (Network::y, terms, y);
            evaluateToneTable (Network::z, terms, z);
            // The s^3 column of each table must vanish relative to the s^2 column; this assumes a
            // positive s^2 entry.
            EXPECT_LT (std::abs (x[3]), 1e-12 * x[2]) << t;
            EXPECT_LT (std::abs (y[3]), 1e-12 * y[2]) << t;
            EXPECT_LT (std::abs (z[3]), 1e-12 * z[2]) << t;
        }
        stage.setLow (0.0f);
        stage.setMid (1.0f);
        stage.setHigh (0.4f);
        stage.setMaster (0.8f);
        std::vector<double> den, num;
        prototypeOf (stage, den, num);
        // Exact zeros in the top coefficients, while den[2] stays positive so the stage hands over
        // a genuine second-order network.
        EXPECT_EQ (den[3], 0.0);
        EXPECT_EQ (num[3], 0.0);
        EXPECT_GT (den[2], 0.0);
    };
    check (Mark2Ch1ToneStackMasterStage());
    check (Mark2Ch3ToneStackMasterStage());
}

TEST (Mark2Stages, ChannelOneAndTwoToneStacksDifferOnlyInTheMasterLaw)
{
    Mark2Ch1ToneStackMasterStage one;
    Mark2Ch2ToneStackMasterStage two;
    std::vector<double> d1, n1, d2, n2;
    // At master 0 and 1 the two laws agree, so prototypes must be bit-identical.
    for (float master : { 0.0f, 1.0f })
    {
        setAllKnobs (one, 0.35f);
        setAllKnobs (two, 0.35f);
        one.setMaster (master);
        two.setMaster (master);
        prototypeOf (one, d1, n1);
        prototypeOf (two, d2, n2);
        EXPECT_EQ (d1, d2) << master;
        EXPECT_EQ (n1, n2) << master;
    }
    // At half travel channel 1's master is 1.286 times as loud.
    EXPECT_NEAR (Mark2Ch1ToneStackNetwork::masterFraction (0.5f), 0.00395, 5e-6);
    EXPECT_NEAR (Mark2Ch2ToneStackNetwork::masterFraction (0.5f), 0.00307, 5e-6);
    setAllKnobs (one, 0.5f);
    setAllKnobs (two, 0.5f);
    prototypeOf (one, d1, n1);
    prototypeOf (two, d2, n2);
    // Normalised denominators agree, so the master changes level only, not the filter's shape.
    for (size_t k = 1; k < 4; ++k)
        EXPECT_NEAR ((d1[k] / d1[0]) / (d2[k] / d2[0]), 1.0, 1e-5);
    for (size_t k = 1; k < 4; ++k)
        EXPECT_NEAR (n1[k] / n2[k], 1.286, 1e-3);
}

// B shares two circuits with A; the shared stages hand over A's arrays.
TEST (Mark2Stages, SharedCircuitsMatchAmplifierA)
{
    Mark2Ch3PostTube4Stage b;
    Mark1PostTube4Stage a;
    // Both stages are driven through the same base at 88200 Hz; a1, b0 and b1 must match exactly.
    for (auto* stage : { static_cast<SZBase1s*> (&a), static_cast<SZBase1s*> (&b) })
    {
        stage->setSampleRate (88200.0f);
        stage->updateCoefficients();
    }
    EXPECT_EQ (a.getA (1), b.getA (1));
    EXPECT_EQ (a.getB (0), b.getB (0));
    EXPECT_EQ (a.getB (1), b.getB (1));

    Mark2PresenceResonanceStage presenceB;
    Mark1PresenceResonanceStage presenceA;
    std::vector<double> dA, nA, dB, nB;
    // Six presence and resonance combinations, including both end stops, must give identical
    // prototypes.
    for (float presence : { 0.0f, 0.42f, 1.0f })
        for (float resonance : { 0.0f, 0.7f })
        {
            presenceA.setPresence (presence);
            presenceB.setPresence (presence);
            presenceA.setResonance (resonance);
            presenceB.setResonance (resonance);
            prototypeOf (presenceA, dA, nA);
            prototypeOf (presenceB, dB, nB);
            EXPECT_EQ (dA, dB);
            EXPECT_EQ (nA, nB);
        }
}

// ---------------------------------------------------------------------------
// Responses
// ---------------------------------------------------------------------------

// Gains and corners of the fixed networks, at the host rate and at 8x.
TEST (Mark2Stages, FixedNetworkResponses)
{
    struct Case
    {
        const char* name;
        std::function<double (double hz, float rate)> gainDb;
        double hz, expectedDb;
    };
    auto of = [] (auto stage)
    {
        // The lambda holds its own copy of the stage and is mutable, so setting rate and
        // coefficients leaves every case independent.
        return [stage] (double hz, float rate) mutable
        {
            stage.setSampleRate (rate);
            stage.updateCoefficients();
            constexpr int N = decltype (stage)::order;
            std::vector<double> a (N), b (N + 1);
            for (int k = 1; k <= N; ++k)
                a[static_cast<size_t> (k - 1)] = stage.getA (k);
            for (int k = 0; k <= N; ++k)
                b[static_cast<size_t> (k)] = stage.getB (k);
            // Evaluating at the warped frequency keeps the bilinear transform's compression of
            // high frequencies from moving the analog corner being checked.
            return digitalGainDb (a, b, warpedFrequency (hz, rate), rate);
        };
    };
    // The half-power point, 20·log10(1/√2).
    const double corner = -3.0103;
    const Case cases[] = {
        { "PreTube1 mid band", of (Mark2PreTube1Stage()), 300.0, db (0.9901) },
        { "PreTube1 low corner", of (Mark2PreTube1Stage()), 1.576, db (0.9901) + corner },
        { "Ch1PreGain top", of (Mark2Ch1PreGainStage()), 1.0e8, 0.0 },
        { "Ch1PostTube2 pass band", of (Mark2Ch1PostTube2Stage()), 2000.0, db (0.3188) },
        { "Ch1PostTube2 corner", of (Mark2Ch1PostTube2Stage()), 10.48, db (0.3188) + corner },
        { "Ch1PreToneStack 1 kHz", of (Mark2Ch1PreToneStackStage()), 1000.0, db (0.04651) },
        { "Ch1PreToneStack top", of (Mark2Ch1PreToneStackStage()), 1.0e8, db (0.0294) },
        { "Ch2PreToneStack 1 kHz", of (Mark2Ch2PreToneStackStage()), 1000.0, db (0.0635) },
        { "Ch2PreToneStack top", of (Mark2Ch2PreToneStackStage()), 1.0e8, db (0.03917) },
        { "Ch3PostTube2 pass band", of (Mark2Ch3PostTube2Stage()), 20000.0, db (0.6803) },
        { "Ch3PostTube2 corner", of (Mark2Ch3PostTube2Stage()), 108.3, db (0.6803) + corner },
        { "Ch3PostTube4 corner", of (Mark2Ch3PostTube4Stage()), 6.577, db (0.09091) + corner },
        { "Ch3PostTube5 pass band", of (Mark2Ch3PostTube5Stage()), 2000.0, db (0.03892) },
        { "Ch3PostTube5 corner", of (Mark2Ch3PostTube5Stage()), 6.953, db (0.03892) + corner },
        { "Ch3PreToneStack 1 kHz", of (Mark2Ch3PreToneStackStage()), 1000.0, db (0.04303) },
        { "Ch3PreToneStack top", of (Mark2Ch3PreToneStackStage()), 1.0e8, db (0.03962) },
        { "PreTube7 pass band", of (Mark2PreTube7Stage()), 2000.0, db (0.9785) },
        { "PostTube7 mid band", of (Mark2PostTube7Stage()), 100.0, db (0.3691) },
        { "PostTube7 top", of (Mark2PostTube7Stage()), 1.0e8, 0.0 },
    };
    // Each case is checked at the host rate and at 8× (352800 Hz) within 0.01 dB.
    for (const auto& c : cases)
        for (float rate : { 44100.0f, 352800.0f })
            EXPECT_NEAR (c.gainDb (c.hz, rate), c.expectedDb, 0.01) << c.name << " at " << rate;
}

// The gain stage that passes DC: a constant input settles on b0/a0.
TEST (Mark2Stages, ChannelOneGainPassesDc)
{
    Mark2Ch1GainStage stage;
    stage.setSampleRate (44100.0f);
    stage.setGain (0.5f);
    stage.updateCoefficients();
    double y = 0.0;
    // The guard counts allocations during the ticking loop, which must be zero.
    AllocationGuard guard;
    for (int n = 0; n < 44100; ++n)
    {
        // tickMono works in place, so the input is reset to 1.0 before each of the 44100 samples
        // (one second).
        y = 1.0;
        stage.tickMono (&y);
    }
    EXPECT_EQ (guard.count(), 0u);
    // After one second the output sits at b0/a0 from the half-travel table, 0.0237975.
    EXPECT_NEAR (y, 0.0237975, 1e-6); // float-rounded output
}

// ---------------------------------------------------------------------------
// End stops
// ---------------------------------------------------------------------------

// Resonance 0 shorts a capacitor: a ramp onto it must leave no Nyquist tone
// ringing.
TEST (Mark2Stages, EndStopsLeaveNoRingingAfterARamp)
{
    // Gain stages and tone stacks: KnobStages.EndStopsOfEveryGainStageAndToneStack.
    EXPECT_LT (nyquistToneAfterEndStop<Mark2PresenceResonanceStage> ([] (auto& stage) { setAllKnobs (stage, 0.6f); },
                                                                     [] (auto& stage) { stage.setResonance (0.0f); }),
               1e-9);
}
