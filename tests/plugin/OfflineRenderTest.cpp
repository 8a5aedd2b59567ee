#include "ProcessorTesting.h"
#include "dsp/BackgroundWorker.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace juce
{
// Defined by juce_events on every desktop platform: dispatches one queued
// message, or returns false when nothing is queued and asked not to wait.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

int blockAt (double seconds)
{
    return static_cast<int> (std::lround (seconds * rate / blockSize));
}

/** Blocks from a block's start until a fade of `seconds` has ended. */
int blocksFor (double seconds)
{
    return static_cast<int> (std::ceil (seconds * rate / blockSize));
}

/** A short decaying response, written where a user would pick it. */
juce::File writeResponse (const juce::File& file)
{
    juce::AudioBuffer<float> ir (1, 1024);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i,
                      (i == 3 ? 0.8f : 0.0f) +
                          0.2f * std::exp (-static_cast<float> (i) / 90.0f) * static_cast<float> (std::sin (0.21 * i)));
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 32, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }
    return file;
}

using Processor = BrasmoriaZorbexAudioProcessor;

/** What the amplifier in use (the incoming type while types crossfade) tells. */
template <typename Read> auto readAmpInUse (Processor& processor, Read&& read)
{
    return readAmp (processor, processor.getTargetAmpType(), std::forward<Read> (read));
}

bool ampAtFullWeight (Processor& processor)
{
    return readAmpInUse (processor, [] (auto& amp) { return amp.getFadeState() == AmpFadeStates::on; });
}

/** A change the host makes before a block (at its start, as automation). */
struct Change
{
    double seconds;
    std::function<void (Processor&)> make;
};

/** What must hold after a block, as with infinitely fast workers. */
struct Check
{
    int block;
    const char* what;
    std::function<bool (Processor&, const juce::AudioBuffer<float>& output)> holds;
};

struct Automation
{
    const char* name;
    double seconds;
    std::function<void (Processor&)> setup; ///< before prepareToPlay
    std::vector<Change> changes;
    std::vector<Check> checks;
};

struct Rendered
{
    std::vector<float> samples; ///< both outputs, block after block
    std::vector<std::string> failures;
};

/** The first sample at which two renders differ to the bit; their size when
    they don't. */
size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return i;
    return a.size();
}

/** A prepared processor at 8x playing a guitar into its first input; the
    host tells it real-time or offline. */
struct ExportRig
{
    std::unique_ptr<Processor> processor = makeProcessor (1, 2);
    juce::AudioBuffer<float> buffer{ 2, blockSize };
    juce::MidiBuffer midi;

    ExportRig()
    {
        setHostValue (*processor, ParameterIndex::oversampling, 3.0f);
        processor->prepareToPlay (rate, blockSize);
    }

    /** Plays block `b` of the guitar. */
    void play (int b)
    {
        buffer.clear();
        juce::AudioBuffer<float> guitar (1, blockSize);
        fillSignal (guitar, b * blockSize, rate);
        buffer.copyFrom (0, 0, guitar, 0, 0, blockSize);
        processor->processBlock (buffer, midi);
    }

