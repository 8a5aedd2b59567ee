#include "cabinet/NewAmpCabinet.h"

#include "cabinet/ResponseTesting.h"
#include "support/EffectModuleTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A switch-on of the cabinet section fades in on the response of the
// settings as they are at the switch-on, never on one built before it: the
// section stays off (the block passes untouched) until the worker has built
// every rebuild asked for by then, and the response heard does not change
// under the fade-in.
namespace
{
constexpr int waitMs = 10000;
constexpr float rate = 48000.0f;
constexpr int blockSize = 64;

enum Index
{
    micTypeA = 4,
    micTypeB = 13,
    mixAB = 20
};

/** A choice value for microphone `mic` (0..8) and the stored pair it reads
    with cabinet 0. */
float micValue (int mic)
{
    return static_cast<float> (mic) / static_cast<float> (NewAmpCabinet::numMicTypes - 1);
}
int pairOfMic (int mic)
{
    return NewAmpCabinet::pairForKey (mic + 11);
}

/** A variant source with gates: once a pair's gate is closed, the worker
    stops at its first read of that pair (it has read every setting by
    then) until the gate opens. */
class GatedSource
{
public:
    explicit GatedSource (NewAmpCabinet::VariantSource source) : inner (std::move (source)) {}

    NewAmpCabinet::VariantSource source()
    {
        return [this] (int pair, int variant)
        {
            {
                std::unique_lock<std::mutex> lock (mutex);
                auto gate = gates.find (pair);
                if (gate != gates.end() && gate->second.closed)
                {
                    gate->second.reached = true;
                    changed.notify_all();
                    changed.wait (lock, [&] { return !gates[pair].closed; });
                }
            }
            return inner (pair, variant);
        };
    }

    void close (int pair)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        gates[pair] = { true, false };
    }

    /** True once the worker waits at the pair's gate. */
    bool waitUntilReached (int pair)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::milliseconds (waitMs), [&] { return gates[pair].reached; });
    }

    void open (int pair)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        gates[pair].closed = false;
        changed.notify_all();
    }

    void openAll()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (auto& gate : gates)
            gate.second.closed = false;
        changed.notify_all();
    }

private:
    struct Gate
    {
        bool closed = false, reached = false;
    };

    NewAmpCabinet::VariantSource inner;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, Gate> gates;
};

/** Opens every gate when the test leaves, before the section that waits at
    one is destroyed (its destructor waits for the worker). */
struct OpenGatesAtExit
{
    GatedSource& source;
    ~OpenGatesAtExit() { source.openAll(); }
};

void change (NewAmpCabinet& cabinet, int index, float value)
{
    cabinet.setParameter (index, value);
    cabinet.parameterChanged (index);
}

/** The section switched as the processor does when the slots say so. */
void switchSection (NewAmpCabinet& cabinet, bool on)
{
    cabinet.setOn (on);
    cabinet.updateOnState();
}

/** Plays `blocks` blocks of a 220 Hz tone; returns the input and the output. */
std::pair<std::vector<float>, std::vector<float>> playTone (NewAmpCabinet& cabinet, int64_t& position, int blocks)
{
    const int samples = blocks * blockSize;
    std::vector<float> in (static_cast<size_t> (samples));
    for (int i = 0; i < samples; ++i)
        in[static_cast<size_t> (i)] =
            static_cast<float> (0.4 * std::sin (2.0 * 3.141592653589793 * 220.0 * static_cast<double> (position + i) /
                                                static_cast<double> (rate)));
    auto out = in;
    for (int start = 0; start < samples; start += blockSize)
        cabinet.processMono (out.data() + start, blockSize);
    position += samples;
    return { std::move (in), std::move (out) };
}

/** Samples of `out` that differ from `in`: what the section added. */
int samplesChanged (const std::pair<std::vector<float>, std::vector<float>>& played)
{
    int changed = 0;
    for (size_t i = 0; i < played.first.size(); ++i)
        changed += played.first[i] != played.second[i] ? 1 : 0;
    return changed;
}
} // namespace

