#include "AmpModuleTesting.h"
#include "amps/AmpModules.h"
#include "support/AllocationGuard.h"
#include "support/AmpRunning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// The amplifier module's fades as one machine: the switch between the
// amplifier and the input, the amplifier's level around a re-preparation for
// another oversampling, and the channel crossfade. Sequences once found by
// hand are rows; a seeded random walk through every kind of request checks
// after each block that no weight in the output jumped or moved faster than
// its fade allows, and that the module ends on what its parameters say,
// sounding like one prepared with them from the start.
namespace
{
using AmpModuleTesting::channelValue;
using AmpModuleTesting::makeModule;
using AmpModuleTesting::oversamplingValue;

/** A tone that never comes near zero, so the input's share of the output
    can be read off any sample. */
float toneAt (long i, float rate)
{
    return 0.25f + 0.1f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 220.0 * static_cast<double> (i) /
                                                        static_cast<double> (rate)));
}

/** The right channel's tone: another pitch and level, so that a block that
    took one channel's samples for the other's shows it. */
float rightToneAt (long i, float rate)
{
    return 0.2f + 0.12f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 330.0 * static_cast<double> (i) /
                                                        static_cast<double> (rate)));
}

/** One module driven as the processor drives the amplifier in use: a value
    stored, then its change call; blocks of the tone (another on the right),
    the owed work done after each where asked, as an offline render does
    before the next. */
struct Player
{
    Player (Mark1Amp& module, float sampleRate) : amp (module), rate (sampleRate) {}

    Mark1Amp& amp;
    float rate;
    long offset = 0;
    std::vector<float> in, inRight, out, right;
    std::size_t allocations = 0; ///< made by the module's blocks

    void set (int index, float value)
    {
        amp.setParameter (index, value);
        amp.parameterChanged (index);
    }
    void switchOn (bool on) { set (0, on ? 1.0f : 0.0f); }
    void oversampling (int exponent) { set (11, oversamplingValue (exponent)); }
    void channel (int c) { set (1, channelValue (c)); }
    /** Every value again, as the processor gives an amplifier chosen again. */
    void everyValueAgain()
    {
        for (int i = 0; i < 12; ++i)
            set (i, amp.getParameter (i));
    }

    /** One block of the tone: its input in `in`, the module's output in `out`. */
    void block (int n, bool stereo = false)
    {
        in.resize (static_cast<size_t> (n));
        inRight.resize (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            in[static_cast<size_t> (i)] = toneAt (offset + i, rate);
            inRight[static_cast<size_t> (i)] = rightToneAt (offset + i, rate);
        }
        offset += n;
        out = in;
        right = inRight;
        const AllocationGuard guard;
        if (stereo)
            amp.processStereo (out.data(), right.data(), n);
        else
            amp.processMono (out.data(), n);
        allocations += guard.count();
    }

    void play (int blocks, int n, bool owedWork)
    {
        for (int b = 0; b < blocks; ++b)
        {
            block (n);
            if (owedWork)
                amp.finishPendingWork();
        }
    }
};

constexpr float faultRate = 22050.0f;
constexpr int faultBlock = 64;

/** Energy of (a - b) over energy of b, in dB. */
double differenceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    double error = 0.0, energy = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        const double d = static_cast<double> (a[i]) - b[i];
        error += d * d;
        energy += static_cast<double> (b[i]) * b[i];
    }
    return 10.0 * std::log10 ((error + 1e-30) / (energy + 1e-30));
}
} // namespace

// ---------------------------------------------------------------------------
// Sequences found by hand
// ---------------------------------------------------------------------------

// Oversampling changed while the module plays, or in the block it is switched
// on; bypassed part-way through the fade to silence; switched on again much
// later. The re-preparation owed is not lost with the fade: the chains run
// the new oversampling, and giving every value again changes nothing.
TEST (AmpFadeMachine, AnOversamplingChangeOutlivesABypassDuringItsFade)
{
    struct Case
    {
        const char* what;
        bool onWithTheChange;
    };
    const Case cases[] = { { "switched on before the change", false }, { "switched on with the change", true } };
    for (const auto& c : cases)
    {
        auto amp = makeModule<Mark1Amp> (faultRate, faultBlock, c.onWithTheChange ? 0.0f : 1.0f);
        Player p{ *amp, faultRate };
        p.play (8, faultBlock, true);
        if (c.onWithTheChange)
            p.switchOn (true);
        p.oversampling (2);
        p.play (30, faultBlock, true);
        if (!c.onWithTheChange)
        {
            ASSERT_EQ (amp->getLevelFade().direction, TwoWayFade::falling) << c.what;
        }
        p.switchOn (false);
        p.play (200, faultBlock, true);
        p.switchOn (true);
        p.play (400, faultBlock, true);
        EXPECT_EQ (ampRunning (*amp), (AmpRunning{ 0, true, 2 })) << c.what;
        p.everyValueAgain();
        p.play (400, faultBlock, true);
        EXPECT_EQ (ampRunning (*amp), (AmpRunning{ 0, true, 2 })) << c.what;
    }
}

// Oversampling changed with no block since; the channel switched (the new
// channel is brought up at that oversampling); the oversampling changed back.
// The module ends on the new channel at the oversampling asked for last.
TEST (AmpFadeMachine, AChannelSwitchBetweenAChangeAndItsReturnEndsOnTheReturn)
{
    auto amp = makeModule<Mark1Amp> (faultRate, faultBlock);
    Player p{ *amp, faultRate };
    p.play (8, faultBlock, true);
    p.oversampling (2);
    p.channel (1);
    p.oversampling (0);
    p.play (400, faultBlock, true);
    EXPECT_EQ (ampRunning (*amp), (AmpRunning{ 1, true, 0 }));
}

