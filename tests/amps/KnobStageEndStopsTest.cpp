// The end stops of the knob stages of all three amplifiers, as one table:
// the nine gain stages and the nine tone stacks with master. A pot on an end
// stop may short a capacitor; the prototype must then drop that order
// exactly (zero top coefficients), and a ramp onto the end stop must leave
// no undamped pole at z = -1 ringing at Nyquist.

#include "StageTesting.h"
#include "amps/Mark1Stages.h"
#include "amps/Mark2Stages.h"
#include "amps/Mark3Stages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace StageTesting;

namespace
{
/** Ramps a stage at 44.1 kHz from `start` onto `endStop` and runs the ramp
    out; the stage then holds the end stop's coefficients. */
template <typename Stage, typename Start, typename EndStop> Stage rampedOnto (Start start, EndStop endStop)
{
    Stage stage;
    stage.setSampleRate (44100.0f);
    start (stage);
    stage.updateCoefficients();
    stage.beginCoefficientRamp();
    endStop (stage);
    stage.updateCoefficients();
    stage.beginCoefficientRamp();
    double x = 0.0;
    for (int n = 0; n < stage.getRampLength(); ++n)
        stage.tickMono (&x);
    EXPECT_FALSE (stage.isRamping());
    return stage;
}

const auto gainTo = [] (float value) { return [value] (auto& stage) { stage.setGain (value); }; };
const auto allTo = [] (float value) { return [value] (auto& stage) { setAllKnobs (stage, value); }; };
const auto lowZeroMidOne = [] (auto& stage)
{
    stage.setLow (0.0f);
    stage.setMid (1.0f);
    stage.setMaster (1.0f);
};

/** Gain 0 is silence with a live denominator; gain 1 shorts the bridging
    capacitor (top order gone) where the circuit has one, and keeps the full
    order where it has none. Neither end stop rings. */
template <typename Stage> void checkGainStage (bool fullGainShortsTopOrder)
{
    constexpr int N = Stage::order;
    std::vector<double> den, num;
    Stage stage;
    stage.setGain (0.0f);
    prototypeOf (stage, den, num);
    for (double b : num)
        EXPECT_EQ (b, 0.0);
    EXPECT_GT (den[0], 0.0);

    stage.setGain (1.0f);
    prototypeOf (stage, den, num);
    EXPECT_GT (den[0], 0.0);
    if (fullGainShortsTopOrder)
    {
        EXPECT_EQ (den[N], 0.0);
        EXPECT_EQ (num[N], 0.0);
        const auto ramped = rampedOnto<Stage> (gainTo (0.6f), gainTo (1.0f));
        EXPECT_EQ (ramped.getCurrentA (N), 0.0);
        EXPECT_EQ (ramped.getCurrentB (N), 0.0);
    }
    else
    {
        EXPECT_NE (den[N], 0.0);
    }

    for (float end : { 0.0f, 1.0f })
        EXPECT_LT (nyquistToneAfterEndStop<Stage> (gainTo (0.6f), gainTo (end)), 1e-9) << "gain " << end;
}

/** Every corner of low, mid, high and master is finite with a live a0;
    master 0 is silence; low 0 with mid 1 puts the bass and mid capacitors
    in parallel (order 2); the master pot loads the stack into K MOhm:
    a = K X at 0 and (K + 1) X - Y at 1, b = Z at 1. */
template <typename Stage> void checkToneStack (bool)
{
    using Network = typename Stage::NetworkType;
    std::vector<double> den, num;
    Stage stage;
    for (float low : { 0.0f, 1.0f })
        for (float mid : { 0.0f, 1.0f })
            for (float high : { 0.0f, 1.0f })
                for (float master : { 0.0f, 1.0f })
                {
                    stage.setLow (low);
                    stage.setMid (mid);
                    stage.setHigh (high);
                    stage.setMaster (master);
                    prototypeOf (stage, den, num);
                    SCOPED_TRACE (testing::Message()
                                  << "low " << low << " mid " << mid << " high " << high << " master " << master);
                    EXPECT_GT (den[0], 0.0);
                    for (size_t k = 0; k < 4; ++k)
                    {
                        ASSERT_TRUE (std::isfinite (den[k]) && std::isfinite (num[k]));
                        if (master == 0.0f)
                            EXPECT_EQ (num[k], 0.0);
                    }
                    if (low == 0.0f && mid == 1.0f)
                    {
                        EXPECT_EQ (den[3], 0.0);
                        EXPECT_EQ (num[3], 0.0);
                    }
                }

    setAllKnobs (stage, 0.3f);
    const ToneTermValues terms (Network::lowFraction (0.3f), widen (0.3f), widen (0.3f));
    double x[4], y[4], z[4];
    evaluateToneTable (Network::x, terms, x);
    evaluateToneTable (Network::y, terms, y);
    evaluateToneTable (Network::z, terms, z);
    const double k = Network::seriesRatio;
    stage.setMaster (0.0f);
    prototypeOf (stage, den, num);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (den[i], k * x[i]) << i;
    stage.setMaster (1.0f);
    prototypeOf (stage, den, num);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (den[i], (k + 1.0) * x[i] - y[i]) << i;
        EXPECT_EQ (num[i], i == 0 ? 0.0 : z[i]) << i;
    }

