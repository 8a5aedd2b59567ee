#include "ProcessorTesting.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <random>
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
    prepare,                   ///< settings stored, then prepareToPlay
    stateRestoreBeforePlayback, ///< prepareToPlay, then setStateInformation
    programChange,             ///< to a program holding the same settings
    snapshotSwitch,            ///< A to a B holding the same settings
    presetLoad,                ///< the current settings as a preset file
    stateRestoreWhilePlaying,  ///< the current state
    editorRefresh              ///< refreshAll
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
} // namespace
