#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

/** The 35 lookup tables of the three amplifier models: what each one is, where it
    lives in the embedded table blob, and read-only access to it.

    The blob is written at build time by tools/amp_tables from tube physics and
    linked into the program as read-only data. Every amplifier module of every
    plug-in instance reads the same bytes: nothing is copied to the heap.

    Blob layout (all values little-endian 32-bit floats): the sets of amplifiers
    A, B and C one after another; inside a set the tables follow the catalogue
    order below except that diode curves come last; every table and every set
    starts on a 16-byte boundary and the gaps are zero floats.

    Threads: everything here is constant after program load; any thread may call
    any function at any time. */

enum class AmpTableKind
{
    tube2D,     ///< tube stage with cathode memory: two outputs in principal-component form
    tubeCurve,  ///< static tube curve, read with linear interpolation
    diodeCurve, ///< static diode curve, read with cubic interpolation
};

struct AmpTableInfo
{
    std::string_view label; ///< "A1" .. "C14"
    int amp;                ///< 0 = amplifier A, 1 = B, 2 = C
    AmpTableKind kind;
    float xMin, xMax;          ///< input range in volts
    int xPoints;               ///< points along the input axis (the curve length for curves)
    float yMin, yMax;          ///< state (cathode voltage) range of a 2-D table; 0 for curves
    int yPoints;               ///< points along the state axis; 0 for curves
    float supply;              ///< the stage's supply rail: the plate voltage at cut-off (0 for the diode)
    std::size_t offset = 0;    ///< first float of the table, counted from the start of the blob
    std::size_t numFloats = 0; ///< floats the table occupies, paddings included
};

