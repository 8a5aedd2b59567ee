#pragma once

#include "amps/ChainFrame.h"
#include "amps/ChainUnits.h"
#include "amps/Mark2Stages.h"
#include "amps/TwinPowerAmpLayout.h"

/** Amplifier B's preamp in channels 1 and 2: an input coupling network into
    the first triode (2-D reader at position 2), the gain control, then two
    more triodes with cathode memory (positions 6 and 9), each followed by its
    plate lowpass; a fixed network into the tone stack with master at the end.

    The channels differ at four places: what sits between the first tube and
    the gain control (position 4: channel 1 a third-order fixed network,
    channel 2 a plain 7.234 Hz coupling highpass), the gain network (5), the
    network ahead of the tone stack (11) and the tone stack itself (12).

    Positions: 1 preTube1, 2 tube2, 3 lowpass3, 4 preGain, 5 gain, 6 tube6,
    7 lowpass7, 8 postTube2, 9 tube9, 10 lowpass10, 11 preToneStack,
    12 toneStack. */
template <typename PreGainType, typename GainStageType, typename PreToneStackType, typename ToneStackType>
struct Mark2Ch12PreampLayout
{
    /** tick is tickMember on every member in order (see ChainFrame.h). */
    static constexpr bool membersInSeries = true;

    Mark2PreTube1Stage preTube1;
    Tube2TableReaderPCA tube2;
    FixedLowpass<12885.0f> lowpass3;
    PreGainType preGain;
    GainStageType gain;
    Tube2TableReaderPCA tube6;
    FixedLowpass<16000.0f> lowpass7;
    Mark2Ch1PostTube2Stage postTube2;
    Tube2TableReaderPCA tube9;
    FixedLowpass<7368.0f> lowpass10;
    PreToneStackType preToneStack;
    ToneStackType toneStack;

    auto members() noexcept
    {
        return std::tie (preTube1, tube2, lowpass3, preGain, gain, tube6, lowpass7, postTube2, tube9, lowpass10,
                         preToneStack, toneStack);
    }

    template <typename Lane> void tick (Lane x) noexcept
    {
        tickMember (preTube1, x);
        tickMember (tube2, x);
        tickMember (lowpass3, x);
        tickMember (preGain, x);
        tickMember (gain, x);
        tickMember (tube6, x);
        tickMember (lowpass7, x);
        tickMember (postTube2, x);
        tickMember (tube9, x);
        tickMember (lowpass10, x);
        tickMember (preToneStack, x);
        tickMember (toneStack, x);
    }
};

using Mark2Ch1PreampLayout = Mark2Ch12PreampLayout<Mark2Ch1PreGainStage, Mark2Ch1GainStage, Mark2Ch1PreToneStackStage,
                                                   Mark2Ch1ToneStackMasterStage>;
using Mark2Ch2PreampLayout = Mark2Ch12PreampLayout<FixedHighpass<7.234f>, Mark2Ch2GainStage, Mark2Ch2PreToneStackStage,
                                                   Mark2Ch2ToneStackMasterStage>;

/** Amplifier B's channel-3 (lead) preamp: the same first triode and gain
    control as the other channels, then five more tube sections: triodes with
    cathode memory at positions 5 and 11, static triode curves at 8, 14 and
    17, each with its plate lowpass. A resistive divider (x 0.0586875) sits
    between the second tube's coupling network and the third tube; the
    21.922 Hz highpass is the coupling into the fourth. Fixed network and
    tone stack with master at the end.

    Positions: 1 preTube1, 2 tube2, 3 lowpass3, 4 gain, 5 tube5, 6 lowpass6,
    7 postTube2, (divider), 8 tube8, 9 lowpass9, 10 highpass10, 11 tube11,
    12 lowpass12, 13 postTube4, 14 tube14, 15 lowpass15, 16 postTube5,
    17 tube17, 18 lowpass18, 19 preToneStack, 20 toneStack. */
struct Mark2Ch3PreampLayout
{
    /** The divider between the second and the third tube. */
    static constexpr double dividerGain = 0.0586875;

