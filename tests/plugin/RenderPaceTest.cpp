#include "plugin/RenderPace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double nsPerSecond = 1.0e9;

/** How a host hands its blocks in, on a simulated steady clock. */
struct Host
{
    const char* name;
    double sampleRate;
    int minBlock, maxBlock; ///< sizes drawn from this range (equal: one size)
    double pace;            ///< audio seconds per clock second: a device's drift, or a render's speed
    double seconds;         ///< clock the run lasts
    double ahead = 0.0;     ///< seconds of audio the host keeps handed in ahead of the device
    double jitter = 0.0;    ///< each arrival early or late by up to this, seconds
    int lateEvery = 0;      ///< every that many blocks (from the first that many on), a run comes late...
    int lateRun = 0;        ///< ...this many, held back by lateBy and then handed in at once
    double lateBy = 0.0;
    double pauseAt = -1.0; ///< the host stops for pauseFor seconds of clock at this time
    double pauseFor = 0.0;
};

/** What the pace watch said of a host's blocks. */
struct Verdicts
{
    std::int64_t blocks = 0;
    std::int64_t renders = 0;  ///< blocks counted as a render
    double firstRender = -1.0; ///< clock at the first, -1 for none
    double lastRender = -1.0;  ///< clock at the last, -1 for none
    double largestLead = -1.0e9;
};

/** Feeds the host's blocks: block k, starting at audio position p, arrives
    when the device (running at `pace`) has played up to p - ahead, jittered,
    bunched as the host bunches them, and never before the one before it. */
Verdicts run (const Host& host, std::uint32_t seed = 1)
{
    RenderPace watch;
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> size (host.minBlock, host.maxBlock);
    std::uniform_real_distribution<double> jitter (-host.jitter, host.jitter);
    Verdicts verdicts;
    std::int64_t position = 0; // samples handed in
    double last = 0.0;
    const auto due = [&host] (std::int64_t sample)
    { return std::max (0.0, (static_cast<double> (sample) / host.sampleRate - host.ahead) / host.pace); };
    for (std::int64_t k = 0;; ++k)
    {
        const int n = host.minBlock == host.maxBlock ? host.minBlock : size (random);
        double t = due (position);
        if (host.pauseAt >= 0.0 && t >= host.pauseAt)
            t += host.pauseFor;
        if (host.jitter > 0.0)
            t += jitter (random);
        if (host.lateEvery > 0 && k >= host.lateEvery && k % host.lateEvery < host.lateRun)
        {
            // The run's blocks all arrive at once, lateBy after the first was due.
            const std::int64_t first = position - static_cast<std::int64_t> (k % host.lateEvery) * n;
            t = std::max (t, due (first) + host.lateBy);
        }
        t = std::max (t, last);
        last = t;
        if (t > host.seconds)
            break;
        const bool render = watch.blockArrives (n, host.sampleRate, static_cast<std::int64_t> (t * nsPerSecond));
        ++verdicts.blocks;
        verdicts.largestLead = std::max (verdicts.largestLead, watch.getLead());
        if (render)
        {
            ++verdicts.renders;
            if (verdicts.firstRender < 0.0)
                verdicts.firstRender = t;
            verdicts.lastRender = t;
        }
        position += n;
    }
    return verdicts;
}

std::string describe (const Verdicts& v)
{
    return std::to_string (v.renders) + " of " + std::to_string (v.blocks) +
           " blocks counted as a render, the first at " + std::to_string (v.firstRender) + " s; largest lead " +
           std::to_string (v.largestLead) + " s";
}

constexpr double hours = 3600.0;
} // namespace

