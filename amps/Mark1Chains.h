#pragma once

#include "amps/ChainFrame.h"
#include "amps/ChainUnits.h"
#include "amps/Mark1Stages.h"
#include "amps/TwinPowerAmpLayout.h"

/** Amplifier A's preamp: six triode stages. 2-D readers (tubes with a
    cathode-capacitor state) at positions 1, 4 and 10, static curves at 7, 13
    and 16, each followed by the Miller/stray-capacitance lowpass of its plate
    and a coupling network; the gain control after the first tube and the
    tone stack with master at the end.

    The channels differ in the gain network (position 3), the second tube's
    table (channel 3 reads its own), that tube's plate lowpass (2292 Hz, or
    2558 Hz in channel 3), the coupling after it (6) and the tone stack's
    master law (19).

    Positions: 1 tube1, 2 lowpass2, 3 gain, 4 tube4, 5 lowpass5, 6 postTube2,
    7 tube7, 8 lowpass8, 9 highpass9, 10 tube10, 11 lowpass11, 12 postTube4,
    13 tube13, 14 lowpass14, 15 postTube5, 16 tube16, 17 lowpass17,
    18 preToneStack, 19 toneStack. */
template <typename GainStageType, float SecondPlateLowpassHz, typename PostTube2StageType, typename ToneStackType>
struct Mark1PreampLayout
{
    /** tick is tickMember on every member in order (see ChainFrame.h). */
    static constexpr bool membersInSeries = true;

    Tube2TableReaderPCA tube1;
    FixedLowpass<12949.0f> lowpass2;
    GainStageType gain;
    Tube2TableReaderPCA tube4;
    FixedLowpass<SecondPlateLowpassHz> lowpass5;
    PostTube2StageType postTube2;
    Tube1TableReader tube7;
    FixedLowpass<1793.0f> lowpass8;
    FixedHighpass<21.92f> highpass9;
    Tube2TableReaderPCA tube10;
    FixedLowpass<4068.0f> lowpass11;
    Mark1PostTube4Stage postTube4;
    Tube1TableReader tube13;
    FixedLowpass<16000.0f> lowpass14;
    Mark1PostTube5Stage postTube5;
    Tube1TableReader tube16;
    FixedLowpass<16000.0f> lowpass17;
    Mark1PreToneStackStage preToneStack;
    ToneStackType toneStack;

    auto members() noexcept
    {
        return std::tie (tube1, lowpass2, gain, tube4, lowpass5, postTube2, tube7, lowpass8, highpass9, tube10,
                         lowpass11, postTube4, tube13, lowpass14, postTube5, tube16, lowpass17, preToneStack,
                         toneStack);
    }

    template <typename Lane> void tick (Lane x) noexcept
    {
        tickMember (tube1, x);
        tickMember (lowpass2, x);
        tickMember (gain, x);
        tickMember (tube4, x);
        tickMember (lowpass5, x);
        tickMember (postTube2, x);
        tickMember (tube7, x);
        tickMember (lowpass8, x);
        tickMember (highpass9, x);
        tickMember (tube10, x);
        tickMember (lowpass11, x);
        tickMember (postTube4, x);
        tickMember (tube13, x);
        tickMember (lowpass14, x);
        tickMember (postTube5, x);
        tickMember (tube16, x);
        tickMember (lowpass17, x);
        tickMember (preToneStack, x);
        tickMember (toneStack, x);
    }
};

using Mark1Ch1PreampLayout =
    Mark1PreampLayout<Mark1Ch1GainStage, 2292.0f, Mark1PostTube2Stage, Mark1Ch1ToneStackMasterStage>;
using Mark1Ch2PreampLayout =
    Mark1PreampLayout<Mark1Ch2GainStage, 2292.0f, Mark1PostTube2Stage, Mark1Ch2ToneStackMasterStage>;
using Mark1Ch3PreampLayout =
    Mark1PreampLayout<Mark1Ch3GainStage, 2558.0f, Mark1Ch3PostTube2Stage, Mark1Ch3ToneStackMasterStage>;

/** Amplifier A's power amp, the same for all three channels. */
using Mark1PowerAmpLayout = TwinPowerAmpLayout<Mark1PreTube7Stage, Mark1PostTube7Stage, Mark1PresenceResonanceStage>;

// The chain code is compiled once, in Mark1Chains.cpp.
extern template class ChainFrame<PreampChain<Mark1Ch1PreampLayout>, Mark1Ch1PreampLayout>;
extern template class ChainFrame<PreampChain<Mark1Ch2PreampLayout>, Mark1Ch2PreampLayout>;
extern template class ChainFrame<PreampChain<Mark1Ch3PreampLayout>, Mark1Ch3PreampLayout>;
extern template class ChainFrame<PowerAmpChain<Mark1PowerAmpLayout>, Mark1PowerAmpLayout>;
extern template class PreampChain<Mark1Ch1PreampLayout>;
extern template class PreampChain<Mark1Ch2PreampLayout>;
extern template class PreampChain<Mark1Ch3PreampLayout>;
extern template class PowerAmpChain<Mark1PowerAmpLayout>;

// Their block loops, one channel and factor per generated source (amps/ChainUnits.h).
ZORBEX_DECLARE_CHAIN (PreampChain<Mark1Ch1PreampLayout>, Mark1Ch1PreampLayout)
ZORBEX_DECLARE_CHAIN (PreampChain<Mark1Ch2PreampLayout>, Mark1Ch2PreampLayout)
ZORBEX_DECLARE_CHAIN (PreampChain<Mark1Ch3PreampLayout>, Mark1Ch3PreampLayout)
ZORBEX_DECLARE_CHAIN (PowerAmpChain<Mark1PowerAmpLayout>, Mark1PowerAmpLayout)
ZORBEX_DECLARE_PAIR (Mark1Ch1PreampLayout, Mark1PowerAmpLayout)
ZORBEX_DECLARE_PAIR (Mark1Ch2PreampLayout, Mark1PowerAmpLayout)
ZORBEX_DECLARE_PAIR (Mark1Ch3PreampLayout, Mark1PowerAmpLayout)

class Mark1Ch1Preamp final : public PreampChain<Mark1Ch1PreampLayout>
{
};

class Mark1Ch2Preamp final : public PreampChain<Mark1Ch2PreampLayout>
{
};

class Mark1Ch3Preamp final : public PreampChain<Mark1Ch3PreampLayout>
{
};

class Mark1Ch1PowerAmp final : public PowerAmpChain<Mark1PowerAmpLayout>
{
};

class Mark1Ch2PowerAmp final : public PowerAmpChain<Mark1PowerAmpLayout>
{
};

class Mark1Ch3PowerAmp final : public PowerAmpChain<Mark1PowerAmpLayout>
{
};
