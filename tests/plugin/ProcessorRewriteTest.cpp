#include "ProcessorTesting.h"
#include "dsp/BackgroundWorker.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

// What the host hears straight after every operation that rewrites all
// parameters, with both cabinets, the amplifier and a user response on: the
// output equals the output of a processor that has the same settings and
// was left to settle, from the very next block on (nothing here waits for
// the workers).
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

enum class Operation
{
    prepare,                    ///< settings stored, then prepareToPlay
    stateRestoreBeforePlayback, ///< prepareToPlay, then setStateInformation
    programChange,              ///< to a program holding the same settings
    snapshotSwitch,             ///< A to a B holding the same settings
    presetLoad,                 ///< the current settings as a preset file
    stateRestoreWhilePlaying,   ///< the current state
    editorRefresh               ///< refreshAll
};

struct RewriteCase
{
    const char* name;
    Operation operation;
};

/** A short decaying noise response, written once per test run and removed
    at exit. */
struct ResponseFile
{
    ResponseFile()
    {
        // Unique per process: CTest runs the cases side by side, and each
        // process removes its own file at exit.
        file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("zorbex-rewrite-test-" + juce::Uuid().toString() + ".wav");
        juce::AudioBuffer<float> response (1, 3000);
        std::minstd_rand random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int i = 0; i < response.getNumSamples(); ++i)
            response.setSample (0, i, noise (random) * std::exp (-static_cast<float> (i) / 400.0f));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 32, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }
    ~ResponseFile() { file.deleteFile(); }
    juce::File file;
};

const juce::File& responseFile()
{
    static const ResponseFile response;
    return response.file;
}

/** Settings with everything audible: amplifier B on its second channel,
    both cabinets, a stereo response, the user response. */
void configure (BrasmoriaZorbexAudioProcessor& processor)
{
    setHostValue (processor, ParameterIndex::ampType, 1.0f);
    setHostValue (processor, ParameterIndex::ampChannel, 1.0f);
    setHostValue (processor, ParameterIndex::stereoCabIrOn, 1.0f);
    setHostValue (processor, ParameterIndex::cabTypeB, 3.0f);
    setHostValue (processor, ParameterIndex::limiterOn, 1.0f);
    processor.setText (0, responseFile().getFullPathName());
}

/** Copies snapshot `from` of `fromSlot` over snapshot `to` of `toSlot`. */
void copySnapshot (BrasmoriaZorbexAudioProcessor& processor, int fromSlot, int from, int toSlot, int to)
{
    const juce::ScopedLock lock (processor.presetTextLock);
    auto& source = processor.getPresetSlot (fromSlot).channels[from];
    auto& target = processor.getPresetSlot (toSlot).channels[to];
    for (size_t i = 0; i < source.values.size(); ++i)
        target.values[i].store (source.values[i].load());
    target.texts = source.texts;
}

/** Plays `blocks` blocks of the test signal and appends both channels. */
void play (BrasmoriaZorbexAudioProcessor& processor, int& position, int blocks, std::vector<float>& out)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        fillSignal (buffer, position * blockSize, sampleRate);
        processor.processBlock (buffer, midi);
        ++position;
        for (int channel = 0; channel < 2; ++channel)
            out.insert (out.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);
    }
}

double differenceDb (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    double error = 0.0, energy = 0.0;
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
    {
        const double d = static_cast<double> (a[i]) - b[i];
        error += d * d;
        energy += static_cast<double> (b[i]) * b[i];
    }
    return 10.0 * std::log10 ((error + 1e-30) / (energy + 1e-30));
}

class ProcessorRewrite : public ::testing::TestWithParam<RewriteCase>
{
};

