#pragma once

#include "dsp/DspBase.h"
#include "dsp/DspMath.h"

#include <cmath>

/** Exponential (impulse-invariant) one-pole lowpass,
        H(z) = (1 - p) / (1 - p z^-1),  p = exp(-2 pi fc / fs),
    used by the amplifier chains for their fixed coupling and smoothing
    corners. Unconditionally stable for fc >= 0 (fc = 0 holds the output).
    An instance is run either as lowpass (virtual ticks) or as highpass
    (x minus the lowpass, tickHighpass*), never both. */
class OnePole final : public ModuleBase
{
public:
    OnePole() noexcept
    {
        OnePole::reset();
        OnePole::initCoefficients();
    }

    /** Stores the corner in Hz; applied at the next updateCoefficients. */
    void setCutoff (float hz) noexcept { cutoff = hz; }
    float getCutoff() const noexcept { return cutoff; }

    void updateCoefficients() override
    {
        const double p = std::exp (static_cast<double> (cutoff) * -6.283185307179586 / static_cast<double> (sampleRate));
        a1 = -p;
        b0 = (-p) + 1.0;
    }

    void reset() override
    {
        y1[0] = 0.0;
        y1[1] = 0.0;
    }

    /** Coefficients to zero (the lowpass is silent); the corner is kept. */
    void initCoefficients() override
    {
        b0 = 0.0;
        a1 = 0.0;
    }

    ZORBEX_INLINE void tickMono (double* sample) override { *sample = lowpass (*sample, 0); }

    ZORBEX_INLINE void tickStereo (double* left, double* right) override
    {
        *left = lowpass (*left, 0);
        *right = lowpass (*right, 1);
    }

    void tickHighpassMono (double* sample) noexcept { *sample -= lowpass (*sample, 0); }

    void tickHighpassStereo (double* left, double* right) noexcept
    {
        *left -= lowpass (*left, 0);
        *right -= lowpass (*right, 1);
    }

    double getB0() const noexcept { return b0; }
    double getA1() const noexcept { return a1; }

private:
    ZORBEX_INLINE double lowpass (double x, int channel) noexcept
    {
        const double y = b0 * x - a1 * y1[channel];
        y1[channel] = y;
        return y;
    }

    float cutoff = 0.0f;
    double b0 = 0.0;
    double a1 = 0.0;
    double y1[2] = { 0.0, 0.0 };
};

/** Trapezoidal (topology-preserving, tan pre-warped) one-pole shared by
    OnePoleLowpass and OnePoleHighpass:
        g = tan(pi fc / fs),  G = 1 / (1 + g)
        v = (g x + s) G,  s' = 2v - s
    v is the lowpass output, x - v the highpass. The corner is exact at fc
    thanks to the pre-warp. */
class TrapezoidalOnePole : public ModuleBase
{
public:
    /** Stores the corner in Hz; applied at the next updateCoefficients. */
    void setCutoff (float hz) noexcept { cutoff = hz; }
    float getCutoff() const noexcept { return cutoff; }

    /** The filter is only stable below half the sample rate (tan turns
        negative past it and the pole leaves the unit circle), so the corner
        is held in 0 .. 0.49 fs: a 20 kHz setting at a 32 kHz host becomes
        15.68 kHz instead of a runaway. */
    void updateCoefficients() override
    {
        const double rate = static_cast<double> (sampleRate);
        double hz = static_cast<double> (cutoff);
        if (! (hz > 0.0))
            hz = 0.0;
        if (hz > 0.49 * rate)
            hz = 0.49 * rate;
        g = std::tan (hz * 3.141592653589793 / rate);
        G = 1.0 / (g + 1.0);
    }

    void reset() override
    {
        s[0] = 0.0;
        s[1] = 0.0;
    }

    /** Coefficients and the corner to zero: until the next corner and
        update, the lowpass is silent and the highpass passes its input. */
    void initCoefficients() override
    {
        cutoff = 0.0f;
        g = 0.0;
        G = 0.0;
    }

    double getG() const noexcept { return g; }

protected:
    TrapezoidalOnePole() noexcept
    {
        TrapezoidalOnePole::reset();
        TrapezoidalOnePole::initCoefficients();
    }

    /** Advances channel `channel` by one sample and returns the lowpass part. */
    ZORBEX_INLINE double lowpass (double x, int channel) noexcept
    {
        const double v = (x * g + s[channel]) * G;
        s[channel] = (x - v) * g + v;
        return v;
    }

private:
    float cutoff = 0.0f;
    double g = 0.0;
    double G = 0.0;
    double s[2] = { 0.0, 0.0 };
};

class OnePoleLowpass final : public TrapezoidalOnePole
{
public:
    ZORBEX_INLINE void tickMono (double* sample) override { *sample = lowpass (*sample, 0); }

    ZORBEX_INLINE void tickStereo (double* left, double* right) override
    {
        *left = lowpass (*left, 0);
        *right = lowpass (*right, 1);
    }
};

class OnePoleHighpass final : public TrapezoidalOnePole
{
public:
    ZORBEX_INLINE void tickMono (double* sample) override { *sample -= lowpass (*sample, 0); }

    ZORBEX_INLINE void tickStereo (double* left, double* right) override
    {
        *left -= lowpass (*left, 0);
        *right -= lowpass (*right, 1);
    }
};
