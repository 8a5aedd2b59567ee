/*
 * Checks the embedded amplifier-table blob against the AmpTableLayout constants. It covers total
 * size and alignment, catalogue labels and order, where each amplifier's set and each table sit in
 * storage, the descriptors of sample tables, the pointers the accessors hand out, padding and
 * finiteness through AmpTableChecks::checkLayout, and one value a 2-D reader computes at the left
 * end of its range.
 */
#include "amps/AmpTableData.h"
#include "tools/amp_tables/AmpTableChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{
using namespace AmpTableLayout;

bool aligned16 (const float* p)
{
    // True when the address is divisible by 16.
    return reinterpret_cast<std::uintptr_t> (p) % 16 == 0;
}

// The amplifier number becomes a leading letter: amp 1, index 3 gives "3", and inserting 'B' gives
// "B3".
std::string labelOf (int amp, int index)
{
    std::string label = std::to_string (index);
    label.insert (label.begin(), char ('A' + amp));
    return label;
}
} // namespace

TEST (AmpTableLayout, EmbeddedBlobHasTheCatalogueSizeAndIsAligned)
{
    ASSERT_TRUE (AmpTableData::isLoaded());
    const auto blob = AmpTableData::blob();
    EXPECT_EQ (blob.size(), totalFloats);
    // The byte size is pinned as a literal as well, so a change that moves totalFloats and the
    // blob together still fails here.
    EXPECT_EQ (blob.size_bytes(), std::size_t (59407748));
    EXPECT_TRUE (aligned16 (blob.data()));

    // sizeMatches accepts only the exact byte count; one float short and zero are both rejected.
    EXPECT_TRUE (AmpTableData::sizeMatches (totalBytes));
    EXPECT_FALSE (AmpTableData::sizeMatches (totalBytes - 4));
    EXPECT_FALSE (AmpTableData::sizeMatches (0));
}

TEST (AmpTableLayout, CatalogueListsEveryAmplifierInOrder)
{
    const auto& cat = AmpTableData::catalogue;
    // Ten, eleven and fourteen entries, walked in storage order: A1..A10, B1..B11, C1..C14.
    // Thirty-five in all, with k as the running catalogue index.
    const int counts[3] = { 10, 11, 14 };
    std::size_t k = 0;
    for (int amp = 0; amp < 3; ++amp)
        for (int i = 1; i <= counts[amp]; ++i, ++k)
        {
            EXPECT_EQ (cat[k].label, labelOf (amp, i));
            EXPECT_EQ (cat[k].amp, amp);
            // find must return the catalogue entry itself, not an equal copy.
            EXPECT_EQ (AmpTableData::find (cat[k].label), &cat[k]);
        }
    // C15 lies one past the last C table, and an empty label matches nothing.
    EXPECT_EQ (AmpTableData::find ("C15"), nullptr);
    EXPECT_EQ (AmpTableData::find (""), nullptr);
}

TEST (AmpTableLayout, SetsAndTablesSitWhereTheReadersExpectThem)
{
    // Set spans from the first value of the first table to the last value of the last.
    const std::size_t setBytes[3] = { 16966612, 21195956, 21245156 };
    for (int amp = 0; amp < 3; ++amp)
    {
        // first starts at totalFloats and last at zero, so the amplifier's first table narrows
        // both.
        std::size_t first = totalFloats, last = 0;
        for (const auto& t : AmpTableData::catalogue)
            if (t.amp == amp)
            {
                first = std::min (first, t.offset);
                last = std::max (last, t.offset + t.numFloats);
            }
        EXPECT_EQ ((last - first) * sizeof (float), setBytes[amp]) << amp;
        EXPECT_EQ (first % alignFloats, 0u);
    }

    // Catalogue order in storage, except the diode curve C7, which comes last.
    std::size_t previous = 0;
    for (const auto& t : AmpTableData::catalogue)
    {
        EXPECT_EQ (t.offset % alignFloats, 0u) << t.label;
        // C7 neither checks nor moves `previous`, so its late offset does not break the order test
        // for the tables after it.
        if (t.label != "C7")
        {
            EXPECT_GE (t.offset, previous) << t.label;
            previous = t.offset;
        }
    }
    EXPECT_GT (AmpTableData::find ("C7")->offset, AmpTableData::find ("C14")->offset);
    // C7 ends exactly at the end of the blob, holding diodePoints values.
    EXPECT_EQ (AmpTableData::find ("C7")->offset + diodePoints, totalFloats);
}