TEST_P (ProcessorRewrite, NextBlockSoundsAsTheSettledProcessor)
{
    constexpr int before = 12;
    constexpr int after = 24;

    // The reference: same settings, every worker waited for.
    auto reference = makeProcessor (2, 2);
    configure (*reference);
    prepareSettled (*reference, sampleRate, blockSize);
    std::vector<float> expected;
    int referencePosition = 0;
    play (*reference, referencePosition, before + after, expected);

    auto processor = makeProcessor (2, 2);
    std::vector<float> heard;
    int position = 0;
    const auto operation = GetParam().operation;
    if (operation == Operation::prepare)
    {
        configure (*processor);
        processor->prepareToPlay (sampleRate, blockSize);
    }
    else if (operation == Operation::stateRestoreBeforePlayback)
    {
        juce::MemoryBlock state;
        reference->getStateInformation (state);
        processor->prepareToPlay (sampleRate, blockSize);
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }
    else
    {
        configure (*processor);
        processor->prepareToPlay (sampleRate, blockSize);
        copySnapshot (*processor, 0, 0, 1, 0);
        copySnapshot (*processor, 0, 0, 0, 1);
        play (*processor, position, before, heard);

        switch (operation)
        {
        case Operation::programChange:
            processor->setCurrentProgram (1);
            break;
        case Operation::snapshotSwitch:
            processor->switchSnapshot (1);
            break;
        case Operation::presetLoad:
        {
            const auto preset = processor->createPatchXml (true);
            processor->loadPatchXml (&preset, true);
            break;
        }
        case Operation::stateRestoreWhilePlaying:
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            break;
        }
        case Operation::editorRefresh:
            processor->refreshAll();
            break;
        default:
            break;
        }
    }
    const auto from = heard.size();
    play (*processor, position, static_cast<int> ((expected.size() - from) / (2 * blockSize)), heard);

    EXPECT_FALSE (processor->isSuspended());
    // Loud enough that a gap would show.
    double energy = 0.0;
    for (size_t i = from; i < expected.size(); ++i)
        energy += static_cast<double> (expected[i]) * expected[i];
    ASSERT_GT (energy / static_cast<double> (expected.size() - from), 1e-4);
    // From the first block after the operation on.
    EXPECT_LT (differenceDb (heard, expected, from), -80.0);
    const std::vector<float> firstBlock (heard.begin() + static_cast<std::ptrdiff_t> (from),
                                         heard.begin() + static_cast<std::ptrdiff_t> (from + 2 * blockSize));
    const std::vector<float> firstExpected (expected.begin() + static_cast<std::ptrdiff_t> (from),
                                            expected.begin() + static_cast<std::ptrdiff_t> (from + 2 * blockSize));
    EXPECT_LT (differenceDb (firstBlock, firstExpected, 0), -80.0);
}

INSTANTIATE_TEST_SUITE_P (
    EveryRewrite, ProcessorRewrite,
    ::testing::Values (RewriteCase{ "Prepare", Operation::prepare },
                       RewriteCase{ "StateRestoreBeforePlayback", Operation::stateRestoreBeforePlayback },
                       RewriteCase{ "ProgramChange", Operation::programChange },
                       RewriteCase{ "SnapshotSwitch", Operation::snapshotSwitch },
                       RewriteCase{ "PresetLoad", Operation::presetLoad },
                       RewriteCase{ "StateRestoreWhilePlaying", Operation::stateRestoreWhilePlaying },
                       RewriteCase{ "EditorRefresh", Operation::editorRefresh }),
    [] (const auto& info) { return std::string (info.param.name); });

/** Twelve programs that differ in everything audible: amplifier type,
    channel, oversampling (off or 2x), knobs, cabinets, microphones, the
    limiter, the user response in every third. */
