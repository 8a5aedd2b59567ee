#include "effects/NewAmpLimiter.h"
#include "effects/NoiseGate.h"
#include "effects/OutputFilter.h"

#include <benchmark/benchmark.h>

#include <vector>

// Per-sample cost of the effect modules at 48 kHz in 512-sample stereo
// blocks, reported as a real-time factor: seconds of audio processed per
// second of CPU. "steady" runs the module fully on (the core alone);
// "fading" keeps the on/off crossfade running, which adds the dry copy and
// the per-sample mix.
namespace
{
constexpr int blockSize = 512;
constexpr float sampleRate = 48000.0f;

template <typename Module> void bringUp (Module& module)
{
    module.setSampleRate (sampleRate);
    module.prepare (blockSize, true);
    module.init();
    for (int i = 1; i < module.getNumParameters(); ++i)
        module.setParameter (i, module.getParameter (i));
    module.setParameter (0, 1.0f);
    module.applyParametersImmediately();
}

template <typename Module> void stereoBlocks (benchmark::State& state)
{
    const bool fading = state.range (0) != 0;
    Module module;
    bringUp (module);

    std::vector<float> left (blockSize), right (blockSize);
    uint32_t seed = 7;
    for (int i = 0; i < blockSize; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // Guitar-like: mostly quiet with bursts above the limiter's ceiling.
        const float noise = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
        left[static_cast<size_t> (i)] = noise * ((i / 64) % 3 == 0 ? 1.6f : 0.05f);
        right[static_cast<size_t> (i)] = -0.8f * left[static_cast<size_t> (i)];
    }
    std::vector<float> workLeft (left), workRight (right);

    bool on = true;
    int blocks = 0;
    for (auto _ : state)
    {
        if (fading && (++blocks % 2) == 0)
        {
            // Reversing every other block keeps the crossfade running.
            on = !on;
            module.setParameter (0, on ? 1.0f : 0.0f);
            module.parameterChanged (0);
        }
        std::copy (left.begin(), left.end(), workLeft.begin());
        std::copy (right.begin(), right.end(), workRight.begin());
        module.processStereo (workLeft.data(), workRight.data(), blockSize);
        benchmark::DoNotOptimize (workLeft.data());
        benchmark::DoNotOptimize (workRight.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime_x"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * blockSize / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_TEMPLATE (stereoBlocks, NoiseGate)->ArgName ("fading")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (stereoBlocks, OutputFilter)->ArgName ("fading")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (stereoBlocks, NewAmpLimiter)->ArgName ("fading")->Arg (0)->Arg (1);
