#pragma once

#include <memory>

/** Real-input FFT of one power-of-two size, in the packed half-complex
    layout the partitioned convolver multiplies in:

        spectrum[0 .. N/2]         real parts of bins 0 .. N/2
        spectrum[N/2 + k]          imaginary part of bin k, k = 1 .. N/2 - 1

    Forward sign e^-j2pi kn/N. Neither direction is scaled: inverse (forward
    (x)) = N x, so the caller applies 1/N once per block.

    The engine is FFTW3 (single precision, real-to-complex plans). Its
    plans are made in the constructor, under a process-wide lock because the
    FFTW planner is not thread-safe; forward and inverse only execute them and
    are real-time safe (no allocation, no lock). One object must not be used
    by two threads at once, since it owns its scratch arrays; different
    objects may run concurrently. */
class RealFft
{
public:
    explicit RealFft (int size);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getSize() const noexcept { return size; }

    /** N real samples in, N packed spectrum values out. in and out may be
        the same array. */
    void forward (const float* in, float* out) noexcept;

    /** N packed spectrum values in, N real samples (times N) out. in and out
        may be the same array. */
    void inverse (const float* in, float* out) noexcept;

    /** The complex form the block convolvers run on, without the copies
        into and out of the packed layout: bins 0 .. N/2 as interleaved
        (real, imaginary) pairs in an array the object owns. The transforms
        are the very same as forward and inverse, bit for bit; the time
        arrays must come from allocateSamples (FFTW runs its vector code only
        on arrays aligned like the ones it planned with). */
    float* getBins() noexcept;

    /** N real samples in (from allocateSamples, left unchanged), bins
        0 .. N/2 out into getBins. */
    void forwardToBins (const float* in) noexcept;

    /** getBins in (overwritten), N real samples (times N) out into an array
        from allocateSamples. */
    void inverseFromBins (float* out) noexcept;

    struct SampleDeleter
    {
        void operator() (float* p) const noexcept;
    };
    using Samples = std::unique_ptr<float[], SampleDeleter>;

    /** A zeroed array of n floats aligned for the transforms. */
    static Samples allocateSamples (int n);

private:
    struct Engine;

    int size = 0;
    std::unique_ptr<Engine> engine;
};
