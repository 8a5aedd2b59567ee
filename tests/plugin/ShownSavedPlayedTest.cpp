// What the host shows, what it saves and what plays are one:
// - a program, snapshot, preset or state chosen while the host does not
//   process (between its last block and a prepareToPlay, or while it has
//   deactivated the plug-in) plays from the next prepare on, as the host
//   shows it and a reopened copy plays it;
// - a switch given a value between its steps plays as the host shows it
//   (on from 0.5) and as the state saves it;
// - a knob or a choice reopens on the very step it played.

#include "ProcessorTesting.h"

#include "plugin/PatchXml.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
using Processor = BrasmoriaZorbexAudioProcessor;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** A short decaying noise response at 44.1 kHz (so the resample switch is
    heard at 48 kHz), written once per test run and removed at exit. */
struct ResponseFile
{
    ResponseFile()
    {
        file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("zorbex-shown-saved-played-" + juce::Uuid().toString() + ".wav");
        juce::AudioBuffer<float> response (1, 3000);
        std::minstd_rand random (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int i = 0; i < response.getNumSamples(); ++i)
            response.setSample (0, i, noise (random) * std::exp (-static_cast<float> (i) / 300.0f));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 32, {}, 0));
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

void waitForTheWorkers (Processor& processor)
{
    ASSERT_TRUE (processor.waitForPendingAmpWork (20000));
    ASSERT_TRUE (processor.getCabinet().waitForPendingWork (20000));
    ASSERT_TRUE (processor.getIRLoader().waitForPendingWork (20000));
    runAmpTimers (processor);
}

/** Plays `blocks` blocks of the test signal from `position` on, doing the
    workers' share after each (so two processors given the same changes
    play the same), and appends both channels to `out`. */
void play (Processor& processor, int& position, int blocks, std::vector<float>* out = nullptr)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        fillSignal (buffer, position * blockSize, sampleRate);
        processor.processBlock (buffer, midi);
        ++position;
        waitForTheWorkers (processor);
        if (out != nullptr)
            for (int channel = 0; channel < 2; ++channel)
                out->insert (out->end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);
    }
}

/** Error energy against the reference's energy, in dB, from sample `from`. */
double differenceDb (const std::vector<float>& heard, const std::vector<float>& reference, size_t from)
{
    double error = 0.0, energy = 0.0;
    for (size_t i = from; i < std::min (heard.size(), reference.size()); ++i)
    {
        const double d = static_cast<double> (heard[i]) - reference[i];
        error += d * d;
        energy += static_cast<double> (reference[i]) * reference[i];
    }
    return 10.0 * std::log10 ((error + 1e-30) / (energy + 1e-30));
}

void expectModulesHoldWhatTheHostShows (Processor& processor, const std::string& context)
{
    for (int index = 0; index < numHostParameters; ++index)
    {
        if (const auto held = moduleHolds (processor, index))
        {
            EXPECT_EQ (*held, shownToModule (processor, index))
                << context << ": " << processor.getParameterInfoName (index);
        }
    }
}

//==============================================================================
// A change while the host does not process.

/** The settings the change brings: every module differs from the processor's
    start (amplifier knobs and channel, gate, cabinet and microphone, the
    user response, output filter, limiter). */
void setNewSettings (Processor& processor)
{
    setHostValue (processor, ParameterIndex::ampHigh, 1.0f);
    setHostValue (processor, ParameterIndex::ampGain, 0.9f);
    setHostValue (processor, ParameterIndex::ampChannel, 2.0f);
    setHostValue (processor, ParameterIndex::gateThr, 0.1f);
    setHostValue (processor, ParameterIndex::cabTypeA, 3.0f);
    setHostValue (processor, ParameterIndex::micVolumeA, 0.8f);
    setHostValue (processor, ParameterIndex::micAxisB, 0.2f);
    setHostValue (processor, ParameterIndex::outputFilterOn, 1.0f);
    setHostValue (processor, ParameterIndex::outputLowpass, 0.3f);
    setHostValue (processor, ParameterIndex::limiterOn, 1.0f);
    processor.setText (0, responseFile().getFullPathName());
}

