/*
 * Checks the Mark3 circuit stages against values and networks worked out separately. The pot-law
 * tests pin the knob-to-fraction mappings, and the prototype tests compare each stage's analog
 * coefficients with hand-checked numbers at half travel. They also compare them with an
 * independent nodal solve of the component netlist at other knob positions. The end-stop tests
 * cover order reduction, ringing left after a ramp, and allocation-free, exact repeated updates.
 * The response tests turn fixed stages into digital filters at 44.1 kHz and 8× that rate, then
 * check gains, −3 dB corners and DC gain.
 */
#include "amps/Mark3Stages.h"
#include "StageTesting.h"

namespace
{
using namespace StageTesting;

/** The tone stack with master: nodes in = 1, T, P, B, W, A, M, out; 250k
    high pot, 22n mid cap, 25k mid pot, 1M master into 10M. */
Netlist toneStackNetlist (double treble, double slope, double bass, double lowPot, double l, double m, double t,
                          double v)
{
    // Node numbers start at 1 so that ground stays 0. Here count is 9, which makes the solver's
    // unknowns nodes 2..8, and out is 8, which must agree with toneStackOut below.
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
    net.capacitor (in, T, treble);
    net.resistor (in, P, slope);
    net.capacitor (P, B, bass);
    net.capacitor (P, M, 22e-9);
    // The 250k high pot is a divider with wiper W: the T–W leg takes (1 − t) of the track and W–B
    // takes t, so t = 0.5 gives 125k on each side.
    net.resistor (T, W, (1.0 - t) * 250e3);
    net.resistor (W, B, t * 250e3);
    // The low pot is wired as a rheostat whose full value lowPot differs per channel (250k or 1M
    // in the checks below), scaled by the already-mapped fraction l.
    net.resistor (B, A, l * lowPot);
    // The 25k mid pot splits at M, which also takes the 22n mid capacitor from P: A–M gets (1 − m)
    // and M–ground gets m.
    net.resistor (A, M, (1.0 - m) * 25e3);
    net.resistor (M, 0, m * 25e3);
    // The 1M master is a divider to ground from the high-pot wiper, and out also carries the fixed
    // 10M load in parallel with its lower leg.
    net.resistor (W, out, (1.0 - v) * 1e6);
    net.resistor (out, 0, v * 1e6);
    net.resistor (out, 0, 10e6);
    return net;
}

// Must equal the enum's out, which is 8, because voltageAt reads the solved voltage of this node.
constexpr int toneStackOut = 8;
} // namespace

namespace
{
/** A fixed stage's digital coefficients at `rate`: a1..aN and b0..bN. */
template <typename Stage> void digitalOf (Stage& stage, float rate, std::vector<double>& a, std::vector<double>& b)
{
    // The rate must be set and the coefficients updated before getA or getB is read, otherwise the
    // getters would report whatever the stage held before.
    stage.setSampleRate (rate);
    stage.updateCoefficients();
    constexpr int N = Stage::order;
    // a0 is left out because the digital denominator is normalised to a0 = 1; digitalGainDb and
    // the DC check below both add that 1 back themselves.
    a.assign (N, 0.0);
    b.assign (N + 1, 0.0);
    for (int k = 1; k <= N; ++k)
        a[static_cast<size_t> (k - 1)] = stage.getA (k);
    for (int k = 0; k <= N; ++k)
        b[static_cast<size_t> (k)] = stage.getB (k);
}
} // namespace

// ---------------------------------------------------------------------------
// Pot laws
// ---------------------------------------------------------------------------