// Bypassed while the amplifier fades to silence, while it is silent waiting
// for its re-preparation, and while it fades in from silence. The input comes
// in at the pace of the 4.5 ms switch, from nothing: its weight in the first
// samples after the switch, read against a twin given the same blocks but not
// switched, is at most a step per sample.
TEST (AmpFadeMachine, ABypassDuringASilenceFadeBringsTheInputInAtTheSwitchPace)
{
    struct Case
    {
        const char* what;
        int blocksAfterTheChange; ///< without the owed work
        bool reprepared;          ///< the owed work done once silent, then `blocksAfter` more
        int blocksAfter;
    };
    const Case cases[] = { { "during the fade to silence", 30, false, 0 },
                           { "silent, waiting for the re-preparation", 100, false, 0 },
                           { "during the fade-in from silence", 100, true, 20 } };
    const float step = 1.0f / static_cast<float> (static_cast<int> (faultRate * 0.0045f));
    for (const auto& c : cases)
    {
        auto amp = makeModule<Mark1Amp> (faultRate, faultBlock);
        auto twin = makeModule<Mark1Amp> (faultRate, faultBlock);
        Player p{ *amp, faultRate };
        Player t{ *twin, faultRate };
        for (auto* player : { &p, &t })
        {
            player->play (8, faultBlock, true);
            player->oversampling (2);
            player->play (c.blocksAfterTheChange, faultBlock, false);
            if (c.reprepared)
            {
                player->amp.finishPendingWork();
                player->play (c.blocksAfter, faultBlock, false);
            }
        }
        p.switchOn (false);
        p.block (faultBlock);
        t.block (faultBlock);

        int read = 0;
        float worst = 0.0f; // the most the input's weight went past the switch's pace
        std::ostringstream weights;
        for (int i = 0; i < 16; ++i)
        {
            const auto s = static_cast<size_t> (i);
            const float apart = p.in[s] - t.out[s];
            if (std::abs (apart) < 0.05f)
                continue;
            const float inputWeight = (p.out[s] - t.out[s]) / apart;
            weights << " " << inputWeight;
            worst = std::max (worst, inputWeight - static_cast<float> (i + 1) * step);
            ++read;
        }
        EXPECT_GE (read, 4) << c.what << ": too few samples to read the input's weight from";
        EXPECT_LT (worst, 1.0e-3f) << c.what << ": the input's weight in the samples after the switch:" << weights.str()
                                   << " (one step is " << step << ")";

        p.play (400, faultBlock, true);
        EXPECT_EQ (ampRunning (*amp), (AmpRunning{ 0, false, 2 })) << c.what;
    }
}

// Bypassed; oversampling changed; switched on in the next block, before the
// owed work has re-prepared the chains. The sound never cuts out: no stretch of
// 32 samples falls to a fraction of the input or of the amplifier, and the
// module ends on the amplifier at the new oversampling.
TEST (AmpFadeMachine, SwitchedOnBeforeTheReprepareNeverCutsOut)
{
    auto amp = makeModule<Mark1Amp> (faultRate, faultBlock, 0.0f);
    auto steady = makeModule<Mark1Amp> (faultRate, faultBlock, 1.0f, 0.0f, oversamplingValue (2));
    Player p{ *amp, faultRate };
    Player s{ *steady, faultRate };
    s.play (200, faultBlock, true);
    float amplifierPeak = 0.0f;
    for (int b = 0; b < 8; ++b)
    {
        s.block (faultBlock);
        for (float v : s.out)
            amplifierPeak = std::max (amplifierPeak, std::abs (v));
    }
    ASSERT_GT (amplifierPeak, 0.05f);
    // Where the input hands over to the amplifier the two may cancel for a
    // moment; a dropout is far below that.
    const float floor = 0.1f * std::min (amplifierPeak, 0.15f);

    p.play (8, faultBlock, true);
    p.oversampling (2);
    p.play (1, faultBlock, false);
    p.switchOn (true);
    for (int b = 0; b < 400; ++b)
    {
        p.block (faultBlock);
        amp->finishPendingWork();
        for (int w = 0; w < faultBlock; w += 32)
        {
            float peak = 0.0f;
            for (int i = w; i < w + 32; ++i)
                peak = std::max (peak, std::abs (p.out[static_cast<size_t> (i)]));
            ASSERT_GT (peak, floor) << "block " << b << ", samples " << w << " to " << w + 31 << " cut out";
        }
    }
    EXPECT_EQ (ampRunning (*amp), (AmpRunning{ 0, true, 2 }));
}

namespace
{
/** The output of the blocks a player played, one after the other. */
struct Side
{
    std::vector<float> out;
};

/** The largest step between neighbouring samples of `x`. */
float largestStep (const std::vector<float>& x)
{
    float step = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}
} // namespace

// A loud note, then a bypass and silence at the input; the amplifier switched
// on again 140 or 400 blocks after the fade to bypass ended (48 kHz,
// 128-sample blocks: the chains' run on silence lasts 131). What is heard
// after the on, with the input still silent, is the chains' own rest: the
// note died away on the silence they ran while bypassed, and is not heard
// again from where the bypass left it.
TEST (AmpFadeMachine, ANoteBeforeABypassIsNotHeardAgainAtTheNextOn)
{
    constexpr float rate = 48000.0f;
    constexpr int block = 128;
    for (int exponent = 0; exponent < 4; ++exponent)
    {
        for (const int delay : { 140, 400 })
        {
            const std::string where =
                "x" + std::to_string (1 << exponent) + ", on " + std::to_string (delay) + " blocks after the bypass";
            auto amp = makeModule<Mark1Amp> (rate, block, 1.0f, channelValue (2), oversamplingValue (exponent));
            amp->setParameter (2, 1.0f); // gain full up
            amp->parameterChanged (2);
            std::vector<float> buffer (block);
            long sample = 0;
            const auto play = [&] (int blocks, float level)
            {
                float peak = 0.0f;
                for (int b = 0; b < blocks; ++b)
                {
                    for (int i = 0; i < block; ++i, ++sample)
                        buffer[static_cast<size_t> (i)] =
                            level * static_cast<float> (std::sin (2.0 * std::numbers::pi * 110.0 *
                                                                  static_cast<double> (sample) / rate));
                    amp->processMono (buffer.data(), block);
                    for (const float x : buffer)
                        peak = std::max (peak, std::abs (x));
                }
                return peak;
            };
            const float note = play (60, 0.9f);
            amp->setParameter (0, 0.0f);
            amp->parameterChanged (0);
            while (amp->getSwitchFade().direction != TwoWayFade::restingLow)
                play (1, 0.0f);
            play (delay, 0.0f);
            amp->setParameter (0, 1.0f);
            amp->parameterChanged (0);
            const float heard = play (60, 0.0f);
            // The silence heard is the amplifier's own: it is on, at full
            // weight, after a note loud enough to be heard again.
            ASSERT_GT (note, 0.1f) << where;
            ASSERT_EQ (amp->getSwitchFade().direction, TwoWayFade::restingHigh)
                << where << ": the amplifier never came on";
            EXPECT_LT (heard, 0.005f) << where << ": peak " << heard
                                      << " with the input silent, the note before the bypass heard again (its peak "
                                      << note << ")";
        }
    }
}

