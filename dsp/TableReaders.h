#pragma once

#include "dsp/DspBase.h"
#include "dsp/DspMath.h"
#include "dsp/EffectiveRate.h"

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define ZORBEX_TABLE_READER_SSE2 1
#endif

/** One axis of a lookup table: N points spread evenly from min to max.
    The scale is computed in single precision, as the tables were indexed
    when they were generated. */
struct TableAxis
{
    int numPoints = 1;
    int lastIndex = 0;
    float min = 0.0f;
    float max = 0.0f;
    float range = 0.0f;
    float negMin = 0.0f;
    float scale = 0.0f;

    /** A point count below 1 is taken as 1, so the last index can never
        point before the table. */
    void setRange (float newMin, float newMax, int points) noexcept
    {
        numPoints = points > 1 ? points : 1;
        lastIndex = numPoints - 1;
        min = newMin;
        max = newMax;
        range = newMax - newMin;
        negMin = 0.0f - newMin;
        scale = static_cast<float> (lastIndex) / range;
    }

    /** The fractional table position of x (0 at min, lastIndex at max). */
    ZORBEX_INLINE double position (double x) const noexcept
    {
        return (static_cast<double> (negMin) + x) * static_cast<double> (scale);
    }
};

/** A table position split into the two entries to blend and the weight of
    the upper one. */
struct TableCell
{
    int lower;
    int upper;
    double fraction;
};

/** Clamps a position to the table before anything becomes an integer:
    positions at or past the last entry read the last entry, positions
    below 0 and NaN read entry 0. Converting a NaN, infinite or huge double
    to int is undefined and has been seen to read entry 0 for +1e12 on x86,
    so the comparison has to come first. */
ZORBEX_INLINE TableCell clampToCell (double position, int lastIndex) noexcept
{
    if (position >= static_cast<double> (lastIndex))
        return { lastIndex, lastIndex, 0.0 };
    if (!(position >= 0.0))
        return { 0, 0, 0.0 };
    const int i = static_cast<int> (position);
    return { i, i + 1, position - static_cast<double> (i) };
}

/** A static tube curve read with linear interpolation.

    The table (N single-precision values, entry i at xMin + i (xMax - xMin) /
    (N - 1)) belongs to the amplifier module, which keeps it alive as long as
    the chain; the reader only points at it. Inputs outside the range read
    the end entries.

    Rate: keeps the host rate in sampleRate and the chain's oversampling
    exponent; updateCoefficients derives the effective rate from the two.
    Threads: owned and run by one chain; not shared between threads. */
class Tube1TableReader : public ModuleBase
{
public:
    Tube1TableReader() noexcept
    {
        Tube1TableReader::reset();
        Tube1TableReader::initCoefficients();
    }

    void setTableRange (float xMin, float xMax, int numPoints) noexcept { axis.setRange (xMin, xMax, numPoints); }

    /** Points the reader at N table values; the caller keeps them alive. */
    void setTable (const float* newTable) noexcept { table = newTable; }

    /** The chain's oversampling exponent, already clamped for the host rate;
        takes effect at the next updateCoefficients. */
    void setOversamplingExponent (int k) noexcept { oversamplingExponent = k; }

    void updateCoefficients() override
    {
        const float rate = EffectiveRate::effectiveRate (sampleRate, oversamplingExponent);
        if (rate != effectiveRate)
            effectiveRate = rate;
    }

    ZORBEX_INLINE void tickMono (double* sample) override { *sample = lookup (*sample); }

    ZORBEX_INLINE void tickStereo (double* left, double* right) override
    {
        *left = lookup (*left);
        *right = lookup (*right);
    }

    int getOversamplingExponent() const noexcept { return oversamplingExponent; }
    float getEffectiveRate() const noexcept { return effectiveRate; }

protected:
    /** The curve at x, linearly interpolated; table values widened to double. */
    ZORBEX_INLINE double lookup (double x) const noexcept
    {
        const TableCell cell = clampToCell (axis.position (x), axis.lastIndex);
        const double lower = static_cast<double> (table[cell.lower]);
        const double upper = static_cast<double> (table[cell.upper]);
        return lower * (1.0 - cell.fraction) + upper * cell.fraction;
    }

    TableAxis axis;
    int oversamplingExponent = 0;
    float effectiveRate = -1.0f;
    const float* table = nullptr;
};

/** A static diode curve read with 4-point Lagrange interpolation, for the
    clipping diodes whose knee is too sharp for straight segments.

    Same table layout, ownership, rate handling and threading as
    Tube1TableReader. The curve is only interpolated between its second and
    second-last entries: the first cell reads entry 0 and everything from
    entry N - 2 up reads entry N - 2, where the cubic lands as well, so the
    top end is continuous. The result is rounded to single precision, the
    precision of the table itself. */
