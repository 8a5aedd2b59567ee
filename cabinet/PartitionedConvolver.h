#pragma once

#include "cabinet/RealFft.h"

#include <vector>

/** Uniformly partitioned FFT convolution, one sample per call.

    The response segment is cut into P pieces of N/2 samples; each completed
    block of N/2 input samples is transformed once, multiplied with every
    piece's spectrum and overlap-added, so the output lags the input by
    exactly N/2 samples. The convolver knows nothing of its users: one that
    needs no latency starts the segment at that lag and covers the samples
    before it by other means.

    Partial spectra wait in a ring of R slots: piece k of block t is written
    to slot t + k(k+3)/2 and read back k blocks later as slot
    (t + k) + k(k+1)/2, so no slot is ever cleared or accumulated into. The
    largest write offset is (P-1)(P+2)/2 (27 for seven pieces), so R must be
    a power of two above it: 32 for P = 7.

    Threads: loadPartitionsLeft/Right write only the pieces, the pending
    spectra and their own FFT engine, so a loading thread may run them while
    the audio thread ticks. commitPartitions copies the pending spectra into
    the active ones and must run on the audio thread, after the owner has
    learnt (through its own hand-over) that the load has finished. Ticks,
    commits, reset and clear are real-time safe; the constructor allocates. */
class PartitionedConvolver
{
public:
    PartitionedConvolver (int numPartitions, int fftSize, int ringSize);

    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    /** True when the sizes give a correct convolution: N a power of two of
        at least 16, P >= 1, and R a power of two above (P-1)(P+2)/2. */
    static constexpr bool sizesAreValid (int numPartitions, int fftSize, int ringSize) noexcept
    {
        const auto powerOfTwo = [] (int v) { return v > 0 && (v & (v - 1)) == 0; };
        return numPartitions >= 1 && numPartitions <= 64 && fftSize >= 16 && powerOfTwo (fftSize) &&
               powerOfTwo (ringSize) && ringSize > (numPartitions - 1) * (numPartitions + 2) / 2;
    }

    /** Back to the constructed state: counters to 0 and every array cleared. */
    void reset() noexcept;

    /** Zeroes pieces, pending and active spectra, output, ring and work
        arrays; the output is silent until new spectra are loaded and
        committed. */
    void clear() noexcept;

    /** Zeroes what the input left behind (ring, output and work arrays) and
        keeps the response: the convolution goes on as after silence. */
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
        already in the ring still finish with the old pieces, so the output
        moves to the new response over the next P blocks, without a gap. */
    void commitPartitions() noexcept;

    /** One sample in place through the left channel. */
    void tickMono (float* sample) noexcept;

    /** One sample of each channel in place; the left channel is the state
        tickMono uses, and the right advances only here. */
    void tickStereo (float* left, float* right) noexcept;

    void processMono (float* samples, int numSamples) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;

    /** out = a * b bin by bin in the packed layout; out may alias a or b. */
    void multiplySpectra (const float* a, const float* b, float* out) const noexcept;

    int getNumPartitions() const noexcept { return numPartitions; }
    int getFftSize() const noexcept { return fftSize; }
    int getLatency() const noexcept { return hopSize; }

    /** Response samples covered: P N/2. */
    int getResponseLength() const noexcept { return numPartitions * partitionSize; }

private:
    struct Channel
    {
        std::vector<float> pieces, pending, active; // P x N each
        std::vector<float> ring;                    // R x N
        std::vector<float> output, input, spectrum, sum;
    };

    void allocate (Channel& channel);
    void clear (Channel& channel) noexcept;
    static void clearHistory (Channel& channel) noexcept;
    void load (Channel& channel, const float* ir, int irLength, int start);
    void processBlock (Channel& channel, RealFft& fft, int t) noexcept;
    void processRuns (float* l, float* r, int numSamples) noexcept;

    int numPartitions;
    int fftSize;
    int ringSize;
    int hopSize;
    int partitionSize;
    int outputWrap;
    int ringMask;
    int hopLast;

    Channel left, right;
    RealFft fftLeft, fftRight, fftLoad;

    int blockIndex = 0;
    int outputPos = 0;
    int inputCount = 0;
};
