#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>

/** The processor benchmarks' input: a steady tone at -10 dBFS, the same in
    both channels, continuing from sample `position` of the stream. */
inline void fillBenchSignal (juce::AudioBuffer<float>& buffer, std::int64_t position)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i,
                              0.3f * static_cast<float> (std::sin (0.0143 * static_cast<double> (position + i))));
}
