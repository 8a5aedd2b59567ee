#pragma once

#include "amps/ChainFrame.h"

/* A preamp and its power amp as one wavefront.

   Run one after the other, each chain's block loop is bound by its own
   slowest recursion: the preamp by its filters and 2-D tubes, the power amp
   by its feedback loop, a long chain of dependent steps per oversampled
   sample that leaves most of the processor idle. As one wavefront, the
   stages of both chains follow each other in one step: the preamp's
   downsampling filter hands each host-rate sample, rounded to single
   precision as the block output would be, to the power amp's upsampling
   filter one step later. Every stage still sees its samples in order, so
   the result is the one of the two block calls, to the bit.

   Included only by the chains' own source files, which instantiate it. */

template <typename Derived, typename Layout>
template <typename NextDerived, typename NextLayout>
void ChainFrame<Derived, Layout>::processThen (ChainFrame<NextDerived, NextLayout>& next, float* left, float* right,
                                               int numSamples)
{
    const bool stereo = right != nullptr;
    bool fused = false;
    if constexpr (ChainMembers::staged<Layout> && ChainMembers::staged<NextLayout>)
        fused = activeExponent == next.activeExponent &&
                (activeExponent == 0 || (filtering && stuffedHistory && next.filtering && next.stuffedHistory));
    if (!fused)
    {
        if (stereo)
        {
            processStereo (left, right, numSamples);
            next.processStereo (left, right, numSamples);
        }
        else
        {
            processMono (left, numSamples);
            next.processMono (left, numSamples);
        }
        return;
    }

    if constexpr (ChainMembers::staged<Layout> && ChainMembers::staged<NextLayout>)
    {
        beginCoefficientRamps();
        next.beginCoefficientRamps();
        auto run = [&] (auto k)
        {
            constexpr int K = decltype (k)::value;
            if (stereo)
                runStagedThen<K, true> (next, left, right, numSamples);
            else
                runStagedThen<K, false> (next, left, nullptr, numSamples);
        };
        switch (activeExponent)
        {
        case 1:
            run (std::integral_constant<int, 1>{});
            break;
        case 2:
            run (std::integral_constant<int, 2>{});
            break;
        case 3:
            run (std::integral_constant<int, 3>{});
            break;
        default:
            run (std::integral_constant<int, 0>{});
            break;
        }
    }
}

template <typename Derived, typename Layout>
template <int K, bool Stereo, typename NextDerived, typename NextLayout>
void ChainFrame<Derived, Layout>::runStagedThen (ChainFrame<NextDerived, NextLayout>& next, float* left, float* right,
                                                 int numSamples) noexcept
{
    constexpr int ticks = 1 << K;
    constexpr int hostPerRun = stagedRunTicks / ticks;
    constexpr int lanes = Stereo ? 2 : 1;
    constexpr int firstStages = wavefrontStageCount<K>;
    constexpr int numStages = firstStages + ChainFrame<NextDerived, NextLayout>::template wavefrontStageCount<K>;
    double run[lanes * stagedRunTicks];
    // The host-rate samples between the chains: this chain's block output.
    float handOver[2][hostPerRun];
    float* channels[2] = { left, right };

    for (int start = 0; start < numSamples; start += hostPerRun)
    {
        const int count = numSamples - start < hostPerRun ? numSamples - start : hostPerRun;
        const int n = count * ticks;
        const float* inLeft = left + start;
        const float* inRight = Stereo ? right + start : nullptr;

        if constexpr (K == 0)
            for (int c = 0; c < lanes; ++c)
                for (int i = 0; i < count; ++i)
                    run[lanes * i + c] = static_cast<double> (channels[c][start + i]);

        stepWavefront<numStages> (
            n,
            [&] (int s, auto checked) noexcept
            {
                forEachIndex<numStages> (
                    [&] (auto index)
                    {
                        constexpr int t = decltype (index)::value;
                        const int j = s - t;
                        if constexpr (decltype (checked)::value)
                            if (j < 0 || j >= n)
                                return;
                        if constexpr (t < firstStages)
                        {
                            wavefrontStage<K, Stereo, t> (run, j, inLeft, inRight);
                            if constexpr (K > 0 && t == firstStages - 1)
                                if ((j & (ticks - 1)) == 0)
                                    for (int c = 0; c < lanes; ++c)
                                        handOver[c][j >> K] =
                                            scaleBlockOutput (static_cast<float> (run[lanes * j + c]));
                        }
                        else
                        {
                            constexpr int u = t - firstStages;
                            if constexpr (K == 0 && u == 0)
                                for (int c = 0; c < lanes; ++c)
                                    run[lanes * j + c] =
                                        static_cast<double> (scaleBlockOutput (static_cast<float> (run[lanes * j + c])));
                            next.template wavefrontStage<K, Stereo, u> (run, j, handOver[0], handOver[1]);
                        }
                    });
            });

        for (int c = 0; c < lanes; ++c)
        {
            float* out = channels[c] + start;
            for (int i = 0; i < count; ++i)
                out[i] = next.scaleBlockOutput (static_cast<float> (run[lanes * i * ticks + c]));
        }
    }
}

template <typename PreLayout, typename PowerLayout>
void processPreampThenPowerAmp (PreampChain<PreLayout>& pre, PowerAmpChain<PowerLayout>& power, float* left,
                                float* right, int numSamples)
{
    pre.processThen (power, left, right, numSamples);
}
