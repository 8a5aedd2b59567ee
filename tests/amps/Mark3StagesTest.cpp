#include "amps/Mark3Stages.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using Complex = std::complex<double>;
using Prototype = std::function<void (std::vector<double>&, std::vector<double>&)>;
constexpr double pi = std::numbers::pi;

template <typename Stage> void prototypeOf (const Stage& stage, std::vector<double>& den, std::vector<double>& num)
{
    den.assign (Stage::order + 1, 0.0);
    num.assign (Stage::order + 1, 0.0);
    stage.computePrototype (den.data(), num.data());
}

template <typename Stage> void setAllKnobs (Stage& stage, float value)
{
    if constexpr (requires { stage.setGain (value); })
        stage.setGain (value);
    if constexpr (requires { stage.setMaster (value); })
    {
        stage.setLow (value);
        stage.setMid (value);
        stage.setHigh (value);
        stage.setMaster (value);
    }
    if constexpr (requires { stage.setPresence (value); })
    {
        stage.setPresence (value);
        stage.setResonance (value);
    }
}

template <typename Stage> Prototype prototypeAt (float value)
{
    return [value] (std::vector<double>& den, std::vector<double>& num)
    {
        Stage stage;
        setAllKnobs (stage, value);
        prototypeOf (stage, den, num);
    };
}

Complex polynomialAt (const std::vector<double>& c, Complex s)
{
    Complex sum = 0.0;
    for (size_t k = c.size(); k-- > 0;)
        sum = sum * s + c[k];
    return sum;
}

/** |H| in dB of a digital filter given as a1..aN and b0..bN at `hz`. */
double digitalGainDb (const std::vector<double>& a, const std::vector<double>& b, double hz, double rate)
{
    const Complex zInv = std::polar (1.0, -2.0 * pi * hz / rate);
    Complex num = 0.0, den = 1.0, power = 1.0;
    for (size_t k = 0; k < b.size(); ++k, power *= zInv)
    {
        num += b[k] * power;
        if (k > 0)
            den += a[k - 1] * power;
    }
    return 20.0 * std::log10 (std::abs (num / den));
}

/** The digital frequency whose bilinear pre-image is the analog `hz`. */
double warpedFrequency (double hz, double rate)
{
    return rate / pi * std::atan (pi * hz / rate);
}

