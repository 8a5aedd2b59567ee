#include "plugin/RenderPace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr std::int64_t nsPerSecond = 1000000000;

/** A host's blocks: their size and rate, when block b arrives, and whether
    block b must count as a render. */
struct PaceCase
{
    const char* name;
    int blockSize;
    double sampleRate;
    int blocks;
    std::function<double (int block, double blockSeconds)> arrival; ///< seconds
    std::function<bool (int block, double blockSeconds)> rendering;
};

std::vector<std::string> mismatches (const PaceCase& c)
{
    RenderPace pace;
    const double blockSeconds = c.blockSize / c.sampleRate;
    std::vector<std::string> wrong;
    for (int b = 0; b < c.blocks; ++b)
    {
        const auto now = static_cast<std::int64_t> (c.arrival (b, blockSeconds) * static_cast<double> (nsPerSecond));
        const bool got = pace.blockArrives (c.blockSize, c.sampleRate, now);
        if (got != c.rendering (b, blockSeconds))
            wrong.push_back ("block " + std::to_string (b) + (got ? " counted as a render" : " counted as real time"));
    }
    return wrong;
}
} // namespace

// A host that plays in real time, however it bunches its blocks, never makes
// the processor wait; one that renders faster is recognised once it is half
// a second ahead, and a pause brings it back to real time.
TEST (RenderPace, TellsRendersFromRealTimeByTheBlocksPace)
{
    const auto never = [] (int, double) { return false; };
    const PaceCase cases[] = {
        { "real time, at pace", 256, 48000.0, 2000, [] (int b, double s) { return b * s; }, never },
        { "real time, two blocks at once then a gap", 128, 48000.0, 4000,
          [] (int b, double s) { return (b / 2) * 2 * s + (b % 2) * 1.0e-5; }, never },
        { "real time, a late block and the next ones at once", 64, 44100.0, 4000,
          [] (int b, double s) { return ((b / 4) * 4 + 3) * s; }, never },
        { "real time, long blocks in threes", 16384, 44100.0, 60, [] (int b, double s) { return (b / 3) * 3 * s; },
          never },
        { "real time, after a long pause", 256, 48000.0, 400,
          [] (int b, double s) { return b < 200 ? b * s : 30.0 + b * s; }, never },
        // 100x: the lead after block b is 0.99 (b + 1) blocks; the limit of
        // 0.5 s is 93.75 blocks of 256 at 48 kHz.
        { "a render at 100x", 256, 48000.0, 400, [] (int b, double s) { return b * s / 100.0; },
          [] (int b, double s) { return 0.99 * b * s > RenderPace::aheadLimitSeconds; } },
        { "a render at 100x in long blocks: four of them", 16384, 44100.0, 20,
          [] (int b, double s) { return b * s / 100.0; },
          [] (int b, double s) { return 0.99 * b * s > RenderPace::aheadLimitBlocks * s; } },
        { "a render that stops, then plays at pace", 256, 48000.0, 600,
          [] (int b, double s) { return b < 300 ? b * s / 50.0 : 10.0 + b * s; },
          [] (int b, double s) { return b < 300 && 0.98 * b * s > RenderPace::aheadLimitSeconds; } },
        { "a render at 10x that waits now and then", 256, 48000.0, 900,
          [] (int b, double s) { return b * s / 10.0 + (b / 100) * 30.0 * s; },
          [] (int b, double s)
          { return b * s - (b * s / 10.0 + (b / 100) * 30.0 * s) > RenderPace::aheadLimitSeconds; } },
    };
    for (const auto& c : cases)
    {
        const auto wrong = mismatches (c);
        EXPECT_TRUE (wrong.empty()) << c.name << ": " << wrong.size() << " blocks wrong, first " << wrong.front();
    }
}
