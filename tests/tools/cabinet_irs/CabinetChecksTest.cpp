/*
 * Tests the cabinet impulse-response checks. The embedded table is measured once for the whole
 * suite and must pass every check group. Each check is then shown to fail when one variant is
 * damaged and re-measured, or when one variant's measures are copied over another's. Two tests
 * with synthetic signals pin the measures themselves: an impulse and an echo, then the lag,
 * polarity and blend loss found by coherence.
 */
#include "cabinet/CabinetIRData.h"

#include "CabinetChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using CabinetChecks::CheckResult;
using CabinetChecks::VariantMeasures;

// The flat index of a variant in the measures vector: pair times numVariants plus variant.
int job (int pair, int variant)
{
    return pair * CabinetIRData::numVariants + variant;
}

/** The embedded table, measured once for the whole suite. */
class EmbeddedTable : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE (CabinetIRData::isValid());
        // Measured once and shared by every test in the suite; each test that changes measures
        // works on its own copy.
        measures = new std::vector<VariantMeasures> (CabinetChecks::measureTable (CabinetIRData::table()));
    }

    static void TearDownTestSuite()
    {
        delete measures;
        measures = nullptr;
    }

    static void expectAllPass (const std::vector<CheckResult>& results)
    {
        // An empty result list fails, so a check group that returns nothing cannot pass silently.
        ASSERT_FALSE (results.empty());
        for (const auto& r : results)
            EXPECT_TRUE (r.passed) << r.name << ": worst " << r.worst << " against " << r.limit << ", " << r.failures
                                   << "/" << r.cases << " failed, at " << r.worstCase;
    }

    static const CheckResult& find (const std::vector<CheckResult>& results, const std::string& name)
    {
        // An unknown check name throws, so a renamed check fails the test instead of being
        // skipped.
        const auto it = std::find_if (results.begin(), results.end(), [&] (const auto& r) { return r.name == name; });
        if (it == results.end())
            throw std::runtime_error ("no check named " + name);
        return *it;
    }

    static inline std::vector<VariantMeasures>* measures = nullptr;
};

TEST_F (EmbeddedTable, PassesTheFormatChecks)
{
    expectAllPass (CabinetChecks::checkFormat (CabinetIRData::table(), CabinetIRData::tableSamples, *measures));
}

TEST_F (EmbeddedTable, PassesTheOrderings)
{
    expectAllPass (CabinetChecks::checkOrderings (*measures));
}

TEST_F (EmbeddedTable, VariantsAreDistinct)
{
    expectAllPass (CabinetChecks::checkDistinctness (*measures));
}

TEST_F (EmbeddedTable, NeighbouringVariantsBlend)
{
    expectAllPass (CabinetChecks::checkBlendCoherence (CabinetIRData::table()));
}

// Each check must notice the fault it exists for: a variant is damaged and
// re-measured, and the named check has to fail.
TEST_F (EmbeddedTable, FormatChecksCatchDamagedVariants)
{
    struct Case
    {
        const char* check;
        std::function<void (std::vector<float>&)> damage;
    };
    const std::vector<Case> cases{
        { "non-finite variants", [] (auto& x) { x[4000] = std::numeric_limits<float>::quiet_NaN(); } },
        { "peak error re 0.966",
          [] (auto& x)
          {
              // Scaling every sample by 0.99 moves the peak away from the 0.966 that check
              // measures against.
              for (auto& v : x)
                  v *= 0.99f;
          } },
        { "samples 0..69 re peak (dB)", [] (auto& x) { x[20] = 0.01f; } },
        { "last 512 samples re peak (dB)", [] (auto& x) { x[8000] = 0.001f; } },
        { "energy after 4096 (dB)", [] (auto& x) { std::copy_n (x.begin() + 60, 200, x.begin() + 5000); } },
        { "latest peak index", [] (auto& x) { std::rotate (x.rbegin(), x.rbegin() + 30, x.rend()); } },
        { "spectrum above 21 kHz (dB)", [] (auto& x) { x[300] += 0.02f; } },
    };
    // damaged / 12 and damaged % 12 recover the pair and the variant only while numVariants is 12.
    const int damaged = job (CabinetIRData::pairIndex (3, 1), 4);
    for (const auto& c : cases)
    {
        const float* original = CabinetIRData::getVariant (damaged / 12, damaged % 12);
        std::vector<float> x (original, original + CabinetIRData::variantLength);
        c.damage (x);
        // Only the damaged variant's measures change; every other entry keeps its embedded value.
        auto changed = *measures;
        changed[static_cast<std::size_t> (damaged)] = CabinetChecks::measureVariant (x.data());
        const auto results = CabinetChecks::checkFormat (CabinetIRData::table(), CabinetIRData::tableSamples, changed);
        EXPECT_FALSE (find (results, c.check).passed) << c.check;
    }
    // A table length one sample short must fail the first format result.
    EXPECT_FALSE (
        CabinetChecks::checkFormat (CabinetIRData::table(), CabinetIRData::tableSamples - 1, *measures).front().passed);
}

