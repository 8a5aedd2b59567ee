#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

/** Plausibility checks of a cabinet response table (the layout of
    CabinetSynthesis: 45 pairs x 12 variants x 8192 floats at 96 kHz).

    The build runs them on the freshly generated table and fails if one
    fails; the tests run them on the embedded copy. Band levels are power
    means over the bins of a 32768-point FFT; tilts (a band minus the
    0.3-1 kHz band) make the comparisons independent of the peak scaling. */
namespace CabinetChecks
{
constexpr int numThirdOctaves = 21; // centred on 1000 * 2^(n/3), n = -10..10: 100 Hz .. 10 kHz

/** What one variant measures. Levels in dB. */
struct VariantMeasures
{
    bool finite = true;
    double peak = 0.0;                               // largest magnitude
    int peakIndex = 0;                               // where it sits
    double preRingDb = 0.0;                          // largest of samples 0..69, re the peak
    double lastBlockDb = 0.0;                        // largest of the last 512, re the peak
    double lateEnergyDb = 0.0;                       // energy after sample 4096, re the whole
    double above21kHzDb = 0.0;                       // loudest bin above 21 kHz, re the loudest bin
    double lf = 0.0, mf = 0.0, hf = 0.0, vhf = 0.0;  // 80-200 Hz, 0.3-1 kHz, 3-8 kHz, 6-12 kHz
    std::array<double, numThirdOctaves> signature{}; // mean removed
};

VariantMeasures measureVariant (const float* samples);

/** |X[k]|^2 of one zero-padded variant, k = 0..16384, bin spacing 96000/32768 Hz. */
std::vector<double> powerSpectrum (const float* samples);

/** Measures every variant of a table of CabinetSynthesis::tableSamples floats. */
std::vector<VariantMeasures> measureTable (const float* table, unsigned threads = 0);

/** RMS difference of two signatures, dB. */
double signatureDistance (const VariantMeasures& a, const VariantMeasures& b);

/** How well two neighbouring variants blend. */
struct Coherence
{
    double zeroLag = 0.0;     // normalised cross-correlation at lag 0
    int bestLag = 0;          // lag of the largest correlation within +-64, b relative to a
    double blendLossDb = 0.0; // energy of (a + b)/2 below the mean energy of a and b
};

Coherence coherence (const float* a, const float* b);

struct CheckResult
{
    std::string name;
    bool passed = true;
    int failures = 0;
    int cases = 0;
    double worst = 0.0; // the worst case's value, in the unit of the limit
    double limit = 0.0;
    std::string worstCase;
};

std::vector<CheckResult> checkFormat (const float* table, std::size_t samples,
                                      const std::vector<VariantMeasures>& measures);
std::vector<CheckResult> checkOrderings (const std::vector<VariantMeasures>& measures);
std::vector<CheckResult> checkDistinctness (const std::vector<VariantMeasures>& measures);
std::vector<CheckResult> checkBlendCoherence (const float* table, unsigned threads = 0);

/** Every check above on one table. */
std::vector<CheckResult> checkTable (const float* table, std::size_t samples, unsigned threads = 0);

bool allPassed (const std::vector<CheckResult>& results);

/** One line per check: verdict, worst value against its limit, failures, worst case. */
std::string formatResults (const std::vector<CheckResult>& results);

/** "Heavy Fifty (4 x 12) / Ribbon 121 / v4". */
std::string describeVariant (int pair, int variant);
} // namespace CabinetChecks