// On and playing at every oversampling; off; on again 0 to 200 blocks after
// the fade to bypass ended (48 kHz, 128-sample blocks), with no owed work
// done meanwhile, as in real time before any other thread has run. The
// chains ran on silence, unheard, after the fade to bypass: the amplifier
// is at full weight within the switch's fade plus one block, however soon
// the switch-on comes, with no step larger than a plain switch-on's (one
// from a bypass since the bring-up), no settle anywhere and no allocation.
TEST (AmpFadeMachine, ASwitchOnAfterABypassIsHeardAtOnce)
{
    constexpr float rate = 48000.0f;
    constexpr int block = 128;
    const int switchLength = static_cast<int> (rate * 0.0045f);
    const int blocksToFull = (switchLength + block - 1) / block + 1;
    const int blocksCompared = blocksToFull + 8;
    for (int exponent = 0; exponent < 4; ++exponent)
    {
        auto plain = makeModule<Mark1Amp> (rate, block, 0.0f, 0.0f, oversamplingValue (exponent));
        Player r{ *plain, rate };
        r.play (40, block, false);
        r.switchOn (true);
        Side reference;
        for (int b = 0; b < blocksCompared; ++b)
        {
            r.block (block);
            reference.out.insert (reference.out.end(), r.out.begin(), r.out.end());
        }
        ASSERT_EQ (plain->getFadeState(), Mark1Amp::on) << "x" << (1 << exponent);

        for (const int delay : { 0, 1, 3, 20, 200 })
        {
            const std::string where =
                "x" + std::to_string (1 << exponent) + ", on " + std::to_string (delay) + " blocks after the bypass";
            auto amp = makeModule<Mark1Amp> (rate, block, 1.0f, 0.0f, oversamplingValue (exponent));
            int settles = 0;
            amp->setSettleObserverForTesting ([&settles] { ++settles; });
            Player p{ *amp, rate };
            p.play (40, block, false);
            p.switchOn (false);
            while (amp->getSwitchFade().direction != TwoWayFade::restingLow)
                p.block (block);
            p.play (delay, block, false);
            p.switchOn (true);

            Side heard;
            for (int b = 0; b < blocksCompared; ++b)
            {
                p.block (block);
                heard.out.insert (heard.out.end(), p.out.begin(), p.out.end());
                if (b + 1 == blocksToFull)
                {
                    ASSERT_EQ (amp->getMixAtBlockEnd().amplifier, 1.0f)
                        << where << ": not at full weight the switch's fade plus one block after the on (state "
                        << amp->getFadeState() << ")";
                }
            }
            EXPECT_LT (largestStep (heard.out), 1.5f * largestStep (reference.out) + 1.0e-3f)
                << where << ": a thump (a plain switch-on steps at most " << largestStep (reference.out) << ")";
            amp->setSettleObserverForTesting ({});
            EXPECT_EQ (settles, 0) << where << ": a settle ran";
            EXPECT_EQ (p.allocations, 0u) << where;
        }
    }
}

// A bypassed module brought up again as the processor prepares it (rate,
// block size, init, every value, the immediate hand-over) and switched on
// plays exactly as one brought up afresh, and no later settle runs on its
// heard chains.
TEST (AmpFadeMachine, ABringUpAfterABypassPlaysAsAFreshModule)
{
    constexpr float rate = 48000.0f;
    constexpr int block = 128;
    auto amp = makeModule<Mark1Amp> (rate, block);
    Player p{ *amp, rate };
    p.play (8, block, true);
    p.switchOn (false);
    while (amp->getSwitchFade().direction != TwoWayFade::restingLow)
        p.play (1, block, false);
    ASSERT_GT (amp->getIdleSamplesLeft(), 0);

    amp->setSampleRate (rate);
    amp->prepare (block, false);
    amp->init();
    amp->setParameter (0, 1.0f);
    amp->applyParametersImmediately();
    auto fresh = makeModule<Mark1Amp> (rate, block);
    Player f{ *fresh, rate };
    f.offset = p.offset;
    int settles = 0;
    amp->setSettleObserverForTesting ([&] { ++settles; });
    Side heard, reference;
    for (int b = 0; b < 40; ++b)
    {
        p.block (block);
        f.block (block);
        amp->finishPendingWork();
        fresh->finishPendingWork();
        heard.out.insert (heard.out.end(), p.out.begin(), p.out.end());
        reference.out.insert (reference.out.end(), f.out.begin(), f.out.end());
    }
    amp->setSettleObserverForTesting ({});
    EXPECT_EQ (settles, 0) << "a settle ran on the heard chains after the bring-up";
    EXPECT_EQ (heard.out, reference.out);
}

