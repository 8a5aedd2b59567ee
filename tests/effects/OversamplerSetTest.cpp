/*
 * Checks the oversampler set, which picks an oversampling factor from a choice index and upsamples
 * float and double blocks. The tests cover which choices select, the factor and integer latency in
 * both of its modes, and blocks it refuses before or beyond initProcessing.
 */
#include "effects/OversamplerSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (OversamplerSet, OnlyTheOversampledChoicesSelect)
{
    OversamplerSet set (true);
    EXPECT_EQ (set.getIndex(), 0);
    const struct
    {
        int choice;
        int64_t index;
    } steps[] = { { 3, 1 }, { 1, 1 }, { 0, 1 }, { 4, 2 }, { 5, 2 }, { -1, 2 }, { 2, 0 }, { 1000, 0 } };
    for (const auto& s : steps)
    {
        set.setIndex (s.choice);
        EXPECT_EQ (set.getIndex(), s.index) << s.choice;
    }
}

TEST (OversamplerSet, UpsamplesByTheSelectedFactorWithIntegerLatency)
{
    for (bool fast : { true, false })
    {
        OversamplerSet set (fast);
        set.initProcessing (64);
        std::vector<float> left (64, 0.25f), right (64, -0.25f);
        std::vector<double> leftD (64, 0.25), rightD (64, -0.25);
        float* floats[] = { left.data(), right.data() };
        double* doubles[] = { leftD.data(), rightD.data() };
        for (int choice = 2; choice <= 4; ++choice)
        {
            set.setIndex (choice);
            // Choice 2 upsamples by 2, choice 3 by 4, and choice 4 by 8.
            const size_t factor = size_t{ 1 } << (choice - 1);
            const auto up = set.processUp (juce::dsp::AudioBlock<const float> (floats, 2, 64));
            EXPECT_EQ (up.getNumSamples(), 64 * factor);
            EXPECT_EQ (up.getNumChannels(), 2u);
            const auto upD = set.processUpDouble (juce::dsp::AudioBlock<const double> (doubles, 2, 64));
            EXPECT_EQ (upD.getNumSamples(), 64 * factor);

            const float latency = set.getFloatOversampler().getLatencyInSamples();
            // The latency must be a whole number of samples for every factor in both modes.
            EXPECT_EQ (latency, std::round (latency)) << fast << " " << choice;
            EXPECT_EQ (set.getFloatOversampler().getOversamplingFactor(), factor);
        }
        set.reset();
    }
}

TEST (OversamplerSet, RefusesBlocksItWasNotSizedFor)
{
    OversamplerSet set (true);
    std::vector<float> left (128, 0.1f), right (128, 0.1f), third (128, 0.1f);
    float* channels[] = { left.data(), right.data(), third.data() };
    // Before initProcessing every block is refused with an empty result.
    EXPECT_EQ (set.processUp (juce::dsp::AudioBlock<const float> (channels, 2, 32)).getNumSamples(), 0u);

    set.initProcessing (64);
    EXPECT_EQ (set.processUp (juce::dsp::AudioBlock<const float> (channels, 2, 128)).getNumSamples(), 0u);
    // Only the first two of three channels are processed. Index 0 doubles 64 samples to 128.
    const auto up = set.processUp (juce::dsp::AudioBlock<const float> (channels, 3, 64));
    EXPECT_EQ (up.getNumChannels(), 2u);
    EXPECT_EQ (up.getNumSamples(), 128u);
}
