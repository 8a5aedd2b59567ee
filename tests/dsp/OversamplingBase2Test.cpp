/*
 * Tests the power-of-two oversampler. The host rate caps the requested exponent, exponent 0 passes
 * samples untouched, and nonzero exponents run an upsampling and a downsampling IIR filter whose
 * DC gain, passband and stopband are measured here. Setup is setBaseSampleRate and
 * setOversamplingExponent, then updateOversampledRate to apply the rate rule, then
 * updateOversampling to load the filters and clear their memories; makeOversampler keeps this
 * order. Further tests check that channels and filters keep separate memories without allocating,
 * that the class mixes into a DspBase chain under one init, and that its steps equal a shifting
 * direct form bit for bit.
 */
#include "dsp/OversamplingBase2.h"
#include "SineLevel.h"
#include "dsp/DspBase.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
OversamplingBase2 makeOversampler (float baseRate, int exponent)
{
    OversamplingBase2 oversampler;
    oversampler.setBaseSampleRate (baseRate);
    oversampler.setOversamplingExponent (exponent);
    oversampler.updateOversampledRate();
    oversampler.updateOversampling();
    return oversampler;
}

/** Level of a sine at `fraction` of the base rate after the upsampling and
    the downsampling filter, both run at the oversampled rate. */
double roundTripGain (int exponent, double fraction)
{
    auto oversampler = makeOversampler (44100.0f, exponent);
    // The oversampling factor is 2^exponent, so exponent 3 gives 8.
    const int factor = 1 << exponent;
    // Whole periods of 0.4 and 0.55 of the base rate: 20 * factor samples each.
    const int measure = 2000 * 20 * factor;
    return sineGain (
        [&] (double x)
        {
            oversampler.upsampleFilterMono (&x);
            oversampler.downsampleFilterMono (&x);
            return x;
        },
        fraction / factor, 1.0, 20000 * factor, measure);
}

double decibels (double gain)
{
    // Converts an amplitude ratio to dB; 0.5 gives about -6.02.
    return 20.0 * std::log10 (gain);
}
} // namespace

TEST (OversamplingBase2, StartsAtTheDefaultRateWithoutFiltering)
{
    OversamplingBase2 oversampler;
    EXPECT_EQ (oversampler.getBaseSampleRate(), 44100.0f);
    EXPECT_EQ (oversampler.getOversampledRate(), 44100.0f);
    EXPECT_EQ (oversampler.getRequestedExponent(), 0);
    EXPECT_EQ (oversampler.getActiveExponent(), 0);
    EXPECT_FALSE (oversampler.isFiltering());
}

TEST (OversamplingBase2, HostRateLimitsTheExponent)
{
    const struct
    {
        float baseRate;
        int requested;
        int expected;
        float oversampledRate;
    } cases[] = {
        { 44100.0f, 3, 3, 352800.0f },  { 48000.0f, 2, 2, 192000.0f },  { 96000.0f, 3, 2, 384000.0f },
        { 68100.0f, 3, 2, 272400.0f },  { 68099.0f, 3, 3, 544792.0f },  { 136200.0f, 3, 1, 272400.0f },
        { 136199.0f, 3, 2, 544796.0f }, { 192000.0f, 2, 1, 384000.0f }, { 272400.0f, 3, 0, 272400.0f },
        { 384000.0f, 1, 0, 384000.0f }, { 44100.0f, 9, 3, 352800.0f },  { 44100.0f, -4, 0, 44100.0f },
    };
    // The cases show the rule. The exponent is clamped to 0..3 and then lowered until the
    // oversampled rate is below 544800 Hz. At 96000 a request for 3 would give 768000, so it gets
    // 2 and 384000; 68099·8 = 544792 passes, while 68100·8 = 544800 does not.
    for (const auto& c : cases)
    {
        auto oversampler = makeOversampler (c.baseRate, c.requested);
        EXPECT_EQ (oversampler.getRequestedExponent(), c.expected) << c.baseRate << " k=" << c.requested;
        EXPECT_EQ (oversampler.getActiveExponent(), c.expected) << c.baseRate << " k=" << c.requested;
        EXPECT_EQ (oversampler.getOversampledRate(), c.oversampledRate) << c.baseRate << " k=" << c.requested;
        EXPECT_EQ (oversampler.isFiltering(), c.expected != 0);
    }

    // The clamp overwrites the request until the owner sends it again.
    auto oversampler = makeOversampler (96000.0f, 3);
    // At 44100 the stored request still reads 2, even though 3 would now fit.
    oversampler.setBaseSampleRate (44100.0f);
    oversampler.updateOversampledRate();
    EXPECT_EQ (oversampler.getRequestedExponent(), 2);
    oversampler.setOversamplingExponent (3);
    oversampler.updateOversampledRate();
    EXPECT_EQ (oversampler.getRequestedExponent(), 3);
}