namespace AmpTableLayout
{
inline constexpr int curvePoints = 2049;
inline constexpr int diodePoints = 8193;
inline constexpr int gridXPoints = 2049;
inline constexpr int gridYPoints = 129;
inline constexpr int numRates = 8; ///< 44.1, 48, 88.2, 96, 176.4, 192, 352.8, 384 kHz

/** One output of a 2-D table: grid of component 1, grid of component 2, two
    zero floats, 16 weights (component 1 at rates 0..7, then component 2), 8 means. */
inline constexpr std::size_t gridSize = std::size_t (gridXPoints) * gridYPoints;
inline constexpr std::size_t paddingOffset = 2 * gridSize;
inline constexpr std::size_t weightsOffset = paddingOffset + 2;
inline constexpr std::size_t meansOffset = weightsOffset + 16;
inline constexpr std::size_t outputBlockFloats = meansOffset + 8;
inline constexpr std::size_t table2DFloats = 2 * outputBlockFloats;

inline constexpr std::size_t alignFloats = 4; // 16 bytes

constexpr std::size_t alignUp (std::size_t n) noexcept
{
    return (n + alignFloats - 1) / alignFloats * alignFloats;
}

constexpr std::size_t floatsOf (AmpTableKind kind) noexcept
{
    return kind == AmpTableKind::tube2D ? table2DFloats
                                        : std::size_t (kind == AmpTableKind::diodeCurve ? diodePoints : curvePoints);
}

/** The catalogue as listed: ranges and supplies, offsets not yet placed. */
inline constexpr std::array<AmpTableInfo, 35> unplacedCatalogue{ {
    { "A1", 0, AmpTableKind::tube2D, -40.0f, 40.0f, gridXPoints, 0.6f, 1.5f, gridYPoints, 220.0f },
    { "A2", 0, AmpTableKind::tube2D, -160.0f, 160.0f, gridXPoints, 1.1f, 1.7f, gridYPoints, 220.0f },
    { "A3", 0, AmpTableKind::tubeCurve, -3.8f, 3.8f, curvePoints, 0, 0, 0, 220.0f },
    { "A4", 0, AmpTableKind::tube2D, -81.0f, 81.0f, gridXPoints, 0.4f, 1.4f, gridYPoints, 232.0f },
    { "A5", 0, AmpTableKind::tubeCurve, -13.0f, 13.0f, curvePoints, 0, 0, 0, 232.0f },
    { "A6", 0, AmpTableKind::tubeCurve, -5.0f, 5.0f, curvePoints, 0, 0, 0, 232.0f },
    { "A7", 0, AmpTableKind::tube2D, -170.0f, 170.0f, gridXPoints, 1.0f, 2.0f, gridYPoints, 220.0f },
    { "A8", 0, AmpTableKind::tubeCurve, -5.0f, 5.0f, curvePoints, 0, 0, 0, 232.0f },
    { "A9", 0, AmpTableKind::tubeCurve, -60.0f, 60.0f, curvePoints, 0, 0, 0, 324.0f },
    { "A10", 0, AmpTableKind::tubeCurve, -250.0f, 250.0f, curvePoints, 0, 0, 0, 350.0f },

    { "B1", 1, AmpTableKind::tube2D, -40.0f, 40.0f, gridXPoints, 0.9f, 1.9f, gridYPoints, 310.0f },
    { "B2", 1, AmpTableKind::tube2D, -250.0f, 250.0f, gridXPoints, 1.2f, 5.5f, gridYPoints, 310.0f },
    { "B3", 1, AmpTableKind::tube2D, -60.0f, 60.0f, gridXPoints, 1.2f, 3.2f, gridYPoints, 310.0f },
    { "B4", 1, AmpTableKind::tube2D, -240.0f, 240.0f, gridXPoints, 1.4f, 3.0f, gridYPoints, 310.0f },
    { "B5", 1, AmpTableKind::tubeCurve, -5.5f, 5.5f, curvePoints, 0, 0, 0, 310.0f },
    { "B6", 1, AmpTableKind::tube2D, -130.0f, 130.0f, gridXPoints, 0.9f, 2.0f, gridYPoints, 329.0f },
    { "B7", 1, AmpTableKind::tubeCurve, -18.0f, 18.0f, curvePoints, 0, 0, 0, 329.0f },
    { "B8", 1, AmpTableKind::tubeCurve, -7.0f, 7.0f, curvePoints, 0, 0, 0, 329.0f },
    { "B9", 1, AmpTableKind::tubeCurve, -10.0f, 10.0f, curvePoints, 0, 0, 0, 329.0f },
    { "B10", 1, AmpTableKind::tubeCurve, -200.0f, 200.0f, curvePoints, 0, 0, 0, 348.0f },
    { "B11", 1, AmpTableKind::tubeCurve, -400.0f, 400.0f, curvePoints, 0, 0, 0, 365.0f },

    { "C1", 2, AmpTableKind::tube2D, -40.0f, 40.0f, gridXPoints, 1.1f, 3.0f, gridYPoints, 273.0f },
    { "C2", 2, AmpTableKind::tube2D, -130.0f, 130.0f, gridXPoints, 1.2f, 3.4f, gridYPoints, 273.0f },
    { "C3", 2, AmpTableKind::tubeCurve, -55.0f, 55.0f, curvePoints, 0, 0, 0, 273.0f },
    { "C4", 2, AmpTableKind::tubeCurve, -50.0f, 50.0f, curvePoints, 0, 0, 0, 317.0f },
    { "C5", 2, AmpTableKind::tubeCurve, 40.0f, 160.0f, curvePoints, 0, 0, 0, 317.0f },
    { "C6", 2, AmpTableKind::tube2D, -40.0f, 40.0f, gridXPoints, 0.8f, 1.8f, gridYPoints, 273.0f },
    { "C7", 2, AmpTableKind::diodeCurve, -130.0f, 130.0f, diodePoints, 0, 0, 0, 0.0f },
    { "C8", 2, AmpTableKind::tube2D, -18.0f, 18.0f, gridXPoints, 1.2f, 2.8f, gridYPoints, 273.0f },
    { "C9", 2, AmpTableKind::tubeCurve, -12.0f, 12.0f, curvePoints, 0, 0, 0, 273.0f },
    { "C10", 2, AmpTableKind::tube2D, -110.0f, 110.0f, gridXPoints, 0.8f, 2.0f, gridYPoints, 317.0f },
    { "C11", 2, AmpTableKind::tubeCurve, -24.0f, 24.0f, curvePoints, 0, 0, 0, 317.0f },
    { "C12", 2, AmpTableKind::tubeCurve, -120.0f, 120.0f, curvePoints, 0, 0, 0, 317.0f },
    { "C13", 2, AmpTableKind::tubeCurve, -60.0f, 60.0f, curvePoints, 0, 0, 0, 420.0f },
    { "C14", 2, AmpTableKind::tubeCurve, -300.0f, 300.0f, curvePoints, 0, 0, 0, 491.0f },
} };

struct Placement
{
    std::array<AmpTableInfo, 35> tables;
    std::array<std::size_t, 3> setStart; ///< first float of each set
    std::array<std::size_t, 3> setEnd;   ///< one past the last value of each set
    std::size_t totalFloats;
};

/** Places the tables: sets in amplifier order, diode curves after the other
    tables of their set, every start rounded up to 16 bytes. */
constexpr Placement place() noexcept
{
    Placement p{ unplacedCatalogue, {}, {}, 0 };
    std::size_t cursor = 0;
    for (int amp = 0; amp < 3; ++amp)
    {
        cursor = alignUp (cursor);
        p.setStart[(std::size_t)amp] = cursor;
        for (int diodePass = 0; diodePass < 2; ++diodePass)
            for (auto& t : p.tables)
                if (t.amp == amp && (t.kind == AmpTableKind::diodeCurve) == (diodePass == 1))
                {
                    cursor = alignUp (cursor);
                    t.offset = cursor;
                    t.numFloats = floatsOf (t.kind);
                    cursor += t.numFloats;
                }
        p.setEnd[(std::size_t)amp] = cursor;
    }
    p.totalFloats = cursor;
    return p;
}

inline constexpr Placement placement = place();
inline constexpr std::size_t totalFloats = placement.totalFloats;
inline constexpr std::size_t totalBytes = totalFloats * sizeof (float);

// The set sizes a complete table set must have (first value to last value).
static_assert ((placement.setEnd[0] - placement.setStart[0]) * sizeof (float) == 16966612);
static_assert ((placement.setEnd[1] - placement.setStart[1]) * sizeof (float) == 21195956);
static_assert ((placement.setEnd[2] - placement.setStart[2]) * sizeof (float) == 21245156);
static_assert (table2DFloats == 1057336 && weightsOffset == 528644 && meansOffset == 528660);
} // namespace AmpTableLayout

