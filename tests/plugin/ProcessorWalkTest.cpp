// A seeded random walk of what users and hosts do to the processor: host
// parameter changes at any value a host may send (switches and choices
// between their steps as well), the input channel's lock, snapshot switches
// and the editor's snapshot copy, program changes, presets saved and loaded,
// whole and current-program states saved and restored, the user response
// path (good, broken and missing files, no path), blocks of every size
// (longer ones than announced too), preparations at other rates and block
// sizes, and deactivations, with changes made while no block runs.
//
// What the host shows, what it saves and what plays must be one:
// - after every block each module holds the value its host parameter shows,
//   in the module's terms, and acts on it (switch targets, cabinet and
//   microphone types, the amplifiers' channel and oversampling, the path
//   the response loader plays);
// - at random points, and at the end, what a host or a user would save at
//   that moment (the project, the current program's state, a preset) is
//   opened in fresh instances: they show the same values (every program of
//   the project as well, as it would show once chosen), and once every fade
//   has ended and every instance has forgotten its past they play the same
//   sound as the walked one, which plays what it shows.
//
// Blocks run in real time (the host never says it renders). The test waits
// for every worker after each step and block, so a seed takes the same steps
// on every run, and apart from the processor's own threads racing each other
// plays the same: a failure names its seed and step, and
//   ZORBEX_WALK_SEEDS=<seed> ZORBEX_WALK_STEPS=<step> zorbex_plugin_tests --gtest_filter='*ProcessorWalk*'
// walks that seed up to that step (then compares with reopened instances
// once more). ZORBEX_WALK_SEEDS also takes lists and ranges ("1,4,10-40")
// and ZORBEX_WALK_STEPS any length, for longer runs.

#include "ProcessorTesting.h"

#include "dsp/OversamplingBase2.h"
#include "plugin/PatchXml.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
using Processor = BrasmoriaZorbexAudioProcessor;

/** Seeds walked by default, 60 steps each. Every one of them meets, within
    its walk, a change held for the next block and then followed by a
    preparation, and switches given values between their steps; all but
    seed 9 also meet knob values whose saved text rounds to another step
    than the parameter does, and seed 9 gives the amplifier's switch exactly
    0.5. In seed 30 a restore brings the amplifier back to the channel it
    was fading out of, with other knobs. Together they take a few seconds in a
    release build, so the sanitizer build on two cores runs them too. */
const std::vector<uint32_t> defaultSeeds{ 3, 6, 9, 11, 18, 30, 49, 55 };
constexpr int defaultSteps = 60;

constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
constexpr int blockSizes[] = { 64, 128, 256, 480, 512, 1024 };

/** What the reopened instances and the walked one play is compared window
    by window once every fade has ended: the amplifier's level fade (0.25 s)
    on each side of an oversampling change, its 4.5 ms switch fade, the type
    and channel crossfades (at most 8192 samples: 0.19 s at 44.1 kHz), the
    volume and bypass ramps; the responses are rebuilt by then (the workers
    are waited for after every block). */
constexpr double fadesSeconds = 0.75;
constexpr double windowSeconds = 0.25;
/** Two instances agree once a window's largest difference is 40 dB below
    the louder one's peak (differenceDb), far below anything audible. The
    amplifiers keep a different past in slow inner states (bias and supply)
    that they forget at a few dB a second: no fixed wait bounds that cheaply,
    so the windows go on until the instances agree. At the end of the
    longest wait a difference still shrinking by 2 dB a second over the last
    two seconds is a past being forgotten; one that holds is something that
    plays otherwise than it is saved. */
constexpr double agreementDb = -40.0;
constexpr double longestWaitSeconds = 5.0;
constexpr double shrinkingDbPerSecond = 2.0;
constexpr double shrinkingOverSeconds = 2.0;
constexpr float quietestReference = 0.01f;

std::string number (double v)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", v);
    return text;
}

std::vector<uint32_t> walkSeeds()
{
    const char* text = std::getenv ("ZORBEX_WALK_SEEDS");
    if (text == nullptr || *text == '\0')
        return defaultSeeds;
    std::vector<uint32_t> seeds;
    for (const auto& item : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto first = static_cast<uint32_t> (item.upToFirstOccurrenceOf ("-", false, false).getLargeIntValue());
        const auto last =
            item.containsChar ('-')
                ? static_cast<uint32_t> (item.fromFirstOccurrenceOf ("-", false, false).getLargeIntValue())
                : first;
        for (uint32_t seed = first; seed <= last; ++seed)
            seeds.push_back (seed);
    }
    return seeds;
}

int walkSteps()
{
    const char* text = std::getenv ("ZORBEX_WALK_STEPS");
    return text != nullptr && *text != '\0' ? std::max (1, std::atoi (text)) : defaultSteps;
}

/** Random numbers from the seed alone: mt19937's words are the same in
    every standard library, the library's distributions are not, so the
    words are mapped here. */
class Dice
{
public:
    explicit Dice (uint32_t seed) : engine (seed) {}

    /** 0 .. n - 1. */
    int below (int n) { return static_cast<int> (engine() % static_cast<uint32_t> (n)); }
    /** 0 to 1, both included. */
    float unit() { return static_cast<float> (engine() >> 8) / 16777215.0f; }
    bool chance (int percent) { return below (100) < percent; }
    template <typename T, size_t N> T pick (const T (&items)[N]) { return items[below (static_cast<int> (N))]; }

private:
    std::mt19937 engine;
};

// --- What the host shows, and what a module holds -------------------------

int stepsOf (const ParameterSpec& spec)
{
    switch (spec.kind)
    {
    case ParameterKind::boolean:
        return 1;
    case ParameterKind::choice:
        return spec.numChoices - 1;
    case ParameterKind::continuous:
        break;
    }
    return static_cast<int> (std::lround (1.0 / continuousStep));
}

/** What host parameter `index` shows, as a whole number: a switch 0 or 1
    (on from 0.5), a choice its index, a knob its step (hundred-thousandths). */
