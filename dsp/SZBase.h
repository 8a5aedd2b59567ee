#pragma once

#include "dsp/DspBase.h"
#include "dsp/DspMath.h"

/** Base of every circuit stage given as an analog transfer function

        H(s) = (num[0] + num[1] s + ... + num[N] s^N) / (den[0] + den[1] s + ... + den[N] s^N)

    and run as the digital filter of the same order that the plain bilinear
    transform s = 2 fs (1 - z^-1) / (1 + z^-1) gives at the stage's rate (no
    pre-warping: the circuit values are fitted at the rate the stage runs at,
    which inside the amplifiers is the oversampled one).

    Digital coefficients use H(z) = (b0 + b1 z^-1 + ...) / (1 + a1 z^-1 + ...),
    normalised by the digital a0 = Z_0(den), so a factor common to den and num
    has no effect.

    Threads: a stage is a single-threaded object. Its owner calls every
    operation, ticks and coefficient changes alike, on the audio thread. */
class SZBase : public ModuleBase
{
public:
    SZBase() noexcept
    {
        sampleRate = 44100.0f;
        name = "ModuleBase";
    }

    /** Restarts the coefficient transition of crossfading stages; empty in the
        immediate and block-ramped stages. */
    virtual void restartTransition() = 0;

    /** Converts den/num (N + 1 values each, ascending powers of s) at the
        current rate and applies them by the stage's policy. Both arrays are
        read during the call only. den must not make Z_0(den) zero. */
    virtual void setAnalogCoefficients (const double* den, const double* num) = 0;

    /** Coefficient of z^-k in (1 + z^-1)^N P(s) with s = 2 fs (1 - z^-1) / (1 + z^-1),
        for the order-N polynomial p (ascending powers of s); 0 when N < 0. */
    static double bilinearCoefficient (const double* p, int N, int k, double fs) noexcept;

    /** n! in double, for n >= 0. */
    static double factorial (int n) noexcept;
};

/** The normalised digital coefficients of an order-N stage in one array,
    a1..aN followed by b0..bN, with the digital a0 they were divided by. Every
    form of the stage (immediate, crossfading, ramped) keeps its sets in this
    layout, so the bilinear conversion and the filter exist once. */
template <int N> struct DigitalCoefficients
{
    static constexpr int size = 2 * N + 1;

    double a0 = 1.0;
    double c[size] = {};

    double a (int k) const noexcept { return c[k - 1]; }
    double b (int k) const noexcept { return c[N + k]; }

    /** The empty filter: a0 = 1, every other coefficient 0 (silence). */
    void clear() noexcept
    {
        a0 = 1.0;
        for (auto& value : c)
            value = 0.0;
    }

    /** Converts den/num of true order `trueOrder` (0..N; trueOrder + 1 values
        each) at rate fs; coefficients above that order become exactly 0. */
    void setFromAnalog (const double* den, const double* num, int trueOrder, double fs) noexcept
    {
        a0 = SZBase::bilinearCoefficient (den, trueOrder, 0, fs);
        for (int k = 1; k <= N; ++k)
            c[k - 1] = k <= trueOrder ? SZBase::bilinearCoefficient (den, trueOrder, k, fs) / a0 : 0.0;
        for (int k = 0; k <= N; ++k)
            c[N + k] = k <= trueOrder ? SZBase::bilinearCoefficient (num, trueOrder, k, fs) / a0 : 0.0;
    }
};

/** One channel of the stages' difference equation, direct form I in double:
    y = b0 x + (b1 x1 + ... + bN xN) - (a1 y1 + ... + aN yN), then the
    tiny-value guard, then the histories shift. `c` is a coefficient array in
    the DigitalCoefficients layout. Shared by every stage form so that they
    all give the same bits for the same coefficients. */
template <int N> struct DirectFormI
{
    double x[N + 1] = {}; // x[1] is the most recent input; x[0] unused
    double y[N + 1] = {};

    ZORBEX_INLINE double tick (const double* c, double input) noexcept
    {
        const double* a = c;     // a[0] is a1
        const double* b = c + N; // b[0] is b0
        double feedforward = b[0] * input;
        double feedback = 0.0;
        for (int i = 1; i <= N; ++i)
        {
            feedforward += b[i] * x[i];
            feedback += a[i - 1] * y[i];
        }
        const double output = flushStage (feedforward - feedback);
        for (int i = N; i > 1; --i)
        {
            x[i] = x[i - 1];
            y[i] = y[i - 1];
        }
        x[1] = input;
        y[1] = output;
        return output;
    }

    /** The full-double output of the last tick. */
    double lastOutput() const noexcept { return y[1]; }
};

/** Immediate stage of order N: new coefficients take effect at the next
    sample, the histories carry on. Direct form I in double on two channels
    that share coefficients. Silent (all b = 0) until its first coefficients.
    The fixed networks of the amplifiers derive from SZBase1s .. SZBase3s. */
template <int N> class SZBaseImmediate : public SZBase
{
    static_assert (N >= 1 && N <= 5, "stage orders 1 to 5");

public:
    static constexpr int order = N;

    SZBaseImmediate() noexcept
    {
        SZBaseImmediate::reset();
        SZBaseImmediate::initCoefficients();
    }

    void reset() override
    {
        for (auto& channel : history)
            channel = {};
    }

    void initCoefficients() override { coefficients.clear(); }

    void updateCoefficients() override {}

    void restartTransition() override {}

    void setAnalogCoefficients (const double* den, const double* num) override
    {
        coefficients.setFromAnalog (den, num, N, static_cast<double> (sampleRate));
    }

    ZORBEX_INLINE void tickMono (double* sample) final { *sample = history[0].tick (coefficients.c, *sample); }

    ZORBEX_INLINE void tickStereo (double* left, double* right) final
    {
        *left = history[0].tick (coefficients.c, *left);
        *right = history[1].tick (coefficients.c, *right);
    }

    /** The digital a0 before normalisation. */
    double getA0() const noexcept { return coefficients.a0; }
    /** Normalised feedback coefficient a_k, k = 1..N. */
    double getA (int k) const noexcept { return coefficients.a (k); }
    /** Normalised feedforward coefficient b_k, k = 0..N. */
    double getB (int k) const noexcept { return coefficients.b (k); }

private:
    DigitalCoefficients<N> coefficients;
    DirectFormI<N> history[2];
};

using SZBase1s = SZBaseImmediate<1>;
using SZBase2s = SZBaseImmediate<2>;
using SZBase3s = SZBaseImmediate<3>;
