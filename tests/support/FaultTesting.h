#pragma once

// Fault blocks through a module: one block of NaN, +inf, -inf or 1e30, then
// normal input. The module under test runs beside a twin that gets silence
// in place of the fault block; after the settle the two must agree within
// -80 dB, and nothing the faulty one gives after its fault block may be
// non-finite. A state that kept the fault (NaN in a filter memory, an
// infinite envelope, a convolution history) fails at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace FaultTesting
{
struct Fault
{
    const char* name;
    float value;
};

inline const Fault faults[] = {
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "+inf", std::numeric_limits<float>::infinity() },
    { "-inf", -std::numeric_limits<float>::infinity() },
    { "1e30", 1.0e30f },
};

/** Runs one block in place; right is null for a mono module. */
using BlockProcessor = std::function<void (float* left, float* right, int numSamples)>;

/** A guitar-like test signal: two partials and a little noise, about -10 dBFS. */
inline float testSignal (long long n, double rate, int channel)
{
    const double t = static_cast<double> (n) / rate;
    const auto noise = static_cast<float> (((n * 1103515245LL + 12345LL + channel * 7LL) >> 8) & 0xFFFF) / 65536.0f;
    return static_cast<float> (0.2 * std::sin (6.283185307179586 * 196.0 * t) +
                               0.1 * std::sin (6.283185307179586 * 587.0 * t + channel)) +
           0.02f * (noise - 0.5f);
}

struct Options
{
    double sampleRate = 48000.0;
    int blockSize = 256;
    bool stereo = true;
    int blocksBefore = 40;  ///< normal input before each fault
    int settleBlocks = 1;   ///< blocks after the fault before the comparison starts
    int compareBlocks = 40; ///< blocks compared
};

/** Sends every fault in turn through `faulty` and silence through `clean`
    (two modules prepared alike), with normal input around, and checks the
    recovery. `position` is reported with the failures. */
inline void expectRecoveryFromEveryFault (const BlockProcessor& faulty, const BlockProcessor& clean,
                                          const Options& options, const std::string& position)
{
    const int n = options.blockSize;
    std::vector<float> aLeft (static_cast<size_t> (n)), aRight (static_cast<size_t> (n));
    std::vector<float> bLeft (static_cast<size_t> (n)), bRight (static_cast<size_t> (n));
    long long clock = 0;

    const auto runNormal = [&] (int blocks, bool compare, double& errorEnergy, double& cleanEnergy, bool& finite)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < n; ++i)
            {
                aLeft[static_cast<size_t> (i)] = bLeft[static_cast<size_t> (i)] =
                    testSignal (clock + i, options.sampleRate, 0);
                aRight[static_cast<size_t> (i)] = bRight[static_cast<size_t> (i)] =
                    testSignal (clock + i, options.sampleRate, 1);
            }
            clock += n;
            faulty (aLeft.data(), options.stereo ? aRight.data() : nullptr, n);
            clean (bLeft.data(), options.stereo ? bRight.data() : nullptr, n);
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<size_t> (i);
                finite = finite && std::isfinite (aLeft[k]) && (!options.stereo || std::isfinite (aRight[k]));
                if (compare)
                {
                    const double dl = static_cast<double> (aLeft[k]) - bLeft[k];
                    const double dr = options.stereo ? static_cast<double> (aRight[k]) - bRight[k] : 0.0;
                    errorEnergy += dl * dl + dr * dr;
                    cleanEnergy += static_cast<double> (bLeft[k]) * bLeft[k] +
                                   (options.stereo ? static_cast<double> (bRight[k]) * bRight[k] : 0.0);
                }
            }
        }
    };

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (position + ", " + fault.name + " block");
        double errorEnergy = 0.0, cleanEnergy = 0.0;
        bool finite = true;
        runNormal (options.blocksBefore, false, errorEnergy, cleanEnergy, finite);

        std::fill (aLeft.begin(), aLeft.end(), fault.value);
        std::fill (aRight.begin(), aRight.end(), fault.value);
        std::fill (bLeft.begin(), bLeft.end(), 0.0f);
        std::fill (bRight.begin(), bRight.end(), 0.0f);
        clock += n;
        faulty (aLeft.data(), options.stereo ? aRight.data() : nullptr, n);
        clean (bLeft.data(), options.stereo ? bRight.data() : nullptr, n);

        finite = true;
        runNormal (options.settleBlocks, false, errorEnergy, cleanEnergy, finite);
        runNormal (options.compareBlocks, true, errorEnergy, cleanEnergy, finite);
        EXPECT_TRUE (finite) << "non-finite output after the fault block";
        ASSERT_GT (cleanEnergy, 0.0) << "the clean twin is silent: nothing was compared";
        const double errorDb = 10.0 * std::log10 (std::max (errorEnergy, 1.0e-300) / cleanEnergy);
        EXPECT_LT (errorDb, -80.0) << "difference from the clean twin after the settle";
    }
}
} // namespace FaultTesting
