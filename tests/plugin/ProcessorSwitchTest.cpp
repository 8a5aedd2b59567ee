/*
 * Builds a table of scenarios, each a channel layout, a set-up applied before playback and a list
 * of changes, and runs every one at 44.1, 48 and 96 kHz with a host block size picked in turn. For
 * each run the processor is prepared and settled, then a Player feeds it the two-tone signal for
 * 80 ms and keeps every output sample. Each change is made between blocks, the cabinet, response
 * loader and amplifier workers are waited for, and enough samples are played to cover the
 * transition and a steady stretch after it. expectSmooth then judges the recorded output around
 * the change, the change's own expectation checks where the processor ended, and the Player's
 * allocation count over all audio blocks must stay zero. The response files are written once per
 * suite into a temporary folder that is removed when the suite ends.
 */
#include "ProcessorTesting.h"
#include "support/AllocationGuard.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// Switches a user makes while a tone plays: the output never clicks or cuts
// at the change. For each change the largest sample-to-sample step from the
// change until everything has settled is held against the steady step
// around it plus the most a fade of the ramp length can move per sample,
// no 10 ms stretch in that span may fall far below the steady level before
// and after, and the processor ends where the change leads.

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double toneLevel = 0.3;
// Indexed by input channel in Player::play, so a scenario may have at most two inputs.
constexpr double toneHz[2] = { 234.0, 347.0 };

/** Mono or stereo response files the loader reads. */
struct ResponseFiles
{
    // All three files live in `folder`, which TearDownTestSuite deletes recursively.
    juce::File folder, first, second, stereo;
};

// Each channel gets a spike of 2.5 at `delay + 7 * channel`, followed by a decaying sine tail, all
// multiplied by `sign`. For example, a stereo file with delay 4 has its spikes at samples 4 and
// 11, so its two channels differ.
juce::File writeResponse (const juce::File& file, int channels, int delay, float sign)
{
    juce::AudioBuffer<float> ir (channels, 2000);
    ir.clear();
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < ir.getNumSamples(); ++i)
        {
            const int d = delay + 7 * c;
            const float tail = i > d ? 0.3f * std::exp (-static_cast<float> (i - d) / 60.0f) *
                                           static_cast<float> (std::sin (0.37 * (i - d)))
                                     : 0.0f;
            ir.setSample (c, i, sign * ((i == d ? 2.5f : 0.0f) + tail));
        }
    juce::WavAudioFormat wav;
    // JUCE's file output stream writes from the end of an existing file, so an earlier file is
    // removed first to make the new one start empty.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    // The writer takes ownership of the stream only when it is created. The stream is released
    // only after that succeeds; otherwise the unique_ptr deletes it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), 48000.0, static_cast<unsigned int> (channels), 32, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }
    return file;
}

/** Plays the tone (234 Hz left, 347 Hz right) in host blocks of one size
    and keeps every output sample. */
class Player
{
public:
    // Processing is in place, so the buffer has as many channels as the larger of inputs and
    // outputs. Extra output channels start cleared in each block.
    Player (BrasmoriaZorbexAudioProcessor& p, double sampleRate, int inputs, int outputs, int blockSize)
        : processor (p), rate (sampleRate), ins (inputs), outs (outputs), block (blockSize),
          buffer (std::max (inputs, outputs), blockSize), heard (static_cast<size_t> (outputs))
    {
    }

