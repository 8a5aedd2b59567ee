#include "ProcessorTesting.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The crossfade between amplifier types when another type is chosen while
// it runs. Going back to the type fading out turns it round from the
// weights reached; a third type waits for its end and is then faded in
// from the type it left playing. Either way no type's weight moves faster
// than the crossfade's pace, and the output steps no more than in a plain
// crossfade.
namespace
{
constexpr int block = 256;

/** A low note, so the output's own steps from one sample to the next are
    small beside a weight that jumps. */
void lowNote (juce::AudioBuffer<float>& buffer, int offset, double sampleRate)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = (offset + i) / sampleRate;
            buffer.setSample (
                channel, i,
                static_cast<float> (0.05 * std::sin (2.0 * 3.141592653589793 * (41.2 + 20.6 * channel) * t)));
        }
}

/** What the module does while the types crossfade. */
enum class Around
{
    nothing,          ///< the amplifier plays at rest
    oversamplingFade, ///< the playing amplifier fades to silence for another oversampling
    channelCrossfade  ///< the playing amplifier crossfades to another channel
};

/** The weight of each type, as the last block left it. */
std::array<float, 3> typeWeights (const BrasmoriaZorbexAudioProcessor& processor)
{
    const auto& fade = processor.getAmpTypeCrossfade();
    return { fade.weightOf (0), fade.weightOf (1), fade.weightOf (2) };
}

/** Plays blocks and watches the way: each type's weight against the
    crossfade's pace, the weights' sum and how many types are heard; keeps
    the output. */
struct Listener
{
    BrasmoriaZorbexAudioProcessor& processor;
    double rate;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int played = 0;
    std::array<float, 3> weights{ 1.0f, 0.0f, 0.0f };
    std::vector<std::vector<float>> heard; ///< the output, per channel
    float largestWeightMove = 0.0f;        ///< a type's weight per block, in units of the pace
    int mostTypesHeard = 1;
    float worstSum = 0.0f;
    std::size_t allocations = 0;

    Listener (BrasmoriaZorbexAudioProcessor& p, double sampleRate)
        : processor (p), rate (sampleRate), buffer (p.getTotalNumOutputChannels(), block), weights (typeWeights (p)),
          heard (static_cast<size_t> (buffer.getNumChannels()))
    {
    }

    void play (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            lowNote (buffer, played, rate);
            {
                AllocationGuard guard;
                processor.processBlock (buffer, midi);
                allocations += guard.count();
            }
            runAmpTimers (processor);
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                heard[static_cast<size_t> (channel)].insert (heard[static_cast<size_t> (channel)].end(),
                                                             buffer.getReadPointer (channel),
                                                             buffer.getReadPointer (channel) + block);
            const auto now = typeWeights (processor);
            const float pace = 1.0f / static_cast<float> (processor.getRampLength());
            int heard = 0;
            float sum = 0.0f;
            for (int type = 0; type < 3; ++type)
            {
                const float move = std::abs (now[static_cast<size_t> (type)] - weights[static_cast<size_t> (type)]);
                if (move > 0.0f)
                    largestWeightMove = std::max (largestWeightMove, move / (pace * block));
                heard += now[static_cast<size_t> (type)] > 0.0f ? 1 : 0;
                sum += now[static_cast<size_t> (type)];
            }
            mostTypesHeard = std::max (mostTypesHeard, heard);
            worstSum = std::max (worstSum, std::abs (sum - 1.0f));
            weights = now;
            played += block;
        }
    }
};

struct Sequence
{
    double rate;
    int channels;
    Around around;
};

std::string sequenceName (const ::testing::TestParamInfo<Sequence>& info)
{
    const auto& s = info.param;
    const char* around[] = { "AtRest", "DuringAnOversamplingFade", "DuringAChannelCrossfade" };
    return std::to_string (static_cast<int> (s.rate)) + (s.channels == 1 ? "Mono" : "Stereo") +
           around[static_cast<int> (s.around)];
}

