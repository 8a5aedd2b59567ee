#include "amps/AmpModules.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

// What the block with a switch-on costs: the amplifier (first model, first
// channel) at 48 kHz in 128-sample stereo blocks, oversampling off to 8x.
// - AmpSwitchOnBlock/k/after: the block in which it is switched on, `after`
//   blocks after its fade to bypass ended (1: its chains still run on
//   silence; 200: they rest);
// - AmpBypassedBlock/k/after: a bypassed block `after` blocks after that fade
//   (what running the chains on silence costs while they settle, and at
//   rest);
// - AmpPlayingBlock/k: a block of the amplifier playing.
// Only the measured block is timed (manual time).
namespace
{
constexpr float hostRate = 48000.0f;
constexpr int blockSize = 128;

std::unique_ptr<Mark1Amp> prepared (int exponent)
{
    auto amp = std::make_unique<Mark1Amp>();
    amp->setSampleRate (hostRate);
    amp->prepare (blockSize, true);
    amp->init();
    for (int i = 0; i < Mark1Amp::parameterCount; ++i)
        amp->setParameter (i, amp->getDefaultParameter (i));
    amp->setParameter (Mark1Amp::oversamplingParameter, static_cast<float> (exponent) / 3.0f);
    amp->applyParametersImmediately();
    return amp;
}

struct Blocks
{
    std::vector<float> l = std::vector<float> (blockSize), r = std::vector<float> (blockSize);
    long offset = 0;

    void fill()
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = static_cast<double> (offset + i) / hostRate;
            l[static_cast<size_t> (i)] = static_cast<float> (0.3 * std::sin (2.0 * 3.141592653589793 * 110.0 * t));
            r[static_cast<size_t> (i)] = static_cast<float> (0.3 * std::sin (2.0 * 3.141592653589793 * 165.0 * t));
        }
        offset += blockSize;
    }

    void play (Mark1Amp& amp)
    {
        fill();
        amp.processStereo (l.data(), r.data(), blockSize);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }

    /** The block's processing alone, in seconds. */
    double timed (Mark1Amp& amp)
    {
        fill();
        const auto start = std::chrono::steady_clock::now();
        amp.processStereo (l.data(), r.data(), blockSize);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
        return std::chrono::duration<double> (end - start).count();
    }
};

void press (Mark1Amp& amp, float value)
{
    amp.setParameter (Mark1Amp::onBypassParameter, value);
    amp.parameterChanged (Mark1Amp::onBypassParameter);
}

/** Off, blocks until the fade to bypass has ended, `after` more blocks. */
void bypassFor (Mark1Amp& amp, Blocks& blocks, int after)
{
    press (amp, 0.0f);
    while (amp.getFadeState() != Mark1Amp::bypassed)
        blocks.play (amp);
    for (int b = 0; b < after; ++b)
        blocks.play (amp);
}

void AmpSwitchOnBlock (benchmark::State& state)
{
    auto amp = prepared (static_cast<int> (state.range (0)));
    Blocks blocks;
    for (auto _ : state)
    {
        bypassFor (*amp, blocks, static_cast<int> (state.range (1)));
        press (*amp, 1.0f);
        state.SetIterationTime (blocks.timed (*amp));
        for (int b = 0; b < 3; ++b)
            blocks.play (*amp);
    }
}

void AmpBypassedBlock (benchmark::State& state)
{
    auto amp = prepared (static_cast<int> (state.range (0)));
    Blocks blocks;
    for (auto _ : state)
    {
        bypassFor (*amp, blocks, static_cast<int> (state.range (1)));
        state.SetIterationTime (blocks.timed (*amp));
        press (*amp, 1.0f);
        for (int b = 0; b < 3; ++b)
            blocks.play (*amp);
    }
}

void AmpPlayingBlock (benchmark::State& state)
{
    auto amp = prepared (static_cast<int> (state.range (0)));
    Blocks blocks;
    for (int b = 0; b < 8; ++b)
        blocks.play (*amp);
    for (auto _ : state)
        state.SetIterationTime (blocks.timed (*amp));
}

void exponentsAndDelays (benchmark::internal::Benchmark* b)
{
    for (int k = 0; k < 4; ++k)
        for (const int after : { 1, 200 })
            b->Args ({ k, after });
}
} // namespace

BENCHMARK (AmpSwitchOnBlock)->Apply (exponentsAndDelays)->UseManualTime()->Iterations (60);
BENCHMARK (AmpBypassedBlock)->Apply (exponentsAndDelays)->UseManualTime()->Iterations (60);
BENCHMARK (AmpPlayingBlock)->DenseRange (0, 3)->UseManualTime();