long shownStep (Processor& p, int index)
{
    auto* parameter = p.getHostParameter (index);
    if (auto* onOff = dynamic_cast<juce::AudioParameterBool*> (parameter))
        return onOff->get() ? 1 : 0;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return choice->getIndex();
    return std::lround (static_cast<double> (static_cast<juce::AudioParameterFloat*> (parameter)->get()) /
                        continuousStep);
}

std::string describeShown (Processor& p, int index)
{
    auto* parameter = p.getHostParameter (index);
    return parameter->getCurrentValueAsText().toStdString() + " (" + number (parameter->getValue()) + ")";
}

/** Whether `held`, what a module stores for host parameter `index`, is what
    the parameter shows. A switch must reach its module as exactly 0 or 1:
    the amplifier plays on above 0.5 and every other module above 0, so any
    value between would play by the module's rule rather than by the host's
    (on from 0.5). A choice must be the value of the index shown (within a
    thousandth of a step: the programs store an index just below its exact
    fraction). A knob must be the value shown, or its axis transform where
    the parameter table says so, to the step. */
bool holdsWhatIsShown (Processor& p, int index, float held)
{
    const auto& spec = parameterTable[static_cast<size_t> (index)];
    const long shown = shownStep (p, index);
    switch (spec.kind)
    {
    case ParameterKind::boolean:
        return held == static_cast<float> (shown);
    case ParameterKind::choice:
        return std::abs (static_cast<double> (held) * stepsOf (spec) - static_cast<double> (shown)) < 0.001;
    case ParameterKind::continuous:
        break;
    }
    const float value = static_cast<float> (static_cast<double> (shown) * continuousStep);
    const float expected = spec.axisTransform ? axisTransform (value) : value;
    return std::lround (static_cast<double> (held) / continuousStep) ==
           std::lround (static_cast<double> (expected) / continuousStep);
}

bool shownOn (Processor& p, int index)
{
    return shownStep (p, index) != 0;
}

int shownIndex (Processor& p, int index)
{
    return static_cast<int> (shownStep (p, index));
}

/** Where `p`'s modules hold or act on something other than what its host
    parameters show; empty when they agree. Between blocks, with the workers
    done: every change has reached its module by then. */
std::vector<std::string> modulesDisagreeWithHost (Processor& p)
{
    std::vector<std::string> differences;
    const auto name = [] (int index) { return std::string (parameterTable[static_cast<size_t> (index)].name); };

    // The stored values, parameter by parameter (the table's receiver and
    // module index; every amplifier value is kept by all three amplifiers,
    // so the one chosen next starts from the values shown).
    for (int index = 0; index < numHostParameters; ++index)
    {
        const auto& spec = parameterTable[static_cast<size_t> (index)];
        const auto look = [&] (const char* module, FxBase& m)
        {
            // A module that keeps no values (the limiter) is judged below
            // by what it does with them.
            if (spec.moduleIndex >= m.getNumParameters())
                return;
            const float held = m.getParameter (spec.moduleIndex);
            if (holdsWhatIsShown (p, index, held))
                return;
            // How the module plays a switch value (for the reader: on
            // above 0.5 in the amplifier, above 0 elsewhere).
            std::string plays;
            if (spec.kind == ParameterKind::boolean)
                plays = (spec.receiver == ParameterReceiver::amplifiers ? held > 0.5f : held > 0.0f) ? " (plays on)"
                                                                                                     : " (plays off)";
            differences.push_back (name (index) + " shows " + describeShown (p, index) + ", the " + module + " holds " +
                                   number (held) + plays);
        };
        switch (spec.receiver)
        {
        case ParameterReceiver::noiseGate:
            look ("noise gate", p.getNoiseGate());
            break;
        case ParameterReceiver::amplifiers:
            look ("amplifier A", p.getMark1Amp());
            look ("amplifier B", p.getMark2Amp());
            look ("amplifier C", p.getMark3Amp());
            break;
        case ParameterReceiver::cabinet:
            look ("cabinet", p.getCabinet());
            break;
        case ParameterReceiver::irLoader:
            look ("response loader", p.getIRLoader());
            break;
        case ParameterReceiver::outputFilter:
            look ("output filter", p.getOutputFilter());
            break;
        case ParameterReceiver::limiter:
            look ("limiter", p.getLimiter());
            break;
        case ParameterReceiver::processor:
            break;
        }
    }

    // What the modules play from: their switches' targets, the cabinet's
    // stereo switch and choices, the amplifiers' channel and oversampling,
    // the path the loader plays.
    const auto expect = [&] (bool agree, const std::string& what)
    {
        if (!agree)
            differences.push_back (what);
    };
    const auto expectSwitch = [&] (int index, bool plays, const char* module)
    {
        expect (plays == shownOn (p, index), name (index) + " shows " + describeShown (p, index) + ", the " + module +
                                                 (plays ? " plays on" : " plays off"));
    };
    const auto expectChoice = [&] (int index, int plays, const char* module)
    {
        expect (plays == shownIndex (p, index), name (index) + " shows " + describeShown (p, index) + ", the " +
                                                    module + " plays index " + std::to_string (plays));
    };
    expectSwitch (ParameterIndex::gateOn, p.getNoiseGate().getFrame().getTarget(), "noise gate");
    expectSwitch (ParameterIndex::outputFilterOn, p.getOutputFilter().getFrame().getTarget(), "output filter");
    expectSwitch (ParameterIndex::limiterOn, p.getLimiter().getFrame().getTarget(), "limiter");
    expectSwitch (ParameterIndex::stereoCabIrOn, p.getCabinet().isStereoOn(), "cabinet");
    // The section's own switch follows the two slots' at every block the
    // processor runs its modules in: not while it is fully bypassed.
    const bool cabinetShown = shownOn (p, ParameterIndex::cabOnA) || shownOn (p, ParameterIndex::cabOnB);
    expect (!shownOn (p, ParameterIndex::onBypass) || p.getCabinet().getFrame().getTarget() == cabinetShown,
            std::string ("cabOnA/cabOnB show ") + (cabinetShown ? "a cabinet on" : "both off") +
                ", the cabinet section plays " + (cabinetShown ? "off" : "on"));
    expectChoice (ParameterIndex::cabTypeA, p.getCabinet().getCabTypeA(), "cabinet");
    expectChoice (ParameterIndex::micTypeA, p.getCabinet().getMicTypeA(), "cabinet");
    expectChoice (ParameterIndex::cabTypeB, p.getCabinet().getCabTypeB(), "cabinet");
    expectChoice (ParameterIndex::micTypeB, p.getCabinet().getMicTypeB(), "cabinet");
    expectChoice (ParameterIndex::ampChannel, p.getMark1Amp().getRequestedChannel(), "amplifier A");
    expectChoice (ParameterIndex::ampChannel, p.getMark2Amp().getRequestedChannel(), "amplifier B");
    expectChoice (ParameterIndex::ampChannel, p.getMark3Amp().getRequestedChannel(), "amplifier C");
    expectChoice (ParameterIndex::oversampling, p.getMark1Amp().getTargetExponent(), "amplifier A");
    expectChoice (ParameterIndex::oversampling, p.getMark2Amp().getTargetExponent(), "amplifier B");
    expectChoice (ParameterIndex::oversampling, p.getMark3Amp().getTargetExponent(), "amplifier C");
    const auto path = p.getText (0);
    expect (p.getIRLoader().getText (0) == path, "irPathText shows \"" + path.toStdString() +
                                                     "\", the response loader plays \"" +
                                                     p.getIRLoader().getText (0).toStdString() + "\"");
    expect (p.getIRLoader().isIrActive() == path.isNotEmpty(),
            std::string ("irPathText shows ") + (path.isEmpty() ? "no path" : "a path") + ", the response loader is " +
                (p.getIRLoader().isIrActive() ? "on" : "off"));
    return differences;
}

