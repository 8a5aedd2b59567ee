#include "cabinet/ZeroLatencyConvolver.h"

#include "dsp/DspMath.h"
#include "dsp/SampleGuard.h"

#include <algorithm>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
#endif

namespace
{
constexpr int numPartitions = 7;
} // namespace

ZeroLatencyConvolver::ZeroLatencyConvolver()
    : convolver128 (std::make_unique<PartitionedConvolver> (numPartitions, 128)),
      convolver1024 (std::make_unique<PartitionedConvolver> (numPartitions, 1024)),
      convolver256 (std::make_unique<PartitionedConvolver> (numPartitions, 256)),
      convolver2048 (std::make_unique<PartitionedConvolver> (numPartitions, 2048))
{
}

void ZeroLatencyConvolver::reset() noexcept
{
    historyPos = 0;
    std::fill (std::begin (historyLeft), std::end (historyLeft), 0.0f);
    std::fill (std::begin (historyRight), std::end (historyRight), 0.0f);
}

void ZeroLatencyConvolver::clearHistories() noexcept
{
    reset();
    for (auto* c : { convolver128.get(), convolver1024.get(), convolver256.get(), convolver2048.get() })
        c->clearHistory();
}

void ZeroLatencyConvolver::clear() noexcept
{
    reset();
    clearPending();
    std::fill (std::begin (headLeft), std::end (headLeft), 0.0f);
    std::fill (std::begin (headRight), std::end (headRight), 0.0f);
    for (auto* c : { convolver128.get(), convolver1024.get(), convolver256.get(), convolver2048.get() })
        c->reset();
}

void ZeroLatencyConvolver::load (const float* left, const float* right, bool lowRate)
{
    std::copy (left, left + maxHeadLength, pendingHeadLeft);
    std::copy (right, right + maxHeadLength, pendingHeadRight);
    for (auto* c : { &small (lowRate), &large (lowRate) })
    {
        // Each convolver's part starts at its latency.
        c->loadPartitionsLeft (left, maxResponseLength, c->getLatency());
        c->loadPartitionsRight (right, maxResponseLength, c->getLatency());
    }
    pendingLowRate = lowRate;
}

void ZeroLatencyConvolver::clearPending() noexcept
{
    std::fill (std::begin (pendingHeadLeft), std::end (pendingHeadLeft), 0.0f);
    std::fill (std::begin (pendingHeadRight), std::end (pendingHeadRight), 0.0f);
}

void ZeroLatencyConvolver::commit() noexcept
{
    for (int k = 0; k < maxHeadLength; ++k)
        for (int lane = 0; lane < 4; ++lane)
        {
            headLeft[4 * k + lane] = pendingHeadLeft[k];
            headRight[4 * k + lane] = pendingHeadRight[k];
        }
    small (pendingLowRate).commitPartitions();
    large (pendingLowRate).commitPartitions();
}

void ZeroLatencyConvolver::recoverIfFaulty (float* left, float* right, int numSamples) noexcept
{
    if (SampleGuard::isFinite (left, numSamples) && (right == nullptr || SampleGuard::isFinite (right, numSamples)))
        return;
    std::fill (std::begin (historyLeft), std::end (historyLeft), 0.0f);
    std::fill (std::begin (historyRight), std::end (historyRight), 0.0f);
    for (auto* c : { convolver128.get(), convolver1024.get(), convolver256.get(), convolver2048.get() })
        c->clearHistory();
    std::fill (left, left + numSamples, 0.0f);
    if (right != nullptr)
        std::fill (right, right + numSamples, 0.0f);
}

/* The block forms below give the same result as a sample loop that writes
   x into the history, ticks both convolvers and adds yb + ya + head(x), then
   scales: the convolvers take runs of samples (the same steps), and the head
   sums run across samples in vector registers, each sample's four partial
   sums still taking the taps in the same order. A chunk never passes the
   end of the history ring, so every history value is read from the same
   place as sample by sample. */