    /** Whole blocks until at least `samples` more are played. */
    void play (int samples)
    {
        juce::MidiBuffer midi;
        // Rounds up to whole blocks. For example, play(100) with blocks of 64 plays 128 samples,
        // which is why callers check that enough samples were heard rather than an exact count.
        for (int played = 0; played < samples; played += block)
        {
            buffer.clear();
            // The phase comes from the absolute sample position, so the tone runs on without a
            // break across blocks of any size.
            for (int c = 0; c < ins; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (
                        c, i,
                        static_cast<float> (toneLevel *
                                            std::sin (twoPi * toneHz[c] * static_cast<double> (position + i) / rate)));
            {
                // Only allocations made inside processBlock are counted. The test requires the
                // total over the whole run to be zero.
                AllocationGuard guard;
                processor.processBlock (buffer, midi);
                allocations += guard.count();
            }
            for (int c = 0; c < outs; ++c)
                heard[static_cast<size_t> (c)].insert (heard[static_cast<size_t> (c)].end(), buffer.getReadPointer (c),
                                                       buffer.getReadPointer (c) + block);
            // `position` counts samples from the first block, so it is also the index of the next
            // sample in each `heard` channel.
            position += block;
        }
    }

    BrasmoriaZorbexAudioProcessor& processor;
    const double rate;
    const int ins, outs, block;
    juce::AudioBuffer<float> buffer;
    std::vector<std::vector<float>> heard;
    int64_t position = 0;
    size_t allocations = 0;
};

/** The largest sample-to-sample step in [from, to) and where it is. */
std::pair<float, int64_t> largestStepAt (const std::vector<float>& x, int64_t from, int64_t to)
{
    float step = 0.0f;
    int64_t where = from;
    // Starts at 1 or later so that `i - 1` is valid. If no step is larger than zero, `where` stays
    // at `from`.
    for (auto i = std::max<int64_t> (from, 1); i < to; ++i)
    {
        const float s = std::abs (x[static_cast<size_t> (i)] - x[static_cast<size_t> (i - 1)]);
        if (s > step)
        {
            step = s;
            where = i;
        }
    }
    return { step, where };
}

float largestStep (const std::vector<float>& x, int64_t from, int64_t to)
{
    return largestStepAt (x, from, to).first;
}

float peakOf (const std::vector<float>& x, int64_t from, int64_t to)
{
    float peak = 0.0f;
    for (auto i = from; i < to; ++i)
        peak = std::max (peak, std::abs (x[static_cast<size_t> (i)]));
    return peak;
}

double rmsOf (const std::vector<float>& x, int64_t from, int64_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    // The floor of 1 keeps an empty range from dividing by zero; its RMS is then 0.
    return std::sqrt (sum / static_cast<double> (std::max<int64_t> (1, to - from)));
}

/** One change made between two blocks, and what it leads to. */
struct Change
{
    std::string name;
    std::function<void (BrasmoriaZorbexAudioProcessor&)> make;
    // May be empty. It is called only for changes that are followed by the full settle, that is,
    // when `after` is 0.
    std::function<void (BrasmoriaZorbexAudioProcessor&)> expectEnd;
    /** Samples played after the change before the next one; 0 for "until
        everything has settled". */
    int after = 0;
};

struct Scenario
{
    std::string name;
    int ins, outs;
    /** Settings before playback (the modules at rest). */
    std::function<void (BrasmoriaZorbexAudioProcessor&)> setUp;
    std::vector<Change> changes;
};

using P = BrasmoriaZorbexAudioProcessor;

void setValue (P& p, int index, float value)
{
    setHostValue (p, index, value);
}

/** The second program (or snapshot B) equals the first but for `index`. */
void storeDifferingProgram (P& p, int slot, int snapshot, int index, float normalised)
{
    // Program 0, snapshot A is the base. Everything is copied from it, and then one value is
    // overwritten.
    auto& source = p.getPresetSlot (0).channels[0];
    auto& target = p.getPresetSlot (slot).channels[snapshot];
    {
        const juce::ScopedLock lock (p.presetTextLock);
        for (size_t i = 0; i < source.values.size(); ++i)
            target.values[i].store (source.values[i].load());
        target.texts = source.texts;
    }
    // This store happens after the lock is released. The values are atomics, and only the texts
    // are copied under the lock.
    target.values[static_cast<size_t> (index)].store (normalised);
}

/** A quiet chain around the switch under test: the amplifier off (its
    models cost the most here), everything else as a guitarist has it. */
void baseSetUp (P& p)
{
    setValue (p, ParameterIndex::ampOn, 0.0f);
    setValue (p, ParameterIndex::inputVolume, 0.5f);
    setValue (p, ParameterIndex::outputVolume, 0.5f);
}

std::function<void (P&)> withSetUp (std::function<void (P&)> extra)
{
    // `extra` may be empty. baseSetUp always runs first, so a scenario's own settings override it.
    return [extra] (P& p)
    {
        baseSetUp (p);
        if (extra)
            extra (p);
    };
}

Change bypass (bool on)
{
    return { on ? "plug-in on" : "plug-in off",
             [on] (P& p) { setValue (p, ParameterIndex::onBypass, on ? 1.0f : 0.0f); },
             [on] (P& p) { EXPECT_EQ (p.getBypassGain(), on ? 1.0f : 0.0f); } };
}

// A snapshot rewrite switches the current program to snapshot 1. Otherwise the processor moves to
// program 1.
Change rewrite (const std::string& name, bool snapshot, std::function<void (P&)> expectEnd)
{
    return { name,
             [snapshot] (P& p)
             {
                 if (snapshot)
                     p.switchSnapshot (1);
                 else
                     p.setCurrentProgram (1);
             },
             std::move (expectEnd) };
}

std::function<void (P&)> differing (bool snapshot, int index, float normalised)
{
    // This picks the slot that the rewrite goes to: snapshot B of program 0 for a snapshot switch,
    // snapshot A of program 1 for a program change.
    return withSetUp ([snapshot, index, normalised] (P& p)
                      { storeDifferingProgram (p, snapshot ? 0 : 1, snapshot ? 1 : 0, index, normalised); });
}

void setPath (P& p, const juce::String& path)
{
    p.setText (0, path);
    // The wait result is ignored. The test loop waits on the loader again after every change.
    p.getIRLoader().waitForPendingWork (5000);
}

std::vector<Scenario> scenarios (const ResponseFiles& files)
{
    // The choice is passed straight to setHostValue as 0, 1, 2 or 3. The scenario names call 0 to
    // 2 Left, Right and Sum.
    const auto mode = [] (int choice) {
        return withSetUp ([choice] (P& p) { setValue (p, ParameterIndex::inputChannel, static_cast<float> (choice)); });
    };
    const auto limiterOn = [] (P& p) { EXPECT_EQ (p.getLimiter().getFrame().getFadeState(), EffectFrame::on); };
    // Slot B set unlike slot A (another cabinet, its microphone's phase
    // inverted, mixed half and half): a response mixed from both slots
    // differs from either one's by far.
    const auto unlikeSlots = [] (std::function<void (P&)> extra)
    {
        return withSetUp (
            [extra] (P& p)
            {
                setValue (p, ParameterIndex::cabTypeB, 0.0f);
                setValue (p, ParameterIndex::micPhaseOnB, 1.0f);
                setValue (p, ParameterIndex::micMixAB, 0.5f);
                if (extra)
                    extra (p);
            });
    };
    // Turns one slot on and the other off, so only a single cabinet slot plays.
    const auto aloneOn = [] (int on, int off)
    {
        return [on, off] (P& p)
        {
            setValue (p, on, 1.0f);
            setValue (p, off, 0.0f);
        };
    };
    const auto withStereoCabinet = [] (std::function<void (P&)> extra)
    {
        return [extra] (P& p)
        {
            setValue (p, ParameterIndex::stereoCabIrOn, 1.0f);
            extra (p);
        };
    };
    // One slot switched while the other is off: the section fades out on
    // the slot it played, and back in on it.
    const auto slot = [] (int index, bool on)
    {
        // The name is "slot A …" only for cabOnA; any other index is named slot B.
        return Change{ std::string (index == ParameterIndex::cabOnA ? "slot A" : "slot B") + (on ? " on" : " off"),
                       [index, on] (P& p) { setValue (p, index, on ? 1.0f : 0.0f); },
                       [on] (P& p) {
                           EXPECT_EQ (p.getCabinet().getFrame().getFadeState(),
                                      on ? EffectFrame::on : EffectFrame::off);
                       } };
    };
    const auto slots = [] (bool on)
    {
        return Change{ on ? "both cabinet slots on" : "both cabinet slots off",
                       [on] (P& p)
                       {
                           setValue (p, ParameterIndex::cabOnA, on ? 1.0f : 0.0f);
                           setValue (p, ParameterIndex::cabOnB, on ? 1.0f : 0.0f);
                       },
                       [on] (P& p) {
                           EXPECT_EQ (p.getCabinet().getFrame().getFadeState(),
                                      on ? EffectFrame::on : EffectFrame::off);
                       } };
    };
    // Captured by value into the lambdas below, which outlive this function's locals.
    const juce::String second = files.second.getFullPathName();

    // In each row, ins and outs are the processor's channel counts, and setUp is applied before
    // preparation. The changes run in order within a single playback.
    return {
        { "bypass, input Left", 2, 2, mode (0), { bypass (false), bypass (true) } },
        { "bypass, input Left, one input", 1, 2, mode (0), { bypass (false), bypass (true) } },
        { "bypass, input Right", 2, 2, mode (1), { bypass (false), bypass (true) } },
        { "bypass, input Sum", 2, 2, mode (2), { bypass (false), bypass (true) } },
        { "bypass, limiter on",
          2,
          2,
          withSetUp (
              [] (P& p)
              {
                  setValue (p, ParameterIndex::inputChannel, 0.0f);
                  setValue (p, ParameterIndex::limiterOn, 1.0f);
              }),
          { bypass (false), bypass (true) } },
        { "program change, output volume",
          1,
          2,
          differing (false, ParameterIndex::outputVolume, 0.25f),
          { rewrite ("program 2", false, [] (P& p) { EXPECT_FLOAT_EQ (p.outputVolumeParameter->get(), 0.25f); }) } },
        { "snapshot switch, input volume",
          2,
          2,
          differing (true, ParameterIndex::inputVolume, 0.25f),
          { rewrite ("snapshot B", true, [] (P& p) { EXPECT_FLOAT_EQ (p.inputVolumeParameter->get(), 0.25f); }) } },
        { "program change, limiter on",
          2,
          2,
          differing (false, ParameterIndex::limiterOn, 1.0f),
          { rewrite ("program 2", false, limiterOn) } },
        { "snapshot switch, plug-in off",
          2,
          2,
          differing (true, ParameterIndex::onBypass, 0.0f),
          { rewrite ("snapshot B", true, [] (P& p) { EXPECT_EQ (p.getBypassGain(), 0.0f); }) } },
        { "stereo response loaded, limiter on",
          1,
          2,
          withSetUp ([] (P& p) { setValue (p, ParameterIndex::limiterOn, 1.0f); }),
          { { "stereo response", [path = files.stereo.getFullPathName()] (P& p) { setPath (p, path); },
              [] (P& p)
              {
                  EXPECT_EQ (p.getIRLoader().getNumIrChannels(), 2);
                  EXPECT_EQ (p.getIRLoader().getFrame().getFadeState(), EffectFrame::on);
              } } } },
        { "stereo response loaded, two inputs",
          2,
          2,
          withSetUp ([] (P& p) { setValue (p, ParameterIndex::limiterOn, 1.0f); }),
          { { "stereo response", [path = files.stereo.getFullPathName()] (P& p) { setPath (p, path); },
              [] (P& p) { EXPECT_EQ (p.getIRLoader().getNumIrChannels(), 2); } } } },
        { "stereo cabinet on",
          1,
          2,
          withSetUp ([] (P& p) { setValue (p, ParameterIndex::limiterOn, 1.0f); }),
          { { "stereo cabinet",
              [] (P& p)
              {
                  setValue (p, ParameterIndex::stereoCabIrOn, 1.0f);
                  // Waits for the cabinet's stereo rebuild before the main loop's own waits, so
                  // the fade starts at once.
                  p.getCabinet().waitForPendingWork (5000);
              },
              [] (P& p) { EXPECT_TRUE (p.getCabinet().isStereoOn()); } } } },
        { "response replaced while fading out",
          1,
          1,
          withSetUp ([path = files.first.getFullPathName()] (P& p) { p.setText (0, path); }),
          { { "response cleared", [] (P& p) { setPath (p, {}); }, {}, 512 },
            { "another response", [second] (P& p) { setPath (p, second); },
              [second] (P& p)
              {
                  EXPECT_EQ (p.getIRLoader().getLoadResult().path, second);
                  EXPECT_EQ (p.getIRLoader().getFrame().getFadeState(), EffectFrame::on);
              } } } },
        { "response replaced while fading out, stereo",
          2,
          2,
          withSetUp (
              [path = files.first.getFullPathName()] (P& p)
              {
                  // Input channel choice 3 is used with two inputs, so the stereo path is the one
                  // replaced while fading out.
                  setValue (p, ParameterIndex::inputChannel, 3.0f);
                  p.setText (0, path);
              }),
          { { "response cleared", [] (P& p) { setPath (p, {}); }, {}, 512 },
            { "another response", [second] (P& p) { setPath (p, second); },
              [second] (P& p) { EXPECT_EQ (p.getIRLoader().getLoadResult().path, second); } } } },
        { "cabinet slots", 1, 2, unlikeSlots ({}), { slots (false), slots (true) } },
        { "cabinet slots, stereo cabinet",
          2,
          2,
          unlikeSlots ([] (P& p) { setValue (p, ParameterIndex::stereoCabIrOn, 1.0f); }),
          { slots (false), slots (true) } },
        { "cabinet slot A alone",
          1,
          2,
          unlikeSlots (aloneOn (ParameterIndex::cabOnA, ParameterIndex::cabOnB)),
          { slot (ParameterIndex::cabOnA, false), slot (ParameterIndex::cabOnA, true) } },
        { "cabinet slot B alone",
          1,
          2,
          unlikeSlots (aloneOn (ParameterIndex::cabOnB, ParameterIndex::cabOnA)),
          { slot (ParameterIndex::cabOnB, false), slot (ParameterIndex::cabOnB, true) } },
        { "cabinet slot A alone, stereo cabinet",
          2,
          2,
          unlikeSlots (withStereoCabinet (aloneOn (ParameterIndex::cabOnA, ParameterIndex::cabOnB))),
          { slot (ParameterIndex::cabOnA, false), slot (ParameterIndex::cabOnA, true) } },
    };
}

class ProcessorSwitch : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The temporary file name is unique and is used as a folder.
        files.folder = juce::File::createTempFile ("zorbex-switch");
        files.folder.createDirectory();
        files.first = writeResponse (files.folder.getChildFile ("first.wav"), 1, 2, 1.0f);
        // The second file is mono, inverted and has its spike 35 samples later than the first
        // file's, so replacing one with the other changes the output by far.
        files.second = writeResponse (files.folder.getChildFile ("second.wav"), 1, 37, -1.0f);
        files.stereo = writeResponse (files.folder.getChildFile ("stereo.wav"), 2, 4, 1.0f);
    }

    static void TearDownTestSuite() { files.folder.deleteRecursively(); }

    static ResponseFiles files;
};

