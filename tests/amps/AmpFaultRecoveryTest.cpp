#include "AmpModuleTesting.h"
#include "amps/AmpModules.h"
#include "support/FaultTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// One NaN, infinite or 1e30 block must not silence an amplifier for good, at
// any oversampling: it is played as silence, and the output goes on as that
// of a twin that got silence instead.
namespace
{
constexpr float rate = 44100.0f;
constexpr int block = 256;

/** A module brought up as the processor does, then taken to oversampling
    2^exponent through its own sequence (fade to silence, the owed work's
    re-preparation and settle, fade back in). */
template <typename Amp> std::unique_ptr<Amp> bringUp (int exponent)
{
    auto amp = AmpModuleTesting::makeModule<Amp> (rate, block);

    const auto runSilence = [&] (int blocks)
    {
        std::vector<float> l (block), r (block);
        for (int b = 0; b < blocks; ++b)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            amp->processStereo (l.data(), r.data(), block);
        }
    };
    runSilence (4);
    if (exponent > 0)
    {
        amp->setParameter (11, static_cast<float> (exponent) / 3.0f);
        amp->parameterChanged (11);
        runSilence (64); // the quarter-second fade to silence
        amp->finishPendingWork();
        runSilence (static_cast<int> (rate / block)); // the fade back in
    }
    EXPECT_EQ (amp->template getPreamp<0>().getActiveExponent(), exponent);
    EXPECT_EQ (amp->getFadeState(), 2);
    return amp;
}

template <typename Amp> void checkAmplifier (const char* name)
{
    for (int exponent = 0; exponent <= 3; ++exponent)
    {
        auto faulty = bringUp<Amp> (exponent);
        auto clean = bringUp<Amp> (exponent);
        FaultTesting::Options options;
        options.sampleRate = rate;
        options.blockSize = block;
        options.blocksBefore = 20;
        options.compareBlocks = 40;
        const auto processorFor = [] (Amp& amp) -> FaultTesting::BlockProcessor
        { return [&amp] (float* l, float* r, int n) { amp.processStereo (l, r, n); }; };
        FaultTesting::expectRecoveryFromEveryFault (processorFor (*faulty), processorFor (*clean), options,
                                                    std::string (name) + " at " + std::to_string (1 << exponent) + "x");
    }
}
} // namespace

TEST (AmpFaultRecovery, EveryAmplifierAtEveryOversamplingRecoversFromAFaultBlock)
{
    checkAmplifier<Mark1Amp> ("A");
    checkAmplifier<Mark2Amp> ("B");
    checkAmplifier<Mark3Amp> ("C");
}
