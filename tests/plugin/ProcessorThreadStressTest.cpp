#include "ProcessorTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

// Program changes, preset loads, state restores, editor refreshes and
// snapshot switches on five threads while a host's audio thread runs blocks
// under the callback lock and two automation threads change values: the
// rewrites run one at a time, processing is never suspended for them (audio
// plays on; checked on every block), the modules keep the values they play
// with at every parameter write of a snapshot switch while it runs, no data
// race (ThreadSanitizer), and audio goes on after the last one ends.
// Once the amplifier worker, the fades and the amplifiers' timer work are
// done, the amplifier in use runs the channel, on state and oversampling
// the parameters say, and the other modules are on or off as theirs say.
namespace
{
/** Checks every parameter write made on one thread (the snapshot
    switcher's) as it happens: inside a rewrite that holds the values the
    audio thread plays with, the modules not given them yet. */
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
        if (!processor.isRewriting() || !processor.isRewriteHeld() || processor.areParametersApplied())
            outsideTheRules.fetch_add (1);
    }
    void parameterGestureChanged (int, bool) override {}

    BrasmoriaZorbexAudioProcessor& processor;
    std::atomic<std::thread::id> switcher{};
    std::atomic<int> writes{ 0 };
    std::atomic<int> outsideTheRules{ 0 };
};

TEST (ProcessorThreadStress, RewritesRunOneAtATimeWhileAudioPlaysOn)
{
    // Also with a host that renders faster than real time now and then: its
    // offline blocks wait for the workers, and the first after real-time ones
    // starts afresh, while the rewrites and automation go on.
    for (const bool rendersNowAndThen : { false, true })
    {
        SCOPED_TRACE (rendersNowAndThen ? "a host that renders now and then" : "real time");
        constexpr double rate = 22050.0;
        constexpr int block = 128;
        auto processor = makeProcessor (2, 2);
        // Program 1 plays another amplifier, channel and oversampling, bypassed,
        // so its changes also go through the amplifier worker and the fades.
        processor->setCurrentProgram (1);
        setHostValue (*processor, ParameterIndex::ampType, 2.0f);
        setHostValue (*processor, ParameterIndex::ampChannel, 2.0f);
        setHostValue (*processor, ParameterIndex::oversampling, 1.0f);
        setHostValue (*processor, ParameterIndex::ampOn, 0.0f);
        processor->setCurrentProgram (0);
        prepareSettled (*processor, rate, block);

        SwitchWriteWatch watch (*processor);
        std::atomic<bool> stop{ false };
        std::atomic<int> suspendedBlocks{ 0 };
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
                        // A host that renders now and then says so at the block,
                        // as the VST3 client does.
                        if (rendersNowAndThen)
                            processor->setNonRealtime ((position / block / 64) % 4 == 3);
                        if (processor->isSuspended())
                            suspendedBlocks.fetch_add (1);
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

        // Audio runs before the first rewrite: every one is made while playing.
        while (blocks.load() < 2)
            std::this_thread::yield();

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

        // Two hosts' automation threads meanwhile: the amplifier's type,
        // channel, on state, oversampling and a knob, and values of the other
        // modules, arriving before, during and after each rewrite. They stop
        // while the last rewriter still runs, so their last values may arrive
        // during a rewrite.
        std::atomic<int> rewritersDone{ 0 };
        std::vector<std::thread> automation;
        for (int seed = 1; seed <= 2; ++seed)
            automation.emplace_back (
                [&, seed]
                {
                    constexpr int indices[] = { ParameterIndex::ampType,       ParameterIndex::ampChannel,
                                                ParameterIndex::ampOn,         ParameterIndex::oversampling,
                                                ParameterIndex::ampGain,       ParameterIndex::limiterOn,
                                                ParameterIndex::gateOn,        ParameterIndex::gateAtt,
                                                ParameterIndex::outputFilterOn };
                    std::minstd_rand random (static_cast<std::minstd_rand::result_type> (seed));
                    while (rewritersDone.load() < static_cast<int> (writers.size()) - 1)
                    {
                        const int index = indices[random() % std::size (indices)];
                        auto* parameter = processor->getHostParameter (index);
                        const int steps = parameter->getNumSteps();
                        const float value = steps > 1 && steps < 100
                                                ? static_cast<float> (random() % static_cast<unsigned> (steps)) /
                                                      static_cast<float> (steps - 1)
                                                : static_cast<float> (random() % 1000) / 999.0f;
                        parameter->setValueNotifyingHost (value);
                        std::this_thread::yield();
                    }
                });
        for (auto& writer : writers)
        {
            writer.join();
            rewritersDone.fetch_add (1);
        }
        for (auto& host : automation)
            host.join();

        // Audio resumes: blocks keep being processed afterwards.
        const int blocksAfter = blocks.load();
        while (blocks.load() < blocksAfter + 4)
            std::this_thread::yield();
        stop.store (true);
        audio.join();

        EXPECT_EQ (suspendedBlocks.load(), 0);
        EXPECT_GT (watch.writes.load(), 0);
        EXPECT_EQ (watch.outsideTheRules.load(), 0);
        EXPECT_EQ (nonFinite.load(), 0);
        EXPECT_FALSE (processor->isRewriting());
        EXPECT_FALSE (processor->isRewriteHeld());
        EXPECT_FALSE (processor->isSuspended());

        // The audio thread took the last set; the work it asked for, then the
        // fades.
        ASSERT_TRUE (processor->waitForPendingAmpWork (20000));
        playWithTimer (*processor, rate, block, 200);
        EXPECT_FALSE (processor->isAmpCrossfadeActive());
        EXPECT_EQ (processor->getActiveAmpType(),
                   static_cast<juce::AudioParameterChoice*> (processor->getHostParameter (ParameterIndex::ampType))
                       ->getIndex());
        EXPECT_EQ (ampInUseRunning (*processor), ampAskedFor (*processor));
        EXPECT_EQ (processor->getLimiter().getFrame().isOnNow(), processor->limiterOnParameter->get());
        EXPECT_EQ (processor->getNoiseGate().getFrame().isOnNow(), processor->gateOnParameter->get());
        EXPECT_EQ (processor->getOutputFilter().getFrame().isOnNow(), processor->outputFilterOnParameter->get());
    }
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
// finite, and once the worker is done and the fades have had their time,
// the amplifier in use is the last program's and runs its channel, on
// state and oversampling.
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
        setHostValue (*processor, ParameterIndex::oversampling, static_cast<float> (program));
        setHostValue (*processor, ParameterIndex::ampOn, program == 1 ? 0.0f : 1.0f);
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
        playWithTimer (*processor, rate, block, 200);

        EXPECT_EQ (nonFinite.load(), 0) << audioDelayMs;
        EXPECT_FALSE (processor->isAmpCrossfadeActive()) << audioDelayMs;
        EXPECT_EQ (processor->getActiveAmpType(), last) << audioDelayMs;
        EXPECT_EQ (activeChannelOf (*processor, last), (last + 1) % 3) << audioDelayMs;
        EXPECT_EQ (ampInUseRunning (*processor), ampAskedFor (*processor)) << audioDelayMs;
    }
}
/** Holds an amplifier's preparation from a thread of its own: a settle of
    that amplifier, stopped where it starts until the hold ends. Whoever
    prepares the amplifier meanwhile (the amplifier worker) waits for it. */
