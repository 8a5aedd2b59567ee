#pragma once

#include "cabinet/PartitionedConvolver.h"

#include <cstdint>
#include <memory>

/** Convolution with a response of up to 8192 samples and no latency, as
    the cabinet section and the impulse-response loader run it: a
    direct-form head over the first samples plus two partitioned convolvers
    whose latencies equal the start of the part each covers.

        below 68 kHz: head 0..63,  FFT 128 for 64..511,   FFT 1024 for 512..4095
        above:        head 0..127, FFT 256 for 128..1023, FFT 2048 for 1024..8191

    Both pairs exist all the time; the rate class picks one.

    Threads: load writes only the pending side (pending heads, pending
    spectra) and belongs to the owner's builder, inside its hand-over's
    publish; commit and the process calls belong to the audio thread, commit
    inside the hand-over's tryCommit. reset and clear are for preparation. */
class ZeroLatencyConvolver
{
public:
    static constexpr int maxResponseLength = 8192;
    static constexpr int maxHeadLength = 128;

    ZeroLatencyConvolver();

    /** Head length for a rate class: 64 below 68 kHz, else 128. */
    static constexpr int headLength (bool lowRate) noexcept { return lowRate ? 64 : 128; }

    /** Response samples covered for a rate class: 4096 or 8192. */
    static constexpr int responseLength (bool lowRate) noexcept { return lowRate ? 4096 : 8192; }

    /** Input histories back to silence; the responses stay. */
    void reset() noexcept;

    /** Audio thread: every history back to silence, the partitioned
        convolvers' too; the responses stay. */
    void clearHistories() noexcept;

    /** Everything back to silence: histories, heads (active and pending)
        and all four convolvers. */
    void clear() noexcept;

    /** Builder: hands a response of maxResponseLength samples per channel
        to the pair of the given rate class (pending until commit). */
    void load (const float* left, const float* right, bool lowRate);

    /** Zeroes the pending heads (with the owner's publish lock held). */
    void clearPending() noexcept;

    /** Audio thread: makes the last load the one in use. The convolvers
        move to it over seven of their blocks, the head at once. */
    void commit() noexcept;

    /** Audio thread: convolves in place with the pair of the rate class and
        scales the result by gain. A NaN, infinite or absurdly loud input
        sample is convolved as silence (dsp/SampleGuard.h); should the
        output still go bad, every history is cleared (the responses stay)
        and that block is silent, so a fault never outlives its block. */
    void processMono (float* samples, int numSamples, bool lowRate, float gain) noexcept;
    void processStereo (float* left, float* right, int numSamples, bool lowRate, float gain) noexcept;
    // A stereo block after mono ones starts the right channel from the left
    // channel's histories: the caller turns stereo from a copy of the left
    // channel, so the right output goes on from the left's instead of from
    // the stale right histories.

private:
    /** After a block: a non-finite output clears the histories. */
    void recoverIfFaulty (float* left, float* right, int numSamples) noexcept;

    PartitionedConvolver& small (bool lowRate) noexcept { return lowRate ? *convolver128 : *convolver256; }
    PartitionedConvolver& large (bool lowRate) noexcept { return lowRate ? *convolver1024 : *convolver2048; }

    std::unique_ptr<PartitionedConvolver> convolver128, convolver1024, convolver256, convolver2048;

    // Pending side (builder, under the owner's publish lock).
    float pendingHeadLeft[maxHeadLength]{};
    float pendingHeadRight[maxHeadLength]{};
    bool pendingLowRate = true;

    // Audio side. Each tap of the heads is held four times in a row, as the
    // vector loop multiplies with it.
    alignas (16) float headLeft[4 * maxHeadLength]{};
    alignas (16) float headRight[4 * maxHeadLength]{};
    // Each history holds its samples twice in a row, so the head's taps
    // read one contiguous run whatever the write position.
    float historyLeft[2 * maxHeadLength]{};
    float historyRight[2 * maxHeadLength]{};
    std::uint32_t historyPos = 0;
    bool ranMono = false; ///< the last block ran the mono form
};