TEST (Mark3Stages, PotLawsAtHalfTravel)
{
    EXPECT_NEAR (Mark3Ch3GainNetwork::gainFraction (0.5f), 0.05, 1e-7);               // (19 - 1) / 360
    EXPECT_NEAR (Mark3PresenceResonanceNetwork::resonanceFraction (0.5f), 0.1, 1e-7); // (9 - 1) / 80
    EXPECT_NEAR (presenceFraction (0.5f), 0.1, 1e-7);
    // The end stops must map exactly, with no rounding, so EXPECT_EQ compares floats bit for bit
    // at 0 and 1.
    for (float knob : { 0.0f, 1.0f })
    {
        EXPECT_EQ (Mark3Ch1GainNetwork::gainFraction (knob), knob);
        EXPECT_EQ (Mark3Ch1ToneStackNetwork::lowFraction (knob), knob);
        EXPECT_EQ (Mark3Ch1ToneStackNetwork::masterFraction (knob), knob);
        EXPECT_EQ (Mark3Ch2ToneStackNetwork::masterFraction (knob), knob);
        EXPECT_EQ (Mark3Ch3ToneStackNetwork::masterFraction (knob), knob);
        EXPECT_EQ (Mark3PresenceResonanceNetwork::resonanceFraction (knob), knob);
    }
}

// ---------------------------------------------------------------------------
// Prototypes
// ---------------------------------------------------------------------------

