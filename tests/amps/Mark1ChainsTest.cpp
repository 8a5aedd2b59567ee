#include "amps/Mark1Chains.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

// Amplifier A's chains on synthetic tables. With straight-line tables every
// chain is a linear system whose response follows from its members' own
// responses (corners, circuit stages, the transformer's small-signal step,
// the feedback loop with its one-sample delay), computed here independently
// of the chain and compared with what the chain does to a sum of cosines.
namespace
{
using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

constexpr int curvePoints = 2049;
constexpr int statePoints = 129;
constexpr float tableMin = -256.0f; // 0.25 per point: every entry is exact
constexpr float tableMax = 256.0f;

/** A tube curve y = f(x) over tableMin..tableMax. */
template <typename F> std::vector<float> makeCurve (F f)
{
    std::vector<float> values (curvePoints);
    for (int i = 0; i < curvePoints; ++i)
        values[static_cast<size_t> (i)] = static_cast<float> (f (tableMin + 0.25 * i));
    return values;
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

/** Table slopes of a linearised chain: tubes invert, as real ones do. */
struct Slopes
{
    double first2D = -2.0, second2D = -1.5, third2D = -3.0;
    double curve7 = -2.0, curve13 = -1.0, curve16 = -4.0;
    double driver = -1.5, phaseSplitter = -200.0, pushPull = -1.0;
};

struct LinearTables
{
    Slopes slopes;
    Linear2DTable first2D{ slopes.first2D }, second2D{ slopes.second2D }, third2D{ slopes.third2D };
    std::vector<float> curve7 = makeCurve ([s = slopes.curve7] (double x) { return s * x; });
    std::vector<float> curve13 = makeCurve ([s = slopes.curve13] (double x) { return s * x; });
    std::vector<float> curve16 = makeCurve ([s = slopes.curve16] (double x) { return s * x; });
    std::vector<float> driver = makeCurve ([s = slopes.driver] (double x) { return s * x; });
    std::vector<float> phaseSplitter = makeCurve ([s = slopes.phaseSplitter] (double x) { return s * x; });
    std::vector<float> pushPull = makeCurve ([s = slopes.pushPull] (double x) { return s * x; });
};

const LinearTables& linearTables()
{
    static const LinearTables tables;
    return tables;
}

template <typename Chain> void handOver2D (Chain& chain, int position, const Linear2DTable& t)
{
    ASSERT_TRUE (chain.setTableRange (position, tableMin, tableMax, curvePoints, 0.0f, 1.0f, statePoints));
    ASSERT_TRUE (chain.setTables (position, t.grids1.data(), t.weights1.data(), t.means1.data(), t.grids2.data(),
                                  t.weights2.data(), t.means2.data()));
}

template <typename Chain> void handOverCurve (Chain& chain, int position, const std::vector<float>& curve)
{
    ASSERT_TRUE (chain.setTableRange (position, tableMin, tableMax, curvePoints));
    ASSERT_TRUE (chain.setTable (position, curve.data()));
}

template <typename Chain> void handOverPreamp (Chain& chain, const LinearTables& t)
{
    handOver2D (chain, 1, t.first2D);
    handOver2D (chain, 4, t.second2D);
    handOverCurve (chain, 7, t.curve7);
    handOver2D (chain, 10, t.third2D);
    handOverCurve (chain, 13, t.curve13);
    handOverCurve (chain, 16, t.curve16);
}

template <typename Chain> void handOverPowerAmp (Chain& chain, const LinearTables& t)
{
    handOverCurve (chain, 2, t.driver);
    handOverCurve (chain, 6, t.phaseSplitter);
    handOverCurve (chain, 9, t.pushPull);
    handOverCurve (chain, 10, t.pushPull);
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

/** The exponential one-pole, (1 - p) / (1 - p z^-1) with p = exp(-2 pi fc / fs). */
Complex lowpass (float hz, float rate, Complex zi)
{
    const double p = std::exp (-2.0 * pi * static_cast<double> (hz) / static_cast<double> (rate));
    return (1.0 - p) / (1.0 - p * zi);
}

Complex highpass (float hz, float rate, Complex zi)
{
    return 1.0 - lowpass (hz, rate, zi);
}

/** The transformer's small-signal response, g (1 - z^-1) / (1 - p z^-1),
    read off its first two impulse-response samples. */
Complex transformerResponse (float hostRate, int exponent, Complex zi)
{
    TransformerSS transformer;
    transformer.setSampleRate (hostRate);
    transformer.setOversamplingExponent (exponent);
    transformer.setOutputGain (static_cast<double> (0.035f));
    transformer.updateCoefficients();
    constexpr double height = 1.0e-3;
    double y0 = height, y1 = 0.0;
    transformer.tickMono (&y0);
    transformer.tickMono (&y1);
    const double p = 1.0 + y1 / y0;
    return (y0 / height) * (1.0 - zi) / (1.0 - p * zi);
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

/** Amplifier A's preamp as the product of its members' responses. */
template <typename GainStageType, typename PostTube2StageType, typename ToneStackType>
Complex preampReference (float secondPlateLowpassHz, const Knobs& knobs, const Slopes& s, float fs, Complex zi)
{
    const Complex gain = knobStageResponse<GainStageType> (
        fs, [&] (auto& g) { g.setGain (knobs.gain); }, zi);
    const Complex toneStack = knobStageResponse<ToneStackType> (
        fs,
        [&] (auto& t)
        {
            t.setLow (knobs.low);
            t.setMid (knobs.mid);
            t.setHigh (knobs.high);
            t.setMaster (knobs.master);
        },
        zi);
    return s.first2D * lowpass (12949.0f, fs, zi) * gain * s.second2D * lowpass (secondPlateLowpassHz, fs, zi) *
           fixedStageResponse<PostTube2StageType> (fs, zi) * s.curve7 * lowpass (1793.0f, fs, zi) *
           highpass (21.92f, fs, zi) * s.third2D * lowpass (4068.0f, fs, zi) *
           fixedStageResponse<Mark1PostTube4Stage> (fs, zi) * s.curve13 * lowpass (16000.0f, fs, zi) *
           fixedStageResponse<Mark1PostTube5Stage> (fs, zi) * s.curve16 * lowpass (16000.0f, fs, zi) *
           fixedStageResponse<Mark1PreToneStackStage> (fs, zi) * toneStack;
}

/** Amplifier A's power amp: forward path around the closed feedback loop,
    the loop delayed by one oversampled sample, and the block output scale. */
Complex powerAmpReference (const Knobs& knobs, const Slopes& s, float hostRate, int exponent, float fs, Complex zi)
{
    const Complex beforeLoop = fixedStageResponse<Mark1PreTube7Stage> (fs, zi) * s.driver * lowpass (16000.0f, fs, zi) *
                               fixedStageResponse<Mark1PostTube7Stage> (fs, zi) * highpass (7.23f, fs, zi);
    // Each push-pull pair gives T(x + b) - T(-x + b) = 2 slope x; the two
    // parallel pairs add.
    const Complex insideLoop = s.phaseSplitter * lowpass (12865.0f, fs, zi) * highpass (15.39f, fs, zi) * 2.0 *
                               (2.0 * s.pushPull) * lowpass (16000.0f, fs, zi) *
                               transformerResponse (hostRate, exponent, zi);
    const Complex presenceResonance = knobStageResponse<Mark1PresenceResonanceStage> (
        fs,
        [&] (auto& stage)
        {
            stage.setPresence (knobs.presence);
            stage.setResonance (knobs.resonance);
        },
        zi);
    const Complex feedback = 0.5 * presenceResonance * highpass (3.38627f, fs, zi);
    const Complex closedLoop = beforeLoop * insideLoop / (1.0 + zi * feedback * insideLoop);
    return closedLoop * highpass (10.0f, fs, zi) * static_cast<double> (0.045f);
}

// ---------------------------------------------------------------------------
// Measurement
// ---------------------------------------------------------------------------

constexpr double testFrequencies[] = { 100.0, 1000.0, 6000.0 };

/** The chain's complex response at each test frequency: a sum of cosines of
    one amplitude in, settled for 0.3 s, then correlated over 0.1 s (a whole
    number of periods of every test frequency). */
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

constexpr Setting linearSettings[] = { { 44100.0f, 0 }, { 44100.0f, 2 }, { 96000.0f, 1 }, { 48000.0f, 3 } };

template <typename Chain> void setKnobs (Chain& chain, const Knobs& k)
{
    if constexpr (requires { chain.setGain (0.0f); })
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

/** Runs the chain at every setting and compares its response with the
    reference, times the anti-aliasing filter on the way in and out. */
template <typename Chain, typename Reference> void expectLinearResponse (Reference reference, double amplitude)
{
    const Knobs knobs;
    for (const auto& setting : linearSettings)
    {
        SCOPED_TRACE (::testing::Message() << setting.rate << " Hz, k = " << setting.exponent);
        Chain chain;
        if constexpr (requires { chain.setGain (0.0f); })
            handOverPreamp (chain, linearTables());
        else
            handOverPowerAmp (chain, linearTables());
        chain.setSampleRate (setting.rate);
        chain.setOversamplingExponent (setting.exponent);
        setKnobs (chain, knobs);
        chain.activate();

        const bool stereo = setting.exponent != 2;
        const auto measured = measure (chain, setting.rate, amplitude, stereo);
        const float fs = setting.rate * static_cast<float> (1 << setting.exponent);
        const AntiAliasingResponse antiAliasing (setting.rate, setting.exponent);
        for (size_t i = 0; i < measured.size(); ++i)
        {
            const Complex zi = std::polar (1.0, -2.0 * pi * testFrequencies[i] / fs);
            const Complex aa = antiAliasing.at (zi);
            const Complex expected = reference (knobs, setting.rate, setting.exponent, fs, zi) * aa * aa;
            EXPECT_LT (std::abs (measured[i] / expected - 1.0), 1.0e-4)
                << testFrequencies[i] << " Hz: measured " << 20.0 * std::log10 (std::abs (measured[i]))
                << " dB, expected " << 20.0 * std::log10 (std::abs (expected)) << " dB, phase error "
                << std::arg (measured[i] / expected) << " rad";
        }
    }
}

TEST (Mark1Chains, LinearisedPreampsMatchTheirMembersResponses)
{
    const Slopes s;
    expectLinearResponse<Mark1Ch1Preamp> (
        [&] (const Knobs& k, float, int, float fs, Complex zi)
        {
            return preampReference<Mark1Ch1GainStage, Mark1PostTube2Stage, Mark1Ch1ToneStackMasterStage> (2292.0f, k, s,
                                                                                                          fs, zi);
        },
        0.05);
    expectLinearResponse<Mark1Ch2Preamp> (
        [&] (const Knobs& k, float, int, float fs, Complex zi)
        {
            return preampReference<Mark1Ch2GainStage, Mark1PostTube2Stage, Mark1Ch2ToneStackMasterStage> (2292.0f, k, s,
                                                                                                          fs, zi);
        },
        0.05);
    expectLinearResponse<Mark1Ch3Preamp> (
        [&] (const Knobs& k, float, int, float fs, Complex zi)
        {
            return preampReference<Mark1Ch3GainStage, Mark1Ch3PostTube2Stage, Mark1Ch3ToneStackMasterStage> (2558.0f, k,
                                                                                                             s, fs, zi);
        },
        0.05);
}

TEST (Mark1Chains, LinearisedPowerAmpMatchesTheClosedFeedbackLoop)
{
    const Slopes s;
    // The loop is strong enough to matter: with the phase splitter's slope
    // the feedback changes the mid-band level by several dB.
    const Knobs knobs;
    const float fs = 44100.0f;
    const Complex zi = std::polar (1.0, -2.0 * pi * 1000.0 / fs);
    Slopes open = s;
    open.phaseSplitter = 1.0e-9;
    const double loopEffect = std::abs (powerAmpReference (knobs, s, fs, 0, fs, zi) / s.phaseSplitter) /
                              std::abs (powerAmpReference (knobs, open, fs, 0, fs, zi) / open.phaseSplitter);
    ASSERT_LT (20.0 * std::log10 (loopEffect), -2.0);

    expectLinearResponse<Mark1Ch1PowerAmp> ([&] (const Knobs& k, float hostRate, int exponent, float rate, Complex z)
                                            { return powerAmpReference (k, s, hostRate, exponent, rate, z); },
                                            0.002);
}

// ---------------------------------------------------------------------------
// Wiring, fixed settings and nonlinear behaviour
// ---------------------------------------------------------------------------

enum class Reads
{
    nothing,
    curve,
    table2D
};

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

TEST (Mark1Chains, TableReadingPositions)
{
    using R = Reads;
    const std::vector<Reads> preamp = { R::table2D, R::nothing, R::nothing, R::table2D, R::nothing,
                                        R::nothing, R::curve,   R::nothing, R::nothing, R::table2D,
                                        R::nothing, R::nothing, R::curve,   R::nothing, R::nothing,
                                        R::curve,   R::nothing, R::nothing, R::nothing };
    const std::vector<Reads> powerAmp = { R::nothing, R::curve,   R::nothing, R::nothing, R::nothing, R::curve,
                                          R::nothing, R::nothing, R::curve,   R::curve,   R::nothing, R::nothing,
                                          R::nothing, R::nothing, R::nothing, R::nothing };
    EXPECT_EQ (readerPositions<Mark1Ch1Preamp>(), preamp);
    EXPECT_EQ (readerPositions<Mark1Ch2Preamp>(), preamp);
    EXPECT_EQ (readerPositions<Mark1Ch3Preamp>(), preamp);
    EXPECT_EQ (readerPositions<Mark1Ch1PowerAmp>(), powerAmp);
    EXPECT_EQ (readerPositions<Mark1Ch3PowerAmp>(), powerAmp);
}

TEST (Mark1Chains, PowerAmpFixedSettings)
{
    Mark1Ch2PowerAmp chain;
    const auto& m = chain.getMembers();
    EXPECT_EQ (m.pushPull9.getBiasRange(), 12.0f);
    EXPECT_EQ (m.pushPull10.getBiasRange(), 12.0f);
    EXPECT_EQ (Mark1PowerAmpLayout::pushPullBiasOffset, -40.97f);
    EXPECT_EQ (Mark1PowerAmpLayout::pushPullSagCeiling, 5.0f);
    EXPECT_EQ (Mark1PowerAmpLayout::transformerOutputGain, 0.03500000014901161);
    EXPECT_EQ (Mark1Ch2PowerAmp::outputScale, 0.045f);
    EXPECT_EQ (chain.getBias(), 0.5f);
    EXPECT_STREQ (chain.getName(), "FxModuleBase");
}

/** Saturating tube-like curves for the nonlinear checks. */
struct CurvedTables
{
    Linear2DTable table2D{ -2.0 };
    std::vector<float> curve = makeCurve ([] (double x) { return -8.0 * std::tanh (x / 8.0); });
    std::vector<float> pushPull = makeCurve ([] (double x) { return 100.0 - 100.0 * std::tanh ((x + 40.0) / 15.0); });
};

const CurvedTables& curvedTables()
{
    static const CurvedTables tables;
    return tables;
}

template <typename Chain> void prepareCurvedPowerAmp (Chain& chain, float rate, int exponent)
{
    const auto& t = curvedTables();
    handOverCurve (chain, 2, t.curve);
    handOverCurve (chain, 6, t.curve);
    handOverCurve (chain, 9, t.pushPull);
    handOverCurve (chain, 10, t.pushPull);
    chain.setSampleRate (rate);
    chain.setOversamplingExponent (exponent);
    chain.setSag (0.4f);
    chain.setBias (0.3f);
    chain.setPresence (0.7f);
    chain.setResonance (0.2f);
    chain.activate();
}

std::vector<float> guitarLikeNoise (int n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::normal_distribution<float> value (0.0f, 3.0f);
    std::vector<float> out (static_cast<size_t> (n));
    for (auto& v : out)
        v = value (generator);
    return out;
}

TEST (Mark1Chains, PowerAmpsAreIdenticalAndBlockOutputIsTheScaledSettleOutput)
{
    Mark1Ch1PowerAmp first;
    Mark1Ch2PowerAmp second;
    Mark1Ch3PowerAmp third;
    Mark1Ch3PowerAmp settled;
    prepareCurvedPowerAmp (first, 48000.0f, 1);
    prepareCurvedPowerAmp (second, 48000.0f, 1);
    prepareCurvedPowerAmp (third, 48000.0f, 1);
    prepareCurvedPowerAmp (settled, 48000.0f, 1);

    const auto inLeft = guitarLikeNoise (600, 1);
    const auto inRight = guitarLikeNoise (600, 2);
    auto l1 = inLeft, r1 = inRight, l2 = inLeft, r2 = inRight, l3 = inLeft, r3 = inRight;
    {
        AllocationGuard guard;
        first.processStereo (l1.data(), r1.data(), 600);
        EXPECT_EQ (guard.count(), 0u);
    }
    second.processStereo (l2.data(), r2.data(), 600);
    third.processStereo (l3.data(), r3.data(), 600);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (l1, l3);
    EXPECT_EQ (r1, r3);

    bool anyNonZero = false;
    for (size_t i = 0; i < 600; ++i)
    {
        double l = inLeft[i], r = inRight[i];
        settled.processSampleStereo (&l, &r);
        ASSERT_EQ (l1[i], static_cast<float> (l) * 0.045f) << i;
        ASSERT_EQ (r1[i], static_cast<float> (r) * 0.045f) << i;
        ASSERT_TRUE (std::isfinite (l));
        anyNonZero = anyNonZero || l1[i] != 0.0f;
    }
    EXPECT_TRUE (anyNonZero);
}

TEST (Mark1Chains, PresenceAndResonanceOnlyActThroughTheFeedbackPath)
{
    Mark1Ch1PowerAmp dull, bright;
    prepareCurvedPowerAmp (dull, 44100.0f, 0);
    prepareCurvedPowerAmp (bright, 44100.0f, 0);
    bright.setPresence (1.0f);
    bright.setResonance (1.0f);
    bright.updatePresenceResonanceCoefficients();
    dull.reset();
    bright.reset();

    auto a = guitarLikeNoise (64, 3);
    auto b = a;
    dull.processMono (a.data(), 64);
    bright.processMono (b.data(), 64);
    EXPECT_EQ (a[0], b[0]);   // the loop is empty right after reset
    EXPECT_NE (a[63], b[63]); // ... and heard from the next sample on
    EXPECT_EQ (dull.getFeedback (1), 0.0);
}

TEST (Mark1Chains, BiasAndSagActAtTheNextSampleWithoutCoefficientUpdate)
{
    Mark1Ch1PowerAmp steady, biased, sagged;
    prepareCurvedPowerAmp (steady, 44100.0f, 0);
    prepareCurvedPowerAmp (biased, 44100.0f, 0);
    prepareCurvedPowerAmp (sagged, 44100.0f, 0);

    auto a = guitarLikeNoise (32, 4);
    auto b = a, c = a;
    steady.processMono (a.data(), 32);
    biased.processMono (b.data(), 32);
    sagged.processMono (c.data(), 32);
    ASSERT_EQ (a, b);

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

TEST (Mark1Chains, KnobSetterAloneLeavesThePreampUnchanged)
{
    Mark1Ch2Preamp plain, turned;
    for (auto* chain : { &plain, &turned })
    {
        handOverPreamp (*chain, linearTables());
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
} // namespace
