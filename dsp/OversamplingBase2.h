#pragma once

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

    /** Clears the eight filter memories; coefficients, exponents and rates stay. */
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

    /** Loads the filter for the requested exponent, makes it the active one
        and clears the memories. Chains override it and call this one. */
    virtual void updateOversampling() noexcept;

    /** One filter step in place at the oversampled rate, channel-1 memories
        for mono and left, channel-2 memories for right. While k = 0 they leave
        the samples untouched. */
    void upsampleFilterMono (double* sample) noexcept
    {
        if (filtering)
            *sample = filterStep (*sample, history[0], history[1]);
    }

    void downsampleFilterMono (double* sample) noexcept
    {
        if (filtering)
            *sample = filterStep (*sample, history[2], history[3]);
    }

    void upsampleFilterStereo (double* left, double* right) noexcept
    {
        if (filtering)
        {
            *left = filterStep (*left, history[0], history[1]);
            *right = filterStep (*right, history[4], history[5]);
        }
    }

    void downsampleFilterStereo (double* left, double* right) noexcept
    {
        if (filtering)
        {
            *left = filterStep (*left, history[2], history[3]);
            *right = filterStep (*right, history[6], history[7]);
        }
    }

    int getRequestedExponent() const noexcept { return requestedExponent; }
    int getActiveExponent() const noexcept { return activeExponent; }
    bool isFiltering() const noexcept { return filtering; }
    float getBaseSampleRate() const noexcept { return baseRate; }
    float getOversampledRate() const noexcept { return oversampledRate; }

protected:
    static constexpr int order = 14;

    /** Direct form I with the symmetric numerator folded (only b0..b7 are
        read) and the oversampler's tiny-value guard on the stored output.
        X and Y hold the last 14 inputs and outputs, element 1 the most
        recent; element 0 receives the current sample. */
    double filterStep (double x, double* X, double* Y) const noexcept;

    int requestedExponent = 0;
    int activeExponent = 0;
    bool filtering = false;
    float baseRate = 44100.0f;
    float oversampledRate = 44100.0f;
    double b[order + 1] = {};
    double a[order + 1] = {};
    double history[8][order + 1] = {};
};
