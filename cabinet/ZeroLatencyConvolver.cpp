#include "cabinet/ZeroLatencyConvolver.h"

#include "dsp/SampleGuard.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr int numPartitions = 7;
constexpr int ringSize = 32;

/** The head's share: taps 0 .. length-1 over a history whose newest sample
    is newest[0] and older ones newest[-1], newest[-2], ... Four partial sums
    keep the adds independent. */
inline float headFilter (const float* head, const float* newest, int length) noexcept
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    for (int k = 0; k < length; k += 4)
    {
        s0 += head[k] * newest[-k];
        s1 += head[k + 1] * newest[-k - 1];
        s2 += head[k + 2] * newest[-k - 2];
        s3 += head[k + 3] * newest[-k - 3];
    }
    return (s0 + s1) + (s2 + s3);
}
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

void ZeroLatencyConvolver::processMono (float* samples, int numSamples, bool lowRate, float gain) noexcept
{
    SampleGuard::guardSamples (samples, numSamples);
    const int length = headLength (lowRate);
    const auto mask = static_cast<std::uint32_t> (length - 1);
    auto& a = small (lowRate);
    auto& b = large (lowRate);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const auto pos = static_cast<int> (historyPos & mask);
        historyLeft[pos] = x;
        historyLeft[pos + length] = x;
        float ya = x;
        a.tickMono (&ya);
        float yb = x;
        b.tickMono (&yb);
        const float f = headFilter (headLeft, historyLeft + pos + length, length);
        samples[i] = (yb + ya + f) * gain;
        ++historyPos;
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
    for (int i = 0; i < numSamples; ++i)
    {
        const float xl = left[i];
        const float xr = right[i];
        const auto pos = static_cast<int> (historyPos & mask);
        historyLeft[pos] = xl;
        historyLeft[pos + length] = xl;
        historyRight[pos] = xr;
        historyRight[pos + length] = xr;
        float yal = xl, yar = xr;
        a.tickStereo (&yal, &yar);
        float ybl = xl, ybr = xr;
        b.tickStereo (&ybl, &ybr);
        const float fl = headFilter (headLeft, historyLeft + pos + length, length);
        const float fr = headFilter (headRight, historyRight + pos + length, length);
        left[i] = (ybl + yal + fl) * gain;
        right[i] = (ybr + yar + fr) * gain;
        ++historyPos;
    }
    recoverIfFaulty (left, right, numSamples);
}
