#include "cabinet/ZeroLatencyConvolver.h"

#include "dsp/SampleGuard.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr int numPartitions = 7;
constexpr int ringSize = 32;
} // namespace

ZeroLatencyConvolver::ZeroLatencyConvolver()
    : convolver128 (std::make_unique<PartitionedConvolver> (numPartitions, 128, ringSize)),
      convolver1024 (std::make_unique<PartitionedConvolver> (numPartitions, 1024, ringSize)),
      convolver256 (std::make_unique<PartitionedConvolver> (numPartitions, 256, ringSize)),
      convolver2048 (std::make_unique<PartitionedConvolver> (numPartitions, 2048, ringSize))
{
}

void ZeroLatencyConvolver::reset() noexcept
{
    historyPos = 0;
    std::fill (std::begin (historyLeft), std::end (historyLeft), 0.0f);
    std::fill (std::begin (historyRight), std::end (historyRight), 0.0f);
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
    std::copy (std::begin (pendingHeadLeft), std::end (pendingHeadLeft), headLeft);
    std::copy (std::begin (pendingHeadRight), std::end (pendingHeadRight), headRight);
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

/** head (newest[j - k]) over k for j = 0 .. count-1, each sample's sum taken
    as four partial sums over every fourth tap, added pairwise at the end.
    linear[j + length - 1] is sample j of the chunk, earlier entries the
    history before it. */
inline void headBlock (const float* __restrict head, const float* __restrict linear, int length, int count,
                       float* __restrict out) noexcept
{
    float s0[maxChunk], s1[maxChunk], s2[maxChunk], s3[maxChunk];
    for (int j = 0; j < count; ++j)
        s0[j] = s1[j] = s2[j] = s3[j] = 0.0f;
    const float* newest = linear + length - 1;
    for (int k = 0; k < length; k += 4)
    {
        const float h0 = head[k], h1 = head[k + 1], h2 = head[k + 2], h3 = head[k + 3];
        const float* x0 = newest - k;
        for (int j = 0; j < count; ++j)
        {
            s0[j] += h0 * x0[j];
            s1[j] += h1 * x0[j - 1];
            s2[j] += h2 * x0[j - 2];
            s3[j] += h3 * x0[j - 3];
        }
    }
    for (int j = 0; j < count; ++j)
        out[j] = (s0[j] + s1[j]) + (s2[j] + s3[j]);
}

/** One channel's head over a chunk of count input samples x starting at
    ring position pos (the chunk never passes the ring's end); the chunk then
    goes into the doubled history. */
inline void headChunk (const float* head, float* history, int pos, int length, const float* x, int count,
                       float* out) noexcept
{
    float linear[ZeroLatencyConvolver::maxHeadLength + maxChunk];
    std::copy (history + pos + 1, history + pos + length, linear);
    std::copy (x, x + count, linear + length - 1);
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
    const int length = headLength (lowRate);
    const auto mask = static_cast<std::uint32_t> (length - 1);
    auto& a = small (lowRate);
    auto& b = large (lowRate);
    float ya[maxChunk], yb[maxChunk], f[maxChunk];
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
    const int length = headLength (lowRate);
    const auto mask = static_cast<std::uint32_t> (length - 1);
    auto& a = small (lowRate);
    auto& b = large (lowRate);
    float yal[maxChunk], yar[maxChunk], ybl[maxChunk], ybr[maxChunk], fl[maxChunk], fr[maxChunk];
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
