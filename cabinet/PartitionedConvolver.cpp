#include "cabinet/PartitionedConvolver.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define ZORBEX_CONVOLVER_SSE2 1
#endif

namespace
{
template <typename T> void zero (std::vector<T>& v) noexcept
{
    std::fill (v.begin(), v.end(), T{});
}

void zero (RealFft::Samples& v, int n) noexcept
{
    std::fill (v.get(), v.get() + n, 0.0f);
}

/** FFTW's interleaved bins 0 .. h into the split form; the imaginary parts
    of DC and Nyquist are set to exactly 0. */
void splitBins (const float* __restrict bins, float* __restrict re, float* __restrict im, int h) noexcept
{
    int k = 0;
#if ZORBEX_CONVOLVER_SSE2
    for (; k < h; k += 4)
    {
        const __m128 a = _mm_loadu_ps (bins + 2 * k);
        const __m128 b = _mm_loadu_ps (bins + 2 * k + 4);
        _mm_storeu_ps (re + k, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (im + k, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#endif
    for (; k <= h; ++k)
    {
        re[k] = bins[2 * k];
        im[k] = bins[2 * k + 1];
    }
    im[0] = 0.0f;
    im[h] = 0.0f;
}

/** bins = sum over j of x[j] * c[j], bin by bin, in FFTW's interleaved form
    for the inverse transform. Each product is (xr cr - xi ci, xi cr + xr ci)
    and the sum runs from j = 0 up, one rounding per step: in vector
    registers four bins at a time, in the plain loop one bin at a time, the
    same arithmetic either way. DC and Nyquist are real (their imaginary
    parts are 0 in every spectrum, so the products' real parts are exact). */
void multiplyAndSum (const float* const* x, const float* const* c, int count, int h, int imagOffset,
                     float* __restrict bins) noexcept
{
    int k = 0;
#if ZORBEX_CONVOLVER_SSE2
    for (; k < h; k += 4)
    {
        __m128 re, im;
        {
            const __m128 xr = _mm_loadu_ps (x[0] + k), xi = _mm_loadu_ps (x[0] + imagOffset + k);
            const __m128 cr = _mm_loadu_ps (c[0] + k), ci = _mm_loadu_ps (c[0] + imagOffset + k);
            re = _mm_sub_ps (_mm_mul_ps (xr, cr), _mm_mul_ps (xi, ci));
            im = _mm_add_ps (_mm_mul_ps (xi, cr), _mm_mul_ps (xr, ci));
        }
        for (int j = 1; j < count; ++j)
        {
            const __m128 xr = _mm_loadu_ps (x[j] + k), xi = _mm_loadu_ps (x[j] + imagOffset + k);
            const __m128 cr = _mm_loadu_ps (c[j] + k), ci = _mm_loadu_ps (c[j] + imagOffset + k);
            re = _mm_add_ps (re, _mm_sub_ps (_mm_mul_ps (xr, cr), _mm_mul_ps (xi, ci)));
            im = _mm_add_ps (im, _mm_add_ps (_mm_mul_ps (xi, cr), _mm_mul_ps (xr, ci)));
        }
        _mm_storeu_ps (bins + 2 * k, _mm_unpacklo_ps (re, im));
        _mm_storeu_ps (bins + 2 * k + 4, _mm_unpackhi_ps (re, im));
    }
#endif
    for (; k < h; ++k)
    {
        float re = x[0][k] * c[0][k] - x[0][imagOffset + k] * c[0][imagOffset + k];
        float im = x[0][imagOffset + k] * c[0][k] + x[0][k] * c[0][imagOffset + k];
        for (int j = 1; j < count; ++j)
        {
            const float xr = x[j][k], xi = x[j][imagOffset + k];
            const float cr = c[j][k], ci = c[j][imagOffset + k];
            re = re + (xr * cr - xi * ci);
            im = im + (xi * cr + xr * ci);
        }
        bins[2 * k] = re;
        bins[2 * k + 1] = im;
    }
    float nyquist = x[0][h] * c[0][h];
    for (int j = 1; j < count; ++j)
        nyquist = nyquist + x[j][h] * c[j][h];
    bins[1] = 0.0f;
    bins[2 * h] = nyquist;
    bins[2 * h + 1] = 0.0f;
}
} // namespace

PartitionedConvolver::PartitionedConvolver (int partitions, int size)
    : numPartitions (partitions), fftSize (size), hopSize (size / 2), partitionSize (size / 2),
      outputWrap (size - 1), hopLast (size / 2 - 1), imagOffset (size / 2 + 4), spectrumStride (size + 8),
      fftLeft (size), fftRight (size), fftLoad (size)
{
    jassert (sizesAreValid (partitions, size));
    allocate (left);
    allocate (right);
    silentSpectrum.assign (static_cast<size_t> (spectrumStride), 0.0f);
    reset();
}

void PartitionedConvolver::allocate (Channel& channel)
{
    const auto stride = static_cast<size_t> (spectrumStride);
    const auto p = static_cast<size_t> (numPartitions);
    channel.pending.resize (p * stride);
    channel.sets.resize (p * p * stride);
    channel.history.resize (p * stride);
    channel.output.resize (static_cast<size_t> (fftSize));
    channel.input = RealFft::allocateSamples (fftSize);
    channel.block = RealFft::allocateSamples (fftSize);
    channel.loadBlock = RealFft::allocateSamples (fftSize);
}

void PartitionedConvolver::clearHistory (Channel& channel) noexcept
{
    zero (channel.history);
    zero (channel.output);
    zero (channel.input, fftSize);
    zero (channel.block, fftSize);
    std::fill (std::begin (channel.historySet), std::end (channel.historySet), -1);
}

void PartitionedConvolver::clear (Channel& channel) noexcept
{
    clearHistory (channel);
    zero (channel.pending);
    zero (channel.sets);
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
    activeSet = 0;
    historyHead = 0;
    outputPos = 0;
    inputCount = 0;
    clear();
}

void PartitionedConvolver::load (Channel& channel, const float* ir, int irLength, int start)
{
    float* piece = channel.loadBlock.get();
    for (int i = 0; i < numPartitions; ++i)
    {
        for (int j = 0; j < partitionSize; ++j)
        {
            const long long index = static_cast<long long> (start) + static_cast<long long> (i) * partitionSize + j;
            piece[j] = (index >= 0 && index < irLength) ? ir[index] : 0.0f;
        }
        std::fill (piece + partitionSize, piece + fftSize, 0.0f);
        fftLoad.forwardToBins (piece);
        float* re = spectrum (channel.pending, i);
        splitBins (fftLoad.getBins(), re, re + imagOffset, partitionSize);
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
    // The next block is written at historyHead; every other entry is still
    // in reach and keeps its set.
    bool inUse[maxPartitions]{};
    for (int slot = 0; slot < numPartitions; ++slot)
    {
        if (slot == historyHead)
            continue;
        for (const Channel* c : { &left, &right })
            if (c->historySet[slot] >= 0)
                inUse[c->historySet[slot]] = true;
    }
    int free = 0;
    while (inUse[free])
        ++free;
    jassert (free < numPartitions);

    const auto setSize = static_cast<size_t> (numPartitions) * static_cast<size_t> (spectrumStride);
    for (Channel* c : { &left, &right })
        std::copy (c->pending.begin(), c->pending.end(), c->sets.begin() + static_cast<std::ptrdiff_t> (free * setSize));
    activeSet = free;
}

void PartitionedConvolver::processBlock (Channel& channel, RealFft& fft) noexcept
{
    fft.forwardToBins (channel.input.get());
    float* newest = spectrum (channel.history, historyHead);
    splitBins (fft.getBins(), newest, newest + imagOffset, partitionSize);
    channel.historySet[historyHead] = activeSet;

    // Block t - j times piece j of the set in use when that block came in;
    // an entry that holds no block adds exactly 0, as silence did.
    const float* x[maxPartitions];
    const float* c[maxPartitions];
    for (int j = 0; j < numPartitions; ++j)
    {
        int slot = historyHead - j;
        if (slot < 0)
            slot += numPartitions;
        const int set = channel.historySet[slot];
        if (set < 0)
        {
            x[j] = c[j] = silentSpectrum.data();
        }
        else
        {
            x[j] = spectrum (channel.history, slot);
            c[j] = spectrum (channel.sets, set * numPartitions + j);
        }
    }
    multiplyAndSum (x, c, numPartitions, partitionSize, imagOffset, fft.getBins());

    float* block = channel.block.get();
    fft.inverseFromBins (block);

    // Scaled by 1/N and overlap-added: the first half onto the tail of the
    // previous block, the second half into the half read since then.
    const auto scale = static_cast<float> (1.0 / static_cast<double> (fftSize));
    float* __restrict head = channel.output.data() + outputPos;
    float* __restrict tail = channel.output.data() + ((outputPos - hopSize) & outputWrap);
    const float* __restrict first = block;
    const float* __restrict second = block + hopSize;
    for (int i = 0; i < hopSize; ++i)
        head[i] = head[i] + first[i] * scale;
    for (int i = 0; i < hopSize; ++i)
        tail[i] = 0.0f + second[i] * scale;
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
            processBlock (left, fftLeft);
            if (r != nullptr)
                processBlock (right, fftRight);
            else
                right.historySet[historyHead] = -1;
            historyHead = historyHead + 1 < numPartitions ? historyHead + 1 : 0;
            inputCount = 0;
        }
        const int run = std::min ({ numSamples - i, hopSize - inputCount, outputWrap + 1 - outputPos });
        const auto bytes = sizeof (float) * static_cast<size_t> (run);
        std::memcpy (left.input.get() + inputCount, l + i, bytes);
        std::memcpy (l + i, left.output.data() + outputPos, bytes);
        if (r != nullptr)
        {
            std::memcpy (right.input.get() + inputCount, r + i, bytes);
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

void PartitionedConvolver::copyLeftHistoryToRight() noexcept
{
    std::copy (left.history.begin(), left.history.end(), right.history.begin());
    std::copy (left.output.begin(), left.output.end(), right.output.begin());
    std::memcpy (right.input.get(), left.input.get(), sizeof (float) * static_cast<size_t> (fftSize));
    std::copy (std::begin (left.historySet), std::end (left.historySet), std::begin (right.historySet));
}
