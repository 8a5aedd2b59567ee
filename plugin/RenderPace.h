#pragma once

#include <algorithm>
#include <cstdint>

/** Tells from the pace of the blocks whether a host renders faster than real
    time without saying so (a host may bounce a track through the plug-in
    from its own thread while it reports real-time processing).

    The lead is the audio handed in beyond the time the clock has moved
    since: each block adds its own length, the clock's advance until the
    next one takes it away, and it never goes below zero (a pause banks
    nothing). A host that plays in real time stays within the audio it
    buffers, a block or two; a render runs ahead. Blocks count as a render
    once the lead passes aheadLimit (half a second, or four blocks when they
    are longer), and as real time again once the clock has caught up with
    every block handed in. A render therefore sounds as one from its first
    half second on; while its lead lasts, the host holds at least that much
    audio ahead, so waiting for a preparation does not starve what plays.

    Audio-thread state: one object per processor, fed once per host block. */
class RenderPace
{
public:
    static constexpr double aheadLimitSeconds = 0.5;
    static constexpr int aheadLimitBlocks = 4;

    /** Forgets every block: the next one starts from no lead. */
    void reset() noexcept
    {
        lead = 0.0;
        lastArrival = 0;
        arrived = false;
        rendering = false;
    }

    /** A block of numSamples at sampleRate arrives at nowNs (a steady
        clock, in nanoseconds). True while the blocks are a render faster
        than real time, this one included. */
    bool blockArrives (int numSamples, double sampleRate, std::int64_t nowNs) noexcept
    {
        if (arrived)
            lead -= static_cast<double> (nowNs - lastArrival) * 1.0e-9;
        arrived = true;
        lastArrival = nowNs;
        if (lead <= 0.0)
        {
            lead = 0.0;
            rendering = false;
        }
        const double blockSeconds =
            sampleRate > 0.0 ? static_cast<double> (std::max (0, numSamples)) / sampleRate : 0.0;
        if (lead > std::max (aheadLimitSeconds, aheadLimitBlocks * blockSeconds))
            rendering = true;
        lead += blockSeconds;
        return rendering;
    }

    /** Seconds of audio handed in ahead of the clock, this block included. */
    double getLead() const noexcept { return lead; }

private:
    double lead = 0.0;
    std::int64_t lastArrival = 0;
    bool arrived = false;
    bool rendering = false;
};
