/*
 * Holds three stereo oversamplers for each sample type, at factors 2, 4 and 8, and builds all six
 * in the constructor. initProcessing must run before any upsampling, because the block size it
 * records is the only size that processUp and processUpDouble let through. setIndex picks one slot
 * that both sample types share, so the float and double paths upsample at the same factor.
 */
#include "effects/OversamplerSet.h"

OversamplerSet::OversamplerSet (bool fastFilters)
{
    const auto filterType = fastFilters ? juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple
                                        : juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR;
    const bool maximumQuality = !fastFilters;
    for (size_t k = 0; k < 3; ++k)
    {
        // k = 0, 1 and 2 give exponents 1, 2 and 3, which are factors 2, 4 and 8. Slot k is what
        // setIndex later selects.
        const size_t exponent = k + 1;
        floatOversamplers[k] = std::make_unique<juce::dsp::Oversampling<float>> (
            static_cast<size_t> (numChannels), exponent, filterType, maximumQuality, true);
        // The double oversampler gets the float type's filter choice through a cast between the
        // two FilterType enums, so both sample types filter alike.
        doubleOversamplers[k] = std::make_unique<juce::dsp::Oversampling<double>> (
            static_cast<size_t> (numChannels), exponent,
            static_cast<juce::dsp::Oversampling<double>::FilterType> (filterType), maximumQuality, true);
    }
}

OversamplerSet::~OversamplerSet() = default;

void OversamplerSet::initProcessing (int maximumBlockSize)
{
    // A negative size is treated as 0, and upsample then refuses every non-empty block.
    const int size = maximumBlockSize > 0 ? maximumBlockSize : 0;
    for (size_t k = 0; k < 3; ++k)
    {
        floatOversamplers[k]->initProcessing (static_cast<size_t> (size));
        doubleOversamplers[k]->initProcessing (static_cast<size_t> (size));
    }
    // upsample compares every incoming block against this size.
    preparedBlockSize = size;
}

void OversamplerSet::reset()
{
    for (size_t k = 0; k < 3; ++k)
    {
        floatOversamplers[k]->reset();
        doubleOversamplers[k]->reset();
    }
}

void OversamplerSet::setIndex (int choice)
{
    // Choices are the oversampling menu's item ids: 1 "OFF", 2 "2x", 3 "4x",
    // 4 "8x". Only the oversampled ones map onto the set; "OFF" or anything
    // else would select outside it.
    if (choice >= 2 && choice <= 4)
        index = choice - 2;
}

template <typename Sample>
juce::dsp::AudioBlock<Sample> OversamplerSet::upsample (juce::dsp::Oversampling<Sample>& oversampler,
                                                        const juce::dsp::AudioBlock<const Sample>& block,
                                                        int maximumBlockSize)
{
    // The framework's stages write past their buffers when handed more than
    // they were sized for, so such a block is refused here.
    if (block.getNumSamples() > static_cast<size_t> (maximumBlockSize) || block.getNumChannels() == 0)
        return {};
    // A block with more than two channels is cut to its first two. For example, six channels in
    // gives two channels upsampled, and a mono block stays mono.
    const size_t channels = std::min (block.getNumChannels(), static_cast<size_t> (numChannels));
    return oversampler.processSamplesUp (block.getSubsetChannelBlock (0, channels));
}

juce::dsp::AudioBlock<float> OversamplerSet::processUp (const juce::dsp::AudioBlock<const float>& block)
{
    // index stays 0 until setIndex sees 2, 3 or 4, so the 2x oversampler plays by default.
    return upsample (*floatOversamplers[static_cast<size_t> (index)], block, preparedBlockSize);
}

juce::dsp::AudioBlock<double> OversamplerSet::processUpDouble (const juce::dsp::AudioBlock<const double>& block)
{
    return upsample (*doubleOversamplers[static_cast<size_t> (index)], block, preparedBlockSize);
}
