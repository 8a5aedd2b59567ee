/*
 * Checks amplifier B's preamp and power-amp chains by handing them synthetic tables with constant
 * slopes, so each chain becomes linear and its measured response can be compared with a reference
 * built as the product of its members' responses. handOverLinear feeds each chain the shared
 * tables from linearTables at the positions the chain reads. The reference functions rebuild the
 * same signal path from Slopes, the fixed stages and the knob-dependent stages. The power-amp
 * reference wraps phase splitter, push-pull pairs and transformer in a feedback loop, and one test
 * first proves that loop changes the level. The remaining tests pin reading positions, layout
 * types, fixed constants and nonlinear power-amp behaviour.
 */
#include "amps/Mark2Chains.h"
#include "ChainTesting.h"

#include <gtest/gtest.h>

// Amplifier B's chains on synthetic tables: linearised responses against
// the product of their members' responses (ChainTesting.h), the feedback
// loop, wiring and fixed settings, and the power amp's nonlinear behaviour.
namespace
{
using namespace ChainTesting;

/** Table slopes of a linearised chain: tubes invert, as real ones do. */
struct Slopes
{
    // Negative slopes make each tube stage invert; the reference functions multiply these same
    // fields in, so changing one value moves both sides of a comparison together.
    double tube2 = -2.0, ch12Tube6 = -1.5, ch12Tube9 = -3.0;
    double ch3Tube5 = -2.5, ch3Tube8 = -3.0, ch3Tube11 = -1.5, ch3Tube14 = -2.0, ch3Tube17 = -4.0;
    // The phase splitter's large slope is what makes the feedback loop strong enough for the
    // loop-effect assertion to pass; shrinking it toward zero opens the loop.
    double driver = -1.5, phaseSplitter = -200.0, pushPull = -1.0;
};

// Positions that take a 2D table get a Linear2DTable and the others a curve, matching handOver2D
// versus handOverCurve in handOverLinear.
struct LinearTables
{
    Slopes slopes;
    Linear2DTable tube2{ slopes.tube2 }, ch12Tube6{ slopes.ch12Tube6 }, ch12Tube9{ slopes.ch12Tube9 };
    Linear2DTable ch3Tube5{ slopes.ch3Tube5 }, ch3Tube11{ slopes.ch3Tube11 };
    std::vector<float> ch3Tube8 = linearCurve (slopes.ch3Tube8);
    std::vector<float> ch3Tube14 = linearCurve (slopes.ch3Tube14);
    std::vector<float> ch3Tube17 = linearCurve (slopes.ch3Tube17);
    std::vector<float> driver = linearCurve (slopes.driver);
    std::vector<float> phaseSplitter = linearCurve (slopes.phaseSplitter);
    std::vector<float> pushPull = linearCurve (slopes.pushPull);
};

// A function-local static, so the tables are built once on first use and shared by every test in
// this file.
const LinearTables& linearTables()
{
    static const LinearTables tables;
    return tables;
}

/** Tables in the order the amplifier module hands them over: ascending position. */
template <typename Chain> void handOverLinear (Chain& chain)
{
    const auto& t = linearTables();
    // Channel 3 is checked before the generic preamp branch, so that branch only handles channels
    // 1 and 2; every other chain type falls through to the power-amp branch.
    if constexpr (std::is_same_v<Chain, Mark2Ch3Preamp>)
    {
        handOver2D (chain, 2, t.tube2);
        handOver2D (chain, 5, t.ch3Tube5);
        handOverCurve (chain, 8, t.ch3Tube8);
        handOver2D (chain, 11, t.ch3Tube11);
        handOverCurve (chain, 14, t.ch3Tube14);
        handOverCurve (chain, 17, t.ch3Tube17);
    }
    else if constexpr (isPreamp<Chain>)
    {
        handOver2D (chain, 2, t.tube2);
        handOver2D (chain, 6, t.ch12Tube6);
        handOver2D (chain, 9, t.ch12Tube9);
    }
    else
    {
        handOverCurve (chain, 2, t.driver);
        handOverCurve (chain, 6, t.phaseSplitter);
        handOverCurve (chain, 9, t.pushPull);
        // Positions 9 and 10 get the same push-pull curve; the reference accounts for the two
        // identical parallel pairs with the factor 2.0 ahead of pushPullGain.
        handOverCurve (chain, 10, t.pushPull);
    }
}

// ---------------------------------------------------------------------------
// References
// ---------------------------------------------------------------------------

/** Channels 1 and 2: `preGain` is position 4's response (a fixed network in
    channel 1, the 7.234 Hz coupling highpass in channel 2). */
template <typename GainStageType, typename PreToneStackType, typename ToneStackType>
Complex ch12PreampReference (Complex preGain, const Knobs& knobs, const Slopes& s, float fs, Complex zi)
{
    // Each factor is one member in signal order: a fixed network, a tube's slope with its lowpass,
    // and so on, ending with the knob-dependent tone stack.
    return fixedStageResponse<Mark2PreTube1Stage> (fs, zi) * s.tube2 * lowpass (12885.0f, fs, zi) * preGain *
           gainStageResponse<GainStageType> (knobs, fs, zi) * s.ch12Tube6 * lowpass (16000.0f, fs, zi) *
           fixedStageResponse<Mark2Ch1PostTube2Stage> (fs, zi) * s.ch12Tube9 * lowpass (7368.0f, fs, zi) *
           fixedStageResponse<PreToneStackType> (fs, zi) * toneStackResponse<ToneStackType> (knobs, fs, zi);
}

Complex ch3PreampReference (const Knobs& knobs, const Slopes& s, float fs, Complex zi)
{
    return fixedStageResponse<Mark2PreTube1Stage> (fs, zi) * s.tube2 * lowpass (12885.0f, fs, zi) *
           gainStageResponse<Mark2Ch3GainStage> (knobs, fs, zi) * s.ch3Tube5 * lowpass (2522.0f, fs, zi) *
           fixedStageResponse<Mark2Ch3PostTube2Stage> (fs, zi) * 0.0586875 * s.ch3Tube8 * lowpass (16000.0f, fs, zi) *
           highpass (21.922f, fs, zi) * s.ch3Tube11 * lowpass (4050.0f, fs, zi) *
           fixedStageResponse<Mark2Ch3PostTube4Stage> (fs, zi) * s.ch3Tube14 * lowpass (4749.0f, fs, zi) *
           fixedStageResponse<Mark2Ch3PostTube5Stage> (fs, zi) * s.ch3Tube17 * lowpass (16000.0f, fs, zi) *
           fixedStageResponse<Mark2Ch3PreToneStackStage> (fs, zi) *
           toneStackResponse<Mark2Ch3ToneStackMasterStage> (knobs, fs, zi);
}

/** Driver section, then the loop around phase splitter, two parallel
    push-pull pairs and the transformer, presence-resonance network and
    3.38627 Hz highpass in the feedback path; 10 Hz highpass and the block
    output scale after it. */
Complex powerAmpReference (const Knobs& knobs, const Slopes& s, float hostRate, int exponent, float fs, Complex zi)
{
    // Driver tube and its networks sit outside the loop and are not affected by feedback.
    const Complex beforeLoop = fixedStageResponse<Mark2PreTube7Stage> (fs, zi) * s.driver * lowpass (16000.0f, fs, zi) *
                               fixedStageResponse<Mark2PostTube7Stage> (fs, zi) * highpass (7.23f, fs, zi);
    const Complex insideLoop = s.phaseSplitter * lowpass (12865.0f, fs, zi) * highpass (15.39f, fs, zi) * 2.0 *
                               pushPullGain (s.pushPull) * lowpass (16000.0f, fs, zi) *
                               transformerResponse (hostRate, exponent, static_cast<double> (0.035f), zi);
    const Complex feedback =
        0.5 * presenceResonanceResponse<Mark2PresenceResonanceStage> (knobs, fs, zi) * highpass (3.38627f, fs, zi);
    // The 10 Hz highpass and the 0.045f block output scale follow the loop; 0.045f matches
    // Mark2Ch3PowerAmp::outputScale.
    return closedLoop (beforeLoop, insideLoop, feedback, zi) * highpass (10.0f, fs, zi) * static_cast<double> (0.045f);
}

// Each entry pairs a host rate with an oversampling exponent, so every comparison runs at three
// rate and oversampling combinations.
constexpr Setting settings[] = { { 44100.0f, 0 }, { 48000.0f, 2 }, { 96000.0f, 1 } };

TEST (Mark2Chains, LinearisedPreampsMatchTheirMembersResponses)
{
    const Slopes s;
    expectLinearResponse<Mark2Ch1Preamp> (
        handOverLinear<Mark2Ch1Preamp>,
        [&] (const Knobs& k, float, int, float fs, Complex zi)
        {
            // Channel 1's position-4 response is its fixed pre-gain network.
            return ch12PreampReference<Mark2Ch1GainStage, Mark2Ch1PreToneStackStage, Mark2Ch1ToneStackMasterStage> (
                fixedStageResponse<Mark2Ch1PreGainStage> (fs, zi), k, s, fs, zi);
        },
        0.05, settings);
    expectLinearResponse<Mark2Ch2Preamp> (
        handOverLinear<Mark2Ch2Preamp>,
        [&] (const Knobs& k, float, int, float fs, Complex zi)
        {
            // Channel 2's position 4 is the 7.234 Hz highpass, matching the FixedHighpass<7.234f>
            // type asserted for Ch2::preGain.
            return ch12PreampReference<Mark2Ch2GainStage, Mark2Ch2PreToneStackStage, Mark2Ch2ToneStackMasterStage> (
                highpass (7.234f, fs, zi), k, s, fs, zi);
        },
        0.05, settings);
    expectLinearResponse<Mark2Ch3Preamp> (
        handOverLinear<Mark2Ch3Preamp>,
        [&] (const Knobs& k, float, int, float fs, Complex zi) { return ch3PreampReference (k, s, fs, zi); }, 0.05,
        settings);
}

TEST (Mark2Chains, LinearisedPowerAmpMatchesTheClosedFeedbackLoop)
{
    const Slopes s;
    // The loop is strong enough to matter: with the phase splitter's slope
    // the feedback changes the mid-band level by several dB.
    const Knobs knobs;
    const float fs = 44100.0f;
    // zi is z^-1 at 1 kHz on the unit circle, i.e. e^(-j·2π·1000/44100).
    const Complex zi = std::polar (1.0, -2.0 * pi * 1000.0 / fs);
    Slopes open = s;
    // A slope of 1e-9 makes the loop gain negligible, so the feedback is effectively open.
    open.phaseSplitter = 1.0e-9;
    // Dividing each response by its own phase-splitter slope leaves only the feedback's effect;
    // the closed loop must be more than 2 dB quieter, i.e. loopEffect below 10^(-2/20) ≈ 0.794.
    const double loopEffect = std::abs (powerAmpReference (knobs, s, fs, 0, fs, zi) / s.phaseSplitter) /
                              std::abs (powerAmpReference (knobs, open, fs, 0, fs, zi) / open.phaseSplitter);
    ASSERT_LT (20.0 * std::log10 (loopEffect), -2.0);

    expectLinearResponse<Mark2Ch2PowerAmp> (
        handOverLinear<Mark2Ch2PowerAmp>,
        [&] (const Knobs& k, float hostRate, int exponent, float rate, Complex z)
        { return powerAmpReference (k, s, hostRate, exponent, rate, z); },
        0.002, settings);
}

// ---------------------------------------------------------------------------
// Wiring, fixed settings and nonlinear behaviour
// ---------------------------------------------------------------------------

TEST (Mark2Chains, TableReadingPositions)
{
    // The second list holds the 2D-table positions and the third the curve positions, the same
    // ones handOverLinear uses; channels 1 and 2 share one layout and all three power amps
    // another.
    const auto ch12Preamp = readersAt (12, { 2, 6, 9 }, {});
    const auto ch3Preamp = readersAt (20, { 2, 5, 11 }, { 8, 14, 17 });
    const auto powerAmp = readersAt (16, {}, { 2, 6, 9, 10 });
    EXPECT_EQ (readerPositions<Mark2Ch1Preamp>(), ch12Preamp);
    EXPECT_EQ (readerPositions<Mark2Ch2Preamp>(), ch12Preamp);
    EXPECT_EQ (readerPositions<Mark2Ch3Preamp>(), ch3Preamp);
    EXPECT_EQ (readerPositions<Mark2Ch1PowerAmp>(), powerAmp);
    EXPECT_EQ (readerPositions<Mark2Ch2PowerAmp>(), powerAmp);
    EXPECT_EQ (readerPositions<Mark2Ch3PowerAmp>(), powerAmp);
}

TEST (Mark2Chains, ChannelsOneAndTwoDifferOnlyWhereTheCircuitsDo)
{
    // Same classes at every other position: each chain owns its own
    // coupling network after the second tube.
    using Ch1 = Mark2Ch1PreampLayout;
    using Ch2 = Mark2Ch2PreampLayout;
    static_assert (std::is_same_v<decltype (Ch1::postTube2), decltype (Ch2::postTube2)>);
    static_assert (std::is_same_v<decltype (Ch1::lowpass10), decltype (Ch2::lowpass10)>);
    // Channel 2's pre-gain is a plain 7.234 Hz highpass, channel 1's its own fixed stage; the
    // other positions checked above have identical types.
    static_assert (std::is_same_v<decltype (Ch2::preGain), FixedHighpass<7.234f>>);
    static_assert (std::is_same_v<decltype (Ch1::preGain), Mark2Ch1PreGainStage>);

    Mark2Ch1Preamp first;
    Mark2Ch2Preamp second;
    // Same type does not mean shared state: each chain holds its own postTube2 instance.
    EXPECT_NE (static_cast<const void*> (&first.getMembers().postTube2),
               static_cast<const void*> (&second.getMembers().postTube2));
}

TEST (Mark2Chains, PowerAmpFixedSettings)
{
    Mark2Ch3PowerAmp chain;
    const auto& m = chain.getMembers();
    // Both push-pull pairs use a bias range of 12.
    EXPECT_EQ (m.pushPull9.getBiasRange(), 12.0f);
    EXPECT_EQ (m.pushPull10.getBiasRange(), 12.0f);
    // Exact equality, so the layout constants must be stored as these float-rounded values (e.g.
    // -40.97f reads back as -40.970001220703125).
    EXPECT_EQ (Mark2PowerAmpLayout::pushPullBiasOffset, -40.970001220703125f);
    EXPECT_EQ (Mark2PowerAmpLayout::pushPullSagCeiling, 5.0f);
    EXPECT_EQ (Mark2PowerAmpLayout::transformerOutputGain, 0.03500000014901161);
    EXPECT_EQ (Mark2Ch3PowerAmp::outputScale, 0.04500000178813934f);
    // The default bias is 0.5 and the default sag 0.
    EXPECT_EQ (chain.getBias(), 0.5f);
    EXPECT_EQ (chain.getSag(), 0.0f);
    EXPECT_STREQ (chain.getName(), "FxModuleBase");
}

void prepareCurved (auto& chain, float rate, int exponent)
{
    // Positions 2 and 6 in the first list and the push-pull pairs 9 and 10 in the second, as in
    // handOverLinear's power-amp branch.
    prepareCurvedPowerAmp (chain, rate, exponent, { 2, 6 }, { 9, 10 });
}

TEST (Mark2Chains, PowerAmpsAreIdenticalAndBlockOutputIsTheScaledSettleOutput)
{
    // 0.045f is the block output scale the settle output is multiplied by, the same value as
    // outputScale.
    expectIdenticalPowerAmpsWithScaledSettleOutput<Mark2Ch1PowerAmp, Mark2Ch2PowerAmp, Mark2Ch3PowerAmp> (
        [] (auto& chain, float rate, int k) { prepareCurved (chain, rate, k); }, 0.045f);
}

TEST (Mark2Chains, PowerAmpKnobs)
{
    auto prepare = [] (auto& chain, float rate, int k) { prepareCurved (chain, rate, k); };
    // Only channel 1's power amp is checked here; the preceding test shows all three behave
    // identically.
    expectPresenceAndResonanceOnlyInTheFeedbackPath<Mark2Ch1PowerAmp> (prepare);
    expectBiasAndSagActAtTheNextSample<Mark2Ch1PowerAmp> (prepare);
}

TEST (Mark2Chains, PreampKnobSetterAloneChangesNothing)
{
    // Preamps of channels 3 and 2 are checked; channel 1 shares channel 2's layout apart from
    // position 4.
    expectKnobSettersWaitForTheCoefficientUpdate<Mark2Ch3Preamp> (handOverLinear<Mark2Ch3Preamp>);
    expectKnobSettersWaitForTheCoefficientUpdate<Mark2Ch2Preamp> (handOverLinear<Mark2Ch2Preamp>);
}
} // namespace
