#pragma once

#include "effects/EffectFrame.h"
#include "dsp/DspBase.h"

#include <atomic>
#include <cstdint>

/** Noise gate, the first module of the chain: mutes the guitar while it
    stays below a threshold and opens again as soon as a sample exceeds it.
    A hard open/closed decision per sample drives a one-pole gain follower
    with separate opening (attack, up to 200 ms) and closing (decay, up to
    2 s) time constants; no hysteresis, hold or look-ahead.

    Parameters: 0 "Bypass" (on when > 0), 1 "DualMonoOn", 2 "Threshold",
    3 "Attack", 4 "Decay".

    Threads: setParameter, parameterChanged, updateCoefficients,
    updateOnState and the plain setters may run on the parameter thread;
    they store atomics and mark the coefficients to recompute, which the
    audio thread does at the start of its next block (as it starts fades,
    see EffectFrame). setSampleRate, prepare, init and
    applyParametersImmediately belong to preparation. */
class NoiseGate : public ModuleModel
{
public:
    NoiseGate();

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

    /** Follower coefficients from the stored knobs (audio thread or
        preparation). */
    void updateAttack();
    void updateDecay();

    /** The gate cores, in place, without the on/off frame. */
    void gateMono (float* samples, int numSamples);
    void gateStereo (float* left, float* right, int numSamples);

    /** Asks for a fade towards the stored on/off switch. */
    void updateOnState() { frame.startFade(); }

    // Plain stores of the settings, without taper or recomputation.
    void setOn (bool shouldBeOn) { frame.setTarget (shouldBeOn); }
    void setDualMono (bool shouldBeDualMono) { dualMono.store (shouldBeDualMono, std::memory_order_relaxed); }
    void setThreshold (float linear) { threshold.store (linear, std::memory_order_relaxed); }
    void setAttack (float knob) { attackKnob.store (knob, std::memory_order_relaxed); }
    void setDecay (float knob) { decayKnob.store (knob, std::memory_order_relaxed); }

    float getThreshold() const { return threshold.load (std::memory_order_relaxed); }
    bool isDualMono() const { return dualMono.load (std::memory_order_relaxed); }
    float getAttackCoefficient() const { return attackCoefficient; }
    float getDecayCoefficient() const { return decayCoefficient; }
    float getGainLeft() const { return gainLeft; }
    float getGainRight() const { return gainRight; }
    const EffectFrame& getFrame() const { return frame; }

    static constexpr int numGateParameters = 5;

private:
    enum PendingWork : uint32_t
    {
        attackWork = 1u << 0,
        decayWork = 1u << 1
    };

    void applyPendingWork();

    std::atomic<float> threshold{ 0.0f };
    std::atomic<float> attackKnob{ 0.0f };
    std::atomic<float> decayKnob{ 0.0f };
    std::atomic<bool> dualMono{ false };
    std::atomic<uint32_t> pendingWork{ 0 };

    // Audio-thread state.
    float attackCoefficient = 0.0f;
    float decayCoefficient = 0.0f;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;

    EffectFrame frame;
};