// Definition of the static member, written in SetUpTestSuite before any test body runs.
ResponseFiles ProcessorSwitch::files;

/** Checks what was heard around one change, on every output. */
void expectSmooth (const Player& player, int64_t change, int64_t settled, int64_t steady, int rampLength)
{
    // Three spans are judged: [change - steady, change) before the change, [change, settled) for
    // the transition, and [settled, settled + steady) after it.
    const int64_t end = settled + steady;
    for (int c = 0; c < player.outs; ++c)
    {
        SCOPED_TRACE ("output " + std::to_string (c));
        const auto& y = player.heard[static_cast<size_t> (c)];
        ASSERT_GE (static_cast<int64_t> (y.size()), end);
        const float before = largestStep (y, change - steady, change);
        const float after = largestStep (y, settled, end);
        // Example of the allowed step: with steady steps of 0.02 before and 0.018 after, a peak of
        // 0.3 and a ramp of 512 samples, the limit is 1.5 × 0.02 + 0.6 / 512 ≈ 0.0312.
        const float peak =
            std::max ({ peakOf (y, change - steady, change), peakOf (y, change, settled), peakOf (y, settled, end) });
        // Every fade here is linear over the ramp length, between two
        // signals at most `peak` each; a convolution that starts afresh
        // under a fade-in adds its onset, at the fade's small gain.
        const float allowed = 1.5f * std::max (before, after) + 2.0f * peak / static_cast<float> (rampLength);
        // The steady tone is heard before and after: the check has
        // something to judge.
        EXPECT_GT (before, 0.001f);
        const auto [step, where] = largestStepAt (y, change, settled);
        EXPECT_LE (step, allowed) << "steady " << before << " / " << after << ", " << (where - change)
                                  << " samples after the change";

        // Uses the quieter of the two steady levels. A change meant to end in silence, such as
        // plug-in off, then has a floor near zero.
        const double level = std::min (rmsOf (y, change - steady, change), rmsOf (y, settled, end));
        const int64_t window = static_cast<int64_t> (player.rate * 0.01);
        // The window is 10 ms, stepped in hops of a tenth of that. At 48 kHz this is 480 samples
        // in steps of 48. The settle span is at least one window long, so the loop runs at least
        // once.
        const int64_t hop = window / 10;
        double lowest = 1.0e9;
        for (int64_t from = change; from + window <= settled; from += hop)
            lowest = std::min (lowest, rmsOf (y, from, from + window));
        EXPECT_GT (lowest, 0.3 * level) << "steady level " << level;
    }
}

