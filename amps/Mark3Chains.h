#pragma once

#include "amps/ChainFrame.h"
#include "amps/ChainUnits.h"
#include "amps/Mark3Stages.h"

#include <tuple>

/** The first four tube sections of amplifier C's preamp in channels 1 and 2:
    triodes with cathode memory at positions 1 and 4 (the gain control
    between them), static triode curves at 7 and 10, each with its plate
    lowpass and a coupling network after it. The network after the fourth
    tube (position 12) passes DC: it carries that tube's plate voltage on as
    the bias of what follows, which channel 2's cathode follower needs.

    Positions: 1 tube1, 2 lowpass2, 3 gain, 4 tube4, 5 lowpass5, 6 postTube2,
    7 tube7, 8 lowpass8, 9 postTube3, 10 tube10, 11 lowpass11, 12 postTube4. */
template <typename GainStageType, typename PostTube2StageType> struct Mark3Ch12PreampFront
{
    Tube2TableReaderPCA tube1;
    FixedLowpass<16000.0f> lowpass2;
    GainStageType gain;
    Tube2TableReaderPCA tube4;
    FixedLowpass<16000.0f> lowpass5;
    PostTube2StageType postTube2;
    Tube1TableReader tube7;
    FixedLowpass<8726.0f> lowpass8;
    Mark3Ch12PostTube3Stage postTube3;
    Tube1TableReader tube10;
    FixedLowpass<16000.0f> lowpass11;
    Mark3Ch12PostTube4Stage postTube4;

    auto frontMembers() noexcept
    {
        return std::tie (tube1, lowpass2, gain, tube4, lowpass5, postTube2, tube7, lowpass8, postTube3, tube10,
                         lowpass11, postTube4);
    }

    template <typename Lane> void tickFront (Lane x) noexcept
    {
        tickMember (tube1, x);
        tickMember (lowpass2, x);
        tickMember (gain, x);
        tickMember (tube4, x);
        tickMember (lowpass5, x);
        tickMember (postTube2, x);
        tickMember (tube7, x);
        tickMember (lowpass8, x);
        tickMember (postTube3, x);
        tickMember (tube10, x);
        tickMember (lowpass11, x);
        tickMember (postTube4, x);
    }
};

/** Amplifier C's channel-1 preamp: the four tube sections, then the tone
    stack with master (position 13). */
struct Mark3Ch1PreampLayout : Mark3Ch12PreampFront<Mark3Ch1GainStage, Mark3Ch1PostTube2Stage>
{
    /** tick is tickMember on every member in order (see ChainFrame.h). */
    static constexpr bool membersInSeries = true;

    Mark3Ch1ToneStackMasterStage toneStack;

    auto members() noexcept { return std::tuple_cat (frontMembers(), std::tie (toneStack)); }

    template <typename Lane> void tick (Lane x) noexcept
    {
        tickFront (x);
        tickMember (toneStack, x);
    }
};

/** Amplifier C's channel-2 preamp: the four tube sections, then a cathode
    follower (position 13, a curve over 40..160 V of grid voltage, biased by
    the DC the fourth tube's network passes), its lowpass, a fixed network
    and the tone stack with master.

    Positions 1..12 as in the front, 13 tube13, 14 lowpass14,
    15 preToneStack, 16 toneStack. */
struct Mark3Ch2PreampLayout : Mark3Ch12PreampFront<Mark3Ch2GainStage, Mark3Ch2PostTube2Stage>
{
    /** tick is tickMember on every member in order (see ChainFrame.h). */
    static constexpr bool membersInSeries = true;

    Tube1TableReader tube13;
    FixedLowpass<16000.0f> lowpass14;
    Mark3Ch2PreToneStackStage preToneStack;
    Mark3Ch2ToneStackMasterStage toneStack;

    auto members() noexcept
    {
        return std::tuple_cat (frontMembers(), std::tie (tube13, lowpass14, preToneStack, toneStack));
    }

    template <typename Lane> void tick (Lane x) noexcept
    {
        tickFront (x);
        tickMember (tube13, x);
        tickMember (lowpass14, x);
        tickMember (preToneStack, x);
        tickMember (toneStack, x);
    }
};

