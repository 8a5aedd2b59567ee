/*
 * Checks RealFft's packed spectrum layout and its complex bin form, then checks
 * PartitionedConvolver and ZeroLatencyConvolver against known results: the test's own direct
 * double-precision sum, a pure delay, and one convolver against another. Each convolver test loads
 * pieces with loadPartitionsLeft/Right and makes them live with commitPartitions before ticking
 * sample by sample. AllocationGuard counts heap allocations made while it is alive, so it is
 * opened around ticking loops and commits that must not allocate. Inputs come from a seeded
 * generator, so two convolvers fed the same call see the same samples.
 */
#include "cabinet/PartitionedConvolver.h"
#include "cabinet/RealFft.h"
#include "cabinet/ZeroLatencyConvolver.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
// A fixed seed makes the result reproducible: the same n and seed always give the same samples in
// [-1, 1).
std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = uniform (rng);
    return v;
}

// y[n] = sum_m ir[start + m] x[n - latency - m] over the convolver's reach.
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& ir, int start, int length,
                                       int latency)
{
    // Sums in double so the reference's own rounding stays far below the 2e-5 tolerance the tests
    // allow.
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (int m = 0; m < length; ++m)
        {
            // k is the input index this term reads; a negative k falls before the stream and
            // counts as silence, e.g. latency 64, n 70, m 10 gives k -4, which is skipped.
            const long long k = static_cast<long long> (n) - latency - m;
            if (k >= 0)
                y[n] += static_cast<double> (ir[static_cast<size_t> (start + m)]) * x[static_cast<size_t> (k)];
        }
    return y;
}
} // namespace

// In the packed layout bins 0..n/2 hold real parts and n/2 + k holds the imaginary part of bin k.
TEST (RealFft, PackedLayoutSignAndUnscaledInverse)
{
    constexpr int n = 64;
    RealFft fft (n);
    std::vector<float> x (n), spectrum (n), back (n);
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = std::cos (2.0f * std::numbers::pi_v<float> * 3.0f * i / n) +
                                     0.5f * std::sin (2.0f * std::numbers::pi_v<float> * 5.0f * i / n) + 0.25f;
    fft.forward (x.data(), spectrum.data());

    for (int k = 0; k < n; ++k)
    {
        float expected = 0.0f;
        // With n 64: the 0.25 offset gives 16 at DC, the unit cosine gives n/2 = 32 in the real
        // part of bin 3, and the 0.5 sine gives -16 at index 37, the imaginary slot of bin 5.
        if (k == 0)
            expected = 0.25f * n; // DC
        else if (k == 3)
            expected = 0.5f * n; // cosine: real part of bin 3
        else if (k == n / 2 + 5)
            expected = -0.25f * n; // sine under e^-j: negative imaginary part of bin 5
        EXPECT_NEAR (spectrum[static_cast<size_t> (k)], expected, 1e-4f) << k;
    }

    // The inverse does not divide by n, so a round trip returns n times the input.
    fft.inverse (spectrum.data(), back.data());
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (back[static_cast<size_t> (i)], n * x[static_cast<size_t> (i)], 1e-4f) << i;
}

// The convolvers run the complex form; it must be the packed form's
// transforms exactly, or the output would depend on which form ran.
TEST (RealFft, ComplexFormIsThePackedFormBitForBit)
{
    for (const int n : { 16, 128, 2048 })
    {
        RealFft fft (n);
        const auto x = noise (static_cast<size_t> (n), 40);
        std::vector<float> packed (static_cast<size_t> (n)), back (static_cast<size_t> (n));
        fft.forward (x.data(), packed.data());

        auto in = RealFft::allocateSamples (n);
        std::copy (x.begin(), x.end(), in.get());
        // forwardToBins reads the sample buffer and leaves interleaved real and imaginary pairs in
        // getBins().
        fft.forwardToBins (in.get());
        const int half = n / 2;
        const float* bins = fft.getBins();
        // Real parts sit at even positions for every bin from DC to Nyquist and must equal the
        // packed form's first half + 1 values exactly.
        for (int k = 0; k <= half; ++k)
            ASSERT_EQ (bins[2 * k], packed[static_cast<size_t> (k)]) << n << " " << k;
        // The DC and Nyquist imaginary parts have no slot in the packed form, so only bins 1 to
        // half - 1 are compared.
        for (int k = 1; k < half; ++k)
            ASSERT_EQ (bins[2 * k + 1], packed[static_cast<size_t> (half + k)]) << n << " " << k;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (in[static_cast<size_t> (i)], x[static_cast<size_t> (i)]) << "input changed";
        // n + 2 floats: one interleaved pair for each of the half + 1 bins.
        const std::vector<float> spectrum (bins, bins + 2 * half + 2);

        fft.inverse (packed.data(), back.data());
        float* b = fft.getBins();
        std::copy (spectrum.begin(), spectrum.end(), b);
        // Zeroing both imaginary parts the packed form cannot hold gives the complex inverse the
        // same spectrum the packed inverse got.
        b[1] = 0.0f;
        b[2 * half + 1] = 0.0f;
        auto out = RealFft::allocateSamples (n);
        fft.inverseFromBins (out.get());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (out[static_cast<size_t> (i)], back[static_cast<size_t> (i)]) << n << " " << i;
    }
}

