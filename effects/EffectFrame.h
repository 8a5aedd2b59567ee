#pragma once

#include "dsp/DspMath.h"
#include "dsp/WorkBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

/** On/off crossfade shared by the effect modules (noise gate, cabinet
    section, impulse-response loader, output filter, limiter).

    A module owns one frame by value and runs its own block processing (its
    "core") through processMono / processStereo. While the module is on the
    core runs alone; while it is off the block passes untouched and the core
    does not run, so its running state (envelopes, convolution histories)
    stays frozen. Whenever the switch changes, the frame keeps a copy of the
    dry block and crossfades linearly between it and the processed block
    over the ramp length of the sample rate (23 to 46 ms), so switching never
    clicks. A fade that is reversed half-way continues from the current mix.

    Using it from a module:
        setParameter (0, v)        -> frame.setTarget (v > 0)
        parameterChanged (0),
        updateCoefficients,
        updateOnState              -> frame.startFade()
        allocateBuffers (n, r)     -> frame.prepare (n, r)
        applyParametersImmediately -> frame.applyImmediately (getSampleRate())
        processMono / processStereo-> ensureBlockSize (n), then
                                      frame.processMono (x, n, [this] (float* s, int m) { core (s, m); })

    Threads:
    - setTarget and startFade may run on any thread, typically the parameter
      thread. setTarget only stores the switch: nothing is audible until
      startFade publishes it as the requested state.
    - prepare and applyImmediately belong to preparation, while the audio
      thread is not processing this module.
    - processMono / processStereo run on the audio thread. At the start of
      each block they pick up the requested state and start the fade there,
      so the fade state, the gains and the dry copies are written by the
      audio thread alone and a switch-off can never be overwritten by the end
      of a fade-in. */
class EffectFrame
{
public:
    enum FadeState : int32_t
    {
        off = 0,
        fadingIn = 1,
        on = 2,
        fadingOut = 3
    };

    /** Stores the state the module should head for; nothing audible yet. */
    void setTarget (bool shouldBeOn) noexcept { onTarget.store (shouldBeOn, std::memory_order_relaxed); }
    bool getTarget() const noexcept { return onTarget.load (std::memory_order_relaxed); }

    /** Asks for a fade towards the stored target; the audio thread starts it
        at the next block unless the module is already heading there. */
    void startFade() noexcept
    {
        onRequested.store (onTarget.load (std::memory_order_relaxed), std::memory_order_release);
    }

    /** Makes room for dry copies of `blockSize` samples per channel and
        zeroes them. Storage only grows. */
    void prepare (int blockSize, bool reallocate)
    {
        dryBufferLeft.prepare (blockSize, reallocate);
        dryBufferRight.prepare (blockSize, reallocate);
    }

    /** Ends any fade and puts the module fully on (processed signal only) or
        fully off (dry only) as the target says; sets the fade length for the
        sample rate. */
    void applyImmediately (float sampleRate) noexcept
    {
        const bool target = onTarget.load (std::memory_order_relaxed);
        onRequested.store (target, std::memory_order_release);
        onNow = target;
        wetGain = target ? 1.0f : 0.0f;
        dryGain = target ? 0.0f : 1.0f;
        fadeState = target ? on : off;
        fadeLength = rampLengthForRate (sampleRate);
        fadeStep = 1.0f / static_cast<float> (fadeLength);
    }

    /** Runs one block in place; `core (float* samples, int numSamples)` is
        the module's own processing. */
    template <typename Core> void processMono (float* samples, int numSamples, Core&& core)
    {
        if (numSamples <= 0)
            return;
        startRequestedFade();
        if (fadeState == on)
        {
            core (samples, numSamples);
            return;
        }
        if (fadeState == off)
            return;

        ensureCapacity (numSamples);
        float* dry = dryBufferLeft.data();
        std::copy (samples, samples + numSamples, dry);
        core (samples, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            samples[i] = wetGain * samples[i] + dryGain * dry[i];
            advanceFade();
        }
    }

    /** Stereo form: `core (float* left, float* right, int numSamples)`; both
        channels are mixed with the same gains. */
    template <typename Core> void processStereo (float* left, float* right, int numSamples, Core&& core)
    {
        if (numSamples <= 0)
            return;
        startRequestedFade();
        if (fadeState == on)
        {
            core (left, right, numSamples);
            return;
        }
        if (fadeState == off)
            return;

        ensureCapacity (numSamples);
        float* dryLeft = dryBufferLeft.data();
        float* dryRight = dryBufferRight.data();
        std::copy (left, left + numSamples, dryLeft);
        std::copy (right, right + numSamples, dryRight);
        core (left, right, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = wetGain * left[i] + dryGain * dryLeft[i];
            right[i] = wetGain * right[i] + dryGain * dryRight[i];
            advanceFade();
        }
    }

    // Audio-thread state, for the owning module and for tests.
    int getFadeState() const noexcept { return fadeState; }
    bool isOnNow() const noexcept { return onNow; }
    /** The state the next block starts in, unless the switch changes first. */
    int getNextFadeState() const noexcept
    {
        const bool requested = onRequested.load (std::memory_order_acquire);
        if (requested == onNow)
            return fadeState;
        return requested ? fadingIn : fadingOut;
    }
    int getFadeLength() const noexcept { return fadeLength; }
    float getWetGain() const noexcept { return wetGain; }
    float getDryGain() const noexcept { return dryGain; }
    int getCapacity() const noexcept { return std::min (dryBufferLeft.getCapacity(), dryBufferRight.getCapacity()); }

private:
    void startRequestedFade() noexcept
    {
        const bool requested = onRequested.load (std::memory_order_acquire);
        if (requested == onNow)
            return;
        // The gains are left where they stand, so a reversed fade turns
        // back from the current mix instead of jumping.
        fadeState = requested ? fadingIn : fadingOut;
        onNow = requested;
    }

    /** Last resort for a caller that sends a block longer than prepared (the
        owning module's block guard normally grew the copies already). */
    void ensureCapacity (int numSamples)
    {
        if (numSamples > getCapacity())
            prepare (numSamples, true);
    }

    /** One sample of the linear fade. With power-of-two lengths every step
        is exact, so a fade from rest weights the processed signal 0, 1/L,
        ..., L/L and ends after that last sample. */
    void advanceFade() noexcept
    {
        if (fadeState == fadingIn)
        {
            if (wetGain < 1.0f)
            {
                dryGain -= fadeStep;
                wetGain += fadeStep;
            }
            else
            {
                dryGain = 0.0f;
                wetGain = 1.0f;
                fadeState = on;
            }
        }
        else if (fadeState == fadingOut)
        {
            if (dryGain < 1.0f)
            {
                wetGain -= fadeStep;
                dryGain += fadeStep;
            }
            else
            {
                wetGain = 0.0f;
                dryGain = 1.0f;
                fadeState = off;
            }
        }
    }

    std::atomic<bool> onTarget{ false };
    std::atomic<bool> onRequested{ false };
    bool onNow = false;

    WorkBuffer dryBufferLeft;
    WorkBuffer dryBufferRight;
    int32_t fadeState = off;
    int32_t fadeLength = 1024;
    float fadeStep = 1.0f / 1024.0f;
    float wetGain = 0.0f;
    float dryGain = 1.0f;
};