template <typename Amp> class PreparationHold
{
public:
    explicit PreparationHold (Amp& a) : amp (a)
    {
        amp.setSettleObserverForTesting (
            [this]
            {
                if (std::this_thread::get_id() != holderId.load())
                    return;
                std::unique_lock<std::mutex> lock (mutex);
                held = true;
                changed.notify_all();
                changed.wait (lock, [this] { return released; });
            });
        holder = std::thread (
            [this]
            {
                holderId.store (std::this_thread::get_id());
                amp.applyParametersImmediately();
            });
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return held; });
    }
    ~PreparationHold()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            released = true;
            changed.notify_all();
        }
        holder.join();
        amp.setSettleObserverForTesting ({});
    }

private:
    Amp& amp;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    std::atomic<std::thread::id> holderId{};
    std::thread holder;
};

ModuleModel& amplifierOf (BrasmoriaZorbexAudioProcessor& processor, int type)
{
    switch (type)
    {
    case 0:
        return processor.getMark1Amp();
    case 1:
        return processor.getMark2Amp();
    default:
        return processor.getMark3Amp();
    }
}

/** The host parameter behind an amplifier parameter (by the amplifier's
    own index). */
int hostIndexOfAmpParameter (int moduleIndex)
{
    if (moduleIndex == 0)
        return ParameterIndex::ampOn;
    if (moduleIndex == 1)
        return ParameterIndex::ampChannel;
    if (moduleIndex <= 10)
        return ParameterIndex::ampGain + moduleIndex - 2;
    return ParameterIndex::oversampling;
}

enum class LateChange
{
    automation, ///< the host writes the knobs
    nextProgram ///< a burst's next program, on the other amplifier
};

