#pragma once

#include "dsp/ModSZBase.h"

/** Crossfade length of the crossfading stages for a sample rate: a
    sixteenth of the coefficient-ramp band, 64 samples below 34050 Hz, 128
    up to 68000 Hz, 256 up to 136000 Hz and 512 above (1.5 to 2.9 ms at the
    usual rates). Short enough to follow a knob, long enough to hide the
    switch between two filters. */
inline int crossfadeLengthForRate (float sampleRate) noexcept
{
    return rampLengthForRate (sampleRate) / 16;
}

/** Stage of order N that changes coefficients by running the old and the
    new filter side by side and crossfading their outputs.

    A coefficient change is restartTransition followed by
    setAnalogCoefficients: the new set goes to the incoming filter, which
    starts from cleared histories, and the output moves linearly from the
    running filter to the incoming one over crossfadeLengthForRate samples:
    sample n of the transition is (1 - n/L) running + (n/L) incoming. After
    L samples the running filter takes over the incoming one's coefficients
    and histories and runs alone, so a settled stage costs one filter.

    A change during a crossfade starts over from the running (old) filter
    towards the newest set. setAnalogCoefficients alone counts as a change
    too (it restarts the transition), so new coefficients never switch in
    abruptly on cleared histories; restartTransition alone keeps the running
    filter on its own until a new set arrives.

    Direct form I in double on two channels sharing coefficients, the same
    filter as the immediate stages; silent until its first coefficients,
    which crossfade in from the running filter that already has them.

    Threads: single-threaded, owned and run by one chain. */
template <int N> class SZBaseCrossfading : public SZBase
{
    static_assert (N >= 1 && N <= 5, "stage orders 1 to 5");

public:
    static constexpr int order = N;

    SZBaseCrossfading() noexcept
    {
        transitionLength = crossfadeLengthForRate (sampleRate);
        transitionLengthAsDouble = static_cast<double> (transitionLength);
        SZBaseCrossfading::reset();
        SZBaseCrossfading::initCoefficients();
    }

    void setSampleRate (float rate) override
    {
        sampleRate = rate;
        transitionLength = crossfadeLengthForRate (rate);
        transitionLengthAsDouble = static_cast<double> (transitionLength);
    }

    void reset() override
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            runningHistory[ch] = {};
            incomingHistory[ch] = {};
        }
    }

    void initCoefficients() override
    {
        running.clear();
        incoming.clear();
        transitionCounter = 0;
        incomingActive = false;
        firstCoefficients = true;
    }

    void updateCoefficients() override {}

    void restartTransition() override
    {
        transitionCounter = 0;
        incomingActive = false;
    }

    void setAnalogCoefficients (const double* den, const double* num) override
    {
        incoming.setFromAnalog (den, num, N, static_cast<double> (sampleRate));
        for (auto& h : incomingHistory)
            h = {};
        if (firstCoefficients)
        {
            running = incoming;
            firstCoefficients = false;
        }
        transitionCounter = 0;
        incomingActive = true;
    }

    ZORBEX_INLINE void tickMono (double* sample) final
    {
        if (!incomingActive)
        {
            *sample = runningHistory[0].tick (running.c, *sample);
            return;
        }
        const double w = currentWeight();
        *sample = mix (*sample, 0, w);
        stepTransition();
    }

    ZORBEX_INLINE void tickStereo (double* left, double* right) final
    {
        if (!incomingActive)
        {
            *left = runningHistory[0].tick (running.c, *left);
            *right = runningHistory[1].tick (running.c, *right);
            return;
        }
        const double w = currentWeight();
        *left = mix (*left, 0, w);
        *right = mix (*right, 1, w);
        stepTransition();
    }

    int getTransitionLength() const noexcept { return transitionLength; }
    bool isCrossfading() const noexcept { return incomingActive; }
    /** Weight of the incoming filter in the next output sample; 1 once the
        running filter has taken over the incoming coefficients. */
    double getIncomingWeight() const noexcept { return incomingActive ? currentWeight() : 1.0; }
    const DigitalCoefficients<N>& getRunningCoefficients() const noexcept { return running; }
    const DigitalCoefficients<N>& getIncomingCoefficients() const noexcept { return incoming; }

private:
    double currentWeight() const noexcept { return static_cast<double> (transitionCounter) / transitionLengthAsDouble; }

    double mix (double input, int ch, double w) noexcept
    {
        const double old = runningHistory[ch].tick (running.c, input);
        const double fresh = incomingHistory[ch].tick (incoming.c, input);
        return (1.0 - w) * old + w * fresh;
    }

    /** Counts one sample; at L the incoming filter becomes the running one. */
    void stepTransition() noexcept
    {
        if (++transitionCounter < transitionLength)
            return;
        running = incoming;
        runningHistory[0] = incomingHistory[0];
        runningHistory[1] = incomingHistory[1];
        incomingActive = false;
    }

    DigitalCoefficients<N> running;
    DigitalCoefficients<N> incoming;
    DirectFormI<N> runningHistory[2];
    DirectFormI<N> incomingHistory[2];
    bool incomingActive = false;
    bool firstCoefficients = true;
    int transitionCounter = 0;
    int transitionLength = 128;
    double transitionLengthAsDouble = 128.0;
};

using SZBase1 = SZBaseCrossfading<1>;
using SZBase2 = SZBaseCrossfading<2>;
using SZBase3 = SZBaseCrossfading<3>;

/** Stages of order 1 to 3 whose coefficients move linearly from the running
    to the new values, one increment per sample, over rampLengthForRate
    samples from the moment the new set arrives (no block start needed). A
    set arriving during a ramp starts a fresh full-length ramp from wherever
    the coefficients are. Full-double direct form I. */
using SZBase1x = ModSZBaseRamped<1, SampleRamp, DirectFormIDouble>;
using SZBase2x = ModSZBaseRamped<2, SampleRamp, DirectFormIDouble>;
using SZBase3x = ModSZBaseRamped<3, SampleRamp, DirectFormIDouble>;