    /** The first 0.15 s of an export: the host says it renders from here. */
    std::vector<float> renderExport()
    {
        processor->setNonRealtime (true);
        std::vector<float> rendered;
        for (int b = 0; b < blockAt (0.15); ++b)
        {
            play (b);
            rendered.insert (rendered.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return rendered;
    }
};

/** Renders offline from a fresh processor, on a thread of its own: the
    changes before their blocks, the checks after theirs, and after every
    block that no worker is left with work (each change was taken at its
    block). */
Rendered render (Processor& processor, const Automation& automation)
{
    Rendered result;
    processor.setNonRealtime (true);
    automation.setup (processor);
    processor.prepareToPlay (rate, blockSize);
    const int blocks = blockAt (automation.seconds);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (const auto& change : automation.changes)
            if (blockAt (change.seconds) == b)
                change.make (processor);
        buffer.clear();
        juce::AudioBuffer<float> guitar (1, blockSize);
        fillSignal (guitar, b * blockSize, rate);
        buffer.copyFrom (0, 0, guitar, 0, 0, blockSize);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            result.samples.insert (result.samples.end(), buffer.getReadPointer (c),
                                   buffer.getReadPointer (c) + blockSize);

        const bool workersDone = processor.waitForPendingAmpWork (0) && processor.getCabinet().waitForPendingWork (0) &&
                                 processor.getIRLoader().waitForPendingWork (0);
        if (!workersDone)
            result.failures.push_back ("block " + std::to_string (b) + ": a worker still had work");
        for (const auto& check : automation.checks)
            if (check.block == b && !check.holds (processor, buffer))
                result.failures.push_back ("block " + std::to_string (b) + ": " + check.what);
    }
    return result;
}

/** How the host's other threads behave while it renders. */
enum class Surroundings
{
    noMessageLoop,     ///< the main thread only waits for the render
    slowMessageThread, ///< a message loop busy 20 ms at a time, every worker 15 ms late
};

class BusyTimer final : public juce::Timer
{
public:
    void timerCallback() override { std::this_thread::sleep_for (std::chrono::milliseconds (20)); }
};

/** Restores the workers' pace at the end of a scope. */
struct JobDelay
{
    explicit JobDelay (int ms) { BackgroundWorker::setJobDelayForTesting (ms); }
    ~JobDelay() { BackgroundWorker::setJobDelayForTesting (0); }
    JobDelay (const JobDelay&) = delete;
    JobDelay& operator= (const JobDelay&) = delete;
};

Rendered renderIn (Surroundings surroundings, const Automation& automation)
{
    // Made and destroyed on the message thread, as a host does.
    auto processor = makeProcessor (1, 2);
    Rendered result;
    std::atomic<bool> done{ false };
    if (surroundings == Surroundings::noMessageLoop)
    {
        std::thread renderer (
            [&]
            {
                result = render (*processor, automation);
                done = true;
            });
        renderer.join();
    }
    else
    {
        const JobDelay lateWorkers (15);
        BusyTimer busy;
        busy.startTimer (1);
        std::thread renderer (
            [&]
            {
                result = render (*processor, automation);
                done = true;
            });
        while (!done.load())
            if (!juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        renderer.join();
        busy.stopTimer();
    }
    processor.reset();
    return result;
}

std::string describe (const std::vector<std::string>& failures)
{
    std::string text;
    for (size_t i = 0; i < failures.size() && i < 8; ++i)
        text += "\n  " + failures[i];
    if (failures.size() > 8)
        text += "\n  ... " + std::to_string (failures.size() - 8) + " more";
    return text;
}
} // namespace

// A render faster than real time depends only on the input and on the block
// at which each value changed: one with no message loop at all and one with a
// busy message thread and late workers are the same to the bit, and each
// change is heard as if every worker were infinitely fast.
TEST (OfflineRender, SoundsTheSameWhateverTheOtherThreadsDo)
{
    const auto responseFile = writeResponse (
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zorbex-offline-response.wav"));

    constexpr double off = 0.40, on = 0.70, channel = 1.00, oversampling = 1.30, type = 2.10, cabinet = 2.50,
                     response = 2.80, program = 3.10, snapshot = 3.40;
    // The fades the amplifier's changes take (see docs/architecture.md).
    const double switchFade = std::trunc (rate * 0.0045f) / rate;
    constexpr double levelFade = 0.25;

    const Automation automations[] = {
        { "nothing automated, the amplifier on at 8x",
          0.8,
          [] (Processor& p) { setHostValue (p, ParameterIndex::oversampling, 3.0f); },
          {},
          {} },
        { "the amplifier, its channel, type and oversampling, the cabinet, a response, a program, a snapshot",
          3.7,
          [] (Processor&) {},
          {
              { off, [] (Processor& p) { setHostValue (p, ParameterIndex::ampOn, 0.0f); } },
              { on, [] (Processor& p) { setHostValue (p, ParameterIndex::ampOn, 1.0f); } },
              { channel, [] (Processor& p) { setHostValue (p, ParameterIndex::ampChannel, 0.0f); } },
              { oversampling, [] (Processor& p) { setHostValue (p, ParameterIndex::oversampling, 3.0f); } },
              { type, [] (Processor& p) { setHostValue (p, ParameterIndex::ampType, 1.0f); } },
              { cabinet, [] (Processor& p) { setHostValue (p, ParameterIndex::cabTypeA, 1.0f); } },
              { response, [&responseFile] (Processor& p) { p.setText (0, responseFile.getFullPathName()); } },
              { program, [] (Processor& p) { p.setCurrentProgram (3); } },
              { snapshot, [] (Processor& p) { p.switchSnapshot (1); } },
          },
          {
              { blockAt (on) + blocksFor (switchFade), "the amplifier at full weight one switch fade after the on",
                [] (Processor& p, const auto&) { return ampAtFullWeight (p); } },
              { blockAt (channel), "the channel crossfade under way from the block of the change",
                [] (Processor& p, const auto&) {
                    return readAmpInUse (p, [] (auto& amp)
                                         { return amp.getCrossfade().active && amp.getCrossfade().target == 0; });
                } },
              { blockAt (oversampling) + 2 * blocksFor (levelFade) + 2,
                "the amplifier back at full level within the oversampling change's own fades",
                [] (Processor& p, const juce::AudioBuffer<float>& out)
                { return ampAtFullWeight (p) && out.getMagnitude (0, 0, blockSize) > 0.01f; } },
              { blockAt (type), "the type crossfade under way from the block of the change",
                [] (Processor& p, const auto&) { return p.isAmpCrossfadeActive() && p.getTargetAmpType() == 1; } },
              { blockAt (cabinet), "the new cabinet response committed at the block of the change",
                [] (Processor& p, const auto&) { return !p.getCabinet().isResponsePending(); } },
              { blockAt (response), "the user response loaded and fading in from the block of the load",
                [] (Processor& p, const auto&)
                {
                    return !p.getIRLoader().isResponsePending() &&
                           p.getIRLoader().getFrame().getFadeState() == EffectFrame::fadingIn;
                } },
          } },
    };

    for (const auto& automation : automations)
    {
        SCOPED_TRACE (automation.name);
        const auto quiet = renderIn (Surroundings::noMessageLoop, automation);
        const auto busy = renderIn (Surroundings::slowMessageThread, automation);
        EXPECT_TRUE (quiet.failures.empty()) << "with no message loop:" << describe (quiet.failures);
        EXPECT_TRUE (busy.failures.empty())
            << "with a busy message thread and late workers:" << describe (busy.failures);
        ASSERT_EQ (quiet.samples.size(), busy.samples.size());
        const size_t differs = firstDifference (quiet.samples, busy.samples);
        EXPECT_EQ (differs, quiet.samples.size()) << "the renders differ from block " << differs / (2 * blockSize);
    }
    responseFile.deleteFile();
}

// An export after some real-time play sounds the same however long the play
// was: the amplifier's chains keep traces of it for long, so the first block
// the host renders starts everything afresh.
TEST (OfflineRender, AnExportDoesNotDependOnWhatPlayedBeforeIt)
{
    const auto exportAfter = [] (int realTimeBlocks)
    {
        ExportRig rig;
        for (int b = 0; b < realTimeBlocks; ++b)
            rig.play (b);
        return rig.renderExport();
    };
    const auto shortPlay = exportAfter (19);
    const auto longPlay = exportAfter (61);
    ASSERT_EQ (shortPlay.size(), longPlay.size());
    EXPECT_EQ (0, std::memcmp (shortPlay.data(), longPlay.data(), shortPlay.size() * sizeof (float)));
}

// Which blocks wait for the workers: those the host says it renders, and, in
// the plug-in targets (which watch the host), those on the message thread,
// where nothing of the message thread can run until the block returns. A
// block of a real-time run on the host's audio thread never waits.
TEST (OfflineRender, WaitsOnlyWhereNoWorkerCanBeCountedOn)
{
    const struct
    {
        const char* name;
        bool hostSaysOffline;
        bool watched;
        bool onMessageThread;
        bool offline;
    } cases[] = {
        { "the host renders", true, false, false, true },
        { "the host renders, watched", true, true, false, true },
        { "a real-time block, watched", false, true, false, false },
        { "a block on the message thread, watched", false, true, true, true },
        { "a block on the message thread of a program that drives the processor", false, false, true, false },
    };
    for (const auto& c : cases)
    {
        auto processor = makeProcessor (1, 2);
        processor->setHostPaceWatched (c.watched);
        processor->setNonRealtime (c.hostSaysOffline);
        processor->prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        fillSignal (buffer, 0, rate);
        juce::MidiBuffer midi;
        const auto play = [&] { processor->processBlock (buffer, midi); };
        if (c.onMessageThread)
            play();
        else
            std::thread (play).join();
        EXPECT_EQ (processor->wasLastBlockOffline(), c.offline) << c.name;
    }
}

namespace
{
/** A steady clock the test moves: the device's, as the machine sees it. */
std::atomic<std::int64_t> simulatedClockNs{ 0 };
std::int64_t simulatedClock()
{
    return simulatedClockNs.load (std::memory_order_relaxed);
}
} // namespace

// A live run whose device clock runs 2 % fast against the machine's (the
// drift of hours of an ordinary device, in seconds) is never taken for a
// render: for 40 s of blocks at the device's pace, with channel and
// oversampling changes on the way, no block waits for the workers.
TEST (OfflineRender, ALiveRunWhoseDeviceClockRunsFastNeverWaits)
{
    constexpr int liveBlock = 128;
    auto processor = makeProcessor (1, 2);
    processor->setHostPaceWatched (true);
    processor->setClockForTesting (&simulatedClock);
    simulatedClockNs = 0;
    processor->prepareToPlay (rate, liveBlock);
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, liveBlock);
            juce::MidiBuffer midi;
            const int blocks = static_cast<int> (40.0 * rate / liveBlock);
            int offline = 0, firstOffline = -1;
            for (int b = 0; b < blocks; ++b)
            {
                if (b % 1875 == 1000) // every 5 s
                {
                    const int change = b / 1875;
                    if (change % 2 == 0)
                        setHostValue (*processor, ParameterIndex::ampChannel, static_cast<float> (change / 2 % 3));
                    else
                        setHostValue (*processor, ParameterIndex::oversampling, static_cast<float> (change / 2 % 2));
                }
                simulatedClockNs = static_cast<std::int64_t> (b * liveBlock / rate / 1.02 * 1.0e9);
                buffer.clear();
                juce::AudioBuffer<float> guitar (1, liveBlock);
                fillSignal (guitar, b * liveBlock, rate);
                buffer.copyFrom (0, 0, guitar, 0, 0, liveBlock);
                processor->processBlock (buffer, midi);
                if (processor->wasLastBlockOffline())
                {
                    ++offline;
                    if (firstOffline < 0)
                        firstOffline = b;
                }
            }
            EXPECT_EQ (offline, 0) << "blocks waited for the workers, the first at " << firstOffline * liveBlock / rate
                                   << " s";

            // The pace is watched: the same processor fed at four times the
            // clock's pace counts as a render within a second.
            const std::int64_t liveEnd = simulatedClockNs.load();
            bool found = false;
            for (int b = 0; b < static_cast<int> (rate / liveBlock) && !found; ++b)
            {
                simulatedClockNs = liveEnd + static_cast<std::int64_t> (b * liveBlock / rate / 4.0 * 1.0e9);
                buffer.clear();
                processor->processBlock (buffer, midi);
                found = processor->wasLastBlockOffline();
            }
            EXPECT_TRUE (found) << "blocks at four times the clock's pace never counted as a render";
        });
    audio.join();
    processor->setClockForTesting (nullptr);
}

