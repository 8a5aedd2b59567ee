#include "AmpModuleTesting.h"
#include "amps/AmpModules.h"
#include "support/AllocationGuard.h"
#include "support/AmpRunning.h"
#include "support/Stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The amplifier modules on their real tables: parameter mapping, the fade
// machine measured on the output, the oversampling sequence driven through
// finishPendingWork, bypass, and which table each reader got.
namespace
{
std::vector<float> sine (int n, float amplitude = 0.3f, double hz = 220.0, double rate = 44100.0)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] =
            amplitude * static_cast<float> (std::sin (2.0 * std::numbers::pi * hz * i / rate) + 0.2);
    return x;
}

using AmpModuleTesting::makeModule;

template <typename Amp> std::vector<float> run (Amp& amp, std::vector<float> x, int blockSize = 256)
{
    for (size_t start = 0; start < x.size(); start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (x.size() - start, static_cast<size_t> (blockSize)));
        amp.processMono (x.data() + start, n);
    }
    return x;
}

/** Output = (1 - w) a + w b with w rising linearly: the fade length 1/slope
    of w, fitted over the samples [from, to) where a and b differ clearly. */
double fadeLength (const std::vector<float>& out, const std::vector<float>& a, const std::vector<float>& b, int from,
                   int to)
{
    double sumI = 0, sumW = 0, sumII = 0, sumIW = 0;
    int count = 0;
    for (int i = from; i < to; ++i)
    {
        const double diff = static_cast<double> (b[size_t (i)]) - a[size_t (i)];
        if (std::abs (diff) < 0.02)
            continue;
        const double w = (static_cast<double> (out[size_t (i)]) - a[size_t (i)]) / diff;
        sumI += i;
        sumW += w;
        sumII += double (i) * i;
        sumIW += double (i) * w;
        ++count;
    }
    const double slope = (count * sumIW - sumI * sumW) / (count * sumII - sumI * sumI);
    return 1.0 / slope;
}

TEST (AmpModuleParameters, RoundingTiesToEvenAndGuardsTheIndex)
{
    auto amp = std::make_unique<Mark1Amp>();
    struct Case
    {
        int index;
        float value;
        int expected;
    };
    const Case cases[] = {
        { 1, 0.0f, 0 },      { 1, 0.25f, 0 },     { 1, 0.2501f, 1 }, { 1, 0.5f, 1 },      { 1, 0.75f, 2 },
        { 1, 0.7499f, 1 },   { 1, 1.0f, 2 },      { 1, -0.5f, 0 },   { 1, 3.0f, 2 },      { 1, NAN, 0 },
        { 11, 1.0f / 6, 0 }, { 11, 1.0f / 3, 1 }, { 11, 0.5f, 2 },   { 11, 2.0f / 3, 2 }, { 11, 5.0f / 6, 2 },
        { 11, 1.0f, 3 },     { 11, 7.0f, 3 },     { 11, -1.0f, 0 },
    };
    for (const auto& c : cases)
    {
        amp->setParameter (c.index, c.value);
        const int got = c.index == 1 ? amp->getRequestedChannel() : amp->getTargetExponent();
        EXPECT_EQ (got, c.expected) << "parameter " << c.index << " value " << c.value;
    }
}

TEST (AmpModuleParameters, NamesDefaultsAndIgnoredIndices)
{
    auto a = std::make_unique<Mark1Amp>();
    auto b = std::make_unique<Mark2Amp>();
    auto c = std::make_unique<Mark3Amp>();
    EXPECT_STREQ (a->getName(), "Mark1Amp");
    EXPECT_STREQ (b->getName(), "Mark2Amp");
    EXPECT_STREQ (c->getName(), "Mark3Amp");

    const char* names[] = { "OnBypass", "Channel",   "Gain",   "Low",  "Mid", "High",
                            "Presence", "Resonance", "Master", "Bias", "Sag", "Oversampling" };
    const float defaults[] = { 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f };
    EXPECT_EQ (a->getNumParameters(), 12);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_STREQ (a->getParameterName (i), names[i]);
        EXPECT_EQ (a->getDefaultParameter (i), defaults[i]);
        EXPECT_EQ (a->getParameter (i), defaults[i]);
    }
    EXPECT_STREQ (a->getParameterName (12), "");
    EXPECT_EQ (a->getDefaultParameter (-1), 0.0f);

    a->setParameter (12, 0.7f);
    a->setParameter (-1, 0.7f);
    a->parameterChanged (12);
    a->parameterChanged (-1);
    EXPECT_EQ (a->getParameter (11), 0.0f);

    // Knob values reach all three channels' chains by the next block.
    a->setParameter (2, 0.8f);
    a->setParameter (10, 0.3f);
    float block[4] = {};
    a->processMono (block, 4);
    EXPECT_EQ (a->getPreamp<0>().getGain(), 0.8f);
    EXPECT_EQ (a->getPreamp<2>().getGain(), 0.8f);
    EXPECT_EQ (a->getPowerAmp<1>().getSag(), 0.3f);
}

// ---------------------------------------------------------------------------
// Fade lengths, measured on the output
// ---------------------------------------------------------------------------

enum class Fade
{
    bypass,
    silence,
    crossfade
};

struct FadeCase
{
    Fade fade;
    float rate;
    int expected;
};

class AmpModuleFades : public ::testing::TestWithParam<FadeCase>
{
};

