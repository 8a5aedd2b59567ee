/*
 * Mutes the signal while its level stays at or below a threshold. Each sample picks an open or
 * closed target, and a one-pole follower moves the gain towards it with separate opening and
 * closing coefficients. Knob settings arrive as atomics from setParameter, while parameterChanged
 * and updateCoefficients only raise bits in pendingWork. The audio thread turns those bits into
 * coefficients at the start of its next block, then runs the gate core inside the on/off frame.
 * The follower gains persist across blocks, so each block continues where the last one ended.
 */
#include "effects/NoiseGate.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The gate's knob law, (81^x - 1) / 80: 0 at 0, 0.025 at 1/2, 1 at 1, in
    single precision. */
float gateTaper (float x)
{
    // Example: x = 0.5 gives 81^0.5 = 9, so (9 - 1) * 0.0125 = 0.1.
    return (::powf (81.0f, x) - 1.0f) * 0.0125f;
}

/** Follower coefficient for a knob and a full-scale time constant in ms;
    knob 0 makes the gain jump in one sample. */
float followerCoefficient (float knob, float fullScaleMs, float sampleRate)
{
    // The negated comparison also sends a NaN or negative knob to 0, the instant follower.
    if (!(knob > 0.0f))
        return 0.0f;
    // The time constant in samples is taper * fullScaleMs * sampleRate / 1000; knob 1 for attack
    // at 48 kHz gives 200 * 48000 / 1000 = 9600 samples, so the coefficient is exp(-1/9600).
    return ::expf (-1000.0f / (gateTaper (knob) * fullScaleMs * sampleRate));
}

/** One step of the gain follower: the target is fully open while the level
    is strictly above the threshold, else closed. */
inline float followGain (float level, float gain, float threshold, float attack, float decay)
{
    const float target = level > threshold ? 1.0f : 0.0f;
    const float coefficient = target > gain ? attack : decay;
    // A coefficient of 0 lands on the target at once, while one near 1 covers only a small part of
    // the distance per sample.
    return coefficient * (gain - target) + target;
}
} // namespace

// No work bit is raised here, so both follower coefficients stay 0 (instant) until
// applyParametersImmediately or a change notification computes them.
NoiseGate::NoiseGate()
{
    name = "Noise Gate";
    allocateParameters (numGateParameters);
    for (int i = 0; i < numGateParameters; ++i)
        setParameter (i, getDefaultParameter (i));
    NoiseGate::reset();
    NoiseGate::initCoefficients();
}

void NoiseGate::setSampleRate (float rate)
{
    // Coefficients that depend on the rate change only with the next applyParametersImmediately or
    // pending work.
    sampleRate = rate;
}

void NoiseGate::reset()
{
    // Both followers restart fully open.
    gainLeft = 1.0f;
    gainRight = 1.0f;
}

void NoiseGate::initCoefficients() {}

void NoiseGate::updateCoefficients()
{
    frame.startFade();
    // The release pairs with the acquire exchange in applyPendingWork, so knob values stored
    // before this call are seen there.
    pendingWork.fetch_or (attackWork | decayWork, std::memory_order_release);
}

void NoiseGate::updateAttack()
{
    attackCoefficient = followerCoefficient (attackKnob.load (std::memory_order_relaxed), 200.0f, sampleRate);
}

void NoiseGate::updateDecay()
{
    decayCoefficient = followerCoefficient (decayKnob.load (std::memory_order_relaxed), 2000.0f, sampleRate);
}

void NoiseGate::applyPendingWork()
{
    // Taking and clearing the bits in one exchange keeps a request raised during this block for
    // the next one.
    const uint32_t work = pendingWork.exchange (0, std::memory_order_acquire);
    if ((work & attackWork) != 0)
        updateAttack();
    if ((work & decayWork) != 0)
        updateDecay();
}

void NoiseGate::processStereo (float* left, float* right, int numSamples)
{
    ensureBlockSize (numSamples);
    applyPendingWork();
    frame.processStereo (left, right, numSamples, [this] (float* l, float* r, int n) { gateStereo (l, r, n); });
}