class Diode1TableReader : public ModuleBase
{
public:
    Diode1TableReader() noexcept
    {
        Diode1TableReader::reset();
        Diode1TableReader::initCoefficients();
    }

    void setTableRange (float xMin, float xMax, int numPoints) noexcept { axis.setRange (xMin, xMax, numPoints); }
    void setTable (const float* newTable) noexcept { table = newTable; }
    void setOversamplingExponent (int k) noexcept { oversamplingExponent = k; }

    void updateCoefficients() override
    {
        const float rate = EffectiveRate::effectiveRate (sampleRate, oversamplingExponent);
        if (rate != effectiveRate)
            effectiveRate = rate;
    }

    ZORBEX_INLINE void tickMono (double* sample) override { *sample = lookup (*sample); }

    ZORBEX_INLINE void tickStereo (double* left, double* right) override
    {
        *left = lookup (*left);
        *right = lookup (*right);
    }

    int getOversamplingExponent() const noexcept { return oversamplingExponent; }
    float getEffectiveRate() const noexcept { return effectiveRate; }

private:
    double lookup (double x) const noexcept
    {
        const int top = axis.lastIndex > 0 ? axis.lastIndex - 1 : 0;
        const double u = axis.position (x);
        if (u >= static_cast<double> (top))
            return static_cast<double> (table[top]);
        if (!(u >= 1.0))
            return static_cast<double> (table[0]);

        const int i = static_cast<int> (u);
        const double f = u - static_cast<double> (i);
        const double p0 = static_cast<double> (table[i - 1]);
        const double p1 = static_cast<double> (table[i]);
        const double p2 = static_cast<double> (table[i + 1]);
        const double p3 = static_cast<double> (table[i + 2]);

        constexpr double sixth = 0.1666666666666667;
        const double value = p1 * (f + 1.0) * (f - 1.0) * (f - 2.0) * 0.5 - p0 * f * (f - 1.0) * (f - 2.0) * sixth -
                             p2 * (f + 1.0) * f * (f - 2.0) * 0.5 + p3 * (f + 1.0) * f * (f - 1.0) * sixth;
        return static_cast<double> (static_cast<float> (value));
    }

    TableAxis axis;
    int oversamplingExponent = 0;
    float effectiveRate = -1.0f;
    const float* table = nullptr;
};

/** A tube stage with memory: a two-dimensional table over (input, state)
    giving the new sample and the state for the next one, stored as two
    principal components plus a mean per tabulated rate.

    Layout of each grid array (2 N M floats): component 1, then component 2
    from offset N M; within a component the value at input point ix and
    state point iy sits at iy + ix M. Weights: 16 floats, entry r the weight
    of component 1 at rate index r, entry r + 8 that of component 2. Means:
    8 floats. Output 1 (the sample) and output 2 (the next state) have their
    own grids, weights and means; all are owned by the amplifier module.

    The rate index follows the effective rate (EffectiveRate::rateIndex); an
    unlisted rate keeps the index it had. Each axis clamps on its own, so an
    input beyond its range still interpolates along the state. Both outputs
    come from the old input and state; the stored state is not clamped, only
    its lookup is.

    Threads: owned and run by one chain; not shared between threads. */
class Tube2TableReaderPCA : public ModuleBase
{
public:
    Tube2TableReaderPCA() noexcept
    {
        Tube2TableReaderPCA::reset();
        Tube2TableReaderPCA::initCoefficients();
    }

    void setTableRange (float xMin, float xMax, int xPoints, float yMin, float yMax, int yPoints) noexcept
    {
        xAxis.setRange (xMin, xMax, xPoints);
        yAxis.setRange (yMin, yMax, yPoints);
        gridSize = xAxis.numPoints * yAxis.numPoints;
    }

    /** Output 1 (new sample) tables first, output 2 (next state) second. */
    void setTables (const float* newGrids1, const float* newWeights1, const float* newMeans1, const float* newGrids2,
                    const float* newWeights2, const float* newMeans2) noexcept
    {
        grids1 = newGrids1;
        weights1 = newWeights1;
        means1 = newMeans1;
        grids2 = newGrids2;
        weights2 = newWeights2;
        means2 = newMeans2;
        refreshPointWeights();
    }

    /** Floats per grid point in the interleaved form. */
    static constexpr int interleavedStride = 4;