TEST_P (AmpModuleFades, LengthOnTheOutput)
{
    const auto [fade, rate, expected] = GetParam();
    constexpr int block = 256;
    const int n = expected + 600;
    const auto input = sine (n, 0.3f, 220.0, rate);

    // The module under test, and references that stay as they are.
    auto amp = makeModule<Mark1Amp> (rate, block);
    auto reference = makeModule<Mark1Amp> (rate, block);
    std::unique_ptr<Mark1Amp> newChannel;

    std::vector<float> from, to;
    if (fade == Fade::bypass)
    {
        amp->setParameter (0, 0.0f);
        amp->parameterChanged (0);
        from = run (*reference, input, block);
        to = input;
    }
    else if (fade == Fade::silence)
    {
        amp->setParameter (11, 1.0f / 3);
        amp->parameterChanged (11);
        from = run (*reference, input, block);
        to.assign (input.size(), 0.0f);
    }
    else
    {
        amp->setParameter (1, 0.5f);
        amp->parameterChanged (1);
        newChannel = makeModule<Mark1Amp> (rate, block, 1.0f, 0.5f);
        from = run (*reference, input, block);
        to = run (*newChannel, input, block);
    }

    const auto out = run (*amp, input, block);
    const double measured = fadeLength (out, from, to, 4, expected - 4);
    // 215 at 48 kHz, not 216; long fades drift by the float sum of their steps.
    EXPECT_NEAR (measured, expected, 0.3 + 1.0e-4 * expected);

    // After the fade the output is the target alone.
    int end = n;
    while (end > 0 && out[size_t (end - 1)] == to[size_t (end - 1)])
        --end;
    EXPECT_NEAR (end, expected, 3);
    for (int i = expected + 8; i < n; ++i)
        ASSERT_EQ (out[size_t (i)], to[size_t (i)]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (
    Lengths, AmpModuleFades,
    ::testing::Values (FadeCase{ Fade::bypass, 44100.0f, 198 }, FadeCase{ Fade::bypass, 48000.0f, 215 },
                       FadeCase{ Fade::bypass, 96000.0f, 431 }, FadeCase{ Fade::silence, 44100.0f, 11025 },
                       FadeCase{ Fade::silence, 48000.0f, 12000 }, FadeCase{ Fade::crossfade, 44100.0f, 2048 },
                       FadeCase{ Fade::crossfade, 48000.0f, 2048 }, FadeCase{ Fade::crossfade, 32000.0f, 1024 }));

/** The settle is exactly trunc(0.35 fs) samples of silence: chains settled by
    hand for that many samples sound bit-identical to the module's, one sample
    fewer does not. */
TEST (AmpModuleSettle, RunsThirtyFiveHundredthsOfASecond)
{
    struct Case
    {
        float rate;
        int samples;
    };
    for (const Case c : { Case{ 44100.0f, 15435 }, Case{ 48000.0f, 16800 } })
    {
        auto amp = makeModule<Mark1Amp> (c.rate, 64);
        EXPECT_EQ (amp->getSettleLength(), c.samples);
        const auto input = sine (64, 0.3f, 220.0, c.rate);
        const auto out = run (*amp, input, 64);

        for (const int settle : { c.samples, c.samples - 1 })
        {
            auto hand = std::make_unique<Mark1Amp>();
            hand->setSampleRate (c.rate);
            hand->init();
            auto& pre = hand->getPreamp<0>();
            auto& power = hand->getPowerAmp<0>();
            pre.updateOversampling();
            power.updateOversampling();
            for (int i = 0; i < settle; ++i)
            {
                double l = 0.0, r = 0.0;
                pre.processSampleStereo (&l, &r);
                power.processSampleStereo (&l, &r);
            }
            auto x = input;
            pre.processMono (x.data(), 64);
            power.processMono (x.data(), 64);
            EXPECT_EQ (x == out, settle == c.samples) << c.rate << " Hz, settle " << settle;
        }
    }
}

// ---------------------------------------------------------------------------
// Oversampling changes
// ---------------------------------------------------------------------------

TEST (AmpModuleOversampling, FadesToSilenceIsRepreparedOffTheAudioThreadAndFadesBackIn)
{
    constexpr float rate = 44100.0f;
    constexpr int block = 512;
    auto amp = makeModule<Mark1Amp> (rate, block);
    const auto input = sine (11025 + 1024, 0.3f, 220.0, rate);

    amp->setParameter (11, 1.0f / 3);
    amp->parameterChanged (11);
    auto out = run (*amp, input, block);
    EXPECT_EQ (amp->getFadeState(), 6);
    EXPECT_NE (out[100], 0.0f);
    for (size_t i = 11026; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    EXPECT_TRUE (amp->isSilenceAcknowledged());
    EXPECT_EQ (amp->getPreamp<0>().getActiveExponent(), 0); // not yet re-prepared

    // Still silent until the owed work has been done.
    out = run (*amp, sine (block), block);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);

    amp->finishPendingWork();
    EXPECT_EQ (amp->getPreamp<0>().getActiveExponent(), 1);
    EXPECT_EQ (amp->getPowerAmp<0>().getActiveExponent(), 1);
    EXPECT_FALSE (amp->isSilenceAcknowledged());

    out = run (*amp, input, block);
    EXPECT_EQ (out[0], 0.0f); // the fade-in starts from silence
    EXPECT_NE (out[6000], 0.0f);
    EXPECT_EQ (amp->getFadeState(), 2);

    // The same exponent again changes nothing.
    amp->parameterChanged (11);
    run (*amp, sine (block), block);
    EXPECT_EQ (amp->getFadeState(), 2);

    // After a full parameter push the chains run the exponent it prepared:
    // a request for that one changes nothing either, another one runs the
    // sequence.
    amp->init();
    for (int i = 0; i < 12; ++i)
        amp->setParameter (i, amp->getParameter (i));
    amp->applyParametersImmediately();
    amp->parameterChanged (11);
    run (*amp, sine (block), block);
    EXPECT_EQ (amp->getFadeState(), 2);
    amp->setParameter (11, 2.0f / 3);
    amp->parameterChanged (11);
    run (*amp, sine (block), block);
    EXPECT_EQ (amp->getFadeState(), 5);
}

TEST (AmpModuleOversampling, BypassedModulePassesInputAndIsPreparedBeforeTheNextBlock)
{
    auto amp = makeModule<Mark2Amp> (44100.0f, 256, 0.0f);
    amp->setParameter (11, 1.0f / 3);
    amp->parameterChanged (11);
    const auto input = sine (256);
    EXPECT_EQ (run (*amp, input), input);
    EXPECT_TRUE (amp->isSilenceAcknowledged());

    amp->finishPendingWork();
    EXPECT_EQ (amp->getPreamp<0>().getActiveExponent(), 1);
    EXPECT_EQ (run (*amp, input), input);
    EXPECT_EQ (amp->getFadeState(), 0);
}

/** Blocks with the owed work after each, long enough for a fade to
    silence, a re-preparation and the fade back in. */
template <typename Amp> void runWithOwedWork (Amp& amp, int blocks, int blockSize)
{
    std::vector<float> x (static_cast<size_t> (blockSize), 0.1f);
    for (int b = 0; b < blocks; ++b)
    {
        amp.processMono (x.data(), blockSize);
        amp.finishPendingWork();
    }
}

/** How the output came out of silence, block by block: the fade states seen
    between blocks and each block's peak. */
struct SilenceWatch
{
    float steadyPeak = 0.0f;
    bool previousSilent = false;
    int previousState = -1;
    std::vector<std::string> faults;

    void block (const float* out, int n, int state, int blockIndex)
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (out[i]));
        // Out of silence the 0.25 s fade-in rises by a few hundredths of
        // full gain per block; a block that starts loud is an onset, a click.
        if (previousSilent && peak > 0.1f * steadyPeak)
            faults.push_back ("block " + std::to_string (blockIndex) + " out of silence peaks at " +
                              std::to_string (peak) + " against a steady " + std::to_string (steadyPeak));
        if (previousState == 6 && state == 5)
            faults.push_back ("block " + std::to_string (blockIndex) + " turned silence into a fade to silence");
        previousSilent = peak == 0.0f;
        previousState = state;
    }
};

