#include "dsp/TransformerSS.h"

#include <cmath>
#include <numbers>

namespace
{
/** Per tabulated rate: the input range R of the curve, its end value and
    how much flatter it is at the ends than at the centre. The end values
    and slope ratios describe the core's saturation; R sets the drive level
    at which it starts. */
struct CurveShape
{
    double range;
    double endValue;
    double endSlopeRatio;
};

constexpr CurveShape curveShapes[EffectiveRate::numTabulatedRates] = {
    { 132863.0, 1.30537, 52.0 },   { 144392.0, 1.30564, 55.0 },   { 263207.0, 1.30714, 86.0 },
    { 286256.0, 1.30730, 92.0 },   { 523816.0, 1.30815, 156.0 },  { 569909.0, 1.30823, 168.0 },
    { 1045000.0, 1.30869, 296.0 }, { 1137182.0, 1.30873, 321.0 },
};

constexpr double stateGainPerHz = 2.004166666666667;    // c1 / rate = 481/240
constexpr double inputCoefficient = 3.3333333333333335; // 10/3
constexpr double stepGainPerHz = 0.13;
constexpr double cornerHz = 3.16;

/** The saturating curve over u = a / R in -1..1:
        f(u) = sigma u / (1 + |sigma u / L|^n)^(1/n),
    linear with slope sigma near 0, odd, strictly increasing, flattening
    smoothly towards +-L. sigma puts the small-signal pole at
    exp(-2 pi 3.16 / rate): c1 sigma / R = that pole. With f(1) = E and
    f'(1) / f'(0) = 1 / K, (1 + z)^(1/n) = sigma / E and 1 + z = K E / sigma
    for z = (sigma / L)^n, which gives n and L in closed form. */
struct SaturatingCurve
{
    double sigma;
    double limit;
    double exponent;

    static SaturatingCurve fit (double nominalRate, const CurveShape& shape)
    {
        const double pole = std::exp (-2.0 * std::numbers::pi * cornerHz / nominalRate);
        const double sigma = shape.range * pole / (stateGainPerHz * nominalRate);
        const double onePlusZ = shape.endSlopeRatio * shape.endValue / sigma;
        const double exponent = std::log (onePlusZ) / std::log (sigma / shape.endValue);
        const double limit = sigma / std::pow (onePlusZ - 1.0, 1.0 / exponent);
        return { sigma, limit, exponent };
    }

    double operator() (double u) const
    {
        const double linear = sigma * u;
        return linear / std::pow (1.0 + std::pow (std::abs (linear / limit), exponent), 1.0 / exponent);
    }
};

/** The eight curves, built once on first use. Each is computed on its upper
    half and mirrored, so point j is exactly minus point 2047 - j and an
    argument of 0 (halfway between the two centre points) reads exactly 0. */
struct CurveSet
{
    double values[EffectiveRate::numTabulatedRates][TransformerSS::curveLength];

    CurveSet()
    {
        constexpr int last = TransformerSS::curveLength - 1;
        for (int r = 0; r < EffectiveRate::numTabulatedRates; ++r)
        {
            const auto curve = SaturatingCurve::fit (EffectiveRate::nominalRates[r], curveShapes[r]);
            for (int j = TransformerSS::curveLength / 2; j <= last; ++j)
            {
                const double u = (2.0 * j - last) / last;
                const double value = curve (u);
                values[r][j] = value;
                values[r][last - j] = -value;
            }
        }
    }
};

/** The range that keeps curve r's small-signal behaviour at another rate.
    The loop gain is c1 sigma / R with c1 proportional to the rate, so R
    scales with rate / nominal; the second factor moves the pole from
    exp(-2 pi 3.16 / nominal) to exp(-2 pi 3.16 / rate), keeping the corner
    at 3.16 Hz and the passband gain at 1.002. At the nominal rate both
    factors are exactly 1. */
double scaledCurveRange (int r, double rate)
{
    const double nominal = EffectiveRate::nominalRates[r];
    const double poleShift = std::exp (2.0 * std::numbers::pi * cornerHz * (1.0 / rate - 1.0 / nominal));
    return curveShapes[r].range * (rate / nominal) * poleShift;
}

const CurveSet& sharedCurves()
{
    static const CurveSet curves;
    return curves;
}
} // namespace

TransformerSS::TransformerSS() noexcept
{
    name = "DspBase";
    curve = sharedCurves().values[0];
    curveIndex = 0;
    curveRange = curveShapes[0].range;
    TransformerSS::reset();
    TransformerSS::initCoefficients();
}

const double* TransformerSS::getCurve (int rateIndex) noexcept
{
    const int r = rateIndex < 0 ? 0 : (rateIndex >= EffectiveRate::numTabulatedRates ? 0 : rateIndex);
    return sharedCurves().values[r];
}

double TransformerSS::getNominalCurveRange (int rateIndex) noexcept
{
    const int r = rateIndex < 0 ? 0 : (rateIndex >= EffectiveRate::numTabulatedRates ? 0 : rateIndex);
    return curveShapes[r].range;
}

void TransformerSS::updateCoefficients()
{
    const float rate = EffectiveRate::effectiveRate (sampleRate, oversamplingExponent);
    if (rate == effectiveRate)
        return;

    int r = EffectiveRate::rateIndex (rate, -1);
    if (r < 0)
        r = EffectiveRate::nearestRateIndex (rate);
    curveIndex = r;
    curve = sharedCurves().values[r];
    curveRange = scaledCurveRange (r, static_cast<double> (rate));

    const double period = 1.0 / static_cast<double> (rate);
    stateGain = stateGainPerHz / period;
    inputCoefficient1 = inputCoefficient;
    inputCoefficient2 = inputCoefficient;
    oldStateGain = -stepGainPerHz / period;
    newStateGain = stepGainPerHz / period;
    effectiveRate = rate;
}
