#pragma once

#include <cmath>
#include <complex>
#include <numbers>

/** Lock-in amplitude measurement: feed `process` a sine of the given
    frequency (cycles per sample) and amplitude, skip `settle` samples, then
    correlate `measure` samples of the output with the same frequency.
    Choose `measure` as a whole number of periods so the sine does not leak
    into itself; returns the output amplitude over the input amplitude. */
template <typename Process>
double sineGain (Process&& process, double cyclesPerSample, double amplitude, int settle, int measure)
{
    const double w = 2.0 * std::numbers::pi * cyclesPerSample;
    std::complex<double> sum = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double y = process (amplitude * std::sin (w * n));
        if (n >= settle)
            sum += y * std::polar (1.0, -w * n);
    }
    return 2.0 * std::abs (sum) / measure / amplitude;
}