/** A test tone through the module in blocks, the owed work after each
    when `owedWork` is set; `watch` sees every block. */
template <typename Amp>
void playTone (Amp& amp, int blocks, int blockSize, float rate, int& offset, bool owedWork, SilenceWatch* watch = nullptr)
{
    std::vector<float> x (static_cast<size_t> (blockSize));
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            x[static_cast<size_t> (i)] =
                0.3f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 220.0 * (offset + i) / rate));
        offset += blockSize;
        amp.processMono (x.data(), blockSize);
        if (watch != nullptr)
            watch->block (x.data(), blockSize, amp.getFadeState(), b);
        if (owedWork)
            amp.finishPendingWork();
    }
}

/** The module's peak on the test tone once it has played a while. */
template <typename Amp> float steadyPeak (Amp& amp, int blockSize, float rate, int& offset)
{
    playTone (amp, 40, blockSize, rate, offset, false);
    float peak = 0.0f;
    std::vector<float> x (static_cast<size_t> (blockSize));
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            x[static_cast<size_t> (i)] =
                0.3f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 220.0 * (offset + i) / rate));
        offset += blockSize;
        amp.processMono (x.data(), blockSize);
        for (float v : x)
            peak = std::max (peak, std::abs (v));
    }
    return peak;
}

// Every value given to the module again as a change, each the value it
// already runs (as the processor does for an amplifier chosen again): the
// oversampling it runs, the channel it plays, the on state it is in, the
// knobs its coefficients were made for. Nothing is heard of it: the output
// equals, to the bit, that of a twin given nothing, and the module stays on
// block by block (no fade to silence and re-preparation).
TEST (AmpModuleParameters, EveryValueGivenAgainChangesNothingHeard)
{
    struct Case
    {
        const char* what;
        float channel, oversampling;
    };
    const Case cases[] = { { "channel 2 at 1x", 0.5f, 0.0f }, { "channel 3 at 4x", 1.0f, 2.0f / 3 } };
    constexpr float rate = 22050.0f;
    constexpr int block = 128;
    for (const auto& c : cases)
    {
        auto given = makeModule<Mark1Amp> (rate, block, 1.0f, c.channel, c.oversampling);
        auto twin = makeModule<Mark1Amp> (rate, block, 1.0f, c.channel, c.oversampling);
        int offset = 0;
        int twinOffset = 0;
        playTone (*given, 4, block, rate, offset, true);
        playTone (*twin, 4, block, rate, twinOffset, true);

        for (int i = 0; i < 12; ++i)
        {
            given->setParameter (i, given->getParameter (i));
            given->parameterChanged (i);
        }
        std::vector<float> x (static_cast<size_t> (block));
        for (int b = 0; b < 120; ++b)
        {
            for (int i = 0; i < block; ++i)
                x[static_cast<size_t> (i)] =
                    0.3f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 220.0 * (offset + i) / rate));
            offset += block;
            auto a = x;
            auto t = x;
            given->processMono (a.data(), block);
            twin->processMono (t.data(), block);
            given->finishPendingWork();
            twin->finishPendingWork();
            ASSERT_EQ (given->getFadeState(), AmpFadeStates::on) << c.what << ": block " << b;
            ASSERT_EQ (std::memcmp (a.data(), t.data(), sizeof (float) * a.size()), 0) << c.what << ": block " << b;
        }
    }
}

// The module is switched on and an oversampling change comes in the same
// block (a program change from one with the amplifier off to one with it on
// and another oversampling brings both), or part-way through the 4.5 ms
// fade-in. What is heard starts from where the switch-on has got to: the
// first samples after the change lie between the input and what the
// switch-on alone plays on the same input (its fade from the input towards
// the chain output), never further towards the chain output. The module
// then reaches the new oversampling without a jump: in the same block the
// input plays on until the chains are re-prepared and the switch-on then
// fades into them; part-way through the fade-in it fades to silence, is
// re-prepared and fades in.
TEST (AmpModuleOversampling, AChangeDuringASwitchOnStartsFromWhatIsHeard)
{
    struct Case
    {
        const char* what;
        int heard; ///< samples of the fade-in played before the change
    };
    const Case cases[] = { { "in the same block", 0 }, { "part-way through the fade-in", 40 } };
    constexpr float rate = 22050.0f;
    constexpr int block = 64;
    constexpr int compared = 8;
    for (const auto& c : cases)
    {
        auto withChange = makeModule<Mark1Amp> (rate, block, 0.0f);
        auto switchOnAlone = makeModule<Mark1Amp> (rate, block, 0.0f);
        int offset = 0;
        int aloneOffset = 0;
        playTone (*withChange, 8, block, rate, offset, true);
        playTone (*switchOnAlone, 8, block, rate, aloneOffset, true);
        for (auto* amp : { withChange.get(), switchOnAlone.get() })
        {
            amp->setParameter (0, 1.0f);
            amp->parameterChanged (0);
        }
        if (c.heard > 0)
        {
            playTone (*withChange, 1, c.heard, rate, offset, false);
            playTone (*switchOnAlone, 1, c.heard, rate, aloneOffset, false);
        }
        withChange->setParameter (11, 1.0f / 3);
        withChange->parameterChanged (11);

        std::vector<float> input (static_cast<size_t> (block));
        for (int i = 0; i < block; ++i)
            input[static_cast<size_t> (i)] =
                0.3f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 220.0 * (offset + i) / rate));
        offset += block;
        aloneOffset += block;
        auto changed = input;
        auto alone = input;
        std::size_t allocations = 0;
        {
            const AllocationGuard guard;
            withChange->processMono (changed.data(), block);
            allocations = guard.count();
        }
        switchOnAlone->processMono (alone.data(), block);
        EXPECT_EQ (allocations, 0u) << c.what;

        double outside = 0.0;
        double aloneMoved = 0.0;
        for (size_t i = 0; i < static_cast<size_t> (compared); ++i)
        {
            const double lo = std::min (input[i], alone[i]);
            const double hi = std::max (input[i], alone[i]);
            outside += changed[i] < lo ? lo - changed[i] : changed[i] > hi ? changed[i] - hi : 0.0;
            aloneMoved += std::abs (static_cast<double> (alone[i]) - input[i]);
        }
        EXPECT_LT (outside, 0.02) << c.what << ": the first " << compared << " samples move " << outside
                                  << " beyond the switch-on, which moves " << aloneMoved << " from the input";

        // The rest: down to silence, re-prepared, up from silence.
        SilenceWatch watch;
        watch.steadyPeak = steadyPeak (*switchOnAlone, block, rate, aloneOffset);
        ASSERT_GT (watch.steadyPeak, 0.05f) << c.what;
        playTone (*withChange, 300, block, rate, offset, true, &watch);
        EXPECT_TRUE (watch.faults.empty()) << c.what << ": " << watch.faults.front();
        EXPECT_EQ (ampRunning (*withChange), (AmpRunning{ 0, true, 1 })) << c.what;
    }
}

