#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <memory>

/** The framework's oversamplers for 2x, 4x and 8x, in float and in double,
    stereo and with integer latency, and a selection among them. A holder
    for a module that would run at a raised rate.

    Threads: construction, initProcessing and setIndex belong to
    preparation; reset and the process calls to the audio thread. */
class OversamplerSet
{
public:
    /** fastFilters: half-band equiripple FIR at normal quality (less CPU);
        otherwise half-band polyphase IIR at maximum quality. */
    explicit OversamplerSet (bool fastFilters);
    ~OversamplerSet();

    OversamplerSet (const OversamplerSet&) = delete;
    OversamplerSet& operator= (const OversamplerSet&) = delete;

    /** Sizes all six for blocks of up to maximumBlockSize samples. */
    void initProcessing (int maximumBlockSize);
    void reset();

    /** Choices 2, 3 and 4 select 2x, 4x and 8x; any other choice keeps the
        current selection. */
    void setIndex (int choice);
    int64_t getIndex() const { return index; }

    /** Upsamples with the selected oversampler and returns its raised-rate
        block. A block longer than initProcessing allowed, or any block
        before it, yields an empty block; channels past the second are left
        out. */
    juce::dsp::AudioBlock<float> processUp (const juce::dsp::AudioBlock<const float>& block);
    juce::dsp::AudioBlock<double> processUpDouble (const juce::dsp::AudioBlock<const double>& block);

    /** The selected pair, for latency and downsampling. */
    juce::dsp::Oversampling<float>& getFloatOversampler() { return *floatOversamplers[static_cast<size_t> (index)]; }
    juce::dsp::Oversampling<double>& getDoubleOversampler() { return *doubleOversamplers[static_cast<size_t> (index)]; }

    static constexpr int numChannels = 2;

private:
    template <typename Sample>
    static juce::dsp::AudioBlock<Sample> upsample (juce::dsp::Oversampling<Sample>& oversampler,
                                                   const juce::dsp::AudioBlock<const Sample>& block,
                                                   int maximumBlockSize);

    int64_t index = 0;
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 3> floatOversamplers;
    std::array<std::unique_ptr<juce::dsp::Oversampling<double>>, 3> doubleOversamplers;
    int preparedBlockSize = 0;
};