    /** Writes the grids of both outputs (N input points by M state points)
        point by point, input-major: at 4 (a + b N) the two components of
        output 1, then the two of output 2, for input point a and state point
        b. The values are the grids' own, so a reader on this form computes
        exactly what it computes on the grids. But a sample touches two
        cache lines instead of eight or more, and since the state (a
        cathode voltage) moves slowly while the input swings, successive
        samples stay on the same two rows of the table, which stay in cache.
        out holds 4 N M floats. */
    static void interleaveGrids (const float* grids1, const float* grids2, int inputPoints, int statePoints,
                                 float* out) noexcept
    {
        const int gridPoints = inputPoints * statePoints;
        for (int a = 0; a < inputPoints; ++a)
            for (int b = 0; b < statePoints; ++b)
            {
                const int from = b + a * statePoints;
                float* to = out + interleavedStride * (a + b * inputPoints);
                to[0] = grids1[from];
                to[1] = grids1[gridPoints + from];
                to[2] = grids2[from];
                to[3] = grids2[gridPoints + from];
            }
    }

    /** The same grids as setTables in the interleaved form (nullptr goes
        back to the separate grids); the caller keeps them alive. Weights and
        means still come from setTables. */
    void setInterleavedGrids (const float* points) noexcept
    {
        interleaved = points;
        refreshPointWeights();
    }

    void setOversamplingExponent (int k) noexcept { oversamplingExponent = k; }

    void updateCoefficients() override
    {
        const float rate = EffectiveRate::effectiveRate (sampleRate, oversamplingExponent);
        if (rate == effectiveRate)
            return;
        effectiveRate = rate;
        rateIndex = EffectiveRate::rateIndex (rate, rateIndex);
        refreshPointWeights();
    }

    void reset() override
    {
        state[0] = 0.0;
        state[1] = 0.0;
    }

    ZORBEX_INLINE void tickMono (double* sample) override { *sample = process (*sample, 0); }

    ZORBEX_INLINE void tickStereo (double* left, double* right) override
    {
        *left = process (*left, 0);
        *right = process (*right, 1);
    }

    int getOversamplingExponent() const noexcept { return oversamplingExponent; }
    float getEffectiveRate() const noexcept { return effectiveRate; }
    int getRateIndex() const noexcept { return rateIndex; }
    double getState (int channel) const noexcept { return state[channel]; }

private:
    /** One output's grid value at (input point a, state point b) for the
        current rate, in single precision: weighted components first, then
        the mean. */
    float gridValue (const float* grids, const float* weights, const float* means, int a, int b) const noexcept
    {
        const int offset = b + a * yAxis.numPoints;
        const float components = weights[rateIndex] * grids[offset] + weights[rateIndex + 8] * grids[gridSize + offset];
        return components + means[rateIndex];
    }

    double blend (const float* grids, const float* weights, const float* means, const TableCell& x,
                  const TableCell& y) const noexcept
    {
        const double c00 = gridValue (grids, weights, means, x.lower, y.lower);
        const double c10 = gridValue (grids, weights, means, x.upper, y.lower);
        const double c01 = gridValue (grids, weights, means, x.lower, y.upper);
        const double c11 = gridValue (grids, weights, means, x.upper, y.upper);
        const double fx = x.fraction;
        const double fy = y.fraction;
        return c00 * (1.0 - fx) * (1.0 - fy) + c10 * fx * (1.0 - fy) + c01 * (1.0 - fx) * fy + c11 * fx * fy;
    }

    /** The current rate's weights and means in the order of an interleaved
        point: (component 1, component 2) of output 1, then of output 2. */
    void refreshPointWeights() noexcept
    {
        if (weights1 == nullptr || weights2 == nullptr || means1 == nullptr || means2 == nullptr)
            return;
        const int r = rateIndex;
        pointWeights[0] = weights1[r];
        pointWeights[1] = weights1[r + 8];
        pointWeights[2] = weights2[r];
        pointWeights[3] = weights2[r + 8];
        pointMeans[0] = pointMeans[1] = means1[r];
        pointMeans[2] = pointMeans[3] = means2[r];
    }

    const float* pointAt (int a, int b) const noexcept
    {
        return interleaved + interleavedStride * (a + b * xAxis.numPoints);
    }

#if ZORBEX_TABLE_READER_SSE2
    /** Both outputs of one interleaved point as (output 1, output 2): the
        same single-precision products and sums as gridValue, two at a time
        (a sum of two products is the same whichever order it is added in). */
    ZORBEX_INLINE __m128d pointValues (const float* p, __m128 weights, __m128 means) const noexcept
    {
        const __m128 products = _mm_mul_ps (_mm_loadu_ps (p), weights);
        const __m128 sums = _mm_add_ps (products, _mm_shuffle_ps (products, products, _MM_SHUFFLE (2, 3, 0, 1)));
        const __m128 values = _mm_add_ps (sums, means);
        return _mm_cvtps_pd (_mm_shuffle_ps (values, values, _MM_SHUFFLE (3, 1, 2, 0)));
    }

