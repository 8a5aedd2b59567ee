#pragma once

#include "amps/ChainFrame.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <numbers>
#include <random>
#include <span>
#include <vector>

// Tools for testing the amplifier channel chains on synthetic tables.
//
// With straight-line tables every chain is a linear system whose response
// follows from its members' own responses (one-pole corners, circuit stages,
// the transformer's small-signal step, the feedback loop with its one-sample
// delay). The tests compute that product independently of the chain and
// compare it with what the chain does to a sum of cosines.
namespace ChainTesting
{
using Complex = std::complex<double>;
inline constexpr double pi = std::numbers::pi;

inline constexpr int curvePoints = 2049;
inline constexpr int diodePoints = 8193;
inline constexpr int statePoints = 129;
inline constexpr float tableMin = -256.0f; // 0.25 per curve point, 0.0625 per diode point: every entry exact
inline constexpr float tableMax = 256.0f;

// ---------------------------------------------------------------------------
// Synthetic tables
// ---------------------------------------------------------------------------

/** A curve y = f(x) of `points` entries over xMin..xMax. */
template <typename F>
std::vector<float> makeCurve (F f, int points = curvePoints, double xMin = tableMin, double xMax = tableMax)
{
    std::vector<float> values (static_cast<size_t> (points));
    const double step = (xMax - xMin) / (points - 1);
    for (int i = 0; i < points; ++i)
        values[static_cast<size_t> (i)] = static_cast<float> (f (xMin + step * i));
    return values;
}

/** A straight tube curve (or diode curve, with diodePoints) of the given slope. */
inline std::vector<float> linearCurve (double slope, int points = curvePoints)
{
    return makeCurve ([slope] (double x) { return slope * x; }, points);
}

/** A 2-D tube table whose sample output is slope * x at every state and
    rate, with the state held at 0. */
struct Linear2DTable
{
    std::vector<float> grids1, weights1, means1, grids2, weights2, means2;