TEST (AmpTableLayout, DescriptorsMatchTheReadersFormats)
{
    struct Case
    {
        const char* label;
        AmpTableKind kind;
        float xMin, xMax;
        int points;
    };
    // One sample of each kind and range. Only tube2D tables carry 129 y points; curves carry none.
    const Case cases[] = {
        { "A1", AmpTableKind::tube2D, -40.0f, 40.0f, 2049 },
        { "A10", AmpTableKind::tubeCurve, -250.0f, 250.0f, 2049 },
        { "B2", AmpTableKind::tube2D, -250.0f, 250.0f, 2049 },
        { "C5", AmpTableKind::tubeCurve, 40.0f, 160.0f, 2049 },
        { "C7", AmpTableKind::diodeCurve, -130.0f, 130.0f, 8193 },
    };
    for (const auto& c : cases)
    {
        const AmpTableInfo* t = AmpTableData::find (c.label);
        ASSERT_NE (t, nullptr) << c.label;
        EXPECT_EQ (t->kind, c.kind) << c.label;
        EXPECT_EQ (t->xMin, c.xMin) << c.label;
        EXPECT_EQ (t->xMax, c.xMax) << c.label;
        EXPECT_EQ (t->xPoints, c.points) << c.label;
        EXPECT_EQ (t->yPoints, c.kind == AmpTableKind::tube2D ? 129 : 0) << c.label;
    }
}

TEST (AmpTableLayout, AccessorPointsIntoTheBlobWithTheReadersOffsets)
{
    const float* base = AmpTableData::blob().data();
    for (const auto& t : AmpTableData::catalogue)
    {
        if (t.kind == AmpTableKind::tube2D)
        {
            // The six pointers of a 2-D table start at its offset and sit at fixed distances from
            // one another, which are pinned here. Each must be 16-byte aligned.
            const auto tables = AmpTableData::tube2D (t);
            EXPECT_EQ (tables.grids1, base + t.offset) << t.label;
            EXPECT_EQ (tables.weights1 - tables.grids1, 528644) << t.label;
            EXPECT_EQ (tables.means1 - tables.grids1, 528660) << t.label;
            EXPECT_EQ (tables.grids2 - tables.grids1, 528668) << t.label;
            EXPECT_EQ (tables.weights2 - tables.grids2, 528644) << t.label;
            EXPECT_EQ (tables.means2 - tables.grids2, 528660) << t.label;
            for (const float* p :
                 { tables.grids1, tables.weights1, tables.means1, tables.grids2, tables.weights2, tables.means2 })
                EXPECT_TRUE (aligned16 (p)) << t.label;
            // Each accessor returns null for a table of the other kind.
            EXPECT_EQ (AmpTableData::curve (t), nullptr) << t.label;
        }
        else
        {
            EXPECT_EQ (AmpTableData::curve (t), base + t.offset) << t.label;
            EXPECT_EQ (AmpTableData::tube2D (t).grids1, nullptr) << t.label;
        }
    }
}

TEST (AmpTableLayout, GapsArePaddingZerosAndEveryValueIsFinite)
{
    AmpTableChecks::Report report;
    // checkLayout collects text failures instead of stopping, so each one is reported separately.
    AmpTableChecks::checkLayout (AmpTableData::blob(), report);
    for (const auto& f : report.failures)
        ADD_FAILURE() << f;
}

TEST (AmpTableLayout, ReadThroughTheAccessorAStageAtCutOffSitsAtItsSupply)
{
    // What a 2-D reader computes at x = xMin: the plate at B+ at every rate and state.
    for (const char* label : { "A1", "B2", "C10" })
    {
        const AmpTableInfo& t = *AmpTableData::find (label);
        const auto tables = AmpTableData::tube2D (t);
        // For every rate r, the two components' weights sit at r and r + 8. The y axis is sampled
        // at iy = 0, 32, 64, 96 and 128, five of the 129 points, with the x index at zero.
        for (int r = 0; r < numRates; ++r)
            for (int iy = 0; iy < t.yPoints; iy += 32)
            {
                const float c =
                    tables.weights1[r] * tables.grids1[iy] + tables.weights1[r + 8] * tables.grids1[gridSize + iy];
                EXPECT_NEAR (c + tables.means1[r], t.supply, 1e-4) << label << " rate " << r << " state " << iy;
            }
    }
}