// A stream at the pace of a sample clock is never a render, however long it
// runs and however its device's clock drifts against the machine's (tens of
// ppm is ordinary; 2 % either way here), with the clock's jitter, late blocks
// followed by a burst, blocks of 1 to 8192 samples, and a host that keeps
// half a second ahead.
TEST (RenderPace, AStreamAtTheDevicesPaceIsNeverARender)
{
    const Host hosts[] = {
        // Twelve hours where the drift is the point.
        { "20 ppm fast, 12 h", 48000.0, 128, 128, 1.00002, 12 * hours, 0.0, 0.0003 },
        { "50 ppm fast, 12 h", 48000.0, 128, 128, 1.00005, 12 * hours, 0.0, 0.0003 },
        { "100 ppm fast, 12 h", 48000.0, 256, 256, 1.0001, 12 * hours, 0.0, 0.0003 },
        { "2 % fast, 12 h, half a second ahead", 48000.0, 1024, 1024, 1.02, 12 * hours, 0.5, 0.0003 },
        { "20 ppm slow, 12 h", 48000.0, 1024, 1024, 0.99998, 12 * hours, 0.0, 0.0003 },
        { "50 ppm slow, 12 h", 44100.0, 1024, 1024, 0.99995, 12 * hours, 0.0, 0.0003 },
        { "100 ppm slow, 12 h", 48000.0, 1024, 1024, 0.9999, 12 * hours, 0.0, 0.0003 },
        { "2 % slow, 12 h", 48000.0, 1024, 1024, 0.98, 12 * hours, 0.0, 0.0003 },
        // Block sizes, from one sample to 8192, one size or any.
        { "blocks of 1, 2 % fast", 48000.0, 1, 1, 1.02, 30.0, 0.0, 0.0003 },
        { "blocks of 64 at 44.1 kHz, 2 % fast", 44100.0, 64, 64, 1.02, 600.0, 0.0, 0.0003 },
        { "blocks of 8192, 2 % fast", 48000.0, 8192, 8192, 1.02, 2 * hours, 0.0, 0.0003 },
        { "blocks of 8192 at 44.1 kHz, 2 % fast, half a second ahead", 44100.0, 8192, 8192, 1.02, 2 * hours, 0.5,
          0.0003 },
        { "blocks of 1 to 8192, 2 % fast, half a second ahead", 48000.0, 1, 8192, 1.02, hours, 0.5, 0.0003 },
        { "blocks of 1 to 8192 at 96 kHz, 2 % slow", 96000.0, 1, 8192, 0.98, hours, 0.0, 0.0003 },
        // Late blocks, then the ones held back at once.
        { "four blocks 40 ms late now and then, 2 % fast", 48000.0, 128, 128, 1.02, 600.0, 0.0, 0.0003, 50, 4, 0.04 },
        { "a run 0.3 s late, half a second ahead, 2 % fast", 48000.0, 256, 256, 1.02, 600.0, 0.5, 0.0003, 2000, 50,
          0.3 },
        { "every other block late with the next, 2 % fast", 44100.0, 64, 64, 1.02, 600.0, 0.0, 0.0003, 2, 2, 0.0015 },
        { "half a second ahead after a pause", 48000.0, 512, 512, 1.02, 600.0, 0.5, 0.0003, 0, 0, 0.0, 100.0, 30.0 },
    };
    for (const auto& host : hosts)
    {
        const auto verdicts = run (host);
        EXPECT_EQ (verdicts.renders, 0) << host.name << ": " << describe (verdicts);
    }
}

// A bounce the host reports as real time, at twice real time or faster, is a
// render from within its first second on, in blocks of 1 to 8192 samples,
// and stays one while it runs at that pace or stalls for a moment.
TEST (RenderPace, ARenderAtTwiceRealTimeOrFasterIsFoundWithinItsFirstSecond)
{
    const Host renders[] = {
        { "2x, blocks of 1", 48000.0, 1, 1, 2.0, 5.0 },
        { "2x, blocks of 128", 48000.0, 128, 128, 2.0, 30.0, 0.0, 0.0003 },
        { "2x, blocks of 8192 (a bounce)", 48000.0, 8192, 8192, 2.0, 30.0, 0.0, 0.0003 },
        { "2x, blocks of 8192 at 44.1 kHz", 44100.0, 8192, 8192, 2.0, 30.0, 0.0, 0.0003 },
        { "2x, blocks of 1 to 8192", 48000.0, 1, 8192, 2.0, 30.0, 0.0, 0.0003 },
        { "4x, blocks of 512 at 96 kHz", 96000.0, 512, 512, 4.0, 30.0, 0.0, 0.0003 },
        { "4x, blocks of 8192", 48000.0, 8192, 8192, 4.0, 30.0 },
        { "10x, blocks of 8192", 48000.0, 8192, 8192, 10.0, 30.0 },
        { "10x, blocks of 64", 44100.0, 64, 64, 10.0, 10.0 },
        { "100x, blocks of 8192", 48000.0, 8192, 8192, 100.0, 10.0 },
        { "10x, a run of blocks 0.4 s late now and then", 48000.0, 8192, 8192, 10.0, 30.0, 0.0, 0.0, 200, 20, 0.4 },
    };
    for (const auto& host : renders)
    {
        const auto verdicts = run (host);
        EXPECT_GE (verdicts.firstRender, 0.0) << host.name << ": never counted as a render";
        EXPECT_LE (verdicts.firstRender, 1.0) << host.name << ": " << describe (verdicts);
        // From then on every block is one.
        const double renderedFor = verdicts.lastRender - verdicts.firstRender;
        EXPECT_GT (renderedFor, host.seconds - 1.5) << host.name << ": " << describe (verdicts);
        const std::int64_t before =
            static_cast<std::int64_t> (std::floor (verdicts.firstRender * host.pace * host.sampleRate / host.minBlock));
        if (host.minBlock == host.maxBlock && host.lateEvery == 0)
        {
            EXPECT_GE (verdicts.renders, verdicts.blocks - before - 1) << host.name << ": " << describe (verdicts);
        }
    }
}

