#pragma once

#include "dsp/DspMath.h"

#include <utility>

/** The amplifier chains' oversampler: the exponent k (factor 2^k, k = 0..3),
    the host-rate limit on it, and the 14th-order elliptic lowpass that runs
    at the oversampled rate on the way in (after zero stuffing) and on the way
    out (before decimation). The per-sample loop itself belongs to the chain.

    Every channel chain has this class as its second base next to
    FxModuleBase. Its own init, reset and initCoefficients are named
    initOversampler, resetOversampler and initOversamplerCoefficients and are
    not virtual: with DspBase's names a chain's reset override would replace
    both, and an unqualified call would be ambiguous. Chains call them
    explicitly.

    A new exponent or host rate takes effect only when the chain re-prepares
    (updateOversampledRate, then updateOversampling), which also clears the
    filter memories, so each change of factor starts from silence.

    Threads: all calls come from the thread that runs the chain, or from the
    thread that re-prepares it while it is not running; no locks. */
class OversamplingBase2
{
public:
    static constexpr int maxExponent = 3;

    OversamplingBase2() noexcept
    {
        resetOversampler();
        initOversamplerCoefficients();
    }

    virtual ~OversamplingBase2() = default;

    OversamplingBase2 (const OversamplingBase2&) = default;
    OversamplingBase2& operator= (const OversamplingBase2&) = default;

    /** resetOversampler, then initOversamplerCoefficients. */
    void initOversampler() noexcept
    {
        resetOversampler();
        initOversamplerCoefficients();
    }

    /** Clears the four filter memories; coefficients, exponents and rates stay. */
    void resetOversampler() noexcept;

    /** Coefficients stay with the exponent last applied; nothing to do. */
    void initOversamplerCoefficients() noexcept {}

    /** Stores the requested exponent, held in 0..3; applied at the next
        re-preparation. */
    virtual void setOversamplingExponent (int k) noexcept
    {
        requestedExponent = k < 0 ? 0 : (k > maxExponent ? maxExponent : k);
    }

    /** The host rate in Hz; chains call it from their setSampleRate. */
    void setBaseSampleRate (float hz) noexcept { baseRate = hz; }

    /** Lowers the requested exponent for high host rates (k <= 2 from
        68100 Hz, k <= 1 from 136200 Hz, k = 0 from 272400 Hz, lower bounds
        included) so the members never run above about 545 kHz, writes it
        back to the request and sets the oversampled rate. The request stays
        lowered until the owner sets it again. */
    virtual void updateOversampledRate() noexcept;

    /** The exponent a chain runs at the host rate `baseRate` for the request
        `k` (held in 0..3), as updateOversampledRate lowers it. */
    static constexpr int exponentForRate (float baseRate, int k) noexcept
    {
        k = k < 0 ? 0 : (k > maxExponent ? maxExponent : k);
        if (baseRate >= 68100.0f && baseRate < 136200.0f && k > 2)
            return 2;
        if (baseRate >= 136200.0f && baseRate < 272400.0f && k > 1)
            return 1;
        if (baseRate >= 272400.0f && k > 0)
            return 0;
        return k;
    }

    /** Loads the filter for the requested exponent, makes it the active one
        and clears the memories. Chains override it and call this one. */
    virtual void updateOversampling() noexcept;

    /** One filter step in place at the oversampled rate, channel-1 memories
        for mono and left, channel-2 memories for right. While k = 0 they leave
        the samples untouched. */
    void upsampleFilterMono (double* sample) noexcept
    {
        if (filtering)
        {
            *sample = filterStep (*sample, memories[upLeft]);
            stuffedHistory = false;
        }
    }

    void downsampleFilterMono (double* sample) noexcept
    {
        if (filtering)
            *sample = filterStep (*sample, memories[downLeft]);
    }

    void upsampleFilterStereo (double* left, double* right) noexcept
    {
        if (filtering)
        {
            *left = filterStep (*left, memories[upLeft]);
            *right = filterStep (*right, memories[upRight]);
            stuffedHistory = false;
        }
    }

    void downsampleFilterStereo (double* left, double* right) noexcept
    {
        if (filtering)
        {
            *left = filterStep (*left, memories[downLeft]);
            *right = filterStep (*right, memories[downRight]);
        }
    }