// An oversampling change while the module plays, the re-preparation made by
// the owed work, or by the immediate hand-over. From the block the re-prepared
// channel is first heard it sounds like a module prepared at the new setting
// from the start, weighed by the level's fade-in where there is one.
TEST (AmpFadeMachine, ARepreparedChannelSoundsLikeAFreshOne)
{
    struct Case
    {
        float rate;
        int from, to;
        bool immediate; ///< through applyParametersImmediately
    };
    const Case cases[] = { { 48000.0f, 3, 0, false },
                           { 48000.0f, 3, 1, false },
                           { 48000.0f, 0, 3, false },
                           { 44100.0f, 3, 0, false },
                           { 48000.0f, 3, 0, true } };
    constexpr int block = 256;
    for (const auto& c : cases)
    {
        std::ostringstream what;
        what << c.rate << " Hz, x" << (1 << c.from) << " to x" << (1 << c.to)
             << (c.immediate ? " by the immediate hand-over" : " by the owed work");
        auto amp = makeModule<Mark1Amp> (c.rate, block, 1.0f, 0.0f, oversamplingValue (c.from));
        Player p{ *amp, c.rate };
        p.play (4, block, true);

        float levelWet = 1.0f;
        if (c.immediate)
        {
            amp->setParameter (11, oversamplingValue (c.to));
            amp->applyParametersImmediately();
        }
        else
        {
            p.oversampling (c.to);
            for (int b = 0; amp->isPreparationOwed() || amp->getLevelFade().direction != TwoWayFade::restingLow; ++b)
            {
                ASSERT_LT (b, 400) << what.str() << ": never re-prepared";
                p.play (1, block, true);
            }
            levelWet = 0.0f;
        }

        auto fresh = makeModule<Mark1Amp> (c.rate, block, 1.0f, 0.0f, oversamplingValue (c.to));
        Player f{ *fresh, c.rate };
        f.offset = p.offset;
        const float levelStep = 1.0f / static_cast<float> (static_cast<int> (static_cast<double> (c.rate) * 0.25));
        std::vector<float> heard, expected;
        for (int b = 0; b < static_cast<int> (c.rate * 0.08f) / block; ++b)
        {
            p.block (block);
            f.block (block);
            for (int i = 0; i < block; ++i)
            {
                heard.push_back (p.out[static_cast<size_t> (i)]);
                expected.push_back (levelWet * f.out[static_cast<size_t> (i)]);
                if (levelWet < 1.0f)
                    levelWet = std::min (1.0f, levelWet + levelStep);
            }
        }
        EXPECT_LT (differenceDb (heard, expected), -40.0) << what.str();
    }
}

// A change between requests the chains run alike at the rate (4x and 8x
// at 96 kHz, 2x, 4x and 8x at 192 kHz) is a request for what runs: nothing
// fades, and the output stays that of a twin given no change, to the bit.
TEST (AmpFadeMachine, AChangeTheChainsRunAlikeDoesNothing)
{
    struct Case
    {
        float rate;
        int from, to;
    };
    const Case cases[] = { { 96000.0f, 3, 2 }, { 96000.0f, 2, 3 }, { 192000.0f, 1, 3 }, { 192000.0f, 3, 2 } };
    constexpr int block = 512;
    for (const auto& c : cases)
    {
        auto amp = makeModule<Mark1Amp> (c.rate, block, 1.0f, 0.0f, oversamplingValue (c.from));
        auto twin = makeModule<Mark1Amp> (c.rate, block, 1.0f, 0.0f, oversamplingValue (c.from));
        Player p{ *amp, c.rate };
        Player t{ *twin, c.rate };
        p.play (4, block, true);
        t.play (4, block, true);
        p.oversampling (c.to);
        for (int b = 0; b < static_cast<int> (c.rate * 0.05f) / block; ++b)
        {
            p.play (1, block, true);
            t.play (1, block, true);
            ASSERT_EQ (amp->getLevelFade().direction, TwoWayFade::restingHigh)
                << c.rate << " Hz, x" << (1 << c.from) << " to x" << (1 << c.to) << ", block " << b;
            ASSERT_EQ (p.out, t.out) << c.rate << " Hz, x" << (1 << c.from) << " to x" << (1 << c.to) << ", block "
                                     << b;
        }
    }
}

// ---------------------------------------------------------------------------
// The plain fades, sample by sample
// ---------------------------------------------------------------------------

namespace
{
enum class PlainFade
{
    toBypass,
    fromBypass,
    toSilence,
    fromSilence,
    crossfade
};

struct RecursionCase
{
    PlainFade fade;
    float rate;
};

/** The gain recursion of a fade, written out: the sample is weighed with
    the gains as they stand, then they step; the fade ends on the sample
    whose test finds the end (the wet gain at 1 on the way up, the dry gain
    at 1 on the way down, the old channel's gain at 0 for a crossfade). */
struct Recursion
{
    enum Kind
    {
        up,
        down,
        channels
    };
    Kind kind;
    float step;
    float wet, dry; // up and down; for a crossfade, the new and the old channel's gains
    bool ended = false;

    void advance()
    {
        if (ended)
            return;
        if (kind == up)
        {
            if (wet < 1.0f)
            {
                wet += step;
                dry -= step;
            }
            else
            {
                wet = 1.0f;
                dry = 0.0f;
                ended = true;
            }
        }
        else if (kind == down)
        {
            if (dry < 1.0f)
            {
                dry += step;
                wet -= step;
            }
            else
            {
                dry = 1.0f;
                wet = 0.0f;
                ended = true;
            }
        }
        else
        {
            if (dry > 0.0f)
            {
                dry -= step;
                wet += step;
            }
            else
            {
                wet = 1.0f;
                dry = 0.0f;
                ended = true;
            }
        }
    }
};

class AmpPlainFades : public ::testing::TestWithParam<RecursionCase>
{
};
} // namespace

