#pragma once

#include "effects/EffectFrame.h"
#include "dsp/DspBase.h"
#include "dsp/OnePole.h"

#include <atomic>
#include <cstdint>

/** Output filter: trims the low and high ends of the finished sound with a
    first-order high-pass (5 Hz to 1 kHz) followed by a first-order low-pass
    (1 kHz to 20 kHz), both trapezoidal one-poles run in double precision.
    At its defaults (5 Hz, 20 kHz) it is nearly transparent.

    Parameters: 0 "Bypass" (on when > 0), 1 "HpFrequency", 2 "LpFrequency".

    The one-poles hold their corners below half the sample rate, so the
    20 kHz default stays a stable low-pass at a 32 kHz host rate.

    Threads: setParameter, parameterChanged, updateCoefficients and the
    direct setters may run on the parameter thread: the cutoffs cross as
    atomics, and handing them to the filters and recomputing the filters is
    done by the audio thread at the start of its next block. A cutoff set
    without parameterChanged stays inaudible, as the filters keep their
    coefficients until recomputed. setSampleRate, prepare, init and
    applyParametersImmediately belong to preparation. */
class OutputFilter : public ModuleModel
{
public:
    OutputFilter();

    void setSampleRate (float rate) override;
    void reset() override;
    void initCoefficients() override;
    void updateCoefficients() override;

    void processStereo (float* left, float* right, int numSamples) override;
    void processMono (float* samples, int numSamples) override;

    void setParameter (int index, float value) override;
    void parameterChanged (int index) override;
    float getDefaultParameter (int index) override;
    const char* getParameterName (int index) override;
    void allocateBuffers (int size, bool reallocate) override;
    void applyParametersImmediately() override;

    /** The filter cores, in place, without the on/off frame (audio thread). */
    void filterMono (float* samples, int numSamples);
    void filterStereo (float* left, float* right, int numSamples);

    void setOn (bool shouldBeOn) { frame.setTarget (shouldBeOn); }
    /** Corners in Hz, without the knob taper; applied with the next update. */
    void setHpFrequency (float hz);
    void setLpFrequency (float hz);
    void updateOnState() { frame.startFade(); }
    void updateHighpass() { pendingWork.fetch_or (highpassUpdate, std::memory_order_release); }
    void updateLowpass() { pendingWork.fetch_or (lowpassUpdate, std::memory_order_release); }

    float getHpFrequency() const { return hpFrequency.load (std::memory_order_relaxed); }
    float getLpFrequency() const { return lpFrequency.load (std::memory_order_relaxed); }
    const OnePoleHighpass& getHighpass() const { return highpass; }
    const OnePoleLowpass& getLowpass() const { return lowpass; }
    const EffectFrame& getFrame() const { return frame; }

    /** Knob tapers, exponential across each span. */
    static float highpassCutoffForValue (float value);
    static float lowpassCutoffForValue (float value);

    static constexpr int numFilterParameters = 3;

private:
    enum PendingWork : uint32_t
    {
        highpassCutoff = 1u << 0,
        lowpassCutoff = 1u << 1,
        highpassUpdate = 1u << 2,
        lowpassUpdate = 1u << 3
    };

    void applyPendingWork();

    std::atomic<float> hpFrequency{ 0.0f };
    std::atomic<float> lpFrequency{ 0.0f };
    std::atomic<uint32_t> pendingWork{ 0 };

    // Audio-thread state.
    OnePoleHighpass highpass;
    OnePoleLowpass lowpass;

    EffectFrame frame;
};