/** Copies the active snapshot of `source` over snapshot `to` of program
    `toSlot` of `target`. */
void copyActiveSnapshot (Processor& source, Processor& target, int toSlot, int to)
{
    const auto& from = source.getActiveSnapshot();
    const juce::ScopedLock lock (target.presetTextLock);
    auto& into = target.getPresetSlot (toSlot).channels[to];
    for (size_t i = 0; i < from.values.size(); ++i)
        into.values[i].store (from.values[i].load());
    into.texts = from.texts;
}

enum class Change
{
    program,
    snapshot,
    preset,
    state
};

enum class Timing
{
    preparedAtOnce,         ///< change, prepareToPlay
    aBlockThenPrepared,     ///< change, one block, prepareToPlay
    changedThenDeactivated, ///< change, releaseResources, prepareToPlay
    deactivatedThenChanged  ///< releaseResources, change, prepareToPlay
};

struct StoppedCase
{
    const char* name;
    Change change;
};

struct TimingCase
{
    const char* name;
    Timing timing;
};

const StoppedCase changes[] = {
    { "a program change", Change::program },
    { "a snapshot switch", Change::snapshot },
    { "a preset load", Change::preset },
    { "a state restore", Change::state },
};

const TimingCase timings[] = {
    { "prepared at once", Timing::preparedAtOnce },
    { "a block, then prepared", Timing::aBlockThenPrepared },
    { "deactivated, then prepared", Timing::changedThenDeactivated },
    { "changed while deactivated, then prepared", Timing::deactivatedThenChanged },
};

void makeChange (Processor& processor, Processor& source, Change change)
{
    switch (change)
    {
    case Change::program:
        copyActiveSnapshot (source, processor, 2, 0);
        processor.setCurrentProgram (2);
        break;
    case Change::snapshot:
        copyActiveSnapshot (source, processor, 0, 1);
        processor.switchSnapshot (1);
        break;
    case Change::preset:
    {
        const auto preset = source.createPatchXml (true);
        ASSERT_EQ (processor.loadPatchXml (&preset, true), PatchXml::presetApplied);
        break;
    }
    case Change::state:
        restore (processor, stateOf (source));
        break;
    }
}
} // namespace

// Hosts deactivate a plug-in (releaseResources), let the user pick a
// program or preset or load a session, and activate it again
// (prepareToPlay); they re-prepare on a buffer-size or rate change too.
// Whatever came between the last block and the prepare, the processor
// plays from then on what the host shows: every module holds the host's
// values, the amplifier runs the channel the host shows, and it sounds as
// the same project saved and reopened in a fresh instance.
TEST (ChangeWhileStopped, PlaysFromTheNextPrepareAsTheHostShowsAndAReopenedCopyPlays)
{
    Processor source;
    setNewSettings (source);

    for (const auto& change : changes)
        for (const auto& timing : timings)
        {
            const std::string context = std::string (change.name) + ", " + timing.name;
            auto processor = makeProcessor (2, 2);
            setHostValue (*processor, ParameterIndex::ampHigh, 0.0f);
            setHostValue (*processor, ParameterIndex::ampGain, 0.3f);
            prepareSettled (*processor, sampleRate, blockSize);
            int position = 0;
            play (*processor, position, 8);

            if (timing.timing == Timing::deactivatedThenChanged)
                processor->releaseResources();
            makeChange (*processor, source, change.change);
            if (timing.timing == Timing::aBlockThenPrepared)
                play (*processor, position, 1);
            if (timing.timing == Timing::changedThenDeactivated)
                processor->releaseResources();
            if (timing.timing == Timing::changedThenDeactivated || timing.timing == Timing::deactivatedThenChanged)
            {
                // Deactivated, the plug-in counts as stopped: the change is
                // made at once, as before playback, so the window (the
                // response's load result, the amplifier it shows) and every
                // module already follow it while the host sleeps.
                waitForTheWorkers (*processor);
                expectModulesHoldWhatTheHostShows (*processor, context + ", before the prepare");
                EXPECT_EQ (processor->getIRLoader().getText (0), responseFile().getFullPathName()) << context;
            }
            prepareSettled (*processor, sampleRate, blockSize);

            // The host shows the new settings.
            ASSERT_EQ (processor->ampHighParameter->get(), 1.0f) << context;
            ASSERT_EQ (processor->ampChannelParameter->getIndex(), 2) << context;
            ASSERT_EQ (processor->getText (0), responseFile().getFullPathName()) << context;

            auto reopened = makeProcessor (2, 2);
            restore (*reopened, stateOf (*processor));
            prepareSettled (*reopened, sampleRate, blockSize);

            // One second of each, from the same point of the signal.
            constexpr int blocks = static_cast<int> (sampleRate) / blockSize;
            std::vector<float> heard, expected;
            int reopenedPosition = position;
            play (*processor, position, blocks, &heard);
            play (*reopened, reopenedPosition, blocks, &expected);

            expectModulesHoldWhatTheHostShows (*processor, context);
            EXPECT_EQ (ampInUseRunning (*processor), ampAskedFor (*processor)) << context;
            EXPECT_EQ (processor->getIRLoader().getText (0), responseFile().getFullPathName()) << context;
            EXPECT_LT (differenceDb (heard, expected, heard.size() / 2), -60.0) << context;
        }
}