// Each fade alone, in blocks of one sample: after every sample the module's
// gains are the recursion's, to the bit, and the fade ends on the sample the
// recursion ends on. Where a twin given the same blocks plays the chain
// output at rest (to bypass, to silence), every output sample is the
// recursion's weighted sum of the input and that output, to the bit.
TEST_P (AmpPlainFades, FollowTheGainRecursion)
{
    const auto c = GetParam();
    const float rate = c.rate;
    constexpr int block = 256;
    const bool startsOn = c.fade != PlainFade::fromBypass;
    auto amp = makeModule<Mark1Amp> (rate, block, startsOn ? 1.0f : 0.0f);
    auto twin = makeModule<Mark1Amp> (rate, block, startsOn ? 1.0f : 0.0f);
    Player p{ *amp, rate };
    Player t{ *twin, rate };
    p.play (4, block, true);
    t.play (4, block, true);

    const float switchStep = 1.0f / static_cast<float> (static_cast<int> (rate * 0.0045f));
    const float levelStep = 1.0f / static_cast<float> (static_cast<int> (static_cast<double> (rate) * 0.25));
    const float crossfadeStep = 1.0f / static_cast<float> (rampLengthForRate (rate));
    Recursion expected{};
    switch (c.fade)
    {
    case PlainFade::toBypass:
        expected = { Recursion::down, switchStep, 1.0f, 0.0f };
        p.switchOn (false);
        break;
    case PlainFade::fromBypass:
        expected = { Recursion::up, switchStep, 0.0f, 1.0f };
        p.switchOn (true);
        break;
    case PlainFade::toSilence:
        expected = { Recursion::down, levelStep, 1.0f, 0.0f };
        p.oversampling (1);
        break;
    case PlainFade::fromSilence:
        expected = { Recursion::up, levelStep, 0.0f, 1.0f };
        p.oversampling (1);
        while (amp->getFadeState() != Mark1Amp::silent)
            p.play (1, block, false);
        p.play (1, block, false);
        amp->finishPendingWork();
        break;
    case PlainFade::crossfade:
        expected = { Recursion::channels, crossfadeStep, 0.0f, 1.0f };
        p.channel (1);
        break;
    }

    for (int i = 0; !expected.ended; ++i)
    {
        ASSERT_LT (i, 40000) << "the recursion never ended";
        const float wet = expected.wet;
        const float dry = expected.dry;
        p.block (1);
        t.block (1);
        expected.advance();

        float moduleWet = 0.0f, moduleDry = 0.0f;
        bool moduleEnded = false;
        if (c.fade == PlainFade::crossfade)
        {
            const auto f = amp->getCrossfade();
            moduleWet = f.active ? f.newGain : 1.0f;
            moduleDry = f.active ? f.oldGain : 0.0f;
            moduleEnded = !f.active;
        }
        else
        {
            const bool switchFade = c.fade == PlainFade::toBypass || c.fade == PlainFade::fromBypass;
            const auto f = switchFade ? amp->getSwitchFade() : amp->getLevelFade();
            moduleWet = f.wet;
            moduleDry = f.dry;
            moduleEnded = f.isResting();
        }

        ASSERT_EQ (moduleWet, expected.wet) << "after sample " << i;
        ASSERT_EQ (moduleDry, expected.dry) << "after sample " << i;
        ASSERT_EQ (moduleEnded, expected.ended) << "after sample " << i;

        if (c.fade == PlainFade::toBypass)
        {
            ASSERT_EQ (p.out[0], dry * p.in[0] + wet * t.out[0]) << "sample " << i;
        }
        else if (c.fade == PlainFade::toSilence)
        {
            ASSERT_EQ (p.out[0], dry * 0.0f + wet * t.out[0]) << "sample " << i;
        }
    }
}

namespace
{
std::vector<RecursionCase> everyPlainFadeAtEveryRate()
{
    std::vector<RecursionCase> cases;
    for (const auto fade : { PlainFade::toBypass, PlainFade::fromBypass, PlainFade::toSilence, PlainFade::fromSilence,
                             PlainFade::crossfade })
        for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
            cases.push_back ({ fade, rate });
    return cases;
}

std::string plainFadeName (const ::testing::TestParamInfo<RecursionCase>& info)
{
    const char* names[] = { "ToBypass", "FromBypass", "ToSilence", "FromSilence", "Crossfade" };
    return std::string (names[static_cast<int> (info.param.fade)]) + "At" +
           std::to_string (static_cast<int> (info.param.rate));
}
} // namespace

INSTANTIATE_TEST_SUITE_P (AtEveryRate, AmpPlainFades, ::testing::ValuesIn (everyPlainFadeAtEveryRate()), plainFadeName);

// ---------------------------------------------------------------------------
// Random interleavings
// ---------------------------------------------------------------------------

