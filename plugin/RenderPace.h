#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

/** Tells from the pace of the blocks whether a host renders faster than real
    time without saying so (a host may bounce a track through the plug-in
    from its own thread while it reports real-time processing).

    The pace is judged over a recent window of the clock (two seconds), not
    over the whole stream: the window's lead is the audio handed in since
    the window began (this block included) beyond what a device running
    pacePermitted (10 %) fast plays in that time. A stream at the pace of a
    sample clock keeps this lead within what the host buffers, however long
    it runs: an audio device's clock may drift from the machine's by tens of
    ppm, and by up to 2 % either way, without any lead building up, because
    the window forgets what is older than itself and the allowance is five
    times the worst drift. A host that keeps up to half a second ahead, late
    blocks followed by a burst and a clock's jitter stay within that half
    second plus a block. A bounce at twice real time or faster leads by 0.9
    of a second per second of clock, so it passes the limit,
    max(aheadLimitSeconds, aheadLimitBlocks blocks) plus a block plus
    jitterSeconds, within its first second (in 0.84 s in 8192-sample blocks
    at 44.1 kHz).

    Once counted as a render, blocks stay one until the window's lead falls
    to zero: a render that stalls for a moment stays one, and live playing
    after a bounce (a host may go straight from one to the other) is back to
    real time once the window holds only its blocks, two seconds at most
    after it reaches its own pace.

    getAheadSeconds: while the blocks count as a render, the window's lead
    less this block. What holds, within the allowance: a host whose device
    plays at most pacePermitted faster than the machine's clock has handed
    in at least that much audio ahead of this block and not had it played
    (it handed in the window's audio, and such a device can have played no
    more than the allowed pace over the window's time). That device plays
    it in no less than getAheadSeconds / (1 + pacePermitted) of the clock;
    getWaitLimitSeconds is that less the block's own length (its
    processing): a block that waits no longer for the workers is done
    before the device reaches it, so a live host wrongly taken for a
    render (one that keeps half a second ahead and splits its blocks at
    automation points is, for a few dozen blocks at its start) still plays
    every block in time. Beyond the allowance nothing holds: against a
    device more than 10 % fast, or a machine's clock running that much
    slow, the lead is the clocks' drift rather than audio held (at twice
    the clock's pace it grows by 0.9 s per second of clock while the host
    holds one block), and a wait up to the limit can outlast what the host
    holds.

    Audio-thread state: one object per processor, fed once per host block;
    a fixed ring, no allocation. */
class RenderPace
{
public:
    static constexpr double aheadLimitSeconds = 0.5;
    static constexpr int aheadLimitBlocks = 4;
    /** How much faster than real time a stream may run and still be taken
        for one played through a device: five times the largest drift. */
    static constexpr double pacePermitted = 0.10;
    static constexpr double windowSeconds = 2.0;
    /** How early a block may be seen by the clock (the audio thread woken
        late for the block before, a clock read jittered): a few ms. */
    static constexpr double jitterSeconds = 0.005;

    /** Forgets every block: the next one starts a new window. */
    void reset() noexcept
    {
        slotAudio.fill (0.0);
        windowAudio = 0.0;
        arrived = false;
        rendering = false;
        lead = 0.0;
        blockSeconds = 0.0;
    }

    /** A block of numSamples at sampleRate arrives at nowNs (a steady
        clock, in nanoseconds). True while the blocks are a render faster
        than real time, this one included. */
    bool blockArrives (int numSamples, double sampleRate, std::int64_t nowNs) noexcept
    {
        if (!arrived)
        {
            arrived = true;
            firstArrival = nowNs;
            lastArrival = nowNs;
            newestSlot = nowNs / slotNs;
        }
        // A clock that steps back counts as standing still.
        nowNs = std::max (nowNs, lastArrival);
        lastArrival = nowNs;
        advanceTo (nowNs / slotNs);

        blockSeconds = sampleRate > 0.0 ? static_cast<double> (std::max (0, numSamples)) / sampleRate : 0.0;
        slotAudio[static_cast<std::size_t> (newestSlot % numSlots)] += blockSeconds;
        windowAudio += blockSeconds;
        const double audio = windowAudio;

        // The window runs from the start of its oldest slot, or from the
        // first block if that came later.
        const std::int64_t windowStart = std::max (firstArrival, (newestSlot - (numSlots - 1)) * slotNs);
        const double clock = static_cast<double> (nowNs - windowStart) * 1.0e-9;
        lead = audio - (1.0 + pacePermitted) * clock;

        const double limit =
            std::max (aheadLimitSeconds, aheadLimitBlocks * blockSeconds) + blockSeconds + jitterSeconds;
        if (lead > limit)
            rendering = true;
        else if (lead <= 0.0)
            rendering = false;
        return rendering;
    }

    /** Audio handed in over the window beyond its allowed pace, this block
        included (negative when slower). */
    double getLead() const noexcept { return lead; }

    /** While the blocks count as a render: seconds of audio the host holds
        ahead of what a device within the allowance has played, not counting
        this block (see the class comment); 0 otherwise. */
    double getAheadSeconds() const noexcept { return rendering ? std::max (0.0, lead - blockSeconds) : 0.0; }

    /** While the blocks count as a render: seconds of clock this block may
        wait before it is processed (in its own length of time) and still be
        done before a device within the allowance reaches it (see the class
        comment); 0 otherwise. */
    double getWaitLimitSeconds() const noexcept
    {
        return std::max (0.0, getAheadSeconds() / (1.0 + pacePermitted) - blockSeconds);
    }

private:
    static constexpr int numSlots = 32;
    static constexpr std::int64_t slotNs =
        static_cast<std::int64_t> (windowSeconds * 1.0e9) / static_cast<std::int64_t> (numSlots);

    /** Empties the slots the clock has passed since the newest one. */
    void advanceTo (std::int64_t slot) noexcept
    {
        if (slot <= newestSlot)
            return;
        if (slot - newestSlot >= numSlots)
            slotAudio.fill (0.0);
        else
            for (std::int64_t s = newestSlot + 1; s <= slot; ++s)
                slotAudio[static_cast<std::size_t> (s % numSlots)] = 0.0;
        newestSlot = slot;
        // Summed afresh once a slot: no rounding builds up over hours.
        windowAudio = 0.0;
        for (const double seconds : slotAudio)
            windowAudio += seconds;
    }

    std::array<double, numSlots> slotAudio{}; ///< seconds of audio handed in during each slot of the window
    double windowAudio = 0.0;                 ///< the slots' sum
    std::int64_t newestSlot = 0;
    std::int64_t firstArrival = 0;
    std::int64_t lastArrival = 0;
    double lead = 0.0;
    double blockSeconds = 0.0;
    bool arrived = false;
    bool rendering = false;
};
