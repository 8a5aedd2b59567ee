#include "ProcessorTesting.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <thread>

// A guitarist compares snapshots A and B and steps between two programs
// while the host's audio thread runs at real pace (one block per block
// period, under the callback lock as a host's wrapper calls it) and the
// switches come from another thread, hundreds in a row, some back to back.
// No block is silent, and no block plays part of one set and part of the
// other: the two sets differ in values of four modules and of the
// processor itself, and after every block what the audio thread holds of
// them is all of one set. Nothing the audio thread does allocates, and once
// the switches stop the last one chosen plays.
namespace
{
constexpr double rate = 48000.0;
constexpr double toneHz = 220.0;
constexpr int switches = 300;

struct Difference
{
    int index;
    float first, second;
};

// Gentle or inaudible differences (the gate, the output filter and the
// amplifier are off), so every block is heard whatever it plays.
constexpr Difference differences[] = {
    { ParameterIndex::gateThr, 0.05f, 0.1f },      { ParameterIndex::outputHighpass, 0.1f, 0.2f },
    { ParameterIndex::ampGain, 0.3f, 0.6f },       { ParameterIndex::micMixAB, 0.4f, 0.6f },
    { ParameterIndex::outputVolume, 0.5f, 0.45f },
};

/** What the audio thread holds of the differing values, read on it
    between two blocks: the modules' stored values and the output volume
    the block headed for. */
using Readout = std::array<float, 7>;

Readout readOut (BrasmoriaZorbexAudioProcessor& p)
{
    return { p.getNoiseGate().getParameter (2), p.getOutputFilter().getParameter (1), p.getMark1Amp().getParameter (2),
             p.getMark2Amp().getParameter (2),  p.getMark3Amp().getParameter (2),     p.getCabinet().getParameter (20),
             p.getOutputVolumeTarget() };
}

/** Program 0 holds the first set in snapshot A and the second in B,
    program 1 the other way round; everything else as the processor has it. */
void storePrograms (BrasmoriaZorbexAudioProcessor& p)
{
    const juce::ScopedLock lock (p.presetTextLock);
    auto& source = p.getPresetSlot (0).channels[0];
    for (int program = 0; program < 2; ++program)
        for (int snapshot = 0; snapshot < 2; ++snapshot)
        {
            auto& target = p.getPresetSlot (program).channels[snapshot];
            if (&target != &source)
            {
                for (size_t i = 0; i < source.values.size(); ++i)
                    target.values[i].store (source.values[i].load());
                target.texts = source.texts;
            }
            const bool second = (program + snapshot) % 2 == 1;
            for (const auto& d : differences)
                target.values[static_cast<size_t> (d.index)].store (second ? d.second : d.first);
        }
}

struct Counts
{
    int blocks = 0, silent = 0, halfApplied = 0, changes = 0;
    size_t allocations = 0;
};

void runAtRealPace (int block, Counts& counts, bool& endsOnLastChoice)
{
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::ampOn, 0.0f);
    setHostValue (*processor, ParameterIndex::gateOn, 0.0f);
    setHostValue (*processor, ParameterIndex::outputFilterOn, 0.0f);
    setHostValue (*processor, ParameterIndex::inputVolume, 0.5f);
    storePrograms (*processor);
    processor->setCurrentProgram (0);
    prepareSettled (*processor, rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int64_t position = 0;
    const auto play = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i,
                                  static_cast<float> (0.3 * std::sin (6.283185307179586 * toneHz *
                                                                      static_cast<double> (position + i) / rate)));
        position += block;
        processor->processBlock (buffer, midi);
    };

    // What each set reads out once taken (the snapshot switch between them
    // is made between blocks here).
    play();
    const Readout first = readOut (*processor);
    processor->switchSnapshot (1);
    play();
    const Readout second = readOut (*processor);
    processor->switchSnapshot (0);
    play();
    ASSERT_EQ (readOut (*processor), first);
    ASSERT_NE (first, second);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocksPlayed{ 0 };
    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::rep> nextBlockAt{ Clock::now().time_since_epoch().count() };
    std::thread audio (
        [&]
        {
            const auto period = std::chrono::duration<double> (block / rate);
            auto next = std::chrono::steady_clock::now();
            Readout last = first;
            while (!stop.load())
            {
                Readout now{};
                {
                    const juce::ScopedLock lock (processor->getCallbackLock());
                    AllocationGuard guard;
                    play();
                    now = readOut (*processor);
                    counts.allocations += guard.count();
                }
                float peak = 0.0f;
                for (int c = 0; c < 2; ++c)
                    peak = std::max (peak, buffer.getMagnitude (c, 0, block));
                ++counts.blocks;
                if (peak < 1.0e-6f)
                    ++counts.silent;
                if (now != first && now != second)
                    ++counts.halfApplied;
                else if (now != last)
                    ++counts.changes;
                last = now;
                blocksPlayed.fetch_add (1);

                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                const auto clock = std::chrono::steady_clock::now();
                if (next < clock)
                    next = clock; // behind (a slow build): the next block at once
                nextBlockAt.store (next.time_since_epoch().count());
                std::this_thread::sleep_until (next);
            }
        });

    // The window's thread: A/B switches and program changes, each after up
    // to two block periods, one in four straight after the one before, and
    // one in three timed to start just before a block does.
    std::minstd_rand random (static_cast<std::minstd_rand::result_type> (block));
    int program = 0;
    int snapshotOf[2] = { 0, 0 };
    const auto pause = std::chrono::microseconds (static_cast<int> (2.0e6 * block / rate));
    for (int i = 0; i < switches; ++i)
    {
        if (random() % 3 == 0)
        {
            program = 1 - program;
            processor->setCurrentProgram (program);
        }
        else
        {
            snapshotOf[program] = 1 - snapshotOf[program];
            processor->switchSnapshot (snapshotOf[program]);
        }
        const auto kind = random() % 12;
        if (kind < 4)
        {
            const auto blockStart = Clock::time_point (Clock::duration (nextBlockAt.load()));
            std::this_thread::sleep_until (blockStart - std::chrono::microseconds (random() % 300));
        }
        else if (kind < 9)
        {
            std::this_thread::sleep_for (pause * static_cast<int> (random() % 1000) / 1000);
        }
    }
    const bool lastIsSecond = (program + snapshotOf[program]) % 2 == 1;

    // A few more blocks take the last set.
    const int until = blocksPlayed.load() + 8;
    while (blocksPlayed.load() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    stop.store (true);
    audio.join();
    endsOnLastChoice = readOut (*processor) == (lastIsSecond ? second : first);
}

TEST (SwitchAtRealPace, NoBlockIsSilentOrHalfApplied)
{
    for (const int block : { 64, 256 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (block));
        Counts counts;
        bool endsOnLastChoice = false;
        runAtRealPace (block, counts, endsOnLastChoice);
        if (HasFatalFailure())
            return;
        std::cout << "[ counts   ] blocks of " << block << ": " << switches << " switches, " << counts.blocks
                  << " blocks, " << counts.changes << " sets taken, " << counts.silent << " silent, "
                  << counts.halfApplied << " half-applied\n";
        EXPECT_EQ (counts.silent, 0);
        EXPECT_EQ (counts.halfApplied, 0);
        EXPECT_EQ (counts.allocations, 0u);
        // The switches were heard, and the last one chosen plays.
        EXPECT_GT (counts.changes, switches / 20);
        EXPECT_TRUE (endsOnLastChoice);
    }
}
} // namespace
