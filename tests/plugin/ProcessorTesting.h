#pragma once

#include "plugin/PluginProcessor.h"
#include "support/AmpRunning.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

/** Sets a host parameter through the host's path (listener included).
    Choices and switches take their index (0/1 for a switch). */
inline void setHostValue (BrasmoriaZorbexAudioProcessor& processor, int index, float value)
{
    auto* parameter = processor.getHostParameter (index);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        parameter->setValueNotifyingHost (choice->convertTo0to1 (value));
    else
        parameter->setValueNotifyingHost (value);
}

/** The whole state, as a host saves it in its project. */
inline juce::MemoryBlock stateOf (BrasmoriaZorbexAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Restores a whole state, as a host reopening its project does. */
inline void restore (BrasmoriaZorbexAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** A processor with the given channel layout, prepared like a host does. */
inline std::unique_ptr<BrasmoriaZorbexAudioProcessor> makeProcessor (int ins, int outs)
{
    auto processor = std::make_unique<BrasmoriaZorbexAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
    processor->setBusesLayout (layout);
    return processor;
}

/** Every module off, both volumes at unity: the chain should be a wire. */
inline void switchModulesOff (BrasmoriaZorbexAudioProcessor& processor)
{
    setHostValue (processor, ParameterIndex::gateOn, 0.0f);
    setHostValue (processor, ParameterIndex::ampOn, 0.0f);
    setHostValue (processor, ParameterIndex::cabOnA, 0.0f);
    setHostValue (processor, ParameterIndex::cabOnB, 0.0f);
    setHostValue (processor, ParameterIndex::outputFilterOn, 0.0f);
    setHostValue (processor, ParameterIndex::limiterOn, 0.0f);
    setHostValue (processor, ParameterIndex::inputVolume, 0.5f);
    setHostValue (processor, ParameterIndex::outputVolume, 0.5f);
}

/** A decaying two-tone test signal, different on each channel. */
inline void fillSignal (juce::AudioBuffer<float>& buffer, int offset, double sampleRate = 48000.0)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = (offset + i) / sampleRate;
            buffer.setSample (
                channel, i,
                static_cast<float> (0.3 * std::sin (2.0 * 3.141592653589793 * (110.0 + 55.0 * channel) * t) +
                                    0.1 * std::sin (2.0 * 3.141592653589793 * 1234.5 * t)));
        }
}

/** prepareToPlay, then waits until the cabinet, the loader and the
    amplifier worker are done, so what follows does not depend on the
    workers' timing. */
inline void prepareSettled (BrasmoriaZorbexAudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.prepareToPlay (sampleRate, blockSize);
    processor.getCabinet().waitForPendingWork (5000);
    processor.getIRLoader().waitForPendingWork (5000);
    processor.waitForPendingAmpWork (5000);
}

/** Sets the amplifier type or channel and waits until the amplifier worker
    has prepared it: the next block starts the crossfade. */
inline void setAmpValueSettled (BrasmoriaZorbexAudioProcessor& processor, int index, float value)
{
    setHostValue (processor, index, value);
    processor.waitForPendingAmpWork (5000);
}

/** read (amplifier) on the amplifier of `type` (0..2; each is a class of
    its own). */
template <typename Read> auto readAmp (BrasmoriaZorbexAudioProcessor& processor, int type, Read&& read)
{
    switch (type)
    {
    case 0:
        return read (processor.getMark1Amp());
    case 1:
        return read (processor.getMark2Amp());
    default:
        return read (processor.getMark3Amp());
    }
}

/** What the amplifier in use runs. */
inline AmpRunning ampInUseRunning (BrasmoriaZorbexAudioProcessor& processor)
{
    return readAmp (processor, processor.getActiveAmpType(), [] (auto& amp) { return ampRunning (amp); });
}

/** What the host parameters ask the amplifier to run. */
inline AmpRunning ampAskedFor (BrasmoriaZorbexAudioProcessor& processor)
{
    auto index = [&processor] (int parameter)
    { return static_cast<juce::AudioParameterChoice*> (processor.getHostParameter (parameter))->getIndex(); };
    const bool on = static_cast<juce::AudioParameterBool*> (processor.getHostParameter (ParameterIndex::ampOn))->get();
    return { index (ParameterIndex::ampChannel), on, index (ParameterIndex::oversampling) };
}

/** The amplifiers' owed work (their workers do it in a plug-in; the test
    does it on its own thread as an offline render does), so fades,
    crossfades and re-preparations can end. */
inline void runAmpTimers (BrasmoriaZorbexAudioProcessor& processor)
{
    processor.getMark1Amp().finishPendingWork();
    processor.getMark2Amp().finishPendingWork();
    processor.getMark3Amp().finishPendingWork();
}

/** Runs `blocks` blocks of the test signal and the amplifiers' timer work
    after each. */
inline void playWithTimer (BrasmoriaZorbexAudioProcessor& processor, double sampleRate, int blockSize, int blocks)
{
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        fillSignal (buffer, b * blockSize, sampleRate);
        processor.processBlock (buffer, midi);
        runAmpTimers (processor);
    }
}

/** What the module a host parameter feeds holds of it; none for the values
    the processor reads itself at each block (bypass, input, volumes,
    amplifier type). */
inline std::optional<float> moduleHolds (BrasmoriaZorbexAudioProcessor& processor, int index)
{
    const auto& spec = parameterTable[static_cast<size_t> (index)];
    switch (spec.receiver)
    {
    case ParameterReceiver::noiseGate:
        return processor.getNoiseGate().getParameter (spec.moduleIndex);
    case ParameterReceiver::amplifiers:
        return readAmp (processor, processor.getActiveAmpType(),
                        [&spec] (auto& amp) { return amp.getParameter (spec.moduleIndex); });
    case ParameterReceiver::cabinet:
        return processor.getCabinet().getParameter (spec.moduleIndex);
    case ParameterReceiver::irLoader:
        return processor.getIRLoader().getParameter (spec.moduleIndex);
    case ParameterReceiver::outputFilter:
        return processor.getOutputFilter().getParameter (spec.moduleIndex);
    case ParameterReceiver::limiter:
        // The limiter keeps its one switch in its on/off frame alone.
        return processor.getLimiter().getFrame().getTarget() ? 1.0f : 0.0f;
    case ParameterReceiver::processor:
        break;
    }
    return std::nullopt;
}

/** What the host shows of a parameter, in the terms its module takes: a
    switch off or on, a choice's step, a knob's value (the microphone axis
    folded about its centre). */
inline float shownToModule (BrasmoriaZorbexAudioProcessor& processor, int index)
{
    auto* parameter = processor.getHostParameter (index);
    float shown = parameter->getValue();
    if (auto* onOff = dynamic_cast<juce::AudioParameterBool*> (parameter))
        shown = onOff->get() ? 1.0f : 0.0f;
    return parameterTable[static_cast<size_t> (index)].axisTransform ? axisTransform (shown) : shown;
}
