/*
 * Tests RateBandFilterBank, a sixth-order filter whose coefficients come from a nominal rate band
 * chosen from the sample rate and a cutoff mode chosen from a setting. Each bank is made by
 * setting the rate and cutoff, then updating coefficients, and the tests read the result through
 * getB and getA or by ticking samples through it. They check float coefficients against fixed
 * digits, unity DC gain, the -3 dB point, how settings round to modes, where the rate bands start
 * and end, and that the stereo channels stay apart.
 */
#include "cabinet/RateBandFilterBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace
{
template <typename Sample> RateBandFilterBank<Sample> makeBank (float rate, float setting)
{
    RateBandFilterBank<Sample> bank;
    bank.setSampleRate (rate);
    bank.setCutoff (setting);
    bank.updateCoefficients();
    return bank;
}

// |H| at a frequency in Hz, from the bank's own coefficients.
double gainAt (const RateBandFilterBank<double>& bank, double hz, double rate)
{
    // zInv is e^{-jω} for the frequency; powers of it build H = Σ b_k z^-k / (1 - Σ a_k z^-k) up
    // to order 6.
    const std::complex<double> zInv = std::polar (1.0, -2.0 * std::numbers::pi * hz / rate);
    std::complex<double> num = 0.0, den = 1.0, power = 1.0;
    for (int k = 0; k <= 6; ++k, power *= zInv)
    {
        num += bank.getB (k) * power;
        // The a coefficients are subtracted, so the bank stores them with the sign its recursion
        // adds.
        if (k > 0)
            den -= bank.getA (k) * power;
    }
    return std::abs (num / den);
}

// Designs in double for the nominal rate and cutoff, rounds each coefficient to Sample, and
// requires exact equality; a0 is not compared.
template <typename Sample> bool sameSet (const RateBandFilterBank<Sample>& bank, double nominalRate, double cutoff)
{
    double b[7], a[7];
    RateBandFilterBank<double>::design (nominalRate, cutoff, b, a);
    for (int k = 0; k <= 6; ++k)
        if (bank.getB (k) != static_cast<Sample> (b[k]) || (k > 0 && bank.getA (k) != static_cast<Sample> (a[k])))
            return false;
    return true;
}
} // namespace

TEST (RateBandFilterBank, FloatSetsMatchThePublishedDigits)
{
    struct Row
    {
        float rate, setting;
        float b0, a[6];
    };
    // Each row holds rate, setting, b0 and a1 to a6.
    const Row rows[] = {
        { 44100.0f,
          0.0f,
          0.0186798666f,
          { 0.551767826f, -0.891362309f, 0.271870852f, -0.144222707f, 0.0188094527f, -0.00237451075f } },
        { 48000.0f,
          1.0f,
          0.358265966f,
          { -3.98118854f, -6.84526062f, -6.4498291f, -3.49513865f, -1.02925026f, -0.12835452f } },
        { 192000.0f,
          0.5f,
          9.4521376e-05f,
          { 4.106915f, -7.2450285f, 6.97954893f, -3.85685897f, 1.15580702f, -0.146432891f } },
    };
    for (const auto& row : rows)
    {
        const auto bank = makeBank<float> (row.rate, row.setting);
        // Exact equality: the float design must give these same float values.
        EXPECT_EQ (bank.getB (0), row.b0) << row.rate;
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ (bank.getA (k), row.a[k - 1]) << row.rate << " a" << k;
        // Symmetric numerator: all zeros at Nyquist.
        EXPECT_EQ (bank.getB (6), bank.getB (0));
        EXPECT_EQ (bank.getB (5), bank.getB (1));
        EXPECT_EQ (bank.getB (4), bank.getB (2));
    }
}

TEST (RateBandFilterBank, EverySetPassesDcAtUnity)
{
    for (const float rate :
         { 22050.0f, 24000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f, 384000.0f })
        for (const float setting : { 0.0f, 0.5f, 1.0f })
        {
            auto f = makeBank<float> (rate, setting);
            auto d = makeBank<double> (rate, setting);
            float yf = 0.0f;
            double yd = 0.0;
            // 4000 samples of constant 1 let the output settle, so the last output is the DC gain.
            for (int n = 0; n < 4000; ++n)
            {
                yf = 1.0f;
                yd = 1.0;
                f.tickMono (&yf);
                d.tickMono (&yd);
            }
            // Rounding a sixth-order direct form to float moves its DC gain a
            // little: at most 0.12 dB (the 10 kHz set at 384 kHz), under 0.01 dB
            // for the 20 kHz sets the cabinet conversion uses.
            EXPECT_NEAR (yf, 1.0f, setting == 1.0f ? 1e-3f : 2e-2f) << rate << " " << setting;
            EXPECT_NEAR (yd, 1.0, 1e-9) << rate << " " << setting;
        }
}