    explicit Linear2DTable (double slope)
        : grids1 (2 * curvePoints * statePoints, 0.0f), weights1 (16, 0.0f), means1 (8, 0.0f),
          grids2 (2 * curvePoints * statePoints, 0.0f), weights2 (16, 0.0f), means2 (8, 0.0f)
    {
        for (int ix = 0; ix < curvePoints; ++ix)
            for (int iy = 0; iy < statePoints; ++iy)
                grids1[static_cast<size_t> (iy + ix * statePoints)] =
                    static_cast<float> (slope * (tableMin + 0.25 * ix));
        for (int r = 0; r < 8; ++r)
            weights1[static_cast<size_t> (r)] = 1.0f;
    }
};

template <typename Chain> void handOver2D (Chain& chain, int position, const Linear2DTable& t)
{
    ASSERT_TRUE (chain.setTableRange (position, tableMin, tableMax, curvePoints, 0.0f, 1.0f, statePoints));
    ASSERT_TRUE (chain.setTables (position, t.grids1.data(), t.weights1.data(), t.means1.data(), t.grids2.data(),
                                  t.weights2.data(), t.means2.data()));
}

/** A curve over tableMin..tableMax (its length sets the point count). */
template <typename Chain> void handOverCurve (Chain& chain, int position, const std::vector<float>& curve)
{
    ASSERT_TRUE (chain.setTableRange (position, tableMin, tableMax, static_cast<int> (curve.size())));
    ASSERT_TRUE (chain.setTable (position, curve.data()));
}

// ---------------------------------------------------------------------------
// Independent responses
// ---------------------------------------------------------------------------

struct Knobs
{
    float gain = 0.7f, low = 0.3f, mid = 0.6f, high = 0.8f, master = 0.5f;
    float presence = 0.3f, resonance = 0.6f;
};

/** H(z) of b0..bN over 1 + a1..aN, at z^-1 = zi. */
template <typename GetA, typename GetB> Complex digitalResponse (int order, GetA a, GetB b, Complex zi)
{
    Complex num = 0.0, den = 1.0, power = 1.0;
    for (int k = 0; k <= order; ++k, power *= zi)
    {
        num += b (k) * power;
        if (k > 0)
            den += a (k) * power;
    }
    return num / den;
}

template <typename Stage> Complex fixedStageResponse (float rate, Complex zi)
{
    Stage stage;
    stage.setSampleRate (rate);
    stage.updateCoefficients();
    return digitalResponse (
        Stage::order, [&] (int k) { return stage.getA (k); }, [&] (int k) { return stage.getB (k); }, zi);
}

template <typename Stage, typename SetKnobs> Complex knobStageResponse (float rate, SetKnobs setKnobs, Complex zi)
{
    Stage stage;
    stage.setSampleRate (rate);
    setKnobs (stage);
    stage.updateCoefficients();
    return digitalResponse (
        Stage::order, [&] (int k) { return stage.getCurrentA (k); }, [&] (int k) { return stage.getCurrentB (k); }, zi);
}

template <typename Stage> Complex gainStageResponse (const Knobs& knobs, float rate, Complex zi)
{
    return knobStageResponse<Stage> (
        rate, [&] (auto& g) { g.setGain (knobs.gain); }, zi);
}

template <typename Stage> Complex toneStackResponse (const Knobs& knobs, float rate, Complex zi)
{
    return knobStageResponse<Stage> (
        rate,
        [&] (auto& t)
        {
            t.setLow (knobs.low);
            t.setMid (knobs.mid);
            t.setHigh (knobs.high);
            t.setMaster (knobs.master);
        },
        zi);
}

template <typename Stage> Complex presenceResonanceResponse (const Knobs& knobs, float rate, Complex zi)
{
    return knobStageResponse<Stage> (
        rate,
        [&] (auto& stage)
        {
            stage.setPresence (knobs.presence);
            stage.setResonance (knobs.resonance);
        },
        zi);
}

/** The exponential one-pole, (1 - p) / (1 - p z^-1) with p = exp(-2 pi fc / fs). */
inline Complex lowpass (float hz, float rate, Complex zi)
{
    const double p = std::exp (-2.0 * pi * static_cast<double> (hz) / static_cast<double> (rate));
    return (1.0 - p) / (1.0 - p * zi);
}

inline Complex highpass (float hz, float rate, Complex zi)
{
    return 1.0 - lowpass (hz, rate, zi);
}

/** The transformer's small-signal response, g (1 - z^-1) / (1 - p z^-1),
    read off its first two impulse-response samples. */
inline Complex transformerResponse (float hostRate, int exponent, double outputGain, Complex zi)
{
    TransformerSS transformer;
    transformer.setSampleRate (hostRate);
    transformer.setOversamplingExponent (exponent);
    transformer.setOutputGain (outputGain);
    transformer.updateCoefficients();
    constexpr double height = 1.0e-3;
    double y0 = height, y1 = 0.0;
    transformer.tickMono (&y0);
    transformer.tickMono (&y1);
    const double p = 1.0 + y1 / y0;
    return (y0 / height) * (1.0 - zi) / (1.0 - p * zi);
}

/** A push-pull pair on a straight curve: T(x + b) - T(-x + b) = 2 slope x. */
inline double pushPullGain (double curveSlope)
{
    return 2.0 * curveSlope;
}

/** A power amp's global feedback: the path ahead of the loop, the path
    inside it (from the subtraction to the transformer output), and the
    feedback path back to the subtraction, which the chain hears one
    oversampled sample late. */
inline Complex closedLoop (Complex beforeLoop, Complex insideLoop, Complex feedbackPath, Complex zi)
{
    return beforeLoop * insideLoop / (1.0 + zi * feedbackPath * insideLoop);
}

/** The oversampler's anti-aliasing filter at the oversampled rate. */
class AntiAliasingResponse : public OversamplingBase2
{
public:
    AntiAliasingResponse (float hostRate, int exponent)
    {
        setBaseSampleRate (hostRate);
        setOversamplingExponent (exponent);
        updateOversampledRate();
        updateOversampling();
    }

