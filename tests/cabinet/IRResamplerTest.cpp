/*
 * Tests IRResampler, which converts an impulse response held as doubles from one sample rate to
 * another. The tests cover output length and step for common rate pairs, and bit-exact agreement
 * with a filter run at the input rate when the step is a whole number. They check that a constant
 * stays constant on upsampling, that rates of zero or below are refused, and that a cap on output
 * length shortens the output without changing any sample it keeps.
 */
#include "cabinet/IRResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Fixed-seed uniform noise in [-1, 1), so every run sees the same input.
std::vector<double> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> v (n);
    for (auto& x : v)
        x = uniform (rng);
    return v;
}
} // namespace

TEST (IRResampler, OutputLengthsAndSteps)
{
    struct Case
    {
        int length, from, to, outputLength;
        double step;
    };
    // The lengths fit length × to / from truncated: 4096 × 48000 / 44100 = 4458.2 gives 4458, and
    // one sample from 48000 to 44100 gives 0.92, so 0. The step is from / to, so 44100 / 48000 =
    // 0.91875.
    const Case cases[] = {
        { 4096, 44100, 48000, 4458, 0.91875 },
        { 4096, 96000, 48000, 2048, 2.0 },
        { 1, 48000, 44100, 0, 48000.0 / 44100.0 },
        { 100, 48000, 48000, 100, 1.0 },
    };
    for (const auto& c : cases)
    {
        const auto input = noise (static_cast<size_t> (c.length), 1);
        IRResampler resampler (input.data(), c.length, c.from, c.to);
        // A zero-length output is not a refusal: the one-sample case still counts as accepted.
        EXPECT_FALSE (resampler.isRefused());
        EXPECT_EQ (resampler.getOutputLength(), c.outputLength) << c.from << " -> " << c.to;
        EXPECT_EQ (resampler.getStep(), c.step);
        // process() gives a non-null pointer even when the output length is 0.
        const double* out = resampler.process();
        ASSERT_NE (out, nullptr);
        for (int i = 0; i < resampler.getOutputLength(); ++i)
            ASSERT_TRUE (std::isfinite (out[i]));
    }
}

TEST (IRResampler, WholeStepsPickFilteredInputSamples)
{
    // 96 -> 48 kHz: x is 0 everywhere, so output i is the filtered input 2i exactly.
    const auto input = noise (512, 2);
    // With a step of exactly 2, output i falls on input sample 2i with no fractional position left
    // to interpolate.
    IRResampler resampler (input.data(), 512, 96000, 48000);
    const double* out = resampler.process();

    // The reference is a filter bank at the input rate with cutoff 1, run sample by sample;
    // ASSERT_EQ asks for equal bits, not near values.
    RateBandFilterBank<double> filter;
    filter.setSampleRate (96000.0f);
    filter.setCutoff (1.0f);
    filter.updateCoefficients();
    auto filtered = input;
    for (auto& x : filtered)
        filter.tickMono (&x);

    ASSERT_EQ (resampler.getOutputLength(), 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (out[i], filtered[static_cast<size_t> (2 * i)]) << i;
}

TEST (IRResampler, UpsampledConstantStaysConstantUntilTheEnd)
{
    // Lagrange reproduces a constant exactly and the output filter passes DC;
    // only the last samples, whose nodes lie past the input, fall away.
    const std::vector<double> ones (4096, 1.0);
    IRResampler resampler (ones.data(), 4096, 44100, 48000);
    const double* out = resampler.process();
    ASSERT_EQ (resampler.getOutputLength(), 4458);
    // The first 500 outputs are not held to the constant here, only the span from 500 to 4399.
    for (int i = 500; i < 4400; ++i)
        ASSERT_NEAR (out[i], 1.0, 1e-9) << i;
    // The last output, 4457, has to be off by more than 1e-3.
    EXPECT_GT (std::abs (out[4457] - 1.0), 1e-3);
}

TEST (IRResampler, RefusesRatesOfZeroOrBelow)
{
    const std::vector<double> input (64, 0.5);
    // A from rate of 0 or below, or a to rate of 0, has to be refused.
    for (const auto& [from, to] : { std::pair{ 0, 48000 }, std::pair{ -44100, 48000 }, std::pair{ 44100, 0 } })
    {
        IRResampler resampler (input.data(), 64, from, to);
        EXPECT_TRUE (resampler.isRefused());
        EXPECT_EQ (resampler.getOutputLength(), 0);
        // Even a refused resampler gives a non-null pointer from process(), with a length of 0.
        EXPECT_NE (resampler.process(), nullptr);
    }
}

TEST (IRResampler, ExtremeRatiosAreCappedWithoutChangingWhatIsKept)
{
    const auto input = noise (64, 3);
    // 1000 Hz to 48000 Hz is 48 outputs for each input sample, so 64 × 48 = 3072; the fifth
    // argument caps the count at 1000.
    IRResampler full (input.data(), 64, 1000, 48000);
    IRResampler capped (input.data(), 64, 1000, 48000, 1000);
    ASSERT_EQ (full.getOutputLength(), 3072);
    ASSERT_EQ (capped.getOutputLength(), 1000);
    const double* a = full.process();
    const double* b = capped.process();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (a[i], b[i]) << i;

    // A file claiming 1 Hz asks for 192000 outputs per input sample.
    IRResampler absurd (input.data(), 64, 1, 192000);
    // Uncapped, this would be 64 × 192000 = 12288000 outputs, so the default cap applies.
    EXPECT_EQ (absurd.getOutputLength(), IRResampler::defaultMaxOutputLength);
    // 64 × 1 / 2000000000 truncates to 0 outputs.
    IRResampler tiny (input.data(), 64, 2000000000, 1);
    EXPECT_EQ (tiny.getOutputLength(), 0);

    // Downsampling a long input to a capped length filters only what it needs.
    const auto longInput = noise (20000, 4);
    // Uncapped, this gives 20000 × 44100 / 96000 = 9187.5, so 9187 outputs; the capped run has to
    // match its first 300 to the bit.
    IRResampler downFull (longInput.data(), 20000, 96000, 44100);
    IRResampler downCapped (longInput.data(), 20000, 96000, 44100, 300);
    const double* c = downFull.process();
    const double* d = downCapped.process();
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (c[i], d[i]) << i;
}
