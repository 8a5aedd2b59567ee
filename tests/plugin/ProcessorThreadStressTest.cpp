#include "ProcessorTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

// Program changes, preset loads, state restores and editor refreshes on
// four threads while a host's audio thread runs blocks under the callback
// lock: the rewrites run one at a time and processing stays suspended for
// as long as any of them is under way (checked on every block), no data
// race (ThreadSanitizer), and audio resumes when the last one ends.
namespace
{
TEST (ProcessorThreadStress, RewritesRunOneAtATimeWithProcessingSuspended)
{
    constexpr double rate = 22050.0;
    constexpr int block = 128;
    auto processor = makeProcessor (2, 2);
    // Program 1 plays another amplifier and channel, so its changes also
    // go through the amplifier worker.
    processor->setCurrentProgram (1);
    setHostValue (*processor, ParameterIndex::ampType, 2.0f);
    setHostValue (*processor, ParameterIndex::ampChannel, 2.0f);
    processor->setCurrentProgram (0);
    prepareSettled (*processor, rate, block);

    std::atomic<bool> stop{ false };
    std::atomic<int> unsuspendedRewrites{ 0 };
    std::atomic<int> nonFinite{ 0 };
    std::atomic<int> blocks{ 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            int position = 0;
            while (!stop.load())
            {
                fillSignal (buffer, position, rate);
                position += block;
                {
                    // As a host's wrapper calls it.
                    const juce::ScopedLock lock (processor->getCallbackLock());
                    if (processor->isRewriting() && !processor->isSuspended())
                        unsuspendedRewrites.fetch_add (1);
                    processor->processBlock (buffer, midi);
                }
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < block; ++i)
                        if (!std::isfinite (buffer.getSample (channel, i)))
                            nonFinite.fetch_add (1);
                blocks.fetch_add (1);
                std::this_thread::yield();
            }
        });

    constexpr int rounds = 6;
    std::vector<std::thread> writers;
    writers.emplace_back (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
                processor->setCurrentProgram (i % 2);
        });
    writers.emplace_back (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                const auto preset = processor->createPatchXml (true);
                processor->loadPatchXml (&preset, true);
            }
        });
    writers.emplace_back (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                juce::MemoryBlock state;
                processor->getStateInformation (state);
                processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            }
        });
    writers.emplace_back (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
                processor->refreshAll();
        });
    for (auto& writer : writers)
        writer.join();

    // Audio resumes: blocks keep being processed afterwards.
    const int blocksAfter = blocks.load();
    while (blocks.load() < blocksAfter + 4)
        std::this_thread::yield();
    stop.store (true);
    audio.join();

    EXPECT_EQ (unsuspendedRewrites.load(), 0);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_FALSE (processor->isRewriting());
    EXPECT_FALSE (processor->isSuspended());
    processor->waitForPendingAmpWork (5000);
}

int activeChannelOf (BrasmoriaZorbexAudioProcessor& processor, int type)
{
    switch (type)
    {
    case 0:
        return processor.getMark1Amp().getActiveChannel();
    case 1:
        return processor.getMark2Amp().getActiveChannel();
    default:
        return processor.getMark3Amp().getActiveChannel();
    }
}

// Program changes before playback while the host's audio starts at a
// moment of its own: its first blocks come before the amplifier worker has
// started a settle, while it settles the amplifier they would run, or while
// it prepares another one. No data race (ThreadSanitizer), every block
// finite, and once the worker is done and a crossfade has had its time, the
// amplifier and channel in use are the last program's.
TEST (ProcessorThreadStress, ProgramChangesBeforePlaybackWhileAudioStarts)
{
    constexpr double rate = 22050.0;
    constexpr int block = 128;
    constexpr int changes = 12;
    auto processor = makeProcessor (2, 2);
    for (int program = 0; program < 3; ++program)
    {
        processor->setCurrentProgram (program);
        setHostValue (*processor, ParameterIndex::ampType, static_cast<float> (program));
        setHostValue (*processor, ParameterIndex::ampChannel, static_cast<float> ((program + 1) % 3));
        setHostValue (*processor, ParameterIndex::ampGain, 0.2f + 0.3f * static_cast<float> (program));
    }
    processor->setCurrentProgram (0);

    for (const int audioDelayMs : { 0, 2, 15 })
    {
        prepareSettled (*processor, rate, block);

        std::atomic<bool> stop{ false };
        std::atomic<int> nonFinite{ 0 };
        std::atomic<int> blocks{ 0 };
        std::thread audio (
            [&]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (audioDelayMs));
                juce::AudioBuffer<float> buffer (2, block);
                juce::MidiBuffer midi;
                int position = 0;
                while (!stop.load())
                {
                    fillSignal (buffer, position, rate);
                    position += block;
                    {
                        const juce::ScopedLock lock (processor->getCallbackLock());
                        processor->processBlock (buffer, midi);
                    }
                    for (int channel = 0; channel < 2; ++channel)
                        for (int i = 0; i < block; ++i)
                            if (!std::isfinite (buffer.getSample (channel, i)))
                                nonFinite.fetch_add (1);
                    blocks.fetch_add (1);
                    std::this_thread::yield();
                }
            });

        for (int i = 0; i < changes; ++i)
        {
            processor->setCurrentProgram ((i * 7 + audioDelayMs) % 3);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        const int last = processor->getCurrentProgram();
        ASSERT_TRUE (processor->waitForPendingAmpWork (20000));
        // Past any crossfade the last change started (2048 samples here).
        const int blocksThen = blocks.load();
        while (blocks.load() < blocksThen + 40)
            std::this_thread::yield();
        stop.store (true);
        audio.join();

        EXPECT_EQ (nonFinite.load(), 0) << audioDelayMs;
        EXPECT_FALSE (processor->isAmpCrossfadeActive()) << audioDelayMs;
        EXPECT_EQ (processor->getActiveAmpType(), last) << audioDelayMs;
        EXPECT_EQ (activeChannelOf (*processor, last), (last + 1) % 3) << audioDelayMs;
    }
}
} // namespace