// Before playback a program change leaves the amplifier to the worker,
// which settles the chosen one with the values it reads as it starts.
// Values that arrive meanwhile (automation, or the next program of a burst
// that ends on the other amplifier) are stored into all three amplifiers
// at once; the settle must not put the older ones back, or choosing that
// amplifier later plays values the knobs do not show. Each round keeps the
// worker between its read and its preparation (the amplifier's preparation
// held by another thread) while the new values arrive, on both amplifier
// types in turn; afterwards every amplifier holds what the host parameters
// say, and once audio has played the amplifier in use runs it. No data race
// (ThreadSanitizer).
TEST (ProcessorThreadStress, ValuesArrivingDuringASettleBeforePlaybackWinInEveryAmplifier)
{
    constexpr double rate = 22050.0;
    constexpr int block = 128;
    auto processor = makeProcessor (2, 2);
    for (int program = 0; program < 2; ++program)
    {
        processor->setCurrentProgram (program);
        setHostValue (*processor, ParameterIndex::ampType, static_cast<float> (program));
        setHostValue (*processor, ParameterIndex::ampChannel, static_cast<float> (program + 1));
        for (int index = ParameterIndex::ampGain; index <= ParameterIndex::ampSag; ++index)
            setHostValue (*processor, index,
                          0.2f + 0.3f * static_cast<float> (program) +
                              0.01f * static_cast<float> (index - ParameterIndex::ampGain));
    }
    processor->setCurrentProgram (0);
    prepareSettled (*processor, rate, block);

    struct Round
    {
        int type;
        LateChange change;
    };
    constexpr Round rounds[] = { { 1, LateChange::automation },
                                 { 0, LateChange::automation },
                                 { 1, LateChange::nextProgram },
                                 { 0, LateChange::nextProgram } };
    float knob = 0.05f;
    for (const auto& round : rounds)
    {
        const auto during = [&] (auto& amp)
        {
            const PreparationHold<std::remove_reference_t<decltype (amp)>> hold (amp);
            processor->setCurrentProgram (round.type);
            // The worker wakes at once, reads the values and waits for the
            // held preparation; the pause lets it get there first.
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            if (round.change == LateChange::automation)
                for (int index = ParameterIndex::ampGain; index <= ParameterIndex::ampSag; ++index)
                    setHostValue (*processor, index, knob += 0.01f);
            else
                processor->setCurrentProgram (1 - round.type);
        };
        if (round.type == 0)
            during (processor->getMark1Amp());
        else
            during (processor->getMark2Amp());
        ASSERT_TRUE (processor->waitForPendingAmpWork (20000));

        for (int type = 0; type < 3; ++type)
            for (int moduleIndex = 0; moduleIndex < 12; ++moduleIndex)
                EXPECT_EQ (amplifierOf (*processor, type).getParameter (moduleIndex),
                           processor->getHostParameter (hostIndexOfAmpParameter (moduleIndex))->getValue())
                    << "amplifier " << type << ", parameter " << moduleIndex << ", settling " << round.type
                    << (round.change == LateChange::automation ? " with automation" : " in a burst");
    }

    playWithTimer (*processor, rate, block, 200);
    EXPECT_FALSE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (ampInUseRunning (*processor), ampAskedFor (*processor));
}

// A guitarist flicks the amplifier type back and forth while a host's
// automation sweeps the amplifier's knobs and oversampling on another
// thread, the audio thread runs blocks and the message thread the
// amplifiers' timer work: the type choices and the record of what each
// amplifier took (which an amplifier chosen again compares with), the
// stores left to the worker and the fades share no data race
// (ThreadSanitizer). Afterwards every amplifier holds what the parameters
// say, and once the fades are done the chosen one plays it.
TEST (ProcessorThreadStress, TypeFlickedBackAndForthWhileAutomationSweeps)
{
    constexpr double rate = 22050.0;
    constexpr int block = 128;
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    prepareSettled (*processor, rate, block);

    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            for (int b = 0; !stop.load(); ++b)
            {
                fillSignal (buffer, b * block, rate);
                processor->processBlock (buffer, midi);
            }
        });
    std::thread timers (
        [&]
        {
            while (!stop.load())
            {
                processor->getMark1Amp().finishPendingWork();
                processor->getMark2Amp().finishPendingWork();
                processor->getMark3Amp().finishPendingWork();
                std::this_thread::yield();
            }
        });
    std::thread automation (
        [&]
        {
            for (int i = 0; i < 400; ++i)
            {
                setHostValue (*processor, ParameterIndex::ampGain, 0.2f + 0.001f * static_cast<float> (i));
                if (i % 50 == 0)
                    setHostValue (*processor, ParameterIndex::oversampling, static_cast<float> ((i / 50) % 2));
            }
        });
    for (int flick = 0; flick < 60; ++flick)
    {
        setHostValue (*processor, ParameterIndex::ampType, static_cast<float> (flick % 2));
        std::this_thread::yield();
    }
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    automation.join();
    ASSERT_TRUE (processor->waitForPendingAmpWork (20000));
    stop.store (true);
    audio.join();
    timers.join();
    ASSERT_TRUE (processor->waitForPendingAmpWork (20000));

    for (int type = 0; type < 3; ++type)
        for (int moduleIndex = 0; moduleIndex < 12; ++moduleIndex)
            EXPECT_EQ (amplifierOf (*processor, type).getParameter (moduleIndex),
                       processor->getHostParameter (hostIndexOfAmpParameter (moduleIndex))->getValue())
                << "amplifier " << type << ", parameter " << moduleIndex;
    playWithTimer (*processor, rate, block, 300);
    EXPECT_EQ (processor->getActiveAmpType(), 0);
    EXPECT_FALSE (processor->isAmpCrossfadeActive());
    EXPECT_EQ (ampInUseRunning (*processor), ampAskedFor (*processor));
}
} // namespace

