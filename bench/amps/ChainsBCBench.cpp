/*
 * Benchmarks the B and C chains, each driven the same way: runChain first checks that the embedded
 * tables are loaded, hands the listed tables to their positions, then sets sample rate,
 * oversampling exponent and knobs, and calls activate. It tells a preamp from a power amp by
 * whether the chain has setGain; that choice decides both which knobs it sets and the level of the
 * test chord. Each iteration fills one stereo block from a looped chord and processes it. The
 * macro at the end registers one benchmark per chain and table list, with k running from 0 to 3.
 */
#include "amps/AmpTableData.h"
#include "amps/Mark2Chains.h"
#include "amps/Mark3Chains.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

// Amplifier B's and amplifier C's twelve channel chains on the embedded
// tables, stereo blocks of 512 samples at 48 kHz, for oversampling
// exponents 0..3 (the benchmark argument). The "realtime" counter is the
// real-time factor: seconds of audio processed per second of CPU.
namespace
{
constexpr float hostRate = 48000.0f;
constexpr int blockSize = 512;

using Handover = std::initializer_list<std::pair<int, std::string_view>>;

/** Gives each listed position its table, in ascending position. */
template <typename Chain> bool handOver (Chain& chain, Handover tables)
{
    // Entries are applied in list order. The first missing label or rejected call returns false,
    // and positions handed over before it keep their tables.
    for (const auto& [position, label] : tables)
    {
        const AmpTableInfo* info = AmpTableData::find (label);
        if (info == nullptr)
            return false;
        // A 2D tube table needs both an x and a y range plus six arrays. Every other kind gets a
        // one-axis range and a single curve. In both cases the range is set before the data.
        if (info->kind == AmpTableKind::tube2D)
        {
            const auto t = AmpTableData::tube2D (*info);
            if (!chain.setTableRange (position, info->xMin, info->xMax, info->xPoints, info->yMin, info->yMax,
                                      info->yPoints) ||
                !chain.setTables (position, t.grids1, t.weights1, t.means1, t.grids2, t.weights2, t.means2))
                return false;
        }
        else if (!chain.setTableRange (position, info->xMin, info->xMax, info->xPoints) ||
                 !chain.setTable (position, AmpTableData::curve (*info)))
        {
            return false;
        }
    }
    return true;
}

/** A plucked two-note chord: preamps get guitar level, power amps the
    tens-of-volts swing a preamp hands them. */
std::vector<float> chord (int n, double level)
{
    std::vector<float> out (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        // With the exp(-3t) decay, the chord falls to about 5% of its start by the end of the
        // one-second source (e^-3 is about 0.05).
        const double t = i / static_cast<double> (hostRate);
        out[static_cast<size_t> (i)] = static_cast<float> (
            level * std::exp (-3.0 * t) *
            (std::sin (2.0 * 3.141592653589793 * 110.0 * t) + 0.5 * std::sin (2.0 * 3.141592653589793 * 164.8 * t)));
    }
    return out;
}

template <typename Chain> void runChain (benchmark::State& state, Handover tables)
{
    if (!AmpTableData::isLoaded())
    {
        state.SkipWithError ("amplifier tables not loaded");
        return;
    }
    Chain chain;
    if (!handOver (chain, tables))
    {
        state.SkipWithError ("table hand-over failed");
        return;
    }
    chain.setSampleRate (hostRate);
    chain.setOversamplingExponent (static_cast<int> (state.range (0)));
    if constexpr (requires { chain.setGain (0.5f); })
    {
        chain.setGain (0.7f);
        chain.setLow (0.5f);
        chain.setMid (0.5f);
        chain.setHigh (0.5f);
        chain.setMaster (0.6f);
    }
    else
    {
        chain.setPresence (0.5f);
        chain.setResonance (0.5f);
        chain.setSag (0.5f);
        chain.setBias (0.5f);
    }
    chain.activate();

    constexpr bool isPreamp = requires
    {
        chain.setGain (0.5f);
    };
    // The source is 48000 samples (one second) long. It peaks near 0.3 for preamps and near 20 for
    // power amps, since the sine sum reaches up to 1.5 times the level.
    const auto source = chord (static_cast<int> (hostRate), isPreamp ? 0.3 : 20.0);
    std::vector<float> left (blockSize), right (blockSize);
    size_t cursor = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[static_cast<size_t> (i)] = source[cursor];
            // The right channel gets the negated signal, so both channels carry the same level
            // with opposite sign.
            right[static_cast<size_t> (i)] = -source[cursor];
            // The cursor wraps at 48000 samples. Because 48000 / 512 = 93.75 blocks, the chord
            // restarts partway through a block.
            cursor = (cursor + 1) % source.size();
        }
        chain.processStereo (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    // For example, 9375 iterations count as 9375 × 512 / 48000 = 100 seconds of audio. kIsRate
    // divides that by the measured time.
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / hostRate,
                                                     benchmark::Counter::kIsRate);
}