//==============================================================================
// Switches between their steps.

namespace
{
const int everySwitch[] = {
    ParameterIndex::onBypass,      ParameterIndex::gateOn,           ParameterIndex::ampOn,
    ParameterIndex::stereoCabIrOn, ParameterIndex::cabOnA,           ParameterIndex::micPhaseOnA,
    ParameterIndex::micAngledOnA,  ParameterIndex::cabOnB,           ParameterIndex::micPhaseOnB,
    ParameterIndex::micAngledOnB,  ParameterIndex::autoIrResampleOn, ParameterIndex::outputFilterOn,
    ParameterIndex::limiterOn,
};

/** Host values around the line between off and on: a ramp's or a foot
    pedal's (a controller's 40 of 127 is 0.31), the float just below one
    half, one half itself. */
const float valuesAroundTheLine[] = { 0.31f, 0.4999999702f, 0.5f, 0.7f };

/** A processor where every switch is heard: the gate closing on the quiet
    parts, both cabinets, the user response at another rate, the output
    filter and the limiter working. */
std::unique_ptr<Processor> audibleProcessor()
{
    auto processor = makeProcessor (2, 2);
    setHostValue (*processor, ParameterIndex::gateThr, 0.85f);
    setHostValue (*processor, ParameterIndex::micTypeB, 4.0f);
    setHostValue (*processor, ParameterIndex::micAxisA, 0.8f);
    setHostValue (*processor, ParameterIndex::micPanningA, 0.1f);
    setHostValue (*processor, ParameterIndex::outputLowpass, 0.2f);
    setHostValue (*processor, ParameterIndex::outputVolume, 0.9f);
    processor->setText (0, responseFile().getFullPathName());
    return processor;
}

/** Plays 4 blocks, sets `index` to `value` through the host's path, then
    plays 0.2 s; returns the last. */
std::vector<float> playWithSwitchAt (Processor& processor, int index, float value)
{
    prepareSettled (processor, sampleRate, blockSize);
    int position = 0;
    play (processor, position, 4);
    processor.getHostParameter (index)->setValueNotifyingHost (value);
    waitForTheWorkers (processor);
    std::vector<float> heard;
    play (processor, position, static_cast<int> (0.2 * sampleRate) / blockSize, &heard);
    return heard;
}

bool savedOn (Processor& processor, int index)
{
    const auto preset = processor.createPatchXml (true);
    const auto name = processor.getParameterInfoName (index);
    for (auto* item : preset.getChildByName ("Properties")->getChildIterator())
        if (item->getStringAttribute ("property") == name)
            return item->getAllSubText().trim() == "true";
    ADD_FAILURE() << name << " not saved";
    return false;
}
} // namespace

