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

    void initCoefficients() override
    {
        a0 = 1.0;
        for (auto& c : a)
            c = 0.0;
        for (auto& c : b)
            c = 0.0;
    }

    void updateCoefficients() override {}

    void restartTransition() override {}

    void setAnalogCoefficients (const double* den, const double* num) override
    {
        const auto fs = static_cast<double> (sampleRate);
        a0 = bilinearCoefficient (den, N, 0, fs);
        for (int k = 1; k <= N; ++k)
            a[k] = bilinearCoefficient (den, N, k, fs) / a0;
        for (int k = 0; k <= N; ++k)
            b[k] = bilinearCoefficient (num, N, k, fs) / a0;
    }

    void tickMono (double* sample) final { *sample = filter (*sample, history[0]); }

    void tickStereo (double* left, double* right) final
    {
        *left = filter (*left, history[0]);
        *right = filter (*right, history[1]);
    }

    /** The digital a0 before normalisation. */
    double getA0() const noexcept { return a0; }
    /** Normalised feedback coefficient a_k, k = 1..N. */
    double getA (int k) const noexcept { return a[k]; }
    /** Normalised feedforward coefficient b_k, k = 0..N. */
    double getB (int k) const noexcept { return b[k]; }

private:
    struct History
    {
        double x[N + 1] = {}; // x[1] is the most recent input; x[0] unused
        double y[N + 1] = {};
    };

    double filter (double input, History& h) noexcept
    {
        double feedforward = b[0] * input;
        double feedback = 0.0;
        for (int i = 1; i <= N; ++i)
        {
            feedforward += b[i] * h.x[i];
            feedback += a[i] * h.y[i];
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
    double a[N + 1] = {}; // a[0] unused: the normalised a0 is 1
    double b[N + 1] = {};
    History history[2];
};

using SZBase1s = SZBaseImmediate<1>;
using SZBase2s = SZBaseImmediate<2>;
using SZBase3s = SZBaseImmediate<3>;