TEST (OversamplingBase2, ExponentZeroPassesSamplesBitForBit)
{
    auto oversampler = makeOversampler (44100.0f, 0);
    // Signed zero, subnormals, huge values and infinity must all come back with identical bits, so
    // at exponent 0 neither a filter nor a flush touches the samples.
    const double inputs[] = { 0.0, -0.0, 1.0, -0.3, 1e-300, 4.9e-324, 1e300, std::numeric_limits<double>::infinity() };
    for (double x : inputs)
    {
        double mono = x, left = x, right = -x;
        oversampler.upsampleFilterMono (&mono);
        oversampler.downsampleFilterMono (&mono);
        oversampler.upsampleFilterStereo (&left, &right);
        oversampler.downsampleFilterStereo (&left, &right);
        const double negated = -x;
        EXPECT_EQ (std::memcmp (&mono, &x, sizeof x), 0) << x;
        EXPECT_EQ (std::memcmp (&left, &x, sizeof x), 0) << x;
        EXPECT_EQ (std::memcmp (&right, &negated, sizeof x), 0) << x;
    }
}

// The sum of the impulse response is the DC gain: 1 for the 2x and 4x sets;
// the 8x set's poles sit so close to the unit circle that it comes out a few
// parts per million high in double precision.
TEST (OversamplingBase2, ImpulseResponseSumsToUnity)
{
    const struct
    {
        int exponent;
        double dcGain;
        double tolerance;
    } cases[] = { { 1, 1.0, 1e-9 }, { 2, 1.0, 1e-9 }, { 3, 1.0, 1e-5 } };
    for (const auto& c : cases)
    {
        auto oversampler = makeOversampler (44100.0f, c.exponent);
        double sum = 0.0;
        // 40000 samples give the response time to decay, so the running sum settles on the DC
        // gain.
        for (int n = 0; n < 40000; ++n)
        {
            double x = n == 0 ? 1.0 : 0.0;
            oversampler.upsampleFilterMono (&x);
            sum += x;
        }
        EXPECT_NEAR (sum, c.dcGain, c.tolerance) << c.exponent;
    }
}

// Through both filters: flat at 0.4 of the base rate, and so far down at 0.55
// that a single mistyped coefficient shows.
TEST (OversamplingBase2, PassbandAndStopbandOfTheRoundTrip)
{
    const struct
    {
        int exponent;
        double fraction;
        double minDb;
        double maxDb;
    } cases[] = {
        { 1, 0.4, -0.002, 0.002 },    { 2, 0.4, -0.002, 0.002 },    { 3, 0.4, -0.04, 0.01 },
        { 1, 0.55, -1000.0, -180.0 }, { 2, 0.55, -1000.0, -180.0 }, { 3, 0.55, -1000.0, -180.0 },
    };
    for (const auto& c : cases)
    {
        // Each case builds a fresh oversampler, so no filter memory carries over between cases.
        const double db = decibels (roundTripGain (c.exponent, c.fraction));
        EXPECT_GE (db, c.minDb) << "k = " << c.exponent << " at " << c.fraction << " fb";
        EXPECT_LE (db, c.maxDb) << "k = " << c.exponent << " at " << c.fraction << " fb";
    }
}

TEST (OversamplingBase2, ChannelsAndFiltersKeepSeparateMemories)
{
    auto stereo = makeOversampler (48000.0f, 2);
    auto mono = makeOversampler (48000.0f, 2);
    // Counting starts after both oversamplers are built; filtering sample by sample must then
    // allocate nothing.
    AllocationGuard guard;
    for (int n = 0; n < 256; ++n)
    {
        const double x = std::sin (0.2 * n) + (n == 3 ? 1.0 : 0.0);
        double left = x, right = 0.0, single = x;
        stereo.upsampleFilterStereo (&left, &right);
        stereo.downsampleFilterStereo (&left, &right);
        mono.upsampleFilterMono (&single);
        mono.downsampleFilterMono (&single);
        // Right is fed silence on every step. A zero right shows that left's history does not
        // reach it, and left equal to the mono path shows that the stereo left runs the same
        // filter.
        ASSERT_EQ (right, 0.0) << n;
        ASSERT_EQ (left, single) << n;
    }
    EXPECT_EQ (guard.count(), 0u);

    // Changing the factor starts the filters from silence.
    stereo.updateOversampling();
    double left = 0.0, right = 0.0;
    stereo.downsampleFilterStereo (&left, &right);
    EXPECT_EQ (left, 0.0);
}

namespace
{
/** The shape of a channel chain: FxModuleBase first, the oversampler second,
    each with its own init and reset. */
class ChainShape : public FxModuleBase, public OversamplingBase2
{
public:
    // A chain's reset has to call resetOversampler itself; the test checks that DspBase's init
    // then clears the oversampler as well.
    void reset() override
    {
        calls += "reset;";
        resetOversampler();
    }

    void initCoefficients() override { calls += "initCoefficients;"; }