double db (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** A network of resistors and capacitors driven by 1 V at node 1 (node 0 is
    ground), solved by nodal analysis at one complex frequency: an
    independent way to the transfer function the collected tables encode. */
struct Netlist
{
    struct Element
    {
        int a, b;
        double ohms, farads; // one of the two is 0
    };
    int nodes = 0;
    std::vector<Element> elements;

    void resistor (int a, int b, double ohms) { elements.push_back ({ a, b, ohms, 0.0 }); }
    void capacitor (int a, int b, double farads) { elements.push_back ({ a, b, 0.0, farads }); }

    Complex voltageAt (int node, Complex s) const
    {
        // Unknowns are nodes 2..nodes-1.
        const int n = nodes - 2;
        std::vector<std::vector<Complex>> m (static_cast<size_t> (n),
                                             std::vector<Complex> (static_cast<size_t> (n + 1)));
        auto at = [&m] (int row, int col) -> Complex&
        { return m[static_cast<size_t> (row - 2)][static_cast<size_t> (col)]; };
        for (const auto& e : elements)
        {
            const Complex y = e.farads != 0.0 ? s * e.farads : Complex (1.0 / e.ohms);
            for (auto [p, q] : { std::pair{ e.a, e.b }, std::pair{ e.b, e.a } })
            {
                if (p < 2)
                    continue;
                at (p, p - 2) += y;
                if (q == 1)
                    at (p, n) += y;
                else if (q >= 2)
                    at (p, q - 2) -= y;
            }
        }
        for (int col = 0; col < n; ++col)
        {
            int pivot = col;
            for (int row = col + 1; row < n; ++row)
                if (std::abs (m[static_cast<size_t> (row)][static_cast<size_t> (col)]) >
                    std::abs (m[static_cast<size_t> (pivot)][static_cast<size_t> (col)]))
                    pivot = row;
            std::swap (m[static_cast<size_t> (col)], m[static_cast<size_t> (pivot)]);
            for (int row = 0; row < n; ++row)
            {
                if (row == col)
                    continue;
                const Complex f = m[static_cast<size_t> (row)][static_cast<size_t> (col)] /
                                  m[static_cast<size_t> (col)][static_cast<size_t> (col)];
                for (int k = col; k <= n; ++k)
                    m[static_cast<size_t> (row)][static_cast<size_t> (k)] -=
                        f * m[static_cast<size_t> (col)][static_cast<size_t> (k)];
            }
        }
        const auto r = static_cast<size_t> (node - 2);
        return m[r][static_cast<size_t> (n)] / m[r][r];
    }
};

/** The tone stack with master: nodes in = 1, T, P, B, W, A, M, out; 250k
    high pot, 22n mid cap, 25k mid pot, 1M master into 10M. */
Netlist toneStackNetlist (double treble, double slope, double bass, double lowPot, double l, double m, double t,
                          double v)
{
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
    net.resistor (T, W, (1.0 - t) * 250e3);
    net.resistor (W, B, t * 250e3);
    net.resistor (B, A, l * lowPot);
    net.resistor (A, M, (1.0 - m) * 25e3);
    net.resistor (M, 0, m * 25e3);
    net.resistor (W, out, (1.0 - v) * 1e6);
    net.resistor (out, 0, v * 1e6);
    net.resistor (out, 0, 10e6);
    return net;
}

constexpr int toneStackOut = 8;

/** Drives noise through a stage, ramps it onto `endStop` while the noise goes
    on, then returns the amplitude of the Nyquist-rate tone in the second
    second of silence: the output demodulated by (-1)^n and averaged under a
    Hann window. An undamped pole at z = -1 holds that tone at full level;
    the slow tails of real poles, even sub-hertz ones, fall out of the
    windowed average. */
template <typename Stage, typename Start, typename EndStop> double ringingAfterEndStop (Start start, EndStop endStop)
{
    Stage stage;
    stage.setSampleRate (44100.0f);
    start (stage);
    stage.updateCoefficients();
    stage.beginCoefficientRamp();

    std::minstd_rand random (11);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    auto tick = [&stage] (double x)
    {
        stage.tickMono (&x);
        return x;
    };
    for (int n = 0; n < 4000; ++n)
        tick (noise (random));

    endStop (stage);
    stage.updateCoefficients();
    stage.beginCoefficientRamp();
    for (int n = 0; n < stage.getRampLength(); ++n)
        tick (noise (random));

    for (int n = 0; n < 44100; ++n)
        tick (0.0);
    constexpr int length = 44100;
    double sum = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const double window = std::pow (std::sin (pi * n / length), 2.0);
        sum += (n % 2 == 0 ? window : -window) * tick (0.0);
    }
    return std::abs (sum) / (0.5 * length);
}
} // namespace

