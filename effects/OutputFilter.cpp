/*
 * Band-limits the finished signal with a high-pass followed by a low-pass one-pole, both in double
 * precision, behind the shared on/off frame. Knob values are tapered to Hz and stored as atomics,
 * and two kinds of pending bit reach the audio thread: a cutoff bit hands the stored corner to a
 * filter, and an update bit makes that filter recompute its coefficients. applyPendingWork
 * consumes both at the start of each block. Each core resets both filters when its last output
 * fails the sanity check.
 */
#include "effects/OutputFilter.h"

#include "dsp/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
float knobTaper (float x)
{
    return (::powf (81.0f, x) - 1.0f) * 0.0125f;
}
} // namespace

float OutputFilter::highpassCutoffForValue (float value)
{
    // Value 0 gives 5 Hz, 1 gives 1000 Hz, and 0.5 gives 0.1 * 995 + 5 = 104.5 Hz.
    return knobTaper (value) * 995.0f + 5.0f;
}

float OutputFilter::lowpassCutoffForValue (float value)
{
    // Value 0 gives 1 kHz, 1 gives 20 kHz, and 0.5 gives 0.1 * 19000 + 1000 = 2.9 kHz.
    return knobTaper (value) * 19000.0f + 1000.0f;
}

OutputFilter::OutputFilter()
{
    allocateParameters (numFilterParameters);
    // setParameter raises the cutoff bits here, and initCoefficients below clears them again.
    for (int i = 0; i < numFilterParameters; ++i)
        setParameter (i, getDefaultParameter (i));
    OutputFilter::reset();
    OutputFilter::initCoefficients();
}

void OutputFilter::setSampleRate (float rate)
{
    sampleRate = rate;
    highpass.setSampleRate (rate);
    lowpass.setSampleRate (rate);
}

void OutputFilter::reset()
{
    highpass.reset();
    lowpass.reset();
}

void OutputFilter::initCoefficients()
{
    // Cutoffs handed before this point are forgotten with the filters'
    // own; they come back with applyParametersImmediately.
    pendingWork.fetch_and (~static_cast<uint32_t> (highpassCutoff | lowpassCutoff), std::memory_order_acq_rel);
    highpass.initCoefficients();
    lowpass.initCoefficients();
}

void OutputFilter::updateCoefficients()
{
    frame.startFade();
    pendingWork.fetch_or (highpassUpdate | lowpassUpdate, std::memory_order_release);
}

void OutputFilter::setHpFrequency (float hz)
{
    hpFrequency.store (hz, std::memory_order_relaxed);
    // The release pairs with the acquire exchange in applyPendingWork, so the corner stored above
    // is seen there.
    pendingWork.fetch_or (highpassCutoff, std::memory_order_release);
}

void OutputFilter::setLpFrequency (float hz)
{
    lpFrequency.store (hz, std::memory_order_relaxed);
    pendingWork.fetch_or (lowpassCutoff, std::memory_order_release);
}

void OutputFilter::applyPendingWork()
{
    const uint32_t work = pendingWork.exchange (0, std::memory_order_acquire);
    if (work == 0)
        return;
    // Corners are handed before the updates, so a recompute in the same block already uses the new
    // corner.
    if ((work & highpassCutoff) != 0)
        highpass.setCutoff (hpFrequency.load (std::memory_order_relaxed));
    if ((work & lowpassCutoff) != 0)
        lowpass.setCutoff (lpFrequency.load (std::memory_order_relaxed));
    if ((work & highpassUpdate) != 0)
        highpass.updateCoefficients();
    if ((work & lowpassUpdate) != 0)
        lowpass.updateCoefficients();
}

void OutputFilter::processStereo (float* left, float* right, int numSamples)
{
    ensureBlockSize (numSamples);
    applyPendingWork();
    frame.processStereo (left, right, numSamples, [this] (float* l, float* r, int n) { filterStereo (l, r, n); });
}

void OutputFilter::processMono (float* samples, int numSamples)
{
    ensureBlockSize (numSamples);
    applyPendingWork();
    frame.processMono (samples, numSamples, [this] (float* x, int n) { filterMono (x, n); });
}

void OutputFilter::filterMono (float* samples, int numSamples)
{
    SampleGuard::guardSamples (samples, numSamples);
    // The right memories run on the same signal (the left channel's result
    // is the mono form's), so a chain that turns stereo from a copy of this
    // channel goes on without a jump on the right.
    double x = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        x = static_cast<double> (samples[i]);
        double shadow = x;
        highpass.tickStereo (&x, &shadow);
        lowpass.tickStereo (&x, &shadow);
        samples[i] = static_cast<float> (x);
    }
    // Memories gone bad would keep their fault for good: start again from rest.
    if (!SampleGuard::isSaneState (x))
        reset();
}

void OutputFilter::filterStereo (float* left, float* right, int numSamples)
{
    SampleGuard::guardSamples (left, right, numSamples);
    double last = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        double l = static_cast<double> (left[i]);
        double r = static_cast<double> (right[i]);
        highpass.tickStereo (&l, &r);
        lowpass.tickStereo (&l, &r);
        left[i] = static_cast<float> (l);
        right[i] = static_cast<float> (r);
        // Only the last magnitude is checked: a fault in the recursive memories carries into every
        // later sample. An empty block leaves it at 0.
        last = std::max (std::fabs (l), std::fabs (r));
    }
    if (!SampleGuard::isSaneState (last))
        reset();
}

void OutputFilter::setParameter (int index, float value)
{
    storeParameter (index, value);
    if (index == 0)
        frame.setTarget (value > 0.0f);
    else if (index == 1)
        setHpFrequency (highpassCutoffForValue (value));
    else if (index == 2)
        setLpFrequency (lowpassCutoffForValue (value));
}

void OutputFilter::parameterChanged (int index)
{
    // Indices 1 and 2 only ask for a recompute; the corner was handed as a cutoff bit by
    // setParameter.
    if (index == 0)
        frame.startFade();
    else if (index == 1)
        updateHighpass();
    else if (index == 2)
        updateLowpass();
}

float OutputFilter::getDefaultParameter (int index)
{
    // On by default, with the high-pass at value 0 (5 Hz) and the low-pass at value 1 (20 kHz).
    return index == 0 || index == 2 ? 1.0f : 0.0f;
}

const char* OutputFilter::getParameterName (int index)
{
    static constexpr const char* names[numFilterParameters] = { "Bypass", "HpFrequency", "LpFrequency" };
    // Any index outside 0 to 2 gets an empty name.
    return index >= 0 && index < numFilterParameters ? names[index] : "";
}

void OutputFilter::allocateBuffers (int size, bool reallocate)
{
    frame.prepare (size, reallocate);
}

void OutputFilter::applyParametersImmediately()
{
    frame.applyImmediately (sampleRate);
    // Earlier hand-overs are superseded by the current corners.
    pendingWork.fetch_and (~static_cast<uint32_t> (highpassCutoff | lowpassCutoff), std::memory_order_acq_rel);
    // Handing the corners and recomputing here lets preparation apply them without waiting for a
    // block.
    highpass.setCutoff (hpFrequency.load (std::memory_order_relaxed));
    lowpass.setCutoff (lpFrequency.load (std::memory_order_relaxed));
    highpass.updateCoefficients();
    lowpass.updateCoefficients();
}
