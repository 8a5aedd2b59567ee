/*
 * Amplifier A's preamp and power-amp chains are checked against references built by multiplying
 * each table's slope with the fixed plate filters and stage responses that follow it. Linear
 * tables are built once from one set of slopes. They are handed to a chain in ascending reader
 * position, and the same slopes feed the reference, so any mismatch points to wiring or filtering
 * rather than to table values. The comparisons use four host-rate and exponent settings. The
 * shared ChainTesting helpers run the checks on identical channels, feedback-only knobs, bias and
 * sag timing, and deferred knob updates.
 */
#include "amps/Mark1Chains.h"
#include "ChainTesting.h"

#include <gtest/gtest.h>

// Amplifier A's chains on synthetic tables: linearised responses against
// the product of their members' responses (ChainTesting.h), the feedback
// loop, wiring and fixed settings, and the power amp's nonlinear behaviour.
namespace
{
using namespace ChainTesting;

/** Table slopes of a linearised chain: tubes invert, as real ones do. */
struct Slopes
{
    // Every slope is negative so that each table inverts like a tube stage. The phase splitter's
    // large slope gives the feedback loop enough gain to pass the loop-strength check in
    // LinearisedPowerAmpMatchesTheClosedFeedbackLoop.
    double first2D = -2.0, second2D = -1.5, third2D = -3.0;
    double curve7 = -2.0, curve13 = -1.0, curve16 = -4.0;
    double driver = -1.5, phaseSplitter = -200.0, pushPull = -1.0;
};

// Tables derived from one Slopes, so a reference built from a default Slopes sees exactly the
// slopes these tables carry.
struct LinearTables
{
    Slopes slopes;
    // Members are initialised in declaration order, and slopes is declared first, so it holds its
    // values before any table reads them.
    Linear2DTable first2D{ slopes.first2D }, second2D{ slopes.second2D }, third2D{ slopes.third2D };
    std::vector<float> curve7 = linearCurve (slopes.curve7);
    std::vector<float> curve13 = linearCurve (slopes.curve13);
    std::vector<float> curve16 = linearCurve (slopes.curve16);
    std::vector<float> driver = linearCurve (slopes.driver);
    std::vector<float> phaseSplitter = linearCurve (slopes.phaseSplitter);
    std::vector<float> pushPull = linearCurve (slopes.pushPull);
};

// Built on first call and kept for the rest of the run, so every chain in this file receives the
// same table objects.
const LinearTables& linearTables()
{
    static const LinearTables tables;
    return tables;
}

/** Tables in the order the amplifier module hands them over: ascending position. */
template <typename Chain> void handOverLinear (Chain& chain)
{
    const auto& t = linearTables();
    // Chosen at compile time: preamps read 2D tables at 1, 4 and 10 and curves at 7, 13 and 16;
    // power amps read only curves. These are the positions TableReadingPositions expects.
    if constexpr (isPreamp<Chain>)
    {
        handOver2D (chain, 1, t.first2D);
        handOver2D (chain, 4, t.second2D);
        handOverCurve (chain, 7, t.curve7);
        handOver2D (chain, 10, t.third2D);
        handOverCurve (chain, 13, t.curve13);
        handOverCurve (chain, 16, t.curve16);
    }
    else
    {
        handOverCurve (chain, 2, t.driver);
        handOverCurve (chain, 6, t.phaseSplitter);
        handOverCurve (chain, 9, t.pushPull);
        // Both push-pull readers get the same curve; powerAmpReference counts the two parallel
        // pairs with its factor 2.0.
        handOverCurve (chain, 10, t.pushPull);
    }
}

// ---------------------------------------------------------------------------
// References
// ---------------------------------------------------------------------------

/** Amplifier A's preamp as the product of its members' responses. */
template <typename GainStageType, typename PostTube2StageType, typename ToneStackType>
Complex preampReference (float secondPlateLowpassHz, const Knobs& knobs, const Slopes& s, float fs, Complex zi)
{
    // Factors follow signal order: a slope for each table, then the fixed filters and stages after
    // it. Only the second plate's lowpass corner differs between channels, 2292 Hz for channels 1
    // and 2 and 2558 Hz for channel 3.
    return s.first2D * lowpass (12949.0f, fs, zi) * gainStageResponse<GainStageType> (knobs, fs, zi) * s.second2D *
           lowpass (secondPlateLowpassHz, fs, zi) * fixedStageResponse<PostTube2StageType> (fs, zi) * s.curve7 *
           lowpass (1793.0f, fs, zi) * highpass (21.92f, fs, zi) * s.third2D * lowpass (4068.0f, fs, zi) *
           fixedStageResponse<Mark1PostTube4Stage> (fs, zi) * s.curve13 * lowpass (16000.0f, fs, zi) *
           fixedStageResponse<Mark1PostTube5Stage> (fs, zi) * s.curve16 * lowpass (16000.0f, fs, zi) *
           fixedStageResponse<Mark1PreToneStackStage> (fs, zi) * toneStackResponse<ToneStackType> (knobs, fs, zi);
}

/** Amplifier A's power amp: forward path around the closed feedback loop,
    the loop delayed by one oversampled sample, and the block output scale. */
Complex powerAmpReference (const Knobs& knobs, const Slopes& s, float hostRate, int exponent, float fs, Complex zi)
{
    // The forward path splits into the part before the loop and the part inside it. Only
    // insideLoop and feedback go into the closed loop.
    const Complex beforeLoop = fixedStageResponse<Mark1PreTube7Stage> (fs, zi) * s.driver * lowpass (16000.0f, fs, zi) *
                               fixedStageResponse<Mark1PostTube7Stage> (fs, zi) * highpass (7.23f, fs, zi);
    // The two parallel push-pull pairs add.
    const Complex insideLoop = s.phaseSplitter * lowpass (12865.0f, fs, zi) * highpass (15.39f, fs, zi) * 2.0 *
                               pushPullGain (s.pushPull) * lowpass (16000.0f, fs, zi) *
                               transformerResponse (hostRate, exponent, static_cast<double> (0.035f), zi);
    // The feedback path is scaled by 0.5 and carries the presence and resonance network and a
    // 3.38627 Hz highpass; knobs reach the power amp only here.
    const Complex feedback =
        0.5 * presenceResonanceResponse<Mark1PresenceResonanceStage> (knobs, fs, zi) * highpass (3.38627f, fs, zi);
    // The final 0.045 is the same block output scale that PowerAmpFixedSettings checks as
    // outputScale.
    return closedLoop (beforeLoop, insideLoop, feedback, zi) * highpass (10.0f, fs, zi) * static_cast<double> (0.045f);
}

// Each entry pairs a host rate with an exponent, covering three host rates and exponents 0 to 3;
// the exponent reaches the reference only through transformerResponse.
constexpr Setting linearSettings[] = { { 44100.0f, 0 }, { 44100.0f, 2 }, { 96000.0f, 1 }, { 48000.0f, 3 } };

TEST (Mark1Chains, LinearisedPreampsMatchTheirMembersResponses)
{
    const Slopes s;
    // Preamps are compared to 0.05, looser than the power amp's 0.002.
    expectLinearResponse<Mark1Ch1Preamp> (
        handOverLinear<Mark1Ch1Preamp>,
        [&] (const Knobs& k, float, int, float fs, Complex zi)
        {
            return preampReference<Mark1Ch1GainStage, Mark1PostTube2Stage, Mark1Ch1ToneStackMasterStage> (2292.0f, k, s,
                                                                                                          fs, zi);
        },
        0.05, linearSettings);
    expectLinearResponse<Mark1Ch2Preamp> (
        handOverLinear<Mark1Ch2Preamp>,
        [&] (const Knobs& k, float, int, float fs, Complex zi)
        {
            // Channel 2 shares channel 1's post-tube-2 stage and 2292 Hz corner, and differs only
            // in gain stage and tone stack.
            return preampReference<Mark1Ch2GainStage, Mark1PostTube2Stage, Mark1Ch2ToneStackMasterStage> (2292.0f, k, s,
                                                                                                          fs, zi);
        },
        0.05, linearSettings);
    expectLinearResponse<Mark1Ch3Preamp> (
        handOverLinear<Mark1Ch3Preamp>,
        [&] (const Knobs& k, float, int, float fs, Complex zi)
        {
            return preampReference<Mark1Ch3GainStage, Mark1Ch3PostTube2Stage, Mark1Ch3ToneStackMasterStage> (2558.0f, k,
                                                                                                             s, fs, zi);
        },
        0.05, linearSettings);
}

TEST (Mark1Chains, LinearisedPowerAmpMatchesTheClosedFeedbackLoop)
{
    const Slopes s;
    // The loop is strong enough to matter: with the phase splitter's slope
    // the feedback changes the mid-band level by several dB.
    const Knobs knobs;
    const float fs = 44100.0f;
    const Complex zi = std::polar (1.0, -2.0 * pi * 1000.0 / fs);
    // A slope of 1e-9 makes the loop gain negligible. Dividing each response by its own
    // phase-splitter slope cancels that slope from the forward path, so the ratio is the
    // feedback's effect alone. A ratio of 0.5, for example, is -6.02 dB and passes.
    Slopes open = s;
    open.phaseSplitter = 1.0e-9;
    const double loopEffect = std::abs (powerAmpReference (knobs, s, fs, 0, fs, zi) / s.phaseSplitter) /
                              std::abs (powerAmpReference (knobs, open, fs, 0, fs, zi) / open.phaseSplitter);
    // ASSERT stops the test here, because a weak loop would let the comparison below pass without
    // exercising the feedback.
    ASSERT_LT (20.0 * std::log10 (loopEffect), -2.0);

    expectLinearResponse<Mark1Ch1PowerAmp> (
        handOverLinear<Mark1Ch1PowerAmp>,
        [&] (const Knobs& k, float hostRate, int exponent, float rate, Complex z)
        { return powerAmpReference (k, s, hostRate, exponent, rate, z); },
        0.002, linearSettings);
}

// ---------------------------------------------------------------------------
// Wiring, fixed settings and nonlinear behaviour
// ---------------------------------------------------------------------------

TEST (Mark1Chains, TableReadingPositions)
{
    // The same expectations are built from the positions that handOverLinear uses.
    const auto preamp = readersAt (19, { 1, 4, 10 }, { 7, 13, 16 });
    const auto powerAmp = readersAt (16, {}, { 2, 6, 9, 10 });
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
    // The same double that powerAmpReference gets from static_cast<double> (0.035f), so the layout
    // constant and the reference agree exactly.
    EXPECT_EQ (Mark1PowerAmpLayout::transformerOutputGain, 0.03500000014901161);
    EXPECT_EQ (Mark1Ch2PowerAmp::outputScale, 0.045f);
    EXPECT_EQ (chain.getBias(), 0.5f);
    EXPECT_STREQ (chain.getName(), "FxModuleBase");
}

// Curves go to the driver and phase splitter at 2 and 6, with the two push-pull readers at 9 and
// 10 passed as a separate group.
void prepareCurved (auto& chain, float rate, int exponent)
{
    prepareCurvedPowerAmp (chain, rate, exponent, { 2, 6 }, { 9, 10 });
}

TEST (Mark1Chains, PowerAmpsAreIdenticalAndBlockOutputIsTheScaledSettleOutput)
{
    // The channels' power amps must behave the same, and each block's output must equal the settle
    // output times 0.045.
    expectIdenticalPowerAmpsWithScaledSettleOutput<Mark1Ch1PowerAmp, Mark1Ch2PowerAmp, Mark1Ch3PowerAmp> (
        [] (auto& chain, float rate, int k) { prepareCurved (chain, rate, k); }, 0.045f);
}

TEST (Mark1Chains, PresenceAndResonanceOnlyActThroughTheFeedbackPath)
{
    expectPresenceAndResonanceOnlyInTheFeedbackPath<Mark1Ch1PowerAmp> ([] (auto& chain, float rate, int k)
                                                                       { prepareCurved (chain, rate, k); });
}

TEST (Mark1Chains, BiasAndSagActAtTheNextSampleWithoutCoefficientUpdate)
{
    expectBiasAndSagActAtTheNextSample<Mark1Ch1PowerAmp> ([] (auto& chain, float rate, int k)
                                                          { prepareCurved (chain, rate, k); });
}

TEST (Mark1Chains, KnobSetterAloneLeavesThePreampUnchanged)
{
    // Uses the linear tables so that any change in the preamp's output can only come from a knob.
    expectKnobSettersWaitForTheCoefficientUpdate<Mark1Ch2Preamp> (handOverLinear<Mark1Ch2Preamp>);
}
} // namespace
