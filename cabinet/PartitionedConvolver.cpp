#include "cabinet/PartitionedConvolver.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>

namespace
{
template <typename T> void zero (std::vector<T>& v) noexcept
{
    std::fill (v.begin(), v.end(), T{});
}
} // namespace

PartitionedConvolver::PartitionedConvolver (int partitions, int size, int ring)
    : numPartitions (partitions), fftSize (size), ringSize (ring), hopSize (size / 2), partitionSize (size / 2),
      outputWrap (size - 1), ringMask (ring - 1), hopLast (size / 2 - 1), fftLeft (size), fftRight (size),
      fftLoad (size)
{
    // A ring too small for the longest wait overwrites partial spectra
    // before they are summed, and the tail of the response turns to noise.
    jassert (sizesAreValid (partitions, size, ring));
    allocate (left);
    allocate (right);
    clear();
}

void PartitionedConvolver::allocate (Channel& channel)
{
    const auto n = static_cast<size_t> (fftSize);
    const auto pieces = static_cast<size_t> (numPartitions) * n;
    channel.pieces.resize (pieces);
    channel.pending.resize (pieces);
    channel.active.resize (pieces);
    channel.ring.resize (static_cast<size_t> (ringSize) * n);
    channel.output.resize (n);
    channel.input.resize (n);
    channel.spectrum.resize (n);
    channel.sum.resize (n);
}

void PartitionedConvolver::clear (Channel& channel) noexcept
{
    zero (channel.pieces);
    zero (channel.pending);
    zero (channel.active);
    zero (channel.ring);
    zero (channel.output);
    zero (channel.input);
    zero (channel.spectrum);
    zero (channel.sum);
}

void PartitionedConvolver::clearHistory (Channel& channel) noexcept
{
    zero (channel.ring);
    zero (channel.output);
    zero (channel.input);
    zero (channel.spectrum);
    zero (channel.sum);
}

void PartitionedConvolver::clearHistory() noexcept
{
    clearHistory (left);
    clearHistory (right);
}

void PartitionedConvolver::clear() noexcept
{
    clear (left);
    clear (right);
}

void PartitionedConvolver::reset() noexcept
{
    blockIndex = 0;
    outputPos = 0;
    inputCount = 0;
    clear();
}

void PartitionedConvolver::load (Channel& channel, const float* ir, int irLength, int start)
{
    const auto n = static_cast<size_t> (fftSize);
    for (int i = 0; i < numPartitions; ++i)
    {
        float* piece = channel.pieces.data() + static_cast<size_t> (i) * n;
        for (int j = 0; j < partitionSize; ++j)
        {
            const long long index = static_cast<long long> (start) + static_cast<long long> (i) * partitionSize + j;
            piece[j] = (index >= 0 && index < irLength) ? ir[index] : 0.0f;
        }
        std::fill (piece + partitionSize, piece + fftSize, 0.0f);
        fftLoad.forward (piece, channel.pending.data() + static_cast<size_t> (i) * n);
    }
}

void PartitionedConvolver::loadPartitionsLeft (const float* ir, int irLength, int start)
{
    load (left, ir, irLength, start);
}

void PartitionedConvolver::loadPartitionsRight (const float* ir, int irLength, int start)
{
    load (right, ir, irLength, start);
}

void PartitionedConvolver::commitPartitions() noexcept
{
    std::copy (left.pending.begin(), left.pending.end(), left.active.begin());
    std::copy (right.pending.begin(), right.pending.end(), right.active.begin());
}

void PartitionedConvolver::multiplySpectra (const float* a, const float* b, float* out) const noexcept
{
    const int h = partitionSize;
    // DC and Nyquist are real; read both before out (which may alias) is written.
    const float dc = a[0] * b[0];
    const float nyquist = a[h] * b[h];
    for (int k = 1; k < h; ++k)
    {
        const float ar = a[k], ai = a[h + k];
        const float br = b[k], bi = b[h + k];
        out[k] = ar * br - ai * bi;
        out[h + k] = ai * br + ar * bi;
    }
    out[0] = dc;
    out[h] = nyquist;
}

