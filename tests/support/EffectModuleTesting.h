#pragma once

#include "dsp/DspBase.h"

#include <algorithm>
#include <cmath>
#include <vector>

/** Brings a module up the way the audio processor does at prepareToPlay:
    rate, block size, init, every stored value re-sent, then the final state
    without fades. `on` sets parameter 0, the on/off switch. */
inline void prepareModule (FxBase& module, float sampleRate, int blockSize, bool on)
{
    module.setSampleRate (sampleRate);
    module.prepare (blockSize, true);
    module.init();
    for (int i = 1; i < module.getNumParameters(); ++i)
        module.setParameter (i, module.getParameter (i));
    module.setParameter (0, on ? 1.0f : 0.0f);
    module.applyParametersImmediately();
}

/** Switches a running module through the parameter path (value, then the
    change notification), as the processor's listener does. */
inline void switchModule (FxBase& module, bool on)
{
    module.setParameter (0, on ? 1.0f : 0.0f);
    module.parameterChanged (0);
}

/** A sine of `frequency` Hz and amplitude `amplitude`, `count` samples. */
inline std::vector<float> makeSine (double frequency, double sampleRate, int count, double amplitude = 0.5)
{
    std::vector<float> samples (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        samples[static_cast<size_t> (i)] =
            static_cast<float> (amplitude * std::sin (6.283185307179586 * frequency * i / sampleRate));
    return samples;
}

/** Peak magnitude of samples [from, end). */
inline float peakFrom (const std::vector<float>& samples, size_t from)
{
    float peak = 0.0f;
    for (size_t i = from; i < samples.size(); ++i)
        peak = std::max (peak, std::fabs (samples[i]));
    return peak;
}
