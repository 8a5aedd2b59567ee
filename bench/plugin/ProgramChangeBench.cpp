#include "BenchSignal.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// One program change as a host makes it from its message thread, while its
// audio thread keeps calling processBlock at real-time pace (48 kHz, 128
// samples), and while the processor is prepared but no block has run yet
// (a host loading or scanning presets with its transport stopped). The two
// programs differ in amplifier type, channel, oversampling and cabinets,
// so each change rewrites everything audible. Reported as the wall time of
// one setCurrentProgram call.
//
// ProgramChangeBurstNoAudioYet/N: N changes in a row before playback, then
// the wait until every background preparation they started is done, so
// the processor would play the last program: the time the caller is held
// plus the time the workers still need. Burst/500 against Burst/1 shows
// what hundreds of changes cost against one.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

void setChoice (juce::RangedAudioParameter* parameter, int index)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        parameter->setValueNotifyingHost (choice->convertTo0to1 (static_cast<float> (index)));
}

/** The audio thread of a host: one block every 128 / 48000 s. */
class PacedAudioThread
{
public:
    explicit PacedAudioThread (BrasmoriaZorbexAudioProcessor& p) : processor (p)
    {
        thread = std::thread ([this] { run(); });
    }

    ~PacedAudioThread()
    {
        running.store (false);
        thread.join();
    }

    int64_t blocks() const { return processed.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds (static_cast<int64_t> (1.0e6 * blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        int64_t position = 0;
        while (running.load())
        {
            fillBenchSignal (buffer, position);
            position += blockSize;
            processor.processBlock (buffer, midi);
            processed.fetch_add (1);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    BrasmoriaZorbexAudioProcessor& processor;
    std::atomic<bool> running{ true };
    std::atomic<int64_t> processed{ 0 };
    std::thread thread;
};

void waitUntilSettled (BrasmoriaZorbexAudioProcessor& processor)
{
    processor.waitForPendingAmpWork (20000);
    processor.getCabinet().waitForPendingWork (20000);
    processor.getIRLoader().waitForPendingWork (20000);
}

/** Program 1: amplifier C on its second channel at 2x, other cabinets;
    program 0 the defaults. Prepared, program 0 in use, nothing pending. */
void prepareTwoPrograms (BrasmoriaZorbexAudioProcessor& processor)
{
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setCurrentProgram (1);
    setChoice (processor.ampTypeParameter, 2);
    setChoice (processor.ampChannelParameter, 1);
    setChoice (processor.oversamplingParameter, 1);
    setChoice (processor.cabTypeAParameter, 3);
    setChoice (processor.micTypeAParameter, 4);
    processor.setCurrentProgram (0);
    waitUntilSettled (processor);
}
} // namespace

static void ProgramChangeWithAudioRunning (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrasmoriaZorbexAudioProcessor processor;
    prepareTwoPrograms (processor);

    PacedAudioThread audio (processor);
    int program = 0;
    for (auto _ : state)
    {
        program = 1 - program;
        processor.setCurrentProgram (program);
    }
    state.counters["blocks_meanwhile"] = static_cast<double> (audio.blocks());
}
BENCHMARK (ProgramChangeWithAudioRunning)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);

static void ProgramChangeNoAudioYet (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrasmoriaZorbexAudioProcessor processor;
    prepareTwoPrograms (processor);

    int program = 0;
    for (auto _ : state)
    {
        program = 1 - program;
        processor.setCurrentProgram (program);
    }
    waitUntilSettled (processor);
}
BENCHMARK (ProgramChangeNoAudioYet)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);

static void ProgramChangeBurstNoAudioYet (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrasmoriaZorbexAudioProcessor processor;
    prepareTwoPrograms (processor);

    const auto changes = state.range (0);
    int program = 0;
    for (auto _ : state)
    {
        for (int64_t i = 0; i < changes; ++i)
        {
            program = 1 - program;
            processor.setCurrentProgram (program);
        }
        waitUntilSettled (processor);
    }
}
BENCHMARK (ProgramChangeBurstNoAudioYet)->Arg (1)->Arg (500)->Unit (benchmark::kMillisecond)->UseRealTime();

// BlockTakingASnapshot/1: the CPU time of a block that takes a snapshot
// switch's whole set at its start, with audio running (the two snapshots
// differ in amplifier knobs and channel, the gate, the output filter and
// the cabinet's microphones), against /0, a block with nothing to take.
// The switch itself is made between blocks, outside the timing; what the
// set asks of the workers (a cabinet rebuild, a channel switch) runs on
// them.
static void BlockTakingASnapshot (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrasmoriaZorbexAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    {
        auto& slot = processor.getPresetSlot (0);
        const juce::ScopedLock lock (processor.presetTextLock);
        for (size_t i = 0; i < slot.channels[0].values.size(); ++i)
            slot.channels[1].values[i].store (slot.channels[0].values[i].load());
        const auto set = [&slot] (int index, float value)
        { slot.channels[1].values[static_cast<size_t> (index)].store (value); };
        set (ParameterIndex::ampGain, 0.3f);
        set (ParameterIndex::ampMid, 0.6f);
        set (ParameterIndex::ampChannel, 0.5f);
        set (ParameterIndex::gateThr, 0.3f);
        set (ParameterIndex::outputHighpass, 0.2f);
        set (ParameterIndex::micTypeA, 0.5f);
        set (ParameterIndex::micDistanceB, 0.6f);
    }
    waitUntilSettled (processor);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int64_t position = 0;
    const auto play = [&]
    {
        fillBenchSignal (buffer, position);
        position += blockSize;
        processor.processBlock (buffer, midi);
    };
    play(); // audio runs: each switch is taken by the next block

    const bool switching = state.range (0) != 0;
    int snapshot = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (switching)
        {
            snapshot = 1 - snapshot;
            processor.switchSnapshot (snapshot);
        }
        state.ResumeTiming();
        play();
    }
    waitUntilSettled (processor);
}
BENCHMARK (BlockTakingASnapshot)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