namespace AmpTableData
{
/** All 35 tables in catalogue order (A1..A10, B1..B11, C1..C14) with their offsets. */
inline constexpr const std::array<AmpTableInfo, 35>& catalogue = AmpTableLayout::placement.tables;

/** The table with this label, or nullptr. */
constexpr const AmpTableInfo* find (std::string_view label) noexcept
{
    for (const auto& t : catalogue)
        if (t.label == label)
            return &t;
    return nullptr;
}

/** The six arrays a 2-D table reader takes, output 1 (the new sample) first,
    output 2 (the next cathode voltage) second. Grids hold 2 x N x M floats. */
struct Tube2DTables
{
    const float* grids1 = nullptr;
    const float* weights1 = nullptr;
    const float* means1 = nullptr;
    const float* grids2 = nullptr;
    const float* weights2 = nullptr;
    const float* means2 = nullptr;
};

/** True when the embedded blob has exactly the catalogue's size. When it is
    false the amplifiers must not run: every accessor below returns nulls. */
bool isLoaded() noexcept;

/** The whole blob as floats (empty when not loaded). */
std::span<const float> blob() noexcept;

/** The values of a curve table (tube or diode), numPoints floats; nullptr when
    the blob is not loaded or the table is a 2-D table. */
const float* curve (const AmpTableInfo& table) noexcept;

/** The arrays of a 2-D table; all null when the blob is not loaded or the
    table is a curve. */
Tube2DTables tube2D (const AmpTableInfo& table) noexcept;

/** The grids of a 2-D table in the reader's interleaved form
    (Tube2TableReaderPCA::interleaveGrids), built from the blob on the first
    call for that table and shared by every module for the life of the
    program; nullptr when the blob is not loaded, the table is a curve or
    the copy could not be allocated (readers then read the blob's grids,
    which give the same values). The first call for a table copies about
    4 MB: call it while preparing, never from the audio thread. Any thread
    may call it; concurrent first calls build the copy once. */
const float* interleaved2D (const AmpTableInfo& table) noexcept;

/** The start-up size check: a blob of any other byte size is not loaded. */
constexpr bool sizeMatches (std::size_t bytes) noexcept
{
    return bytes == AmpTableLayout::totalBytes;
}
} // namespace AmpTableData