// The module is switched off and an oversampling change comes in the same
// block. Nothing of the change may be heard: the fade to bypass runs at its
// own 4.5 ms pace and the chains are re-prepared once it has ended, so the
// output equals, to the bit, that of a twin only switched off; the chains
// then run the new exponent. Switched on again before the fade to bypass
// ends, the module makes the change from what is heard (no jump).
TEST (AmpModuleOversampling, AChangeDuringASwitchOffIsNotHeard)
{
    constexpr float rate = 22050.0f;
    constexpr int block = 32; // the 99-sample fade to bypass spans blocks
    auto changed = makeModule<Mark1Amp> (rate, block);
    auto switchOffAlone = makeModule<Mark1Amp> (rate, block);
    int offset = 0;
    int aloneOffset = 0;
    playTone (*changed, 8, block, rate, offset, true);
    playTone (*switchOffAlone, 8, block, rate, aloneOffset, true);
    for (auto* amp : { changed.get(), switchOffAlone.get() })
    {
        amp->setParameter (0, 0.0f);
        amp->parameterChanged (0);
    }
    changed->setParameter (11, 1.0f / 3);
    changed->parameterChanged (11);

    std::vector<float> x (static_cast<size_t> (block));
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < block; ++i)
            x[static_cast<size_t> (i)] =
                0.3f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 220.0 * (offset + i) / rate));
        offset += block;
        auto a = x;
        auto t = x;
        changed->processMono (a.data(), block);
        switchOffAlone->processMono (t.data(), block);
        changed->finishPendingWork();
        switchOffAlone->finishPendingWork();
        ASSERT_EQ (std::memcmp (a.data(), t.data(), sizeof (float) * a.size()), 0) << "block " << b;
    }
    EXPECT_EQ (ampRunning (*changed), (AmpRunning{ 0, false, 1 }));

    // Switched off with a change and on again two blocks later.
    auto again = makeModule<Mark1Amp> (rate, block);
    offset = 0;
    SilenceWatch watch;
    watch.steadyPeak = steadyPeak (*again, block, rate, offset);
    ASSERT_GT (watch.steadyPeak, 0.05f);
    again->setParameter (0, 0.0f);
    again->parameterChanged (0);
    again->setParameter (11, 2.0f / 3);
    again->parameterChanged (11);
    playTone (*again, 2, block, rate, offset, true);
    again->setParameter (0, 1.0f);
    again->parameterChanged (0);
    playTone (*again, 600, block, rate, offset, true, &watch);
    EXPECT_TRUE (watch.faults.empty()) << watch.faults.front();
    EXPECT_EQ (ampRunning (*again), (AmpRunning{ 0, true, 2 }));
}

// An oversampling change that comes while the module is silent (its fade to
// silence for an earlier change ended, the owed work has not re-prepared it
// yet) or fading in from silence with nothing of it heard yet (the owed work has
// re-prepared it, no block has played since) must not start its fade to
// silence at full gain: the module goes straight to silence, is prepared
// for the newest exponent and fades in from silence.
TEST (AmpModuleOversampling, AChangeFromSilenceStartsWithoutAJump)
{
    struct Case
    {
        const char* what;
        bool reprepared; ///< the owed work has re-prepared the channel before the change
    };
    const Case cases[] = { { "from silence", false }, { "from a fade-in not yet heard", true } };
    constexpr float rate = 22050.0f;
    constexpr int block = 128;
    constexpr int fadeBlocks = 50; // 0.25 s and a little more
    for (const auto& c : cases)
    {
        auto amp = makeModule<Mark1Amp> (rate, block);
        int offset = 0;
        SilenceWatch watch;
        watch.steadyPeak = steadyPeak (*amp, block, rate, offset);
        ASSERT_GT (watch.steadyPeak, 0.05f) << c.what;

        amp->setParameter (11, 1.0f / 3);
        amp->parameterChanged (11);
        playTone (*amp, fadeBlocks, block, rate, offset, false, &watch);
        ASSERT_EQ (amp->getFadeState(), 6) << c.what;
        if (c.reprepared)
        {
            amp->finishPendingWork();
            ASSERT_EQ (amp->getPreamp<0>().getActiveExponent(), 1) << c.what;
        }

        amp->setParameter (11, 2.0f / 3);
        amp->parameterChanged (11);
        playTone (*amp, 3 * fadeBlocks, block, rate, offset, true, &watch);
        EXPECT_TRUE (watch.faults.empty()) << c.what << ": " << watch.faults.front();
        EXPECT_EQ (ampRunning (*amp), (AmpRunning{ 0, true, 2 })) << c.what;
    }
}