TEST (PartitionedConvolver, FftSizeIsAPowerOfTwoAndPiecesStayWithinTheLimit)
{
    struct Case
    {
        int partitions, fftSize;
        bool valid;
    };
    // From these cases: 1 to 64 partitions are accepted, and FFT sizes must be powers of two of at
    // least 16.
    const Case cases[] = {
        { 7, 128, true },  { 7, 2048, true }, { 1, 16, true }, { 64, 16, true },
        { 0, 128, false }, { 65, 128, false }, // no piece; more than maxPartitions
        { 7, 96, false },  { 7, 8, false },    // not a power of two; too small
    };
    for (const auto& c : cases)
        EXPECT_EQ (PartitionedConvolver::sizesAreValid (c.partitions, c.fftSize), c.valid)
            << c.partitions << " " << c.fftSize;
}

TEST (PartitionedConvolver, MatchesDirectConvolutionInMonoAndStereo)
{
    constexpr int fftSize = 128, partitions = 7, start = 64;
    // Each piece covers a hop of fftSize / 2 = 64 samples, so 7 pieces reach 448 samples.
    const int length = partitions * fftSize / 2;
    // The response runs 16 samples past start + length, so any sample the convolver should ignore
    // would show up in the error.
    const auto irLeft = noise (static_cast<size_t> (start + length + 16), 1);
    const auto irRight = noise (irLeft.size(), 2);
    const auto input = noise (3000, 3);
    const auto rightInput = noise (input.size(), 4);

    // The samples past the reach (start + 448 on) must not leak in.
    const auto expectedLeft = directConvolution (input, irLeft, start, length, fftSize / 2);
    // The convolver's latency is half its FFT size, 64 here.
    const auto expectedRight = directConvolution (rightInput, irRight, start, length, fftSize / 2);

    PartitionedConvolver mono (partitions, fftSize), stereo (partitions, fftSize);
    mono.loadPartitionsLeft (irLeft.data(), start);
    mono.commitPartitions();
    stereo.loadPartitionsLeft (irLeft.data(), start);
    stereo.loadPartitionsRight (irRight.data(), start);
    stereo.commitPartitions();

    double worst = 0.0;
    // Open across the whole loop: no tick in either mode may allocate.
    AllocationGuard guard;
    for (size_t n = 0; n < input.size(); ++n)
    {
        // The mono convolver gets the left input and is held to the left reference, so its path
        // must give the stereo left result.
        float m = input[n], l = input[n], r = rightInput[n];
        mono.tickMono (&m);
        stereo.tickStereo (&l, &r);
        worst = std::max (
            { worst, std::abs (m - expectedLeft[n]), std::abs (l - expectedLeft[n]), std::abs (r - expectedRight[n]) });
    }
    EXPECT_EQ (guard.count(), 0u);
    EXPECT_LT (worst, 2e-5);
}

