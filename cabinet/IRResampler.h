#pragma once

#include "cabinet/RateBandFilterBank.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/** Converts one channel of a user impulse response from the file's rate to
    the plug-in's rate, once per load, off the audio thread.

    Four-point Lagrange interpolation, guarded by the double-precision
    RateBandFilterBank at the higher of the two rates (20 kHz, or 10 kHz
    when that rate is below 34.05 kHz): run over the input before
    interpolating when the rate goes down or stays, over the output after it
    when the rate goes up.

    A rate of 0 or below is refused (isRefused, no output). The output is
    capped at maxOutputLength samples, so a file claiming a rate of a few Hz
    cannot make a 48 kHz conversion allocate gigabytes; the filters are
    causal, so the samples kept are exactly those of the uncapped result.

    One-shot: construct, process once, copy the output, destroy. */
class IRResampler
{
public:
    static constexpr int defaultMaxOutputLength = 1 << 21;

    IRResampler (const double* samples, int length, int fromRate, int toRate,
                 int maxOutputLength = defaultMaxOutputLength);

    /** The output length for length input samples: floor(length x toRate /
        fromRate), at most maxOutputLength; 0 for a refused rate. */
    static int outputLengthFor (std::int64_t length, int fromRate, int toRate,
                                int maxOutputLength = defaultMaxOutputLength) noexcept;

    /** Input samples that the first outputLength output samples depend on
        (their interpolation nodes and the causal filter before them), at
        most length. A caller reading a long file needs no more than this to
        get exactly the samples an uncapped conversion would give. */
    static std::int64_t inputNeededFor (int outputLength, int fromRate, int toRate, std::int64_t length) noexcept;

    IRResampler (const IRResampler&) = delete;
    IRResampler& operator= (const IRResampler&) = delete;

    /** Filters and interpolates; returns the output (getOutputLength
        samples, possibly none), valid until the resampler is destroyed. */
    const double* process();

    int getOutputLength() const noexcept { return outputLength; }

    /** Input samples per output sample, fromRate / toRate. */
    double getStep() const noexcept { return step; }

    /** True when a rate was 0 or below: the output is empty. */
    bool isRefused() const noexcept { return refused; }

private:
    double node (long long index) const noexcept
    {
        return index < inputLength ? input[static_cast<std::size_t> (index)] : 0.0;
    }

    std::vector<double> input;
    std::vector<double> output;
    int inputLength = 0;
    int outputLength = 0;
    double step = 1.0;
    bool filterBefore = true;
    bool refused = false;
    RateBandFilterBank<double> filter;
};