    // The override keyword makes the base method virtual, so the test's call through an
    // OversamplingBase2 reference must land here.
    void updateOversampling() noexcept override
    {
        calls += "updateOversampling;";
        OversamplingBase2::updateOversampling();
    }

    void processStereo (float*, float*, int) override {}
    void processMono (float*, int) override {}

    std::string calls;
};
} // namespace

TEST (OversamplingBase2, ChainsInheritItBesideDspBaseWithoutAmbiguity)
{
    ChainShape chain;
    chain.setBaseSampleRate (44100.0f);
    chain.setOversamplingExponent (1);
    chain.updateOversampledRate();
    // The call through the base reference must reach ChainShape's override, and the calls string
    // records that it did.
    OversamplingBase2& oversampler = chain;
    oversampler.updateOversampling();
    EXPECT_EQ (chain.calls, "updateOversampling;");
    ASSERT_TRUE (chain.isFiltering());

    double x = 1.0;
    chain.upsampleFilterMono (&x);
    ASSERT_NE (x, 0.0);

    chain.calls.clear();
    chain.init(); // DspBase's init: the chain's reset, then its initCoefficients
    EXPECT_EQ (chain.calls, "reset;initCoefficients;");

    double silence = 0.0;
    chain.upsampleFilterMono (&silence);
    EXPECT_EQ (silence, 0.0); // the chain's reset cleared the oversampler too

    // Signal goes back into the memories, and initOversampler must then clear them while keeping
    // the loaded coefficients.
    chain.upsampleFilterMono (&x);
    chain.initOversampler();
    silence = 0.0;
    chain.upsampleFilterMono (&silence);
    EXPECT_EQ (silence, 0.0);
    EXPECT_TRUE (chain.isFiltering()); // coefficients stay
}

namespace
{
/** The filter written out as a plain direct form I with shifted memories,
    over the oversampler's own coefficients. */
class ShiftingReference : public OversamplingBase2
{
public:
    // Computes one output of filter 0 (upsampling) or filter 1 (downsampling). The numerator adds
    // x to X[14] and X[j] to X[14-j], each pair times b[j], and takes b[7]·X[7] alone. The
    // feedback terms a[1..order]·Y are then subtracted, the result is flushed through the ±1e-20
    // round trip, and only after that are both histories shifted so that X[1] and Y[1] hold this
    // sample.
    double step (double x, int filter)
    {
        double* X = xs[filter];
        double* Y = ys[filter];
        X[0] = x;
        double acc = b[0] * (x + X[14]);
        for (int j = 1; j < 7; ++j)
            acc += b[j] * (X[j] + X[14 - j]);
        acc += b[7] * X[7];
        double y = acc;
        for (int j = 1; j <= order; ++j)
            y -= a[j] * Y[j];
        // Adding and then removing 1e-20 rounds values far below it to zero or to a coarse grid,
        // so decaying tails reach exact silence.
        const double out = (y + 1.0e-20) - 1.0e-20;
        for (int j = order; j >= 2; --j)
        {
            X[j] = X[j - 1];
            Y[j] = Y[j - 1];
        }
        X[1] = x;
        Y[1] = out;
        return out;
    }

private:
    // One input history and one output history per filter, index 0 for upsampling and 1 for
    // downsampling; slot 0 is overwritten on every step.
    double xs[2][order + 1] = {};
    double ys[2][order + 1] = {};
};
} // namespace

TEST (OversamplingBase2, FilterStepsEqualTheShiftingDirectFormBitForBit)
{
    for (int k = 1; k <= 3; ++k)
    {
        SCOPED_TRACE (k);
        auto oversampler = makeOversampler (48000.0f, k);
        ShiftingReference reference;
        reference.setBaseSampleRate (48000.0f);
        reference.setOversamplingExponent (k);
        reference.updateOversampledRate();
        reference.updateOversampling();

        unsigned seed = 5u;
        for (int n = 0; n < 5000; ++n)
        {
            // Linear congruential step. The top 24 bits of the state, scaled by 2^-24 and shifted
            // by -0.5, give noise in [-0.5, 0.5).
            seed = seed * 1664525u + 1013904223u;
            // Noise with stuffed zeros, bursts of tiny values and silence.
            double x = (n % 3 == 0) ? static_cast<double> (seed >> 8) / 16777216.0 - 0.5 : 0.0;
            // Scaling by 1e-22 pushes the signal into the range where the flush rounding acts.
            if (n > 3000 && n < 3500)
                x *= 1.0e-22;
            if (n > 4000)
                x = 0.0;
            double viaOversampler = x;
            oversampler.upsampleFilterMono (&viaOversampler);
            const double expectedUp = reference.step (x, 0);
            ASSERT_EQ (viaOversampler, expectedUp) << n;
            oversampler.downsampleFilterMono (&viaOversampler);
            // The downsampling reference is fed the reference's own upsampled output, so each
            // filter is compared on identical input.
            ASSERT_EQ (viaOversampler, reference.step (expectedUp, 1)) << n;
        }
    }
}