/** Where `p`, settled (every fade and crossfade at rest), plays otherwise
    than its host parameters show: the bypass and, unless fully bypassed,
    the output volume, the amplifier type, and the channel, on state and
    oversampling the amplifier in use runs (the exponent as the rate limits
    it). */
std::vector<std::string> settledProcessorDisagreesWithHost (Processor& p, double sampleRate)
{
    std::vector<std::string> differences;
    const auto expect = [&] (bool agree, const std::string& what)
    {
        if (!agree)
            differences.push_back (what);
    };
    const bool on = shownOn (p, ParameterIndex::onBypass);
    expect (std::abs (p.getBypassGain() - (on ? 1.0f : 0.0f)) < 1.0e-4f,
            "onBypass shows " + describeShown (p, ParameterIndex::onBypass) + ", the bypass crossfade rests at " +
                number (p.getBypassGain()));
    // Fully bypassed, the processor passes its input and runs nothing else:
    // the rest plays from where the bypass ends.
    if (!on)
        return differences;
    expect (p.getOutputVolumeTarget() == 2.0f * p.outputVolumeParameter->get(),
            "outputVolume shows " + describeShown (p, ParameterIndex::outputVolume) + ", the output volume heads for " +
                number (p.getOutputVolumeTarget()) + " (twice the knob)");
    const int type = shownIndex (p, ParameterIndex::ampType);
    expect (!p.isAmpCrossfadeActive() && p.getActiveAmpType() == type,
            "ampType shows " + describeShown (p, ParameterIndex::ampType) + ", the processor plays type " +
                std::to_string (p.getActiveAmpType()) + (p.isAmpCrossfadeActive() ? " (still crossfading)" : ""));
    const auto running = ampInUseRunning (p);
    expect (running.channel == shownIndex (p, ParameterIndex::ampChannel),
            "ampChannel shows " + describeShown (p, ParameterIndex::ampChannel) + ", the amplifier plays channel " +
                std::to_string (running.channel + 1));
    expect (running.on == shownOn (p, ParameterIndex::ampOn),
            "ampOn shows " + describeShown (p, ParameterIndex::ampOn) + ", the amplifier plays " +
                (running.on ? "on" : "bypassed or fading"));
    const int exponent = OversamplingBase2::exponentForRate (static_cast<float> (sampleRate),
                                                             shownIndex (p, ParameterIndex::oversampling));
    expect (!running.on || running.exponent == exponent,
            "oversampling shows " + describeShown (p, ParameterIndex::oversampling) + ", the amplifier runs exponent " +
                std::to_string (running.exponent) + " at " + number (sampleRate) + " Hz (expected " +
                std::to_string (exponent) + ")");
    return differences;
}

/** Where a reopened instance shows other host values than the walked one:
    switches and choices by what they show, knobs to the step, the path. */
std::vector<std::string> hostValuesDiffer (Processor& walked, Processor& reopened)
{
    std::vector<std::string> differences;
    for (int index = 0; index < numHostParameters; ++index)
        if (shownStep (walked, index) != shownStep (reopened, index))
            differences.push_back (std::string (parameterTable[static_cast<size_t> (index)].name) + " shows " +
                                   describeShown (walked, index) + ", reopened " + describeShown (reopened, index));
    if (walked.getText (0) != reopened.getText (0))
        differences.push_back ("irPathText shows \"" + walked.getText (0).toStdString() + "\", reopened \"" +
                               reopened.getText (0).toStdString() + "\"");
    return differences;
}

/** What host parameter `index` of `p` would show for a program's stored
    value `v` once that program and snapshot are chosen, counted as
    shownStep counts what it shows. */
long stepShownFor (Processor& p, int index, float v)
{
    auto* parameter = p.getHostParameter (index);
    switch (parameterTable[static_cast<size_t> (index)].kind)
    {
    case ParameterKind::boolean:
        return v >= 0.5f ? 1 : 0;
    case ParameterKind::choice:
        return std::lround (parameter->convertFrom0to1 (v));
    case ParameterKind::continuous:
        break;
    }
    return std::lround (static_cast<double> (parameter->convertFrom0to1 (v)) / continuousStep);
}

/** Where program `program` of `walked`, reopened as program `as` of
    `reopened`, would show other values in either snapshot, or another
    path, or another active snapshot. */
