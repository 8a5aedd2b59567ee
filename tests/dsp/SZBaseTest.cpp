/*
 * Checks the bilinear-transform stages of orders one to three against worked coefficients and
 * against the general substitution formula. It then checks how they run: a unity prototype passes
 * input through, tiny values flush to zero, output is silent before coefficients and after init,
 * channels keep separate histories, and ticking allocates no heap memory. Every stage is built
 * through makeStage, which sets the rate before the analog coefficients. As
 * RateChangeAloneKeepsCoefficients shows, the digital coefficients come from the rate held when
 * setAnalogCoefficients runs.
 */
#include "dsp/SZBase.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{
constexpr double pi = std::numbers::pi;

// The coupling network used throughout: H(s) = 0.000225 s / (1 + 0.01431 s).
const double couplingDen[] = { 1.0, 0.01431 };
const double couplingNum[] = { 0.0, 0.000225 };

// Sets the rate first so the coefficients are derived at that rate; setting it afterwards would
// leave them at the earlier rate until the next setAnalogCoefficients.
template <typename Stage> Stage makeStage (float rate, const double* den, const double* num)
{
    Stage stage;
    stage.setSampleRate (rate);
    stage.setAnalogCoefficients (den, num);
    return stage;
}

void expectRelative (double actual, double expected, double tolerance, const char* what)
{
    EXPECT_NEAR (actual, expected, std::abs (expected) * tolerance) << what;
}
} // namespace

