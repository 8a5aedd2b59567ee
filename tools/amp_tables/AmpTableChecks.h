#pragma once

// Checks of a generated amplifier table blob against the table catalogue: the
// layout, and every table's shape read back exactly as the table readers read
// it. Used by the generator (a failure fails the build) and by the tests.

#include "amps/AmpTableData.h"

#include <span>
#include <string>
#include <vector>

namespace AmpTableChecks
{
struct Report
{
    std::vector<std::string> failures; ///< empty when every check passed
    std::vector<std::string> lines;    ///< landmark report, one line per finding
    double worstLandmark = 0;          ///< largest relative landmark error of the plate and curve values
    std::string worstLandmarkAt;

    void fail (std::string message) { failures.push_back (std::move (message)); }
    void note (std::string line) { lines.push_back (std::move (line)); }
};

/** One value of a 2-D table output at a grid point, formed in single precision
    in the reader's order: the two weighted components, then the mean. */
inline float pcaValue (const float* block, int rate, std::size_t index) noexcept
{
    const float* w = block + AmpTableLayout::weightsOffset;
    const float* m = block + AmpTableLayout::meansOffset;
    const float c1 = w[rate] * block[index];
    const float c2 = w[rate + 8] * block[AmpTableLayout::gridSize + index];
    const float sum = c1 + c2;
    return sum + m[rate];
}

inline std::size_t gridIndex (int ix, int iy) noexcept
{
    return std::size_t (iy) + std::size_t (ix) * AmpTableLayout::gridYPoints;
}

/** Blob size, zero gaps and paddings, every value finite. */
void checkLayout (std::span<const float> blob, Report& report);

/** Shape facts and landmarks of one table; `blob` is the whole blob. */
void checkTable (const AmpTableInfo& table, std::span<const float> blob, Report& report);

/** checkLayout, then checkTable for every table of the catalogue. */
Report verifyBlob (std::span<const float> blob);
} // namespace AmpTableChecks
