/*
 * Tests NewAmpLimiter: the window length and coefficients for each rate band, its one parameter
 * slot, and what comes out for quiet, lone-peak, sustained and stereo input. The fixture prepares
 * the limiter on at 48 kHz, where the window is 24 samples and the output is delayed by 23.
 * runMono feeds 512-sample blocks and shortens the last one. Quiet input comes out scaled only by
 * the ceiling gain, 0.98855311: 0.5 becomes 0.49427655.
 */
#include "effects/NewAmpLimiter.h"
#include "support/AllocationGuard.h"
#include "support/EffectModuleTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
class NewAmpLimiterTest : public ::testing::Test
{
protected:
    void SetUp() override { prepareModule (limiter, 48000.0f, 512, true); }

    std::vector<float> runMono (std::vector<float> x)
    {
        for (size_t start = 0; start < x.size(); start += 512)
            limiter.processMono (x.data() + start, static_cast<int> (std::min<size_t> (512, x.size() - start)));
        return x;
    }

    NewAmpLimiter limiter;
};
} // namespace

TEST (NewAmpLimiterRates, WindowLengthAndCoefficientsPerRateBand)
{
    const struct
    {
        float rate;
        int window;
        double attack, overshoot, release;
    } cases[] = {
        { 22050.0f, 11, 0.319273, 0.130026, 0.99954659 },  { 32000.0f, 12, 0.298833, 0.135163, 0.99968755 },
        { 44100.0f, 22, 0.181807, 0.165344, 0.99977327 },  { 48000.0f, 24, 0.168567, 0.168837, 0.99979169 },
        { 88200.0f, 44, 0.097474, 0.187839, 0.99988663 },  { 96000.0f, 48, 0.089887, 0.189891, 0.99989584 },
        { 176400.0f, 88, 0.050534, 0.200605, 0.99994331 }, { 192000.0f, 96, 0.046464, 0.201720, 0.99994792 },
    };
    NewAmpLimiter limiter;
    for (const auto& c : cases)
    {
        // setSampleRate alone is enough to recompute the window and the coefficients.
        limiter.setSampleRate (c.rate);
        EXPECT_EQ (limiter.getWindowLength(), c.window) << c.rate;
        EXPECT_NEAR (limiter.getAttackCoefficient(), c.attack, 1.0e-6) << c.rate;
        EXPECT_NEAR (limiter.getOvershootCoefficient(), c.overshoot, 1.0e-6) << c.rate;
        EXPECT_NEAR (limiter.getReleaseCoefficient(), c.release, 1.0e-8) << c.rate;
        EXPECT_EQ (limiter.getCeilingGain(), static_cast<double> (0.98855311f)); // -0.1 dB in float
    }

    const struct
    {
        float rate;
        int window;
    } edges[] = { { 23024.0f, 11 },
                  { 23025.0f, 12 },
                  { 34050.0f, 22 },
                  { 46000.0f, 24 },
                  { 68000.0f, 44 },
                  { 92000.0f, 48 },
                  { 136199.0f, 48 },
                  { 136200.0f, 88 },
                  { 184199.0f, 88 },
                  { 184200.0f, 96 },
                  { std::numeric_limits<float>::quiet_NaN(), 96 } };
    for (const auto& e : edges)
        EXPECT_EQ (NewAmpLimiter::windowLengthForRate (e.rate), e.window) << e.rate;
}

TEST (NewAmpLimiterRates, ParameterSlotReadsZeroAndKeepsNoValue)
{
    NewAmpLimiter limiter;
    EXPECT_STREQ (limiter.getName(), "New Amp Limiter");
    EXPECT_EQ (limiter.getParameter (0), 0.0f);
    limiter.setParameter (0, 1.0f);
    // Setting slot 0 is accepted but never stored.
    EXPECT_EQ (limiter.getParameter (0), 0.0f);
    EXPECT_EQ (limiter.getDefaultParameter (0), 0.0f);
    EXPECT_STREQ (limiter.getParameterName (0), "onBypass");
    EXPECT_STREQ (limiter.getParameterName (1), "");
}

