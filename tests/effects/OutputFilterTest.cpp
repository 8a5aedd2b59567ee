/*
 * Checks the output filter, a high-pass and a low-pass whose corners come from knobs 1 and 2. The
 * tests cover the knob tapers, levels measured at and around the corners, stability when the
 * default low-pass corner lies above a 32 kHz host's Nyquist limit, the state after init alone,
 * cutoff changes waiting for the notification, and the dry signal returning after switch-off.
 * levelDb measures the settled gain of a sine in dB.
 */
#include "effects/OutputFilter.h"
#include "support/EffectModuleTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** Settled level in dB of a sine of `frequency` through the filter. */
float levelDb (OutputFilter& filter, double frequency, double rate)
{
    // Half a second of a 0.5 sine is measured only from three quarters on, to skip the settling.
    // At 96 kHz that means 48000 samples with the peak taken from sample 36000, and dB relative to
    // 0.5.
    const int count = static_cast<int> (rate / 2.0); // half a second
    auto x = makeSine (frequency, rate, count, 0.5);
    filter.processMono (x.data(), count);
    return 20.0f * std::log10 (peakFrom (x, static_cast<size_t> (count) * 3 / 4) / 0.5f);
}
} // namespace

TEST (OutputFilter, KnobTapersSpanTheirRanges)
{
    const struct
    {
        float value, highpass, lowpass;
    } cases[] = { { 0.0f, 5.0f, 1000.0f }, { 0.5f, 104.5f, 2900.0f }, { 1.0f, 1000.0f, 20000.0f } };
    OutputFilter filter;
    for (const auto& c : cases)
    {
        filter.setParameter (1, c.value);
        filter.setParameter (2, c.value);
        EXPECT_NEAR (filter.getHpFrequency(), c.highpass, 1.0e-3f) << c.value;
        EXPECT_NEAR (filter.getLpFrequency(), c.lowpass, 2.0e-2f) << c.value;
    }
    EXPECT_STREQ (filter.getParameterName (2), "LpFrequency");
    EXPECT_EQ (filter.getDefaultParameter (0), 1.0f);
    EXPECT_EQ (filter.getDefaultParameter (1), 0.0f);
    EXPECT_EQ (filter.getDefaultParameter (2), 1.0f);
}

TEST (OutputFilter, CornersLandAtTheirKnobFrequencies)
{
    const struct
    {
        float hpKnob, lpKnob;
        double frequency, expectedDb, tolerance;
    } cases[] = {
        { 1.0f, 1.0f, 1000.0, -3.02, 0.05 }, // high-pass corner (20 kHz low-pass barely counts)
        { 1.0f, 1.0f, 100.0, -20.04, 0.2 },  // a decade below it
        { 0.0f, 0.0f, 1000.0, -3.01, 0.05 }, // low-pass corner
        { 0.0f, 1.0f, 440.0, 0.0, 0.05 },    // defaults: transparent in the band
        { 0.5f, 0.5f, 550.0, -0.31, 0.03 },  // between 104.5 Hz and 2.9 kHz
    };
    for (const auto& c : cases)
    {
        OutputFilter filter;
        filter.setParameter (1, c.hpKnob);
        filter.setParameter (2, c.lpKnob);
        // The knobs are set before preparation so that it computes the coefficients from them.
        // Later changes would wait for a notification.
        prepareModule (filter, 96000.0f, 512, true);
        EXPECT_NEAR (levelDb (filter, c.frequency, 96000.0), c.expectedDb, c.tolerance)
            << c.hpKnob << " " << c.lpKnob << " " << c.frequency;
    }
}

TEST (OutputFilter, DefaultLowpassStaysStableAtA32kHzHost)
{
    OutputFilter filter;
    prepareModule (filter, 32000.0f, 256, true);
    // A 20 kHz corner lies above 16 kHz here, so g = tan(π fc / fs) is computed at 0.49 of the
    // rate instead, tan(0.49π) ≈ 31.8, which stays finite.
    EXPECT_NEAR (filter.getLowpass().getG(), std::tan (0.49 * 3.141592653589793), 1.0e-9);

    std::vector<float> left (32000), right (32000);
    uint32_t seed = 1;
    for (size_t i = 0; i < left.size(); ++i)
    {
        // A linear congruential generator turns its top 24 bits into noise in [-1, 1), and the
        // right channel is its inverse.
        seed = seed * 1664525u + 1013904223u;
        left[i] = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
        right[i] = -left[i];
    }
    for (size_t start = 0; start < left.size(); start += 256)
        filter.processStereo (left.data() + start, right.data() + start, 256);
    // A peak under 2 shows the filter never blew up over the whole second.
    EXPECT_LT (peakFrom (left, 0), 2.0f);
    EXPECT_LT (peakFrom (right, 0), 2.0f);
}

TEST (OutputFilter, AfterInitAloneTheHighpassPassesAndTheLowpassIsSilent)
{
    OutputFilter filter;
    filter.setSampleRate (48000.0f);
    filter.init();
    std::vector<float> x{ 0.5f, -0.25f, 1.0f };
    filter.filterMono (x.data(), 3);
    EXPECT_EQ (x, (std::vector<float>{ 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ (filter.getHighpass().getG(), 0.0);
}

TEST (OutputFilter, CutoffChangesWaitForTheChangeNotification)
{
    OutputFilter filter;
    prepareModule (filter, 48000.0f, 512, true);
    const double before = filter.getLowpass().getG();

    filter.setParameter (2, 0.0f);
    float none = 0.0f;
    filter.processMono (&none, 1);
    EXPECT_EQ (filter.getLowpass().getG(), before);

    filter.parameterChanged (2);
    filter.processMono (&none, 1);
    // The new 1 kHz corner gives g = tan(π·1000/48000) ≈ 0.0655.
    EXPECT_NEAR (filter.getLowpass().getG(), std::tan (3.141592653589793 * 1000.0 / 48000.0), 1.0e-9);
}

TEST (OutputFilter, SwitchedOffTheDrySignalReturnsOnceTheFadeEnds)
{
    OutputFilter filter;
    filter.setParameter (2, 0.0f); // 1 kHz low-pass: clearly audible
    prepareModule (filter, 48000.0f, 512, true);
    switchModule (filter, false);

    auto x = makeSine (5000.0, 48000.0, 4096);
    const auto dry = x;
    for (size_t start = 0; start < x.size(); start += 512)
        filter.processMono (x.data() + start, 512);
    EXPECT_EQ (filter.getFrame().getFadeState(), EffectFrame::off);
    // Once the fade has ended the output equals the dry sine exactly, while an early sample still
    // carries the 1 kHz low-pass.
    for (size_t i = 2049; i < x.size(); ++i)
        ASSERT_EQ (x[i], dry[i]) << i;
    EXPECT_NE (x[100], dry[100]);
}
