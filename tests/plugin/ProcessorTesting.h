#pragma once

#include "plugin/PluginProcessor.h"

#include <cmath>
#include <memory>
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

/** prepareToPlay, then waits until the cabinet and the loader have handed
    their responses over, so what follows does not depend on the worker's
    timing. */
inline void prepareSettled (BrasmoriaZorbexAudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.prepareToPlay (sampleRate, blockSize);
    processor.getCabinet().waitForPendingWork (5000);
    processor.getIRLoader().waitForPendingWork (5000);
}
