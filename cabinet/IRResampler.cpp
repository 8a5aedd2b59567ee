/*
 * The constructor sizes the output with outputLengthFor and copies only the input that output
 * depends on, via inputNeededFor. It also chooses whether the band filter runs before or after
 * interpolation. process then filters and interpolates in place and returns the buffer the object
 * owns.
 */
#include "cabinet/IRResampler.h"

#include <algorithm>
#include <cmath>

int IRResampler::outputLengthFor (std::int64_t length, int fromRate, int toRate, int maxOutputLength) noexcept
{
    if (fromRate <= 0 || toRate <= 0 || length <= 0)
        return 0;
    const double exactLength =
        std::floor (static_cast<double> (length) * static_cast<double> (toRate) / static_cast<double> (fromRate));
    const int cap = std::max (maxOutputLength, 0);
    // Example: 1000 samples from 44100 to 96000 Hz gives floor(2176.87) = 2176, unless the cap is
    // lower. The comparison is made in double, so a huge result never passes through int.
    return exactLength < static_cast<double> (cap) ? static_cast<int> (exactLength) : cap;
}

std::int64_t IRResampler::inputNeededFor (int outputLength, int fromRate, int toRate, std::int64_t length) noexcept
{
    if (fromRate <= 0 || toRate <= 0 || length <= 0)
        return 0;
    // Output sample i reads input nodes up to floor(i * step) + 3, so a
    // capped output needs only that much of the input, filtered or not.
    const double step = static_cast<double> (fromRate) / static_cast<double> (toRate);
    // The + 5 covers the last output's nodes up to floor(i * step) + 3. Example: 2176 outputs at
    // step 0.459375 need floor(999.6) + 5 = 1004, then clamped to the 1000 available.
    const double needed = std::floor (static_cast<double> (std::max (outputLength, 0)) * step) + 5.0;
    return needed < static_cast<double> (length) ? static_cast<std::int64_t> (needed) : length;
}

IRResampler::IRResampler (const double* samples, int length, int fromRate, int toRate, int maxOutputLength)
{
    output.reserve (1); // process returns a valid pointer even for an empty result
    if (fromRate <= 0 || toRate <= 0 || samples == nullptr || length <= 0)
    {
        // Null or empty input is not a refusal: only a bad rate sets refused. Either way
        // outputLength stays 0.
        refused = fromRate <= 0 || toRate <= 0;
        return;
    }

    step = static_cast<double> (fromRate) / static_cast<double> (toRate);
    outputLength = outputLengthFor (length, fromRate, toRate, maxOutputLength);
    inputLength = static_cast<int> (inputNeededFor (outputLength, fromRate, toRate, length));
    input.assign (samples, samples + inputLength);
    output.assign (static_cast<size_t> (outputLength), 0.0);

    filterBefore = fromRate >= toRate;
    filter.setSampleRate (static_cast<float> (std::max (fromRate, toRate)));
    filter.setCutoff (1.0f);
    filter.updateCoefficients();
}

const double* IRResampler::process()
{
    if (filterBefore)
        for (auto& x : input)
            filter.tickMono (&x);

    constexpr double half = 0.5;
    constexpr double sixth = 1.0 / 6.0; // 6 * sixth is exactly 1, so a node on the grid passes unchanged
    for (int i = 0; i < outputLength; ++i)
    {
        const double t = static_cast<double> (i) * step;
        const double whole = std::floor (t);
        const auto n = static_cast<long long> (whole);
        const double x = t - whole;
        // Nodes at or past inputLength read as 0.0 through node(), so the last outputs interpolate
        // towards silence.
        const double p0 = node (n), p1 = node (n + 1), p2 = node (n + 2), p3 = node (n + 3);
        // Lagrange polynomial through nodes at 0, 1, 2, 3, evaluated in [0, 1).
        output[static_cast<size_t> (i)] =
            -(x - 1.0) * (x - 2.0) * (x - 3.0) * sixth * p0 + x * (x - 2.0) * (x - 3.0) * half * p1 -
            x * (x - 1.0) * (x - 3.0) * half * p2 + x * (x - 1.0) * (x - 2.0) * sixth * p3;
    }

    if (!filterBefore)
        for (auto& y : output)
            filter.tickMono (&y);

    return output.data();
}
