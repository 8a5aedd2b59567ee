/*
 * Runs AmpTableChecks::checkTable on each of the 35 catalogue entries, one test per entry named by
 * its label. It then shows the checks catch faults: single values in a private copy of the blob
 * are corrupted one at a time, and the report must contain the expected message. Each value is
 * restored before the next case. A blob one float short must produce exactly one failure from each
 * check.
 */
#include "amps/AmpTableData.h"
#include "tools/amp_tables/AmpTableChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace AmpTableLayout;

// Each failure goes on its own line, so that all of them print under one expectation.
std::string joined (const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

class AmpTableShape : public testing::TestWithParam<std::size_t>
{
};
} // namespace

// The generator's checks, run again on the bytes the amplifiers read.
TEST_P (AmpTableShape, EmbeddedTableMeetsItsShapeFactsAndLandmarks)
{
    ASSERT_TRUE (AmpTableData::isLoaded());
    const AmpTableInfo& t = AmpTableData::catalogue[GetParam()];
    AmpTableChecks::Report report;
    AmpTableChecks::checkTable (t, AmpTableData::blob(), report);
    EXPECT_TRUE (report.failures.empty()) << joined (report.failures);
}

// Range excludes its end, so the indices run from 0 to 34, one per catalogue entry.
INSTANTIATE_TEST_SUITE_P (AllTables, AmpTableShape, testing::Range (std::size_t (0), std::size_t (35)),
                          [] (const testing::TestParamInfo<std::size_t>& info)
                          { return std::string (AmpTableData::catalogue[info.param].label); });

namespace
{
/** A private copy of the blob that single cases corrupt and restore. */
class AmpTableChecksCatch : public testing::Test
{
protected:
    // The copy is made once for the suite and freed after the suite's last test.
    static void SetUpTestSuite()
    {
        const auto blob = AmpTableData::blob();
        copy = new std::vector<float> (blob.begin(), blob.end());
    }
    static void TearDownTestSuite()
    {
        delete copy;
        copy = nullptr;
    }

    static std::vector<float>* copy;
};
std::vector<float>* AmpTableChecksCatch::copy = nullptr;

// Turns a table-relative index into an absolute blob index. The label must be in the catalogue,
// because find's result is used without a check.
std::size_t at (const char* label, std::size_t index)
{
    return AmpTableData::find (label)->offset + index;
}
} // namespace

TEST_F (AmpTableChecksCatch, EachCorruptionFailsItsCheck)
{
    ASSERT_EQ (copy->size(), totalFloats);
    struct Case
    {
        const char* what;
        const char* table; // nullptr: layout check
        std::size_t index;
        float value;
        const char* message;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The position of A1's padding relative to A1's start, so the layout case below can be written
    // with at() like the others.
    const std::size_t paddingA1 = at ("A1", paddingOffset) - at ("A1", 0);
    // Cases with a null table hold absolute indices and go through checkLayout. The others are
    // relative to their table and go through checkTable. Each expects its message as a substring
    // of the joined failures.
    const Case cases[] = {
        { "value in a gap after a curve", nullptr, at ("A3", curvePoints), 1.0f, "not zero" },
        { "padding of a 2-D output block", nullptr, at ("A1", paddingA1), 1.0f, "not zero" },
        { "NaN in a grid", nullptr, at ("B2", 1000), nan, "not finite" },
        { "held curve rising", "A5", 1500, 200.0f, "curve rises" },
        { "held curve not at the rail", "A9", 0, 323.0f, "held at 324" },
        { "diode curve not odd", "C7", 10, -16.0f, "not odd" },
        { "follower slope", "C5", 1000, 0.0f, "follower slope" },
        { "plate weight at one rate", "A1", weightsOffset + 3, -0.3f, "component-1 weights" },
        { "cathode mean drifts with the rate", "B1", outputBlockFloats + meansOffset + 5, 2.0f, "means spread" },
        { "component-2 sign split", "C2", weightsOffset + 8 + 6, 0.36f, "sign split" },
        { "plate at cut-off off the rail", "C10", 64, 0.0f, "output 1 at xMin" },
    };
    for (const auto& c : cases)
    {
        std::vector<float>& blob = *copy;
        const std::size_t i = c.table == nullptr ? c.index : at (c.table, c.index);
        const float saved = blob[i];
        blob[i] = c.value;
        AmpTableChecks::Report report;
        if (c.table == nullptr)
            AmpTableChecks::checkLayout (blob, report);
        else
            AmpTableChecks::checkTable (*AmpTableData::find (c.table), blob, report);
        EXPECT_TRUE (joined (report.failures).find (c.message) != std::string::npos) << c.what << ":\n"
                                                                                     << joined (report.failures);
        // Restoring here keeps only one corruption in the copy at a time, so a failure is blamed
        // on its own case.
        blob[i] = saved;
    }

    // Restored: the same checks pass again.
    AmpTableChecks::Report report;
    AmpTableChecks::checkTable (*AmpTableData::find ("A1"), *copy, report);
    EXPECT_TRUE (report.failures.empty()) << joined (report.failures);
}

TEST_F (AmpTableChecksCatch, WrongSizeIsReportedNotRead)
{
    // One float short of totalFloats. Both checks must report the size once each rather than read
    // the data.
    const std::span<const float> shorter (copy->data(), copy->size() - 1);
    AmpTableChecks::Report report;
    AmpTableChecks::checkLayout (shorter, report);
    AmpTableChecks::checkTable (*AmpTableData::find ("C7"), shorter, report);
    EXPECT_EQ (report.failures.size(), 2u);
}