std::vector<std::string> programDiffers (Processor& walked, int program, Processor& reopened, int as)
{
    std::vector<std::string> differences;
    auto& mine = walked.getPresetSlot (program);
    auto& theirs = reopened.getPresetSlot (as);
    const auto where = [program] (int snapshot)
    { return " in program " + std::to_string (program) + (snapshot == 0 ? " A" : " B"); };
    if (mine.activeChannel.load() != theirs.activeChannel.load())
        differences.push_back ("activeChannel" + where (mine.activeChannel.load()) + " reopened as " +
                               (theirs.activeChannel.load() == 0 ? "A" : "B"));
    for (int snapshot = 0; snapshot < 2; ++snapshot)
    {
        for (int index = 0; index < numHostParameters; ++index)
        {
            const float v = mine.channels[snapshot].values[static_cast<size_t> (index)].load();
            const float w = theirs.channels[snapshot].values[static_cast<size_t> (index)].load();
            if (stepShownFor (walked, index, v) != stepShownFor (reopened, index, w))
                differences.push_back (
                    std::string (parameterTable[static_cast<size_t> (index)].name) + where (snapshot) + " would show " +
                    number (walked.getHostParameter (index)->convertFrom0to1 (v)) + " (stored " + number (v) +
                    "), reopened " + number (reopened.getHostParameter (index)->convertFrom0to1 (w)) + " (stored " +
                    number (w) + ")");
        }
        juce::String path, reopenedPath;
        {
            const juce::ScopedLock lock (walked.presetTextLock);
            path = mine.channels[snapshot].texts[0];
        }
        {
            const juce::ScopedLock lock (reopened.presetTextLock);
            reopenedPath = theirs.channels[snapshot].texts[0];
        }
        if (path != reopenedPath)
            differences.push_back ("irPathText" + where (snapshot) + " \"" + path.toStdString() + "\", reopened \"" +
                                   reopenedPath.toStdString() + "\"");
    }
    return differences;
}

// --- Instances, workers and sound -----------------------------------------

/** Waits for every worker of `p` and does the amplifiers' owed work (their
    own workers do it in a plug-in; here the test's thread does it, as an
    offline render does), so what the next block plays depends on the
    walk's steps alone. False when a worker did not finish. */
bool settleWorkers (Processor& p)
{
    constexpr int timeoutMs = 20000;
    bool done = p.waitForPendingAmpWork (timeoutMs);
    if (p.isPrepared())
        runAmpTimers (p);
    done = p.getCabinet().waitForPendingWork (timeoutMs) && done;
    done = p.getIRLoader().waitForPendingWork (timeoutMs) && done;
    return p.waitForPendingAmpWork (timeoutMs) && done;
}

/** The forms in which what the walked instance shows is saved and opened
    again in another instance. */
enum class Saved
{
    project,        ///< getStateInformation: every program, the locks
    currentProgram, ///< getCurrentProgramStateInformation: the program, its snapshots, the locks
    preset          ///< createPatchXml (true): the active snapshot's values and path
};

const char* nameOf (Saved form)
{
    switch (form)
    {
    case Saved::project:
        return "the project";
    case Saved::currentProgram:
        return "the current program's state";
    case Saved::preset:
        return "a preset";
    }
    return "";
}

/** A fresh instance that opens what `walked` saves now in `form`, prepared
    as the walked one is (before or after the restore, as hosts do both). A
    preset does not carry a locked input channel: the fresh instance, locked
    alike, has it from its host, set to what the walked one shows. */
std::unique_ptr<Processor> reopen (Processor& walked, Saved form, double sampleRate, int blockSize, bool prepareFirst)
{
    auto fresh = makeProcessor (2, 2);
    if (prepareFirst)
        prepareSettled (*fresh, sampleRate, blockSize);
    juce::MemoryBlock state;
    switch (form)
    {
    case Saved::project:
        restore (*fresh, stateOf (walked));
        break;
    case Saved::currentProgram:
        walked.getCurrentProgramStateInformation (state);
        fresh->setCurrentProgramStateInformation (state.getData(), static_cast<int> (state.getSize()));
        break;
    case Saved::preset:
    {
        const bool locked = walked.isStaticParameterLocked ("inputChannel");
        fresh->setStaticParameterLocked ("inputChannel", locked);
        if (locked)
            fresh->getHostParameter (ParameterIndex::inputChannel)
                ->setValueNotifyingHost (walked.getHostParameter (ParameterIndex::inputChannel)->getValue());
        const auto preset = walked.createPatchXml (true);
        fresh->loadPatchXml (&preset, true);
        break;
    }
    }
    if (prepareFirst)
        settleWorkers (*fresh);
    else
        prepareSettled (*fresh, sampleRate, blockSize);
    return fresh;
}

/** The input the instances are compared on: a 110 Hz square wave, the same
    on both channels so that their sum never cancels, 1.2 high on the left
    and 1.3 on the right, with a ripple of 0.15 on top (1234.5 Hz left,
    777 Hz right), never below 1.05 in magnitude. Every gate threshold lies
    at or below 1, so the noise gate stays open: a gate closing on a quiet
    input with a slow decay (up to 2 s) fades two instances out at the
    same pace from different gains and never lets them meet, while an open
    gate, like every other module, forgets its past within its attack time. */
void fillComparisonSignal (juce::AudioBuffer<float>& buffer, int64_t offset, double sampleRate)
{
    constexpr double twoPi = 2.0 * 3.141592653589793;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = static_cast<double> (offset + i) / sampleRate;
            const double square = std::sin (twoPi * 110.0 * t) >= 0.0 ? 1.0 : -1.0;
            const double height = channel == 0 ? 1.2 : 1.3;
            const double ripple = 0.15 * std::sin (twoPi * (channel == 0 ? 1234.5 : 777.0) * t);
            buffer.setSample (channel, i, static_cast<float> (square * (height + ripple)));
        }
}