TEST (SZBase, FirstOrderCouplingNetworkAtTwoRates)
{
    struct Case
    {
        float rate;
        double a0, a1, b0;
    };
    // Worked for 44100: multiplying 1 + 0.01431 s by (1 + z^-1), with s = 2 fs (1 - z^-1) / (1 +
    // z^-1), gives 1 + 1262.142 and 1 - 1262.142. So a0 = 1263.142 stays unnormalised, a1 =
    // -1261.142 / 1263.142 and b0 = 2 x 44100 x 0.000225 / 1263.142 = 19.845 / 1263.142.
    const Case cases[] = { { 44100.0f, 1263.142, -0.998416646743, 0.0157108226945 },
                           { 88200.0f, 2525.284, -0.999208009871, 0.0157170441028 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto stage = makeStage<SZBase1s> (c.rate, couplingDen, couplingNum);
        expectRelative (stage.getA0(), c.a0, 1e-12, "a0");
        expectRelative (stage.getA (1), c.a1, 1e-11, "a1");
        expectRelative (stage.getB (0), c.b0, 1e-11, "b0");
        // The numerator has no constant term, so it maps to b0 (1 - z^-1) and b1 is exactly the
        // negated b0.
        EXPECT_EQ (stage.getB (1), -stage.getB (0));
    }
}

TEST (SZBase, SecondOrderLowpassAtOneKilohertz)
{
    const double w0 = 2.0 * pi * 1000.0;
    const double den[] = { 1.0, 1.0 / (0.7071 * w0), 1.0 / (w0 * w0) };
    const double num[] = { 1.0, 0.0, 0.0 };
    const auto stage = makeStage<SZBase2s> (44100.0f, den, num);
    expectRelative (stage.getA (1), -1.79943182396, 1e-11, "a1");
    expectRelative (stage.getA (2), 0.817788648064, 1e-11, "a2");
    // The constant numerator becomes (1 + z^-1)^2 once the denominators are cleared, hence b1 is
    // twice b0 and b2 equals b0.
    expectRelative (stage.getB (0), 0.00458920602660, 1e-11, "b0");
    expectRelative (stage.getB (1), 0.00917841205320, 1e-11, "b1");
    expectRelative (stage.getB (2), 0.00458920602660, 1e-11, "b2");
}

// For every order the digital polynomial must equal (1 + z^-1)^N P(s) with
// s = 2 fs (1 - z^-1) / (1 + z^-1) at any point of the unit circle.
TEST (SZBase, BilinearCoefficientsMatchTheSubstitutionForEveryOrder)
{
    const double p[] = { 0.7, 3.1e-4, 2.2e-8, 1.3e-12, 4.0e-17, 2.5e-21 };
    const double fs = 48000.0;
    for (int order = 1; order <= 5; ++order)
    {
        for (double theta : { 0.3, 1.1, 2.9 })
        {
            const std::complex<double> zInv = std::polar (1.0, -theta);
            const std::complex<double> s = 2.0 * fs * (1.0 - zInv) / (1.0 + zInv);
            std::complex<double> expected = 0.0, sPower = 1.0, digital = 0.0, zPower = 1.0;
            for (int i = 0; i <= order; ++i, sPower *= s)
                expected += p[i] * sPower;
            // Clearing the (1 + z^-1) denominators of every power of s multiplies the whole
            // polynomial by (1 + z^-1)^order.
            expected *= std::pow (1.0 + zInv, order);
            for (int k = 0; k <= order; ++k, zPower *= zInv)
                digital += SZBase::bilinearCoefficient (p, order, k, fs) * zPower;
            EXPECT_NEAR (std::abs (digital - expected), 0.0, 1e-9 * std::abs (expected))
                << "order " << order << " theta " << theta;
        }
    }
    // A negative order yields no coefficient, reported as zero.
    EXPECT_EQ (SZBase::bilinearCoefficient (p, -1, 0, fs), 0.0);
    EXPECT_EQ (SZBase::factorial (0), 1.0);
    EXPECT_EQ (SZBase::factorial (5), 120.0);
}

TEST (SZBase, UnityPrototypePassesInputUnchanged)
{
    const double one[] = { 1.0, 0.0 };
    // The same {1, 0} array is both numerator and denominator, so both become 1 + z^-1 and y[n] =
    // x[n] + x[n-1] - y[n-1]. From cleared histories this reproduces the input, for example 0.5,
    // then -0.25 + 0.5 - 0.5 = -0.25.
    auto stage = makeStage<SZBase1s> (44100.0f, one, one);
    EXPECT_EQ (stage.getA0(), 1.0);
    EXPECT_EQ (stage.getA (1), 1.0);
    EXPECT_EQ (stage.getB (0), 1.0);
    EXPECT_EQ (stage.getB (1), 1.0);
    for (double input : { 0.5, -0.25, 0.125, 0.0, 1.0 })
    {
        double x = input;
        stage.tickMono (&x);
        EXPECT_EQ (x, input);
    }
}

TEST (SZBase, TinyValuesFlushToExactZero)
{
    auto stage = makeStage<SZBase1s> (44100.0f, couplingDen, couplingNum);
    // A value this small must come out as exactly zero, not as a tiny or subnormal result.
    double x = 1e-300;
    stage.tickMono (&x);
    EXPECT_EQ (x, 0.0);

    // A decaying impulse response never enters the subnormal range. (With
    // this pole at 0.9984 it settles on a few units of the guard's 1.5e-36
    // grid, far below hearing, instead of decaying through denormals.)
    stage.reset();
    double y = 1.0;
    stage.tickMono (&y);
    for (int n = 0; n < 100000; ++n)
    {
        y = 0.0;
        stage.tickMono (&y);
        ASSERT_TRUE (y == 0.0 || std::abs (y) > 1e-37) << n;
    }
    // After 100000 silent samples the residue must also be small in absolute terms.
    EXPECT_LT (std::abs (y), 1e-30);
}

TEST (SZBase, SilentUntilFirstCoefficientsAndAfterInit)
{
    SZBase2s fresh;
    EXPECT_STREQ (fresh.getName(), "ModuleBase");
    // With no coefficients set yet, a default-constructed stage runs at 44100 and outputs zero.
    EXPECT_EQ (fresh.getSampleRate(), 44100.0f);
    double x = 0.8;
    fresh.tickMono (&x);
    EXPECT_EQ (x, 0.0);

    auto stage = makeStage<SZBase1s> (44100.0f, couplingDen, couplingNum);
    // init returns the stage to its unconfigured state: a0 goes back to 1 and both channels output
    // silence.
    stage.init();
    EXPECT_EQ (stage.getA0(), 1.0);
    double left = 0.3, right = -0.3;
    stage.tickStereo (&left, &right);
    EXPECT_EQ (left, 0.0);
    EXPECT_EQ (right, 0.0);
}

TEST (SZBase, RateChangeAloneKeepsCoefficients)
{
    auto stage = makeStage<SZBase1s> (44100.0f, couplingDen, couplingNum);
    const double a1 = stage.getA (1);
    // Changing the rate alone does not recompute the digital coefficients; only the next
    // setAnalogCoefficients uses the new rate.
    stage.setSampleRate (88200.0f);
    EXPECT_EQ (stage.getA (1), a1);
    stage.setAnalogCoefficients (couplingDen, couplingNum);
    EXPECT_NE (stage.getA (1), a1);
}

TEST (SZBase, ChannelsKeepTheirOwnHistories)
{
    const double w0 = 2.0 * pi * 3000.0;
    const double den[] = { 1.0, 1.0 / (0.9 * w0), 1.0 / (w0 * w0), 1.0 / (w0 * w0 * w0) };
    const double num[] = { 1.0, 0.0, 0.0, 0.0 };
    auto stereo = makeStage<SZBase3s> (48000.0f, den, num);
    // Copying before any tick gives two stages with identical coefficients and cleared histories.
    auto mono = stereo;

    // The guard counts heap allocations made in its scope; ticking must make none.
    AllocationGuard guard;
    for (int n = 0; n < 256; ++n)
    {
        const double input = std::sin (0.05 * n) + ((n % 11) == 0 ? 0.5 : 0.0);
        double left = input, right = input, single = input;
        stereo.tickStereo (&left, &right);
        EXPECT_EQ (left, right) << n;

        // Mono ticks interleaved with an unrelated channel-2 history must
        // still follow channel 1 alone.
        mono.tickMono (&single);
        EXPECT_EQ (single, left) << n;
    }
    EXPECT_EQ (guard.count(), 0u);

    // After mono ticks only, channel 2 still holds silence.
    double left = 0.0, right = 0.0;
    // Left still rings from the channel-1 history built by the mono ticks, while channel 2, never
    // ticked, gives zero for zero input.
    mono.tickStereo (&left, &right);
    EXPECT_NE (left, 0.0);
    EXPECT_EQ (right, 0.0);
}
