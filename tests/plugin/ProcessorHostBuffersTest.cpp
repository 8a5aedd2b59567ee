#include "ProcessorTesting.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The processor reads and writes the host's samples of a block and nothing
// beside them. Every channel a host hands over is a heap allocation of
// exactly the block's samples, and the buffer refers to those allocations
// without copying them: under AddressSanitizer (the test tree) a read or a
// write one sample past a channel's end, or before its start, stops the
// program at the access. A buffer that allocates its own channels cannot
// show this: they lie end to end in one allocation with spare bytes after
// the last, so a sample past one channel lands in the next one or in the
// spare bytes; and the VST3 client hands the processor a scratch buffer of
// its own and copies back only the block's samples.
namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

Layout layoutOf (int ins, int outs)
{
    Layout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
    return layout;
}

/** The layout the plug-in ends up on when a host asks for `asked`: that one
    when the processor accepts it; otherwise the next best, found as the
    plug-in's VST3 client finds it (cmake/patches): the output's request
    first, then the input's, so the input the host feeds is kept. */
Layout layoutTaken (juce::AudioProcessor& processor, const Layout& asked)
{
    if (processor.checkBusesLayoutSupported (asked))
        return asked;
    auto layout = processor.getBusesLayout();
    processor.getBus (false, 0)->isLayoutSupported (asked.getMainOutputChannelSet(), &layout);
    processor.getBus (true, 0)->isLayoutSupported (asked.getMainInputChannelSet(), &layout);
    return layout;
}

/** One block's channels as a host hands them over: each channel its own heap
    allocation of exactly `samples` floats, and a buffer constructed over the
    array of channel pointers (it refers to them, it copies nothing). A fresh
    set for every block, so a pointer the processor kept from an earlier
    block points into freed memory. */
struct ExactChannels
{
    ExactChannels (int channels, int samples)
        : storage (allocate (channels, samples)), pointers (pointersTo (storage)),
          buffer (pointers.data(), channels, samples)
    {
    }

    static std::vector<std::unique_ptr<float[]>> allocate (int channels, int samples)
    {
        std::vector<std::unique_ptr<float[]>> channelStorage;
        for (int c = 0; c < channels; ++c)
            channelStorage.push_back (std::make_unique<float[]> (static_cast<size_t> (samples)));
        return channelStorage;
    }

    static std::vector<float*> pointersTo (const std::vector<std::unique_ptr<float[]>>& channelStorage)
    {
        std::vector<float*> channelPointers;
        for (const auto& channel : channelStorage)
            channelPointers.push_back (channel.get());
        return channelPointers;
    }

    float* channel (int c) const { return pointers[static_cast<size_t> (c)]; }

    std::vector<std::unique_ptr<float[]>> storage;
    std::vector<float*> pointers;
    juce::AudioBuffer<float> buffer;
};

/** "inputChannel": which input the guitar is on. */
enum InputMode
{
    left,
    right,
    sum,
    stereo
};

/** Channels of a main input and a main output bus. */
struct Channels
{
    int in, out;
};

/** One round between a preparation and the next release: the layout a host
    asks for, the one the plug-in takes, the input mode, the rate and block
    size it is prepared for, and the blocks it is then handed. Sizes from 1
    to 4096, odd ones, and ones beyond the prepared size (run in sections of
    it). A mono input in "Sum L+R" or "Stereo" plays as in "Left". */
struct Round
{
    Channels asked, taken;
    InputMode mode;
    double rate;
    int prepared;
    std::vector<int> blocks;
};

// Every accepted layout; two in and one out, refused, plays two in and two
// out (the first input into both outputs in "Left"); prepared for the
// largest block, for one sample and for an odd size.
// clang-format off
const Round rounds[] = {
    { { 1, 1 }, { 1, 1 }, left,   48000.0, 512,  { 512, 1, 3, 511, 513, 1024, 4096, 17 } },
    { { 1, 2 }, { 1, 2 }, sum,    44100.0, 64,   { 64, 63, 65, 1, 127, 1000, 2, 4095 } },
    { { 2, 2 }, { 2, 2 }, stereo, 48000.0, 1024, { 1024, 1023, 1025, 2048, 7, 4096, 255 } },
    { { 2, 1 }, { 2, 2 }, left,   96000.0, 256,  { 256, 257, 1, 4096, 333, 2047 } },
    { { 1, 2 }, { 1, 2 }, stereo, 48000.0, 4096, { 4096, 4095, 2, 1500 } },
    { { 2, 2 }, { 2, 2 }, right,  48000.0, 1,    { 1, 2, 5, 64 } },
    { { 1, 1 }, { 1, 1 }, left,   44100.0, 441,  { 441, 440, 442, 883, 4096, 1 } },
    { { 2, 2 }, { 2, 2 }, sum,    48000.0, 128,  { 128, 4096, 129, 3 } },
};
// clang-format on