// Every knob at 0.5, as handed over (not normalised): a0..aN, then b0..bN.
TEST (Mark3Stages, CheckValuesAtHalfTravel)
{
    struct Case
    {
        const char* name;
        Prototype prototype;
        std::vector<double> a, b;
    };
    // Every numerator row has b0 = 0, so none of these prototypes passes DC. Because the tolerance
    // below is relative, those zero entries have to come out as exactly 0.
    const Case cases[] = {
        { "Ch1Gain",
          prototypeAt<Mark3Ch1GainStage> (0.5f),
          { 1.4534e11, 2.59584e8, 12916.1 },
          { 0.0, 4.47307e6, 541.241 } },
        { "Ch2Gain", prototypeAt<Mark3Ch2GainStage> (0.5f), { 1.075e6, 648.593 }, { 0.0, 131.245 } },
        // a1 = 1.47e9 (1 + g) - 2.47e9 g^2 at g = 0.05 is 1.537325e9.
        { "Ch3Gain",
          prototypeAt<Mark3Ch3GainStage> (0.5f),
          { 2.0975e12, 1.53733e9, 22325.0 },
          { 0.0, 2.35e7, 22325.0 } },
        { "Ch1ToneStack",
          prototypeAt<Mark3Ch1ToneStackMasterStage> (0.5f),
          { 1.1915e13, 2.20056e11, 1.55888e8, 8642.53 },
          { 0.0, 2.25031e9, 807476.0, 158.944 } },
        { "Ch2ToneStack",
          prototypeAt<Mark3Ch2ToneStackMasterStage> (0.5f),
          { 1.19065e13, 1.43653e11, 9.18792e7, 8544.31 },
          { 0.0, 1.76612e9, 708668.0, 132.411 } },
        { "Ch3ToneStack",
          prototypeAt<Mark3Ch3ToneStackMasterStage> (0.5f),
          { 1.20294e13, 4.84073e10, 2.63866e7, 2346.72 },
          { 0.0, 5.0475e8, 201696.0, 34.0776 } },
        { "PresenceResonance",
          prototypeAt<Mark3PresenceResonanceStage> (0.5f),
          { 14700.0, 459884.0, 350.812, 0.0499139 },
          { 0.0, 10340.0, 8.43744, 0.000956243 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<double> den, num;
        // Each call builds a fresh stage with every knob set to 0.5 through prototypeAt, so the
        // cases share no state.
        c.prototype (den, num);
        // A failed ASSERT ends the whole test, which keeps the loop from indexing past either
        // vector.
        ASSERT_EQ (den.size(), c.a.size());
        ASSERT_EQ (num.size(), c.b.size());
        for (size_t k = 0; k < den.size(); ++k)
        {
            // The tolerance is 1e-5 of the expected value, which allows the five or six
            // significant figures written in the table.
            EXPECT_NEAR (den[k], c.a[k], 1e-5 * c.a[k]) << "a" << k;
            EXPECT_NEAR (num[k], c.b[k], 1e-5 * c.b[k]) << "b" << k;
        }
    }
}

// The gain stages' collected polynomials against their component networks,
// through the response at knob positions the half-travel check does not see.
TEST (Mark3Stages, GainPolynomialsMatchTheirNetworks)
{
    struct Case
    {
        const char* name;
        std::function<void (float, std::vector<double>&, std::vector<double>&)> prototype;
        std::function<Complex (float, Complex)> network;
    };
    // The stage is copied into a mutable lambda, so each call moves the captured copy's gain and
    // then collects that copy's prototype.
    auto prototypeOfGain = [] (auto stage)
    {
        return [stage] (float knob, std::vector<double>& den, std::vector<double>& num) mutable
        {
            stage.setGain (knob);
            prototypeOf (stage, den, num);
        };
    };
    const Case cases[] = {
        { "Ch1", prototypeOfGain (Mark3Ch1GainStage()),
          [] (float knob, Complex s)
          {
              // Time-constant form: R1 = 470k, R2 = 27k, 250k pot.
              constexpr double r1 = 470e3, r2 = 27e3, ta = 1.269e-4, tb = 1.551e-3, tc = 7.26e-5, td = 4.84e-5;
              // rb is the lower leg of the 250k pot and ra the upper one, so the two always sum to
              // the full track.
              const double rb = Mark3Ch1GainNetwork::gainFraction (knob) * 250e3, ra = 250e3 - rb;
              const double s1 = r1 * ra + r1 * rb + ra * rb, s0 = s1 + r1 * r2 + r2 * rb;
              const Complex den =
                  s0 + (ta * s1 + (tb + tc + td) * s0) * s + (ta * (tc + td) * s1 + tb * td * s0) * s * s;
              // The numerator has no s^0 term and carries rb as a factor. The response is
              // therefore zero at DC and also whenever the gain fraction maps to 0.
              const Complex num = ta * r1 * rb * s + ta * (tc + td) * r1 * rb * s * s;
              return num / den;
          } },
        { "Ch2", prototypeOfGain (Mark3Ch2GainStage()),
          [] (float knob, Complex s)
          {
              const double g = Mark3Ch2GainNetwork::gainFraction (knob);
              // Here nodes = 5 leaves three unknowns, nodes 2..4, with the 1 V drive fixed at node
              // 1.
              Netlist net; // in = 1, P = 2, T = 3, out = 4
              net.nodes = 5;
              net.capacitor (1, 2, 1.75e-9);
              net.resistor (2, 3, 100e3);
              net.resistor (3, 4, (1.0 - g) * 250e3);
              net.resistor (4, 0, g * 250e3);
              net.resistor (4, 0, 1e6);
              return net.voltageAt (4, s);
          } },
        { "Ch3", prototypeOfGain (Mark3Ch3GainStage()),
          [] (float knob, Complex s)
          {
              const double g = Mark3Ch3GainNetwork::gainFraction (knob);
              // The 1n capacitor across the upper leg of the pot bypasses it at high frequencies,
              // so the treble passes the divider with less loss than the bass.
              Netlist net; // in = 1, T = 2, out = 3
              net.nodes = 4;
              net.capacitor (1, 2, 470e-12);
              net.resistor (2, 0, 1e6);
              net.resistor (2, 3, (1.0 - g) * 1e6);
              net.capacitor (2, 3, 1e-9);
              net.resistor (3, 0, g * 1e6);
              net.resistor (3, 0, 1e6);
              return net.voltageAt (3, s);
          } },
    };
    // That makes 3 stages × 4 knob positions × 5 frequencies = 60 comparisons, each against a 1e-9
    // relative bound.
    for (const auto& c : cases)
        for (float knob : { 0.13f, 0.5f, 0.77f, 0.96f })
            for (double hz : { 5.0, 60.0, 700.0, 5000.0, 30000.0 })
            {
                std::vector<double> den, num;
                c.prototype (knob, den, num);
                // This evaluates the analog response on the imaginary axis, s = j·2π·hz.
                const Complex s (0.0, 2.0 * pi * hz);
                const Complex expected = c.network (knob, s);
                // polynomialAt runs Horner's rule from the last coefficient, so both vectors hold
                // ascending powers of s.
                const Complex got = polynomialAt (num, s) / polynomialAt (den, s);
                EXPECT_LT (std::abs (got - expected), 1e-9 * std::abs (expected))
                    << c.name << " at knob " << knob << ", " << hz << " Hz";
            }
}

// Every monomial of the tone-stack tables, checked through the response
// against nodal analysis of the component network at random knob settings.
TEST (Mark3Stages, ToneStackTablesMatchTheirNetworks)
{
    // The fixed seed makes the 24 random knob settings the same on every run.
    std::minstd_rand random (9);
    std::uniform_real_distribution<float> knob (0.05f, 0.95f);
    auto check = [&] (auto stage, double treble, double slope, double bass, double lowPot)
    {
        using Network = typename decltype (stage)::NetworkType;
        // Each stage gets 6 trials × 6 frequencies. All four knobs are redrawn in every trial, so
        // the pots are tested together rather than one at a time.
        for (int trial = 0; trial < 6; ++trial)
        {
            stage.setLow (knob (random));
            stage.setMid (knob (random));
            stage.setHigh (knob (random));
            stage.setMaster (knob (random));
            std::vector<double> den, num;
            prototypeOf (stage, den, num);
            // The netlist is fed the same fractions the stage derives from its own getters. The
            // comparison therefore tests the collected tables, not the pot laws.
            const Netlist net = toneStackNetlist (treble, slope, bass, lowPot, Network::lowFraction (stage.getLow()),
                                                  widen (stage.getMid()), widen (stage.getHigh()),
                                                  Network::masterFraction (stage.getMaster()));
            for (double hz : { 10.0, 80.0, 400.0, 1500.0, 6000.0, 20000.0 })
            {
                const Complex s (0.0, 2.0 * pi * hz);
                const Complex expected = net.voltageAt (toneStackOut, s);
                const Complex got = polynomialAt (num, s) / polynomialAt (den, s);
                EXPECT_LT (std::abs (got - expected), 1e-9 * std::abs (expected))
                    << "trial " << trial << " at " << hz << " Hz";
            }
        }
    };
    // The three channels differ only in treble capacitor, slope resistor, bass capacitor and
    // low-pot value. Ch3 alone uses a 22n bass capacitor and a 1M low pot.
    check (Mark3Ch1ToneStackMasterStage(), 250e-12, 100e3, 100e-9, 250e3);
    check (Mark3Ch2ToneStackMasterStage(), 470e-12, 47e3, 100e-9, 250e3);
    check (Mark3Ch3ToneStackMasterStage(), 470e-12, 47e3, 22e-9, 1e6);
}

// With low at 0 and mid at 1 the bass and mid capacitors sit in parallel: the
// raw s^3 columns must cancel (a check on the last column of every table),
// and the stage hands over the exact order-2 network.
TEST (Mark3Stages, ToneStackThirdOrderCancelsAtLowZeroMidOne)
{
    auto check = [] (auto stage)
    {
        using Network = typename decltype (stage)::NetworkType;
        for (double t : { 0.0, 0.3, 1.0 })
        {
            // Low and mid are fixed at the end stops this test names, and the high-pot fraction
            // sweeps across 0, 0.3 and 1.
            const ToneTermValues terms (0.0, 1.0, t);
            double x[4], y[4], z[4];
            evaluateToneTable (Network::x, terms, x);
            evaluateToneTable (Network::y, terms, y);
            evaluateToneTable (Network::z, terms, z);
            // The s^3 column is judged relative to the s^2 column, so this measures cancellation
            // to 1e-12 rather than an absolute size.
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
        // The stage must hand over exact zeros here, not rounding residue, and den[2] > 0 confirms
        // the order-2 network that remains.
        EXPECT_EQ (den[3], 0.0);
        EXPECT_EQ (num[3], 0.0);
        EXPECT_GT (den[2], 0.0);
    };
    check (Mark3Ch1ToneStackMasterStage());
    check (Mark3Ch2ToneStackMasterStage());
    check (Mark3Ch3ToneStackMasterStage());
}

// Resonance 0 shorts a capacitor whatever the presence: order 2, with the
// feedback's fixed terms unchanged.
TEST (Mark3Stages, PresenceEndStops)
{
    std::vector<double> den, num;
    Mark3PresenceResonanceStage presence;
    for (float p : { 0.0f, 0.5f, 1.0f })
    {
        presence.setPresence (p);
        presence.setResonance (0.0f);
        prototypeOf (presence, den, num);
        // These values match the half-travel case in CheckValuesAtHalfTravel. The fixed feedback
        // terms therefore do not depend on either knob.
        EXPECT_EQ (den[0], 14700.0);
        EXPECT_EQ (num[1], 10340.0);
        EXPECT_EQ (den[3], 0.0);
        EXPECT_EQ (num[3], 0.0);
    }
}

// Unchanged knobs hand over the same coefficients: a second update ramps
// from a set onto the identical set.
TEST (Mark3Stages, RepeatedUpdatesAreIdentical)
{
    Mark3Ch2ToneStackMasterStage stage;
    setAllKnobs (stage, 0.45f);
    stage.setSampleRate (96000.0f);
    stage.updateCoefficients();
    std::vector<double> first;
    for (int k = 1; k <= 3; ++k)
        first.push_back (stage.getCurrentA (k));
    for (int k = 0; k <= 3; ++k)
        first.push_back (stage.getCurrentB (k));

    // The second update uses the same knobs, so the ramp that follows runs from one coefficient
    // set onto an identical one.
    stage.updateCoefficients();
    stage.beginCoefficientRamp();
    // tickMono works in place, so after the first sample x carries the previous output back in as
    // the next input.
    double x = 0.25;
    // Creating the guard after the setup means it counts only allocations made while ticking
    // through the ramp, and that count must be zero.
    AllocationGuard guard;
    for (int n = 0; n < stage.getRampLength(); ++n)
        stage.tickMono (&x);
    EXPECT_EQ (guard.count(), 0u);
    std::vector<double> second;
    for (int k = 1; k <= 3; ++k)
        second.push_back (stage.getCurrentA (k));
    for (int k = 0; k <= 3; ++k)
        second.push_back (stage.getCurrentB (k));
    // The vectors are compared exactly, so stepping through the ramp must not let the coefficients
    // drift even by rounding.
    EXPECT_EQ (first, second);
}

// ---------------------------------------------------------------------------
// Responses
// ---------------------------------------------------------------------------

// Gains and corners of the fixed networks, at the host rate and at 8x.
TEST (Mark3Stages, FixedNetworkResponses)
{
    struct Case
    {
        const char* name;
        std::function<double (double hz, float rate)> gainDb;
        double hz, expectedDb;
    };
    // The copy captured in the lambda is re-rated and updated on each call, so one case can be
    // checked at both rates.
    auto of = [] (auto stage)
    {
        return [stage] (double hz, float rate) mutable
        {
            std::vector<double> a, b;
            digitalOf (stage, rate, a, b);
            // warpedFrequency gives the digital frequency that the bilinear transform maps to the
            // analog hz. At 44.1 kHz, 5000 Hz becomes 44100/π·atan(π·5000/44100) ≈ 4806 Hz, so the
            // analog gain is expected at both rates.
            return digitalGainDb (a, b, warpedFrequency (hz, rate), rate);
        };
    };
    // This is 20·log10(1/√2), the half-power point, added to each passband gain to give the
    // expected gain at the corner.
    const double corner = -3.0103;
    const Case cases[] = {
        { "Ch1PostTube2 pass band", of (Mark3Ch1PostTube2Stage()), 5000.0, db (0.02372) },
        { "Ch1PostTube2 corner", of (Mark3Ch1PostTube2Stage()), 39.84, db (0.02372) + corner },
        { "Ch12PostTube3 corner", of (Mark3Ch12PostTube3Stage()), 84.61, db (0.3158) + corner },
        { "Ch12PostTube4 top", of (Mark3Ch12PostTube4Stage()), 1.0e4, db (0.2586) },
        { "Ch2PostTube2 corner", of (Mark3Ch2PostTube2Stage()), 76.15, db (0.3158) + corner },
        { "Ch2PreToneStack top", of (Mark3Ch2PreToneStackStage()), 1.0e7, db (0.5) },
        { "Ch3PreGain top", of (Mark3Ch3PreGainStage()), 1.0e7, db (0.2361) },
        { "Ch3PostTube2 corner", of (Mark3Ch3PostTube2Stage()), 123.9, db (0.3735) + corner },
        { "Ch3PostTube4 corner", of (Mark3Ch3PostTube4Stage()), 6.291, db (0.1304) + corner },
        { "Ch3PostTube5 corner", of (Mark3Ch3PostTube5Stage()), 3.617, db (0.5) + corner },
        { "Ch3PostTube6 top", of (Mark3Ch3PostTube6Stage()), 1.0e4, db (0.2528) },
        { "Ch3PreToneStack top", of (Mark3Ch3PreToneStackStage()), 1.0e7, db (0.4342) },
    };
    // The 12 cases are each checked at 44.1 kHz and at 352.8 kHz (8×), within 0.01 dB.
    for (const auto& c : cases)
        for (float rate : { 44100.0f, 352800.0f })
            EXPECT_NEAR (c.gainDb (c.hz, rate), c.expectedDb, 0.01) << c.name << " at " << rate;
}

// The networks that carry DC pass exactly b0/a0 of it, at every rate.
TEST (Mark3Stages, ShelvesPassDc)
{
    struct Case
    {
        const char* name;
        std::function<void (float, std::vector<double>&, std::vector<double>&)> digital;
        double dcGain;
    };
    auto of = [] (auto stage)
    {
        return [stage] (float rate, std::vector<double>& a, std::vector<double>& b) mutable
        { digitalOf (stage, rate, a, b); };
    };
    const Case cases[] = {
        { "Ch12PostTube4", of (Mark3Ch12PostTube4Stage()), 0.5743 },
        { "Ch2PreToneStack", of (Mark3Ch2PreToneStackStage()), 1.0 },
        { "Ch3PreGain", of (Mark3Ch3PreGainStage()), 0.99917 },
        { "Ch3PostTube6", of (Mark3Ch3PostTube6Stage()), 0.4767 },
        { "Ch3PreToneStack", of (Mark3Ch3PreToneStackStage()), 1.0 },
    };
    for (const auto& c : cases)
        for (float rate : { 44100.0f, 352800.0f })
        {
            std::vector<double> a, b;
            c.digital (rate, a, b);
            // At z = 1 every power of z⁻¹ is 1, so the DC gain is Σb / (1 + Σa). den starts at 1
            // for the normalised a0.
            double num = 0.0, den = 1.0;
            for (double v : b)
                num += v;
            for (double v : a)
                den += v;
            // The networks with an expected DC gain of 1.0 must pass DC unchanged at both rates,
            // to within 1e-4.
            EXPECT_NEAR (num / den, c.dcGain, 1e-4) << c.name << " at " << rate;
        }
}

// ---------------------------------------------------------------------------
// End stops
// ---------------------------------------------------------------------------

// Resonance 0 shorts a capacitor: a ramp onto it must leave no Nyquist tone
// ringing.
TEST (Mark3Stages, EndStopsLeaveNoRingingAfterARamp)
{
    // Gain stages and tone stacks: KnobStages.EndStopsOfEveryGainStageAndToneStack.
    EXPECT_LT (nyquistToneAfterEndStop<Mark3PresenceResonanceStage> ([] (auto& stage) { setAllKnobs (stage, 0.6f); },
                                                                     [] (auto& stage) { stage.setResonance (0.0f); }),
               1e-9);
}
