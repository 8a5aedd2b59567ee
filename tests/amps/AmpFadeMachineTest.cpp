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

/** One module driven as the processor drives the amplifier in use: a value
    stored, then its change call; blocks of the tone, the timer's work after
    each where asked. */
struct Player
{
    Player (Mark1Amp& module, float sampleRate) : amp (module), rate (sampleRate) {}

    Mark1Amp& amp;
    float rate;
    long offset = 0;
    std::vector<float> in, out, right;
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
        for (int i = 0; i < n; ++i)
            in[static_cast<size_t> (i)] = toneAt (offset + i, rate);
        offset += n;
        out = in;
        right = in;
        const AllocationGuard guard;
        if (stereo)
            amp.processStereo (out.data(), right.data(), n);
        else
            amp.processMono (out.data(), n);
        allocations += guard.count();
    }

    void play (int blocks, int n, bool timer)
    {
        for (int b = 0; b < blocks; ++b)
        {
            block (n);
            if (timer)
                amp.timerCallback();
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
        int blocksAfterTheChange; ///< without the timer
        bool reprepared;          ///< the timer ran once silent, then `blocksAfter` more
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
                player->amp.timerCallback();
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
        EXPECT_LT (worst, 1.0e-3f) << c.what << ": the input's weight in the samples after the switch:"
                                   << weights.str() << " (one step is " << step << ")";

        p.play (400, faultBlock, true);
        EXPECT_EQ (ampRunning (*amp), (AmpRunning{ 0, false, 2 })) << c.what;
    }
}

// Bypassed; oversampling changed; switched on in the next block, before the
// timer has re-prepared the chains. The sound never cuts out: no stretch of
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
        amp->timerCallback();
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
        amp->timerCallback();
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

INSTANTIATE_TEST_SUITE_P (AtEveryRate, AmpPlainFades, ::testing::ValuesIn (everyPlainFadeAtEveryRate()),
                          plainFadeName);

// ---------------------------------------------------------------------------
// Random interleavings
// ---------------------------------------------------------------------------

namespace
{
/** The fastest each weight in the output may move per sample: the input's
    with the switch alone, the amplifier's with the switch and its level
    together, a channel's with those and the crossfade. */
struct Paces
{
    float input, amplifier, channel;
};

Paces pacesAt (float rate)
{
    const float switchStep = 1.0f / static_cast<float> (static_cast<int> (rate * 0.0045f));
    const float levelStep = 1.0f / static_cast<float> (static_cast<int> (static_cast<double> (rate) * 0.25));
    const float crossfadeStep = 1.0f / static_cast<float> (rampLengthForRate (rate));
    return { switchStep, switchStep + levelStep, switchStep + levelStep + crossfadeStep };
}

/** What is wrong with a block's make-up of the output, if anything: `before`
    as the previous block left it, `start` as this block's first sample had
    it, `end` as this block left it. At a block's start nothing may move (the
    work a block takes turns fades round, it never sets a gain heard); within
    the block no weight moves faster than its fades allow (a fade may end
    one step past full weight, hence n + 1 steps). A channel's weight may
    jump while the amplifier is not heard. */
std::string mixFault (const AmpMix& before, const AmpMix& start, const AmpMix& end, int n, const Paces& paces)
{
    constexpr float tolerance = 1.0e-5f;
    std::ostringstream fault;
    auto check = [&] (const char* what, float a, float b, float allowed)
    {
        if (std::abs (b - a) > allowed + tolerance)
            fault << what << " moved from " << a << " to " << b << " (at most " << allowed << "); ";
    };
    check ("the input's weight at the block start", before.input, start.input, 0.0f);
    check ("the amplifier's weight at the block start", before.amplifier, start.amplifier, 0.0f);
    const float samples = static_cast<float> (n + 1);
    check ("the input's weight in the block", start.input, end.input, samples * paces.input);
    check ("the amplifier's weight in the block", start.amplifier, end.amplifier, samples * paces.amplifier);
    for (int ch = 0; ch < 3; ++ch)
    {
        const std::string name = "channel " + std::to_string (ch) + "'s weight";
        if (before.amplifier > 0.0f || start.amplifier > 0.0f)
            check ((name + " at the block start").c_str(), before.channels[ch], start.channels[ch], 0.0f);
        if (start.amplifier > 0.0f || end.amplifier > 0.0f)
            check ((name + " in the block").c_str(), start.channels[ch], end.channels[ch], samples * paces.channel);
    }
    return fault.str();
}

struct Requested
{
    bool on;
    int channel;
    int exponent;
};
} // namespace