TEST (PartitionedConvolver, UnitResponseDelaysByHalfTheFftSize)
{
    for (const int fftSize : { 128, 2048 })
    {
        const int latency = fftSize / 2, start = latency;
        // Long enough for all 7 pieces of one hop each; only the first sample of the first piece
        // is nonzero.
        std::vector<float> ir (static_cast<size_t> (start + 7 * latency), 0.0f);
        ir[static_cast<size_t> (start)] = 1.0f;
        const auto input = noise (static_cast<size_t> (3 * fftSize), 5);

        PartitionedConvolver convolver (7, fftSize);
        convolver.loadPartitionsLeft (ir.data(), start);
        convolver.loadPartitionsRight (ir.data(), start);
        convolver.commitPartitions();
        for (size_t n = 0; n < input.size(); ++n)
        {
            // The right channel gets the negated input and must give the negated delay, so the
            // channels cannot be swapped or mixed.
            float l = input[n], r = -input[n];
            convolver.tickStereo (&l, &r);
            const float expected = n < static_cast<size_t> (latency) ? 0.0f : input[n - static_cast<size_t> (latency)];
            ASSERT_NEAR (l, expected, 1e-5f) << fftSize << " " << n;
            ASSERT_NEAR (r, -expected, 1e-5f) << fftSize << " " << n;
        }

        // After a reset the response is gone as well as the signal.
        convolver.reset();
        float x = 1.0f;
        // x goes back to 1 after every tick, so the input never stops; an exact zero output shows
        // nothing is left to convolve with.
        for (int n = 0; n < 4 * fftSize; ++n, x = 1.0f)
        {
            convolver.tickMono (&x);
            ASSERT_EQ (x, 0.0f);
        }
    }
}

TEST (PartitionedConvolver, LoadWaitsForCommitAndCommitLandsAfterExactlyPBlocks)
{
    constexpr int fftSize = 128, hop = 64, partitions = 7, start = 64;
    const auto oldIr = noise (static_cast<size_t> (start + partitions * hop), 6);
    const auto newIr = noise (oldIr.size(), 7);
    const auto input = noise (static_cast<size_t> (40 * hop), 8);

    // oldOnly and newOnly each keep one response for the whole run and serve as references for the
    // switching convolver.
    PartitionedConvolver switching (partitions, fftSize), oldOnly (partitions, fftSize),
        newOnly (partitions, fftSize);
    switching.loadPartitionsLeft (oldIr.data(), start);
    switching.commitPartitions();
    oldOnly.loadPartitionsLeft (oldIr.data(), start);
    oldOnly.commitPartitions();
    newOnly.loadPartitionsLeft (newIr.data(), start);
    newOnly.commitPartitions();

    // Blocks are one hop, 64 samples; the load comes ten blocks before the commit.
    constexpr int loadBlock = 10, commitBlock = 20;
    for (int block = 0; block < 40; ++block)
    {
        if (block == loadBlock)
            switching.loadPartitionsLeft (newIr.data(), start);
        if (block == commitBlock)
        {
            // The commit itself must not allocate, since it runs between ticks.
            AllocationGuard guard;
            switching.commitPartitions();
            EXPECT_EQ (guard.count(), 0u);
        }

        bool sameAsOld = true, sameAsNew = true;
        for (int i = 0; i < hop; ++i)
        {
            const auto x = input[static_cast<size_t> (block * hop + i)];
            float s = x, o = x, n = x;
            switching.tickMono (&s);
            oldOnly.tickMono (&o);
            newOnly.tickMono (&n);
            // Before the commit the switching convolver did the same work as oldOnly, so
            // bit-equality is required; the comparison with newOnly uses a 1e-5 tolerance.
            sameAsOld = sameAsOld && s == o;
            sameAsNew = sameAsNew && std::abs (s - n) < 1e-5f;
        }
        // Blocks 20 to 26, seven in all, still contain input taken in under the old response; from
        // block 27 on the output must match newOnly.
        if (block < commitBlock)
            EXPECT_TRUE (sameAsOld) << block;
        else if (block < commitBlock + partitions)
            EXPECT_FALSE (sameAsNew) << block; // old partial spectra still in the ring
        else
            EXPECT_TRUE (sameAsNew) << block;
    }
}