void fillPrograms (BrasmoriaZorbexAudioProcessor& processor)
{
    std::minstd_rand random (11);
    std::uniform_real_distribution<float> knob (0.1f, 0.9f);
    auto choice = [&processor] (int index, int item)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor.getHostParameter (index));
        return parameter->convertTo0to1 (static_cast<float> (item));
    };
    const juce::ScopedLock lock (processor.presetTextLock);
    for (int program = 0; program < BrasmoriaZorbexAudioProcessor::numPrograms; ++program)
    {
        auto& values = processor.getPresetSlot (program).channels[0].values;
        auto set = [&values] (int index, float value) { values[static_cast<size_t> (index)].store (value); };
        set (ParameterIndex::ampType, choice (ParameterIndex::ampType, program % 3));
        set (ParameterIndex::ampChannel, choice (ParameterIndex::ampChannel, (program / 3) % 3));
        set (ParameterIndex::oversampling, choice (ParameterIndex::oversampling, (program / 2) % 2));
        for (int index = ParameterIndex::ampGain; index <= ParameterIndex::ampSag; ++index)
            set (index, knob (random));
        set (ParameterIndex::cabTypeA, choice (ParameterIndex::cabTypeA, program % 5));
        set (ParameterIndex::micTypeA, choice (ParameterIndex::micTypeA, (program * 2) % 9));
        set (ParameterIndex::cabOnB, program % 2 == 0 ? 1.0f : 0.0f);
        set (ParameterIndex::cabTypeB, choice (ParameterIndex::cabTypeB, (program + 2) % 5));
        set (ParameterIndex::stereoCabIrOn, program % 4 == 1 ? 1.0f : 0.0f);
        set (ParameterIndex::limiterOn, program % 3 == 2 ? 1.0f : 0.0f);
        const auto response = program % 3 == 0 ? responseFile().getFullPathName() : juce::String();
        processor.getPresetSlot (program).channels[0].texts.set (0, response);
    }
}

void waitForTheWorkers (BrasmoriaZorbexAudioProcessor& processor)
{
    ASSERT_TRUE (processor.waitForPendingAmpWork (20000));
    ASSERT_TRUE (processor.getCabinet().waitForPendingWork (20000));
    ASSERT_TRUE (processor.getIRLoader().waitForPendingWork (20000));
}

// A host loading or scanning presets with its transport stopped (or a
// validator setting the program parameter again and again) sends hundreds
// of program changes to a prepared processor that has not processed a
// block yet. None of them settles an amplifier on the caller's thread (a
// settle is tens of milliseconds); the workers settle the newest settings,
// and once they are done the first block plays the last program exactly as
// a processor prepared with it does.
TEST (ProcessorRewriteBeforePlayback, ProgramChangesSettleNothingOnTheCallersThreadAndTheLastWins)
{
    constexpr int changes = 500;
    constexpr int blocks = 8;

    auto processor = makeProcessor (2, 2);
    fillPrograms (*processor);
    prepareSettled (*processor, sampleRate, blockSize);

    std::atomic<int> callerSettles{ 0 };
    const auto caller = std::this_thread::get_id();
    auto countCallerSettles = [&callerSettles, caller]
    {
        if (std::this_thread::get_id() == caller)
            callerSettles.fetch_add (1);
    };
    processor->getMark1Amp().setSettleObserverForTesting (countCallerSettles);
    processor->getMark2Amp().setSettleObserverForTesting (countCallerSettles);
    processor->getMark3Amp().setSettleObserverForTesting (countCallerSettles);

    std::minstd_rand random (29);
    std::uniform_int_distribution<int> anyProgram (0, BrasmoriaZorbexAudioProcessor::numPrograms - 1);
    for (int i = 0; i < changes; ++i)
        processor->setCurrentProgram (anyProgram (random));
    EXPECT_EQ (callerSettles.load(), 0);

    waitForTheWorkers (*processor);
    processor->getMark1Amp().setSettleObserverForTesting ({});
    processor->getMark2Amp().setSettleObserverForTesting ({});
    processor->getMark3Amp().setSettleObserverForTesting ({});

    // The reference: the same programs, the last one current, prepared.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    auto reference = makeProcessor (2, 2);
    reference->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_EQ (reference->getCurrentProgram(), processor->getCurrentProgram());
    prepareSettled (*reference, sampleRate, blockSize);

    std::vector<float> heard, expected;
    int position = 0, referencePosition = 0;
    play (*processor, position, blocks, heard);
    play (*reference, referencePosition, blocks, expected);
    double energy = 0.0;
    for (const float x : expected)
        energy += static_cast<double> (x) * x;
    ASSERT_GT (energy / static_cast<double> (expected.size()), 1e-4);
    EXPECT_EQ (heard, expected) << "difference " << differenceDb (heard, expected, 0) << " dB";
}
} // namespace