namespace
{
/** A fixed stage's digital coefficients at `rate`: a1..aN and b0..bN. */
template <typename Stage> void digitalOf (Stage& stage, float rate, std::vector<double>& a, std::vector<double>& b)
{
    stage.setSampleRate (rate);
    stage.updateCoefficients();
    constexpr int N = Stage::order;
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
        c.prototype (den, num);
        ASSERT_EQ (den.size(), c.a.size());
        ASSERT_EQ (num.size(), c.b.size());
        for (size_t k = 0; k < den.size(); ++k)
        {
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
              const double rb = Mark3Ch1GainNetwork::gainFraction (knob) * 250e3, ra = 250e3 - rb;
              const double s1 = r1 * ra + r1 * rb + ra * rb, s0 = s1 + r1 * r2 + r2 * rb;
              const Complex den =
                  s0 + (ta * s1 + (tb + tc + td) * s0) * s + (ta * (tc + td) * s1 + tb * td * s0) * s * s;
              const Complex num = ta * r1 * rb * s + ta * (tc + td) * r1 * rb * s * s;
              return num / den;
          } },
        { "Ch2", prototypeOfGain (Mark3Ch2GainStage()),
          [] (float knob, Complex s)
          {
              const double g = Mark3Ch2GainNetwork::gainFraction (knob);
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
    for (const auto& c : cases)
        for (float knob : { 0.13f, 0.5f, 0.77f, 0.96f })
            for (double hz : { 5.0, 60.0, 700.0, 5000.0, 30000.0 })
            {
                std::vector<double> den, num;
                c.prototype (knob, den, num);
                const Complex s (0.0, 2.0 * pi * hz);
                const Complex expected = c.network (knob, s);
                const Complex got = polynomialAt (num, s) / polynomialAt (den, s);
                EXPECT_LT (std::abs (got - expected), 1e-9 * std::abs (expected))
                    << c.name << " at knob " << knob << ", " << hz << " Hz";
            }
}

// Every monomial of the tone-stack tables, checked through the response
// against nodal analysis of the component network at random knob settings.
TEST (Mark3Stages, ToneStackTablesMatchTheirNetworks)
{
    std::minstd_rand random (9);
    std::uniform_real_distribution<float> knob (0.05f, 0.95f);
    auto check = [&] (auto stage, double treble, double slope, double bass, double lowPot)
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
            const ToneTermValues terms (0.0, 1.0, t);
            double x[4], y[4], z[4];
            evaluateToneTable (Network::x, terms, x);
            evaluateToneTable (Network::y, terms, y);
            evaluateToneTable (Network::z, terms, z);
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
        EXPECT_EQ (den[3], 0.0);
        EXPECT_EQ (num[3], 0.0);
        EXPECT_GT (den[2], 0.0);
    };
    check (Mark3Ch1ToneStackMasterStage());
    check (Mark3Ch2ToneStackMasterStage());
    check (Mark3Ch3ToneStackMasterStage());
}

TEST (Mark3Stages, KnobEndStops)
{
    std::vector<double> den, num;
    auto gainSilentAtZero = [&] (auto stage)
    {
        stage.setGain (0.0f);
        prototypeOf (stage, den, num);
        for (double b : num)
            EXPECT_EQ (b, 0.0);
        EXPECT_GT (den[0], 0.0);
    };
    gainSilentAtZero (Mark3Ch1GainStage());
    gainSilentAtZero (Mark3Ch2GainStage());
    gainSilentAtZero (Mark3Ch3GainStage());
    Mark3Ch3GainStage ch3;
    ch3.setGain (1.0f);
    prototypeOf (ch3, den, num);
    EXPECT_EQ (den[2], 0.0); // the bridging 1 nF is shorted
    EXPECT_EQ (num[2], 0.0);

    auto masterEnds = [&] (auto stage)
    {
        using Network = typename decltype (stage)::NetworkType;
        setAllKnobs (stage, 0.3f);
        const ToneTermValues terms (Network::lowFraction (0.3f), widen (0.3f), widen (0.3f));
        double x[4], y[4], z[4];
        evaluateToneTable (Network::x, terms, x);
        evaluateToneTable (Network::y, terms, y);
        evaluateToneTable (Network::z, terms, z);
        stage.setMaster (0.0f);
        prototypeOf (stage, den, num);
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ (num[k], 0.0);
            EXPECT_EQ (den[k], 10.0 * x[k]);
        }
        stage.setMaster (1.0f);
        prototypeOf (stage, den, num);
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ (den[k], 11.0 * x[k] - y[k]);
            EXPECT_EQ (num[k], k == 0 ? 0.0 : z[k]);
        }
    };
    masterEnds (Mark3Ch1ToneStackMasterStage());
    masterEnds (Mark3Ch2ToneStackMasterStage());
    masterEnds (Mark3Ch3ToneStackMasterStage());

    Mark3PresenceResonanceStage presence;
    for (float p : { 0.0f, 0.5f, 1.0f })
    {
        presence.setPresence (p);
        presence.setResonance (0.0f);
        prototypeOf (presence, den, num);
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

    stage.updateCoefficients();
    stage.beginCoefficientRamp();
    double x = 0.25;
    AllocationGuard guard;
    for (int n = 0; n < stage.getRampLength(); ++n)
        stage.tickMono (&x);
    EXPECT_EQ (guard.count(), 0u);
    std::vector<double> second;
    for (int k = 1; k <= 3; ++k)
        second.push_back (stage.getCurrentA (k));
    for (int k = 0; k <= 3; ++k)
        second.push_back (stage.getCurrentB (k));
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
    auto of = [] (auto stage)
    {
        return [stage] (double hz, float rate) mutable
        {
            std::vector<double> a, b;
            digitalOf (stage, rate, a, b);
            return digitalGainDb (a, b, warpedFrequency (hz, rate), rate);
        };
    };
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
            double num = 0.0, den = 1.0;
            for (double v : b)
                num += v;
            for (double v : a)
                den += v;
            EXPECT_NEAR (num / den, c.dcGain, 1e-4) << c.name << " at " << rate;
        }
}