/** Type A playing on its first channel without oversampling, nothing
    after it. */
std::unique_ptr<BrasmoriaZorbexAudioProcessor> prepareOnA (const Sequence& s)
{
    auto processor = makeProcessor (s.channels, s.channels);
    setHostValue (*processor, ParameterIndex::ampType, 0.0f);
    setHostValue (*processor, ParameterIndex::ampChannel, 0.0f);
    setHostValue (*processor, ParameterIndex::oversampling, 0.0f);
    // The amplifiers alone: a cabinet would spread a jump over the length
    // of its response.
    for (int index : { ParameterIndex::gateOn, ParameterIndex::cabOnA, ParameterIndex::cabOnB,
                       ParameterIndex::outputFilterOn, ParameterIndex::limiterOn })
        setHostValue (*processor, index, 0.0f);
    prepareSettled (*processor, s.rate, block);
    return processor;
}

void startAround (BrasmoriaZorbexAudioProcessor& processor, Around around)
{
    if (around == Around::oversamplingFade)
        setAmpValueSettled (processor, ParameterIndex::oversampling, 1.0f);
    else if (around == Around::channelCrossfade)
        setAmpValueSettled (processor, ParameterIndex::ampChannel, 1.0f);
}

/** What one run heard, and when the halfway choice was made. */
struct Heard
{
    std::vector<std::vector<float>> output;
    int choiceAt = 0;
    int ramp = 0;
};

/** A playing; the module's own fade started; B chosen; halfway through
    that crossfade `halfway` chosen (A or C), or nothing (-1) and C once
    the crossfade has ended: the plain crossfades. Checks the way and the
    end on the way. */
Heard playSequence (const Sequence& s, int halfway)
{
    Heard run;
    const bool plain = halfway < 0;
    const int last = plain ? 2 : halfway;
    const std::string what = plain ? "plain" : halfway == 0 ? "back to A" : "on to C";
    auto processor = prepareOnA (s);
    Listener listener (*processor, s.rate);
    listener.play (2);
    startAround (*processor, s.around);
    listener.play (1);
    if (s.around == Around::channelCrossfade)
    {
        EXPECT_TRUE (processor->getMark1Amp().getCrossfade().active) << what;
    }
    else if (s.around == Around::oversamplingFade)
    {
        EXPECT_EQ (processor->getMark1Amp().getFadeState(), AmpFadeStates::fadingToSilence) << what;
    }

    setAmpValueSettled (*processor, ParameterIndex::ampType, 1.0f);
    run.ramp = processor->getRampLength();
    listener.play (1); // the crossfade starts at this block
    EXPECT_TRUE (processor->isAmpCrossfadeActive()) << what;
    listener.play (run.ramp / 2 / block - 1);
    EXPECT_FLOAT_EQ (listener.weights[1], 0.5f) << what;

    run.choiceAt = listener.played;
    if (!plain)
        setAmpValueSettled (*processor, ParameterIndex::ampType, static_cast<float> (halfway));
    listener.play (1);
    if (halfway == 0)
    {
        // Turned round: B fades out from the half it reached.
        EXPECT_TRUE (processor->isAmpCrossfadeActive()) << what;
        EXPECT_EQ (processor->getTargetAmpType(), 0) << what;
        EXPECT_NEAR (listener.weights[1], 0.5f - static_cast<float> (block) / static_cast<float> (run.ramp), 1.0e-6f)
            << what;
    }
    else
    {
        // C waits: A to B goes on.
        EXPECT_EQ (processor->getActiveAmpType(), 0) << what;
        EXPECT_EQ (processor->getTargetAmpType(), 1) << what;
        EXPECT_EQ (listener.weights[2], 0.0f) << what;
    }

    // Through to the end, the second crossfade included: in the plain run C
    // is chosen once the first crossfade has ended.
    for (int b = 0; b < 4 * run.ramp / block && processor->isAmpCrossfadeActive(); ++b)
        listener.play (1);
    if (plain)
        setAmpValueSettled (*processor, ParameterIndex::ampType, 2.0f);
    listener.play (1);
    if (last == 2)
    {
        // The second crossfade starts at the first block after the first one.
        EXPECT_TRUE (processor->isAmpCrossfadeActive()) << what;
        EXPECT_EQ (processor->getTargetAmpType(), 2) << what;
    }
    for (int b = 0; b < 4 * run.ramp / block && processor->isAmpCrossfadeActive(); ++b)
        listener.play (1);
    listener.play (2);

    EXPECT_FALSE (processor->isAmpCrossfadeActive()) << what;
    EXPECT_EQ (processor->getActiveAmpType(), last) << what;
    EXPECT_EQ (listener.weights[static_cast<size_t> (last)], 1.0f) << what;
    EXPECT_LE (listener.largestWeightMove, 1.0f + 1.0e-4f) << what;
    EXPECT_LE (listener.mostTypesHeard, 2) << what;
    EXPECT_LE (listener.worstSum, 1.0e-6f) << what;
    EXPECT_EQ (listener.allocations, 0u) << what;
    run.output = std::move (listener.heard);
    return run;
}