TEST_F (EmbeddedTable, OrderingAndDistinctnessChecksCatchCopies)
{
    const int pair = CabinetIRData::pairIndex (3, 1);
    {
        // The first axis step hears no difference.
        auto changed = *measures;
        // Variant 1 takes variant 0's measures, so the first step along the axis changes nothing.
        changed[static_cast<std::size_t> (job (pair, 1))] = changed[static_cast<std::size_t> (job (pair, 0))];
        EXPECT_FALSE (find (CabinetChecks::checkOrderings (changed), "near axis step darkens HF-MF (dB)").passed);
        EXPECT_FALSE (find (CabinetChecks::checkDistinctness (changed), "any two variants apart (dB RMS)").passed);
    }
    {
        // Two microphones that sound the same in one position.
        auto changed = *measures;
        // The next pair at the same variant 7 becomes a copy of this pair's variant 7.
        changed[static_cast<std::size_t> (job (pair + 1, 7))] = changed[static_cast<std::size_t> (job (pair, 7))];
        EXPECT_FALSE (
            find (CabinetChecks::checkDistinctness (changed), "microphones apart, same cabinet and variant (dB RMS)")
                .passed);
    }
    {
        // Two far axis points that are one and the same.
        auto changed = *measures;
        changed[static_cast<std::size_t> (job (pair, 4))] = changed[static_cast<std::size_t> (job (pair, 3))];
        EXPECT_FALSE (find (CabinetChecks::checkDistinctness (changed), "far axis neighbours apart (dB RMS)").passed);
    }
}

TEST (CabinetChecks, ImpulseMeasuresFlat)
{
    std::vector<float> x (CabinetIRData::variantLength, 0.0f);
    // A single click at sample 80 with the 0.966 peak: nothing before or after it, and a flat
    // spectrum, so every band reads the same and the signature is zero.
    x[80] = 0.966f;
    const auto m = CabinetChecks::measureVariant (x.data());
    EXPECT_TRUE (m.finite);
    EXPECT_EQ (m.peakIndex, 80);
    EXPECT_NEAR (m.peak, 0.966, 1e-7);
    EXPECT_LT (m.preRingDb, -200.0);
    EXPECT_LT (m.lateEnergyDb, -200.0);
    EXPECT_NEAR (m.above21kHzDb, 0.0, 1e-9); // a click is full-band
    for (const double band : { m.mf, m.hf, m.vhf })
        EXPECT_NEAR (band, m.lf, 1e-9);
    for (const double s : m.signature)
        EXPECT_NEAR (s, 0.0, 1e-9);

    // An echo at half level 6 samples later: |H|^2 = 1.25 + cos(6 w), a comb
    // with its first notch at 8 kHz. Band levels are power means over a band.
    x[86] = 0.483f;
    const auto comb = CabinetChecks::measureVariant (x.data());
    // Averages 10001 evenly spaced values of 1.25 + cos(6w) across [lo, hi] Hz at 96 kHz and
    // returns the mean in dB.
    auto bandMean = [] (double lo, double hi)
    {
        double sum = 0.0;
        constexpr int steps = 10000;
        for (int i = 0; i <= steps; ++i)
            sum += 1.25 + std::cos (2.0 * 3.141592653589793 * 6.0 * (lo + (hi - lo) * i / steps) / 96000.0);
        return 10.0 * std::log10 (sum / (steps + 1));
    };
    // Only band differences are compared, so any common gain in the measures cancels.
    EXPECT_NEAR (comb.hf - comb.mf, bandMean (3000.0, 8000.0) - bandMean (300.0, 1000.0), 0.05);
    EXPECT_NEAR (comb.lf - comb.mf, bandMean (80.0, 200.0) - bandMean (300.0, 1000.0), 0.05);
    EXPECT_GT (CabinetChecks::signatureDistance (m, comb), 1.0);
}

TEST (CabinetChecks, CoherenceFindsLagPolarityAndLoss)
{
    const float* a = CabinetIRData::getVariant (CabinetIRData::pairIndex (3, 1), 0);
    ASSERT_NE (a, nullptr);
    std::vector<float> delayed (CabinetIRData::variantLength, 0.0f), inverted (CabinetIRData::variantLength);
    std::copy_n (a, CabinetIRData::variantLength - 5, delayed.begin() + 5);
    std::transform (a, a + CabinetIRData::variantLength, inverted.begin(), [] (float v) { return -v; });

    // A variant against itself has coherence 1 at lag 0, with its best lag at zero and no blend
    // loss.
    const auto same = CabinetChecks::coherence (a, a);
    EXPECT_NEAR (same.zeroLag, 1.0, 1e-12);
    EXPECT_EQ (same.bestLag, 0);
    EXPECT_NEAR (same.blendLossDb, 0.0, 1e-12);

    // A copy delayed by five samples is best aligned at lag 5, and at lag 0 it matches less well.
    const auto late = CabinetChecks::coherence (a, delayed.data());
    EXPECT_EQ (late.bestLag, 5);
    EXPECT_LT (late.zeroLag, same.zeroLag);

    // A negated copy has coherence -1 at lag 0, and summing the two cancels.
    const auto opposite = CabinetChecks::coherence (a, inverted.data());
    EXPECT_NEAR (opposite.zeroLag, -1.0, 1e-12);
    EXPECT_GT (opposite.blendLossDb, 100.0); // the blend cancels
}
} // namespace