namespace
{
constexpr int maxChunk = 128;

/** Samples the head computes past a chunk's end: it runs eight at a time. */
constexpr int chunkPad = 8;

/** head (newest[j - k]) over k for j = 0 .. count-1, each sample's sum taken
    as four partial sums over every fourth tap, added pairwise at the end.
    linear[j + length - 1] is sample j of the chunk, earlier entries the
    history before it, and the chunkPad entries after the chunk are 0 (the
    sums there are computed and not used). head holds every tap four times
    in a row.

    The vector form keeps the four partial sums of eight samples in
    registers over all taps; the plain form takes one sample at a time.
    Both add every product in the same order. */
ZORBEX_INLINE void headBlock (const float* __restrict head, const float* __restrict linear, int length, int count,
                              float* __restrict out) noexcept
{
    const float* newest = linear + length - 1;
#if defined(__SSE2__) || defined(_M_X64)
    for (int j = 0; j < count; j += 8)
    {
        // Samples j + 4 .. j + 7 meet the taps of each group at the inputs
        // samples j .. j + 3 met the group before: loaded once, used twice.
        __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        __m128 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        const float* first = newest + j;
        __m128 p0 = _mm_loadu_ps (first + 4), p1 = _mm_loadu_ps (first + 3);
        __m128 p2 = _mm_loadu_ps (first + 2), p3 = _mm_loadu_ps (first + 1);
        for (int k = 0; k < length; k += 4)
        {
            const float* x = newest + j - k;
            const __m128 h0 = _mm_load_ps (head + 4 * k), h1 = _mm_load_ps (head + 4 * k + 4);
            const __m128 h2 = _mm_load_ps (head + 4 * k + 8), h3 = _mm_load_ps (head + 4 * k + 12);
            const __m128 n0 = _mm_loadu_ps (x), n1 = _mm_loadu_ps (x - 1);
            const __m128 n2 = _mm_loadu_ps (x - 2), n3 = _mm_loadu_ps (x - 3);
            b0 = _mm_add_ps (b0, _mm_mul_ps (h0, p0));
            b1 = _mm_add_ps (b1, _mm_mul_ps (h1, p1));
            b2 = _mm_add_ps (b2, _mm_mul_ps (h2, p2));
            b3 = _mm_add_ps (b3, _mm_mul_ps (h3, p3));
            a0 = _mm_add_ps (a0, _mm_mul_ps (h0, n0));
            a1 = _mm_add_ps (a1, _mm_mul_ps (h1, n1));
            a2 = _mm_add_ps (a2, _mm_mul_ps (h2, n2));
            a3 = _mm_add_ps (a3, _mm_mul_ps (h3, n3));
            p0 = n0;
            p1 = n1;
            p2 = n2;
            p3 = n3;
        }
        _mm_storeu_ps (out + j, _mm_add_ps (_mm_add_ps (a0, a1), _mm_add_ps (a2, a3)));
        _mm_storeu_ps (out + j + 4, _mm_add_ps (_mm_add_ps (b0, b1), _mm_add_ps (b2, b3)));
    }
#else
    for (int j = 0; j < count; ++j)
    {
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (int k = 0; k < length; k += 4)
        {
            const float* x = newest + j - k;
            s0 += head[4 * k] * x[0];
            s1 += head[4 * k + 4] * x[-1];
            s2 += head[4 * k + 8] * x[-2];
            s3 += head[4 * k + 12] * x[-3];
        }
        out[j] = (s0 + s1) + (s2 + s3);
    }
#endif
}

/** One channel's head over a chunk of count input samples x starting at
    ring position pos (the chunk never passes the ring's end); the chunk then
    goes into the doubled history. */
ZORBEX_INLINE void headChunk (const float* head, float* history, int pos, int length, const float* x, int count,
                              float* out) noexcept
{
    alignas (16) float linear[ZeroLatencyConvolver::maxHeadLength + maxChunk + chunkPad];
    std::copy (history + pos + 1, history + pos + length, linear);
    std::copy (x, x + count, linear + length - 1);
    std::fill (linear + length - 1 + count, linear + length - 1 + count + chunkPad, 0.0f);
    headBlock (head, linear, length, count, out);
    for (int j = 0; j < count; ++j)
    {
        history[pos + j] = x[j];
        history[pos + j + length] = x[j];
    }
}
} // namespace

void ZeroLatencyConvolver::processMono (float* samples, int numSamples, bool lowRate, float gain) noexcept
{
    SampleGuard::guardSamples (samples, numSamples);
    ranMono = true;
    const int length = headLength (lowRate);
    const auto mask = static_cast<std::uint32_t> (length - 1);
    auto& a = small (lowRate);
    auto& b = large (lowRate);
    float ya[maxChunk], yb[maxChunk], f[maxChunk + chunkPad];
    int start = 0;
    while (start < numSamples)
    {
        const auto pos = static_cast<int> (historyPos & mask);
        const int count = std::min (numSamples - start, length - pos);
        const float* x = samples + start;
        headChunk (headLeft, historyLeft, pos, length, x, count, f);

        std::copy (x, x + count, ya);
        std::copy (x, x + count, yb);
        a.processMono (ya, count);
        b.processMono (yb, count);
        for (int j = 0; j < count; ++j)
            samples[start + j] = (yb[j] + ya[j] + f[j]) * gain;
        historyPos += static_cast<std::uint32_t> (count);
        start += count;
    }
    recoverIfFaulty (samples, nullptr, numSamples);
}

void ZeroLatencyConvolver::processStereo (float* left, float* right, int numSamples, bool lowRate, float gain) noexcept
{
    SampleGuard::guardSamples (left, right, numSamples);
    if (ranMono)
    {
        std::copy (std::begin (historyLeft), std::end (historyLeft), std::begin (historyRight));
        for (auto* c : { convolver128.get(), convolver1024.get(), convolver256.get(), convolver2048.get() })
            c->copyLeftHistoryToRight();
        ranMono = false;
    }
    const int length = headLength (lowRate);
    const auto mask = static_cast<std::uint32_t> (length - 1);
    auto& a = small (lowRate);
    auto& b = large (lowRate);
    float yal[maxChunk], yar[maxChunk], ybl[maxChunk], ybr[maxChunk], fl[maxChunk + chunkPad], fr[maxChunk + chunkPad];
    int start = 0;
    while (start < numSamples)
    {
        const auto pos = static_cast<int> (historyPos & mask);
        const int count = std::min (numSamples - start, length - pos);
        const float* xl = left + start;
        const float* xr = right + start;
        headChunk (headLeft, historyLeft, pos, length, xl, count, fl);
        headChunk (headRight, historyRight, pos, length, xr, count, fr);

        std::copy (xl, xl + count, yal);
        std::copy (xr, xr + count, yar);
        std::copy (xl, xl + count, ybl);
        std::copy (xr, xr + count, ybr);
        a.processStereo (yal, yar, count);
        b.processStereo (ybl, ybr, count);
        for (int j = 0; j < count; ++j)
        {
            left[start + j] = (ybl[j] + yal[j] + fl[j]) * gain;
            right[start + j] = (ybr[j] + yar[j] + fr[j]) * gain;
        }
        historyPos += static_cast<std::uint32_t> (count);
        start += count;
    }
    recoverIfFaulty (left, right, numSamples);
}