class TypeChosenDuringTheTypeCrossfade : public ::testing::TestWithParam<Sequence>
{
};
} // namespace

// The sequences of a guitarist stepping through the types: A playing, B
// chosen, and halfway through that crossfade A again or C. Beside them a
// processor makes the plain crossfades (C chosen once A to B has ended), as
// the measure of the output.
TEST_P (TypeChosenDuringTheTypeCrossfade, NoWeightJumpsAndTheOutputStepsAsInAPlainCrossfade)
{
    const auto s = GetParam();
    const Heard plain = playSequence (s, -1);
    for (const int halfway : { 0, 2 })
    {
        const Heard run = playSequence (s, halfway);
        ASSERT_EQ (run.choiceAt, plain.choiceAt);
        const int choiceAt = run.choiceAt;
        for (size_t channel = 0; channel < plain.output.size(); ++channel)
        {
            const auto& once = run.output[channel];
            const auto& twice = plain.output[channel];
            ASSERT_GE (std::min (once.size(), twice.size()), static_cast<size_t> (choiceAt + 2 * block));
            // Up to the choice the runs play the same.
            for (int i = 0; i < choiceAt; ++i)
                ASSERT_EQ (once[static_cast<size_t> (i)], twice[static_cast<size_t> (i)]) << i;
            if (halfway == 2)
            {
                // C waited for the end of A to B: the output is that of the
                // plain crossfades throughout.
                ASSERT_EQ (once.size(), twice.size());
                for (size_t i = 0; i < once.size(); ++i)
                    ASSERT_EQ (once[i], twice[i]) << "on to C, sample " << i;
                continue;
            }
            // Back to A: around the choice the weights of the two runs
            // differ by a few steps of the pace, so the output's steps differ
            // by a few paces of the two types' difference; a type dropping
            // out steps by half that difference at once.
            float plainStep = 0.0f, step = 0.0f, level = 0.0f;
            for (int i = choiceAt; i < choiceAt + 16; ++i)
            {
                const auto at = static_cast<size_t> (i);
                plainStep = std::max (plainStep, std::abs (twice[at] - twice[at - 1]));
                step = std::max (step, std::abs (once[at] - once[at - 1]));
                level = std::max ({ level, std::abs (twice[at]), std::abs (once[at]) });
            }
            const float allowed = plainStep + 64.0f * level / static_cast<float> (run.ramp);
            EXPECT_LE (step, allowed) << "back to A, channel " << channel << ", plain crossfade " << plainStep;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Sequences, TypeChosenDuringTheTypeCrossfade,
    ::testing::ValuesIn (
        []
        {
            std::vector<Sequence> cases;
            for (double rate : { 44100.0, 48000.0, 96000.0 })
                for (int channels : { 1, 2 })
                    for (Around around : { Around::nothing, Around::oversamplingFade, Around::channelCrossfade })
                        cases.push_back ({ rate, channels, around });
            return cases;
        }()),
    sequenceName);

// Seeded walks of type choices mixed with the amplifier's own requests
// (channel, oversampling, on/off, a knob), with blocks of any length, many
// of the choices landing while a type crossfade runs or a third type waits.
// After every block: no type's weight moves faster than the crossfade's
// pace, the weights add up to one, at most two types are heard, and the
// pair that crossfades changes only as the machine allows (a crossfade
// starts from the type playing alone, turns round by swapping the two, or
// ends on one of them), and the crossfade's own output (its moves replayed
// on known signals) weighs the two types as the read-outs say, adding up to
// one and stepping at the pace. At the end the chosen type plays alone what
// the parameters ask for.
TEST (AmpTypeCrossfadeWalk, TypeChoicesAmongTheModulesOwnRequestsKeepThePace)
{
    constexpr double rate = 22050.0;
    constexpr int maxBlock = 192;
    for (const unsigned seed : { 3u, 17u })
    {
        SCOPED_TRACE (seed);
        auto processor = makeProcessor (2, 2);
        setHostValue (*processor, ParameterIndex::ampType, 0.0f);
        setHostValue (*processor, ParameterIndex::oversampling, 0.0f);
        prepareSettled (*processor, rate, maxBlock);
        const float pace = 1.0f / static_cast<float> (processor->getRampLength());

        std::minstd_rand random (seed);
        auto below = [&random] (int n) { return static_cast<int> (random() % static_cast<unsigned> (n)); };
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        auto weights = typeWeights (*processor);
        struct Pair
        {
            bool active;
            int out, in;
        };
        auto pairOf = [&processor] {
            return Pair{ processor->isAmpCrossfadeActive(), processor->getActiveAmpType(),
                         processor->getTargetAmpType() };
        };
        Pair pair = pairOf();
        int played = 0, turns = 0, waits = 0, crossfades = 0;

        for (int step = 0; step < 240; ++step)
        {
            const int what = below (10);
            if (what < 4)
            {
                const int type = below (3);
                const Pair before = pairOf();
                if (before.active && type != before.out && type != before.in)
                    ++waits;
                setAmpValueSettled (*processor, ParameterIndex::ampType, static_cast<float> (type));
            }
            else if (what == 4)
                setAmpValueSettled (*processor, ParameterIndex::ampChannel, static_cast<float> (below (3)));
            else if (what == 5 && below (4) == 0)
                setAmpValueSettled (*processor, ParameterIndex::oversampling, static_cast<float> (below (2)));
            else if (what == 6 && below (3) == 0)
                setAmpValueSettled (*processor, ParameterIndex::ampOn, static_cast<float> (below (4) != 0));
            else if (what == 7)
                setHostValue (*processor, ParameterIndex::ampGain, static_cast<float> (below (1000)) / 999.0f);

            const int n = 1 + below (maxBlock);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            fillSignal (view, played, rate);
            AmpTypeCrossfade probe = processor->getAmpTypeCrossfade();
            {
                AllocationGuard guard;
                processor->processBlock (view, midi);
                ASSERT_EQ (guard.count(), 0u);
            }
            runAmpTimers (*processor);
            played += n;

            // The crossfade's output itself: the block's moves replayed on a
            // copy of the state it started from, mixing two known signals
            // (the outgoing type 1 on the left and 0 on the right, the
            // incoming type the other way round), so each output sample is
            // the weight it got.
            {
                const auto& now = processor->getAmpTypeCrossfade();
                const int wasOut = probe.outgoingType(), wasIn = probe.incomingType();
                if (!probe.isActive() && now.isActive())
                    probe.startTowards (now.incomingType(), pace);
                else if (probe.isActive() &&
                         ((now.isActive() && now.outgoingType() == wasIn && now.incomingType() == wasOut) ||
                          (!now.isActive() && now.outgoingType() == wasOut)))
                    probe.take (wasOut); // turned round
                const int outgoing = probe.outgoingType();
                float previous = probe.weightOf (outgoing);
                std::vector<float> l (static_cast<size_t> (n), 1.0f), r (static_cast<size_t> (n), 0.0f);
                const std::vector<float> inL (static_cast<size_t> (n), 0.0f), inR (static_cast<size_t> (n), 1.0f);
                const bool mixed = probe.isActive();
                probe.mix (l.data(), r.data(), inL.data(), inR.data(), n);
                for (size_t i = 0; mixed && i < static_cast<size_t> (n); ++i)
                {
                    ASSERT_NEAR (l[i] + r[i], 1.0f, 1.0e-6f)
                        << "block " << step << ", sample " << i << ": the types' weights in the output add up to "
                        << l[i] + r[i];
                    ASSERT_LE (std::abs (l[i] - previous), pace + 1.0e-6f)
                        << "block " << step << ", sample " << i << ": the outgoing type's weight in the output "
                        << "moved from " << previous << " to " << l[i];
                    previous = l[i];
                }
                if (mixed)
                {
                    ASSERT_EQ (l.back(), probe.weightOf (outgoing)) << "block " << step << ": the output ends on "
                                                                    << "another weight than the read-outs say";
                }
                for (int type = 0; type < 3; ++type)
                    ASSERT_EQ (probe.weightOf (type), now.weightOf (type))
                        << "block " << step << ": the replayed crossfade left type " << type << " another weight";
            }

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (view.getSample (channel, i)) &&
                                 std::abs (view.getSample (channel, i)) < 8.0f)
                        << "block " << step;

            const auto now = typeWeights (*processor);
            float sum = 0.0f;
            int heard = 0;
            for (size_t type = 0; type < 3; ++type)
            {
                ASSERT_LE (std::abs (now[type] - weights[type]), static_cast<float> (n) * pace + 1.0e-6f)
                    << "type " << type << ", block " << step;
                sum += now[type];
                heard += now[type] > 0.0f ? 1 : 0;
            }
            ASSERT_NEAR (sum, 1.0f, 1.0e-6f) << "block " << step;
            ASSERT_LE (heard, 2) << "block " << step;

            const Pair next = pairOf();
            if (!pair.active && next.active)
            {
                ASSERT_EQ (next.out, pair.out) << "block " << step;
                ++crossfades;
            }
            else if (pair.active && next.active && (next.out != pair.out || next.in != pair.in))
            {
                ASSERT_TRUE (next.out == pair.in && next.in == pair.out) << "block " << step;
                ++turns;
            }
            else if (pair.active && !next.active)
                ASSERT_TRUE (next.out == pair.in || next.out == pair.out) << "block " << step;
            else if (!pair.active && !next.active && next.out != pair.out)
                FAIL() << "the type changed without a crossfade, block " << step;
            pair = next;
            weights = now;
        }
        // The walk met what it is for.
        EXPECT_GT (crossfades, 8);
        EXPECT_GT (turns, 3);
        EXPECT_GT (waits, 3);

        ASSERT_TRUE (processor->waitForPendingAmpWork (5000));
        playWithTimer (*processor, rate, maxBlock, 160);
        const int chosen =
            static_cast<juce::AudioParameterChoice*> (processor->getHostParameter (ParameterIndex::ampType))
                ->getIndex();
        EXPECT_FALSE (processor->isAmpCrossfadeActive());
        EXPECT_EQ (processor->getActiveAmpType(), chosen);
        EXPECT_EQ (typeWeights (*processor)[static_cast<size_t> (chosen)], 1.0f);
        EXPECT_EQ (ampInUseRunning (*processor), ampAskedFor (*processor));
    }
}

namespace
{
/** The first output of a mono-in, stereo-out processor with only the
    amplifier on (so what follows it is linear), prepared with amplifier
    type `type`, fed the guitar from sample `from` on, for `blocks` blocks;
    `change` runs before block `changeAt` of them. */
std::vector<float> playAmplifier (int type, int from, int blocks, int changeAt = -1,
                                  const std::function<void (BrasmoriaZorbexAudioProcessor&)>& change = {},
                                  int* crossfadeStart = nullptr)
{
    auto processor = makeProcessor (1, 2);
    switchModulesOff (*processor);
    setHostValue (*processor, ParameterIndex::ampOn, 1.0f);
    setHostValue (*processor, ParameterIndex::ampGain, 0.8f);
    setHostValue (*processor, ParameterIndex::ampType, static_cast<float> (type));
    prepareSettled (*processor, 48000.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == changeAt)
            change (*processor);
        buffer.clear();
        juce::AudioBuffer<float> guitar (1, block);
        fillSignal (guitar, from + b * block, 48000.0);
        buffer.copyFrom (0, 0, guitar, 0, 0, block);
        processor->processBlock (buffer, midi);
        if (crossfadeStart != nullptr && *crossfadeStart < 0 && processor->isAmpCrossfadeActive())
            *crossfadeStart = b;
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}
} // namespace

// What the processor plays across an amplifier type change is the crossfade
// of what the two types play alone: the outgoing type as a processor that
// kept it plays it, the incoming one as a processor prepared with it and fed
// the guitar from the crossfade's first block plays it, each weighed as the
// crossfade weighs it, sample by sample. A bump in any block of the change
// (the incoming type given more than its weight, the outgoing one cut short)
// is a difference here.
TEST (AmpTypeCrossfadeHeard, TheProcessorPlaysTheCrossfadeOfTheTwoTypesAlone)
{
    constexpr int blocks = 60, changeAt = 20;
    for (const auto& [from, to] : { std::pair{ 0, 1 }, std::pair{ 1, 2 }, std::pair{ 2, 0 } })
    {
        const std::string where = "type " + std::to_string (from) + " to " + std::to_string (to);
        int start = -1;
        const auto changed = playAmplifier (
            from, 0, blocks, changeAt,
            [to] (BrasmoriaZorbexAudioProcessor& p)
            { setAmpValueSettled (p, ParameterIndex::ampType, static_cast<float> (to)); },
            &start);
        ASSERT_GE (start, changeAt) << where << ": no crossfade";
        const auto outgoing = playAmplifier (from, 0, blocks);
        const auto incoming = playAmplifier (to, start * block, blocks - start);

        // The weights, sample by sample, as the crossfade's law gives them.
        AmpTypeCrossfade weights;
        weights.restAt (from);
        weights.take (to);
        weights.startTowards (
            to, 1.0f / static_cast<float> (BrasmoriaZorbexAudioProcessor::rampLengthForSampleRate (48000.0)));
        float largest = 0.0f;
        size_t worst = 0;
        for (int b = start; b < blocks; ++b)
        {
            // Once the crossfade has ended the incoming type plays alone.
            std::vector<float> g (block, weights.isActive() ? 1.0f : 0.0f), zero (block, 0.0f);
            weights.mix (g.data(), nullptr, zero.data(), nullptr, block);
            for (int i = 0; i < block; ++i)
            {
                const size_t at = static_cast<size_t> (b * block + i);
                const float expected =
                    g[static_cast<size_t> (i)] * outgoing[at] +
                    (1.0f - g[static_cast<size_t> (i)]) * incoming[at - static_cast<size_t> (start * block)];
                const float difference = std::abs (changed[at] - expected);
                if (difference > largest)
                {
                    largest = difference;
                    worst = at;
                }
            }
        }
        EXPECT_LT (largest, 1.0e-6f) << where << ": the output differs from the two types' crossfade by " << largest
                                     << " at block " << worst / block << " (the crossfade starts at block " << start
                                     << ")";
    }
}
