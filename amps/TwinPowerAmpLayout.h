#pragma once

#include "amps/ChainFrame.h"

/** The power amp of amplifiers A and B: a driver tube, then a phase-splitter
    tube inside the global negative feedback loop, two push-pull pairs in
    parallel on one output transformer, and the presence-resonance network in
    the feedback path. The two amplifiers differ only in their three circuit
    stages (and the tables their module hands over).

    Members in processing order (position: member):
       1 preTube7            coupling into the driver tube
       2 tube2               driver tube curve
       3 lowpass3            16 kHz
       4 postTube7           coupling into the phase splitter
       5 highpass5           7.23 Hz; the feedback is subtracted right after it
       6 tube6               phase-splitter tube curve
       7 lowpass7            12865 Hz
       8 highpass8           15.39 Hz; the signal splits into two branches here
       9 pushPull9           first push-pull pair (main branch)
      10 pushPull10          second pair (copy branch), same settings and table
      11 lowpass11           16 kHz, main branch
      12 lowpass12           16 kHz, copy branch; the branches are summed after it
      13 transformer         output gain 0.035
      14 presenceResonance   feedback path only
      15 highpass15          3.38627 Hz, feedback path only
      16 highpass16          10 Hz, the output

    The two branches see the same input, settings, knobs and table, so their
    sum is twice one branch: the second pair of output tubes doubles the
    current into the transformer. */
template <typename PreTube7Stage, typename PostTube7Stage, typename PresenceResonanceStageType>
struct TwinPowerAmpLayout
{
    // Both push-pull pairs idle at -40.97 V grid bias, the Bias knob moves it
    // over 12 V, and sag can pull it by at most 5 V.
    static constexpr float pushPullBiasOffset = -40.97f;
    static constexpr float pushPullBiasRange = 12.0f;
    static constexpr float pushPullSagCeiling = 5.0f;
    static constexpr double transformerOutputGain = static_cast<double> (0.035f);
    static constexpr float outputScale = 0.045f;

    /** Half the transformer output is fed back. */
    static constexpr double feedbackFactor = 0.5;

    PreTube7Stage preTube7;
    Tube1TableReader tube2;
    FixedLowpass<16000.0f> lowpass3;
    PostTube7Stage postTube7;
    FixedHighpass<7.23f> highpass5;
    Tube1TableReader tube6;
    FixedLowpass<12865.0f> lowpass7;
    FixedHighpass<15.39f> highpass8;
    TubePP1SagBias pushPull9;
    TubePP1SagBias pushPull10;
    FixedLowpass<16000.0f> lowpass11;
    FixedLowpass<16000.0f> lowpass12;
    TransformerSS transformer;
    PresenceResonanceStageType presenceResonance;
    FixedHighpass<3.38627f> highpass15;
    FixedHighpass<10.0f> highpass16;

    auto members() noexcept
    {
        return std::tie (preTube7, tube2, lowpass3, postTube7, highpass5, tube6, lowpass7, highpass8, pushPull9,
                         pushPull10, lowpass11, lowpass12, transformer, presenceResonance, highpass15, highpass16);
    }

    /** Stages for the block loop: the five members before the feedback
        subtraction one by one, the feedback loop (from the subtraction to
        the feedback path's highpass) as one stage, the output highpass. */
    static constexpr int numStages = 7;

    template <int S, typename Lane> void stage (Lane x, Lane feedback) noexcept
    {
        if constexpr (S == 0)
            tickMember (preTube7, x);
        else if constexpr (S == 1)
            tickMember (tube2, x);
        else if constexpr (S == 2)
            tickMember (lowpass3, x);
        else if constexpr (S == 3)
            tickMember (postTube7, x);
        else if constexpr (S == 4)
            tickMember (highpass5, x);
        else if constexpr (S == 5)
        {
            // The loop works on copies in locals, which the compiler keeps in
            // registers: the loop is the chain's critical path, and a round
            // trip through memory between members would add to every sample.
            double sample[2], fed[2];
            const Lane v = x.copyInto (sample);
            const Lane f = feedback.copyInto (fed);

            v.subtract (f);

            tickMember (tube6, v);
            tickMember (lowpass7, v);
            tickMember (highpass8, v);

            double copy[2];
            const Lane y = v.copyInto (copy);
            tickMember (pushPull9, v);
            tickMember (pushPull10, y);
            tickMember (lowpass11, v);
            tickMember (lowpass12, y);
            v.addFrom (y);

            tickMember (transformer, v);
            f.assignScaled (v, feedbackFactor);
            tickMember (presenceResonance, f);
            tickMember (highpass15, f);

            x.assign (v);
            feedback.assign (f);
        }
        else
        {
            static_assert (S == 6);
            tickMember (highpass16, x);
        }
    }

    template <typename Lane> void tick (Lane x, Lane feedback) noexcept { tickStages<numStages> (*this, x, feedback); }
};
