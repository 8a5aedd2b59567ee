#include "dsp/TableReaders.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Ramp table over -2..2 with 9 points: entry i = i, so the reader returns
// its table position (2 + x) * 2 inside the range.
struct RampTable
{
    std::vector<float> values;
    RampTable() : values (9)
    {
        for (int i = 0; i < 9; ++i)
            values[static_cast<size_t> (i)] = static_cast<float> (i);
    }
};

double read (ModuleBase& reader, double x)
{
    reader.tickMono (&x);
    return x;
}
} // namespace

TEST (Tube1TableReader, InterpolatesLinearlyAndClampsEveryInputToAnEndEntry)
{
    RampTable ramp;
    Tube1TableReader reader;
    reader.setTableRange (-2.0f, 2.0f, 9);
    reader.setTable (ramp.values.data());

    const struct
    {
        double x;
        double expected;
    } cases[] = {
        { -2.0, 0.0 }, { 2.0, 8.0 },   { 0.3, 4.6 }, { -1.125, 1.75 }, { 5.0, 8.0 },  { -7.0, 0.0 },
        { 1e12, 8.0 }, { 1e300, 8.0 }, { inf, 8.0 }, { -1e12, 0.0 },   { -inf, 0.0 }, { notANumber, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (read (reader, c.x), c.expected, 1e-12) << "x = " << c.x;

    double left = 0.3, right = 1e12;
    reader.tickStereo (&left, &right);
    EXPECT_NEAR (left, 4.6, 1e-12);
    EXPECT_EQ (right, 8.0);
}

// Lagrange through four points is exact for a cubic, so a cubic table comes
// back exactly between the second and second-last entries (to float rounding).
TEST (Diode1TableReader, ReproducesACubicAndHoldsTheEdgeCells)
{
    constexpr int n = 12;
    std::vector<float> cubic (n);
    auto curve = [] (double u) { return u * u * u - 2.0 * u; };
    for (int i = 0; i < n; ++i)
        cubic[static_cast<size_t> (i)] = static_cast<float> (curve (i));

    Diode1TableReader reader;
    reader.setTableRange (0.0f, 11.0f, n); // position = input
    reader.setTable (cubic.data());

    for (double u : { 1.0, 1.25, 2.5, 4.75, 7.125, 9.5, 9.875 })
        EXPECT_NEAR (read (reader, u), static_cast<double> (static_cast<float> (curve (u))),
                     1e-4 * std::abs (curve (u)))
            << u;

    const struct
    {
        double x;
        float expected;
    } edges[] = {
        { 0.0, cubic[0] },   { 0.999, cubic[0] }, { -3.0, cubic[0] },  { -inf, cubic[0] },  { notANumber, cubic[0] },
        { 10.0, cubic[10] }, { 11.0, cubic[10] }, { 50.0, cubic[10] }, { 1e15, cubic[10] }, { inf, cubic[10] },
    };
    for (const auto& e : edges)
        EXPECT_EQ (read (reader, e.x), static_cast<double> (e.expected)) << "x = " << e.x;

    // Continuous into the held top entry, stepping at u = 1 from entry 0 to entry 1.
    EXPECT_NEAR (read (reader, 9.9999), static_cast<double> (cubic[10]), 0.05);
    EXPECT_EQ (read (reader, 1.0), static_cast<double> (cubic[1]));

    // Output is single precision widened.
    const double y = read (reader, 3.3);
    EXPECT_EQ (y, static_cast<double> (static_cast<float> (y)));
}

namespace
{
/** A 5 x 3 principal-component table over input 0..4 and state 0..2 (one
    unit per grid step) with outputs that read back the grid coordinates:
        output 1 = w1(r) (1000 x + s)  (component 1 only)
        output 2 = x + 10 s + 0.5      (component 2 only, mean 0.5)
    Component 1 of output 2 and component 2 of output 1 hold junk that a
    wrong offset or weight index would pick up. */
struct PcaTables
{
    static constexpr int N = 5;
    static constexpr int M = 3;
    std::vector<float> grids1, weights1, means1, grids2, weights2, means2;

    PcaTables()
        : grids1 (2 * N * M), weights1 (16), means1 (8, 0.0f), grids2 (2 * N * M), weights2 (16), means2 (8, 0.5f)
    {
        for (int ix = 0; ix < N; ++ix)
            for (int iy = 0; iy < M; ++iy)
            {
                const auto at = static_cast<size_t> (iy + ix * M);
                grids1[at] = static_cast<float> (1000 * ix + iy);
                grids1[N * M + at] = 777.0f;
                grids2[at] = -555.0f;
                grids2[N * M + at] = static_cast<float> (ix + 10 * iy);
            }
        for (int r = 0; r < 8; ++r)
        {
            weights1[static_cast<size_t> (r)] = static_cast<float> (r + 1);
            weights1[static_cast<size_t> (r + 8)] = 0.0f;
            weights2[static_cast<size_t> (r)] = 0.0f;
            weights2[static_cast<size_t> (r + 8)] = 1.0f;
        }
    }

    void handTo (Tube2TableReaderPCA& reader) const
    {
        reader.setTableRange (0.0f, 4.0f, N, 0.0f, 2.0f, M);
        reader.setTables (grids1.data(), weights1.data(), means1.data(), grids2.data(), weights2.data(), means2.data());
    }
};
} // namespace

TEST (Tube2TableReaderPCA, BothOutputsComeFromTheOldInputAndState)
{
    PcaTables tables;
    Tube2TableReaderPCA reader;
    tables.handTo (reader);
    reader.setSampleRate (44100.0f);
    reader.updateCoefficients();
    ASSERT_EQ (reader.getRateIndex(), 0);

    const struct
    {
        double x;
        double output;
        double nextState;
    } steps[] = {
        { 1.5, 1500.0, 2.0 },    // state 0
        { 0.5, 502.0, 21.0 },    // state 2; the new state is stored unclamped
        { 3.0, 3002.0, 23.5 },   // state 21 reads as 2
        { 100.0, 4002.0, 24.5 }, // input clamps to 4
        { -1.0, 2.0, 20.5 },     // input clamps to 0
    };
    for (const auto& s : steps)
    {
        EXPECT_NEAR (read (reader, s.x), s.output, 1e-9) << s.x;
        EXPECT_NEAR (reader.getState (0), s.nextState, 1e-9) << s.x;
    }

    reader.reset();
    EXPECT_EQ (reader.getState (0), 0.0);
}

// Each axis clamps on its own: a far input still interpolates along the
// state, a far state still interpolates along the input; NaN lands on entry 0.
TEST (Tube2TableReaderPCA, ClampsEachAxisSeparately)
{
    const struct
    {
        double x;
        float state;
        double output;
    } cases[] = {
        { 100.0, 1.5f, 4001.5 }, { -1e12, 0.25f, 0.25 }, { 2.25, -50.0f, 2250.0 },
        { 2.25, 1e30f, 2252.0 }, { notANumber, 1.0f, 1.0 },     { 3.5, std::numeric_limits<float>::quiet_NaN(), 3500.0 },
    };
    for (const auto& c : cases)
    {
        PcaTables tables;
        Tube2TableReaderPCA reader;
        tables.handTo (reader);
        reader.updateCoefficients();

        // The mean of output 2 puts the state in place in one step from 0.
        tables.means2[0] = c.state;
        double primer = 0.0;
        reader.tickMono (&primer);
        tables.means2[0] = 0.5f;

        EXPECT_NEAR (read (reader, c.x), c.output, 1e-9) << c.x << ", " << c.state;
        EXPECT_TRUE (std::isfinite (reader.getState (0)));
    }
}

TEST (Tube2TableReaderPCA, RateIndexFollowsTheEffectiveRate)
{
    PcaTables tables;
    const struct
    {
        float baseRate;
        int exponent;
        int expectedIndex;
    } steps[] = {
        { 48000.0f, 3, 7 },  // 384 kHz
        { 32000.0f, 1, 7 },  // 64 kHz is not tabulated: the index stays
        { 44100.0f, 0, 0 },  //
        { 96000.0f, 1, 5 },  // 192 kHz
        { 96000.0f, 3, 7 },  // factor capped at 4 above 68100 Hz
        { 192000.0f, 3, 7 }, // capped at 2 above 136200 Hz
    };
    Tube2TableReaderPCA reader;
    tables.handTo (reader);
    for (const auto& s : steps)
    {
        reader.setSampleRate (s.baseRate);
        reader.setOversamplingExponent (s.exponent);
        reader.updateCoefficients();
        EXPECT_EQ (reader.getRateIndex(), s.expectedIndex) << s.baseRate << " k=" << s.exponent;
        // Output 1 carries the weight of the rate index: w1 = r + 1.
        reader.reset();
        EXPECT_NEAR (read (reader, 1.0), 1000.0 * (s.expectedIndex + 1), 1e-9);
    }
    EXPECT_EQ (reader.getEffectiveRate(), 384000.0f);
}

TEST (Tube2TableReaderPCA, ReadersSharingTablesKeepTheirOwnStateAndChannels)
{
    PcaTables tables;
    Tube2TableReaderPCA first, second;
    tables.handTo (first);
    tables.handTo (second);
    first.updateCoefficients();
    second.updateCoefficients();

    double left = 1.0, right = 0.0;
    {
        AllocationGuard guard;
        first.tickStereo (&left, &right);
        EXPECT_EQ (guard.count(), 0u);
    }
    EXPECT_NEAR (first.getState (0), 1.5, 1e-12);
    EXPECT_NEAR (first.getState (1), 0.5, 1e-12);
    EXPECT_EQ (second.getState (0), 0.0);
    EXPECT_NEAR (read (second, 1.0), 1000.0, 1e-9);
}

TEST (EffectiveRate, FactorCapsAndRateIndexTable)
{
    EXPECT_EQ (EffectiveRate::effectiveRate (44100.0f, 3), 352800.0f);
    EXPECT_EQ (EffectiveRate::effectiveRate (68100.0f, 3), 544800.0f); // strict: not capped at 68100
    EXPECT_EQ (EffectiveRate::effectiveRate (68101.0f, 3), 272404.0f);
    EXPECT_EQ (EffectiveRate::effectiveRate (136201.0f, 2), 272402.0f);
    EXPECT_EQ (EffectiveRate::effectiveRate (44100.0f, 40), 352800.0f); // held to k <= 3
    EXPECT_EQ (EffectiveRate::effectiveRate (44100.0f, -2), 44100.0f);

    const struct
    {
        float rate;
        int index;
    } table[] = { { 44100.0f, 0 },
                  { 44999.0f, 0 },
                  { 48000.0f, 1 },
                  { 88200.0f, 2 },
                  { 96000.0f, 3 },
                  { 176400.0f, 4 },
                  { 192000.0f, 5 },
                  { 352800.0f, 6 },
                  { 384000.0f, 7 },
                  { 64000.0f, -1 },
                  { 43999.0f, -1 },
                  { -1.0f, -1 },
                  { std::numeric_limits<float>::quiet_NaN(), -1 },
                  { 1e30f, -1 } };
    for (const auto& t : table)
    {
        EXPECT_EQ (EffectiveRate::rateIndex (t.rate, -1), t.index) << t.rate;
        if (t.index >= 0)
        {
            EXPECT_EQ (EffectiveRate::nearestRateIndex (t.rate), t.index) << t.rate;
        }
    }
    EXPECT_EQ (EffectiveRate::nearestRateIndex (64000.0f), 1);
    EXPECT_EQ (EffectiveRate::nearestRateIndex (50000.0f), 1);
    EXPECT_EQ (EffectiveRate::nearestRateIndex (32000.0f), 0);
    EXPECT_EQ (EffectiveRate::nearestRateIndex (1e7f), 7);
}

/** The interleaved copy of the grids is a faster way to read the same
    numbers: a reader on it must give exactly the outputs and states of a
    reader on the separate grids, at every rate, for inputs inside, outside
    and far outside both axes, whichever order the tables, the copy and the
    rate arrive in. */
TEST (Tube2TableReaderPCA, InterleavedGridsReadExactlyWhatTheGridsRead)
{
    constexpr int N = 33;
    constexpr int M = 9;
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> value (-3.0f, 3.0f);
    auto randomFloats = [&] (size_t n)
    {
        std::vector<float> v (n);
        for (auto& x : v)
            x = value (generator);
        return v;
    };
    const auto grids1 = randomFloats (2 * N * M), weights1 = randomFloats (16), means1 = randomFloats (8);
    const auto grids2 = randomFloats (2 * N * M), weights2 = randomFloats (16), means2 = randomFloats (8);
    std::vector<float> points (4 * N * M);
    Tube2TableReaderPCA::interleaveGrids (grids1.data(), grids2.data(), N, M, points.data());

    Tube2TableReaderPCA plain, interleaved;
    for (auto* reader : { &plain, &interleaved })
        reader->setTableRange (-2.0f, 2.0f, N, 0.5f, 1.5f, M);
    interleaved.setInterleavedGrids (points.data()); // before the tables: the weights must follow them
    for (auto* reader : { &plain, &interleaved })
        reader->setTables (grids1.data(), weights1.data(), means1.data(), grids2.data(), weights2.data(),
                           means2.data());

    std::uniform_real_distribution<double> input (-2.5, 2.5);
    const double specials[] = { -2.0, 2.0, 1e12, -1e12, std::numeric_limits<double>::quiet_NaN(), 0.0 };
    for (const auto& [rate, exponent] : { std::pair{ 44100.0f, 0 }, std::pair{ 48000.0f, 3 },
                                          std::pair{ 96000.0f, 1 }, std::pair{ 48000.0f, 2 } })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz, k " << exponent);
        for (auto* reader : { &plain, &interleaved })
        {
            reader->setSampleRate (rate);
            reader->setOversamplingExponent (exponent);
            reader->updateCoefficients();
            reader->reset();
        }
        for (int i = 0; i < 400; ++i)
        {
            const double x = i % 50 < 6 ? specials[i % 50] : input (generator);
            double a = x, b = x;
            plain.tickMono (&a);
            interleaved.tickMono (&b);
            ASSERT_EQ (std::memcmp (&a, &b, sizeof a), 0) << i << ": " << a << " vs " << b;
            double plainOut[2] = { x, -0.5 * x }, interleavedOut[2] = { x, -0.5 * x };
            plain.tickStereo (plainOut, plainOut + 1);
            interleaved.tickStereo (interleavedOut, interleavedOut + 1);
            ASSERT_EQ (std::memcmp (plainOut, interleavedOut, sizeof plainOut), 0) << i;
            for (int c = 0; c < 2; ++c)
            {
                const double sa = plain.getState (c), sb = interleaved.getState (c);
                ASSERT_EQ (std::memcmp (&sa, &sb, sizeof sa), 0) << i << " channel " << c;
            }
        }
    }
}
