/*
 * Checks the one-pole filters against their closed forms: OnePole's exponential-pole lowpass with
 * its highpass tick, and the trapezoidal OnePoleLowpass and OnePoleHighpass with their
 * tan-prewarped gain. makeFilter builds each filter by setting the rate, then the cutoff, then
 * calling updateCoefficients. The tests then cover step and impulse responses, DC gains, what init
 * keeps or clears, a corner above Nyquist, and separate channel state in stereo.
 */
#include "dsp/OnePole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
constexpr double pi = std::numbers::pi;

// Pole of the exponential one-pole. At 1000 Hz and 44100 Hz it is exp(-0.1425), about 0.867, so
// the first step output is about 0.133.
double poleOf (double cutoff, double rate) { return std::exp (-2.0 * pi * cutoff / rate); }

template <typename Filter>
Filter makeFilter (float cutoff, float rate)
{
    Filter f;
    f.setSampleRate (rate);
    f.setCutoff (cutoff);
    // Both setters run first so that the coefficients are derived from the final rate and cutoff.
    f.updateCoefficients();
    return f;
}
} // namespace

TEST (OnePole, StepResponseFollowsTheClosedForm)
{
    auto f = makeFilter<OnePole> (1000.0f, 44100.0f);
    const double p = poleOf (1000.0, 44100.0);
    for (int n = 0; n < 200; ++n)
    {
        double x = 1.0;
        f.tickMono (&x);
        // With y = (1 - p)x + p·y_prev from rest, a unit step gives 1 - p^(n+1) at sample n; for n
        // = 0 that is 1 - p.
        EXPECT_NEAR (x, 1.0 - std::pow (p, n + 1), 1e-12) << n;
    }
}

TEST (OnePole, HighpassTicksReturnInputMinusLowpass)
{
    auto f = makeFilter<OnePole> (1000.0f, 44100.0f);
    const double p = poleOf (1000.0, 44100.0);

    double impulse = 1.0;
    f.tickHighpassMono (&impulse);
    // The highpass is input minus lowpass, so the first impulse sample gives 1 - (1 - p) = p.
    EXPECT_NEAR (impulse, p, 1e-15);

    f.reset();
    double x = 0.0;
    // After 5000 steps p^5000 is far below 1e-12, so the lowpass has reached 1 and the highpass
    // has reached 0.
    for (int n = 0; n < 5000; ++n)
    {
        x = 1.0;
        f.tickHighpassMono (&x);
    }
    EXPECT_NEAR (x, 0.0, 1e-12);
}

TEST (OnePole, StartsSilentWithZeroCutoffAndInitKeepsTheCutoff)
{
    OnePole fresh;
    EXPECT_EQ (fresh.getCutoff(), 0.0f);
    double x = 0.75;
    fresh.tickMono (&x);
    // A default OnePole has zero cutoff and b0 = 0, so its lowpass mutes and its highpass passes
    // 0.75 through unchanged.
    EXPECT_EQ (x, 0.0);
    double h = 0.75;
    fresh.tickHighpassMono (&h);
    EXPECT_EQ (h, 0.75);

    auto f = makeFilter<OnePole> (500.0f, 48000.0f);
    // init zeroes b0 but keeps the 500 Hz cutoff, so a later updateCoefficients restores b0 = 1 -
    // p without setting the cutoff again.
    f.init();
    EXPECT_EQ (f.getCutoff(), 500.0f);
    EXPECT_EQ (f.getB0(), 0.0);
    f.updateCoefficients();
    EXPECT_NEAR (f.getB0(), 1.0 - poleOf (500.0, 48000.0), 1e-15);
}

TEST (OnePole, StereoChannelsKeepTheirOwnState)
{
    auto f = makeFilter<OnePole> (2000.0f, 44100.0f);
    for (int n = 0; n < 64; ++n)
    {
        // Left cycles through -3..3 while right stays 0; any state shared between channels would
        // show up in right.
        double left = (n % 7) - 3.0, right = 0.0;
        f.tickStereo (&left, &right);
        EXPECT_EQ (right, 0.0);
    }
}

