#pragma once

#include <cmath>
#include <limits>

/*  Keeping faults out of the signal path.

    A single NaN or infinite sample from a host, a broken plug-in before this
    one or a corrupt file would spread into every recursive state it reaches
    (filter memories, envelopes, convolution histories) and stay there: the
    output would be NaN, or silent, for good. A sample beyond +60 dBFS is no
    signal either, and would hold an envelope or a filter memory far from
    its working range for seconds. So each module takes its block through
    guardSamples: such samples are played as silence, and the block is
    otherwise untouched.

    The check is one pass that the compiler vectorises (a count of samples
    that fail |x| <= limit, which NaN fails too); the repair pass runs only
    for a faulty block. Audio thread; nothing allocates. */
namespace SampleGuard
{
/** +60 dBFS: far above any level inside the chain (the processor's volumes
    add at most 6 dB to an input that is itself held below this). */
constexpr float maxMagnitude = 1000.0f;

/** True when every sample is a number within +-maxMagnitude. */
inline bool isClean (const float* samples, int numSamples) noexcept
{
    int faults = 0;
    for (int i = 0; i < numSamples; ++i)
        faults += !(std::fabs (samples[i]) <= maxMagnitude) ? 1 : 0;
    return faults == 0;
}

/** True when every sample is a finite number (the check for a module's
    output, which may legitimately be loud). */
inline bool isFinite (const float* samples, int numSamples) noexcept
{
    int faults = 0;
    for (int i = 0; i < numSamples; ++i)
        faults += !(std::fabs (samples[i]) <= std::numeric_limits<float>::max()) ? 1 : 0;
    return faults == 0;
}

/** Replaces NaN, infinities and samples beyond +-maxMagnitude by 0. Returns
    true when the block was clean (and is unchanged). */
inline bool guardSamples (float* samples, int numSamples) noexcept
{
    if (samples == nullptr || isClean (samples, numSamples))
        return true;
    for (int i = 0; i < numSamples; ++i)
        if (!(std::fabs (samples[i]) <= maxMagnitude))
            samples[i] = 0.0f;
    return false;
}

/** Both channels of a stereo block (right may be null). */
inline bool guardSamples (float* left, float* right, int numSamples) noexcept
{
    const bool leftClean = guardSamples (left, numSamples);
    const bool rightClean = guardSamples (right, numSamples);
    return leftClean && rightClean;
}

/** True for a state value a module may keep: a number of sane size (the
    envelopes and filter memories of a clean signal stay far below 1e6). */
inline bool isSaneState (double value) noexcept
{
    return std::fabs (value) <= 1.0e6;
}
} // namespace SampleGuard