// After a render the blocks are real time again once they come at the
// device's pace: at once after a pause, and within the window (two seconds)
// when the host goes straight from a bounce to playing live.
TEST (RenderPace, LivePlayingAfterABounceIsRealTimeAgain)
{
    const struct
    {
        const char* name;
        double bounceSeconds; ///< clock the bounce at 20x lasts
        double pause;         ///< clock between the bounce and the live blocks
    } cases[] = {
        { "straight on", 3.0, 0.0 },
        { "after a tenth of a second", 3.0, 0.1 },
        { "after a long bounce", 60.0, 0.0 },
        { "after a pause", 3.0, 5.0 },
    };
    for (const auto& c : cases)
    {
        RenderPace watch;
        constexpr double rate = 48000.0;
        constexpr int bounceBlock = 8192, liveBlock = 128;
        double t = 0.0;
        bool bounced = false;
        for (; t < c.bounceSeconds; t += bounceBlock / rate / 20.0)
            bounced = watch.blockArrives (bounceBlock, rate, static_cast<std::int64_t> (t * nsPerSecond));
        EXPECT_TRUE (bounced) << c.name;
        const double liveStart = t + c.pause;
        double lastRender = -1.0;
        for (int b = 0; b < 60 * 375; ++b) // a minute of live play, 2 % fast
        {
            const double at = liveStart + b * liveBlock / rate / 1.02;
            if (watch.blockArrives (liveBlock, rate, static_cast<std::int64_t> (at * nsPerSecond)))
                lastRender = at - liveStart;
        }
        EXPECT_LT (lastRender, RenderPace::windowSeconds) << c.name << ": live blocks counted as a render";
    }
}

// While counted as a render, the audio the host provably holds ahead: a
// render at 10x after 2 s of clock has handed in 20 s and a device has
// played at most 2.2 s of it.
TEST (RenderPace, TellsHowFarARenderIsAheadOfAnyDevice)
{
    RenderPace watch;
    constexpr double rate = 48000.0;
    constexpr int block = 1024;
    const double blockSeconds = block / rate;
    double t = 0.0;
    int b = 0;
    for (; t < 1.5; ++b, t = b * blockSeconds / 10.0)
        watch.blockArrives (block, rate, static_cast<std::int64_t> (t * nsPerSecond));
    const double handedIn = b * blockSeconds;
    const double lastT = (b - 1) * blockSeconds / 10.0;
    EXPECT_NEAR (watch.getAheadSeconds(), handedIn - blockSeconds - (1.0 + RenderPace::pacePermitted) * lastT, 0.07);
    EXPECT_LT (watch.getAheadSeconds(), handedIn - lastT);

    // Real time: nothing is counted ahead.
    RenderPace live;
    for (int k = 0; k < 1000; ++k)
        live.blockArrives (block, rate, static_cast<std::int64_t> (k * blockSeconds * nsPerSecond));
    EXPECT_EQ (live.getAheadSeconds(), 0.0);
}