// The module is silent for an oversampling change and the owed work re-prepares
// its channel (the channel is claimed, its settle under way) when the next
// change arrives and a block takes it. That block, and every one until the
// module fades in again, is silence: neither the input passed through
// unchanged nor a fade to silence started at full gain.
TEST (AmpModuleOversampling, AChangeTakenDuringTheReprepareKeepsTheSilence)
{
    constexpr float rate = 22050.0f;
    constexpr int block = 128;
    auto amp = makeModule<Mark1Amp> (rate, block);
    int offset = 0;
    SilenceWatch watch;
    watch.steadyPeak = steadyPeak (*amp, block, rate, offset);
    ASSERT_GT (watch.steadyPeak, 0.05f);
    amp->setParameter (11, 1.0f / 3);
    amp->parameterChanged (11);
    playTone (*amp, 50, block, rate, offset, false);
    ASSERT_EQ (amp->getFadeState(), 6);

    Stop hold;
    amp->setSettleObserverForTesting ([&hold] { hold.reached(); });
    std::thread worker ([&amp] { amp->finishPendingWork(); });
    if (!hold.waitUntilReached())
    {
        hold.release();
        worker.join();
        FAIL() << "the owed work did not re-prepare the channel";
    }

    amp->setParameter (11, 2.0f / 3);
    amp->parameterChanged (11);
    std::vector<float> x (static_cast<size_t> (block), 0.25f);
    amp->processMono (x.data(), block);
    const int stateDuringTheSettle = amp->getFadeState();
    hold.release();
    worker.join();
    amp->setSettleObserverForTesting ({});

    EXPECT_EQ (stateDuringTheSettle, 6);
    EXPECT_EQ (*std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }),
               0.0f)
        << "the block during the settle is not silent";

    watch.previousSilent = true;
    watch.previousState = stateDuringTheSettle;
    playTone (*amp, 150, block, rate, offset, true, &watch);
    EXPECT_TRUE (watch.faults.empty()) << watch.faults.front();
    EXPECT_EQ (ampRunning (*amp), (AmpRunning{ 0, true, 2 }));
}