    int getRequestedExponent() const noexcept { return requestedExponent; }
    int getActiveExponent() const noexcept { return activeExponent; }
    bool isFiltering() const noexcept { return filtering; }
    float getBaseSampleRate() const noexcept { return baseRate; }
    float getOversampledRate() const noexcept { return oversampledRate; }

protected:
    static constexpr int order = 14;

    /** The last 14 inputs and outputs of one filter, each kept twice in a
        ring (entries p and p + 14 equal), so that the 14 values from the most
        recent (lag 1) to the oldest (lag 14) are always contiguous from
        `position`: a step writes two entries instead of shifting all. */
    struct FilterMemory
    {
        double x[2 * order];
        double y[2 * order];
        int position;
    };

    enum MemoryIndex
    {
        upLeft,
        downLeft,
        upRight,
        downRight
    };

    /** Direct form I with the symmetric numerator folded (only b0..b7 are
        read) and the oversampler's tiny-value guard on the stored output. */
    ZORBEX_INLINE double filterStep (double x, FilterMemory& m) const noexcept
    {
        const double* X = m.x + m.position; // X[j - 1]: input at lag j
        double acc = b[0] * (x + X[13]);
        acc += b[1] * (X[0] + X[12]);
        acc += b[2] * (X[1] + X[11]);
        acc += b[3] * (X[2] + X[10]);
        acc += b[4] * (X[3] + X[9]);
        acc += b[5] * (X[4] + X[8]);
        acc += b[6] * (X[5] + X[7]);
        acc += b[7] * X[6];
        return recurse (acc, x, m);
    }

    /** The upsampling filter's step at tick Phase (0 .. Factor - 1) of a host
        sample, on a zero-stuffed input: only tick 0 carries a sample (x), the
        others carry exact zeros, so the numerator terms that can only see
        stuffed zeros are left out. Every term that can be non-zero is formed
        and summed in the order filterStep uses, and the left-out ones are
        exact zeros there, so the result is the same to the bit. Valid while
        the memory holds only zero-stuffed input (stuffedHistory). */
    template <int Factor, int Phase> ZORBEX_INLINE double upsampleStep (double x, FilterMemory& m) const noexcept
    {
        static_assert (Factor >= 2 && Phase >= 0 && Phase < Factor);
        const double* X = m.x + m.position;
        // Lag j (0 = current input) can be non-zero when (j - Phase) % Factor == 0.
        constexpr auto live = [] (int lag) { return lag % Factor == Phase; };
        double acc = 0.0;
        bool started = false;
        auto value = [&] (int lag) { return lag == 0 ? x : X[lag - 1]; };
        auto term = [&] (int j)
        {
            const bool first = live (j);
            const bool second = j != order - j && live (order - j);
            double t;
            if (first && second)
                t = b[j] * (value (j) + value (order - j));
            else if (first)
                t = b[j] * value (j);
            else
                t = b[j] * value (order - j);
            acc = started ? acc + t : t;
            started = true;
        };
        [&]<int... J> (std::integer_sequence<int, J...>)
        {
            ((live (J) || (J != order - J && live (order - J)) ? term (J) : void()), ...);
        }(std::make_integer_sequence<int, order / 2 + 1>{});
        return recurse (acc, Phase == 0 ? x : 0.0, m);
    }

    /** The recursive half: subtracts a1 y[n-1] .. a14 y[n-14] in that order,
        applies the guard and stores input and output. */
    ZORBEX_INLINE double recurse (double acc, double x, FilterMemory& m) const noexcept
    {
        const double* Y = m.y + m.position;
        double y = acc;
        for (int j = 1; j <= order; ++j)
            y -= a[j] * Y[j - 1];
        const double out = flushOversampler (y);

        const int p = m.position == 0 ? order - 1 : m.position - 1;
        m.x[p] = x;
        m.x[p + order] = x;
        m.y[p] = out;
        m.y[p + order] = out;
        m.position = p;
        return out;
    }

    int requestedExponent = 0;
    int activeExponent = 0;
    bool filtering = false;
    /** True while the upsampling memories hold only zero-stuffed input, as
        the chain frame's block loops feed them; a direct call of the
        per-sample upsampling filter clears it. */
    bool stuffedHistory = true;
    float baseRate = 44100.0f;
    float oversampledRate = 44100.0f;
    double b[order + 1] = {};
    double a[order + 1] = {};
    FilterMemory memories[4] = {};
};