namespace
{
/** A host playing live through a device, keeping `ahead` seconds of audio
    handed in ahead of it, each of its blocks split at an automation point
    (both parts handed in at once) in `splitPercent` of the blocks. */
struct AheadHost
{
    const char* name;
    double sampleRate;
    int block;
    double ahead;
    double pace; ///< the device's audio seconds per clock second: within the allowance
    int splitPercent;
    double load; ///< the share of a part's length the plug-in takes to process it
    double seconds;
};

struct WaitVerdicts
{
    int renders = 0;               ///< parts counted as a render
    int late = 0;                  ///< of them, parts whose wait made them late
    double largestOvershoot = 0.0; ///< seconds
};

/** Feeds the host's parts on one thread, as a host calls the plug-in. The
    host first hands in `ahead` seconds as fast as the plug-in returns, then
    starts the device and hands each block in when the device has played up
    to `ahead` before it. A part counted as a render waits its whole limit
    (as when its work is owed throughout), and is late if, taking its own
    length to process after the wait, it would be done after the device
    reaches its first sample. */
WaitVerdicts runAhead (const AheadHost& host, std::uint32_t seed)
{
    RenderPace watch;
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> percent (0, 99);
    std::uniform_int_distribution<int> splitAt (1, host.block - 1);
    WaitVerdicts verdicts;
    double returned = 0.0;     // when the plug-in returned from the last part
    double deviceStart = -1.0; // clock at which the device plays sample 0
    for (std::int64_t position = 0;; position += host.block)
    {
        const double handedIn =
            deviceStart < 0.0 ? returned : deviceStart + (position / host.sampleRate - host.ahead) / host.pace;
        if (handedIn > host.seconds)
            break;
        const int first = percent (random) < host.splitPercent ? splitAt (random) : host.block;
        std::int64_t start = position;
        for (const int n : { first, host.block - first })
        {
            if (n == 0)
                continue;
            const double arrives = std::max (handedIn, returned);
            const double length = n / host.sampleRate;
            const bool render =
                watch.blockArrives (n, host.sampleRate, static_cast<std::int64_t> (arrives * nsPerSecond));
            const double wait = render ? watch.getWaitLimitSeconds() : 0.0;
            returned = arrives + wait + host.load * length;
            if (render)
            {
                ++verdicts.renders;
                const double reached = deviceStart + start / host.sampleRate / host.pace;
                const double overshoot = arrives + wait + length - reached;
                if (deviceStart >= 0.0 && wait > 0.0 && overshoot > 0.0)
                {
                    ++verdicts.late;
                    verdicts.largestOvershoot = std::max (verdicts.largestOvershoot, overshoot);
                }
            }
            start += n;
        }
        if (deviceStart < 0.0 && (position + host.block) / host.sampleRate >= host.ahead)
            deviceStart = returned;
    }
    return verdicts;
}
} // namespace

// A live host wrongly taken for a render by its pace, with its device within
// the allowance, loses no block to a wait: a part counted as a render that
// waits its whole limit and then takes its own length to process is still
// done before the device reaches it (a part the host holds too little audio
// ahead of has a limit of zero and waits none). Hosts that keep 0.4 to 0.5 s
// ahead and split their blocks at automation points are taken for a render
// at their start; their devices run from 2 % slow to 10 % fast (the edge of
// the allowance, where the audio held lasts least).
TEST (RenderPace, AWaitWithinItsLimitEndsBeforeTheDeviceNeedsTheBlock)
{
    const AheadHost hosts[] = {
        { "1024 at 48 kHz, 0.5 s ahead, every block split", 48000.0, 1024, 0.5, 1.0, 100, 0.02, 10.0 },
        { "1024 at 48 kHz, 0.5 s ahead, every block split, 10 % fast", 48000.0, 1024, 0.5, 1.1, 100, 0.02, 10.0 },
        { "2048 at 48 kHz, 0.5 s ahead, half the blocks split, 2 % fast", 48000.0, 2048, 0.5, 1.02, 50, 0.02, 10.0 },
        { "2048 at 48 kHz, 0.5 s ahead, every block split, 10 % fast", 48000.0, 2048, 0.5, 1.1, 100, 0.02, 10.0 },
        { "4096 at 48 kHz, 0.45 s ahead, every block split, 10 % fast", 48000.0, 4096, 0.45, 1.1, 100, 0.02, 10.0 },
        { "4096 at 48 kHz, 0.5 s ahead, half the blocks split, 2 % fast, a heavy plug-in", 48000.0, 4096, 0.5, 1.02, 50,
          0.1, 10.0 },
        { "8192 at 44.1 kHz, 0.4 s ahead, every block split, 2 % slow", 44100.0, 8192, 0.4, 0.98, 100, 0.02, 10.0 },
        { "8192 at 48 kHz, 0.4 s ahead, every block split, 10 % fast", 48000.0, 8192, 0.4, 1.1, 100, 0.02, 10.0 },
    };
    for (const auto& host : hosts)
    {
        constexpr std::uint32_t runs = 20;
        int renders = 0;
        for (std::uint32_t seed = 1; seed <= runs; ++seed)
        {
            const auto verdicts = runAhead (host, seed);
            renders += verdicts.renders;
            EXPECT_EQ (verdicts.late, 0) << host.name << ", run " << seed << ": " << verdicts.late << " of "
                                         << verdicts.renders << " parts counted as a render late, by up to "
                                         << verdicts.largestOvershoot * 1000.0 << " ms";
        }
        std::cout << "[ counts   ] " << host.name << ": " << static_cast<double> (renders) / runs
                  << " parts a run counted as a render\n";
        EXPECT_GT (renders, 0) << host.name << ": never taken for a render, so nothing was tested";
    }
}