namespace
{
/** Each fade's own step per sample at a rate. */
struct Paces
{
    float switchStep, levelStep, crossfadeStep;
};

Paces pacesAt (float rate)
{
    return { 1.0f / static_cast<float> (static_cast<int> (rate * 0.0045f)),
             1.0f / static_cast<float> (static_cast<int> (static_cast<double> (rate) * 0.25)),
             1.0f / static_cast<float> (rampLengthForRate (rate)) };
}

/** The fades' gains as a block left them: the switch's and the level's
    weight of what they bring in, and each channel's gain in the crossfade
    (the running channel's 1 when none runs). */
struct Gains
{
    int switchDirection = TwoWayFade::restingLow;
    int levelDirection = TwoWayFade::restingLow;
    float switchWet = 0.0f, levelWet = 0.0f;
    float channels[3] = { 0.0f, 0.0f, 0.0f };
};

template <typename Amp> Gains gainsOf (const Amp& amp)
{
    Gains g;
    const auto s = amp.getSwitchFade();
    const auto l = amp.getLevelFade();
    const auto f = amp.getCrossfade();
    g.switchDirection = s.direction;
    g.levelDirection = l.direction;
    g.switchWet = s.wetWeight();
    g.levelWet = l.wetWeight();
    if (f.active)
    {
        if (f.running >= 0)
            g.channels[f.running] = f.oldGain;
        if (f.target >= 0)
            g.channels[f.target] = f.newGain;
    }
    else if (f.running >= 0)
        g.channels[f.running] = 1.0f;
    return g;
}

/** What is wrong with how a block of `n` samples moved the output's make-up
    and each fade's gains, if anything. `before` and `beforeGains` as the
    previous block left them, `start` as this block's first sample had it,
    `end` and `endGains` as it left them. At a block's start no weight heard
    moves (the work a block takes turns fades round, it never sets a gain
    heard); within the block each fade moves at most its own step per sample
    (a fade ending on full weight comes to rest there). A fade may jump only
    where nothing it weighs is heard: the level while bypassed, a channel
    while the amplifier's weight is 0. */
std::string mixFault (const AmpMix& before, const AmpMix& start, const AmpMix& end, const Gains& beforeGains,
                      const Gains& endGains, int n, const Paces& paces)
{
    float tolerance = 2.0e-6f;
    std::ostringstream fault;
    auto check = [&] (const std::string& what, float a, float b, float allowed)
    {
        if (std::abs (b - a) > allowed * 1.0001f + tolerance) // the gains' own rounding
            fault << what << " moved from " << a << " to " << b << " (at most " << allowed << "); ";
    };
    check ("the input's weight at the block start", before.input, start.input, 0.0f);
    check ("the amplifier's weight at the block start", before.amplifier, start.amplifier, 0.0f);
    for (int ch = 0; ch < 3; ++ch)
        if (before.amplifier > 0.0f || start.amplifier > 0.0f)
            check ("channel " + std::to_string (ch) + "'s weight at the block start", before.channels[ch],
                   start.channels[ch], 0.0f);

    const float samples = static_cast<float> (n);
    // Each step of a gain below 1 rounds by at most half a unit in the last
    // place of 1.
    tolerance += samples * 6.0e-8f;
    check ("the switch's gain in the block", beforeGains.switchWet, endGains.switchWet, samples * paces.switchStep);
    if (beforeGains.switchDirection != TwoWayFade::restingLow)
        check ("the level's gain in the block", beforeGains.levelWet, endGains.levelWet, samples * paces.levelStep);
    if (before.amplifier > 0.0f || start.amplifier > 0.0f)
        for (int ch = 0; ch < 3; ++ch)
            check ("channel " + std::to_string (ch) + "'s crossfade gain in the block", beforeGains.channels[ch],
                   endGains.channels[ch], samples * paces.crossfadeStep);
    return fault.str();
}

struct Requested
{
    bool on;
    int channel;
    int exponent;
};

/** The oversampling the chains of the channel the blocks end on run. */
template <typename Amp> int endChannelExponent (Amp& amp)
{
    const auto f = amp.getCrossfade();
    switch (f.active ? f.target : f.running)
    {
    case 0:
        return amp.template getPreamp<0>().getActiveExponent();
    case 1:
        return amp.template getPreamp<1>().getActiveExponent();
    case 2:
        return amp.template getPreamp<2>().getActiveExponent();
    default:
        return -1;
    }
}

struct WalkPlan
{
    float rate;
    int prepared; ///< the largest block
    int walks;
    int requestsPerWalk;
    int comparedEvery; ///< walks between comparisons with a module prepared with the final values (0: none)
    int seed;
};

/** What the walks of a plan met: blocks that left held chains alone, and
    stereo blocks in which nothing of the amplifier was heard while the input
    came in or went out (each channel's output its own input, weighed). */
struct WalkCounts
{
    int heldBlocks = 0;
    int stereoInputFades = 0;
};

/** Walks of random requests on one module each (see the test below). */
void randomWalks (const WalkPlan& plan, WalkCounts& counts)
{
    const float rate = plan.rate;
    const int prepared = plan.prepared;
    const Paces paces = pacesAt (rate);
    const int blockCounts[] = { 0, 0, 1, 1, 2, 3, 5, 8, 16, 30 };
    const double owedWorkChances[] = { 0.0, 0.05, 0.3, 1.0 };
    // Blocks scale with the rate so a walk spans the fades in the same
    // proportion at every rate.
    const int scale = std::max (1, static_cast<int> (rate / 4000.0f));
    const int silenceRun = static_cast<int> (rate * 0.008f); // 8 ms
    const int settleBlocks = static_cast<int> (rate * 2.0f) / prepared;

    for (int walk = 0; walk < plan.walks; ++walk)
    {
        std::mt19937 random (static_cast<std::uint32_t> (plan.seed + walk));
        auto pick = [&random] (int count) { return static_cast<int> (random() % static_cast<unsigned> (count)); };
        std::bernoulli_distribution owedWorkRuns (owedWorkChances[pick (4)]);
        const bool stereo = walk % 2 == 1;
        const std::string where = std::to_string (static_cast<int> (rate)) + " Hz, walk " + std::to_string (walk);

        Requested asked{ pick (2) == 1, pick (3), pick (4) };
        auto amp = makeModule<Mark1Amp> (rate, prepared, asked.on ? 1.0f : 0.0f, channelValue (asked.channel),
                                         oversamplingValue (asked.exponent));
        Player p{ *amp, rate };
        p.block (prepared, stereo); // takes the state it was prepared in
        AmpMix before = amp->getMixAtBlockEnd();
        Gains beforeGains = gainsOf (*amp);
        std::ostringstream script;
        int blocksPlayed = 0;
        int silentSamples = 0;
        bool heardAtFull = false; ///< on and playing at full since the last change the chains must follow
        bool settleRan = false;
        int comparisons = 0;
        std::string settleFault;
        bool resetting = false; ///< a reset and settle of the chains runs

        auto modelOwed = [&]
        { return endChannelExponent (*amp) != OversamplingBase2::exponentForRate (rate, asked.exponent); };

        // What a block did wrong, if anything: the make-up and the gains, and
        // the output itself against what the read-outs say is heard.
        auto playBlock = [&] (int n, bool owedWork)
        {
            const bool modelOwedBefore = modelOwed();
            p.block (n, stereo);
            ++blocksPlayed;
            const auto start = amp->getMixAtBlockStart();
            const auto end = amp->getMixAtBlockEnd();
            const auto endGains = gainsOf (*amp);
            const bool passed = p.out == p.in && (!stereo || p.right == p.inRight);

            if (amp->getFadeState() == Mark1Amp::passingInput)
            {
                // Chains another thread holds: the block passes the input
                // and says so, and no fade moves (the next block goes on
                // from the gains before it).
                ++counts.heldBlocks;
                std::string fault;
                if (!passed)
                    fault += "a block whose chains are held changed the input; ";
                const AmpMix input;
                if (start.input != input.input || start.amplifier != input.amplifier || end.input != input.input ||
                    end.amplifier != input.amplifier)
                    fault += "a block whose chains are held says the amplifier is heard; ";
                if (!resetting)
                    fault += "chains held outside a reset; ";
                const std::string moved = mixFault (before, before, before, beforeGains, endGains, 0, paces);
                if (!moved.empty())
                    fault += "a fade moved in a block whose chains are held: " + moved;
                return fault;
            }

            std::string fault = mixFault (before, start, end, beforeGains, endGains, n, paces);
            if (stereo && start.amplifier == 0.0f && end.amplifier == 0.0f && !passed)
            {
                // Nothing of the amplifier heard: each channel is its own
                // input under one gain, the same left and right.
                ++counts.stereoInputFades;
                for (size_t i = 0; i < static_cast<size_t> (n); ++i)
                    if (std::abs (p.out[i] * p.inRight[i] - p.right[i] * p.in[i]) > 1.0e-6f)
                    {
                        fault += "nothing of the amplifier heard, but the two channels are not their own inputs "
                                 "under one gain at sample " +
                                 std::to_string (i) + "; ";
                        break;
                    }
            }
            if (start.amplifier == 0.0f && end.amplifier == 0.0f && start.input == 1.0f && end.input == 1.0f && !passed)
                fault += "the read-outs say only the input is heard, but the block changed it; ";
            if ((start.amplifier > 0.0f || end.amplifier > 0.0f) && n >= 4 && passed)
                fault += "the block passed the input while the read-outs say the amplifier is heard; ";
            if (beforeGains.switchDirection == TwoWayFade::restingLow &&
                beforeGains.levelDirection == TwoWayFade::restingLow && end.input < start.input &&
                end.amplifier == 0.0f)
                fault += "switched on, the input fades out into a silent amplifier (a cut); ";

            const bool owed = modelOwedBefore || modelOwed();
            if (!asked.on || owed)
                heardAtFull = false;
            if (heardAtFull && endGains.levelWet < beforeGains.levelWet)
                fault += "the level falls while the parameters say on and nothing is owed; ";
            if (heardAtFull)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto s = static_cast<size_t> (i);
                    silentSamples = std::abs (p.out[s]) < 1.0e-5f ? silentSamples + 1 : 0;
                    if (silentSamples == silenceRun)
                        fault += "silence while the parameters say on and nothing is owed; ";
                }
            }
            else
                silentSamples = 0;
            if (asked.on && !owed && endGains.switchDirection == TwoWayFade::restingHigh &&
                endGains.levelDirection == TwoWayFade::restingHigh)
                heardAtFull = true;

            before = end;
            beforeGains = endGains;
            if (owedWork)
            {
                settleRan = false;
                amp->finishPendingWork();
            }
            return fault;
        };