// Every switch follows one rule, the host's: on from 0.5. A host ramp or a
// controller mapped to a switch gives values between off and on; what the
// host shows then is what every module plays and what the state saves.
TEST (SwitchBetweenItsSteps, PlaysAsTheHostShowsAndSaves)
{
    for (const int index : everySwitch)
    {
        const std::string name = parameterTable[static_cast<size_t> (index)].name;
        // The same processor given exactly off and exactly on.
        std::vector<float> exactly[2];
        for (int on = 0; on < 2; ++on)
        {
            auto reference = audibleProcessor();
            exactly[on] = playWithSwitchAt (*reference, index, static_cast<float> (on));
        }
        ASSERT_GT (differenceDb (exactly[0], exactly[1], exactly[0].size() / 2), -40.0) << name << " is not heard here";

        for (const float value : valuesAroundTheLine)
        {
            const std::string context = name + " at " + std::to_string (value);
            auto processor = audibleProcessor();
            const auto heard = playWithSwitchAt (*processor, index, value);
            const bool shown = dynamic_cast<juce::AudioParameterBool*> (processor->getHostParameter (index))->get();
            EXPECT_EQ (shown, value >= 0.5f) << context;
            EXPECT_EQ (savedOn (*processor, index), shown) << context;
            EXPECT_EQ (processor->getStoredParameterValue (index), shown ? 1.0f : 0.0f) << context;
            expectModulesHoldWhatTheHostShows (*processor, context);
            EXPECT_LT (differenceDb (heard, exactly[shown ? 1 : 0], 0), -100.0) << context;
        }
    }
}

//==============================================================================
// Knobs and choices to their last step.

namespace
{
/** Host values for a parameter: anywhere, and right at the half step of a
    knob or a choice, where the parameter's rounding and the file's
    rounding could part. */
float randomHostValue (std::mt19937& random, juce::RangedAudioParameter& parameter)
{
    std::uniform_real_distribution<float> anywhere (0.0f, 1.0f);
    if (std::uniform_int_distribution<int> (0, 3) (random) != 0)
        return anywhere (random);
    const int steps = parameter.getNumSteps() - 1;
    std::uniform_int_distribution<int> step (0, steps - 1);
    return (static_cast<float> (step (random)) + 0.5f) / static_cast<float> (steps);
}
} // namespace

// The parameter rounds a host value to its step (a knob's 0.00001, a
// choice's item); the program keeps that step and the state and the preset
// write it, so a fresh instance reopens every knob and choice on the step
// that played, whatever value the host gave.
TEST (KnobsAndChoicesToTheirLastStep, ReopenOnTheStepThatPlayed)
{
    std::mt19937 random (80);
    Processor live;
    Processor reopenedState;
    Processor reopenedPreset;
    int checked = 0;
    for (int round = 0; round < 150; ++round)
    {
        for (int index = 0; index < numHostParameters; ++index)
        {
            auto* parameter = live.getHostParameter (index);
            if (dynamic_cast<juce::AudioParameterBool*> (parameter) == nullptr)
                parameter->setValueNotifyingHost (randomHostValue (random, *parameter));
        }
        restore (reopenedState, stateOf (live));
        const auto preset = live.createPatchXml (true);
        ASSERT_EQ (reopenedPreset.loadPatchXml (&preset, true), PatchXml::presetApplied);

        for (int index = 0; index < numHostParameters; ++index)
        {
            const float played = live.getHostParameter (index)->getValue();
            const auto context =
                "round " + std::to_string (round) + ", " + live.getParameterInfoName (index).toStdString();
            EXPECT_EQ (live.getStoredParameterValue (index), played) << context;
            EXPECT_EQ (reopenedState.getHostParameter (index)->getValue(), played) << context;
            // The preset leaves the locked input as it was.
            if (index != ParameterIndex::inputChannel)
            {
                EXPECT_EQ (reopenedPreset.getHostParameter (index)->getValue(), played) << context;
            }
            ++checked;
        }
        if (HasFailure())
            return;
    }
    EXPECT_GT (checked, 0);
}