namespace
{
/** What the audio thread holds of the values the rewrites below change. */
std::vector<float> heldValues (BrasmoriaZorbexAudioProcessor& processor)
{
    return { processor.getNoiseGate().getParameter (2), processor.getOutputFilter().getParameter (1),
             processor.getMark1Amp().getParameter (2), processor.getOutputVolumeTarget() };
}

enum class LiveRewrite
{
    programChange,
    snapshotSwitch,
    presetLoad
};
} // namespace

// A rewrite while audio runs, with a block processed in its middle (once
// it has written every host value, before it ends): that block is heard
// and plays the values from before the rewrite, none of the new ones; the
// next block plays all the new ones.
TEST (ProcessorRewriteWhilePlaying, ABlockInItsMiddlePlaysTheOldValuesAndTheNextOneTheNew)
{
    const std::pair<LiveRewrite, const char*> cases[] = { { LiveRewrite::programChange, "program change" },
                                                          { LiveRewrite::snapshotSwitch, "snapshot switch" },
                                                          { LiveRewrite::presetLoad, "preset load" } };
    for (const auto& [kind, name] : cases)
    {
        SCOPED_TRACE (name);
        auto processor = makeProcessor (2, 2);
        setHostValue (*processor, ParameterIndex::ampOn, 0.0f);
        copySnapshot (*processor, 0, 0, 0, 1);
        copySnapshot (*processor, 0, 0, 1, 0);
        for (auto* values :
             { &processor->getPresetSlot (0).channels[1].values, &processor->getPresetSlot (1).channels[0].values })
        {
            (*values)[ParameterIndex::gateThr].store (0.3f);
            (*values)[ParameterIndex::outputHighpass].store (0.2f);
            (*values)[ParameterIndex::ampGain].store (0.3f);
            (*values)[ParameterIndex::outputVolume].store (0.4f);
        }
        processor->setCurrentProgram (1);
        const auto preset = processor->createPatchXml (true);
        processor->setCurrentProgram (0);
        prepareSettled (*processor, sampleRate, blockSize);

        std::vector<float> heard;
        int position = 0;
        play (*processor, position, 1, heard);
        const auto before = heldValues (*processor);

        std::vector<float> during, duringValues;
        processor->setRewriteObserverForTesting (
            [&]
            {
                if (!during.empty())
                    return;
                play (*processor, position, 1, during);
                duringValues = heldValues (*processor);
            });
        if (kind == LiveRewrite::programChange)
            processor->setCurrentProgram (1);
        else if (kind == LiveRewrite::snapshotSwitch)
            processor->switchSnapshot (1);
        else
            processor->loadPatchXml (&preset, true);
        processor->setRewriteObserverForTesting ({});
        play (*processor, position, 1, heard);
        const auto after = heldValues (*processor);

        ASSERT_FALSE (during.empty());
        float peak = 0.0f;
        for (const float x : during)
            peak = std::max (peak, std::abs (x));
        EXPECT_GT (peak, 0.01f) << "the block in the rewrite's middle is silent";
        EXPECT_EQ (duringValues, before);
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_NE (after[i], before[i]) << "value " << i << " not taken";
    }
}

namespace
{
/** A one-sample response of `sign`: the loader then plays 0.2 x the signal,
    in phase or inverted, so a block tells which response it played. */
juce::File writeSignResponse (const juce::String& name, float sign)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zorbex-" + name + "-" + juce::Uuid().toString() + ".wav");
    juce::AudioBuffer<float> response (1, 1);
    response.setSample (0, 0, sign);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 32, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (response, 0, 1);
    return file;
}

/** +1 when the last block of `heard`, block `block` of the test signal,
    played the in-phase response on the left, -1 the inverted one, 0 when it
    cannot tell (silence, or both within the block). */
