#include "AmpModuleTesting.h"
#include "amps/AmpModules.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

// The amplifier in audio time: what it plays depends only on the input, its
// parameters and the block at which each changed, never on when another
// thread runs. Offline, the owed work is done before each block
// (finishPendingWork); in real time its worker starts the work when a block
// asks for it, with no message loop.
namespace
{
using AmpModuleTesting::channelValue;
using AmpModuleTesting::makeModule;
using AmpModuleTesting::oversamplingValue;

constexpr float rate = 48000.0f;
constexpr int block = 128;

float guitarAt (long i, int side)
{
    const double t = static_cast<double> (i) / static_cast<double> (rate);
    const double hz = side == 0 ? 110.0 : 165.0;
    return static_cast<float> (0.3 * std::sin (2.0 * std::numbers::pi * hz * t) * std::exp (-2.0 * std::fmod (t, 0.5)));
}

/** One change at a block start: a value stored and its change call. */
struct Change
{
    int block;
    int index;
    float value;
};

/** Blocks of a stereo tone through a module with changes at their blocks.
    `beforeBlock` runs before each block (an offline render's owed work);
    returns both channels interleaved. */
template <typename Amp>
std::vector<float> render (Amp& amp, int blocks, const std::vector<Change>& changes,
                           const std::function<void (int)>& beforeBlock,
                           const std::function<void (int)>& afterBlock = {})
{
    std::vector<float> out;
    out.reserve (static_cast<size_t> (blocks * block * 2));
    std::vector<float> l (block), r (block);
    for (int b = 0; b < blocks; ++b)
    {
        for (const auto& c : changes)
            if (c.block == b)
            {
                amp.setParameter (c.index, c.value);
                amp.parameterChanged (c.index);
            }
        if (beforeBlock)
            beforeBlock (b);
        for (int i = 0; i < block; ++i)
        {
            l[static_cast<size_t> (i)] = guitarAt (static_cast<long> (b) * block + i, 0);
            r[static_cast<size_t> (i)] = guitarAt (static_cast<long> (b) * block + i, 1);
        }
        amp.processStereo (l.data(), r.data(), block);
        if (afterBlock)
            afterBlock (b);
        for (int i = 0; i < block; ++i)
        {
            out.push_back (l[static_cast<size_t> (i)]);
            out.push_back (r[static_cast<size_t> (i)]);
        }
    }
    return out;
}

int blocksOf (double seconds)
{
    return static_cast<int> (seconds * rate) / block;
}

/** Blocks the switch's fade takes, plus one. */
int switchBlocks()
{
    return (static_cast<int> (rate * 0.0045f) + block - 1) / block + 1;
}
} // namespace

// An offline render with no message loop and no thread but its own: the
// amplifier on, off at 0.2 s, on at 0.4 s. Whether or not the render does
// the owed work before each block, the amplifier is back at full weight the
// switch's fade plus one block after the on, and stays there.
TEST (AmpOffline, AnAutomatedSwitchOnIsHeardWithNoMessageLoop)
{
    for (const bool owedWorkDone : { false, true })
    {
        auto amp = makeModule<Mark1Amp> (rate, block, 1.0f, 0.0f, oversamplingValue (2));
        const int onBlock = blocksOf (0.4);
        const std::vector<Change> changes{ { blocksOf (0.2), 0, 0.0f }, { onBlock, 0, 1.0f } };
        float worstAfterOn = 1.0f;
        render (
            *amp, blocksOf (0.8), changes,
            [&] (int)
            {
                if (owedWorkDone)
                    amp->finishPendingWork();
            },
            [&] (int b)
            {
                if (b >= onBlock + switchBlocks() - 1)
                    worstAfterOn = std::min (worstAfterOn, amp->getMixAtBlockEnd().amplifier);
            });
        EXPECT_EQ (worstAfterOn, 1.0f) << (owedWorkDone ? "owed work done" : "no owed work done")
                                       << ": the amplifier is not at full weight after the on";
    }
}