/** Plays every instance the same input, the comparison signal from
    `position`, for `samples` samples in blocks of `blockSize`, the workers
    done after each block, and returns what each played (block by block,
    both channels). */
std::vector<std::vector<float>> playAlike (const std::vector<Processor*>& instances, double sampleRate, int blockSize,
                                           int64_t& position, int samples)
{
    std::vector<std::vector<float>> heard (instances.size());
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    for (int done = 0; done < samples;)
    {
        const int n = std::min (blockSize, samples - done);
        for (size_t k = 0; k < instances.size(); ++k)
        {
            buffer.setSize (2, n, false, false, true);
            fillComparisonSignal (buffer, position, sampleRate);
            instances[k]->processBlock (buffer, midi);
            settleWorkers (*instances[k]);
            for (int channel = 0; channel < 2; ++channel)
                heard[k].insert (heard[k].end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + n);
        }
        position += n;
        done += n;
    }
    return heard;
}

float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const float x : samples)
        peak = std::max (peak, std::abs (x));
    return peak;
}

/** The largest difference between two recordings in dB of the louder
    one's peak, a peak below -40 dBFS counting as -40 dBFS: 80 dB below full
    scale nothing is heard, however quiet the rest (an output volume near 0
    leaves the gain its ramp ends on some 1e-5 off its target). */
double differenceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    const float reference = std::max ({ peakOf (a), peakOf (b), quietestReference });
    return 20.0 * std::log10 (std::max (largest, 1.0e-12f) / reference);
}

// --- The user responses the walk loads -------------------------------------

/** Response files in a folder of their own (unique per process: CTest runs
    programs side by side), removed at exit: usable ones at several rates
    and channel counts, a broken one, and a path that names nothing. */
struct ResponseFiles
{
    ResponseFiles()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zorbex-walk-" + juce::Uuid().toString());
        folder.createDirectory();
        paths.add (write ("mono-48k-float.wav", 1, 48000.0, 32, 3000, 7));
        paths.add (write ("stereo-44k-16bit.wav", 2, 44100.0, 16, 2500, 8));
        paths.add (write ("mono-96k-16bit.wav", 1, 96000.0, 16, 6000, 9));
        // A header that starts as a WAV file and then holds nothing usable.
        const auto broken = folder.getChildFile ("broken.wav");
        juce::MemoryOutputStream bytes;
        bytes.write ("RIFF\x40\x00\x00\x00WAVEfmt \x10\x00\x00\x00", 20);
        std::minstd_rand random (3);
        for (int i = 0; i < 200; ++i)
            bytes.writeByte (static_cast<char> (random() & 0xff));
        broken.replaceWithData (bytes.getData(), bytes.getDataSize());
        paths.add (broken.getFullPathName());
        paths.add (folder.getChildFile ("missing").getChildFile ("gone.wav").getFullPathName());
        paths.add ({});
    }
    ~ResponseFiles() { folder.deleteRecursively(); }

    /** A decaying noise response, different on each channel. */
    juce::String write (const char* name, int channels, double rate, int bits, int length, unsigned seed)
    {
        const auto file = folder.getChildFile (name);
        juce::AudioBuffer<float> response (channels, length);
        std::minstd_rand random (seed);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < length; ++i)
            {
                const float noise = static_cast<float> (random()) / static_cast<float> (std::minstd_rand::max());
                response.setSample (channel, i,
                                    (2.0f * noise - 1.0f) * std::exp (-static_cast<float> (i) / (0.008f * rate)));
            }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (file), rate, static_cast<unsigned> (channels), bits, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (response, 0, length);
        return file.getFullPathName();
    }

    juce::File folder;
    juce::StringArray paths; ///< usable ones first, then the broken, the missing and the empty path
};

const ResponseFiles& responseFiles()
{
    static const ResponseFiles files;
    return files;
}

// --- The walk ---------------------------------------------------------------

/** A value a host may send to parameter `spec`. A knob: anywhere (4 in 10),
    at or within a few float steps of half a step (5 in 10: where the
    host's rounding to the step and the saved text's may part), or an end.
    A switch or a choice: on a step (4 in 10), anywhere between (2 in 10),
    at or within a few float steps of half a step (3 in 10: a switch's 0.5,
    where the host's rule and a module's or a file's rounding may part), or
    an end. */
float anyHostValue (Dice& dice, const ParameterSpec& spec)
{
    const int steps = stepsOf (spec);
    const bool knob = spec.kind == ParameterKind::continuous;
    const int kind = dice.below (10);
    if (kind == 9)
        return dice.chance (50) ? 0.0f : 1.0f;
    if (kind >= 6 || (knob && kind >= 4))
    {
        float v = (static_cast<float> (dice.below (steps)) + 0.5f) / static_cast<float> (steps);
        const int nudges[] = { 0, 0, 0, 0, -1, 1, -2, 2, -3, 3 };
        const int nudge = dice.pick (nudges);
        for (int n = 0; n < std::abs (nudge); ++n)
            v = std::nextafter (v, nudge > 0 ? 2.0f : -1.0f);
        return juce::jlimit (0.0f, 1.0f, v);
    }
    if (knob || kind >= 4)
        return dice.unit();
    return static_cast<float> (dice.below (steps + 1)) / static_cast<float> (steps);
}

int anyParameter (Dice& dice)
{
    // Knobs, switches and choices about equally often, whatever their
    // numbers in the table.
    const int kind = dice.below (3);
    std::vector<int> candidates;
    for (int index = 0; index < numHostParameters; ++index)
        if (static_cast<int> (parameterTable[static_cast<size_t> (index)].kind) == kind)
            candidates.push_back (index);
    return candidates[static_cast<size_t> (dice.below (static_cast<int> (candidates.size())))];
}

/** One seeded walk over one instance. After the programs are stocked it
    takes its steps, checks the modules after every block, and compares with
    reopened instances after about one step in fourteen and at the end. It
    goes on after a difference (each one is reported once, with the steps
    that led to it) until it has reported a dozen. */
