#include "amps/Mark3Chains.h"
#include "ChainTesting.h"

#include <gtest/gtest.h>

// Amplifier C's chains on synthetic tables: linearised responses against
// the product of their members' responses (ChainTesting.h), the feedback
// loop around a single push-pull pair, the DC operating point that the
// channel-2 preamp carries into its cathode follower, wiring and fixed
// settings, and the power amp's nonlinear behaviour.
namespace
{
using namespace ChainTesting;

/** Table slopes of a linearised chain: tubes invert, as real ones do; the
    cathode follower (channel 2, position 13) and the diode do not. */
struct Slopes
{
    double tube1 = -2.0, tube4 = -1.5, tube7 = -3.0, tube10 = -2.0, ch2Tube13 = 0.95;
    double ch3Tube1 = -2.0, ch3Diode5 = 0.8, ch3Tube6 = -2.5, ch3Tube9 = -3.0, ch3Tube12 = -1.5, ch3Tube15 = -2.0,
           ch3Tube18 = -4.0;
    double phaseSplitter = -200.0, pushPull = -1.0;
};

struct LinearTables
{
    Slopes slopes;
    Linear2DTable tube1{ slopes.tube1 }, tube4{ slopes.tube4 };
    std::vector<float> tube7 = linearCurve (slopes.tube7);
    std::vector<float> tube10 = linearCurve (slopes.tube10);
    std::vector<float> ch2Tube13 = linearCurve (slopes.ch2Tube13);
    Linear2DTable ch3Tube1{ slopes.ch3Tube1 }, ch3Tube6{ slopes.ch3Tube6 }, ch3Tube12{ slopes.ch3Tube12 };
    std::vector<float> ch3Diode5 = linearCurve (slopes.ch3Diode5, diodePoints);
    std::vector<float> ch3Tube9 = linearCurve (slopes.ch3Tube9);
    std::vector<float> ch3Tube15 = linearCurve (slopes.ch3Tube15);
    std::vector<float> ch3Tube18 = linearCurve (slopes.ch3Tube18);
    std::vector<float> phaseSplitter = linearCurve (slopes.phaseSplitter);
    std::vector<float> pushPull = linearCurve (slopes.pushPull);
};

const LinearTables& linearTables()
{
    static const LinearTables tables;
    return tables;
}

/** Channels 1 and 2, positions 1 to 12. */
template <typename Chain> void handOverFront (Chain& chain)
{
    const auto& t = linearTables();
    handOver2D (chain, 1, t.tube1);
    handOver2D (chain, 4, t.tube4);
    handOverCurve (chain, 7, t.tube7);
    handOverCurve (chain, 10, t.tube10);
}

/** Tables in the order the amplifier module hands them over: ascending position. */
template <typename Chain> void handOverLinear (Chain& chain)
{
    const auto& t = linearTables();
    if constexpr (std::is_same_v<Chain, Mark3Ch1Preamp>)
    {
        handOverFront (chain);
    }
    else if constexpr (std::is_same_v<Chain, Mark3Ch2Preamp>)
    {
        handOverFront (chain);
        handOverCurve (chain, 13, t.ch2Tube13);
    }
    else if constexpr (std::is_same_v<Chain, Mark3Ch3Preamp>)
    {
        handOver2D (chain, 1, t.ch3Tube1);
        handOverCurve (chain, 5, t.ch3Diode5);
        handOver2D (chain, 6, t.ch3Tube6);
        handOverCurve (chain, 9, t.ch3Tube9);
        handOver2D (chain, 12, t.ch3Tube12);
        handOverCurve (chain, 15, t.ch3Tube15);
        handOverCurve (chain, 18, t.ch3Tube18);
    }
    else
    {
        handOverCurve (chain, 2, t.phaseSplitter);
        handOverCurve (chain, 5, t.pushPull);
    }
}

// ---------------------------------------------------------------------------
// References
// ---------------------------------------------------------------------------

/** Channels 1 and 2 up to the network after the fourth tube. */
template <typename GainStageType, typename PostTube2StageType>
Complex frontReference (const Knobs& knobs, const Slopes& s, float fs, Complex zi)
{
    return s.tube1 * lowpass (16000.0f, fs, zi) * gainStageResponse<GainStageType> (knobs, fs, zi) * s.tube4 *
           lowpass (16000.0f, fs, zi) * fixedStageResponse<PostTube2StageType> (fs, zi) * s.tube7 *
           lowpass (8726.0f, fs, zi) * fixedStageResponse<Mark3Ch12PostTube3Stage> (fs, zi) * s.tube10 *
           lowpass (16000.0f, fs, zi) * fixedStageResponse<Mark3Ch12PostTube4Stage> (fs, zi);
}

Complex ch1PreampReference (const Knobs& knobs, const Slopes& s, float fs, Complex zi)
{
    return frontReference<Mark3Ch1GainStage, Mark3Ch1PostTube2Stage> (knobs, s, fs, zi) *
           toneStackResponse<Mark3Ch1ToneStackMasterStage> (knobs, fs, zi);
}

/** followerSlope: the small-signal slope of the cathode follower at its operating point. */
Complex ch2PreampReference (const Knobs& knobs, const Slopes& s, double followerSlope, float fs, Complex zi)
{
    return frontReference<Mark3Ch2GainStage, Mark3Ch2PostTube2Stage> (knobs, s, fs, zi) * followerSlope *
           lowpass (16000.0f, fs, zi) * fixedStageResponse<Mark3Ch2PreToneStackStage> (fs, zi) *
           toneStackResponse<Mark3Ch2ToneStackMasterStage> (knobs, fs, zi);
}

Complex ch3PreampReference (const Knobs& knobs, const Slopes& s, float fs, Complex zi)
{
    return s.ch3Tube1 * lowpass (12890.0f, fs, zi) * fixedStageResponse<Mark3Ch3PreGainStage> (fs, zi) *
           gainStageResponse<Mark3Ch3GainStage> (knobs, fs, zi) * s.ch3Diode5 * s.ch3Tube6 *
           lowpass (16000.0f, fs, zi) * fixedStageResponse<Mark3Ch3PostTube2Stage> (fs, zi) * 0.2 * s.ch3Tube9 *
           lowpass (1665.0f, fs, zi) * highpass (21.922f, fs, zi) * s.ch3Tube12 * lowpass (16000.0f, fs, zi) *
           fixedStageResponse<Mark3Ch3PostTube4Stage> (fs, zi) * s.ch3Tube15 * lowpass (16000.0f, fs, zi) *
           fixedStageResponse<Mark3Ch3PostTube5Stage> (fs, zi) * s.ch3Tube18 * lowpass (16000.0f, fs, zi) *
           fixedStageResponse<Mark3Ch3PostTube6Stage> (fs, zi) *
           fixedStageResponse<Mark3Ch3PreToneStackStage> (fs, zi) *
           toneStackResponse<Mark3Ch3ToneStackMasterStage> (knobs, fs, zi);
}

/** The loop around phase splitter, one push-pull pair and the transformer,
    presence-resonance network and 3.38627 Hz highpass in the feedback path;
    7.23 Hz highpass ahead of it, 10 Hz highpass and the block output scale
    after it. */
Complex powerAmpReference (const Knobs& knobs, const Slopes& s, float hostRate, int exponent, float fs, Complex zi)
{
    const Complex beforeLoop = highpass (7.23f, fs, zi);
    const Complex insideLoop = s.phaseSplitter * lowpass (12865.0f, fs, zi) * highpass (15.39f, fs, zi) *
                               pushPullGain (s.pushPull) * lowpass (16000.0f, fs, zi) *
                               transformerResponse (hostRate, exponent, static_cast<double> (0.05f), zi);
    const Complex feedback =
        0.5 * presenceResonanceResponse<Mark3PresenceResonanceStage> (knobs, fs, zi) * highpass (3.38627f, fs, zi);
    return closedLoop (beforeLoop, insideLoop, feedback, zi) * highpass (10.0f, fs, zi) * static_cast<double> (0.038f);
}

constexpr Setting settings[] = { { 44100.0f, 0 }, { 48000.0f, 2 }, { 88200.0f, 1 } };

TEST (Mark3Chains, LinearisedPreampsMatchTheirMembersResponses)
{
    const Slopes s;
    expectLinearResponse<Mark3Ch1Preamp> (
        handOverLinear<Mark3Ch1Preamp>,
        [&] (const Knobs& k, float, int, float fs, Complex zi) { return ch1PreampReference (k, s, fs, zi); }, 0.05,
        settings);
    expectLinearResponse<Mark3Ch2Preamp> (
        handOverLinear<Mark3Ch2Preamp>,
        [&] (const Knobs& k, float, int, float fs, Complex zi)
        { return ch2PreampReference (k, s, s.ch2Tube13, fs, zi); },
        0.05, settings);
    expectLinearResponse<Mark3Ch3Preamp> (
        handOverLinear<Mark3Ch3Preamp>,
        [&] (const Knobs& k, float, int, float fs, Complex zi) { return ch3PreampReference (k, s, fs, zi); }, 0.05,
        settings);
}

TEST (Mark3Chains, LinearisedPowerAmpMatchesTheClosedLoopAroundOnePushPullPair)
{
    const Slopes s;
    const Knobs knobs;
    const float fs = 44100.0f;
    const Complex zi = std::polar (1.0, -2.0 * pi * 1000.0 / fs);
    Slopes open = s;
    open.phaseSplitter = 1.0e-9;
    const double loopEffect = std::abs (powerAmpReference (knobs, s, fs, 0, fs, zi) / s.phaseSplitter) /
                              std::abs (powerAmpReference (knobs, open, fs, 0, fs, zi) / open.phaseSplitter);
    ASSERT_LT (20.0 * std::log10 (loopEffect), -2.0);

    expectLinearResponse<Mark3Ch1PowerAmp> (
        handOverLinear<Mark3Ch1PowerAmp>,
        [&] (const Knobs& k, float hostRate, int exponent, float rate, Complex z)
        { return powerAmpReference (k, s, hostRate, exponent, rate, z); },
        0.002, settings);
}

// The fourth tube's plate idles near 214 V; the network after it passes DC
// (0.5743), so the cathode follower's grid sits near 123 V, inside its
// 40..160 V table. Here the fourth tube's curve carries that idle voltage
// and the follower's curve is a parabola over 40..160 V, whose slope tells
// where the follower operates: a chain that lost the DC would park it at
// the bottom of its table, with no slope at all.
TEST (Mark3Chains, ChannelTwoCarriesTheFourthTubesPlateVoltageIntoTheCathodeFollower)
{
    constexpr double idlePlate = 214.1;
    constexpr double followerMin = 40.0, followerMax = 160.0;
    const Slopes s;
    const auto plateCurve = makeCurve ([&] (double x) { return idlePlate + s.tube10 * x; });
    const auto follower = makeCurve ([&] (double x) { return (x - followerMin) * (x - followerMin) / 240.0; },
                                     curvePoints, followerMin, followerMax);
    const double grid = idlePlate * std::real (fixedStageResponse<Mark3Ch12PostTube4Stage> (44100.0f, 1.0));
    ASSERT_NEAR (grid, 122.95, 0.01);
    const double slopeAtGrid = (grid - followerMin) / 120.0;

    for (const Setting setting : { Setting{ 44100.0f, 0 }, Setting{ 48000.0f, 1 } })
    {
        SCOPED_TRACE (::testing::Message() << setting.rate << " Hz, k = " << setting.exponent);
        Mark3Ch2Preamp chain;
        const auto& t = linearTables();
        handOver2D (chain, 1, t.tube1);
        handOver2D (chain, 4, t.tube4);
        handOverCurve (chain, 7, t.tube7);
        handOverCurve (chain, 10, plateCurve);
        ASSERT_TRUE (
            chain.setTableRange (13, static_cast<float> (followerMin), static_cast<float> (followerMax), curvePoints));
        ASSERT_TRUE (chain.setTable (13, follower.data()));
        chain.setSampleRate (setting.rate);
        chain.setOversamplingExponent (setting.exponent);
        setKnobs (chain, Knobs{});
        chain.activate();

        // The module's settle pass: silence until the DC path has charged.
        for (int i = 0; i < static_cast<int> (setting.rate * 0.5f); ++i)
        {
            double l = 0.0, r = 0.0;
            chain.processSampleStereo (&l, &r);
        }

        // Mono: around the operating point the parabola is not odd, so the
        // negated right channel would not mirror the left.
        const auto measured = measure (chain, setting.rate, 0.05, false);
        auto reference = [&] (const Knobs& k, float, int, float fs, Complex zi)
        { return ch2PreampReference (k, s, slopeAtGrid, fs, zi); };
        expectResponsesMatch (measured, expectedResponse (reference, Knobs{}, setting), 2.0e-3);
    }
}

// ---------------------------------------------------------------------------
// Wiring, fixed settings and nonlinear behaviour
// ---------------------------------------------------------------------------

TEST (Mark3Chains, TableReadingPositions)
{
    EXPECT_EQ (readerPositions<Mark3Ch1Preamp>(), readersAt (13, { 1, 4 }, { 7, 10 }));
    EXPECT_EQ (readerPositions<Mark3Ch2Preamp>(), readersAt (16, { 1, 4 }, { 7, 10, 13 }));
    EXPECT_EQ (readerPositions<Mark3Ch3Preamp>(), readersAt (22, { 1, 6, 12 }, { 5, 9, 15, 18 }));
    const auto powerAmp = readersAt (10, {}, { 2, 5 });
    EXPECT_EQ (readerPositions<Mark3Ch1PowerAmp>(), powerAmp);
    EXPECT_EQ (readerPositions<Mark3Ch2PowerAmp>(), powerAmp);
    EXPECT_EQ (readerPositions<Mark3Ch3PowerAmp>(), powerAmp);

    // Position 5 of the lead channel is the diode clipper, read with its
    // cubic over 8193 points.
    static_assert (std::is_same_v<decltype (Mark3Ch3PreampLayout::diode5), Diode1TableReader>);
}

TEST (Mark3Chains, PowerAmpFixedSettings)
{
    Mark3Ch2PowerAmp chain;
    const auto& m = chain.getMembers();
    EXPECT_EQ (m.pushPull5.getBiasRange(), 20.0f);
    EXPECT_EQ (Mark3PowerAmpLayout::pushPullBiasOffset, -51.52000045776367f);
    EXPECT_EQ (Mark3PowerAmpLayout::pushPullSagCeiling, 9.0f);
    EXPECT_EQ (Mark3PowerAmpLayout::transformerOutputGain, 0.05000000074505806);
    EXPECT_EQ (Mark3Ch2PowerAmp::outputScale, 0.03799999877810478f);
    EXPECT_EQ (chain.getBias(), 0.5f);
    EXPECT_EQ (chain.getPresence(), 0.0f);
    EXPECT_STREQ (chain.getName(), "FxModuleBase");
}

void prepareCurved (auto& chain, float rate, int exponent)
{
    prepareCurvedPowerAmp (chain, rate, exponent, { 2 }, { 5 });
}

TEST (Mark3Chains, PowerAmpsAreIdenticalAndBlockOutputIsTheScaledSettleOutput)
{
    expectIdenticalPowerAmpsWithScaledSettleOutput<Mark3Ch1PowerAmp, Mark3Ch2PowerAmp, Mark3Ch3PowerAmp> (
        [] (auto& chain, float rate, int k) { prepareCurved (chain, rate, k); }, 0.038f);
}

TEST (Mark3Chains, PowerAmpKnobs)
{
    auto prepare = [] (auto& chain, float rate, int k) { prepareCurved (chain, rate, k); };
    expectPresenceAndResonanceOnlyInTheFeedbackPath<Mark3Ch3PowerAmp> (prepare);
    expectBiasAndSagActAtTheNextSample<Mark3Ch3PowerAmp> (prepare);
}

TEST (Mark3Chains, PreampKnobSetterAloneChangesNothing)
{
    expectKnobSettersWaitForTheCoefficientUpdate<Mark3Ch1Preamp> (handOverLinear<Mark3Ch1Preamp>);
    expectKnobSettersWaitForTheCoefficientUpdate<Mark3Ch3Preamp> (handOverLinear<Mark3Ch3Preamp>);
}

} // namespace