        // Every settle: nothing of its channel heard as it starts; now and
        // then a block runs while it runs, checked as any other.
        amp->setSettleObserverForTesting (
            [&]
            {
                settleRan = true;
                const float heard = amp->getMix().channels[amp->getActiveChannel()];
                // A reset and settle holds every chain: the blocks meanwhile
                // pass the input, so nothing of what it settles is heard.
                if (heard != 0.0f && !resetting && settleFault.empty())
                    settleFault = "a settle ran on a channel heard at weight " + std::to_string (heard);
                if (resetting || pick (3) == 0)
                {
                    const auto fault = playBlock (1 + pick (std::min (prepared, 64 * scale)), false);
                    if (!fault.empty() && settleFault.empty())
                        settleFault = "a block during a settle: " + fault;
                }
            });

        // A channel the owed work has just re-prepared is first heard as one
        // prepared with the same values from the start, weighed by the
        // level's fade-in.
        auto compareRepreparedChannel = [&]
        {
            auto fresh = makeModule<Mark1Amp> (rate, prepared, 1.0f, channelValue (asked.channel),
                                               oversamplingValue (asked.exponent));
            Player f{ *fresh, rate };
            f.offset = p.offset;
            std::vector<float> heard, expected;
            float levelWet = 0.0f;
            for (int b = 0; b < static_cast<int> (rate * 0.05f) / 64 + 1; ++b)
            {
                const auto fault = playBlock (64, false);
                if (!fault.empty())
                    return fault;
                f.block (64, stereo);
                for (size_t i = 0; i < 64; ++i)
                {
                    heard.push_back (p.out[i]);
                    expected.push_back (levelWet * f.out[i]);
                    if (levelWet < 1.0f)
                        levelWet = std::min (1.0f, levelWet + paces.levelStep);
                }
            }
            const double apart = differenceDb (heard, expected);
            return apart < -30.0 ? std::string()
                                 : "the re-prepared channel, fading in, is " + std::to_string (apart) +
                                       " dB away from a fresh one; ";
        };

        auto steer = [&] (int kind)
        {
            const auto f = amp->getCrossfade();
            switch (kind)
            {
            case 0:
            case 1:
                asked.on = pick (2) == 1;
                p.switchOn (asked.on);
                script << (asked.on ? " on" : " off");
                break;
            case 2:
            case 3:
            {
                // Now and then another request the chains run alike at this
                // rate, where there is one (high rates).
                const int runs = OversamplingBase2::exponentForRate (rate, asked.exponent);
                int alike = -1;
                for (int e = 0; e < 4; ++e)
                    if (e != asked.exponent && OversamplingBase2::exponentForRate (rate, e) == runs)
                        alike = e;
                asked.exponent = alike >= 0 && pick (3) != 0 ? alike : pick (4);
                p.oversampling (asked.exponent);
                script << " x" << (1 << asked.exponent);
                break;
            }
            case 4:
            case 5:
                asked.channel = pick (3);
                p.channel (asked.channel);
                script << " ch" << asked.channel + 1;
                break;
            case 6:
                p.everyValueAgain();
                script << " again";
                break;
            case 8:
                // The chains cleared and settled on another thread while the
                // blocks go on (a block runs during each settle).
                resetting = true;
                amp->resetAndSettle();
                resetting = false;
                script << " reset";
                break;
            default:
                // Back to the channel still playing (fading out, or alone)
                // with a re-preparation owed: another oversampling first.
                asked.exponent = (asked.exponent + 1 + pick (3)) % 4;
                p.oversampling (asked.exponent);
                asked.channel = f.running >= 0 ? f.running : pick (3);
                p.channel (asked.channel);
                script << " x" << (1 << asked.exponent) << " back-to-ch" << asked.channel + 1;
                break;
            }
        };

