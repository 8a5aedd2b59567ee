/*
 * Tests the fading oversampler and the block-processor form. OversamplingBase runs side by side
 * with a plain OversamplingBase2 fed the same signal. At full level their outputs match bit for
 * bit. After an exponent request the faded output is the plain one times a linear gain that falls
 * to 0, stays silent until updateOversampledRate and updateOversampling are called again, and then
 * rises back to 1. Each downsample call, mono or stereo, advances the fade by one sample.
 * OversamplingFxBase must apply the rate rule and load the filters in updateCoefficients, and must
 * match OversamplingBase2 after the float round trip.
 */
#include "dsp/OversamplingBase.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
double signal (int n)
{
    return 0.5 * std::sin (0.021 * n) + 0.2 * std::sin (0.33 * n + 1.0);
}

void prepare (OversamplingBase& faded, OversamplingBase2& plain)
{
    faded.updateOversampledRate();
    faded.updateOversampling();
    // The plain oversampler takes the faded one's stored request, which already holds any rate
    // clamp, so both run the same filters.
    plain.setOversamplingExponent (faded.getRequestedExponent());
    plain.updateOversampledRate();
    plain.updateOversampling();
}

/** One oversampled step through both filters of both oversamplers, as a
    chain runs them around its members; returns the faded and the plain output. */
struct Step
{
    double faded;
    double plain;
};

Step step (OversamplingBase& faded, OversamplingBase2& plain, int n)
{
    double x = signal (n), y = x;
    faded.upsampleFilterMono (&x);
    plain.upsampleFilterMono (&y);
    // Downsampling follows both upsampling calls. The fade tests advance the gain through
    // downsample calls alone, so the gain moves on this step.
    faded.downsampleFilterMono (&x);
    plain.downsampleFilterMono (&y);
    return { x, y };
}

/** The same oversampler with the block operations a chain would write. */
class PassThroughOversampler : public OversamplingFxBase
{
public:
    // Each float is widened to double, taken through both filters one sample per call, and
    // narrowed back, the same way the test runs its reference.
    void processStereo (float* left, float* right, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
        {
            double l = left[i], r = right[i];
            upsampleFilterStereo (&l, &r);
            downsampleFilterStereo (&l, &r);
            left[i] = static_cast<float> (l);
            right[i] = static_cast<float> (r);
        }
    }

    void processMono (float* samples, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
        {
            double x = samples[i];
            upsampleFilterMono (&x);
            downsampleFilterMono (&x);
            samples[i] = static_cast<float> (x);
        }
    }
};
} // namespace