namespace
{
/** multiplySpectra's arithmetic for an output that aliases neither input
    (the ring slots), so the compiler may run it in vector registers. */
inline void multiplyInto (const float* __restrict a, const float* __restrict b, float* __restrict out, int h) noexcept
{
    const float dc = a[0] * b[0];
    const float nyquist = a[h] * b[h];
    for (int k = 1; k < h; ++k)
    {
        const float ar = a[k], ai = a[h + k];
        const float br = b[k], bi = b[h + k];
        out[k] = ar * br - ai * bi;
        out[h + k] = ai * br + ar * bi;
    }
    out[0] = dc;
    out[h] = nyquist;
}
} // namespace

void PartitionedConvolver::processBlock (Channel& channel, RealFft& fft, int t) noexcept
{
    const auto n = static_cast<size_t> (fftSize);
    fft.forward (channel.input.data(), channel.spectrum.data());

    for (int k = 0; k < numPartitions; ++k)
        multiplyInto (channel.spectrum.data(), channel.active.data() + static_cast<size_t> (k) * n,
                      channel.ring.data() + static_cast<size_t> ((t + k * (k + 3) / 2) & ringMask) * n, partitionSize);

    // Slot t + j(j+1)/2 holds block t - j times piece j.
    float* sum = channel.sum.data();
    std::memcpy (sum, channel.ring.data() + static_cast<size_t> (t) * n, sizeof (float) * n);
    for (int j = 1; j < numPartitions; ++j)
    {
        const float* slot = channel.ring.data() + static_cast<size_t> ((t + j * (j + 1) / 2) & ringMask) * n;
        for (size_t i = 0; i < n; ++i)
            sum[i] += slot[i];
    }

    float* block = channel.input.data();
    fft.inverse (sum, block);
    const auto scale = static_cast<float> (1.0 / static_cast<double> (fftSize));
    for (size_t i = 0; i < n; ++i)
        block[i] *= scale;

    // The half read since the previous block is free again; the other half
    // still holds the tail of that block.
    float* out = channel.output.data();
    const int readStart = (outputPos - hopSize) & outputWrap;
    std::fill (out + readStart, out + readStart + hopSize, 0.0f);
    for (int i = 0; i < fftSize; ++i)
        out[(outputPos + i) & outputWrap] += block[i];

    std::fill (block, block + fftSize, 0.0f);
}

// Between two block boundaries a sample only goes in and out, so every form
// moves runs of samples: the ticks are runs of one. A null right channel is
// the mono form, which runs the left channel's state alone.
void PartitionedConvolver::processRuns (float* l, float* r, int numSamples) noexcept
{
    int i = 0;
    while (i < numSamples)
    {
        if (outputPos > outputWrap)
            outputPos = 0;
        if (inputCount > hopLast)
        {
            blockIndex &= ringMask;
            processBlock (left, fftLeft, blockIndex);
            if (r != nullptr)
                processBlock (right, fftRight, blockIndex);
            ++blockIndex;
            inputCount = 0;
        }
        const int run = std::min ({ numSamples - i, hopSize - inputCount, outputWrap + 1 - outputPos });
        const auto bytes = sizeof (float) * static_cast<size_t> (run);
        std::memcpy (left.input.data() + inputCount, l + i, bytes);
        std::memcpy (l + i, left.output.data() + outputPos, bytes);
        if (r != nullptr)
        {
            std::memcpy (right.input.data() + inputCount, r + i, bytes);
            std::memcpy (r + i, right.output.data() + outputPos, bytes);
        }
        inputCount += run;
        outputPos += run;
        i += run;
    }
}

void PartitionedConvolver::tickMono (float* sample) noexcept
{
    processRuns (sample, nullptr, 1);
}

void PartitionedConvolver::tickStereo (float* l, float* r) noexcept
{
    processRuns (l, r, 1);
}

void PartitionedConvolver::processMono (float* samples, int numSamples) noexcept
{
    processRuns (samples, nullptr, numSamples);
}

void PartitionedConvolver::processStereo (float* l, float* r, int numSamples) noexcept
{
    processRuns (l, r, numSamples);
}