int responseSignOf (const std::vector<float>& heard, int block)
{
    juce::AudioBuffer<float> input (2, blockSize);
    fillSignal (input, block * blockSize, sampleRate);
    const size_t start = heard.size() - 2 * blockSize;
    int positive = 0, negative = 0;
    for (int i = 0; i < blockSize; ++i)
    {
        const float x = input.getSample (0, i);
        const float y = heard[start + static_cast<size_t> (i)];
        if (std::abs (x) < 0.05f)
            continue;
        (x * y > 0.0f ? positive : negative) += 1;
    }
    return negative == 0 && positive > 0 ? 1 : (positive == 0 && negative > 0 ? -1 : 0);
}

/** A prepared processor with every module off but the response loader:
    program 0 plays `programZero`'s response, program 1 `programOne`'s at a
    quarter of the output volume knob (no path: silence through the loader).
    Program 0 is current. */
std::unique_ptr<BrasmoriaZorbexAudioProcessor> makeTwoResponseProcessor (const juce::String& programZero,
                                                                         const juce::String& programOne)
{
    auto processor = makeProcessor (2, 2);
    switchModulesOff (*processor);
    copySnapshot (*processor, 0, 0, 1, 0);
    {
        const juce::ScopedLock lock (processor->presetTextLock);
        if (programZero.isNotEmpty())
            processor->getPresetSlot (0).channels[0].texts.set (0, programZero);
        processor->getPresetSlot (1).channels[0].texts.set (0, programOne);
        processor->getPresetSlot (1).channels[0].values[ParameterIndex::outputVolume].store (0.25f);
    }
    processor->setCurrentProgram (0);
    prepareSettled (*processor, sampleRate, blockSize);
    return processor;
}

struct WorkerDelay
{
    explicit WorkerDelay (int ms) { BackgroundWorker::setJobDelayForTesting (ms); }
    ~WorkerDelay() { BackgroundWorker::setJobDelayForTesting (0); }
};
} // namespace

