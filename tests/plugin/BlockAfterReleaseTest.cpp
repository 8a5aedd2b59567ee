// A host that deactivates the plug-in (releaseResources) and then calls it
// again without activating it first (a host that restarts processing, or
// exports, without preparing anew) gets the sound a prepareToPlay in
// between gives, at once: a program chosen meanwhile plays its own
// amplifier from the first sample, not crossfaded in from the one that
// played before the deactivation, and an export's first block never waits
// for a program change written on another thread (which, before playback,
// waits for the block in turn).

#include "ProcessorTesting.h"
#include "support/AllocationGuard.h"
#include "support/Stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Processor = BrasmoriaZorbexAudioProcessor;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
/** Real-time blocks before the deactivation: the amplifier and the cabinet
    have a past to forget. */
constexpr int blocksBefore = 20;
/** Blocks compared after it: 0.25 s, past the amplifier type crossfade
    (2048 samples at 48 kHz) and the bypass and volume ramps. */
constexpr int blocksAfter = static_cast<int> (0.25 * rate) / blockSize;
/** The start a crossfade from the old amplifier would fill: 50 ms. */
constexpr size_t startSamples = static_cast<size_t> (0.05 * rate);
/** A call that waits for the other thread until a timeout takes 10 s. */
constexpr double boundSeconds = 2.0;

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Program 0 plays amplifier A, program 1 amplifier C on another channel
    and gain: a change between them hands another amplifier type over. */
std::unique_ptr<Processor> twoAmplifierProcessor()
{
    auto processor = makeProcessor (2, 2);
    processor->setCurrentProgram (1);
    setHostValue (*processor, ParameterIndex::ampType, 2.0f);
    setHostValue (*processor, ParameterIndex::ampChannel, 1.0f);
    setHostValue (*processor, ParameterIndex::ampGain, 0.8f);
    processor->setCurrentProgram (0);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    return processor;
}

void waitForTheWorkers (Processor& processor)
{
    ASSERT_TRUE (processor.waitForPendingAmpWork (20000));
    ASSERT_TRUE (processor.getCabinet().waitForPendingWork (20000));
    ASSERT_TRUE (processor.getIRLoader().waitForPendingWork (20000));
    runAmpTimers (processor);
}

/** When the program change comes, against the first block after the
    deactivation. */
enum class ChangeAt
{
    before,  ///< made and returned before the block
    inFlight ///< still being written when the block comes
};

struct Case
{
    const char* name;
    bool offline; ///< the host says it renders from the block after the deactivation
    ChangeAt change;
};

const Case cases[] = {
    { "an export, the program changed while it starts", true, ChangeAt::inFlight },
    { "an export, the program changed before it", true, ChangeAt::before },
    { "real time, the program changed while it starts", false, ChangeAt::inFlight },
    { "real time, the program changed before it", false, ChangeAt::before },
};

struct Heard
{
    std::vector<float> samples; ///< both outputs, block after block
    double blockSeconds = 0.0;  ///< the first block after the deactivation
    double changeSeconds = 0.0; ///< the program change
};

/** Plays, deactivates, optionally prepares again, changes to program 1 on
    another thread and plays on, as a host whose wrapper holds the callback
    lock around each block and says at each whether it renders (as the
    framework's VST3 client does). In real time the workers are done before
    each block that follows the change, so what plays does not depend on
    their timing; an export waits for them itself. */