    Complex at (Complex zi) const
    {
        if (!filtering)
            return 1.0;
        return digitalResponse (
            order, [this] (int k) { return a[k]; }, [this] (int k) { return b[k]; }, zi);
    }
};

// ---------------------------------------------------------------------------
// Measurement
// ---------------------------------------------------------------------------

inline constexpr double testFrequencies[] = { 100.0, 1000.0, 6000.0 };

/** The chain's complex response at each test frequency: a sum of cosines of
    one amplitude in (the right channel gets its negative), settled for
    0.3 s, then correlated over 0.1 s (a whole number of periods of every
    test frequency). */
template <typename Chain> std::vector<Complex> measure (Chain& chain, float rate, double amplitude, bool stereo)
{
    const int settle = static_cast<int> (rate * 0.3f);
    const int window = static_cast<int> (rate / 10.0f);
    const int total = settle + window;
    std::vector<float> left (static_cast<size_t> (total)), right (static_cast<size_t> (total));
    for (int n = 0; n < total; ++n)
    {
        double x = 0.0;
        for (double f : testFrequencies)
            x += amplitude * std::cos (2.0 * pi * f / rate * n);
        left[static_cast<size_t> (n)] = static_cast<float> (x);
        right[static_cast<size_t> (n)] = static_cast<float> (-x);
    }

    constexpr int blockSize = 256;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        if (stereo)
            chain.processStereo (left.data() + start, right.data() + start, n);
        else
            chain.processMono (left.data() + start, n);
    }

    std::vector<Complex> response;
    for (double f : testFrequencies)
    {
        Complex sumLeft = 0.0, sumRight = 0.0;
        for (int n = settle; n < total; ++n)
        {
            const Complex phasor = std::polar (1.0, -2.0 * pi * f / rate * n);
            sumLeft += static_cast<double> (left[static_cast<size_t> (n)]) * phasor;
            sumRight += static_cast<double> (right[static_cast<size_t> (n)]) * phasor;
        }
        const Complex h = 2.0 * sumLeft / static_cast<double> (window) / amplitude;
        if (stereo)
        {
            const Complex hRight = -2.0 * sumRight / static_cast<double> (window) / amplitude;
            EXPECT_LT (std::abs (h - hRight), 1.0e-5 * std::abs (h)) << "left and right differ at " << f << " Hz";
        }
        response.push_back (h);
    }
    return response;
}

struct Setting
{
    float rate;
    int exponent;
};

template <typename Chain> constexpr bool isPreamp = requires (Chain& chain)
{
    chain.setGain (0.0f);
};

template <typename Chain> void setKnobs (Chain& chain, const Knobs& k)
{
    if constexpr (isPreamp<Chain>)
    {
        chain.setGain (k.gain);
        chain.setLow (k.low);
        chain.setMid (k.mid);
        chain.setHigh (k.high);
        chain.setMaster (k.master);
    }
    else
    {
        chain.setPresence (k.presence);
        chain.setResonance (k.resonance);
    }
}

/** Compares a measured response with the expected one at every test frequency. */
inline void expectResponsesMatch (const std::vector<Complex>& measured, const std::vector<Complex>& expected,
                                  double tolerance)
{
    for (size_t i = 0; i < measured.size(); ++i)
        EXPECT_LT (std::abs (measured[i] / expected[i] - 1.0), tolerance)
            << testFrequencies[i] << " Hz: measured " << 20.0 * std::log10 (std::abs (measured[i])) << " dB, expected "
            << 20.0 * std::log10 (std::abs (expected[i])) << " dB, phase error " << std::arg (measured[i] / expected[i])
            << " rad";
}

/** The reference at every test frequency, times the anti-aliasing filter
    on the way in and out. Reference: (knobs, host rate, k, oversampled
    rate, z^-1) -> H. */
template <typename Reference>
std::vector<Complex> expectedResponse (Reference& reference, const Knobs& knobs, const Setting& setting)
{
    const float fs = setting.rate * static_cast<float> (1 << setting.exponent);
    const AntiAliasingResponse antiAliasing (setting.rate, setting.exponent);
    std::vector<Complex> expected;
    for (double f : testFrequencies)
    {
        const Complex zi = std::polar (1.0, -2.0 * pi * f / fs);
        const Complex aa = antiAliasing.at (zi);
        expected.push_back (reference (knobs, setting.rate, setting.exponent, fs, zi) * aa * aa);
    }
    return expected;
}

/** Runs the chain at every setting (stereo, or mono at k = 2) and compares
    its response with the reference. handOver (chain) gives it its tables. */
template <typename Chain, typename HandOver, typename Reference>
void expectLinearResponse (HandOver handOver, Reference reference, double amplitude, std::span<const Setting> settings)
{
    const Knobs knobs;
    for (const auto& setting : settings)
    {
        SCOPED_TRACE (::testing::Message() << setting.rate << " Hz, k = " << setting.exponent);
        Chain chain;
        handOver (chain);
        chain.setSampleRate (setting.rate);
        chain.setOversamplingExponent (setting.exponent);
        setKnobs (chain, knobs);
        chain.activate();

        const bool stereo = setting.exponent != 2;
        const auto measured = measure (chain, setting.rate, amplitude, stereo);
        expectResponsesMatch (measured, expectedResponse (reference, knobs, setting), 1.0e-4);
    }
}