    /** Both outputs blended over the cell in blend's order of operations. */
    ZORBEX_INLINE double processInterleaved (const TableCell& xCell, const TableCell& yCell, int channel) noexcept
    {
        const __m128 weights = _mm_loadu_ps (pointWeights);
        const __m128 means = _mm_loadu_ps (pointMeans);
        const __m128d c00 = pointValues (pointAt (xCell.lower, yCell.lower), weights, means);
        const __m128d c10 = pointValues (pointAt (xCell.upper, yCell.lower), weights, means);
        const __m128d c01 = pointValues (pointAt (xCell.lower, yCell.upper), weights, means);
        const __m128d c11 = pointValues (pointAt (xCell.upper, yCell.upper), weights, means);
        const __m128d fx = _mm_set1_pd (xCell.fraction);
        const __m128d fy = _mm_set1_pd (yCell.fraction);
        const __m128d gx = _mm_set1_pd (1.0 - xCell.fraction);
        const __m128d gy = _mm_set1_pd (1.0 - yCell.fraction);
        __m128d sum = _mm_mul_pd (_mm_mul_pd (c00, gx), gy);
        sum = _mm_add_pd (sum, _mm_mul_pd (_mm_mul_pd (c10, fx), gy));
        sum = _mm_add_pd (sum, _mm_mul_pd (_mm_mul_pd (c01, gx), fy));
        sum = _mm_add_pd (sum, _mm_mul_pd (_mm_mul_pd (c11, fx), fy));
        state[channel] = _mm_cvtsd_f64 (_mm_unpackhi_pd (sum, sum));
        return _mm_cvtsd_f64 (sum);
    }
#else
    struct PointValues
    {
        double out1;
        double out2;
    };

    ZORBEX_INLINE PointValues pointValues (const float* p) const noexcept
    {
        const float value1 = pointWeights[0] * p[0] + pointWeights[1] * p[1] + pointMeans[0];
        const float value2 = pointWeights[2] * p[2] + pointWeights[3] * p[3] + pointMeans[2];
        return { static_cast<double> (value1), static_cast<double> (value2) };
    }

    ZORBEX_INLINE double processInterleaved (const TableCell& xCell, const TableCell& yCell, int channel) noexcept
    {
        const PointValues c00 = pointValues (pointAt (xCell.lower, yCell.lower));
        const PointValues c10 = pointValues (pointAt (xCell.upper, yCell.lower));
        const PointValues c01 = pointValues (pointAt (xCell.lower, yCell.upper));
        const PointValues c11 = pointValues (pointAt (xCell.upper, yCell.upper));
        const double fx = xCell.fraction;
        const double fy = yCell.fraction;
        state[channel] = c00.out2 * (1.0 - fx) * (1.0 - fy) + c10.out2 * fx * (1.0 - fy) + c01.out2 * (1.0 - fx) * fy +
                         c11.out2 * fx * fy;
        return c00.out1 * (1.0 - fx) * (1.0 - fy) + c10.out1 * fx * (1.0 - fy) + c01.out1 * (1.0 - fx) * fy +
               c11.out1 * fx * fy;
    }
#endif

    ZORBEX_INLINE double process (double x, int channel) noexcept
    {
        const TableCell xCell = clampToCell (xAxis.position (x), xAxis.lastIndex);
        const TableCell yCell = clampToCell (yAxis.position (state[channel]), yAxis.lastIndex);
        if (interleaved != nullptr)
            return processInterleaved (xCell, yCell, channel);
        const double sample = blend (grids1, weights1, means1, xCell, yCell);
        state[channel] = blend (grids2, weights2, means2, xCell, yCell);
        return sample;
    }

    TableAxis xAxis;
    TableAxis yAxis;
    int gridSize = 1;
    int oversamplingExponent = 0;
    float effectiveRate = -1.0f;
    int rateIndex = 0;
    const float* grids1 = nullptr;
    const float* weights1 = nullptr;
    const float* means1 = nullptr;
    const float* grids2 = nullptr;
    const float* weights2 = nullptr;
    const float* means2 = nullptr;
    const float* interleaved = nullptr;
    float pointWeights[4] = {};
    float pointMeans[4] = {};
    double state[2] = { 0.0, 0.0 };
};
