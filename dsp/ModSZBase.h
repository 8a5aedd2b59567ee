#pragma once

#include "dsp/SZBase.h"

/** Block-ramped stage of order N, the base of every knob-controlled circuit
    stage (gain stages, tone stacks with master, presence and resonance).

    A knob change does not switch the running coefficients: the new set from
    setAnalogCoefficients becomes a pending target, and the owner's next
    beginCoefficientRamp (once at the start of every block) starts a linear
    ramp from the running set to it over L samples (rampLengthForRate at the
    stage's rate, about 43 to 46 ms up to 192 kHz), ending exactly on the
    target. So a knob move is heard from the next block on, without zipper
    clicks. The first set after initCoefficients applies at once, which is how
    a channel comes up directly on its knob settings.

    Each tick returns the sample rounded to single precision while the
    histories keep the full double.

    Threads: single-threaded. The owner calls setAnalogCoefficients (through
    the stage's updateCoefficients), beginCoefficientRamp and the ticks on the
    audio thread only; knob values reach it from other threads through the
    owner's atomics, applied at a block start. */
template <int N> class ModSZBaseRamped : public SZBase
{
    static_assert (N >= 1 && N <= 5, "stage orders 1 to 5");

public:
    static constexpr int order = N;
    /** a1..aN followed by b0..bN. */
    static constexpr int numCoefficients = 2 * N + 1;

    ModSZBaseRamped() noexcept
    {
        rampLength = 2048;
        rampLengthInverse = 1.0 / 2048.0;
        ModSZBaseRamped::initCoefficients();
        ModSZBaseRamped::reset();
    }

    /** Sets the ramp length for the rate; a running ramp is not adapted, so
        owners give new coefficients after a rate change before ticking. */
    void setSampleRate (float rate) override
    {
        sampleRate = rate;
        rampLength = rampLengthForRate (rate);
        rampLengthInverse = 1.0 / static_cast<double> (rampLength);
    }

    /** Coefficients first, then histories. */
    void init() override
    {
        initCoefficients();
        reset();
    }

    void reset() override
    {
        for (auto& channel : history)
            channel = {};
    }

    void initCoefficients() override
    {
        firstCoefficients = true;
        rampCounter = 0;
        a0 = 1.0;
        for (int i = 0; i < numCoefficients; ++i)
        {
            target[i] = 0.0;
            current[i] = 0.0;
            rampStart[i] = 0.0;
            rampDelta[i] = 0.0;
        }
        coefficientsPending = false;
    }

    void updateCoefficients() override {}

    void restartTransition() override {}

    /** Stores a new target; a ramp in progress stops where it is and waits
        for the next beginCoefficientRamp. */
    void setAnalogCoefficients (const double* den, const double* num) override
    {
        setAnalogCoefficientsOfOrder (den, num, N);
    }

    /** As setAnalogCoefficients, for a prototype whose true order is `trueOrder`
        (0..N): den/num hold trueOrder + 1 values and the digital
        coefficients above that order become exactly 0. A network whose top
        den and num coefficients both vanish (a pot at an end stop shorting a
        capacitor) converted at the full order would keep a pole at z = -1,
        cancelled by a zero but undamped: after a ramp onto it a Nyquist tone
        would ring on for ever. The response is the same either way. */
    void setAnalogCoefficientsOfOrder (const double* den, const double* num, int trueOrder) noexcept
    {
        coefficientsPending = false;
        rampCounter = rampLength;

        const auto fs = static_cast<double> (sampleRate);
        a0 = bilinearCoefficient (den, trueOrder, 0, fs);
        for (int k = 1; k <= N; ++k)
            target[k - 1] = k <= trueOrder ? bilinearCoefficient (den, trueOrder, k, fs) / a0 : 0.0;
        for (int k = 0; k <= N; ++k)
            target[N + k] = k <= trueOrder ? bilinearCoefficient (num, trueOrder, k, fs) / a0 : 0.0;
        coefficientsPending = true;

        if (firstCoefficients)
        {
            for (int i = 0; i < numCoefficients; ++i)
                current[i] = target[i];
            firstCoefficients = false;
        }
    }

    /** Starts the ramp to a pending target; does nothing when none waits.
        Call once at the start of every block, before its first tick. */
    void beginCoefficientRamp() noexcept
    {
        if (!coefficientsPending)
            return;
        for (int i = 0; i < numCoefficients; ++i)
        {
            rampStart[i] = current[i];
            rampDelta[i] = (target[i] - current[i]) * rampLengthInverse;
        }
        rampCounter = 0;
        coefficientsPending = false;
    }

    void tickMono (double* sample) final
    {
        rampStep();
        *sample = roundToFloat (filter (*sample, history[0]));
    }

    void tickStereo (double* left, double* right) final
    {
        rampStep();
        *left = roundToFloat (filter (*left, history[0]));
        *right = roundToFloat (filter (*right, history[1]));
    }

    /** The digital a0 of the latest target before normalisation. */
    double getA0() const noexcept { return a0; }
    /** Running coefficients: a_k for k = 1..N, b_k for k = 0..N. */
    double getCurrentA (int k) const noexcept { return current[k - 1]; }
    double getCurrentB (int k) const noexcept { return current[N + k]; }
    /** The latest target. */
    double getTargetA (int k) const noexcept { return target[k - 1]; }
    double getTargetB (int k) const noexcept { return target[N + k]; }

    int getRampLength() const noexcept { return rampLength; }
    bool isRamping() const noexcept { return rampCounter < rampLength; }
    bool hasPendingCoefficients() const noexcept { return coefficientsPending; }
    /** The full-double output stored for `channel` (0 or 1) by the last tick. */
    double getLastOutput (int channel) const noexcept { return history[channel].y[1]; }

private:
    struct History
    {
        double x[N + 1] = {}; // x[1] is the most recent input; x[0] unused
        double y[N + 1] = {};
    };

    static double roundToFloat (double y) noexcept { return static_cast<double> (static_cast<float> (y)); }

    void rampStep() noexcept
    {
        if (rampCounter >= rampLength)
            return;
        ++rampCounter;
        if (rampCounter == rampLength)
        {
            for (int i = 0; i < numCoefficients; ++i)
                current[i] = target[i];
            return;
        }
        const auto n = static_cast<double> (rampCounter);
        for (int i = 0; i < numCoefficients; ++i)
            current[i] = rampStart[i] + n * rampDelta[i];
    }

    double filter (double input, History& h) noexcept
    {
        const double* a = current;     // a[0] is a1
        const double* b = current + N; // b[0] is b0
        double feedforward = b[0] * input;
        double feedback = 0.0;
        for (int i = 1; i <= N; ++i)
        {
            feedforward += b[i] * h.x[i];
            feedback += a[i - 1] * h.y[i];
        }
        const double y = flushStage (feedforward - feedback);
        for (int i = N; i > 1; --i)
        {
            h.x[i] = h.x[i - 1];
            h.y[i] = h.y[i - 1];
        }
        h.x[1] = input;
        h.y[1] = y;
        return y;
    }

    double a0 = 1.0;
    double target[numCoefficients] = {};
    double current[numCoefficients] = {};
    double rampStart[numCoefficients] = {};
    double rampDelta[numCoefficients] = {};
    History history[2];
    int rampCounter = 0;
    bool firstCoefficients = true;
    int rampLength = 2048;
    bool coefficientsPending = false;
    double rampLengthInverse = 1.0 / 2048.0;
};

using ModSZBase1y = ModSZBaseRamped<1>;
using ModSZBase2y = ModSZBaseRamped<2>;
using ModSZBase3y = ModSZBaseRamped<3>;
using ModSZBase4y = ModSZBaseRamped<4>;
using ModSZBase5y = ModSZBaseRamped<5>;