// Each block is multiplied with the pieces in use when it came in, for all
// P blocks it stays in reach. A commit before every block keeps P different
// responses in use at once; two commits between the same blocks leave only
// the second in use.
TEST (PartitionedConvolver, EveryBlockKeepsTheResponseItCameInWith)
{
    // Nine responses, from seeds 20 to 28, one of which is committed before every block.
    constexpr int fftSize = 128, hop = 64, partitions = 7, start = 64, numBlocks = 40;
    std::vector<std::vector<float>> responses;
    for (unsigned seed = 20; seed < 29; ++seed)
        responses.push_back (noise (static_cast<size_t> (start + partitions * hop), seed));
    const auto throwaway = noise (responses[0].size(), 30);
    const auto input = noise (static_cast<size_t> (numBlocks * hop), 31);

    // The response committed at boundary b (before sample b hop) is the one
    // block b - 1 is taken in with.
    const auto responseAt = [&] (int boundary) { return (boundary * 5) % static_cast<int> (responses.size()); };
    std::vector<double> expected (input.size(), 0.0);
    for (size_t n = 0; n < input.size(); ++n)
        for (int m = 0; m < partitions * hop; ++m)
        {
            // The hop is the latency; k shrinks as m grows, so once it is negative every later m
            // is too.
            const long long k = static_cast<long long> (n) - hop - m;
            if (k < 0)
                break;
            // Input sample k lies in block k / hop and uses the response of the following
            // boundary, e.g. k 100 is in block 1 and uses responseAt (2), response 1.
            const auto& ir = responses[static_cast<size_t> (responseAt (static_cast<int> (k) / hop + 1))];
            expected[n] += static_cast<double> (ir[static_cast<size_t> (start + m)]) * input[static_cast<size_t> (k)];
        }

    // No commit before the loop: the first commit comes at block 0.
    PartitionedConvolver convolver (partitions, fftSize);
    double worst = 0.0;
    for (int block = 0; block < numBlocks; ++block)
    {
        // Every third block gets a throwaway commit just before the real one; the reference never
        // uses it, so only the second of two commits at the same boundary may count.
        if (block % 3 == 0)
        {
            convolver.loadPartitionsLeft (throwaway.data(), start);
            convolver.commitPartitions();
        }
        convolver.loadPartitionsLeft (responses[static_cast<size_t> (responseAt (block))].data(), start);
        AllocationGuard guard;
        convolver.commitPartitions();
        EXPECT_EQ (guard.count(), 0u);
        for (int i = 0; i < hop; ++i)
        {
            const auto n = static_cast<size_t> (block * hop + i);
            float x = input[n];
            convolver.tickMono (&x);
            worst = std::max (worst, std::abs (x - expected[n]));
        }
    }
    EXPECT_LT (worst, 2e-5);
}

TEST (PartitionedConvolver, MonoTicksContinueTheLeftChannelOfStereoTicks)
{
    constexpr int fftSize = 128, start = 64;
    const auto ir = noise (static_cast<size_t> (start + 7 * 64), 9);
    const auto input = noise (2000, 10);

    PartitionedConvolver reference (7, fftSize), mixed (7, fftSize);
    for (auto* c : { &reference, &mixed })
    {
        c->loadPartitionsLeft (ir.data(), start);
        c->loadPartitionsRight (ir.data(), start);
        c->commitPartitions();
    }
    for (size_t n = 0; n < input.size(); ++n)
    {
        // The right input is a constant and is never checked; only the left output matters here.
        float expected = input[n], l = input[n], r = 0.5f;
        reference.tickMono (&expected);
        // Switching every 37 samples, which is not a multiple of the 64-sample hop, puts changes
        // of mode inside blocks.
        if ((n / 37) % 2 == 0)
            mixed.tickMono (&l);
        else
            mixed.tickStereo (&l, &r);
        // Exact equality: mono and stereo ticks must continue the same left-channel history.
        ASSERT_EQ (l, expected) << n;
    }
}

// A response near the largest float overflows the sums to infinity: the
// histories are cleared at once, so once a sane response is in use the
// output is right again instead of non-finite for good.
TEST (ZeroLatencyConvolver, AnOverflowingResponseDoesNotOutliveItsReplacement)
{
    ZeroLatencyConvolver convolver;
    // Every sample of the full-length response is near the float maximum, so the products and sums
    // overflow.
    std::vector<float> huge (ZeroLatencyConvolver::maxResponseLength, 3.0e38f);
    convolver.load (huge.data(), huge.data(), true);
    convolver.commit();
    auto x = noise (4096, 3);
    auto y = x;
    for (size_t start = 0; start < y.size(); start += 256)
        convolver.processMono (y.data() + start, 256, true, 0.2f);
    for (float v : y)
        ASSERT_TRUE (std::isfinite (v));

    // A unit response; the partitioned parts move to it over seven of their
    // blocks, the largest being 512 samples.
    std::vector<float> unit (ZeroLatencyConvolver::maxResponseLength, 0.0f);
    unit[0] = 1.0f;
    convolver.load (unit.data(), unit.data(), true);
    convolver.commit();
    // The first 8 × 512 samples are skipped, one 512-sample block more than the seven the change
    // needs.
    x = noise (8 * 512 + 4096, 4);
    y = x;
    for (size_t start = 0; start < y.size(); start += 256)
        convolver.processMono (y.data() + start, 256, true, 0.2f);
    for (size_t i = 8 * 512; i < y.size(); ++i)
        ASSERT_NEAR (y[i], 0.2f * x[i], 1.0e-6f) << i;
}