// The section is off; settings change and it is switched on while the
// worker builds. Each pair's gate holds the worker inside a build, after it
// has read the settings. While a rebuild asked for by the switch-on is not
// built, the section stays off and its blocks pass untouched; it fades in
// from the block after that rebuild is handed over, and once on plays the
// settings as they are.
TEST (NewAmpCabinetSwitchOn, FadesInOnlyOnTheResponseOfItsSettings)
{
    struct Step
    {
        int index, mic;
    };
    const struct
    {
        const char* name;
        Step building;              ///< the change whose build the worker is held in
        std::vector<Step> thenMade; ///< made while it is held, before the switch-on
    } cases[] = {
        { "switched on while the rebuild for its settings is built", { micTypeA, 4 }, {} },
        { "a setting changed while the worker builds for the one before, then switched on",
          { micTypeA, 4 },
          { { micTypeB, 6 } } },
    };

    FixtureTable table;
    for (int pair = 0; pair < NewAmpCabinet::numCabinetTypes * NewAmpCabinet::numMicTypes; ++pair)
        table.fillPair (pair);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GatedSource gated (table.source());
        NewAmpCabinet cabinet (gated.source());
        const OpenGatesAtExit openAtExit{ gated };
        cabinet.setParameter (mixAB, 0.3f);
        prepareModule (cabinet, rate, blockSize, true);
        ASSERT_TRUE (cabinet.waitForPendingWork (waitMs));
        int64_t position = 0;
        playTone (cabinet, position, 40);
        switchSection (cabinet, false);
        playTone (cabinet, position, 80);
        ASSERT_EQ (cabinet.getFrame().getFadeState(), EffectFrame::off);

        // Every build from here on stops at its new microphone's pair.
        gated.close (pairOfMic (c.building.mic));
        for (const auto& step : c.thenMade)
            gated.close (pairOfMic (step.mic));
        change (cabinet, c.building.index, micValue (c.building.mic));
        ASSERT_TRUE (gated.waitUntilReached (pairOfMic (c.building.mic)));
        for (const auto& step : c.thenMade)
            change (cabinet, step.index, micValue (step.mic));
        switchSection (cabinet, true);

        // The builds the switch-on waits for, one after the other; the last
        // one stays held while blocks play.
        std::vector<int> held{ pairOfMic (c.building.mic) };
        for (const auto& step : c.thenMade)
        {
            gated.open (held.back());
            held.push_back (pairOfMic (step.mic));
            ASSERT_TRUE (gated.waitUntilReached (held.back())) << "the worker never built the later setting";
        }
        const auto whileHeld = playTone (cabinet, position, 20);
        EXPECT_EQ (cabinet.getFrame().getFadeState(), EffectFrame::off)
            << "the section faded in before its response was built";
        EXPECT_EQ (samplesChanged (whileHeld), 0)
            << "samples of the " << whileHeld.first.size() << " played while the response was built";

        gated.open (held.back());
        ASSERT_TRUE (cabinet.waitForPendingWork (waitMs));
        playTone (cabinet, position, 1);
        EXPECT_EQ (cabinet.getFrame().getFadeState(), EffectFrame::fadingIn)
            << "no fade-in from the block after the response was handed over";
        playTone (cabinet, position, 80);
        ASSERT_EQ (cabinet.getFrame().getFadeState(), EffectFrame::on);

        NewAmpCabinet settled (table.source());
        settled.setParameter (mixAB, 0.3f);
        settled.setParameter (c.building.index, micValue (c.building.mic));
        for (const auto& step : c.thenMade)
            settled.setParameter (step.index, micValue (step.mic));
        prepareModule (settled, rate, blockSize, true);
        ASSERT_TRUE (settled.waitForPendingWork (waitMs));
        flushWithSilence (cabinet, false);
        const auto now = monoImpulseResponse (cabinet, 5000, blockSize);
        const auto wanted = monoImpulseResponse (settled, 5000, blockSize);
        for (size_t i = 0; i < wanted.size(); ++i)
            ASSERT_NEAR (now[i], wanted[i], 1.0e-5f) << "at sample " << i;
    }
}
