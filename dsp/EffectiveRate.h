#pragma once

#include <cmath>

/** Rate bookkeeping shared by the table readers, the push-pull power stage
    and the output transformer. These members keep the host (base) rate and
    receive the chain's oversampling exponent k; their tables and time
    constants follow the effective rate, base rate times 2^k.

    The tube tables and transformer curves were tabulated at eight rates;
    the rate index selects one of them from the integer thousands of the
    effective rate. */
namespace EffectiveRate
{
inline constexpr int numTabulatedRates = 8;

/** The nominal rate of each rate index, in Hz. */
inline constexpr double nominalRates[numTabulatedRates] = { 44100.0,  48000.0,  88200.0,  96000.0,
                                                            176400.0, 192000.0, 352800.0, 384000.0 };

/** The oversampling factor a table member works with: 2^k computed as a
    single-precision power and truncated, capped at 4 above 68100 Hz and at 2
    above 136200 Hz (strict comparisons). The chain hands over an exponent it
    has already clamped for the base rate, so the caps are a backstop; k is
    held in 0..3 so that a stray value cannot ask for 2^31 ticks. */
inline int oversamplingFactor (float baseRate, int exponent) noexcept
{
    const int k = exponent < 0 ? 0 : (exponent > 3 ? 3 : exponent);
    int factor = static_cast<int> (std::pow (2.0f, static_cast<float> (k)));
    if (baseRate > 68100.0f && factor > 4)
        factor = 4;
    if (baseRate > 136200.0f && factor > 2)
        factor = 2;
    return factor;
}

/** Base rate times the oversampling factor, in single precision. */
inline float effectiveRate (float baseRate, int exponent) noexcept
{
    return static_cast<float> (oversamplingFactor (baseRate, exponent)) * baseRate;
}

/** The rate index of an effective rate: its thousands (single-precision
    division, truncated) 44, 48, 88, 96, 176, 192, 352 and 384 give 0 to 7.
    Any other rate, NaN included, returns `unlisted`. */
inline int rateIndex (float rate, int unlisted) noexcept
{
    const float thousands = rate / 1000.0f;
    if (!(thousands >= 0.0f && thousands < 1.0e6f))
        return unlisted;

    switch (static_cast<int> (thousands))
    {
    case 44:
        return 0;
    case 48:
        return 1;
    case 88:
        return 2;
    case 96:
        return 3;
    case 176:
        return 4;
    case 192:
        return 5;
    case 352:
        return 6;
    case 384:
        return 7;
    default:
        return unlisted;
    }
}

/** The rate index whose nominal rate lies nearest to `rate` on a log scale
    (by ratio, so 64 kHz goes to 48 kHz rather than 88.2 kHz). Agrees with
    rateIndex for every listed rate; non-positive or NaN rates give 0. */
inline int nearestRateIndex (float rate) noexcept
{
    const double hz = static_cast<double> (rate);
    if (!(hz > 0.0))
        return 0;

    int best = 0;
    double bestDistance = std::abs (std::log (hz / nominalRates[0]));
    for (int r = 1; r < numTabulatedRates; ++r)
    {
        const double distance = std::abs (std::log (hz / nominalRates[r]));
        if (distance < bestDistance)
        {
            best = r;
            bestDistance = distance;
        }
    }
    return best;
}
} // namespace EffectiveRate
