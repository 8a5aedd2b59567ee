/*
 * Checks the embedded table of cabinet impulse responses against its stored layout, its scaling
 * and alignment, and the synthesis model that produced it. The table holds 45 pairs of 12 variants
 * of 8192 floats each, so a pair-and-variant lookup is plain pointer arithmetic from the table's
 * start. The model is checked twice: a full synthesis must match the stored floats within 1e-6,
 * and single variants synthesised again must be byte-identical to the matching slices of that full
 * run.
 */
#include "cabinet/CabinetIRData.h"

#include "CabinetSynthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
TEST (CabinetIRData, TableHasTheStoredLayout)
{
    ASSERT_TRUE (CabinetIRData::isValid());
    const float* table = CabinetIRData::table();
    ASSERT_NE (table, nullptr);
    // 45 pairs × 12 variants × 8192 samples = 4,423,680 floats, or 17,694,720 bytes at 4 bytes
    // each.
    EXPECT_EQ (CabinetIRData::tableSamples * sizeof (float), 17694720u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (table) % 16, 0u);
    EXPECT_EQ (CabinetIRData::tableSamples, CabinetSynthesis::tableSamples);

    // Pair 9 * cabinet + microphone, variant-major inside a pair.
    EXPECT_EQ (CabinetIRData::pairIndex (3, 1), 28);
    EXPECT_EQ (CabinetIRData::getVariant (0, 0), table);
    // Variant 5 of pair 28 starts (28 × 12 + 5) × 8192 = 2,793,472 floats into the table.
    EXPECT_EQ (CabinetIRData::getVariant (28, 5), table + (28 * 12 + 5) * 8192);
    // The last variant is the table's final 8192 samples, so nothing lies past it.
    EXPECT_EQ (CabinetIRData::getVariant (44, 11), table + CabinetIRData::tableSamples - 8192);
}

TEST (CabinetIRData, OutOfRangeIndicesGiveNoData)
{
    // Each index is checked on both sides of its range, 0..44 for pairs and 0..11 for variants,
    // plus a far overflow.
    for (const auto& [pair, variant] : { std::pair{ -1, 0 }, { 45, 0 }, { 0, -1 }, { 0, 12 }, { 1000000, 1000000 } })
        EXPECT_EQ (CabinetIRData::getVariant (pair, variant), nullptr) << pair << ", " << variant;
}

// Stated without the analysis code: every variant is finite, peaks at 0.966
// and has its peak in 79..103, most of them on 80.
TEST (CabinetIRData, EveryVariantIsScaledAndAligned)
{
    int onEighty = 0;
    for (int pair = 0; pair < CabinetIRData::numPairs; ++pair)
        for (int v = 0; v < CabinetIRData::numVariants; ++v)
        {
            const float* x = CabinetIRData::getVariant (pair, v);
            ASSERT_NE (x, nullptr);
            double peak = 0.0;
            int at = 0;
            for (int i = 0; i < CabinetIRData::variantLength; ++i)
            {
                ASSERT_TRUE (std::isfinite (x[i])) << pair << "/" << v << " sample " << i;
                // The peak uses the magnitude, so a negative sample can be the peak; on a tie, the
                // earliest index is kept.
                if (std::abs (x[i]) > peak)
                {
                    peak = std::abs (x[i]);
                    at = i;
                }
            }
            EXPECT_NEAR (peak, 0.966, 1e-6) << pair << "/" << v;
            EXPECT_GE (at, 79) << pair << "/" << v;
            EXPECT_LE (at, 103) << pair << "/" << v;
            onEighty += at == 80 ? 1 : 0;
        }
    EXPECT_GE (onEighty, 432); // 80 % of 540
}

// Same model, same bytes; another machine's C library may round its
// coefficient design differently, well inside 1e-6.
TEST (CabinetIRData, ModelReproducesTheEmbeddedTable)
{
    const auto fresh = CabinetSynthesis::synthesiseTable (2);
    ASSERT_EQ (fresh.size(), CabinetIRData::tableSamples);
    const float* stored = CabinetIRData::table();
    double worst = 0.0;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        worst = std::max (worst, std::abs (static_cast<double> (fresh[i]) - stored[i]));
    EXPECT_LE (worst, 1e-6);

    // Two runs on one machine: identical bytes, whatever the thread count.
    for (const int pair : { 0, 17, 28, 44 })
        for (const int variant : { 0, 5, 11 })
        {
            std::vector<float> again (CabinetSynthesis::variantLength);
            // Splits the pair index back into cabinet and microphone, the inverse of 9 × cabinet +
            // microphone; pair 17 gives cabinet 1, microphone 8.
            CabinetSynthesis::synthesiseVariant (pair / 9, pair % 9, variant, again.data());
            EXPECT_EQ (std::memcmp (again.data(), fresh.data() + CabinetSynthesis::variantOffset (pair, variant),
                                    again.size() * sizeof (float)),
                       0)
                << pair << "/" << variant;
        }
}

TEST (CabinetIRData, ModelRefusesOutOfRangeSelections)
{
    std::vector<float> out (CabinetSynthesis::variantLength);
    // With 45 pairs and 9 microphones per cabinet, cabinets run 0..4, so 5 is the first index out
    // of range.
    EXPECT_THROW (CabinetSynthesis::synthesiseVariant (5, 0, 0, out.data()), std::out_of_range);
    EXPECT_THROW (CabinetSynthesis::synthesiseVariant (0, 9, 0, out.data()), std::out_of_range);
    EXPECT_THROW (CabinetSynthesis::synthesiseVariant (0, 0, 12, out.data()), std::out_of_range);
    EXPECT_THROW (CabinetSynthesis::synthesiseVariant (-1, 0, 0, out.data()), std::out_of_range);
}
} // namespace