    const auto ramped = rampedOnto<Stage> (allTo (0.6f), lowZeroMidOne);
    EXPECT_EQ (ramped.getCurrentA (3), 0.0);
    EXPECT_EQ (ramped.getCurrentB (3), 0.0);
    EXPECT_LT (nyquistToneAfterEndStop<Stage> (allTo (0.6f), lowZeroMidOne), 1e-9);
}

struct KnobStageCase
{
    const char* name;
    std::function<void (bool)> check;
    bool fullGainShortsTopOrder = false; ///< gain stages only
};
} // namespace

TEST (KnobStages, EndStopsOfEveryGainStageAndToneStack)
{
    const KnobStageCase cases[] = {
        { "A ch1 gain", checkGainStage<Mark1Ch1GainStage>, true },
        { "A ch2 gain", checkGainStage<Mark1Ch2GainStage>, true },
        { "A ch3 gain", checkGainStage<Mark1Ch3GainStage>, true },
        { "B ch1 gain", checkGainStage<Mark2Ch1GainStage>, true },
        { "B ch2 gain", checkGainStage<Mark2Ch2GainStage>, true },
        { "B ch3 gain", checkGainStage<Mark2Ch3GainStage>, true },
        { "C ch1 gain", checkGainStage<Mark3Ch1GainStage>, false }, // a2 never vanishes
        { "C ch2 gain", checkGainStage<Mark3Ch2GainStage>, false }, // no bridging capacitor
        { "C ch3 gain", checkGainStage<Mark3Ch3GainStage>, true },
        { "A ch1 tone stack", checkToneStack<Mark1Ch1ToneStackMasterStage> },
        { "A ch2 tone stack", checkToneStack<Mark1Ch2ToneStackMasterStage> },
        { "A ch3 tone stack", checkToneStack<Mark1Ch3ToneStackMasterStage> },
        { "B ch1 tone stack", checkToneStack<Mark2Ch1ToneStackMasterStage> },
        { "B ch2 tone stack", checkToneStack<Mark2Ch2ToneStackMasterStage> },
        { "B ch3 tone stack", checkToneStack<Mark2Ch3ToneStackMasterStage> },
        { "C ch1 tone stack", checkToneStack<Mark3Ch1ToneStackMasterStage> },
        { "C ch2 tone stack", checkToneStack<Mark3Ch2ToneStackMasterStage> },
        { "C ch3 tone stack", checkToneStack<Mark3Ch3ToneStackMasterStage> },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.check (c.fullGainShortsTopOrder);
    }
}