/** Amplifier C's channel-3 (lead) preamp: a triode with cathode memory, a
    fixed network and the gain control straight into a diode clipper
    (position 5), then five more tube sections: triodes with cathode memory
    at 6 and 12, static curves at 9, 15 and 18. A divider (x 0.2) after the
    first coupling network; the 21.922 Hz highpass couples into the tube at
    12. The network after the last tube passes DC, then the fixed network and
    the tone stack with master.

    Positions: 1 tube1, 2 lowpass2, 3 preGain, 4 gain, 5 diode5, 6 tube6,
    7 lowpass7, 8 postTube2, (divider), 9 tube9, 10 lowpass10, 11 highpass11,
    12 tube12, 13 lowpass13, 14 postTube4, 15 tube15, 16 lowpass16,
    17 postTube5, 18 tube18, 19 lowpass19, 20 postTube6, 21 preToneStack,
    22 toneStack. */
struct Mark3Ch3PreampLayout
{
    /** The divider between the second tube's coupling and the third tube. */
    static constexpr double dividerGain = 0.2;

    Tube2TableReaderPCA tube1;
    FixedLowpass<12890.0f> lowpass2;
    Mark3Ch3PreGainStage preGain;
    Mark3Ch3GainStage gain;
    Diode1TableReader diode5;
    Tube2TableReaderPCA tube6;
    FixedLowpass<16000.0f> lowpass7;
    Mark3Ch3PostTube2Stage postTube2;
    Tube1TableReader tube9;
    FixedLowpass<1665.0f> lowpass10;
    FixedHighpass<21.922f> highpass11;
    Tube2TableReaderPCA tube12;
    FixedLowpass<16000.0f> lowpass13;
    Mark3Ch3PostTube4Stage postTube4;
    Tube1TableReader tube15;
    FixedLowpass<16000.0f> lowpass16;
    Mark3Ch3PostTube5Stage postTube5;
    Tube1TableReader tube18;
    FixedLowpass<16000.0f> lowpass19;
    Mark3Ch3PostTube6Stage postTube6;
    Mark3Ch3PreToneStackStage preToneStack;
    Mark3Ch3ToneStackMasterStage toneStack;

    auto members() noexcept
    {
        return std::tie (tube1, lowpass2, preGain, gain, diode5, tube6, lowpass7, postTube2, tube9, lowpass10,
                         highpass11, tube12, lowpass13, postTube4, tube15, lowpass16, postTube5, tube18, lowpass19,
                         postTube6, preToneStack, toneStack);
    }

    /** Stages for the block loop: one per member, the divider riding on
        the stage of the coupling before it (position 8). */
    static constexpr int numStages = 22;
    static constexpr int dividerStage = 7;

    template <int S, typename Lane> void stage (Lane x) noexcept
    {
        tickMember (std::get<S> (members()), x);
        if constexpr (S == dividerStage)
            x.scale (dividerGain);
    }

    template <typename Lane> void tick (Lane x) noexcept { tickStages<numStages> (*this, x); }
};

/** Amplifier C's power amp, the same for all three channels: no driver
    section ahead of the loop; the phase splitter (position 2) inside the
    global feedback loop, a single push-pull pair into the transformer, the
    presence-resonance network in the feedback path.

    Members in processing order (position: member):
       1 highpass1           7.23 Hz; the feedback is subtracted right after it
       2 tube2               phase-splitter tube curve
       3 lowpass3            12865 Hz
       4 highpass4           15.39 Hz
       5 pushPull5           the output pair
       6 lowpass6            16 kHz
       7 transformer         output gain 0.05
       8 presenceResonance   feedback path only
       9 highpass9           3.38627 Hz, feedback path only
      10 highpass10          10 Hz, the output */
struct Mark3PowerAmpLayout
{
    // The pair idles at -51.52 V grid bias, the Bias knob moves it over 20 V,
    // and sag can pull it by at most 9 V.
    static constexpr float pushPullBiasOffset = -51.52f;
    static constexpr float pushPullBiasRange = 20.0f;
    static constexpr float pushPullSagCeiling = 9.0f;
    static constexpr double transformerOutputGain = static_cast<double> (0.05f);
    static constexpr float outputScale = 0.038f;

    /** Half the transformer output is fed back. */
    static constexpr double feedbackFactor = 0.5;