// Two writers store the same parameter: the host its newest value with its
// change call, then a writer that read the parameter before and is
// overtaken stores the older value, and a block takes the host's change
// while that older value stands. The older writer looks again and stores
// the newest value. The module ends on the newest.
TEST (AmpModuleParameters, ChangeTakenWhileAnOlderValueStoodEndsOnTheNewest)
{
    struct Case
    {
        const char* what;
        int index;
        float older, newest;
        AmpRunning expected;
    };
    const Case cases[] = { { "bypass", 0, 1.0f, 0.0f, { 0, false, 0 } },
                           { "oversampling", 11, 0.0f, 2.0f / 3, { 0, true, 2 } } };
    constexpr float rate = 8000.0f;
    constexpr int block = 64;
    for (const auto& c : cases)
    {
        auto amp = makeModule<Mark1Amp> (rate, block);
        runWithOwedWork (*amp, 120, block);

        amp->setParameter (c.index, c.newest);
        amp->parameterChanged (c.index);
        amp->setParameter (c.index, c.older);
        runWithOwedWork (*amp, 1, block);
        amp->setParameter (c.index, c.newest);
        runWithOwedWork (*amp, 120, block);
        EXPECT_EQ (ampRunning (*amp), c.expected) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Bypass and channel switching
// ---------------------------------------------------------------------------

TEST (AmpModuleBypass, BlocksPassBitExact)
{
    std::vector<float> input = sine (300);
    input[7] = 1.0e30f;
    input[8] = -0.0f;

    // Before the first settle.
    {
        auto amp = std::make_unique<Mark3Amp>();
        auto l = input, r = input;
        amp->processStereo (l.data(), r.data(), 300);
        EXPECT_EQ (std::memcmp (l.data(), input.data(), input.size() * sizeof (float)), 0);
    }

    // Bypassed from a parameter push, and after a fade to bypass.
    auto amp = makeModule<Mark1Amp> (44100.0f, 300, 0.0f);
    auto l = input, r = input;
    amp->processStereo (l.data(), r.data(), 300);
    EXPECT_EQ (std::memcmp (l.data(), input.data(), input.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (r.data(), input.data(), input.size() * sizeof (float)), 0);

    auto on = makeModule<Mark1Amp> (44100.0f, 300);
    on->setParameter (0, 0.0f);
    on->parameterChanged (0);
    auto smooth = sine (300);
    on->processMono (smooth.data(), 300); // 198-sample fade, then the chains run on silence, unheard
    EXPECT_EQ (on->getFadeState(), 0);
    EXPECT_EQ (on->getIdleSamplesLeft(), on->getSettleLength());
    l = input;
    on->processMono (l.data(), 300);
    EXPECT_EQ (std::memcmp (l.data(), input.data(), input.size() * sizeof (float)), 0);
    EXPECT_EQ (on->getIdleSamplesLeft(), on->getSettleLength() - 300);
    on->finishPendingWork();
    EXPECT_TRUE (on->isReady());
}

TEST (AmpModuleChannels, SwitchBackMidCrossfadeRunsWithoutAllocating)
{
    auto amp = makeModule<Mark3Amp> (44100.0f, 256);
    amp->setParameter (1, 1.0f);
    amp->parameterChanged (1);
    EXPECT_EQ (amp->getActiveChannel(), 2);

    auto x = sine (256);
    {
        AllocationGuard guard;
        amp->processMono (x.data(), 256);
        amp->processMono (x.data(), 256);
        EXPECT_EQ (guard.count(), 0u);
    }
    EXPECT_EQ (amp->getRunningChannel(), 0);

    // Back to channel 0 while it is still fading out: the crossfade turns
    // round and ends on it.
    amp->setParameter (1, 0.0f);
    amp->parameterChanged (1);
    const auto out = run (*amp, sine (2400));
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_EQ (amp->getRunningChannel(), 0);
    EXPECT_NE (out.back(), 0.0f);

    // A longer block than prepared regrows the buffers.
    auto longBlock = sine (1000);
    amp->processMono (longBlock.data(), 1000);
    EXPECT_EQ (amp->getBlockSize(), 1000);
}

/** Energy of (a - b) over energy of b, in dB, from sample `from` on. */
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

TEST (AmpModuleChannels, SwitchBackOnAnotherThreadSoundsAsTheSameSwitchMadeBetweenBlocks)
{
    // Channel 0 -> 2 between blocks, then back to 0 mid-crossfade, made on
    // another thread while blocks keep coming. The channel fading out keeps
    // playing meanwhile, so the output is the one of the same switch made
    // between blocks on the audio thread, before the block that took it up.
    constexpr int block = 64;
    constexpr int firstSwitch = 4;
    constexpr int switchBack = firstSwitch + 10; // a third into the 2048-sample crossfade
    constexpr int maxBlocks = 20000;
    constexpr int tail = 80; // past the end of the crossfade
    auto switchTo = [] (Mark2Amp& amp, float value)
    {
        amp.setParameter (1, value);
        amp.parameterChanged (1);
    };
    auto inputBlock = [] (int b)
    {
        std::vector<float> x (block);
        for (int i = 0; i < block; ++i)
            x[size_t (i)] = 0.3f * static_cast<float> (std::sin (0.028 * (b * block + i)) + 0.2);
        return x;
    };

    // Between blocks: the switch back before block `at` (none when at < 0).
    auto synchronous = [&] (int at, int blocks)
    {
        auto amp = makeModule<Mark2Amp> (44100.0f, block);
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            if (b == firstSwitch)
                switchTo (*amp, 1.0f);
            if (b == at)
                switchTo (*amp, 0.0f);
            auto x = inputBlock (b);
            amp->processMono (x.data(), block);
            out.insert (out.end(), x.begin(), x.end());
        }
        return out;
    };

    auto amp = makeModule<Mark2Amp> (44100.0f, block);
    std::atomic<bool> go{ false };
    std::atomic<bool> done{ false };
    std::thread parameterThread (
        [&]
        {
            while (!go.load())
                std::this_thread::yield();
            switchTo (*amp, 0.0f);
            done.store (true);
        });
    std::vector<float> out;
    int doneBefore = -1;
    int blocks = 0;
    for (; blocks < maxBlocks && (doneBefore < 0 || blocks < doneBefore + tail); ++blocks)
    {
        if (blocks == firstSwitch)
            switchTo (*amp, 1.0f);
        if (blocks == switchBack)
            go.store (true);
        if (blocks >= switchBack && doneBefore < 0 && done.load())
            doneBefore = blocks;
        auto x = inputBlock (blocks);
        amp->processMono (x.data(), block);
        out.insert (out.end(), x.begin(), x.end());
    }
    parameterThread.join();
    ASSERT_GE (doneBefore, 0);

    // The block that took the switch up: the first that differs from a run
    // without it.
    const auto without = synchronous (-1, blocks);
    int takenAt = -1;
    for (int b = switchBack; b < blocks && takenAt < 0; ++b)
        for (int i = b * block; i < (b + 1) * block; ++i)
            if (out[size_t (i)] != without[size_t (i)])
            {
                takenAt = b;
                break;
            }
    ASSERT_GE (takenAt, 0) << "the switch back never reached the output";
    EXPECT_LE (takenAt, doneBefore);
    EXPECT_LT (differenceDb (out, synchronous (takenAt, blocks), static_cast<size_t> (switchBack * block)), -80.0);
    EXPECT_EQ (amp->getRunningChannel(), 0);
}

// A channel switch made while the module is bypassed, or still under way
// when a switch to bypass has ended, is not heard: it ends at once, and the
// module runs the new channel while bypassed and when switched on again.
TEST (AmpModuleChannels, SwitchWhileBypassedEndsUnheard)
{
    struct Case
    {
        const char* what;
        bool bypassFirst;
    };
    const Case cases[] = { { "switched while bypassed", true }, { "bypassed while switching", false } };
    constexpr float rate = 8000.0f;
    constexpr int block = 64;
    for (const auto& c : cases)
    {
        auto amp = makeModule<Mark1Amp> (rate, block);
        runWithOwedWork (*amp, 4, block);
        auto bypass = [&amp]
        {
            amp->setParameter (0, 0.0f);
            amp->parameterChanged (0);
        };
        if (c.bypassFirst)
        {
            bypass();
            runWithOwedWork (*amp, 4, block);
            ASSERT_EQ (amp->getFadeState(), Mark1Amp::bypassed) << c.what;
        }
        amp->setParameter (1, 1.0f);
        amp->parameterChanged (1);
        if (!c.bypassFirst)
        {
            runWithOwedWork (*amp, 1, block); // the crossfade starts
            bypass();
        }
        runWithOwedWork (*amp, 4, block);
        EXPECT_EQ (ampRunning (*amp), (AmpRunning{ 2, false, 0 })) << c.what;

        amp->setParameter (0, 1.0f);
        amp->parameterChanged (0);
        runWithOwedWork (*amp, 4, block);
        EXPECT_EQ (ampRunning (*amp), (AmpRunning{ 2, true, 0 })) << c.what;
    }
}

TEST (AmpModuleChannels, KnobChangeRecomputesTheChannelInUseOnly)
{
    auto amp = makeModule<Mark1Amp> (44100.0f, 256);
    auto reference = makeModule<Mark1Amp> (44100.0f, 256);
    EXPECT_EQ (run (*amp, sine (512)), run (*reference, sine (512)));

    // Stored everywhere without a recompute: nothing changes yet.
    amp->setParameter (2, 1.0f);
    EXPECT_EQ (run (*amp, sine (512)), run (*reference, sine (512)));
    EXPECT_EQ (amp->getPreamp<1>().getGain(), 1.0f);

    amp->parameterChanged (2);
    EXPECT_NE (run (*amp, sine (512)), run (*reference, sine (512)));
}

// ---------------------------------------------------------------------------
// Table wiring
// ---------------------------------------------------------------------------

/** Reads what a curve reader was given (its fields are the reader's own). */
struct CurvePeek : Tube1TableReader
{
    static const float* tableOf (const Tube1TableReader& r) { return r.*(&CurvePeek::table); }
    static TableAxis axisOf (const Tube1TableReader& r) { return r.*(&CurvePeek::axis); }
};

const float* curveOf (std::string_view label)
{
    return AmpTableData::curve (*AmpTableData::find (label));
}

TEST (AmpModuleTables, ReadersPointIntoTheSharedTables)
{
    ASSERT_TRUE (AmpTableData::isLoaded());
    auto a = std::make_unique<Mark1Amp>();
    auto b = std::make_unique<Mark2Amp>();
    auto c = std::make_unique<Mark3Amp>();
    ASSERT_TRUE (a->areTablesLoaded());
    ASSERT_TRUE (b->areTablesLoaded());
    ASSERT_TRUE (c->areTablesLoaded());

    // Channel 2's cathode follower of amplifier C: 40..160 V, 2049 points, C5.
    const auto& follower = c->getPreamp<1>().getMembers().tube13;
    const TableAxis axis = CurvePeek::axisOf (follower);
    EXPECT_EQ (axis.min, 40.0f);
    EXPECT_EQ (axis.max, 160.0f);
    EXPECT_EQ (axis.numPoints, 2049);
    EXPECT_EQ (CurvePeek::tableOf (follower), curveOf ("C5"));

    // Channel 3's diode clipper reads the 8193-point curve over -130..130 V.
    const float* diode = curveOf ("C7");
    auto& clipper = c->getPreamp<2>().getMembers().diode5;
    for (const auto& [x, entry] : { std::pair{ 130.0, 8191 }, std::pair{ -130.0, 0 }, std::pair{ 65.0, 6144 } })
    {
        double v = x;
        clipper.tickMono (&v);
        const double tolerance = std::abs (double (diode[entry + 1]) - diode[entry - (entry > 0 ? 1 : 0)]);
        EXPECT_NEAR (v, diode[entry], tolerance) << "x = " << x;
    }

    // Both push-pull pairs of every A and B power amp share one table.
    auto checkPushPull = [] (auto& power, const float* expected)
    {
        EXPECT_EQ (CurvePeek::tableOf (power.getMembers().pushPull9), expected);
        EXPECT_EQ (CurvePeek::tableOf (power.getMembers().pushPull10), expected);
    };
    checkPushPull (a->getPowerAmp<0>(), curveOf ("A10"));
    checkPushPull (a->getPowerAmp<2>(), curveOf ("A10"));
    checkPushPull (b->getPowerAmp<1>(), curveOf ("B11"));
    EXPECT_EQ (CurvePeek::tableOf (c->getPowerAmp<2>().getMembers().pushPull5), curveOf ("C14"));

    // The three A preamps read one copy of each shared curve.
    for (const float* t : { CurvePeek::tableOf (a->getPreamp<0>().getMembers().tube7),
                            CurvePeek::tableOf (a->getPreamp<1>().getMembers().tube7),
                            CurvePeek::tableOf (a->getPreamp<2>().getMembers().tube7) })
        EXPECT_EQ (t, curveOf ("A3"));
}

/** Every table-reading position of every chain is wired, and nothing else;
    each wire names a table of the model's own set in the catalogue, of the
    kind its reader reads (a 2-D tube table or a curve); and every table of
    that set is read somewhere. The readers are found by probing the
    chains, the tables by the catalogue, so a wiring row is checked
    against both rather than against itself. */
template <typename Amp, typename Traits> void expectCompleteWiring()
{
    auto catalogued = [] (std::string_view label) -> const AmpTableInfo*
    {
        for (const auto& table : AmpTableData::catalogue)
            if (table.label == label && table.amp == Traits::amp)
                return &table;
        return nullptr;
    };
    std::set<std::string_view> read;
    auto probe = [&] (auto& chain, int chainIndex)
    {
        for (int position = 1; position <= std::remove_reference_t<decltype (chain)>::numMembers; ++position)
        {
            const bool curve = chain.setTableRange (position, -1.0f, 1.0f, 2);
            const bool twoD = chain.setTableRange (position, -1.0f, 1.0f, 2, 0.0f, 1.0f, 2);
            const AmpTableWire* wired = nullptr;
            for (const auto& wire : Traits::wiring)
                if (wire.chain == chainIndex && wire.position == position)
                    wired = &wire;
            const auto where = std::string (Traits::name) + " chain " + std::to_string (chainIndex) + " position " +
                               std::to_string (position);
            EXPECT_EQ (curve || twoD, wired != nullptr) << where;
            if (wired == nullptr)
                continue;
            const auto* table = catalogued (wired->label);
            ASSERT_NE (table, nullptr) << where << " names " << wired->label;
            EXPECT_EQ (table->kind == AmpTableKind::tube2D, twoD) << where << " reads " << wired->label;
            EXPECT_EQ (table->kind != AmpTableKind::tube2D, curve) << where << " reads " << wired->label;
            read.insert (table->label);
        }
    };
    auto amp = std::make_unique<Amp>(); // its readers are re-ranged here; it never runs
    probe (amp->template getPreamp<0>(), 0);
    probe (amp->template getPowerAmp<0>(), 1);
    probe (amp->template getPreamp<1>(), 2);
    probe (amp->template getPowerAmp<1>(), 3);
    probe (amp->template getPreamp<2>(), 4);
    probe (amp->template getPowerAmp<2>(), 5);
    for (const auto& table : AmpTableData::catalogue)
    {
        if (table.amp == Traits::amp)
        {
            EXPECT_EQ (read.count (table.label), 1u) << Traits::name << " never reads " << table.label;
        }
    }
}

TEST (AmpModuleTables, EveryReaderIsWired)
{
    expectCompleteWiring<Mark1Amp, Mark1AmpTraits>();
    expectCompleteWiring<Mark2Amp, Mark2AmpTraits>();
    expectCompleteWiring<Mark3Amp, Mark3AmpTraits>();
}

TEST (AmpModuleTables, EveryModelSoundsOnEveryChannel)
{
    for (int channel = 0; channel < 3; ++channel)
    {
        const float value = 0.5f * channel;
        auto check = [&] (auto amp)
        {
            const auto out = run (*amp, sine (1024));
            double energy = 0;
            for (float v : out)
            {
                ASSERT_TRUE (std::isfinite (v));
                energy += double (v) * v;
            }
            EXPECT_GT (energy, 1.0e-6) << amp->getName() << " channel " << channel;
        };
        check (makeModule<Mark1Amp> (44100.0f, 256, 1.0f, value));
        check (makeModule<Mark2Amp> (44100.0f, 256, 1.0f, value));
        check (makeModule<Mark3Amp> (44100.0f, 256, 1.0f, value));
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Block loops against the per-sample path, on the real tables
// ---------------------------------------------------------------------------

namespace
{
/** Drives one chain of two identical modules, one in blocks of uneven sizes
    (mono or stereo), one sample by sample through the settle path, with
    loud noise so every table is read across its range, and expects the
    same output to the bit. */
template <typename Chain>
void expectBlocksEqualSamples (Chain& blockChain, Chain& sampleChain, float scale, bool stereo, unsigned seed)
{
    const int sizes[] = { 1, 7, 128, 3, 513, 64, 2, 300 };
    std::mt19937 generator (seed);
    std::normal_distribution<float> noise (0.0f, 2.0f);
    int total = 0;
    for (const int size : sizes)
    {
        std::vector<float> left (static_cast<size_t> (size)), right (static_cast<size_t> (size));
        for (int i = 0; i < size; ++i)
        {
            left[static_cast<size_t> (i)] = noise (generator);
            right[static_cast<size_t> (i)] = noise (generator);
        }
        const auto inLeft = left;
        const auto inRight = right;
        if (stereo)
            blockChain.processStereo (left.data(), right.data(), size);
        else
            blockChain.processMono (left.data(), size);
        for (size_t i = 0; i < static_cast<size_t> (size); ++i)
        {
            double l = inLeft[i];
            double r = stereo ? static_cast<double> (inRight[i]) : 0.0;
            sampleChain.processSampleStereo (&l, &r);
            ASSERT_EQ (left[i], static_cast<float> (l) * scale) << "sample " << total + static_cast<int> (i);
            if (stereo)
            {
                ASSERT_EQ (right[i], static_cast<float> (r) * scale) << "sample " << total + static_cast<int> (i);
            }
        }
        total += size;
    }
}

template <typename Amp, int C> void expectChannelBlocksEqualSamples()
{
    for (int k = 0; k <= 3; ++k)
        for (const bool stereo : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "channel " << C + 1 << ", k " << k << (stereo ? ", stereo" : ", mono"));
            auto blockAmp = std::make_unique<Amp>();
            auto sampleAmp = std::make_unique<Amp>();
            for (auto* amp : { blockAmp.get(), sampleAmp.get() })
            {
                amp->setSampleRate (48000.0f);
                amp->init();
                for (auto* chain : std::initializer_list<OversamplingBase2*>{ &amp->template getPreamp<C>(),
                                                                              &amp->template getPowerAmp<C>() })
                    chain->setOversamplingExponent (k);
                amp->template getPreamp<C>().updateOversampling();
                amp->template getPowerAmp<C>().updateOversampling();
            }
            expectBlocksEqualSamples (blockAmp->template getPreamp<C>(), sampleAmp->template getPreamp<C>(), 1.0f,
                                      stereo, 1u + static_cast<unsigned> (k));
            auto& power = blockAmp->template getPowerAmp<C>();
            expectBlocksEqualSamples (power, sampleAmp->template getPowerAmp<C>(),
                                      std::remove_reference_t<decltype (power)>::outputScale, stereo,
                                      11u + static_cast<unsigned> (k));
        }
}

/** The preamp and power amp run as one wavefront give what the two block
    calls give one after the other, block after block. */
template <typename Amp, int C> void expectPairEqualsTwoBlockCalls()
{
    for (int k = 0; k <= 3; ++k)
        for (const bool stereo : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "channel " << C + 1 << ", k " << k << (stereo ? ", stereo" : ", mono"));
            auto pairAmp = std::make_unique<Amp>();
            auto callsAmp = std::make_unique<Amp>();
            for (auto* amp : { pairAmp.get(), callsAmp.get() })
            {
                amp->setSampleRate (48000.0f);
                amp->init();
                amp->template getPreamp<C>().setOversamplingExponent (k);
                amp->template getPowerAmp<C>().setOversamplingExponent (k);
                amp->template getPreamp<C>().updateOversampling();
                amp->template getPowerAmp<C>().updateOversampling();
            }
            std::mt19937 generator (5u + static_cast<unsigned> (k));
            std::normal_distribution<float> noise (0.0f, 2.0f);
            int total = 0;
            for (const int size : { 1, 7, 128, 3, 513, 64, 2, 300, 1100 })
            {
                std::vector<float> left (static_cast<size_t> (size)), right (static_cast<size_t> (size));
                for (int i = 0; i < size; ++i)
                {
                    left[static_cast<size_t> (i)] = noise (generator);
                    right[static_cast<size_t> (i)] = noise (generator);
                }
                auto callsLeft = left;
                auto callsRight = right;
                processPreampThenPowerAmp (pairAmp->template getPreamp<C>(), pairAmp->template getPowerAmp<C>(),
                                           left.data(), stereo ? right.data() : nullptr, size);
                auto& pre = callsAmp->template getPreamp<C>();
                auto& power = callsAmp->template getPowerAmp<C>();
                if (stereo)
                {
                    pre.processStereo (callsLeft.data(), callsRight.data(), size);
                    power.processStereo (callsLeft.data(), callsRight.data(), size);
                }
                else
                {
                    pre.processMono (callsLeft.data(), size);
                    power.processMono (callsLeft.data(), size);
                }
                for (size_t i = 0; i < static_cast<size_t> (size); ++i)
                {
                    ASSERT_EQ (left[i], callsLeft[i]) << "sample " << total + static_cast<int> (i);
                    if (stereo)
                    {
                        ASSERT_EQ (right[i], callsRight[i]) << "sample " << total + static_cast<int> (i);
                    }
                }
                total += size;
            }
        }
}

template <typename Amp> void expectEveryChannelBlocksEqualSamples()
{
    expectChannelBlocksEqualSamples<Amp, 0>();
    expectChannelBlocksEqualSamples<Amp, 1>();
    expectChannelBlocksEqualSamples<Amp, 2>();
    expectPairEqualsTwoBlockCalls<Amp, 0>();
    expectPairEqualsTwoBlockCalls<Amp, 1>();
    expectPairEqualsTwoBlockCalls<Amp, 2>();
}
} // namespace

/** The block loops reorganise the work (a wavefront of stages, preamp and
    power amp in one wavefront, the 2-D tables read from their interleaved
    copy) but must compute what the chains compute one sample at a time, for
    every chain, factor and lane count. */
TEST (AmpChainsOnRealTables, BlocksOfEveryChannelEqualTheSampleBySamplePath)
{
    ASSERT_TRUE (AmpTableData::isLoaded());
    expectEveryChannelBlocksEqualSamples<Mark1Amp>();
    expectEveryChannelBlocksEqualSamples<Mark2Amp>();
    expectEveryChannelBlocksEqualSamples<Mark3Amp>();
}
