#include "amps/AmpModules.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

// The three amplifier modules as the processor runs them: stereo blocks of
// 256 samples at 48 kHz, on each channel, oversampling off to 8x. The rate
// counter "realtime" is seconds of audio per second of processing (above 1
// keeps up). AmpModuleMemory reports what one instance costs: its own size
// (the six chains by value) and its heap, which is only the parameter array
// and the four work buffers of the block size. The 59 MB of lookup tables
// are shared read-only data, so neither grows with them.
namespace
{
constexpr float hostRate = 48000.0f;
constexpr int blockSize = 256;

template <typename Amp> std::unique_ptr<Amp> prepared (int channel, int exponent)
{
    auto amp = std::make_unique<Amp>();
    amp->setSampleRate (hostRate);
    amp->prepare (blockSize, true);
    amp->init();
    for (int i = 0; i < 12; ++i)
        amp->setParameter (i, amp->getDefaultParameter (i));
    amp->setParameter (1, 0.5f * static_cast<float> (channel));
    amp->setParameter (11, static_cast<float> (exponent) / 3.0f);
    amp->applyParametersImmediately();
    return amp;
}

template <typename Amp> void AmpModuleRealtime (benchmark::State& state)
{
    auto amp = prepared<Amp> (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
    std::vector<float> left (blockSize), right (blockSize);
    std::minstd_rand random (7);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    for (int i = 0; i < blockSize; ++i)
    {
        left[size_t (i)] = noise (random);
        right[size_t (i)] = noise (random);
    }
    for (auto _ : state)
    {
        auto l = left, r = right;
        amp->processStereo (l.data(), r.data(), blockSize);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    state.SetLabel (std::string (amp->getName()) + " channel " + std::to_string (state.range (0) + 1) +
                    ", k = " + std::to_string (state.range (1)));
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / hostRate,
                                                     benchmark::Counter::kIsRate);
}

void channelsAndExponents (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "channel", "k" });
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < 4; ++k)
            b->Args ({ channel, k });
    b->Unit (benchmark::kMicrosecond);
}

template <typename Amp> void AmpModuleMemory (benchmark::State& state)
{
    std::size_t heap = 0;
    for (auto _ : state)
    {
        auto amp = std::make_unique<Amp>();
        amp->prepare (blockSize, true);
        heap = static_cast<std::size_t> (amp->getNumParameters()) * sizeof (std::atomic<float>) +
               4 * static_cast<std::size_t> (amp->getBlockSize()) * sizeof (float);
        benchmark::DoNotOptimize (amp.get());
    }
    state.counters["objectBytes"] = static_cast<double> (sizeof (Amp));
    state.counters["heapBytes"] = static_cast<double> (heap);
    state.counters["tableBytesShared"] = static_cast<double> (AmpTableLayout::totalBytes);
}
} // namespace

BENCHMARK_TEMPLATE (AmpModuleRealtime, Mark1Amp)->Apply (channelsAndExponents);
BENCHMARK_TEMPLATE (AmpModuleRealtime, Mark2Amp)->Apply (channelsAndExponents);
BENCHMARK_TEMPLATE (AmpModuleRealtime, Mark3Amp)->Apply (channelsAndExponents);
BENCHMARK_TEMPLATE (AmpModuleMemory, Mark1Amp)->Iterations (1);
BENCHMARK_TEMPLATE (AmpModuleMemory, Mark2Amp)->Iterations (1);
BENCHMARK_TEMPLATE (AmpModuleMemory, Mark3Amp)->Iterations (1);