    FixedHighpass<7.23f> highpass1;
    Tube1TableReader tube2;
    FixedLowpass<12865.0f> lowpass3;
    FixedHighpass<15.39f> highpass4;
    TubePP1SagBias pushPull5;
    FixedLowpass<16000.0f> lowpass6;
    TransformerSS transformer;
    Mark3PresenceResonanceStage presenceResonance;
    FixedHighpass<3.38627f> highpass9;
    FixedHighpass<10.0f> highpass10;

    auto members() noexcept
    {
        return std::tie (highpass1, tube2, lowpass3, highpass4, pushPull5, lowpass6, transformer, presenceResonance,
                         highpass9, highpass10);
    }

    /** Stages for the block loop: the input highpass, the feedback loop
        (from the subtraction to the feedback path's highpass), the output
        highpass. */
    static constexpr int numStages = 3;

    template <int S, typename Lane> void stage (Lane x, Lane feedback) noexcept
    {
        if constexpr (S == 0)
        {
            tickMember (highpass1, x);
        }
        else if constexpr (S == 1)
        {
            // The loop works on copies in locals, which the compiler keeps in
            // registers: the loop is the chain's critical path, and a round
            // trip through memory between members would add to every sample.
            double sample[2], fed[2];
            const Lane v = x.copyInto (sample);
            const Lane f = feedback.copyInto (fed);

            v.subtract (f);

            tickMember (tube2, v);
            tickMember (lowpass3, v);
            tickMember (highpass4, v);
            tickMember (pushPull5, v);
            tickMember (lowpass6, v);

            tickMember (transformer, v);
            f.assignScaled (v, feedbackFactor);
            tickMember (presenceResonance, f);
            tickMember (highpass9, f);

            x.assign (v);
            feedback.assign (f);
        }
        else
        {
            static_assert (S == 2);
            tickMember (highpass10, x);
        }
    }

    template <typename Lane> void tick (Lane x, Lane feedback) noexcept { tickStages<numStages> (*this, x, feedback); }
};

// The chain code is compiled once, in Mark3Chains.cpp.
extern template class ChainFrame<PreampChain<Mark3Ch1PreampLayout>, Mark3Ch1PreampLayout>;
extern template class ChainFrame<PreampChain<Mark3Ch2PreampLayout>, Mark3Ch2PreampLayout>;
extern template class ChainFrame<PreampChain<Mark3Ch3PreampLayout>, Mark3Ch3PreampLayout>;
extern template class ChainFrame<PowerAmpChain<Mark3PowerAmpLayout>, Mark3PowerAmpLayout>;
extern template class PreampChain<Mark3Ch1PreampLayout>;
extern template class PreampChain<Mark3Ch2PreampLayout>;
extern template class PreampChain<Mark3Ch3PreampLayout>;
extern template class PowerAmpChain<Mark3PowerAmpLayout>;

// Their block loops, one channel and factor per generated source (amps/ChainUnits.h).
ZORBEX_DECLARE_CHAIN (PreampChain<Mark3Ch1PreampLayout>, Mark3Ch1PreampLayout)
ZORBEX_DECLARE_CHAIN (PreampChain<Mark3Ch2PreampLayout>, Mark3Ch2PreampLayout)
ZORBEX_DECLARE_CHAIN (PreampChain<Mark3Ch3PreampLayout>, Mark3Ch3PreampLayout)
ZORBEX_DECLARE_CHAIN (PowerAmpChain<Mark3PowerAmpLayout>, Mark3PowerAmpLayout)
ZORBEX_DECLARE_PAIR (Mark3Ch1PreampLayout, Mark3PowerAmpLayout)
ZORBEX_DECLARE_PAIR (Mark3Ch2PreampLayout, Mark3PowerAmpLayout)
ZORBEX_DECLARE_PAIR (Mark3Ch3PreampLayout, Mark3PowerAmpLayout)

class Mark3Ch1Preamp final : public PreampChain<Mark3Ch1PreampLayout>
{
};

class Mark3Ch2Preamp final : public PreampChain<Mark3Ch2PreampLayout>
{
};

class Mark3Ch3Preamp final : public PreampChain<Mark3Ch3PreampLayout>
{
};

class Mark3Ch1PowerAmp final : public PowerAmpChain<Mark3PowerAmpLayout>
{
};

class Mark3Ch2PowerAmp final : public PowerAmpChain<Mark3PowerAmpLayout>
{
};

class Mark3Ch3PowerAmp final : public PowerAmpChain<Mark3PowerAmpLayout>
{
};
