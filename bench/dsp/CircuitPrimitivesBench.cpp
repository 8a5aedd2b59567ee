#include "dsp/OversamplingBase2.h"
#include "dsp/TableReaders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int blockLength = 512;

/** Counts seconds of audio at `rate` per second of CPU: a real-time factor. */
benchmark::Counter realtimeFactor (const benchmark::State& state, double rate)
{
    return benchmark::Counter (static_cast<double> (state.iterations()) * blockLength / rate,
                               benchmark::Counter::kIsRate);
}

void fillTestBlock (std::vector<double>& left, std::vector<double>& right)
{
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 3.0 * std::sin (0.031 * static_cast<double> (i));
        right[i] = -0.7 * left[i];
    }
}

/** A principal-component tube table of the amplifiers' size (2049 x 129),
    large enough that lookups miss the cache the way the real ones do. */
struct PcaTableSet
{
    static constexpr int N = 2049;
    static constexpr int M = 129;
    std::vector<float> grids1, grids2, weights, means;

    PcaTableSet() : grids1 (2 * N * M), grids2 (2 * N * M), weights (16, 0.5f), means (8, 0.01f)
    {
        for (int ix = 0; ix < N; ++ix)
            for (int iy = 0; iy < M; ++iy)
            {
                const auto at = static_cast<size_t> (iy + ix * M);
                const double x = -8.0 + 16.0 * ix / (N - 1);
                const double s = -2.0 + 4.0 * iy / (M - 1);
                grids1[at] = static_cast<float> (std::tanh (x + 0.3 * s));
                grids1[N * M + at] = static_cast<float> (0.1 * s);
                grids2[at] = static_cast<float> (0.9 * s + 0.05 * x);
                grids2[N * M + at] = static_cast<float> (0.01 * x * s);
            }
    }
};
} // namespace

// The two-dimensional tube reader in stereo: two bilinear blends of two
// components per sample and channel.
static void pcaReaderStereo (benchmark::State& state)
{
    static const PcaTableSet tables;
    Tube2TableReaderPCA reader;
    reader.setTableRange (-8.0f, 8.0f, PcaTableSet::N, -2.0f, 2.0f, PcaTableSet::M);
    reader.setTables (tables.grids1.data(), tables.weights.data(), tables.means.data(), tables.grids2.data(),
                      tables.weights.data(), tables.means.data());
    reader.setSampleRate (48000.0f);
    reader.updateCoefficients();

    std::vector<double> left (blockLength), right (blockLength);
    fillTestBlock (left, right);
    const std::vector<double> sourceLeft = left, sourceRight = right;

    for (auto _ : state)
    {
        for (int i = 0; i < blockLength; ++i)
        {
            double l = sourceLeft[static_cast<size_t> (i)], r = sourceRight[static_cast<size_t> (i)];
            reader.tickStereo (&l, &r);
            left[static_cast<size_t> (i)] = l;
            right[static_cast<size_t> (i)] = r;
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.counters["realtime_x"] = realtimeFactor (state, 48000.0);
}
BENCHMARK (pcaReaderStereo);

// The oversampler's share of an 8x chain per 48 kHz stereo sample: the input
// times 8 and seven zeros through the upsampling filter, each sub-sample
// through the downsampling filter, the first one kept. The chain's members
// would run between the two filters.
static void oversamplerRoundTrip8x (benchmark::State& state)
{
    OversamplingBase2 oversampler;
    oversampler.setBaseSampleRate (48000.0f);
    oversampler.setOversamplingExponent (3);
    oversampler.updateOversampledRate();
    oversampler.updateOversampling();

    std::vector<double> left (blockLength), right (blockLength);
    fillTestBlock (left, right);
    const std::vector<double> sourceLeft = left, sourceRight = right;

    for (auto _ : state)
    {
        for (int i = 0; i < blockLength; ++i)
        {
            double l = sourceLeft[static_cast<size_t> (i)] * 8.0, r = sourceRight[static_cast<size_t> (i)] * 8.0;
            oversampler.upsampleFilterStereo (&l, &r);
            oversampler.downsampleFilterStereo (&l, &r);
            for (int sub = 1; sub < 8; ++sub)
            {
                double zl = 0.0, zr = 0.0;
                oversampler.upsampleFilterStereo (&zl, &zr);
                oversampler.downsampleFilterStereo (&zl, &zr);
            }
            left[static_cast<size_t> (i)] = l;
            right[static_cast<size_t> (i)] = r;
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.counters["realtime_x"] = realtimeFactor (state, 48000.0);
}
BENCHMARK (oversamplerRoundTrip8x);