// An export whose first block comes while another thread writes a rewrite
// (a program change from the window) still starts afresh: it waits for the
// rewrite, and two processors that played different real-time blocks before
// export the same to the bit.
TEST (OfflineRender, AnExportStartsAfreshWhileARewriteIsWritten)
{
    const auto exportAfter = [] (int realTimeBlocks, int inputOffset)
    {
        ExportRig rig;
        auto& processor = rig.processor;
        for (int b = 0; b < realTimeBlocks; ++b)
            rig.play (b + inputOffset);

        // The rewrite holds on inside its scope until the export's first
        // block has had time to start.
        std::atomic<bool> writing{ false };
        std::atomic<std::thread::id> writer{};
        processor->setRewriteObserverForTesting (
            [&]
            {
                if (std::this_thread::get_id() != writer.load())
                    return;
                writing = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (150));
            });
        std::thread window (
            [&]
            {
                writer = std::this_thread::get_id();
                processor->setCurrentProgram (processor->getCurrentProgram());
            });
        while (!writing.load())
            std::this_thread::yield();

        auto rendered = rig.renderExport();
        window.join();
        processor->setRewriteObserverForTesting ({});
        return rendered;
    };
    const auto first = exportAfter (19, 0);
    const auto second = exportAfter (61, 5000);
    ASSERT_EQ (first.size(), second.size());
    const size_t differs = firstDifference (first, second);
    EXPECT_EQ (differs, first.size()) << "the exports differ from block " << differs / blockSize;
}