    Mark2PreTube1Stage preTube1;
    Tube2TableReaderPCA tube2;
    FixedLowpass<12885.0f> lowpass3;
    Mark2Ch3GainStage gain;
    Tube2TableReaderPCA tube5;
    FixedLowpass<2522.0f> lowpass6;
    Mark2Ch3PostTube2Stage postTube2;
    Tube1TableReader tube8;
    FixedLowpass<16000.0f> lowpass9;
    FixedHighpass<21.922f> highpass10;
    Tube2TableReaderPCA tube11;
    FixedLowpass<4050.0f> lowpass12;
    Mark2Ch3PostTube4Stage postTube4;
    Tube1TableReader tube14;
    FixedLowpass<4749.0f> lowpass15;
    Mark2Ch3PostTube5Stage postTube5;
    Tube1TableReader tube17;
    FixedLowpass<16000.0f> lowpass18;
    Mark2Ch3PreToneStackStage preToneStack;
    Mark2Ch3ToneStackMasterStage toneStack;

    auto members() noexcept
    {
        return std::tie (preTube1, tube2, lowpass3, gain, tube5, lowpass6, postTube2, tube8, lowpass9, highpass10,
                         tube11, lowpass12, postTube4, tube14, lowpass15, postTube5, tube17, lowpass18, preToneStack,
                         toneStack);
    }

    /** Stages for the block loop: one per member, the divider riding on
        the stage of the coupling before it (position 7). */
    static constexpr int numStages = 20;
    static constexpr int dividerStage = 6;

    template <int S, typename Lane> void stage (Lane x) noexcept
    {
        tickMember (std::get<S> (members()), x);
        if constexpr (S == dividerStage)
            x.scale (dividerGain);
    }

    template <typename Lane> void tick (Lane x) noexcept { tickStages<numStages> (*this, x); }
};

/** Amplifier B's power amp, the same for all three channels: amplifier A's
    design (driver, phase splitter in the feedback loop, two push-pull pairs
    in parallel, transformer, presence-resonance network in the feedback
    path) with B's coupling networks and presence-resonance stage. */
using Mark2PowerAmpLayout = TwinPowerAmpLayout<Mark2PreTube7Stage, Mark2PostTube7Stage, Mark2PresenceResonanceStage>;

// The chain code is compiled once, in Mark2Chains.cpp.
extern template class ChainFrame<PreampChain<Mark2Ch1PreampLayout>, Mark2Ch1PreampLayout>;
extern template class ChainFrame<PreampChain<Mark2Ch2PreampLayout>, Mark2Ch2PreampLayout>;
extern template class ChainFrame<PreampChain<Mark2Ch3PreampLayout>, Mark2Ch3PreampLayout>;
extern template class ChainFrame<PowerAmpChain<Mark2PowerAmpLayout>, Mark2PowerAmpLayout>;
extern template class PreampChain<Mark2Ch1PreampLayout>;
extern template class PreampChain<Mark2Ch2PreampLayout>;
extern template class PreampChain<Mark2Ch3PreampLayout>;
extern template class PowerAmpChain<Mark2PowerAmpLayout>;

// Their block loops, one channel and factor per generated source (amps/ChainUnits.h).
ZORBEX_DECLARE_CHAIN (PreampChain<Mark2Ch1PreampLayout>, Mark2Ch1PreampLayout)
ZORBEX_DECLARE_CHAIN (PreampChain<Mark2Ch2PreampLayout>, Mark2Ch2PreampLayout)
ZORBEX_DECLARE_CHAIN (PreampChain<Mark2Ch3PreampLayout>, Mark2Ch3PreampLayout)
ZORBEX_DECLARE_CHAIN (PowerAmpChain<Mark2PowerAmpLayout>, Mark2PowerAmpLayout)
ZORBEX_DECLARE_PAIR (Mark2Ch1PreampLayout, Mark2PowerAmpLayout)
ZORBEX_DECLARE_PAIR (Mark2Ch2PreampLayout, Mark2PowerAmpLayout)
ZORBEX_DECLARE_PAIR (Mark2Ch3PreampLayout, Mark2PowerAmpLayout)

class Mark2Ch1Preamp final : public PreampChain<Mark2Ch1PreampLayout>
{
};

class Mark2Ch2Preamp final : public PreampChain<Mark2Ch2PreampLayout>
{
};

class Mark2Ch3Preamp final : public PreampChain<Mark2Ch3PreampLayout>
{
};

class Mark2Ch1PowerAmp final : public PowerAmpChain<Mark2PowerAmpLayout>
{
};

class Mark2Ch2PowerAmp final : public PowerAmpChain<Mark2PowerAmpLayout>
{
};

class Mark2Ch3PowerAmp final : public PowerAmpChain<Mark2PowerAmpLayout>
{
};
