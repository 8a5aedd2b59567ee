#include "ProcessorTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// Program changes, preset loads, state restores, editor refreshes and
// snapshot switches on five threads while a host's audio thread runs blocks
// under the callback lock: the rewrites run one at a time and processing
// stays suspended for as long as any of them is under way (checked on every
// block, and at every parameter write of a snapshot switch while it runs),
// no data race (ThreadSanitizer), and audio resumes when the last one ends.
namespace
{
/** Checks every parameter write made on one thread (the snapshot
    switcher's) as it happens: inside a rewrite, processing suspended, the
    modules only storing values. */
struct SwitchWriteWatch : juce::AudioProcessorParameter::Listener
{
    explicit SwitchWriteWatch (BrasmoriaZorbexAudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~SwitchWriteWatch() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    void parameterValueChanged (int, float) override
    {
        if (std::this_thread::get_id() != switcher.load())
            return;
        writes.fetch_add (1);
        if (!processor.isRewriting() || !processor.isSuspended() || processor.areParametersApplied())
            outsideTheRules.fetch_add (1);
    }
    void parameterGestureChanged (int, bool) override {}

    BrasmoriaZorbexAudioProcessor& processor;
    std::atomic<std::thread::id> switcher{};
    std::atomic<int> writes{ 0 };
    std::atomic<int> outsideTheRules{ 0 };
};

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

    SwitchWriteWatch watch (*processor);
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
    writers.emplace_back (
        [&]
        {
            watch.switcher.store (std::this_thread::get_id());
            for (int i = 0; i < rounds; ++i)
                processor->switchSnapshot ((i + 1) % 2);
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
    EXPECT_GT (watch.writes.load(), 0);
    EXPECT_EQ (watch.outsideTheRules.load(), 0);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_FALSE (processor->isRewriting());
    EXPECT_FALSE (processor->isSuspended());
    processor->waitForPendingAmpWork (5000);
}
} // namespace