TEST (RateBandFilterBank, CutoffLandsAtMinusThreeDecibels)
{
    const double halfPower = 1.0 / std::sqrt (2.0);
    // As these cases show, setting 1 puts the corner at 20 kHz, 0.5 at 15 kHz and 0 at 10 kHz.
    EXPECT_NEAR (gainAt (makeBank<double> (44100.0f, 1.0f), 20000.0, 44100.0), halfPower, 1e-9);
    EXPECT_NEAR (gainAt (makeBank<double> (48000.0f, 0.0f), 10000.0, 48000.0), halfPower, 1e-9);
    EXPECT_NEAR (gainAt (makeBank<double> (96000.0f, 0.5f), 15000.0, 96000.0), halfPower, 1e-9);
    // Designed for the band's nominal 24 kHz: at a real 32 kHz the corner moves up to 13.3 kHz.
    EXPECT_NEAR (gainAt (makeBank<double> (32000.0f, 1.0f), 10000.0 * 32000.0 / 24000.0, 32000.0), halfPower, 1e-9);
}

TEST (RateBandFilterBank, SettingRoundsHalfUpToTheCutoffMode)
{
    // The cases fit mode = floor (2 × setting + 0.5) + 1, e.g. 0.25 gives floor (1.0) + 1 = 2 and
    // 1.5 gives floor (3.5) + 1 = 4.
    const std::pair<float, int> cases[] = { { 0.0f, 1 },  { 0.24f, 1 }, { 0.25f, 2 }, { 0.74f, 2 },
                                            { 0.75f, 3 }, { 1.0f, 3 },  { 1.5f, 4 } };
    for (const auto& [setting, mode] : cases)
    {
        RateBandFilterBank<double> bank;
        bank.setCutoff (setting);
        EXPECT_EQ (bank.getCutoffMode(), mode) << setting;
    }
    // Mode 4 at 48 kHz designs the same set as a 20 kHz cutoff.
    EXPECT_TRUE (sameSet (makeBank<double> (48000.0f, 1.5f), 48000.0, 20000.0));
}

TEST (RateBandFilterBank, RateBandsAndTheirEdges)
{
    struct Case
    {
        float rate, setting;
        double nominal, cutoff;
    };
    // The pairs just inside and outside each band edge, such as 34049 against 34050, show where
    // the nominal rate changes from 24 kHz to 44.1 kHz.
    const Case cases[] = {
        { 22050.0f, 1.0f, 22050.0, 10000.0 },   { 32000.0f, 1.0f, 24000.0, 10000.0 },
        { 34049.0f, 0.5f, 24000.0, 10000.0 },   { 34050.0f, 0.5f, 44100.0, 15000.0 },
        { 46000.0f, 1.0f, 48000.0, 20000.0 },   { 67999.0f, 0.0f, 48000.0, 10000.0 },
        { 92000.0f, 1.0f, 96000.0, 20000.0 },   { 184199.0f, 1.0f, 176400.0, 20000.0 },
        { 272400.0f, 1.0f, 384000.0, 20000.0 },
    };
    for (const auto& c : cases)
    {
        // Both sample types must choose the same band and cutoff.
        EXPECT_TRUE (sameSet (makeBank<float> (c.rate, c.setting), c.nominal, c.cutoff)) << c.rate;
        EXPECT_TRUE (sameSet (makeBank<double> (c.rate, c.setting), c.nominal, c.cutoff)) << c.rate;
    }
}

TEST (RateBandFilterBank, StereoChannelsAreIndependent)
{
    auto bank = makeBank<double> (48000.0f, 1.0f);
    auto mono = makeBank<double> (48000.0f, 1.0f);
    for (int n = 0; n < 200; ++n)
    {
        double l = (n % 9) * 0.1 - 0.4, r = 0.0, m = l;
        bank.tickStereo (&l, &r);
        mono.tickMono (&m);
        // The right input is always zero and must stay exactly zero, while the left output matches
        // a mono bank bit for bit.
        ASSERT_EQ (l, m);
        ASSERT_EQ (r, 0.0);
    }
}