// ---------------------------------------------------------------------------
// Wiring
// ---------------------------------------------------------------------------

enum class Reads
{
    nothing,
    curve,
    table2D
};

/** What each position of a fresh chain takes through the table forwarders. */
template <typename Chain> std::vector<Reads> readerPositions()
{
    Chain chain;
    const float values[1] = {};
    std::vector<Reads> kinds;
    for (int position = 1; position <= Chain::numMembers; ++position)
    {
        const bool curve = chain.setTable (position, values);
        const bool table2D = chain.setTables (position, values, values, values, values, values, values);
        kinds.push_back (curve ? Reads::curve : (table2D ? Reads::table2D : Reads::nothing));
    }
    return kinds;
}

/** Reads::curve at the listed 1-based positions, Reads::table2D at the
    others listed, nothing elsewhere. */
inline std::vector<Reads> readersAt (int numMembers, std::initializer_list<int> table2D,
                                     std::initializer_list<int> curves)
{
    std::vector<Reads> kinds (static_cast<size_t> (numMembers), Reads::nothing);
    for (int p : table2D)
        kinds[static_cast<size_t> (p - 1)] = Reads::table2D;
    for (int p : curves)
        kinds[static_cast<size_t> (p - 1)] = Reads::curve;
    return kinds;
}

// ---------------------------------------------------------------------------
// Nonlinear power-amp checks, shared by the three amplifiers
// ---------------------------------------------------------------------------

inline std::vector<float> guitarLikeNoise (int n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::normal_distribution<float> value (0.0f, 3.0f);
    std::vector<float> out (static_cast<size_t> (n));
    for (auto& v : out)
        v = value (generator);
    return out;
}

/** Saturating tube-like curves for the nonlinear checks. */
struct CurvedTables
{
    std::vector<float> curve = makeCurve ([] (double x) { return -8.0 * std::tanh (x / 8.0); });

    /** Active around the power tubes' idle bias (-41 V in A and B, -52 V in C). */
    std::vector<float> pushPull = makeCurve ([] (double x) { return 100.0 - 100.0 * std::tanh ((x + 45.0) / 15.0); });
};

inline const CurvedTables& curvedTables()
{
    static const CurvedTables tables;
    return tables;
}

/** Gives a power amp curved tables (`tubes`: tube curves, `pushPulls`: the
    push-pull stages) and prepares it with knobs away from their defaults. */
template <typename Chain>
void prepareCurvedPowerAmp (Chain& chain, float rate, int exponent, std::initializer_list<int> tubes,
                            std::initializer_list<int> pushPulls)
{
    const auto& t = curvedTables();
    for (int position : tubes)
        handOverCurve (chain, position, t.curve);
    for (int position : pushPulls)
        handOverCurve (chain, position, t.pushPull);
    chain.setSampleRate (rate);
    chain.setOversamplingExponent (exponent);
    chain.setSag (0.4f);
    chain.setBias (0.3f);
    chain.setPresence (0.7f);
    chain.setResonance (0.2f);
    chain.activate();
}

/** The three power amps of one amplifier, from equal states, give
    bit-identical blocks, without allocating; and each block sample is the
    settle pass's double result rounded to float and scaled.
    prepare (chain, rate, exponent) gives a chain its tables and knobs. */