// A host that deactivates and activates the plug-in again and again
// (releaseResources, prepareToPlay, a few blocks under the callback lock,
// at two rates) while the window changes programs and snapshots and loads
// presets, and two automation threads set switches, choices and knobs to
// any value, between their steps too. No data race (ThreadSanitizer), no
// rewrite or block left waiting, and once everything has stopped and the
// last activation has played, every module holds what the host shows.
TEST (ProcessorThreadStress, DeactivationsWhileProgramsAndAutomationChange)
{
    auto processor = makeProcessor (2, 2);
    prepareSettled (*processor, 44100.0, 128);

    std::atomic<bool> stop{ false };
    std::atomic<int> activations{ 0 };
    std::atomic<int> nonFinite{ 0 };
    std::thread host (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            int position = 0;
            for (int round = 0; !stop.load() || round < 4; ++round)
            {
                for (int b = 0; b < 1 + round % 3; ++b)
                {
                    fillSignal (buffer, position, 44100.0);
                    position += 128;
                    const juce::ScopedLock lock (processor->getCallbackLock());
                    processor->processBlock (buffer, midi);
                    for (int channel = 0; channel < 2; ++channel)
                        for (int i = 0; i < 128; ++i)
                            if (!std::isfinite (buffer.getSample (channel, i)))
                                nonFinite.fetch_add (1);
                }
                // Deactivated for a moment, or re-prepared straight away (a
                // buffer-size change).
                if (round % 2 == 0)
                {
                    processor->releaseResources();
                    std::this_thread::yield();
                }
                processor->prepareToPlay (round % 4 < 2 ? 44100.0 : 48000.0, 128);
                activations.fetch_add (1);
            }
        });

    constexpr int rounds = 8;
    std::vector<std::thread> writers;
    writers.emplace_back (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
                processor->setCurrentProgram (i % 3);
        });
    writers.emplace_back (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
                processor->switchSnapshot ((i + 1) % 2);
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
    std::atomic<int> writersDone{ 0 };
    std::vector<std::thread> automation;
    for (int seed = 1; seed <= 2; ++seed)
        automation.emplace_back (
            [&, seed]
            {
                constexpr int indices[] = { ParameterIndex::ampChannel, ParameterIndex::ampOn,
                                            ParameterIndex::ampGain,    ParameterIndex::ampHigh,
                                            ParameterIndex::gateOn,     ParameterIndex::limiterOn,
                                            ParameterIndex::cabOnB,     ParameterIndex::micPhaseOnA,
                                            ParameterIndex::cabTypeA,   ParameterIndex::outputFilterOn };
                std::minstd_rand random (static_cast<std::minstd_rand::result_type> (seed));
                // Also after the last rewrite, so the values that stay are
                // the automation's, switches between their steps among them.
                for (int after = 0; after < 40; after += writersDone.load() < static_cast<int> (writers.size()) ? 0 : 1)
                {
                    auto* parameter = processor->getHostParameter (indices[random() % std::size (indices)]);
                    parameter->setValueNotifyingHost (static_cast<float> (random() % 1001) / 1000.0f);
                    std::this_thread::yield();
                }
            });
    for (auto& writer : writers)
    {
        writer.join();
        writersDone.fetch_add (1);
    }
    for (auto& thread : automation)
        thread.join();
    const int activationsBefore = activations.load();
    while (activations.load() < activationsBefore + 2)
        std::this_thread::yield();
    stop.store (true);
    host.join();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_FALSE (processor->isRewriting());
    EXPECT_FALSE (processor->isSuspended());

    ASSERT_TRUE (processor->waitForPendingAmpWork (20000));
    ASSERT_TRUE (processor->getCabinet().waitForPendingWork (20000));
    playWithTimer (*processor, 48000.0, 128, 200);
    EXPECT_FALSE (processor->isRewriteHeld());
    EXPECT_EQ (ampInUseRunning (*processor), ampAskedFor (*processor));
    for (int index = 0; index < numHostParameters; ++index)
    {
        if (const auto held = moduleHolds (*processor, index))
        {
            EXPECT_EQ (*held, shownToModule (*processor, index)) << processor->getParameterInfoName (index);
        }
    }
}