// Every exponent as the one faded out and as the one faded in: the output
// is the plain oversampler's times a linear gain that falls from 1 to 0 over
// 16384 2^k samples of the old exponent, stays at exact silence until the
// owner re-prepares, and rises back to 1 over 16384 2^k samples of the new one.
TEST (OversamplingBase, FadesOutOverTheOldExponentAndInOverTheNewOne)
{
    struct Change
    {
        int from;
        int to;
    };
    const Change changes[] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 } };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (testing::Message() << change.from << " -> " << change.to);
        OversamplingBase faded;
        OversamplingBase2 plain;
        faded.setBaseSampleRate (44100.0f);
        plain.setBaseSampleRate (44100.0f);
        faded.setOversamplingExponent (change.from);
        faded.updateOversampledRate();
        faded.updateOversampling();
        plain.setOversamplingExponent (change.from);
        // The same exponent is prepared a second time here; this must not start a fade.
        prepare (faded, plain);
        ASSERT_EQ (faded.getFadeGain(), 1.0f) << "a first preparation starts at full level";
        ASSERT_FALSE (faded.isFading());

        int n = 0;
        for (; n < 1000; ++n)
        {
            const auto s = step (faded, plain, n);
            ASSERT_EQ (s.faded, s.plain) << "full level is bit for bit the plain oversampler";
        }

        faded.setOversamplingExponent (change.to);
        // Fade length is 16384 samples times the factor of the exponent being left. Leaving
        // exponent 1 takes 32768 steps, so the gain at step 16384 is 0.5.
        const int fadeOut = 16384 << change.from;
        ASSERT_EQ (OversamplingBase::fadeLengthForExponent (change.from), fadeOut);
        AllocationGuard guard;
        // The 500 steps past the end of the fade show that the output stays at 0 until the
        // oversampler is prepared again.
        for (int i = 0; i < fadeOut + 500; ++i, ++n)
        {
            // Expected gain: leaving exponent 2, fadeOut is 65536, so step 16384 gives 1 - 0.25 =
            // 0.75.
            const double gain = i < fadeOut ? 1.0 - static_cast<double> (i) / fadeOut : 0.0;
            if (i == 0 || i == fadeOut / 2 || i == fadeOut - 1)
            {
                EXPECT_EQ (static_cast<double> (faded.getFadeGain()), gain) << "fade-out sample " << i;
            }
            EXPECT_EQ (faded.isSilent(), i >= fadeOut) << i;
            const auto s = step (faded, plain, n);
            ASSERT_EQ (s.faded, i < fadeOut ? s.plain * gain : 0.0) << "fade-out sample " << i;
        }
        EXPECT_EQ (guard.count(), 0u);

        // Only preparing again ends the silence, and the fade-in length then follows the new
        // exponent.
        prepare (faded, plain);
        ASSERT_EQ (faded.getActiveExponent(), change.to);
        const int fadeIn = 16384 << change.to;
        for (int i = 0; i < fadeIn + 500; ++i, ++n)
        {
            const double gain = i < fadeIn ? static_cast<double> (i) / fadeIn : 1.0;
            // The last check is at i = fadeIn, where the gain has just reached 1.
            if (i == 0 || i == fadeIn / 2 || i == fadeIn)
            {
                EXPECT_EQ (static_cast<double> (faded.getFadeGain()), gain) << "fade-in sample " << i;
            }
            const auto s = step (faded, plain, n);
            ASSERT_EQ (s.faded, s.plain * gain) << "fade-in sample " << i;
        }
        EXPECT_FALSE (faded.isFading());
    }
}

// The same exponent again starts nothing; a change during the fade-in turns
// the gain round from where it is; the rate rule still applies (96 kHz
// limits 8x to 4x, and the fade-in follows the exponent in force).
TEST (OversamplingBase, TurnsRoundMidFadeAndFollowsTheRateRule)
{
    OversamplingBase faded;
    faded.setBaseSampleRate (96000.0f);
    faded.setOversamplingExponent (1);
    faded.updateOversampledRate();
    faded.updateOversampling();
    // Sending the exponent that is already running again starts no fade.
    faded.setOversamplingExponent (1);
    EXPECT_FALSE (faded.isFading());

    faded.setOversamplingExponent (3);
    const int fadeOut = 16384 << 1;
    // Downsample calls alone advance the fade: 32768 of them at 2x reach silence.
    for (int i = 0; i < fadeOut; ++i)
    {
        double x = 0.25;
        faded.downsampleFilterMono (&x);
    }
    ASSERT_TRUE (faded.isSilent());

    faded.updateOversampledRate();
    faded.updateOversampling();
    // 96000 Hz caps the requested 3 to 2, and the fade-in length follows that: 16384 << 2 = 65536.
    EXPECT_EQ (faded.getActiveExponent(), 2);
    EXPECT_EQ (faded.getOversampledRate(), 384000.0f);
    const int fadeIn = 16384 << 2;
    for (int i = 0; i < fadeIn / 4; ++i)
    {
        double left = 0.25, right = -0.25;
        faded.downsampleFilterStereo (&left, &right);
    }
    // 16384 of 65536 steps gives a gain of 0.25.
    EXPECT_EQ (faded.getFadeGain(), 0.25f) << "a stereo step is one sample of the fade";

    faded.setOversamplingExponent (1);
    // The turn starts at 0.25 and falls at the 4x pace of 1/65536 per step, so 8192 steps take off
    // 0.125.
    for (int i = 0; i < fadeIn / 8; ++i)
    {
        double x = 0.25;
        faded.downsampleFilterMono (&x);
    }
    EXPECT_EQ (faded.getFadeGain(), 0.125f) << "down from 1/4 at the pace of the running 4x";
    // Asking for the running exponent while the gain is falling does not cancel the fade-out.
    faded.setOversamplingExponent (2);
    EXPECT_TRUE (faded.isFading()) << "still on its way down";

    // Reloading the coefficients drops any fade and restores full level.
    faded.initOversamplerCoefficients();
    EXPECT_EQ (faded.getFadeGain(), 1.0f);
    EXPECT_FALSE (faded.isFading());
}

