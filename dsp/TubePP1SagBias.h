#pragma once

#include "dsp/OnePole.h"
#include "dsp/TableReaders.h"

#include <cmath>

/** A push-pull pair of power tubes with bias and supply sag.

    Both halves read the same tube curve T around a common bias b, one
    driven by the sample and one by its negative; the output is
    T(x + b) - T(-x + b), exactly odd in x and exactly 0 for silence. The
    bias is the Bias knob's shift within biasRange around biasOffset plus a
    sag term: the input level (times the Sag knob, capped at sagCeiling)
    held by a peak envelope with instant attack and 20 ms release, smoothed
    over 10 ms, then through a 10 Hz lowpass. Playing hard therefore drags
    the operating point the way a sagging supply does, and recovers over
    tens of milliseconds.

    Envelope times and the lowpass follow the effective (oversampled) rate.
    Threads: owned and run by one chain; setSag and setBias are called by
    the chain between blocks. */
class TubePP1SagBias : public Tube1TableReader
{
public:
    TubePP1SagBias() noexcept
    {
        TubePP1SagBias::reset();
        TubePP1SagBias::initCoefficients();
    }

    void setSag (float value) noexcept { sag = value; }
    void setBias (float value) noexcept { bias = value; }
    void setBiasOffset (float value) noexcept { biasOffset = value; }
    void setSagCeiling (float value) noexcept { sagCeiling = value; }

    void setBiasRange (float value) noexcept
    {
        biasRange = value;
        negHalfBiasRange = (-value) * 0.5f;
    }

    void setSampleRate (float rate) override
    {
        sampleRate = rate;
        sagFilter.setSampleRate (rate);
        sagFilter.setCutoff (sagCutoff);
        sagFilter.updateCoefficients();
    }

    void reset() override
    {
        envelope[0] = envelope[1] = 0.0;
        sagLevel[0] = sagLevel[1] = 0.0;
        sagFilter.reset();
    }

    void initCoefficients() override
    {
        sagFilter.initCoefficients();
        sagFilter.setCutoff (sagCutoff);
    }

    /** One-pole factors for the 10 ms smoother and the 20 ms release at the
        effective rate, in single precision, and the 10 Hz lowpass there. */
    void updateCoefficients() override
    {
        const float rate = EffectiveRate::effectiveRate (sampleRate, oversamplingExponent);
        attackCoefficient = 1.0f - std::exp (-1.0f / ((rate * 10.0f) * 0.001f));
        releaseCoefficient = 1.0f - std::exp (-1.0f / ((rate * 20.0f) * 0.001f));
        sagFilter.setSampleRate (rate);
        sagFilter.setCutoff (sagCutoff);
        sagFilter.updateCoefficients();
        if (rate != effectiveRate)
            effectiveRate = rate;
    }

    ZORBEX_INLINE void tickMono (double* sample) override
    {
        double t = followLevel (*sample, 0);
        sagFilter.tickMono (&t);
        *sample = pushPull (*sample, t);
    }

    ZORBEX_INLINE void tickStereo (double* left, double* right) override
    {
        double tLeft = followLevel (*left, 0);
        double tRight = followLevel (*right, 1);
        sagFilter.tickStereo (&tLeft, &tRight);
        *left = pushPull (*left, tLeft);
        *right = pushPull (*right, tRight);
    }

    /** The two halves driven separately, for a phase splitter that feeds
        them unequal signals: writes T(first + b) to first and T(second + b)
        to second without subtracting them; the sag envelope follows the
        larger magnitude of the pair. With second = -first the difference of
        the two is what tickMono gives. Channel-1 state. */
    void tickPairMono (double* first, double* second) noexcept
    {
        double t = followLevel (largerMagnitude (*first, *second), 0);
        sagFilter.tickMono (&t);
        *first = halfOfPair (*first, t);
        *second = halfOfPair (*second, t);
    }

    /** The same with one pair per channel: left pair with channel-1 state,
        right pair with channel-2 state; both filtered in one stereo step. */
    void tickPairStereo (double* left1, double* left2, double* right1, double* right2) noexcept
    {
        double tLeft = followLevel (largerMagnitude (*left1, *left2), 0);
        double tRight = followLevel (largerMagnitude (*right1, *right2), 1);
        sagFilter.tickStereo (&tLeft, &tRight);
        *left1 = halfOfPair (*left1, tLeft);
        *left2 = halfOfPair (*left2, tLeft);
        *right1 = halfOfPair (*right1, tRight);
        *right2 = halfOfPair (*right2, tRight);
    }

    float getBiasRange() const noexcept { return biasRange; }
    float getNegHalfBiasRange() const noexcept { return negHalfBiasRange; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    double getEnvelope (int channel) const noexcept { return envelope[channel]; }
    double getSagLevel (int channel) const noexcept { return sagLevel[channel]; }

private:
    static constexpr float sagCutoff = 10.0f;

    /** Advances the channel's envelope and smoother; returns the smoothed
        level. The level is capped in double before it is narrowed to
        float; a NaN level counts as silence and a NaN release keeps the new
        level, so no NaN is ever stored: once in, it would never leave the
        envelope's max, and the bias would stay NaN for good. */
    ZORBEX_INLINE double followLevel (double x, int channel) noexcept
    {
        // With the sag knob at zero the level is |0 x| = +0 for every finite
        // x (and NaN, which counts as silence, otherwise): the envelope does
        // not depend on the signal then, and not reading x keeps the sag
        // path out of the signal's chain of dependent steps. The branch
        // stays (a floating-point multiply is never run speculatively).
        double level = 0.0;
        if (sag != 0.0f)
            level = std::abs (static_cast<double> (sag) * x);
        float capped = 0.0f;
        if (level >= static_cast<double> (sagCeiling))
            capped = sagCeiling;
        else if (level >= 0.0)
            capped = static_cast<float> (level);

        const double released = envelope[channel] - static_cast<double> (releaseCoefficient) * envelope[channel];
        const double attacked = static_cast<double> (capped);
        envelope[channel] = released > attacked ? released : attacked;

        sagLevel[channel] =
            (envelope[channel] - sagLevel[channel]) * static_cast<double> (attackCoefficient) + sagLevel[channel];
        return sagLevel[channel];
    }

    /** Both halves around the common bias; t is the filtered sag level. */
    ZORBEX_INLINE double pushPull (double x, double t) const noexcept
    {
        const double knobShift = static_cast<double> (biasRange * bias + negHalfBiasRange);
        const double offset = static_cast<double> (biasOffset);
        const double p = ((x + t) + offset) + knobShift;
        const double n = ((t - x) + offset) + knobShift;
        return lookup (p) - lookup (n);
    }

    /** One half of the pair at input x around the common bias; for
        x = -y it reads the same point as pushPull's second half for y. */
    ZORBEX_INLINE double halfOfPair (double x, double t) const noexcept
    {
        const double knobShift = static_cast<double> (biasRange * bias + negHalfBiasRange);
        const double offset = static_cast<double> (biasOffset);
        return lookup (((x + t) + offset) + knobShift);
    }

    /** The input of larger magnitude; a NaN that gets through counts as
        silence in followLevel. */
    static double largerMagnitude (double a, double b) noexcept { return std::abs (b) > std::abs (a) ? b : a; }

    float sag = 0.0f;
    float bias = 0.5f;
    float biasOffset = 0.0f;
    float negHalfBiasRange = -40.0f;
    float biasRange = 80.0f;
    float sagCeiling = 50.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    double envelope[2] = { 0.0, 0.0 };
    double sagLevel[2] = { 0.0, 0.0 };
    OnePoleLowpass sagFilter;
};