TEST (TrapezoidalOnePole, FirstOutputAfterResetAndDcGains)
{
    // Trapezoidal gain. From rest the first output is g·x/(1 + g), and at 10 Hz g is about 7.1e-4.
    const double g = std::tan (pi * 10.0 / 44100.0);

    auto lp = makeFilter<OnePoleLowpass> (10.0f, 44100.0f);
    auto hp = makeFilter<OnePoleHighpass> (10.0f, 44100.0f);
    double first = 0.8;
    lp.tickMono (&first);
    EXPECT_NEAR (first, g * 0.8 / (1.0 + g), 1e-15);

    lp.reset();
    double yl = 0.0, yh = 0.0;
    // Two seconds is many time constants at a 10 Hz corner, so the lowpass reaches unity DC gain
    // and the highpass reaches zero.
    for (int n = 0; n < 44100 * 2; ++n)
    {
        yl = 1.0;
        yh = 1.0;
        lp.tickMono (&yl);
        hp.tickMono (&yh);
    }
    EXPECT_NEAR (yl, 1.0, 1e-9);
    EXPECT_NEAR (yh, 0.0, 1e-9);
}

TEST (TrapezoidalOnePole, InitForgetsTheCutoff)
{
    auto lp = makeFilter<OnePoleLowpass> (1000.0f, 44100.0f);
    auto hp = makeFilter<OnePoleHighpass> (1000.0f, 44100.0f);
    // The trapezoidal init also zeroes the cutoff, unlike OnePole's, so the lowpass falls back to
    // mute and the highpass to pass-through.
    lp.init();
    hp.init();
    EXPECT_EQ (lp.getCutoff(), 0.0f);

    double l = 0.6, h = 0.6;
    lp.tickMono (&l);
    hp.tickMono (&h);
    EXPECT_EQ (l, 0.0);
    EXPECT_EQ (h, 0.6);

    lp.updateCoefficients(); // no cutoff set again: stays silent
    l = 0.6;
    lp.tickMono (&l);
    EXPECT_EQ (l, 0.0);
}

// The 20 kHz output low-pass at a 32 kHz host: unclamped, g = tan(pi 20/32)
// is negative and the recursion diverges.
TEST (TrapezoidalOnePole, CornerAboveNyquistIsClampedAndStaysFinite)
{
    auto lp = makeFilter<OnePoleLowpass> (20000.0f, 32000.0f);
    auto hp = makeFilter<OnePoleHighpass> (20000.0f, 32000.0f);
    // 20000/32000 = 0.625 of the rate is clamped to 0.49, which gives g = tan(0.49π), about 31.8.
    EXPECT_NEAR (lp.getG(), std::tan (pi * 0.49), 1e-12);

    double peak = 0.0;
    for (int n = 0; n < 32000; ++n)
    {
        // A sine plus an alternating ±0.5 puts energy at Nyquist, the region where the unclamped
        // gain fails.
        double x = std::sin (0.3 * n) + ((n & 1) ? 0.5 : -0.5);
        double y = x;
        lp.tickMono (&x);
        hp.tickMono (&y);
        ASSERT_TRUE (std::isfinite (x) && std::isfinite (y)) << n;
        peak = std::max ({ peak, std::abs (x), std::abs (y) });
    }
    EXPECT_LT (peak, 4.0);
}

TEST (TrapezoidalOnePole, StereoChannelsKeepTheirOwnState)
{
    auto lp = makeFilter<OnePoleLowpass> (3000.0f, 48000.0f);
    for (int n = 0; n < 64; ++n)
    {
        double left = 1.0, right = 0.0;
        lp.tickStereo (&left, &right);
        EXPECT_EQ (right, 0.0);
    }
}
