#include "amps/Mark1Chains.h"
#include "amps/Mark2Chains.h"
#include "amps/Mark3Chains.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

// The eighteen channel chains of amplifiers A, B and C on stereo audio at
// 48 kHz, for oversampling off, 2x, 4x and 8x, reported as a real-time factor
// (seconds of audio per second of processing; above 1 keeps up). The tables
// are smooth synthetic curves of the real sizes (amplifier C's diode reader
// gets a tube-curve length), so every lookup interpolates as it does in the
// product.
namespace
{
constexpr float hostRate = 48000.0f;
constexpr int blockSize = 256;
constexpr int curvePoints = 2049;
constexpr int statePoints = 129;

struct BenchTables
{
    std::vector<float> curve, grids1, weights1, means1, grids2, weights2, means2, interleaved;

    BenchTables()
        : curve (curvePoints), grids1 (2 * curvePoints * statePoints), weights1 (16, 0.0f), means1 (8, 0.0f),
          grids2 (2 * curvePoints * statePoints, 0.0f), weights2 (16, 0.0f), means2 (8, 0.0f)
    {
        for (int i = 0; i < curvePoints; ++i)
        {
            const double x = -40.0 + 80.0 * i / (curvePoints - 1);
            curve[static_cast<size_t> (i)] = static_cast<float> (-30.0 * std::tanh (x / 30.0));
            for (int j = 0; j < statePoints; ++j)
            {
                grids1[static_cast<size_t> (j + i * statePoints)] = curve[static_cast<size_t> (i)];
                grids2[static_cast<size_t> (j + i * statePoints)] = static_cast<float> (j) / (statePoints - 1);
            }
        }
        for (int r = 0; r < 8; ++r)
        {
            weights1[static_cast<size_t> (r)] = 1.0f;
            weights2[static_cast<size_t> (r)] = 1.0f;
        }
        // The modules hand their readers the interleaved form as well.
        interleaved.resize (grids1.size() * 2);
        Tube2TableReaderPCA::interleaveGrids (grids1.data(), grids2.data(), curvePoints, statePoints,
                                              interleaved.data());
    }
};

const BenchTables& tables()
{
    static const BenchTables t;
    return t;
}

template <typename Chain> void handOver (Chain& chain)
{
    const auto& t = tables();
    for (int position = 1; position <= Chain::numMembers; ++position)
    {
        if (chain.setTableRange (position, -40.0f, 40.0f, curvePoints))
            (void)chain.setTable (position, t.curve.data());
        if (chain.setTableRange (position, -40.0f, 40.0f, curvePoints, 0.0f, 1.0f, statePoints))
        {
            (void)chain.setTables (position, t.grids1.data(), t.weights1.data(), t.means1.data(), t.grids2.data(),
                                   t.weights2.data(), t.means2.data());
            (void)chain.setInterleavedGrids (position, t.interleaved.data());
        }
    }
}

template <typename Chain> void chainAt48k (benchmark::State& state)
{
    auto chain = std::make_unique<Chain>();
    handOver (*chain);
    chain->setSampleRate (hostRate);
    chain->setOversamplingExponent (static_cast<int> (state.range (0)));
    if constexpr (requires { chain->setGain (0.5f); })
    {
        chain->setGain (0.6f);
        chain->setLow (0.5f);
        chain->setMid (0.5f);
        chain->setHigh (0.5f);
        chain->setMaster (0.5f);
    }
    else
    {
        chain->setPresence (0.5f);
        chain->setResonance (0.5f);
        chain->setSag (0.3f);
    }
    chain->activate();

    std::mt19937 generator (1);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    std::vector<float> inLeft (blockSize), inRight (blockSize), left (blockSize), right (blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        inLeft[static_cast<size_t> (i)] = noise (generator);
        inRight[static_cast<size_t> (i)] = noise (generator);
    }

    for (auto _ : state)
    {
        // A fresh copy of the input each block (the chain works in place);
        // the copy costs well under 1 % of the block.
        std::copy (inLeft.begin(), inLeft.end(), left.begin());
        std::copy (inRight.begin(), inRight.end(), right.begin());
        chain->processStereo (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    state.counters["realtime_factor"] =
        benchmark::Counter (static_cast<double> (blockSize) / hostRate * static_cast<double> (state.iterations()),
                            benchmark::Counter::kIsRate);
}

#define ZORBEX_CHAIN_BENCH(ChainClass)                                                                                 \
    BENCHMARK_TEMPLATE (chainAt48k, ChainClass)->ArgName ("k")->DenseRange (0, 3)->Unit (benchmark::kMicrosecond)

ZORBEX_CHAIN_BENCH (Mark1Ch1Preamp);
ZORBEX_CHAIN_BENCH (Mark1Ch2Preamp);
ZORBEX_CHAIN_BENCH (Mark1Ch3Preamp);
ZORBEX_CHAIN_BENCH (Mark1Ch1PowerAmp);
ZORBEX_CHAIN_BENCH (Mark1Ch2PowerAmp);
ZORBEX_CHAIN_BENCH (Mark1Ch3PowerAmp);
ZORBEX_CHAIN_BENCH (Mark2Ch1Preamp);
ZORBEX_CHAIN_BENCH (Mark2Ch2Preamp);
ZORBEX_CHAIN_BENCH (Mark2Ch3Preamp);
ZORBEX_CHAIN_BENCH (Mark2Ch1PowerAmp);
ZORBEX_CHAIN_BENCH (Mark2Ch2PowerAmp);
ZORBEX_CHAIN_BENCH (Mark2Ch3PowerAmp);
ZORBEX_CHAIN_BENCH (Mark3Ch1Preamp);
ZORBEX_CHAIN_BENCH (Mark3Ch2Preamp);
ZORBEX_CHAIN_BENCH (Mark3Ch3Preamp);
ZORBEX_CHAIN_BENCH (Mark3Ch1PowerAmp);
ZORBEX_CHAIN_BENCH (Mark3Ch2PowerAmp);
ZORBEX_CHAIN_BENCH (Mark3Ch3PowerAmp);
} // namespace