class Walk
{
public:
    Walk (uint32_t seedToUse, int stepsToWalk) : seed (seedToUse), steps (stepsToWalk), dice (seedToUse)
    {
        walked = makeProcessor (2, 2);
    }

    void run()
    {
        stockPrograms();
        for (step = 1; step <= steps && reports < maxReports; ++step)
        {
            takeOneStep();
            settle();
            if (dice.chance (reopenPercent))
                compareWithReopened();
        }
        step = steps;
        if (reports < maxReports)
            compareWithReopened();
    }

private:
    enum class Move
    {
        hostValue,
        hostValues,
        lockInput,
        snapshot,
        copySnapshot,
        program,
        savePreset,
        loadPreset,
        saveProject,
        restoreProject,
        saveProgram,
        restoreProgram,
        responsePath,
        play,
        prepare,
        release,
        changeThenPrepare
    };
    struct Weighted
    {
        Move move;
        int weight;
    };
    /** How often each move comes. Changes made after a block and followed
        by a preparation (a host stops the transport, changes the program
        and starts again at another rate), and deactivations with changes
        before the next preparation, come often: what the processor holds
        for the next block must survive them. */
    static constexpr Weighted moves[] = {
        { Move::hostValue, 16 },        { Move::hostValues, 4 },
        { Move::lockInput, 2 },         { Move::snapshot, 5 },
        { Move::copySnapshot, 2 },      { Move::program, 5 },
        { Move::savePreset, 3 },        { Move::loadPreset, 4 },
        { Move::saveProject, 2 },       { Move::restoreProject, 3 },
        { Move::saveProgram, 2 },       { Move::restoreProgram, 3 },
        { Move::responsePath, 4 },      { Move::play, 22 },
        { Move::prepare, 4 },           { Move::release, 3 },
        { Move::changeThenPrepare, 6 },
    };

    static constexpr int reopenPercent = 7;
    static constexpr int maxReports = 12;
    static constexpr size_t logLength = 14;

    void takeOneStep()
    {
        int total = 0;
        for (const auto& m : moves)
            total += m.weight;
        int roll = dice.below (total);
        Move move = Move::play;
        for (const auto& m : moves)
        {
            if (roll < m.weight)
            {
                move = m.move;
                break;
            }
            roll -= m.weight;
        }

        switch (move)
        {
        case Move::hostValue:
            setAnyHostValue();
            break;
        case Move::hostValues:
            for (int n = 2 + dice.below (5); n > 0; --n)
                setAnyHostValue();
            break;
        case Move::lockInput:
        {
            const bool locked = !walked->isStaticParameterLocked ("inputChannel");
            walked->setStaticParameterLocked ("inputChannel", locked);
            note (locked ? "input channel locked" : "input channel unlocked");
            break;
        }
        case Move::copySnapshot:
            copyActiveSnapshot();
            break;
        case Move::savePreset:
            note ("preset " + std::to_string (keep (presets, walked->createPatchXml (true))) + " saved");
            break;
        case Move::saveProject:
            note ("project " + std::to_string (keep (projects, stateOf (*walked))) + " saved");
            break;
        case Move::saveProgram:
        {
            juce::MemoryBlock state;
            walked->getCurrentProgramStateInformation (state);
            note ("program state " + std::to_string (keep (programs, state)) + " saved");
            break;
        }
        case Move::snapshot:
        case Move::program:
        case Move::loadPreset:
        case Move::restoreProject:
        case Move::restoreProgram:
            rewrite (move);
            break;
        case Move::responsePath:
            setAnyPath();
            break;
        case Move::play:
            play (1 + dice.below (6));
            break;
        case Move::prepare:
            prepareAnew();
            break;
        case Move::release:
            walked->releaseResources();
            released = true;
            note ("releaseResources");
            // Changes while deactivated, then (or later) the next preparation.
            for (int n = dice.below (3); n > 0; --n)
                anyChange();
            if (dice.chance (60))
                prepareAnew();
            break;
        case Move::changeThenPrepare:
            // Played, then changed while no block runs, then prepared again.
            play (1 + dice.below (2));
            anyChange();
            if (dice.chance (30))
                anyChange();
            prepareAnew();
            break;
        }
    }

    /** Every program and snapshot given values of its own, as a user builds
        them up before a session: rewrites then change what plays. Before the
        first preparation, as a host restores a project. */
    void stockPrograms()
    {
        for (int program = 0; program < Processor::numPrograms; ++program)
        {
            walked->setCurrentProgram (program);
            for (int snapshot = 0; snapshot < 2; ++snapshot)
            {
                walked->switchSnapshot (snapshot);
                for (int n = 3 + dice.below (6); n > 0; --n)
                {
                    const int index = anyParameter (dice);
                    walked->getHostParameter (index)->setValueNotifyingHost (
                        anyHostValue (dice, parameterTable[static_cast<size_t> (index)]));
                }
                if (dice.chance (25))
                    walked->setText (0, responseFiles().paths[dice.below (responseFiles().paths.size())]);
            }
            walked->switchSnapshot (0);
        }
        walked->setCurrentProgram (dice.below (Processor::numPrograms));
        note ("programs stocked, program " + std::to_string (walked->getCurrentProgram()) + " current");
    }

    void setAnyHostValue()
    {
        const int index = anyParameter (dice);
        const float value = anyHostValue (dice, parameterTable[static_cast<size_t> (index)]);
        walked->getHostParameter (index)->setValueNotifyingHost (value);
        note (std::string (parameterTable[static_cast<size_t> (index)].name) + " = " + number (value));
    }

    void setAnyPath()
    {
        const auto& paths = responseFiles().paths;
        const auto path = paths[dice.below (paths.size())];
        walked->setText (0, path);
        note ("response path \"" + juce::File (path).getFileName().toStdString() + "\"");
    }

