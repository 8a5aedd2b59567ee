#include "dsp/OnePole.h"

#include <benchmark/benchmark.h>

#include <vector>

// Per-sample cost of the one-pole filters, reported as a real-time factor:
// how many seconds of 48 kHz stereo audio one second of CPU processes.
template <typename Filter>
static void stereoOnePole (benchmark::State& state)
{
    Filter filter;
    filter.setSampleRate (48000.0f);
    filter.setCutoff (800.0f);
    filter.updateCoefficients();

    std::vector<double> left (512), right (512);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = static_cast<double> (i % 17) * 0.05 - 0.4;
        right[i] = -left[i];
    }

    for (auto _ : state)
    {
        for (size_t i = 0; i < left.size(); ++i)
            filter.tickStereo (&left[i], &right[i]);
        benchmark::DoNotOptimize (left.data());
    }
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (left.size()));
    state.counters["realtime_x"] = benchmark::Counter (static_cast<double> (state.iterations()) * 512.0 / 48000.0,
                                                       benchmark::Counter::kIsRate);
}

BENCHMARK_TEMPLATE (stereoOnePole, OnePole);
BENCHMARK_TEMPLATE (stereoOnePole, OnePoleLowpass);
BENCHMARK_TEMPLATE (stereoOnePole, OnePoleHighpass);