// Offline (the owed work done before each block), an oversampling change
// while the amplifier plays lasts exactly its own fades: 0.25 s to silence,
// the re-preparation between two blocks (one block ends silent), 0.25 s
// back; nothing is left owed after the call.
TEST (AmpOffline, AnOversamplingChangeLastsItsOwnFades)
{
    for (const auto& [from, to] : { std::pair{ 0, 3 }, std::pair{ 3, 1 } })
    {
        const std::string where = "x" + std::to_string (1 << from) + " to x" + std::to_string (1 << to);
        auto amp = makeModule<Mark1Amp> (rate, block, 1.0f, 0.0f, oversamplingValue (from));
        const int changeBlock = 10;
        int silentBlocks = 0;
        int backAt = -1;
        bool owedAfterCall = false;
        render (
            *amp, changeBlock + blocksOf (0.6), { { changeBlock, 11, oversamplingValue (to) } },
            [&] (int)
            {
                amp->finishPendingWork();
                owedAfterCall = owedAfterCall || amp->isSilenceAcknowledged();
            },
            [&] (int b)
            {
                if (amp->getFadeState() == Mark1Amp::silent)
                    ++silentBlocks;
                if (backAt < 0 && b > changeBlock && amp->getFadeState() == Mark1Amp::on)
                    backAt = b;
            });
        EXPECT_EQ (silentBlocks, 1) << where << ": blocks that ended silent";
        EXPECT_FALSE (owedAfterCall) << where << ": work left owed after finishPendingWork";
        const int fades = 2 * static_cast<int> (rate * 0.25);
        EXPECT_GE (backAt, 0) << where << ": the amplifier never came back";
        EXPECT_LE ((backAt - changeBlock + 1) * block, fades + 2 * block) << where;
        EXPECT_EQ (amp->getPreamp<0>().getActiveExponent(), to) << where;
    }
}

// Two offline renders of one automation (on/off, channel, oversampling, a
// knob, every value given again as by a program change; and, as its own
// case, nothing automated): one with the module's worker held back, its
// work done by the render before each block; one with the worker free but
// slow (each settle on it sleeps) and a channel switch made on another
// thread that the render waits for, as the processor's worker. The two are
// bit-identical.
TEST (AmpOffline, TwoRendersOfOneAutomationAreBitIdentical)
{
    const std::vector<Change> automation{ { 5, 0, 0.0f },
                                          { 7, 0, 1.0f },
                                          { 40, 1, channelValue (2) },
                                          { 60, 11, oversamplingValue (2) },
                                          { 62, 2, 0.8f },
                                          { 150, 0, 0.0f },
                                          { 152, 11, oversamplingValue (0) },
                                          { 154, 0, 1.0f },
                                          { 190, 1, channelValue (1) } };
    const int everyValueBlock = 200;
    const int blocks = 330;
    for (const bool automated : { false, true })
    {
        const std::vector<Change> changes = automated ? automation : std::vector<Change>{};
        auto everyValueAgain = [&] (Mark1Amp& amp, int b)
        {
            if (automated && b == everyValueBlock)
                for (int i = 0; i < Mark1Amp::parameterCount; ++i)
                {
                    amp.setParameter (i, amp.getParameter (i));
                    amp.parameterChanged (i);
                }
        };

        auto held = makeModule<Mark1Amp> (rate, block, 1.0f, 0.0f, oversamplingValue (1));
        const auto first = render (*held, blocks, changes,
                                   [&] (int b)
                                   {
                                       everyValueAgain (*held, b);
                                       held->finishPendingWork();
                                   });

        auto slow = makeModule<Mark1Amp> (rate, block, 1.0f, 0.0f, oversamplingValue (1));
        slow->setWorkerHeldForTesting (false);
        const auto renderThread = std::this_thread::get_id();
        slow->setSettleObserverForTesting (
            [renderThread]
            {
                if (std::this_thread::get_id() != renderThread)
                    std::this_thread::sleep_for (std::chrono::milliseconds (3));
            });
        std::vector<Change> values, switches; // channel switches are made on another thread
        for (const auto& c : changes)
            (c.index == Mark1Amp::channelParameter ? switches : values).push_back (c);
        const auto second = render (*slow, blocks, values,
                                    [&] (int b)
                                    {
                                        for (const auto& c : switches)
                                            if (c.block == b)
                                            {
                                                slow->setParameter (c.index, c.value);
                                                std::thread other ([&] { slow->parameterChanged (c.index); });
                                                other.join();
                                            }
                                        everyValueAgain (*slow, b);
                                        slow->finishPendingWork();
                                    });
        slow->setSettleObserverForTesting ({});
        EXPECT_TRUE (first == second) << (automated ? "automated" : "nothing automated") << ": the two renders differ";
    }
}