// Thousands of requests at random: switched on and off, every oversampling,
// every channel, every value given again as to an amplifier chosen again,
// any number of them between two blocks; blocks of random sizes, mono and
// stereo; the timer run after a block or not, at a random rate per walk.
// After every block the output's make-up moved no faster than its fades
// allow, and no block allocated. Once the requests stop and the timer has run, the module runs
// exactly what its parameters say and sounds like a module prepared with
// those values from the start.
TEST (AmpFadeMachine, RandomInterleavingsEndOnTheParametersWithoutAJump)
{
    // A low rate keeps the chains' work small; the fades' lengths keep their
    // proportions (the channel crossfade is the 1024-sample band here).
    constexpr float rate = 4000.0f;
    constexpr int prepared = 256;
    constexpr int walks = 40;
    constexpr int requestsPerWalk = 50;
    const Paces paces = pacesAt (rate);
    const int blockCounts[] = { 0, 0, 1, 1, 2, 3, 5, 8, 16, 30 };
    const double timerChances[] = { 0.0, 0.05, 0.3, 1.0 };

    for (int walk = 0; walk < walks; ++walk)
    {
        std::mt19937 random (static_cast<std::uint32_t> (0x5eed + walk));
        auto pick = [&random] (int count) { return static_cast<int> (random() % static_cast<unsigned> (count)); };
        std::bernoulli_distribution timerRuns (timerChances[pick (4)]);
        const bool stereo = walk % 2 == 1;

        Requested asked{ pick (2) == 1, pick (3), pick (4) };
        auto amp = makeModule<Mark1Amp> (rate, prepared, asked.on ? 1.0f : 0.0f, channelValue (asked.channel),
                                         oversamplingValue (asked.exponent));
        Player p{ *amp, rate };
        p.block (prepared, stereo); // takes the state it was prepared in
        AmpMix before = amp->getMix();
        std::ostringstream script;
        int blocksPlayed = 0;

        auto playBlock = [&] (int n, bool timer)
        {
            p.block (n, stereo);
            ++blocksPlayed;
            const auto start = amp->getMixAtBlockStart();
            const auto end = amp->getMix();
            const auto fault = mixFault (before, start, end, n, paces);
            before = end;
            if (timer)
                amp->timerCallback();
            return fault;
        };

        for (int r = 0; r < requestsPerWalk; ++r)
        {
            switch (pick (7))
            {
            case 0:
            case 1:
                asked.on = pick (2) == 1;
                p.switchOn (asked.on);
                script << (asked.on ? " on" : " off");
                break;
            case 2:
            case 3:
                asked.exponent = pick (4);
                p.oversampling (asked.exponent);
                script << " x" << (1 << asked.exponent);
                break;
            case 4:
            case 5:
                asked.channel = pick (3);
                p.channel (asked.channel);
                script << " ch" << asked.channel + 1;
                break;
            default:
                p.everyValueAgain();
                script << " again";
                break;
            }
            const int blocks = blockCounts[pick (10)];
            for (int b = 0; b < blocks; ++b)
            {
                const int n = pick (4) == 0 ? 1 + pick (8) : pick (3) == 0 ? 1 + pick (prepared) : 1 + pick (64);
                const auto fault = playBlock (n, timerRuns (random));
                ASSERT_TRUE (fault.empty()) << "walk " << walk << ", block " << blocksPlayed << ":" << script.str()
                                            << "\n  " << fault;
            }
            script << " [" << blocks << "]";
        }

        // The requests stop; blocks with the timer's work after each until
        // every fade has ended (a second and a half at most), and a few more
        // to see that it stays so.
        const AmpRunning expected{ asked.channel, asked.on, asked.exponent };
        int settled = -1;
        for (int b = 0; b < 48 && (settled < 0 || b < settled + 3); ++b)
        {
            const auto fault = playBlock (prepared, true);
            ASSERT_TRUE (fault.empty()) << "walk " << walk << ", settling block " << b << ":" << script.str()
                                        << "\n  " << fault;
            if (settled < 0 && ampRunning (*amp) == expected && !amp->getCrossfade().active)
                settled = b;
        }
        ASSERT_EQ (ampRunning (*amp), expected) << "walk " << walk << ":" << script.str();
        EXPECT_EQ (p.allocations, 0u) << "walk " << walk << ": the blocks allocated";
        ASSERT_FALSE (amp->getCrossfade().active) << "walk " << walk << ":" << script.str();

        // It sounds like a module prepared with those values from the start,
        // once both have played the tone long enough for the chains' slowest
        // states to forget their different pasts (every tenth walk: a few
        // seconds of audio each).
        if (walk % 10 != 0)
            continue;
        auto fresh = makeModule<Mark1Amp> (rate, prepared, asked.on ? 1.0f : 0.0f, channelValue (asked.channel),
                                           oversamplingValue (asked.exponent));
        Player f{ *fresh, rate };
        f.offset = p.offset;
        std::vector<float> heard, reference;
        for (int b = 0; b < 108; ++b)
        {
            p.block (prepared, stereo);
            f.block (prepared, stereo);
            if (b >= 100)
            {
                heard.insert (heard.end(), p.out.begin(), p.out.end());
                reference.insert (reference.end(), f.out.begin(), f.out.end());
            }
        }
        if (asked.on)
        {
            EXPECT_LT (differenceDb (heard, reference), -35.0) << "walk " << walk << ":" << script.str();
        }
        else
            EXPECT_EQ (heard, reference) << "walk " << walk << ":" << script.str();
    }
}
