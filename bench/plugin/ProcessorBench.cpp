#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>

// The whole processor at 48 kHz in 128-sample stereo blocks, at its default
// settings and with the amplifier oversampled 8x. Reported as a real-time
// factor: seconds of audio processed per second of CPU (above 1 keeps up).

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
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i,
                                  0.3f * static_cast<float> (std::sin (0.0143 * static_cast<double> (position + i))));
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