/** One change before every block, in turn: another amplifier, channel or
    oversampling for the amplifier worker to prepare, another cabinet or
    microphone for the response workers to rebuild, and the switches that
    send the signal another way through the block (a stereo cabinet, the
    second cabinet, the amplifier's and the plug-in's on/bypass fades; the
    plug-in off for long enough to pass the raw input). */
constexpr int changing[] = { ParameterIndex::ampType,  ParameterIndex::ampChannel,    ParameterIndex::oversampling,
                             ParameterIndex::cabTypeA, ParameterIndex::micTypeA,      ParameterIndex::cabTypeB,
                             ParameterIndex::micTypeB, ParameterIndex::stereoCabIrOn, ParameterIndex::ampOn,
                             ParameterIndex::cabOnB,   ParameterIndex::onBypass };

/** The value of the parameter's `turn`th change: its choices in turn; a
    switch off one turn in three, so that most rounds run every module. */
float valueForTurn (BrasmoriaZorbexAudioProcessor& processor, int index, int turn)
{
    auto* parameter = processor.getHostParameter (index);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return static_cast<float> ((turn + 1) % choice->choices.size());
    return turn % 3 == 0 ? 0.0f : 1.0f;
}
} // namespace

// Every layout the plug-in accepts, and the one it takes when asked for two
// in and one out, each prepared afresh after a release while the amplifier
// and response workers still have work; blocks of many sizes, each in
// channels of exactly its length; a change for the workers before every
// block. AddressSanitizer stops any access outside the channels; the output
// stays finite, sound comes through, and no block allocates.
TEST (ProcessorHostBuffers, ReadsAndWritesOnlyTheBlockAtEveryLayoutAndSizeAcrossPreparations)
{
    auto processor = makeProcessor (2, 2);
    juce::MidiBuffer midi;
    int step = 0;
    int position = 0;

    for (const auto& round : rounds)
    {
        SCOPED_TRACE ("asked for " + std::to_string (round.asked.in) + " in, " + std::to_string (round.asked.out) +
                      " out; prepared for " + std::to_string (round.prepared) + " at " +
                      std::to_string (static_cast<int> (round.rate)) + " Hz");

        processor->releaseResources();
        const auto asked = layoutOf (round.asked.in, round.asked.out);
        const auto taken = layoutTaken (*processor, asked);
        EXPECT_EQ (processor->setBusesLayout (asked), asked == taken);
        ASSERT_TRUE (taken == layoutOf (round.taken.in, round.taken.out))
            << "takes " << taken.getMainInputChannelSet().getDescription() << " -> "
            << taken.getMainOutputChannelSet().getDescription();
        ASSERT_TRUE (processor->setBusesLayout (taken));
        setHostValue (*processor, ParameterIndex::inputChannel, static_cast<float> (round.mode));
        processor->setRateAndBufferSizeDetails (round.rate, round.prepared);
        processor->prepareToPlay (round.rate, round.prepared);

        // As the framework's clients hand it over: one channel for each input
        // and output, shared where both exist.
        const int ins = processor->getTotalNumInputChannels();
        const int outs = processor->getTotalNumOutputChannels();
        const int channels = std::max (ins, outs);
        float peak = 0.0f;

        for (const int n : round.blocks)
        {
            const int index = changing[step % std::size (changing)];
            setHostValue (*processor, index,
                          valueForTurn (*processor, index, step / static_cast<int> (std::size (changing))));
            ++step;

            ExactChannels host (channels, n);
            fillSignal (host.buffer, position, round.rate);
            position += n;
            // An output-only channel holds whatever the host left there.
            for (int c = ins; c < channels; ++c)
                std::fill (host.channel (c), host.channel (c) + n, std::numeric_limits<float>::quiet_NaN());

            {
                AllocationGuard guard;
                processor->processBlock (host.buffer, midi);
                EXPECT_EQ (guard.count(), 0u) << "block of " << n;
            }
            runAmpTimers (*processor);

            for (int c = 0; c < outs; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float sample = host.channel (c)[i];
                    ASSERT_TRUE (std::isfinite (sample)) << "block of " << n << ", channel " << c << ", sample " << i;
                    peak = std::max (peak, std::abs (sample));
                }
        }
        EXPECT_GT (peak, 1.0e-3f) << "no sound came through";
    }
    processor->releaseResources();
}