// A load of the user response asked for before a rewrite (a host change of
// the resample switch, or the taking of the program before) loads the path
// it was asked for, even when the worker runs it only while the rewrite is
// held: every block plays one program, its response included. Program 0
// plays the in-phase response at one output volume, program 1 the inverted
// one at another; the workers run 100 ms late, and in the rewrite's middle,
// once the load asked before it is done, two blocks play.
TEST (ProcessorRewriteWhilePlaying, AResponseLoadAskedBeforeTheRewriteLoadsWhatItWasAskedFor)
{
    const auto inPhase = writeSignResponse ("in-phase", 1.0f);
    const auto inverted = writeSignResponse ("inverted", -1.0f);
    struct Case
    {
        const char* name;
        int from, to;        ///< the program playing, and the one the rewrite goes to
        bool resampleChange; ///< the load is asked by a host change (else by the take of `from`)
    };
    const Case cases[] = { { "resample switch changed, then program 1", 0, 1, true },
                           { "program 1 taken, then program 0", 1, 0, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeTwoResponseProcessor (inPhase.getFullPathName(), inverted.getFullPathName());
        std::vector<float> heard;
        int position = 0;
        play (*processor, position, 4, heard);
        const int fromSign = c.from == 0 ? 1 : -1;
        const float fromVolume = c.from == 0 ? 1.0f : 0.5f; // the processor's target: twice the knob

        WorkerDelay late (100);
        if (c.resampleChange)
        {
            setHostValue (*processor, ParameterIndex::autoIrResampleOn, 1.0f);
        }
        else
        {
            processor->setCurrentProgram (c.from);
            play (*processor, position, 1, heard); // takes program `from` and asks for its response
        }
        std::vector<float> during;
        int duringSign = 0;
        float duringVolume = 0.0f;
        processor->setRewriteObserverForTesting (
            [&]
            {
                if (!during.empty())
                    return;
                ASSERT_TRUE (processor->getIRLoader().waitForPendingWork (20000));
                play (*processor, position, 2, during);
                duringSign = responseSignOf (during, position - 1);
                duringVolume = processor->getOutputVolumeTarget();
            });
        processor->setCurrentProgram (c.to);
        processor->setRewriteObserverForTesting ({});
        ASSERT_FALSE (during.empty());
        EXPECT_FLOAT_EQ (duringVolume, fromVolume) << "the block in the rewrite's middle took its values";
        EXPECT_EQ (duringSign, fromSign) << "the block in the rewrite's middle played another program's response";

        // Taken at the next block, loaded for the one after: the new
        // program whole.
        play (*processor, position, 1, heard);
        ASSERT_TRUE (processor->getIRLoader().waitForPendingWork (20000));
        play (*processor, position, 2, heard);
        EXPECT_EQ (responseSignOf (heard, position - 1), c.to == 0 ? 1 : -1);
        EXPECT_FLOAT_EQ (processor->getOutputVolumeTarget(), c.to == 0 ? 1.0f : 0.5f);
    }
    inPhase.deleteFile();
    inverted.deleteFile();
}

// A response path set from the window while a program change holds the
// values is published only: the blocks in the rewrite's middle play the
// program before with its own response, and the block that takes the new
// program takes the window's path with it. Cleared while the response set
// before is still loading: the old program fades that response in as it
// would have. Set while the old program plays none: no block of the old
// program loads it.
TEST (ProcessorRewriteWhilePlaying, APathSetFromTheWindowIsTakenWithTheSet)
{
    const auto inPhase = writeSignResponse ("window-in-phase", 1.0f);
    const struct
    {
        const char* name;
        juce::String before;     ///< set from the window before the change, taken at once
        juce::String programOne; ///< the path program 1 stores
        juce::String window;     ///< set from the window while the change holds the values
        bool heardDuring;        ///< the response heard in the rewrite's middle
    } cases[] = {
        { "cleared while the response set before loads",
          inPhase.getFullPathName(),
          inPhase.getFullPathName(),
          {},
          true },
        { "set while the program before plays none", {}, {}, inPhase.getFullPathName(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeTwoResponseProcessor ({}, c.programOne);
        std::vector<float> heard;
        int position = 0;
        play (*processor, position, 4, heard);
        if (c.before.isNotEmpty())
            processor->setText (0, c.before); // its load and fade-in are owed: no block has played since

        auto& loader = processor->getIRLoader();
        bool held = false;
        std::vector<float> during;
        juce::String pathDuring;
        float volumeDuring = 0.0f;
        processor->setRewriteObserverForTesting (
            [&]
            {
                if (held)
                    return;
                held = true;
                std::thread window ([&] { processor->setText (0, c.window); });
                window.join();
                ASSERT_TRUE (loader.waitForPendingWork (20000));
                play (*processor, position, 2, during);
                pathDuring = loader.getText (0);
                volumeDuring = processor->getOutputVolumeTarget();
            });
        processor->setCurrentProgram (1);
        processor->setRewriteObserverForTesting ({});
        ASSERT_FALSE (during.empty());

        // The last block in the middle, against the dry input it would be
        // with no response.
        juce::AudioBuffer<float> input (2, blockSize);
        fillSignal (input, (position - 1) * blockSize, sampleRate);
        float fromDry = 0.0f;
        for (int i = 0; i < blockSize; ++i)
            fromDry = std::max (fromDry, std::abs (during[during.size() - 2 * blockSize + static_cast<size_t> (i)] -
                                                   input.getSample (0, i)));
        EXPECT_EQ (pathDuring, c.before) << "a block of the program before played with the window's path";
        EXPECT_FLOAT_EQ (volumeDuring, 1.0f) << "the block in the rewrite's middle took the new values";
        EXPECT_EQ (fromDry > 0.01f, c.heardDuring) << "largest difference from the dry input " << fromDry;

        // Taken at the next block, with the window's path.
        play (*processor, position, 1, heard);
        EXPECT_EQ (loader.getText (0), c.window);
        EXPECT_FLOAT_EQ (processor->getOutputVolumeTarget(), 0.5f);
        ASSERT_TRUE (loader.waitForPendingWork (20000));
        play (*processor, position, 40, heard);
        EXPECT_EQ (loader.getFrame().getFadeState(), c.window.isEmpty() ? EffectFrame::off : EffectFrame::on);
        if (c.window.isNotEmpty())
        {
            EXPECT_EQ (responseSignOf (heard, position - 1), 1);
        }
    }
    inPhase.deleteFile();
}