const Handover mark2Ch12Tables{ { 2, "B1" }, { 6, "B2" }, { 9, "B3" } };
const Handover mark2Ch3Tables{ { 2, "B1" }, { 5, "B4" }, { 8, "B5" }, { 11, "B6" }, { 14, "B7" }, { 17, "B8" } };
// Positions 9 and 10 are the two push-pull pairs, and both get B11.
const Handover mark2PowerTables{ { 2, "B9" }, { 6, "B10" }, { 9, "B11" }, { 10, "B11" } };
const Handover mark3Ch1Tables{ { 1, "C1" }, { 4, "C2" }, { 7, "C3" }, { 10, "C4" } };
const Handover mark3Ch2Tables{ { 1, "C1" }, { 4, "C2" }, { 7, "C3" }, { 10, "C4" }, { 13, "C5" } };
const Handover mark3Ch3Tables{ { 1, "C6" },   { 5, "C7" },   { 6, "C8" },  { 9, "C9" },
                               { 12, "C10" }, { 15, "C11" }, { 18, "C12" } };
const Handover mark3PowerTables{ { 2, "C13" }, { 5, "C14" } };
} // namespace

// Defines a function named after the chain plus "Stereo" that calls runChain with the given table
// list.
#define ZORBEX_CHAIN_BENCHMARK(Chain, tables)                                                                          \
    static void Chain##Stereo (benchmark::State& state)                                                                \
    {                                                                                                                  \
        runChain<Chain> (state, tables);                                                                               \
    }                                                                                                                  \
    BENCHMARK (Chain##Stereo)->DenseRange (0, 3)->ArgName ("k")

ZORBEX_CHAIN_BENCHMARK (Mark2Ch1Preamp, mark2Ch12Tables);
ZORBEX_CHAIN_BENCHMARK (Mark2Ch2Preamp, mark2Ch12Tables);
ZORBEX_CHAIN_BENCHMARK (Mark2Ch3Preamp, mark2Ch3Tables);
ZORBEX_CHAIN_BENCHMARK (Mark2Ch1PowerAmp, mark2PowerTables);
ZORBEX_CHAIN_BENCHMARK (Mark2Ch2PowerAmp, mark2PowerTables);
ZORBEX_CHAIN_BENCHMARK (Mark2Ch3PowerAmp, mark2PowerTables);
ZORBEX_CHAIN_BENCHMARK (Mark3Ch1Preamp, mark3Ch1Tables);
ZORBEX_CHAIN_BENCHMARK (Mark3Ch2Preamp, mark3Ch2Tables);
ZORBEX_CHAIN_BENCHMARK (Mark3Ch3Preamp, mark3Ch3Tables);
ZORBEX_CHAIN_BENCHMARK (Mark3Ch1PowerAmp, mark3PowerTables);
ZORBEX_CHAIN_BENCHMARK (Mark3Ch2PowerAmp, mark3PowerTables);
ZORBEX_CHAIN_BENCHMARK (Mark3Ch3PowerAmp, mark3PowerTables);