Heard playAfterDeactivation (const Case& c, bool preparedAgain)
{
    Heard heard;
    auto processor = twoAmplifierProcessor();
    prepareSettled (*processor, rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    bool offline = false;
    const auto block = [&] (bool keep, Stop* letTheRewriteOn = nullptr)
    {
        fillSignal (buffer, position, rate);
        position += blockSize;
        {
            const juce::ScopedLock lock (processor->getCallbackLock());
            processor->setNonRealtime (offline);
            if (letTheRewriteOn != nullptr)
                letTheRewriteOn->release();
            const auto start = std::chrono::steady_clock::now();
            if (offline)
            {
                processor->processBlock (buffer, midi);
            }
            else
            {
                AllocationGuard guard;
                processor->processBlock (buffer, midi);
                EXPECT_EQ (guard.count(), 0u) << c.name << ": a real-time block allocated";
            }
            if (keep && heard.samples.empty())
                heard.blockSeconds = secondsSince (start);
        }
        if (keep)
            for (int channel = 0; channel < 2; ++channel)
                heard.samples.insert (heard.samples.end(), buffer.getReadPointer (channel),
                                      buffer.getReadPointer (channel) + blockSize);
    };

    for (int b = 0; b < blocksBefore; ++b)
        block (false);
    processor->releaseResources();
    if (preparedAgain)
        prepareSettled (*processor, rate, blockSize);
    offline = c.offline;

    // The window's program change: held inside its rewrite (every module
    // written, the scope still open) until the host's block has begun.
    Stop stop;
    std::atomic<std::thread::id> writer{};
    if (c.change == ChangeAt::inFlight)
        processor->setRewriteObserverForTesting (
            [&]
            {
                if (std::this_thread::get_id() == writer.load())
                    stop.reached();
            });
    std::thread window (
        [&]
        {
            writer = std::this_thread::get_id();
            const auto start = std::chrono::steady_clock::now();
            processor->setCurrentProgram (1);
            heard.changeSeconds = secondsSince (start);
        });
    if (c.change == ChangeAt::inFlight)
    {
        EXPECT_TRUE (stop.waitUntilReached()) << c.name;
        block (true, &stop);
        window.join();
        processor->setRewriteObserverForTesting ({});
    }
    else
    {
        window.join();
    }

    for (int b = heard.samples.empty() ? 0 : 1; b < blocksAfter; ++b)
    {
        if (!offline)
            waitForTheWorkers (*processor);
        block (true);
    }
    processor->setNonRealtime (false);
    return heard;
}

/** The first sample at which two recordings differ to the bit; their size
    when they don't. */
size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return i;
    return a.size();
}

/** The largest difference against the reference's peak, in dB. */
double largestDifferenceDb (const std::vector<float>& heard, const std::vector<float>& reference)
{
    float difference = 0.0f, peak = 0.0f;
    for (size_t i = 0; i < std::min (heard.size(), reference.size()); ++i)
    {
        difference = std::max (difference, std::abs (heard[i] - reference[i]));
        peak = std::max (peak, std::abs (reference[i]));
    }
    return 20.0 * std::log10 (static_cast<double> (difference) / static_cast<double> (peak));
}

float peakOf (const std::vector<float>& samples, size_t to)
{
    float peak = 0.0f;
    for (size_t i = 0; i < std::min (to, samples.size()); ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}
} // namespace

// The first block after a deactivation with no preparation, with a program
// change to another amplifier written on another thread just before it or
// while it starts, exported or in real time: the block and the program
// change each return at once (neither waits for the other until a
// timeout), and what plays is what a prepareToPlay in between gives, from
// the first sample (no crossfade from the amplifier that played before).
TEST (BlockAfterRelease, PlaysAsAfterAPrepareAndWaitsForNoRewrite)
{
    for (const auto& c : cases)
    {
        const auto heard = playAfterDeactivation (c, false);
        const auto expected = playAfterDeactivation (c, true);

        EXPECT_LT (heard.blockSeconds, boundSeconds) << c.name << ": the first block";
        EXPECT_LT (heard.changeSeconds, boundSeconds) << c.name << ": the program change";
        ASSERT_EQ (heard.samples.size(), expected.samples.size()) << c.name;

        // Each block holds both outputs one after the other: the first 50 ms
        // are the first blocks.
        const size_t start = 2 * ((startSamples + blockSize - 1) / blockSize) * blockSize;
        EXPECT_GT (peakOf (heard.samples, start), 0.01f) << c.name << ": nothing heard in the first 50 ms";
        const size_t differs = firstDifference (heard.samples, expected.samples);
        EXPECT_EQ (differs, heard.samples.size())
            << c.name << ": differs from a prepared start from block " << differs / (2 * blockSize)
            << (differs < start ? " (within the first 50 ms)" : "") << ", by up to "
            << largestDifferenceDb (heard.samples, expected.samples) << " dB of the peak";
    }
}