// The block-processor form: the rate rule and the coefficients in one
// updateCoefficients, the same filtering as the chains' oversampler, and
// initCoefficients back to plain pass-through with the request kept.
TEST (OversamplingFxBase, AppliesTheRateRuleAndLoadsTheFiltersInOneStep)
{
    PassThroughOversampler oversampler;
    // The name read here is FxModuleBase's.
    EXPECT_STREQ (oversampler.getName(), "FxModuleBase");
    EXPECT_EQ (oversampler.getActiveExponent(), 0);

    for (int k = 0; k <= 3; ++k)
    {
        SCOPED_TRACE (k);
        oversampler.setSampleRate (96000.0f);
        oversampler.setOversamplingExponent (k);
        oversampler.updateCoefficients();
        // The same rate rule as above applies: at 96000 Hz, 3 is capped to 2.
        const int expected = k > 2 ? 2 : k;
        EXPECT_EQ (oversampler.getActiveExponent(), expected);
        EXPECT_EQ (oversampler.getOversampledRate(), 96000.0f * static_cast<float> (1 << expected));
        EXPECT_EQ (oversampler.isFiltering(), expected != 0);

        OversamplingBase2 reference;
        reference.setBaseSampleRate (96000.0f);
        reference.setOversamplingExponent (k);
        reference.updateOversampledRate();
        reference.updateOversampling();

        float left[256], right[256];
        for (int i = 0; i < 256; ++i)
        {
            left[i] = static_cast<float> (signal (i));
            right[i] = static_cast<float> (-signal (i + 9));
        }
        AllocationGuard guard;
        oversampler.processStereo (left, right, 256);
        EXPECT_EQ (guard.count(), 0u);
        for (int i = 0; i < 256; ++i)
        {
            // The reference starts from float-rounded inputs, and its double output is narrowed to
            // float before the exact comparison.
            double l = static_cast<float> (signal (i)), r = static_cast<float> (-signal (i + 9));
            reference.upsampleFilterStereo (&l, &r);
            reference.downsampleFilterStereo (&l, &r);
            ASSERT_EQ (left[i], static_cast<float> (l)) << i;
            ASSERT_EQ (right[i], static_cast<float> (r)) << i;
        }

        // initCoefficients returns to exponent 0 and pass-through. It keeps the stored, already
        // clamped request for the next updateCoefficients.
        oversampler.initCoefficients();
        EXPECT_EQ (oversampler.getActiveExponent(), 0);
        EXPECT_FALSE (oversampler.isFiltering());
        EXPECT_EQ (oversampler.getOversampledRate(), 96000.0f);
        EXPECT_EQ (oversampler.getRequestedExponent(), expected) << "the request waits for updateCoefficients";
        float samples[64];
        float original[64];
        for (int i = 0; i < 64; ++i)
            samples[i] = original[i] = static_cast<float> (signal (i));
        oversampler.processMono (samples, 64);
        // Pass-through must return every float with identical bits.
        EXPECT_EQ (std::memcmp (samples, original, sizeof (samples)), 0);
    }
}