// ---------------------------------------------------------------------------
// End stops
// ---------------------------------------------------------------------------

// A pot moved onto an end stop must leave no Nyquist tone ringing: gain 0
// (all three channels, channel 3 also at 1, where its bridging capacitor is
// shorted), low 0 with mid 1, resonance 0.
TEST (Mark3Stages, EndStopsLeaveNoRingingAfterARamp)
{
    auto gainTo = [] (float value) { return [value] (auto& stage) { stage.setGain (value); }; };
    auto allTo = [] (float value) { return [value] (auto& stage) { setAllKnobs (stage, value); }; };
    auto lowZeroMidOne = [] (auto& stage)
    {
        stage.setLow (0.0f);
        stage.setMid (1.0f);
        stage.setMaster (1.0f);
    };
    auto resonanceZero = [] (auto& stage) { stage.setResonance (0.0f); };

    struct Case
    {
        const char* name;
        std::function<double()> ringing;
    };
    const Case cases[] = {
        { "Ch1Gain to 0", [&] { return ringingAfterEndStop<Mark3Ch1GainStage> (gainTo (0.6f), gainTo (0.0f)); } },
        { "Ch2Gain to 0", [&] { return ringingAfterEndStop<Mark3Ch2GainStage> (gainTo (0.6f), gainTo (0.0f)); } },
        { "Ch3Gain to 0", [&] { return ringingAfterEndStop<Mark3Ch3GainStage> (gainTo (0.6f), gainTo (0.0f)); } },
        { "Ch3Gain to 1", [&] { return ringingAfterEndStop<Mark3Ch3GainStage> (gainTo (0.6f), gainTo (1.0f)); } },
        { "Ch1ToneStack",
          [&] { return ringingAfterEndStop<Mark3Ch1ToneStackMasterStage> (allTo (0.6f), lowZeroMidOne); } },
        { "Ch2ToneStack",
          [&] { return ringingAfterEndStop<Mark3Ch2ToneStackMasterStage> (allTo (0.6f), lowZeroMidOne); } },
        { "Ch3ToneStack",
          [&] { return ringingAfterEndStop<Mark3Ch3ToneStackMasterStage> (allTo (0.6f), lowZeroMidOne); } },
        { "Presence", [&] { return ringingAfterEndStop<Mark3PresenceResonanceStage> (allTo (0.6f), resonanceZero); } },
    };
    for (const auto& c : cases)
        EXPECT_LT (c.ringing(), 1e-9) << c.name;
}
