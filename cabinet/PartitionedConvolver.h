#pragma once

#include "cabinet/RealFft.h"

#include <vector>

/** Uniformly partitioned FFT convolution, one sample per call.

    The response segment is cut into P pieces of N/2 samples; each completed
    block of N/2 input samples is transformed once and kept, and the block's
    output is the sum over j = 0 .. P-1 of the spectrum of block t - j times
    piece j, overlap-added, so the output lags the input by exactly N/2
    samples. The convolver knows nothing of its users: one that needs no
    latency starts the segment at that lag and covers the samples before it
    by other means.

    Each kept input spectrum remembers the set of pieces that was in use when
    it came in, and is always multiplied with that set: a commit changes the
    response only for the blocks that follow it, so the output moves to the
    new response over the next P blocks, without a gap or a jump. P sets are
    enough for a commit before every block, since the blocks still in reach
    use at most P - 1 of them.

    Spectra are kept with their real and imaginary parts in separate arrays,
    so that the products and the sum over the pieces run four bins at a time
    in vector registers, the sum held in registers from the first piece to
    the last.

    Threads: loadPartitionsLeft/Right write only the pending spectra and
    their own FFT engine, so a loading thread may run them while the audio
    thread ticks. commitPartitions copies the pending spectra into a free set
    and must run on the audio thread, after the owner has learnt (through its
    own hand-over) that the load has finished. Ticks, commits, reset and
    clear are real-time safe; the constructor allocates. */
class PartitionedConvolver
{
public:
    static constexpr int maxPartitions = 64;

    PartitionedConvolver (int numPartitions, int fftSize);

    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    /** True when the sizes give a correct convolution: N a power of two of
        at least 16 and 1 <= P <= maxPartitions. */
    static constexpr bool sizesAreValid (int numPartitions, int fftSize) noexcept
    {
        return numPartitions >= 1 && numPartitions <= maxPartitions && fftSize >= 16 && (fftSize & (fftSize - 1)) == 0;
    }

    /** Back to the constructed state: counters to 0 and every array cleared. */
    void reset() noexcept;

    /** Zeroes pending and active spectra, output, input history and work
        arrays; the output is silent until new spectra are loaded and
        committed. */
    void clear() noexcept;

    /** Zeroes what the input left behind (input history, output and work
        arrays) and keeps the response: the convolution goes on as after
        silence. */
    void clearHistory() noexcept;

    /** Cuts ir[start .. start + P N/2 - 1] into the pending spectra of one
        channel; ir must hold that many samples. */
    void loadPartitionsLeft (const float* ir, int start)
    {
        loadPartitionsLeft (ir, start + getResponseLength(), start);
    }
    void loadPartitionsRight (const float* ir, int start)
    {
        loadPartitionsRight (ir, start + getResponseLength(), start);
    }

    /** The same with the length of ir given: samples at or past irLength
        read as 0. */
    void loadPartitionsLeft (const float* ir, int irLength, int start);
    void loadPartitionsRight (const float* ir, int irLength, int start);

    /** Makes the pending spectra of both channels the active ones. Blocks
        already taken in still finish with the old pieces, so the output
        moves to the new response over the next P blocks, without a gap. */
    void commitPartitions() noexcept;

    /** One sample in place through the left channel. */
    void tickMono (float* sample) noexcept;

    /** One sample of each channel in place; the left channel is the state
        tickMono uses, and the right advances only here (a block the mono
        form completes counts as silence in the right channel's history). */
    void tickStereo (float* left, float* right) noexcept;

    void processMono (float* samples, int numSamples) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;

    /** Audio thread: the right channel takes the left's input history and
        output, as if it had been fed the same signal (a mono run turning
        stereo from a copy of the left channel goes on without a jump). */
    void copyLeftHistoryToRight() noexcept;

    int getNumPartitions() const noexcept { return numPartitions; }
    int getFftSize() const noexcept { return fftSize; }
    int getLatency() const noexcept { return hopSize; }

    /** Response samples covered: P N/2. */
    int getResponseLength() const noexcept { return numPartitions * partitionSize; }

private:
    /** A spectrum in split form: real parts of bins 0 .. N/2 at [0], their
        imaginary parts at [imagOffset] (0 for DC and Nyquist). */
    struct Channel
    {
        std::vector<float> pending; // P spectra (loading thread)
        std::vector<float> sets;    // P sets of P spectra (audio thread)
        std::vector<float> history; // the last P input spectra, a ring
        std::vector<float> output;  // N samples, a ring
        RealFft::Samples input;     // the block being filled; the upper half stays 0
        RealFft::Samples block;     // the inverse transform's output
        RealFft::Samples loadBlock; // loading thread
        // The set each history entry is multiplied with; -1 for an entry
        // that holds no block (silence since a reset or clear).
        int historySet[maxPartitions];
    };

    void allocate (Channel& channel);
    void clear (Channel& channel) noexcept;
    void clearHistory (Channel& channel) noexcept;
    void load (Channel& channel, const float* ir, int irLength, int start);
    void processBlock (Channel& channel, RealFft& fft) noexcept;
    void processRuns (float* l, float* r, int numSamples) noexcept;

    float* spectrum (std::vector<float>& v, int index) noexcept
    {
        return v.data() + static_cast<size_t> (index) * static_cast<size_t> (spectrumStride);
    }

    int numPartitions;
    int fftSize;
    int hopSize;
    int partitionSize;
    int outputWrap;
    int hopLast;
    int imagOffset;
    int spectrumStride;

    Channel left, right;
    RealFft fftLeft, fftRight, fftLoad;
    std::vector<float> silentSpectrum;

    int activeSet = 0;
    int historyHead = 0; // the entry the next block is written to
    int outputPos = 0;
    int inputCount = 0;
};