// Files written before (and every file written now) hold a knob to five
// decimals: each still reopens on the step its text names and is saved
// again as it was.
TEST (KnobsAndChoicesToTheirLastStep, AFileReopensOnTheStepItNamesAndIsSavedAsItWas)
{
    std::mt19937 random (81);
    std::uniform_int_distribution<int> step (0, 100000);
    for (int round = 0; round < 20; ++round)
    {
        juce::String items;
        std::vector<int> written (numHostParameters, -1);
        Processor processor;
        for (int index = 0; index < numHostParameters; ++index)
            if (parameterTable[static_cast<size_t> (index)].kind == ParameterKind::continuous)
            {
                written[static_cast<size_t> (index)] = step (random);
                items += "<Value property=\"" + processor.getParameterInfoName (index) + "\" type=\"number\">" +
                         juce::String (written[static_cast<size_t> (index)] / 100000.0, 5) + "</Value>";
            }
        const auto text = "<morvelPatch version=\"1.0\"><DeviceName>Brasmoria Zorbex</DeviceName>"
                          "<Properties deviceProductID=\"" +
                          PatchXml::productId + "\" deviceVersion=\"1.0.3\" presetVersion=\"1.0\">" + items +
                          "</Properties></morvelPatch>";
        const auto preset = PatchXml::parseText (text);
        ASSERT_EQ (processor.loadPatchXml (preset.get(), true), PatchXml::presetApplied);

        const auto saved = processor.createPatchXml (true);
        for (int index = 0; index < numHostParameters; ++index)
        {
            const int named = written[static_cast<size_t> (index)];
            if (named < 0)
                continue;
            const auto name = processor.getParameterInfoName (index);
            const float value = processor.getHostParameter (index)->getValue();
            EXPECT_EQ (juce::roundToInt (value * 100000.0f), named) << name;
            for (auto* item : saved.getChildByName ("Properties")->getChildIterator())
            {
                if (item->getStringAttribute ("property") == name)
                {
                    EXPECT_EQ (item->getAllSubText(), juce::String (named / 100000.0, 5)) << name;
                }
            }
        }
    }
}

//==============================================================================
// A channel switched back to while it still plays.

// Switched to another channel and back while the first still plays (its
// crossfade turned round, or the switch back made before the new channel
// took over), the amplifier plays the first channel with the knobs as the
// host shows them, also those turned in between: as the same project
// reopened in a fresh instance plays it.
TEST (ChannelSwitchedBack, PlaysTheKnobsTurnedWhileAnotherChannelWasChosen)
{
    for (int type = 0; type < 3; ++type)
    {
        const std::string context = "amplifier " + std::to_string (type + 1);
        auto processor = makeProcessor (2, 2);
        setHostValue (*processor, ParameterIndex::ampType, static_cast<float> (type));
        setHostValue (*processor, ParameterIndex::ampChannel, 2.0f);
        prepareSettled (*processor, sampleRate, blockSize);
        int position = 0;
        play (*processor, position, 20);

        setHostValue (*processor, ParameterIndex::ampChannel, 1.0f);
        play (*processor, position, 2);
        setHostValue (*processor, ParameterIndex::ampHigh, 0.05f);
        setHostValue (*processor, ParameterIndex::ampPresence, 0.95f);
        setHostValue (*processor, ParameterIndex::ampMid, 0.9f);
        setHostValue (*processor, ParameterIndex::ampGain, 0.2f);
        play (*processor, position, 1);
        setHostValue (*processor, ParameterIndex::ampChannel, 2.0f);
        play (*processor, position, 40);
        ASSERT_EQ (ampInUseRunning (*processor), ampAskedFor (*processor)) << context;

        auto reopened = makeProcessor (2, 2);
        restore (*reopened, stateOf (*processor));
        prepareSettled (*reopened, sampleRate, blockSize);
        constexpr int blocks = 3 * static_cast<int> (sampleRate) / blockSize;
        std::vector<float> heard, expected;
        int reopenedPosition = position;
        play (*processor, position, blocks, &heard);
        play (*reopened, reopenedPosition, blocks, &expected);
        EXPECT_LT (differenceDb (heard, expected, heard.size() * 2 / 3), -40.0) << context;
    }
}