    /** The editor's copy button: the active snapshot's values and texts
        into the other one of the current program (editor/SnapshotPage.h). */
    void copyActiveSnapshot()
    {
        auto& processor = *walked;
        const int from = processor.getPresetSlot (processor.getCurrentProgram()).activeChannel.load() == 1 ? 1 : 0;
        const int to = 1 - from;
        auto& slot = processor.getPresetSlot (processor.getCurrentProgram());
        const auto& source = slot.channels[from];
        auto& target = slot.channels[to];
        const int numValues =
            juce::jmin (processor.getParameterInfos().size(), static_cast<int> (source.values.size()));
        for (int i = 0; i < numValues; ++i)
            target.values[static_cast<size_t> (i)].store (
                source.values[static_cast<size_t> (i)].load (std::memory_order_relaxed), std::memory_order_relaxed);

        const juce::ScopedLock lock (processor.presetTextLock);
        for (int i = 0; i < processor.getNumTexts(); ++i)
            target.texts.set (i, source.texts[i]);
        note (std::string ("snapshot ") + (from == 0 ? "A copied to B" : "B copied to A"));
    }

    /** One of the changes a host or a user makes, for the moves that make
        one while no block runs. */
    void anyChange()
    {
        const Move rewrites[] = { Move::snapshot, Move::program, Move::loadPreset, Move::restoreProject,
                                  Move::restoreProgram };
        switch (dice.below (4))
        {
        case 0:
            setAnyHostValue();
            break;
        case 1:
            setAnyPath();
            break;
        default:
            rewrite (dice.pick (rewrites));
            break;
        }
    }

    /** A rewrite of every parameter; a load of something saved earlier
        saves it first when nothing was. */
    void rewrite (Move move)
    {
        switch (move)
        {
        case Move::snapshot:
        {
            const int snapshot = dice.below (2);
            walked->switchSnapshot (snapshot);
            note (std::string ("switchSnapshot ") + (snapshot == 0 ? "A" : "B"));
            break;
        }
        case Move::program:
        {
            const int program = dice.below (Processor::numPrograms);
            walked->setCurrentProgram (program);
            note ("setCurrentProgram " + std::to_string (program));
            break;
        }
        case Move::loadPreset:
        {
            if (presets.empty())
                keep (presets, walked->createPatchXml (true));
            const size_t which = static_cast<size_t> (dice.below (static_cast<int> (presets.size())));
            walked->loadPatchXml (&presets[which], true);
            note ("preset " + std::to_string (which) + " loaded");
            break;
        }
        case Move::restoreProject:
        {
            if (projects.empty())
                keep (projects, stateOf (*walked));
            const size_t which = static_cast<size_t> (dice.below (static_cast<int> (projects.size())));
            restore (*walked, projects[which]);
            note ("project " + std::to_string (which) + " restored");
            break;
        }
        case Move::restoreProgram:
        {
            if (programs.empty())
            {
                juce::MemoryBlock state;
                walked->getCurrentProgramStateInformation (state);
                keep (programs, state);
            }
            const size_t which = static_cast<size_t> (dice.below (static_cast<int> (programs.size())));
            walked->setCurrentProgramStateInformation (programs[which].getData(),
                                                       static_cast<int> (programs[which].getSize()));
            note ("program state " + std::to_string (which) + " restored");
            break;
        }
        default:
            break;
        }
    }

    /** Keeps a few saved items of each kind, one replaced at random once
        there are enough; returns where `item` went. */
    template <typename T> size_t keep (std::vector<T>& saved, const T& item)
    {
        constexpr size_t kept = 4;
        if (saved.size() < kept)
        {
            saved.push_back (item);
            return saved.size() - 1;
        }
        const auto slot = static_cast<size_t> (dice.below (static_cast<int> (kept)));
        saved[slot] = item;
        return slot;
    }

    void prepareAnew()
    {
        if (dice.chance (60) || !everPrepared)
        {
            sampleRate = dice.pick (sampleRates);
            blockSize = dice.pick (blockSizes);
        }
        walked->prepareToPlay (sampleRate, blockSize);
        everPrepared = true;
        released = false;
        note ("prepareToPlay " + number (sampleRate) + " Hz, " + std::to_string (blockSize) + " samples");
    }

    /** Blocks of the prepared size, shorter ones, and now and then longer
        ones than announced (the processor runs them in sections). */
    int anyBlockLength()
    {
        switch (dice.below (6))
        {
        case 0:
            return 1 + dice.below (blockSize);
        case 1:
            return blockSize + 1 + dice.below (2 * blockSize);
        default:
            return blockSize;
        }
    }