template <typename First, typename Second, typename Third, typename Prepare>
void expectIdenticalPowerAmpsWithScaledSettleOutput (Prepare prepare, float outputScale)
{
    First first;
    Second second;
    Third third;
    Third settled;
    prepare (first, 48000.0f, 1);
    prepare (second, 48000.0f, 1);
    prepare (third, 48000.0f, 1);
    prepare (settled, 48000.0f, 1);

    constexpr int n = 600;
    const auto inLeft = guitarLikeNoise (n, 1);
    const auto inRight = guitarLikeNoise (n, 2);
    auto l1 = inLeft, r1 = inRight, l2 = inLeft, r2 = inRight, l3 = inLeft, r3 = inRight;
    {
        AllocationGuard guard;
        first.processStereo (l1.data(), r1.data(), n);
        EXPECT_EQ (guard.count(), 0u);
    }
    second.processStereo (l2.data(), r2.data(), n);
    third.processStereo (l3.data(), r3.data(), n);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
    EXPECT_EQ (l1, l3);
    EXPECT_EQ (r1, r3);

    bool anyNonZero = false;
    for (size_t i = 0; i < static_cast<size_t> (n); ++i)
    {
        double l = inLeft[i], r = inRight[i];
        settled.processSampleStereo (&l, &r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << i;
        ASSERT_EQ (l1[i], static_cast<float> (l) * outputScale) << i;
        ASSERT_EQ (r1[i], static_cast<float> (r) * outputScale) << i;
        anyNonZero = anyNonZero || l1[i] != 0.0f;
    }
    EXPECT_TRUE (anyNonZero);
}

/** Presence and Resonance sit in the feedback path only: right after reset
    the loop is empty, so the first output sample does not depend on them;
    from the next sample on it does. */
template <typename Chain, typename Prepare> void expectPresenceAndResonanceOnlyInTheFeedbackPath (Prepare prepare)
{
    Chain dull, bright;
    prepare (dull, 44100.0f, 0);
    prepare (bright, 44100.0f, 0);
    bright.setPresence (1.0f);
    bright.setResonance (1.0f);
    bright.updatePresenceResonanceCoefficients();
    dull.reset();
    bright.reset();

    auto a = guitarLikeNoise (64, 3);
    auto b = a;
    dull.processMono (a.data(), 64);
    bright.processMono (b.data(), 64);
    EXPECT_EQ (a[0], b[0]);
    EXPECT_NE (a[63], b[63]);
    EXPECT_EQ (dull.getFeedback (1), 0.0); // mono runs channel 1's loop only
}

/** Bias and Sag reach the push-pull stages at once, without a coefficient update. */
template <typename Chain, typename Prepare> void expectBiasAndSagActAtTheNextSample (Prepare prepare)
{
    Chain steady, biased, sagged;
    prepare (steady, 44100.0f, 0);
    prepare (biased, 44100.0f, 0);
    prepare (sagged, 44100.0f, 0);

    auto a = guitarLikeNoise (32, 4);
    auto b = a, c = a;
    steady.processMono (a.data(), 32);
    biased.processMono (b.data(), 32);
    sagged.processMono (c.data(), 32);
    ASSERT_EQ (a, b);
    ASSERT_EQ (a, c);

    // Let the level envelope fall (20 ms release), so the sag that follows
    // the next sample is not hidden under the held peak of the noise.
    std::vector<float> silence (4410, 0.0f);
    for (auto* chain : { &steady, &biased, &sagged })
        chain->processMono (silence.data(), 4410);

    // One more sample pair in double precision: the sag level moves by a
    // fraction of a volt at first, below what the float block output shows.
    biased.setBias (0.9f);
    sagged.setSag (1.0f);
    double l[3] = { 2.5, 2.5, 2.5 }, r[3] = { -1.0, -1.0, -1.0 };
    steady.processSampleStereo (&l[0], &r[0]);
    biased.processSampleStereo (&l[1], &r[1]);
    sagged.processSampleStereo (&l[2], &r[2]);
    EXPECT_NE (l[0], l[1]);
    EXPECT_NE (l[0], l[2]);
    EXPECT_NE (r[0], r[1]);
    EXPECT_NE (r[0], r[2]);
}

/** A preamp knob setter alone changes nothing; the matching coefficient
    update makes it heard from the next block. handOver (chain) gives the
    chain its tables. */
template <typename Chain, typename HandOver> void expectKnobSettersWaitForTheCoefficientUpdate (HandOver handOver)
{
    Chain plain, turned;
    for (auto* chain : { &plain, &turned })
    {
        handOver (*chain);
        chain->setSampleRate (44100.0f);
        setKnobs (*chain, Knobs{});
        chain->activate();
    }
    turned.setGain (0.1f);
    turned.setMaster (1.0f);

    auto a = guitarLikeNoise (128, 6);
    auto b = a;
    plain.processMono (a.data(), 128);
    turned.processMono (b.data(), 128);
    EXPECT_EQ (a, b);

    turned.updateGainCoefficients();
    turned.updateToneStackCoefficients();
    a = guitarLikeNoise (128, 7);
    b = a;
    plain.processMono (a.data(), 128);
    turned.processMono (b.data(), 128);
    EXPECT_NE (a, b);
}
} // namespace ChainTesting
