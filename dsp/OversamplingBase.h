#pragma once

#include "dsp/DspBase.h"
#include "dsp/OversamplingBase2.h"

/** The amplifier oversampler (OversamplingBase2: rate rule, elliptic
    filters) with its output faded across a change of factor.

    Changing the factor means re-preparing the chain that runs inside the
    filters, which restarts the filters from silence and would be heard as a
    click and a gap. So a new exponent first fades the output of the
    downsampling filter linearly down to silence over 16384 2^k samples of
    the running exponent k (16384 host samples, 0.37 s at 44.1 kHz); the
    output then stays silent until the owner re-prepares (isSilent tells it
    when), and updateOversampling fades back up to full level over 16384 2^k
    samples of the new exponent. Gains are single precision with a step of
    1/L, each output formed before its gain steps; L is a power of two, so
    the fades land exactly on 0 and 1. A change back during a fade turns it
    round from the gain it has reached.

    The fade is applied at every exponent, 0 included (where the filters
    themselves pass samples unchanged). A stereo step is one sample of the
    fade, as is a mono step.

    Like OversamplingBase2 its init, reset and initCoefficients are named
    initOversampler, resetOversampler and initOversamplerCoefficients, so a
    chain deriving from it and from DspBase keeps both sets apart.

    Threads: all calls come from the thread that runs the chain, or from the
    thread that re-prepares it while it is not running; no locks. */
class OversamplingBase
{
public:
    /** Fade length in samples of the base rate; times 2^k at the oversampled rate. */
    static constexpr int fadeBaseLength = 16384;

    OversamplingBase() noexcept { initOversampler(); }

    virtual ~OversamplingBase() = default;

    OversamplingBase (const OversamplingBase&) = default;
    OversamplingBase& operator= (const OversamplingBase&) = default;

    /** resetOversampler, then initOversamplerCoefficients. */
    void initOversampler() noexcept
    {
        resetOversampler();
        initOversamplerCoefficients();
    }

    /** Clears the filter memories; coefficients, exponents, rates and the fade stay. */
    void resetOversampler() noexcept { filters.resetOversampler(); }

    /** Full output gain, no fade running; the filter coefficients stay. */
    void initOversamplerCoefficients() noexcept
    {
        filters.initOversamplerCoefficients();
        gain = 1.0f;
        gainStep = 0.0f;
    }

    /** Stores the requested exponent (held in 0..3); a value different from
        the one requested so far starts the fade to silence over
        16384 2^k samples of the running exponent k. */
    virtual void setOversamplingExponent (int k) noexcept;

    /** The host rate in Hz; chains call it from their setSampleRate. */
    void setBaseSampleRate (float hz) noexcept { filters.setBaseSampleRate (hz); }

    /** The rate rule of OversamplingBase2: lowers the request for high host
        rates and sets the oversampled rate. */
    virtual void updateOversampledRate() noexcept { filters.updateOversampledRate(); }

    /** Loads the filter for the requested exponent, clears the memories and
        starts the fade back up over 16384 2^k samples of the new exponent. */
    virtual void updateOversampling() noexcept;

    void upsampleFilterMono (double* sample) noexcept { filters.upsampleFilterMono (sample); }

    void upsampleFilterStereo (double* left, double* right) noexcept { filters.upsampleFilterStereo (left, right); }

    void downsampleFilterMono (double* sample) noexcept
    {
        filters.downsampleFilterMono (sample);
        if (gainStep != 0.0f || gain != 1.0f)
        {
            *sample = applyGain (*sample);
            stepGain();
        }
    }

    void downsampleFilterStereo (double* left, double* right) noexcept
    {
        filters.downsampleFilterStereo (left, right);
        if (gainStep != 0.0f || gain != 1.0f)
        {
            *left = applyGain (*left);
            *right = applyGain (*right);
            stepGain();
        }
    }

    int getRequestedExponent() const noexcept { return filters.getRequestedExponent(); }
    int getActiveExponent() const noexcept { return filters.getActiveExponent(); }
    bool isFiltering() const noexcept { return filters.isFiltering(); }
    float getBaseSampleRate() const noexcept { return filters.getBaseSampleRate(); }
    float getOversampledRate() const noexcept { return filters.getOversampledRate(); }

    /** The gain the next output sample gets. */
    float getFadeGain() const noexcept { return gain; }
    bool isFading() const noexcept { return gainStep != 0.0f; }
    /** The fade to silence has ended: the owner may re-prepare now. */
    bool isSilent() const noexcept { return gain <= 0.0f && gainStep <= 0.0f; }

    /** Fade length in samples at exponent k: 16384 2^k. */
    static int fadeLengthForExponent (int k) noexcept
    {
        const int clamped = k < 0 ? 0 : (k > OversamplingBase2::maxExponent ? OversamplingBase2::maxExponent : k);
        return fadeBaseLength << clamped;
    }

private:
    /** Silence is exact zeros, whatever the filters held. */
    double applyGain (double y) const noexcept { return gain > 0.0f ? y * static_cast<double> (gain) : 0.0; }

    void stepGain() noexcept
    {
        if (gainStep == 0.0f)
            return;
        gain += gainStep;
        if (gain <= 0.0f)
        {
            gain = 0.0f;
            gainStep = 0.0f;
        }
        else if (gain >= 1.0f)
        {
            gain = 1.0f;
            gainStep = 0.0f;
        }
    }

    OversamplingBase2 filters;
    float gain = 1.0f;
    float gainStep = 0.0f;
};

/** The amplifier oversampler as a block processor: an FxModuleBase whose
    subclasses write processMono and processStereo around the up- and
    downsampling filter steps (no fade; see OversamplingBase for that).

    updateCoefficients applies the rate rule and loads the coefficients in
    one step. initCoefficients returns to k = 0 with all coefficients zero
    (samples pass the filters unchanged) and keeps the requested exponent
    for the next updateCoefficients. setSampleRate stores the host rate.

    Threads: as OversamplingBase. */
class OversamplingFxBase : public FxModuleBase
{
public:
    OversamplingFxBase() noexcept
    {
        name = "FxModuleBase";
        OversamplingFxBase::reset();
        OversamplingFxBase::initCoefficients();
    }

    void setSampleRate (float rate) override
    {
        sampleRate = rate;
        filters.setBaseSampleRate (rate);
    }

    void reset() override { filters.resetOversampler(); }

    void initCoefficients() override;

    /** Rate rule, then the coefficient set of the resulting exponent (which
        clears the filter memories). */
    void updateCoefficients() override
    {
        filters.updateOversampledRate();
        filters.updateOversampling();
    }

    /** Stores the requested exponent (0..3); applied by updateCoefficients. */
    virtual void setOversamplingExponent (int k) noexcept { filters.setOversamplingExponent (k); }

    int getRequestedExponent() const noexcept { return filters.getRequestedExponent(); }
    int getActiveExponent() const noexcept { return filters.getActiveExponent(); }
    bool isFiltering() const noexcept { return filters.isFiltering(); }
    float getOversampledRate() const noexcept { return filters.getOversampledRate(); }

protected:
    void upsampleFilterMono (double* sample) noexcept { filters.upsampleFilterMono (sample); }
    void downsampleFilterMono (double* sample) noexcept { filters.downsampleFilterMono (sample); }
    void upsampleFilterStereo (double* left, double* right) noexcept { filters.upsampleFilterStereo (left, right); }
    void downsampleFilterStereo (double* left, double* right) noexcept { filters.downsampleFilterStereo (left, right); }

private:
    OversamplingBase2 filters;
};
