#include "cabinet/RateBandFilterBank.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace
{
constexpr int numBands = 9;
constexpr int numCutoffs = 3;

// Band edges in Hz (a rate below edge k belongs to band k) and each band's
// nominal rate; the last band takes everything from 272.4 kHz up.
constexpr float bandEdges[numBands - 1] = { 23025.0f, 34050.0f,  46000.0f,  68000.0f,
                                            92000.0f, 136000.0f, 184200.0f, 272400.0f };
constexpr double nominalRates[numBands] = { 22050.0, 24000.0,  44100.0,  48000.0, 88200.0,
                                            96000.0, 176400.0, 192000.0, 384000.0 };

int bandOf (float rate) noexcept
{
    int band = 0;
    while (band < numBands - 1 && !(rate < bandEdges[band]))
        ++band;
    return band;
}

double cutoffHz (int band, int mode) noexcept
{
    // At 22.05 and 24 kHz only 10 kHz lies below Nyquist.
    if (band < 2 || mode == 1)
        return 10000.0;
    return mode == 2 ? 15000.0 : 20000.0;
}

struct DesignedSet
{
    double b[7];
    double a[7];
};

using SetTable = std::array<std::array<DesignedSet, numCutoffs>, numBands>;

const SetTable& designedSets()
{
    static const SetTable table = []
    {
        SetTable t{};
        for (int band = 0; band < numBands; ++band)
            for (int mode = 1; mode <= numCutoffs; ++mode)
            {
                auto& set = t[static_cast<size_t> (band)][static_cast<size_t> (mode - 1)];
                RateBandFilterBank<double>::design (nominalRates[band], cutoffHz (band, mode), set.b, set.a);
            }
        return t;
    }();
    return table;
}
} // namespace

template <typename Sample>
void RateBandFilterBank<Sample>::design (double nominalRate, double cutoff, double* bOut, double* aOut) noexcept
{
    // Analog Butterworth poles at the prewarped cutoff 2R tan(pi fc / R),
    // scaled by 1/(2R) so that the bilinear map is z = (1 + p) / (1 - p).
    const double warped = std::tan (std::numbers::pi * cutoff / nominalRate);
    std::complex<double> denominator[7] = { 1.0 };
    for (int k = 0; k < 6; ++k)
    {
        const double angle = std::numbers::pi * static_cast<double> (2 * k + 7) / 12.0;
        const std::complex<double> p = warped * std::complex<double> (std::cos (angle), std::sin (angle));
        const std::complex<double> z = (1.0 + p) / (1.0 - p);
        // Multiply the polynomial in z^-1 by (1 - z z^-1).
        for (int j = k + 1; j >= 1; --j)
            denominator[j] -= z * denominator[j - 1];
    }

    double sum = 0.0;
    for (int j = 0; j <= 6; ++j)
        sum += denominator[j].real();

    // All six zeros at Nyquist, gain for unity at DC: sum(d) / 2^6.
    constexpr double binomial[7] = { 1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0 };
    const double gain = sum / 64.0;
    for (int j = 0; j <= 6; ++j)
    {
        bOut[j] = gain * binomial[j];
        aOut[j] = j == 0 ? 0.0 : -denominator[j].real();
    }
}

template <typename Sample> RateBandFilterBank<Sample>::RateBandFilterBank() noexcept
{
    reset();
}

template <typename Sample> void RateBandFilterBank<Sample>::reset() noexcept
{
    channels[0] = History{};
    channels[1] = History{};
}

template <typename Sample> void RateBandFilterBank<Sample>::setCutoff (float x) noexcept
{
    // Settings are 0..1; anything wild (NaN, huge) counts as the top one.
    double v = 2.0 * static_cast<double> (x) + 1.0;
    if (!(v > -8.0 && v < 8.0))
        v = 3.0;
    double whole = std::floor (v);
    if (v - whole >= 0.5)
        whole += 1.0;
    cutoffMode = static_cast<int> (whole);
}

template <typename Sample> void RateBandFilterBank<Sample>::updateCoefficients() noexcept
{
    const int mode = (cutoffMode == 1 || cutoffMode == 2) ? cutoffMode : 3;
    const auto& set = designedSets()[static_cast<size_t> (bandOf (sampleRate))][static_cast<size_t> (mode - 1)];
    for (int k = 0; k <= 6; ++k)
    {
        b[k] = static_cast<Sample> (set.b[k]);
        a[k] = static_cast<Sample> (set.a[k]);
    }
}

template class RateBandFilterBank<float>;
template class RateBandFilterBank<double>;
