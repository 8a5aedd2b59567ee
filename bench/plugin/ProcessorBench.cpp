#include "BenchSignal.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// The whole processor at 48 kHz in 128-sample stereo blocks, at its default
// settings and with the amplifier oversampled 8x. Reported as a real-time
// factor: seconds of audio processed per second of CPU (above 1 keeps up).
// ProcessorCreateAndPrepare is the cost of one more instance up to its
// first block (constructor, prepareToPlay and the background rebuilds it
// starts), with another instance alive so that shared tables are already
// there; ProcessorInstanceMemory is the heap one more prepared instance
// keeps (glibc's allocator statistics; 0 where they are not available).

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

void runProcessor (benchmark::State& state, int oversamplingChoice)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrasmoriaZorbexAudioProcessor processor;
    processor.oversamplingParameter->setValueNotifyingHost (
        processor.oversamplingParameter->convertTo0to1 (static_cast<float> (oversamplingChoice)));
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int64_t position = 0;
    for (auto _ : state)
    {
        fillBenchSignal (buffer, position);
        position += blockSize;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["realtime_factor"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * blockSize / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

static void ProcessorDefaults (benchmark::State& state)
{
    runProcessor (state, 0);
}
static void ProcessorOversampled8x (benchmark::State& state)
{
    runProcessor (state, 3);
}
BENCHMARK (ProcessorDefaults)->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessorOversampled8x)->Unit (benchmark::kMicrosecond);

namespace
{
void waitUntilSettled (BrasmoriaZorbexAudioProcessor& processor)
{
    processor.getCabinet().waitForPendingWork (20000);
    processor.getIRLoader().waitForPendingWork (20000);
    processor.waitForPendingAmpWork (20000);
}

std::size_t heapInUse()
{
#if defined(__GLIBC__)
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}
} // namespace

static void ProcessorCreateAndPrepare (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrasmoriaZorbexAudioProcessor first;
    first.prepareToPlay (sampleRate, blockSize);
    waitUntilSettled (first);
    for (auto _ : state)
    {
        auto processor = std::make_unique<BrasmoriaZorbexAudioProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);
        waitUntilSettled (*processor);
        benchmark::DoNotOptimize (processor.get());
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (ProcessorCreateAndPrepare)->Unit (benchmark::kMillisecond)->UseRealTime();

static void ProcessorInstanceMemory (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrasmoriaZorbexAudioProcessor first;
    first.prepareToPlay (sampleRate, blockSize);
    waitUntilSettled (first);
    double bytes = 0.0;
    for (auto _ : state)
    {
        const auto before = heapInUse();
        std::vector<std::unique_ptr<BrasmoriaZorbexAudioProcessor>> more;
        for (int i = 0; i < 4; ++i)
        {
            more.push_back (std::make_unique<BrasmoriaZorbexAudioProcessor>());
            more.back()->prepareToPlay (sampleRate, blockSize);
            waitUntilSettled (*more.back());
        }
        bytes = (static_cast<double> (heapInUse()) - static_cast<double> (before)) / 4.0;
    }
    state.counters["heap_MB_per_instance"] = bytes / 1.0e6;
    state.counters["object_kB"] = static_cast<double> (sizeof (BrasmoriaZorbexAudioProcessor)) / 1.0e3;
}
BENCHMARK (ProcessorInstanceMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
