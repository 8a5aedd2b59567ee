#include "cabinet/NewAmpCabinet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The cabinet section with the embedded responses, as the processor runs it:
// 512-sample host blocks, mono or stereo, at 48 kHz (4096-sample response)
// and 96 kHz (8192 samples). realtime_x is seconds of audio per second of
// processing; the rebuild benchmark is the worker's cost per setting change.

namespace
{
constexpr int blockSize = 512;

void prepare (NewAmpCabinet& cabinet, float rate, bool stereo)
{
    cabinet.setSampleRate (rate);
    cabinet.prepare (blockSize, true);
    cabinet.init();
    cabinet.setParameter (1, stereo ? 1.0f : 0.0f);
    cabinet.setParameter (3, 0.75f);  // cabinet 3
    cabinet.setParameter (4, 0.125f); // microphone 1
    cabinet.setParameter (7, 0.58f);
    cabinet.setParameter (8, 0.27f);
    cabinet.setParameter (0, 1.0f);
    cabinet.applyParametersImmediately();
    cabinet.waitForPendingWork (10000);
}

std::vector<float> signal (int n)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * static_cast<float> (std::sin (0.031 * static_cast<double> (i)));
    return x;
}

void cabinetSection (benchmark::State& state)
{
    const auto rate = static_cast<float> (state.range (0));
    const bool stereo = state.range (1) != 0;
    NewAmpCabinet cabinet;
    prepare (cabinet, rate, stereo);
    const auto source = signal (blockSize);
    std::vector<float> left (source), right (source);
    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), left.begin());
        if (stereo)
        {
            std::copy (source.begin(), source.end(), right.begin());
            cabinet.processStereo (left.data(), right.data(), blockSize);
        }
        else
        {
            cabinet.processMono (left.data(), blockSize);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.counters["realtime_x"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (cabinetSection)
    ->ArgNames ({ "rate", "stereo" })
    ->Args ({ 48000, 0 })
    ->Args ({ 48000, 1 })
    ->Args ({ 96000, 0 })
    ->Args ({ 96000, 1 });

void cabinetRebuild (benchmark::State& state)
{
    const auto rate = static_cast<float> (state.range (0));
    NewAmpCabinet cabinet;
    prepare (cabinet, rate, true);
    int i = 0;
    for (auto _ : state)
    {
        // A panning change: everything but the table copy.
        cabinet.setParameter (9, (++i % 2) != 0 ? 0.3f : 0.7f);
        cabinet.parameterChanged (9);
        cabinet.waitForPendingWork (10000);
    }
}
BENCHMARK (cabinetRebuild)->ArgName ("rate")->Arg (44100)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);
} // namespace