void NoiseGate::processMono (float* samples, int numSamples)
{
    ensureBlockSize (numSamples);
    applyPendingWork();
    frame.processMono (samples, numSamples, [this] (float* x, int n) { gateMono (x, n); });
}

void NoiseGate::gateMono (float* samples, int numSamples)
{
    const float thr = threshold.load (std::memory_order_relaxed);
    float gain = gainLeft;
    for (int i = 0; i < numSamples; ++i)
    {
        gain = followGain (std::fabs (samples[i]), gain, thr, attackCoefficient, decayCoefficient);
        samples[i] *= gain;
    }
    // Both stored gains take the mono result, so a later stereo block in either mode continues
    // from the same gain.
    gainLeft = gain;
    gainRight = gain;
}

void NoiseGate::gateStereo (float* left, float* right, int numSamples)
{
    const float thr = threshold.load (std::memory_order_relaxed);
    const float attack = attackCoefficient;
    const float decay = decayCoefficient;
    // Each channel has its own follower and opens only on its own level.
    if (dualMono.load (std::memory_order_relaxed))
    {
        float gl = gainLeft;
        float gr = gainRight;
        for (int i = 0; i < numSamples; ++i)
        {
            gl = followGain (std::fabs (left[i]), gl, thr, attack, decay);
            left[i] *= gl;
            gr = followGain (std::fabs (right[i]), gr, thr, attack, decay);
            right[i] *= gr;
        }
        gainLeft = gl;
        gainRight = gr;
        return;
    }

    // Linked: the louder channel opens and closes both.
    float gain = gainLeft;
    for (int i = 0; i < numSamples; ++i)
    {
        gain = followGain (std::max (std::fabs (left[i]), std::fabs (right[i])), gain, thr, attack, decay);
        left[i] *= gain;
        right[i] *= gain;
    }
    gainLeft = gain;
    gainRight = gain;
}

void NoiseGate::setParameter (int index, float value)
{
    storeParameter (index, value);
    switch (index)
    {
    case 0:
        frame.setTarget (value > 0.0f);
        break;
    case 1:
        dualMono.store (value > 0.0f, std::memory_order_relaxed);
        break;
    case 2:
        // Squared first: most of the travel sits at quiet thresholds.
        threshold.store (gateTaper (value * value), std::memory_order_relaxed);
        break;
    case 3:
        // The coefficient keeps its old value until parameterChanged (3) raises the attack bit.
        attackKnob.store (value, std::memory_order_relaxed);
        break;
    case 4:
        decayKnob.store (value, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

void NoiseGate::parameterChanged (int index)
{
    // The threshold and dual-mono switch are read directly by the cores, so they need no
    // follow-up.
    if (index == 0)
        frame.startFade();
    else if (index == 3)
        pendingWork.fetch_or (attackWork, std::memory_order_release);
    else if (index == 4)
        pendingWork.fetch_or (decayWork, std::memory_order_release);
}

float NoiseGate::getDefaultParameter (int index)
{
    switch (index)
    {
    case 0:
        return 1.0f;
    case 3:
        return 0.134f; // about 2 ms to open
    case 4:
        return 0.367f; // about 100 ms to close
    default:
        return 0.0f;
    }
}

const char* NoiseGate::getParameterName (int index)
{
    static constexpr const char* names[numGateParameters] = { "Bypass", "DualMonoOn", "Threshold", "Attack", "Decay" };
    // Any index outside 0 to 4 gets an empty name.
    return index >= 0 && index < numGateParameters ? names[index] : "";
}

void NoiseGate::allocateBuffers (int size, bool reallocate)
{
    frame.prepare (size, reallocate);
}

void NoiseGate::applyParametersImmediately()
{
    frame.applyImmediately (sampleRate);
    // Computed directly, so preparation needs no block; bits still pending only repeat the same
    // computation.
    updateAttack();
    updateDecay();
}