        for (int r = 0; r < plan.requestsPerWalk; ++r)
        {
            // While a crossfade runs, now and then a change and a switch back.
            const bool crossfading = amp->getCrossfade().active;
            const int kind = pick (8);
            steer (crossfading && pick (3) == 0 ? 7 : kind == 7 ? 8 : kind);
            settleRan = false;
            const int blocks = blockCounts[pick (10)];
            for (int b = 0; b < blocks; ++b)
            {
                const int n = pick (4) == 0   ? 1 + pick (8)
                              : pick (3) == 0 ? 1 + pick (prepared)
                                              : 1 + pick (std::min (prepared, 64 * std::max (1, scale / 4)));
                auto fault = playBlock (n, owedWorkRuns (random));
                if (fault.empty() && !settleFault.empty())
                    fault = settleFault;
                if (fault.empty() && settleRan && comparisons < 2 && asked.on &&
                    amp->getSwitchFade().direction == TwoWayFade::restingHigh &&
                    amp->getLevelFade().direction == TwoWayFade::restingLow && !amp->isPreparationOwed() &&
                    !amp->getCrossfade().active && amp->getRunningChannel() == asked.channel)
                {
                    ++comparisons;
                    fault = compareRepreparedChannel();
                }
                ASSERT_TRUE (fault.empty())
                    << where << ", block " << blocksPlayed << ":" << script.str() << "\n  " << fault;
            }
            script << " [" << blocks << "]";
        }

        // The requests stop; blocks with the owed work after each until
        // every fade has ended (a second and a half at most), and a few more
        // to see that it stays so.
        const AmpRunning expected{ asked.channel, asked.on, OversamplingBase2::exponentForRate (rate, asked.exponent) };
        int settled = -1;
        for (int b = 0; b < settleBlocks && (settled < 0 || b < settled + 3); ++b)
        {
            auto fault = playBlock (prepared, true);
            if (fault.empty() && !settleFault.empty())
                fault = settleFault;
            ASSERT_TRUE (fault.empty()) << where << ", settling block " << b << ":" << script.str() << "\n  " << fault;
            if (settled < 0 && ampRunning (*amp) == expected && !amp->getCrossfade().active)
                settled = b;
        }
        amp->setSettleObserverForTesting ({});
        ASSERT_EQ (ampRunning (*amp), expected) << where << ":" << script.str();
        EXPECT_EQ (p.allocations, 0u) << where << ": the blocks allocated";
        ASSERT_FALSE (amp->getCrossfade().active) << where << ":" << script.str();

        // It sounds like a module prepared with those values from the start,
        // once both have played the tone long enough for the chains' slowest
        // states to forget their different pasts.
        if (plan.comparedEvery == 0 || walk % plan.comparedEvery != 0)
            continue;
        auto fresh = makeModule<Mark1Amp> (rate, prepared, asked.on ? 1.0f : 0.0f, channelValue (asked.channel),
                                           oversamplingValue (asked.exponent));
        Player f{ *fresh, rate };
        f.offset = p.offset;
        std::vector<float> heard, reference;
        const int blocks = static_cast<int> (rate * 7.0f) / prepared;
        for (int b = 0; b < blocks + 8; ++b)
        {
            p.block (prepared, stereo);
            f.block (prepared, stereo);
            if (b >= blocks)
            {
                heard.insert (heard.end(), p.out.begin(), p.out.end());
                reference.insert (reference.end(), f.out.begin(), f.out.end());
            }
        }
        if (asked.on)
        {
            EXPECT_LT (differenceDb (heard, reference), -35.0) << where << ":" << script.str();
        }
        else
            EXPECT_EQ (heard, reference) << where << ":" << script.str();
    }
}
} // namespace

// Thousands of requests at random: switched on and off, every oversampling,
// every channel, every value given again as to an amplifier chosen again,
// an oversampling change and a switch back to the channel still playing,
// the chains cleared and settled on another thread (a block runs during
// each such settle, and meets the held chains), any number of them between
// two blocks; blocks of random sizes, mono and stereo (another tone on the
// right); the owed work done after a block or not, at a random rate per
// walk, and now and then a block run while a settle runs. After every block
// each fade moved no faster than its own pace, no weight heard jumped, the
// output is the input where the read-outs say only the input is heard and
// is not where they say the amplifier is, a block whose chains are held
// passes both inputs and says so, a stereo block with nothing of the
// amplifier heard gives each channel its own input, a switch-on never fades
// into silence, there is no silence while the parameters say on and nothing
// is owed, no settle ran on a channel heard, a channel re-prepared is first
// heard as a fresh one, and no block allocated. Once the requests stop and
// the owed work is done, the module runs exactly what its parameters say
// and sounds like a module prepared with those values from the start. At a
// low rate (4 kHz: the chains' work is small, the fades keep their
// proportions, the crossfade is the 1024-sample band) many long walks; at
// 44.1, 48 and 96 kHz a few short ones.
TEST (AmpFadeMachine, RandomInterleavingsEndOnTheParametersWithoutAJump)
{
    const WalkPlan plans[] = { { 4000.0f, 256, 40, 50, 10, 0x5eed },
                               { 44100.0f, 1024, 2, 14, 0, 0x4410 },
                               { 48000.0f, 1024, 2, 14, 0, 0x4800 },
                               { 96000.0f, 2048, 3, 14, 0, 0x9600 } };
    WalkCounts counts;
    for (const auto& plan : plans)
    {
        randomWalks (plan, counts);
        if (HasFatalFailure())
            return;
    }
    // The walks met what they are for.
    EXPECT_GT (counts.heldBlocks, 0) << "no block met held chains";
    EXPECT_GT (counts.stereoInputFades, 0) << "no stereo block faded the input alone";
}