TEST_F (ProcessorSwitch, EverySwitchWhilePlayingIsSmooth)
{
    // The rates change the ramp length and the window sizes, so every threshold is checked at
    // three scales.
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    // Host block sizes, spread over the rows and rates instead of every
    // combination.
    const int blockSizes[] = { 1, 512, 64, 7, 441, 128, 256, 33 };
    const auto table = scenarios (files);
    int pick = 0;
    for (const auto& scenario : table)
        for (const double rate : rates)
        {
            // The index keeps counting across rows. With eight sizes and three rates, the first
            // row plays blocks of 1, 512 and 64, and the second plays 7, 441 and 128.
            const int block = blockSizes[pick++ % std::size (blockSizes)];
            SCOPED_TRACE (scenario.name + " at " + std::to_string (static_cast<int> (rate)) + " Hz, blocks of " +
                          std::to_string (block) + ", " + std::to_string (scenario.ins) + " in " +
                          std::to_string (scenario.outs) + " out");
            auto processor = makeProcessor (scenario.ins, scenario.outs);
            scenario.setUp (*processor);
            prepareSettled (*processor, rate, block);
            const int ramp = processor->getRampLength();
            // The steady stretch is 20 ms, for example 960 samples at 48 kHz. The settle span
            // below is two ramps plus 10 ms; with a ramp of 512 at 48 kHz that is 1504 samples.
            const auto steady = static_cast<int64_t> (rate * 0.02);
            // Until every fade, ramp and response hand-over the change
            // starts has ended (two fades in a row for a response replaced
            // while the old one fades out).
            const int64_t settle = 2 * ramp + static_cast<int64_t> (rate * 0.01);

            Player player (*processor, rate, scenario.ins, scenario.outs, block);
            // 80 ms of tone before the first change gives expectSmooth a steady stretch to look
            // back on.
            player.play (static_cast<int> (rate * 0.08));
            for (const auto& change : scenario.changes)
            {
                SCOPED_TRACE (change.name);
                // Changes are made between blocks, so `at` is the first sample played after the
                // change.
                const int64_t at = player.position;
                change.make (*processor);
                // Waiting for all three workers makes what the next blocks hear independent of
                // worker timing. The wait results are not checked.
                processor->getCabinet().waitForPendingWork (5000);
                processor->getIRLoader().waitForPendingWork (5000);
                processor->waitForPendingAmpWork (5000);
                // An intermediate change plays only its own span and is neither judged nor
                // checked. The next change is then measured from a point where this one is still
                // in progress.
                if (change.after > 0)
                {
                    player.play (change.after);
                    continue;
                }
                // Rounds up to whole blocks, so at least settle + steady samples exist for
                // expectSmooth's size assertion.
                player.play (static_cast<int> (settle + steady));
                expectSmooth (player, at, at + settle, steady, ramp);
                if (change.expectEnd)
                    change.expectEnd (*processor);
            }
            // The total covers every block of this row and rate, including the 80 ms lead-in.
            EXPECT_EQ (player.allocations, 0u);
        }
}
} // namespace
