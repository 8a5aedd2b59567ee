#pragma once

#include "dsp/DspBase.h"
#include "dsp/DspMath.h"
#include "dsp/EffectiveRate.h"

/** The output transformer: one magnetisation state per channel driven
    through a saturating curve, with the output proportional to the change
    of the state. For small signals it is a first-order highpass near
    3.16 Hz with a passband gain of about 1.002; low notes played loud
    saturate the core and lose their lows, as a real output transformer
    does.

    Per sample: s' = curve(s c1 + x c2 + x c3), y = 0.13 rate (s' - s),
    output = outputGain * outputScale * y, with c1 = 481/240 rate and
    c2 = c3 = 10/3. The curve covers arguments -R..R in 2048 points; each
    tabulated rate has its own curve and range, chosen so that c1 times the
    centre slope is exp(-2 pi 3.16 / rate) and the loop stays below unity.

    Any other effective rate takes the nearest curve (by ratio) with its
    range scaled by about rate / nominal rate, which keeps the loop gain
    below 1, the 3.16 Hz corner and the passband gain; at the nominal rates
    the range is the tabulated one, bit for bit. Keeping the tabulated range
    at a higher rate would push the loop gain over 1 and latch the core at
    full magnetisation: silence.

    The curves are computed once per process and shared read-only by every
    instance. Rate: keeps the host rate and the chain's oversampling
    exponent, like the table readers. Threads: owned and run by one chain;
    the first construction builds the shared curves (thread-safe static
    initialisation), so construct off the audio thread. */
class TransformerSS : public DspBase
{
public:
    static constexpr int curveLength = 2048;

    TransformerSS() noexcept;

    /** Fixed output factor the power-amp chain sets once. */
    void setOutputGain (double gain) noexcept { outputGain = gain; }

    /** The chain's clamped oversampling exponent; applied by updateCoefficients. */
    void setOversamplingExponent (int k) noexcept { oversamplingExponent = k; }

    void updateCoefficients() override;

    void reset() override
    {
        state[0] = 0.0;
        state[1] = 0.0;
    }

    ZORBEX_INLINE void tickMono (double* sample) noexcept { *sample = process (*sample, 0); }

    ZORBEX_INLINE void tickStereo (double* left, double* right) noexcept
    {
        *left = process (*left, 0);
        *right = process (*right, 1);
    }

    /** Two primary signals driving the core separately (c2 weights the
        first, c3 the second), as for a centre-tapped primary fed by the two
        halves of a push-pull pair. Writes the unscaled output
        d1 s + d2 s' (neither outputGain nor outputScale applied) to both
        samples; channel-1 state. */
    void tickPairMono (double* first, double* second) noexcept
    {
        const double y = processPair (*first, *second, 0);
        *first = y;
        *second = y;
    }

    /** The same for both channels: left pair with channel-1 state, right
        pair with channel-2 state. */
    void tickPairStereo (double* left1, double* left2, double* right1, double* right2) noexcept
    {
        const double yLeft = processPair (*left1, *left2, 0);
        const double yRight = processPair (*right1, *right2, 1);
        *left1 = yLeft;
        *left2 = yLeft;
        *right1 = yRight;
        *right2 = yRight;
    }

    /** One two-input step of channel 1 (or 2), returning the unscaled output. */
    double processPairChannel1 (double first, double second) noexcept { return processPair (first, second, 0); }
    double processPairChannel2 (double first, double second) noexcept { return processPair (first, second, 1); }

    int getCurveIndex() const noexcept { return curveIndex; }
    double getCurveRange() const noexcept { return curveRange; }
    double getStateGain() const noexcept { return stateGain; }
    float getEffectiveRate() const noexcept { return effectiveRate; }
    double getState (int channel) const noexcept { return state[channel]; }

    /** The shared curve of rate index r (0..7): curveLength doubles, point j
        at argument R (2j / 2047 - 1). */
    static const double* getCurve (int rateIndex) noexcept;

    /** The input range R of rate index r at its nominal rate. */
    static double getNominalCurveRange (int rateIndex) noexcept;

private:
    /** The active curve at argument a, linearly interpolated; arguments
        beyond +-R read the end points and NaN reads the top end, so the
        index always stays inside the curve. */
    ZORBEX_INLINE double lookup (double a) const noexcept
    {
        constexpr double last = static_cast<double> (curveLength - 1);
        const double u = ((a * 0.5) / curveRange + 0.5) * last;
        const double p = u < 0.0 ? 0.0 : (u < last ? u : last);
        const int lo = static_cast<int> (p);
        if (lo >= curveLength - 1)
            return curve[curveLength - 1];
        const double w = p - static_cast<double> (lo);
        return w * curve[lo + 1] + (1.0 - w) * curve[lo];
    }

    /** One step of the core with the primary's two inputs; returns the
        unscaled output 0.13 rate (s' - s). */
    ZORBEX_INLINE double processPair (double first, double second, int channel) noexcept
    {
        first = first * inputGain;
        second = second * inputGain;
        const double s = state[channel];
        const double next = lookup (s * stateGain + first * inputCoefficient1 + second * inputCoefficient2);
        const double y = s * oldStateGain + next * newStateGain;
        state[channel] = next;
        return y;
    }

    /** The one-input tick: both primary inputs carry the sample. */
    ZORBEX_INLINE double process (double x, int channel) noexcept { return (outputGain * outputScale) * processPair (x, x, channel); }

    double inputGain = 1.0;
    double outputScale = 2.31739506256;
    double outputGain = 1.0;
    double stateGain = 0.0;
    double inputCoefficient1 = 0.0;
    double inputCoefficient2 = 0.0;
    double oldStateGain = 0.0;
    double newStateGain = 0.0;
    double state[2] = { 0.0, 0.0 };
    const double* curve = nullptr;
    int curveIndex = 0;
    double curveRange = 0.0;
    int oversamplingExponent = 0;
    float effectiveRate = -1.0f;
};
