#include "ProcessorTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

// A host thread steps through the three amplifier types (and now and then
// the channel) while the audio thread runs blocks and the message thread
// the amplifiers' timer work, so choices land while a type crossfade runs,
// while a third type waits for its end, and while the worker prepares the
// next one. The audio thread checks after every block that no type's
// weight moved faster than the crossfade's pace and that the weights add
// up to one; the worker's preparations and the audio thread share no data
// race (ThreadSanitizer). Afterwards the chosen type plays alone what the
// parameters ask for.
TEST (AmpTypeThreadStress, TypesSteppedThroughWhileAudioRuns)
{
    constexpr double rate = 22050.0;
    constexpr int block = 64;
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    prepareSettled (*processor, rate, block);
    const float pace = 1.0f / static_cast<float> (processor->getRampLength());

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    std::atomic<int> outOfPace{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            const auto& fade = processor->getAmpTypeCrossfade();
            float before[3] = { fade.weightOf (0), fade.weightOf (1), fade.weightOf (2) };
            for (int b = 0; !stop.load(); ++b)
            {
                fillSignal (buffer, b * block, rate);
                processor->processBlock (buffer, midi);
                float sum = 0.0f;
                for (int type = 0; type < 3; ++type)
                {
                    const float now = fade.weightOf (type);
                    if (std::abs (now - before[type]) > static_cast<float> (block) * pace + 1.0e-6f)
                        outOfPace.fetch_add (1);
                    before[type] = now;
                    sum += now;
                }
                if (std::abs (sum - 1.0f) > 1.0e-6f)
                    outOfPace.fetch_add (1);
                blocks.fetch_add (1);
            }
        });
    std::thread timers (
        [&]
        {
            while (!stop.load())
            {
                runAmpTimers (*processor);
                std::this_thread::yield();
            }
        });

    std::minstd_rand random (5);
    for (int choice = 0; choice < 40; ++choice)
    {
        setHostValue (*processor, ParameterIndex::ampType, static_cast<float> (random() % 3));
        if (choice % 8 == 7)
            setHostValue (*processor, ParameterIndex::ampChannel, static_cast<float> (random() % 3));
        // Let a few blocks pass now and then, so choices land at every stage
        // of a crossfade.
        const int wait = blocks.load() + static_cast<int> (random() % 24);
        while (blocks.load() < wait)
            std::this_thread::yield();
    }
    ASSERT_TRUE (processor->waitForPendingAmpWork (20000));
    stop.store (true);
    audio.join();
    timers.join();
    EXPECT_EQ (outOfPace.load(), 0);

    playWithTimer (*processor, rate, block, 400);
    const int chosen =
        static_cast<juce::AudioParameterChoice*> (processor->getHostParameter (ParameterIndex::ampType))->getIndex();
    EXPECT_EQ (processor->getActiveAmpType(), chosen);
    EXPECT_FALSE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (ampInUseRunning (*processor), ampAskedFor (*processor));
}
