#pragma once

#include <cmath>

/** For the small per-sample functions the block loops call thousands of
    times per block: large loop bodies exhaust the compiler's inlining
    budget, and a call per sample (returning two doubles through the stack)
    then costs more than the work. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sanitizer builds leave inlining to the compiler: forced into the
    // wavefront loops, every small function multiplies the instrumentation
    // the compiler has to analyse (minutes and gigabytes per chain file),
    // and what it buys is speed, which those builds do not measure.
    #define ZORBEX_INLINE inline
#elif defined(__GNUC__) || defined(__clang__)
    #define ZORBEX_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
    #define ZORBEX_INLINE __forceinline
#else
    #define ZORBEX_INLINE inline
#endif

/** Tiny-value guard of the filter stages and nonlinear state: adding and
    removing 1e-20 rounds anything far below it to exactly 0, so decaying
    recursions never enter the denormal range. Two separate double operations;
    this only works without -ffast-math. */
inline double flushStage (double y) noexcept
{
    const double shifted = y - 1.0e-20;
    return shifted + 1.0e-20;
}

/** The oversampler's form of the guard (opposite sign order). Kept distinct
    because it rounds differently from flushStage near +-1e-20. */
inline double flushOversampler (double y) noexcept
{
    const double shifted = y + 1.0e-20;
    return shifted - 1.0e-20;
}

/** Coefficient-ramp and channel-crossfade length for a sample rate, in
    samples: about 23 to 46 ms at every rate band. Compared in single
    precision (the band edges are float constants). */
inline int rampLengthForRate (float sampleRate) noexcept
{
    if (sampleRate < 34050.0f)
        return 1024;
    if (sampleRate < 68000.0f)
        return 2048;
    if (sampleRate < 136000.0f)
        return 4096;
    return 8192;
}