    /** `blocks` blocks of the test signal, the workers done after each;
        then what each module holds is checked against what the host shows. */
    void play (int blocks)
    {
        if (!everPrepared || released)
            prepareAnew();
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, anyBlockLength());
            fillSignal (buffer, static_cast<int> (position), sampleRate);
            position += buffer.getNumSamples();
            walked->processBlock (buffer, midi);
            if (!settleWorkers (*walked))
                report ("workers", { "a worker did not finish within 20 s" });
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float x = buffer.getSample (channel, i);
                    peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : INFINITY;
                }
        }
        note ("played " + std::to_string (blocks) + (blocks == 1 ? " block" : " blocks"));
        if (!(peak < 64.0f))
            report ("output", { "the output is not finite or far beyond full scale: peak " + number (peak) });
        report ("modules after a block", modulesDisagreeWithHost (*walked));
    }

    void settle()
    {
        if (!settleWorkers (*walked))
            report ("workers", { "a worker did not finish within 20 s" });
    }

    /** Opens the project, the current program's state and a preset saved
        now in fresh instances; compares what they show with what the
        walked instance shows, then plays all four alike until everything
        has settled and compares what they play. */
    void compareWithReopened()
    {
        play (1);
        const Saved forms[] = { Saved::project, Saved::currentProgram, Saved::preset };
        std::vector<std::unique_ptr<Processor>> reopened;
        for (const auto form : forms)
        {
            reopened.push_back (reopen (*walked, form, sampleRate, blockSize, dice.chance (25)));
            auto& fresh = *reopened.back();
            const std::string check = std::string ("reopening ") + nameOf (form);
            auto differences = hostValuesDiffer (*walked, fresh);
            // Every program a project carries, and both snapshots of the
            // current program's state, reopen as they would show once chosen.
            const auto add = [&differences] (const std::vector<std::string>& more)
            { differences.insert (differences.end(), more.begin(), more.end()); };
            if (form == Saved::project)
                for (int program = 0; program < Processor::numPrograms; ++program)
                    add (programDiffers (*walked, program, fresh, program));
            if (form == Saved::currentProgram)
                add (programDiffers (*walked, walked->getCurrentProgram(), fresh, fresh.getCurrentProgram()));
            report (check, differences);
            if (form == Saved::project &&
                (fresh.getCurrentProgram() != walked->getCurrentProgram() ||
                 fresh.getPresetSlot (fresh.getCurrentProgram()).activeChannel.load() !=
                     walked->getPresetSlot (walked->getCurrentProgram()).activeChannel.load()))
                report (check,
                        { "program " + std::to_string (walked->getCurrentProgram()) + " snapshot " +
                          std::to_string (walked->getPresetSlot (walked->getCurrentProgram()).activeChannel.load()) +
                          " reopened as program " + std::to_string (fresh.getCurrentProgram()) + " snapshot " +
                          std::to_string (fresh.getPresetSlot (fresh.getCurrentProgram()).activeChannel.load()) });
        }

        std::vector<Processor*> instances{ walked.get() };
        for (auto& fresh : reopened)
            instances.push_back (fresh.get());
        const auto distances = playUntilAgreed (instances);
        note ("played all four alike for " + number (distances.seconds) + " s");

        report ("settled walked instance", settledProcessorDisagreesWithHost (*walked, sampleRate));
        report ("modules after a block", modulesDisagreeWithHost (*walked));
        for (size_t k = 0; k < reopened.size(); ++k)
        {
            const std::string form = nameOf (forms[k]);
            report ("settled instance reopening " + form, settledProcessorDisagreesWithHost (*reopened[k], sampleRate));
            report ("modules of the instance reopening " + form, modulesDisagreeWithHost (*reopened[k]));
            const double last = distances.last[k];
            const double earlier = distances.earlier[k];
            if (last > agreementDb && last > earlier - shrinkingDbPerSecond * shrinkingOverSeconds)
                report ("sound of " + form + " reopened",
                        { "plays " + number (last) + " dB of the peak away from the walked instance after " +
                          number (distances.seconds) + " s alike at " + number (sampleRate) + " Hz (" +
                          number (earlier) + " dB " + number (shrinkingOverSeconds) + " s before)" });
        }
    }

    /** How far each reopened instance plays from the walked one, in dB of
        the peak: in the last window, and shrinkingOverSeconds before it. */
    struct Distances
    {
        double seconds = 0.0; ///< played alike
        std::vector<double> last, earlier;
    };

    /** Plays the walked instance (first) and the reopened ones alike, window
        by window from the end of the fades on, until every reopened one
        agrees with the walked one or the longest wait has passed. */
    Distances playUntilAgreed (const std::vector<Processor*>& instances)
    {
        const int window = static_cast<int> (windowSeconds * sampleRate);
        const auto windowsBack = static_cast<size_t> (std::lround (shrinkingOverSeconds / windowSeconds));
        std::vector<std::vector<double>> history (instances.size() - 1);
        playAlike (instances, sampleRate, blockSize, position, static_cast<int> (fadesSeconds * sampleRate));
        Distances distances;
        distances.seconds = fadesSeconds;
        for (bool agreed = false; !agreed && distances.seconds < longestWaitSeconds;)
        {
            const auto heard = playAlike (instances, sampleRate, blockSize, position, window);
            distances.seconds += windowSeconds;
            agreed = true;
            for (size_t k = 0; k < history.size(); ++k)
            {
                history[k].push_back (differenceDb (heard[0], heard[k + 1]));
                agreed = agreed && history[k].back() <= agreementDb;
            }
        }
        for (const auto& h : history)
        {
            distances.last.push_back (h.back());
            distances.earlier.push_back (h[h.size() > windowsBack ? h.size() - 1 - windowsBack : 0]);
        }
        return distances;
    }

    void note (const std::string& what)
    {
        log.push_back ("step " + std::to_string (step) + ": " + what);
        if (log.size() > logLength)
            log.pop_front();
    }

    /** Reports each difference once per walk (by its check and the first
        word: the parameter), with the seed and step that replay it. */
    void report (const std::string& check, const std::vector<std::string>& differences)
    {
        constexpr int maxLines = 10;
        std::string fresh;
        int lines = 0, more = 0;
        for (const auto& difference : differences)
            if (reported.insert (check + "/" + difference.substr (0, difference.find (' '))).second)
            {
                if (lines++ < maxLines)
                    fresh += "\n    " + difference;
                else
                    ++more;
            }
        if (fresh.empty() || reports >= maxReports)
            return;
        ++reports;
        if (more > 0)
            fresh += "\n    (and " + std::to_string (more) + " more)";
        std::string recent;
        for (const auto& line : log)
            recent += "\n    " + line;
        ADD_FAILURE() << "walk seed " << seed << ", step " << step << " (ZORBEX_WALK_SEEDS=" << seed
                      << " ZORBEX_WALK_STEPS=" << step << " replays it), " << check << ":" << fresh
                      << "\n  the steps before:" << recent;
    }

    const uint32_t seed;
    const int steps;
    Dice dice;
    std::unique_ptr<Processor> walked;
    int step = 0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool everPrepared = false;
    bool released = false;
    int64_t position = 0;
    std::vector<juce::XmlElement> presets;
    std::vector<juce::MemoryBlock> projects, programs;
    std::deque<std::string> log;
    std::set<std::string> reported;
    int reports = 0;
};

class ProcessorWalk : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P (ProcessorWalk, WhatTheHostShowsSavesAndPlaysIsOne)
{
    Walk (GetParam(), walkSteps()).run();
}

INSTANTIATE_TEST_SUITE_P (Seeds, ProcessorWalk, ::testing::ValuesIn (walkSeeds()),
                          [] (const auto& info) { return "Seed" + std::to_string (info.param); });
} // namespace