TEST_F (NewAmpLimiterTest, QuietSignalIsOnlyDelayedAndTrimmedByTheCeiling)
{
    const auto out = runMono (std::vector<float> (600, 0.5f));
    // The first 23 samples are the delay line's initial zeros.
    for (size_t i = 0; i < 23; ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    for (size_t i = 23; i < out.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], 0.49427655f) << i;
}

TEST_F (NewAmpLimiterTest, LonePeakIsHeldWellBelowFullScale)
{
    std::vector<float> x (100, 0.0f);
    x[0] = 2.0f;
    const auto out = runMono (x);
    // A lone 2.0 at sample 0 reappears 23 samples later, pulled down to 0.828649.
    EXPECT_NEAR (out[23], 0.828649f, 1.0e-6f);
    // Everywhere else only the 1e-20 offset that keeps the envelope out of
    // denormals is left.
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (i == 23)
            continue;
        ASSERT_LT (std::fabs (out[i]), 1.0e-18f) << i;
    }
}

TEST_F (NewAmpLimiterTest, SustainedOverloadRecoversWithTheRelease)
{
    const auto out = runMono (std::vector<float> (20023, 2.0f));
    EXPECT_NEAR (out[23], 0.8286f, 1.0e-4f);
    // Under a steady 2.0, the output starts at 0.8286 and the release lifts it: 0.9243 after 5000
    // samples and 0.98554 after 19999. It never passes the ceiling.
    EXPECT_NEAR (out[23 + 5000], 0.9243f, 1.0e-3f);
    EXPECT_NEAR (out[23 + 19999], 0.98554f, 1.0e-4f);
    EXPECT_LE (peakFrom (out, 0), 0.98855309f);
}

TEST_F (NewAmpLimiterTest, StereoLinkScalesTheQuietSideByTheSameGain)
{
    std::vector<float> left (512, 0.25f), right (512, 0.25f);
    for (size_t i = 100; i < 400; ++i)
        right[i] = 1.5f;
    limiter.processStereo (left.data(), right.data(), 512);
    for (size_t i = 0; i < 512; ++i)
    {
        const float quiet = 0.25f * 0.98855309f;
        // The left side stays at 0.25, so its output over the ceiling-scaled level gives the gain
        // applied at sample i.
        const float gain = left[i] / quiet;
        if (i >= 23)
        {
            ASSERT_LE (gain, 1.0f + 1.0e-6f) << i;
            const float delayedRight = (i - 23 >= 100 && i - 23 < 400) ? 1.5f : 0.25f;
            // The right side must carry the same gain, applied to its own input from 23 samples
            // earlier. Example: at i = 133 that is input 110, inside the loud stretch, so 1.5.
            ASSERT_NEAR (right[i], gain * delayedRight * 0.98855309f, 1.0e-6f) << i;
        }
    }
    EXPECT_LT (left[123 + 10], 0.25f * 0.98855309f * 0.7f); // pulled down with the loud side
}

TEST_F (NewAmpLimiterTest, DelayIsOneLessThanTheWindowAtEveryRate)
{
    for (float rate : { 44100.0f, 192000.0f })
    {
        prepareModule (limiter, rate, 512, true);
        std::vector<float> x (200, 0.0f);
        x[0] = 0.5f;
        const auto out = runMono (x);
        const int delay = limiter.getWindowLength() - 1;
        // The delay is the window minus one: 22 - 1 = 21 at 44.1 kHz and 96 - 1 = 95 at 192 kHz.
        EXPECT_EQ (delay, rate > 100000.0f ? 95 : 21);
        EXPECT_FLOAT_EQ (out[static_cast<size_t> (delay)], 0.49427655f) << rate;
    }
}

TEST_F (NewAmpLimiterTest, OffItPassesUndelayedAndFadesAreRealTimeSafe)
{
    switchModule (limiter, false);
    std::vector<float> x (512, 0.5f);
    {
        AllocationGuard guard;
        // The first block after switching off is fading out and must not allocate.
        limiter.processMono (x.data(), 512); // fading out: no allocation
        EXPECT_EQ (guard.count(), 0u);
    }
    const auto out = runMono (std::vector<float> (4096, 0.5f));
    EXPECT_EQ (limiter.getFrame().getFadeState(), EffectFrame::off);
    // Fully off, 0.5 passes with neither the delay nor the ceiling applied.
    EXPECT_EQ (out[4095], 0.5f);
}