// In real time the module's own worker re-prepares the chains as soon as the
// blocks have faded them to silence: nothing else runs (no message loop, no
// call of the owed work), and the amplifier comes back at the new
// oversampling. The blocks never allocate meanwhile.
TEST (AmpWorker, RepreparesAsSoonAsAskedWithNoMessageLoop)
{
    auto amp = makeModule<Mark2Amp> (rate, block, 1.0f, 0.0f, oversamplingValue (0));
    amp->setWorkerHeldForTesting (false);
    amp->setParameter (11, oversamplingValue (1));
    amp->parameterChanged (11);
    std::vector<float> l (block, 0.1f), r (block, 0.1f);
    std::size_t allocations = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (amp->getFadeState() != Mark2Amp::on || amp->getPreamp<0>().getActiveExponent() != 1)
    {
        ASSERT_LT (std::chrono::steady_clock::now(), until)
            << "the amplifier never came back (state " << amp->getFadeState() << ")";
        const AllocationGuard guard;
        amp->processStereo (l.data(), r.data(), block);
        allocations += guard.count();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    EXPECT_EQ (allocations, 0u);
}

// Channel 2 playing; a switch to channel 3 whose settle runs on another
// thread (as the processor's worker makes it); while it settles the
// amplifier is switched off and its fade to bypass ends; channel 2 is asked
// for again, the switch made once the other one has ended, before another
// block; 0.3 s later, on. Channel 2 is heard as it was, settled: exactly
// as a twin that stayed on channel 2 through the same off and on, with no
// thump.
TEST (AmpChannels, SwitchedBackDuringAnotherChannelsSettleIsHeardSettled)
{
    auto amp = makeModule<Mark1Amp> (rate, block, 1.0f, channelValue (1), oversamplingValue (1));
    auto twin = makeModule<Mark1Amp> (rate, block, 1.0f, channelValue (1), oversamplingValue (1));
    long offset = 0;
    std::vector<float> heard, reference;
    auto play = [&] (int blocks, bool keep)
    {
        std::vector<float> a (block), b (block);
        for (int k = 0; k < blocks; ++k)
        {
            for (int i = 0; i < block; ++i)
                a[static_cast<size_t> (i)] = b[static_cast<size_t> (i)] = guitarAt (offset + i, 0);
            offset += block;
            amp->processMono (a.data(), block);
            twin->processMono (b.data(), block);
            if (keep)
            {
                heard.insert (heard.end(), a.begin(), a.end());
                reference.insert (reference.end(), b.begin(), b.end());
            }
        }
    };
    play (40, false);

    std::mutex m;
    std::condition_variable cv;
    bool settling = false, release = false;
    amp->setSettleObserverForTesting (
        [&]
        {
            std::unique_lock<std::mutex> lock (m);
            settling = true;
            cv.notify_all();
            cv.wait (lock, [&] { return release; });
        });
    amp->setParameter (1, channelValue (2));
    std::thread worker ([&] { amp->parameterChanged (1); });
    {
        std::unique_lock<std::mutex> lock (m);
        cv.wait (lock, [&] { return settling; });
    }
    for (auto* module : { amp.get(), twin.get() })
    {
        module->setParameter (0, 0.0f);
        module->parameterChanged (0);
    }
    while (amp->getFadeState() != Mark1Amp::bypassed)
        play (1, false);
    play (2, false);
    amp->setParameter (1, channelValue (1));
    {
        const std::lock_guard<std::mutex> lock (m);
        release = true;
    }
    cv.notify_all();
    worker.join();
    amp->setSettleObserverForTesting ({});
    amp->parameterChanged (1);

    play (blocksOf (0.3), false);
    for (auto* module : { amp.get(), twin.get() })
    {
        module->setParameter (0, 1.0f);
        module->parameterChanged (0);
    }
    play (blocksOf (0.3), true);
    float steady = 0.0f, peak = 0.0f;
    for (size_t i = 0; i < heard.size(); ++i)
    {
        steady = std::max (steady, std::abs (reference[i]));
        peak = std::max (peak, std::abs (heard[i] - reference[i]));
    }
    EXPECT_LT (peak, 1.0e-3f * steady) << "the channel switched back is not heard as it was (a thump: " << peak
                                       << " away from the channel that stayed, whose peak is " << steady << ")";
    EXPECT_EQ (amp->getRunningChannel(), 1);
}