namespace
{
/** A clock that stands at `standingClockNs` until `runningFromNs` is set (a
    reading of the machine's steady clock), then runs with the machine's. */
std::atomic<std::int64_t> standingClockNs{ 0 };
std::atomic<std::int64_t> runningFromNs{ -1 };

std::int64_t machineNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t standingThenRunningClock()
{
    const std::int64_t from = runningFromNs.load();
    return standingClockNs.load() + (from < 0 ? 0 : machineNs() - from);
}
} // namespace

// A host that says it plays in real time but hands its blocks in half a
// second ahead of any device is taken for a render by its pace alone: it
// may still be one that plays live, so a block waits for owed work only
// until its deadline (while the audio the host holds ahead lasts), and what
// is still owed then is left to the workers. Here the host's audio thread
// hands in blocks while the clock stands until they count as a render; then
// the cabinet's response is changed, its worker starts the rebuild two
// seconds late, and the next block, with the clock running, returns with the
// rebuild still owed, long before the worker is done.
TEST (OfflineRender, ABlockTakenForARenderByItsPaceWaitsOnlyUntilItsDeadline)
{
    constexpr int workerLateMs = 2000;
    auto processor = makeProcessor (1, 2);
    setHostValue (*processor, ParameterIndex::ampOn, 0.0f);
    processor->setHostPaceWatched (true);
    standingClockNs = 10'000'000'000;
    runningFromNs = -1;
    processor->setClockForTesting (&standingThenRunningClock);
    processor->prepareToPlay (rate, blockSize);
    ASSERT_TRUE (processor->getCabinet().waitForPendingWork (10000));
    ASSERT_TRUE (processor->getIRLoader().waitForPendingWork (10000));
    ASSERT_TRUE (processor->waitForPendingAmpWork (10000));

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto play = [&] (int b)
            {
                fillSignal (buffer, b * blockSize, rate);
                processor->processBlock (buffer, midi);
            };
            int b = 0;
            for (; b < blockAt (2.0) && !processor->wasLastBlockOffline(); ++b)
                play (b);
            ASSERT_TRUE (processor->wasLastBlockOffline()) << "never taken for a render";
            const double handedIn = b * blockSize / rate;

            const JobDelay lateWorkers (workerLateMs);
            setHostValue (*processor, ParameterIndex::cabTypeA, 2.0f);
            runningFromNs = machineNs();
            play (b);
            const double took = static_cast<double> (standingThenRunningClock() - standingClockNs.load()) * 1.0e-9;
            EXPECT_TRUE (processor->wasLastBlockOffline());
            EXPECT_FALSE (processor->getCabinet().waitForPendingWork (0))
                << "the block returned only once the rebuild was done, after " << took << " s, with "
                << handedIn + blockSize / rate << " s handed in ahead of the clock";
            std::cout << "[ counts   ] a render by its pace after " << handedIn << " s handed in: the block took "
                      << took << " s, the worker " << workerLateMs / 1000.0 << " s late\n";
        });
    audio.join();
    processor->setClockForTesting (nullptr);
}
