#pragma once

#include "dsp/ModSZBase.h"
#include "dsp/SZBase.h"

#include <cmath>

#include <span>

/* The circuit stages of the three amplifiers come in four shapes, each written
   once here as a template over a "network" type that carries only data:

     FixedStage<Network>             knob-less network, constant den/num
     GainStage<Network>              every coefficient quadratic in the gain fraction g
     ToneStackMasterStage<Network>   a_i = (K + v) X_i - v^2 Y_i,  b_i = v Z_i
     PresenceResonanceStage<Network> every coefficient c0 + cp p + cr r + cpr p r

   A stage class is then a thin, final class with the circuit's name:

       class Mark1PostTube4Stage final : public FixedStage<Mark1PostTube4Network> {};

   Circuits shared between amplifiers share their network type (another
   amplifier's identical coupling or feedback network names the same struct);
   networks that differ only in one pot law derive from the other network
   struct and redeclare that one static function.

   Each shape offers computePrototype (den, num): the analog coefficients at
   the stored knob values, exactly as handed over, for tests and checks.

   All prototypes are in ascending powers of s (den = a0..aN, num = b0..bN).
   Knob setters only store the raw 0..1 value; updateCoefficients applies the
   pot laws, builds the prototype and hands it to the base. Stages on a ramped
   base therefore get a pending target that the owning chain ramps in at its
   next block (beginCoefficientRamp).

   Threads: stages are single-threaded; setters and updateCoefficients run on
   the audio thread, at a block start (docs/architecture.md). */

// ---------------------------------------------------------------------------
// Pot laws
// ---------------------------------------------------------------------------

/** Audio-taper pot law (a^x - 1) / (a - 1) in single precision, with a and
    a - 1 given as the float constants of the circuit tables. Returns float so
    laws nest: the inner result is the outer law's exponent. */
struct DividedPotLaw
{
    float a;
    float aMinusOne;

    float operator() (float x) const noexcept { return (::powf (a, x) - 1.0f) / aMinusOne; }
};

/** The same law with the division by a - 1 done as a multiplication by a
    float factor, as the tables do for 9 (x 0.125) and 81 (x 0.0125). */
struct ScaledPotLaw
{
    float a;
    float factor;

    float operator() (float x) const noexcept { return (::powf (a, x) - 1.0f) * factor; }
};

/** The pot laws the three amplifiers use. Each gives exactly 0 at 0 and
    exactly 1 at 1. */
namespace PotLaws
{
inline constexpr DividedPotLaw log361{ 361.0f, 360.0f };
inline constexpr DividedPotLaw log32{ 32.0f, 31.0f };
inline constexpr DividedPotLaw log16{ 16.0f, 15.0f };
inline constexpr DividedPotLaw log5445{ 5.445f, 4.445f };
inline constexpr DividedPotLaw log2231{ 2.2313356f, 1.2313356f };
inline constexpr ScaledPotLaw log9{ 9.0f, 0.125f };
inline constexpr ScaledPotLaw log81{ 81.0f, 0.0125f };
} // namespace PotLaws

/** A float pot fraction widened for the double coefficient arithmetic. */
inline double widen (float fraction) noexcept
{
    return static_cast<double> (fraction);
}

/** Presence fraction p, the same law in every amplifier: the 10 kOhm presence
    pot is wired reverse log (81), so p falls from 1 to 0 as the knob rises.
    The complement is rounded through float once more (q = 1 - p in float,
    then 1 - q in double), as the original tables did. */
inline double presenceFraction (float presence) noexcept
{
    const float p = PotLaws::log81 (1.0f - presence);
    const float q = 1.0f - p;
    return 1.0 - static_cast<double> (q);
}

// ---------------------------------------------------------------------------
// Hand-over
// ---------------------------------------------------------------------------

/** Hands a full-order prototype to a ramped stage, dropping the top orders
    whose den and num coefficients are both exactly zero. That happens where
    a pot at an end stop shorts a capacitor (gain 0 or 1, low 0 with mid 1,
    resonance 0): converted at the full order, the filter would keep an
    undamped pole at z = -1 and a Nyquist tone left in its state after a ramp
    would never die away. The reduced prototype has the same response. */
template <int N> void handOverPrototype (ModSZBaseRamped<N>& stage, const double* den, const double* num) noexcept
{
    int trueOrder = N;
    while (trueOrder > 0 && den[trueOrder] == 0.0 && num[trueOrder] == 0.0)
        --trueOrder;
    stage.setAnalogCoefficientsOfOrder (den, num, trueOrder);
}

// ---------------------------------------------------------------------------
// Fixed networks
// ---------------------------------------------------------------------------

/** Knob-less network on the immediate base of its order.

    Network: static constexpr int order (1..3);
             static constexpr double den[order + 1], num[order + 1]. */
template <typename Network> class FixedStage : public SZBaseImmediate<Network::order>
{
public:
    using NetworkType = Network;

    void updateCoefficients() override { this->setAnalogCoefficients (Network::den, Network::num); }
};

// ---------------------------------------------------------------------------
// Gain stages
// ---------------------------------------------------------------------------

/** c0 + c1 g + c2 g^2: one prototype coefficient of a gain network, with the
    gain pot split into g R (lower portion) and (1 - g) R (upper portion). */
struct GainQuadratic
{
    double c0, c1, c2;

    double operator() (double g) const noexcept { return c0 + c1 * g + c2 * g * g; }
};

template <int N> struct GainPolynomials
{
    GainQuadratic den[N + 1]; // a0..aN
    GainQuadratic num[N + 1]; // b0..bN
};

/** Gain control on the ramped base of its order.

    Network: static constexpr int order (1..5);
             static double gainFraction (float gain): the pot law;
             static constexpr GainPolynomials<order> polynomials. */
template <typename Network> class GainStage : public ModSZBaseRamped<Network::order>
{
public:
    static constexpr int N = Network::order;
    using NetworkType = Network;

    GainStage() noexcept { ModSZBaseRamped<N>::init(); }

    void setGain (float value) noexcept { gain = value; }
    float getGain() const noexcept { return gain; }

    /** The analog prototype at the stored knob value, as handed over. */
    void computePrototype (double* den, double* num) const noexcept
    {
        const double g = Network::gainFraction (gain);
        for (int i = 0; i <= N; ++i)
        {
            den[i] = Network::polynomials.den[i](g);
            num[i] = Network::polynomials.num[i](g);
        }
    }

    void updateCoefficients() override
    {
        double den[N + 1], num[N + 1];
        computePrototype (den, num);
        handOverPrototype (*this, den, num);
    }

private:
    float gain = 0.0f;
};

// ---------------------------------------------------------------------------
// Tone stack with master
// ---------------------------------------------------------------------------

/** The monomials l^a m^b t^c (a <= 1, b <= 2, c <= 2) of the tone-stack
    polynomials, in the fractions of the low (l), mid (m) and high (t) pots. */
enum class ToneTerm
{
    one,
    l,
    m,
    t,
    lm,
    lt,
    mt,
    mm,
    tt,
    lmt,
    lmm,
    ltt,
    mmt,
    mtt,
    lmmt,
    lmtt,
    mmtt,
    lmmtt,
};

inline constexpr int numToneTerms = 18;

/** One monomial row of the X, Y or Z tables: its coefficient in the s^0..s^3 terms. */
struct ToneStackRow
{
    ToneTerm term;
    double c[4];
};

/** Value of every monomial at the given fractions, indexed by ToneTerm. */
struct ToneTermValues
{
    double v[numToneTerms];

    ToneTermValues (double l, double m, double t) noexcept
        : v{ 1.0,
             l,
             m,
             t,
             l * m,
             l * t,
             m * t,
             m * m,
             t * t,
             l * m * t,
             l * m * m,
             l * t * t,
             m * m * t,
             m * t * t,
             l * m * m * t,
             l * m * t * t,
             m * m * t * t,
             l * m * m * t * t }
    {
    }

    double operator[] (ToneTerm term) const noexcept { return v[static_cast<int> (term)]; }
};

/** Sums one table column set: out[i] = sum over rows of c[i] * monomial. */
inline void evaluateToneTable (std::span<const ToneStackRow> rows, const ToneTermValues& terms, double* out) noexcept
{
    for (int i = 0; i < 4; ++i)
        out[i] = 0.0;
    for (const auto& row : rows)
    {
        const double value = terms[row.term];
        for (int i = 0; i < 4; ++i)
            out[i] += row.c[i] * value;
    }
}

/** Tone stack followed by the master pot (1 MOhm, fraction v) loading into a
    resistor to ground of K MOhm, order 3 on ModSZBase3y:

        a_i = (K + v) X_i - v^2 Y_i,   b_0 = 0,   b_i = v Z_i   (i = 0..3)

    X, Y, Z are polynomials in l, m, t given as ToneStackRow tables (rows in
    any order, absent monomials left out). Master 0 gives silence.

    With low at 0 and mid at 1 the low pot and the upper mid portion are both
    shorts, the bass and mid capacitors sit in parallel and the network drops to
    order 2: the s^3 terms cancel in theory but leave a rounding residue in
    the tables, so they are set to exactly 0 there.

    Network: static constexpr double seriesRatio (K);
             static double lowFraction (float low), masterFraction (float master);
             static constexpr ToneStackRow x[], y[], z[].
    Mid and high are linear in every amplifier. */
template <typename Network> class ToneStackMasterStage : public ModSZBase3y
{
public:
    using NetworkType = Network;

    ToneStackMasterStage() noexcept { ModSZBase3y::init(); }

    void setLow (float value) noexcept { low = value; }
    void setMid (float value) noexcept { mid = value; }
    void setHigh (float value) noexcept { high = value; }
    void setMaster (float value) noexcept { master = value; }
    float getLow() const noexcept { return low; }
    float getMid() const noexcept { return mid; }
    float getHigh() const noexcept { return high; }
    float getMaster() const noexcept { return master; }

    void computePrototype (double* den, double* num) const noexcept
    {
        const double l = Network::lowFraction (low);
        const double m = widen (mid);
        const double t = widen (high);
        const double v = Network::masterFraction (master);

        const ToneTermValues terms (l, m, t);
        double x[4], y[4], z[4];
        evaluateToneTable (Network::x, terms, x);
        evaluateToneTable (Network::y, terms, y);
        evaluateToneTable (Network::z, terms, z);

        for (int i = 0; i < 4; ++i)
        {
            den[i] = (Network::seriesRatio + v) * x[i] - v * v * y[i];
            num[i] = i == 0 ? 0.0 : v * z[i];
        }
        if (l == 0.0 && m == 1.0)
        {
            den[3] = 0.0;
            num[3] = 0.0;
        }
    }

    void updateCoefficients() override
    {
        double den[4], num[4];
        computePrototype (den, num);
        handOverPrototype (*this, den, num);
    }

private:
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float master = 0.0f;
};

// ---------------------------------------------------------------------------
// Presence and resonance
// ---------------------------------------------------------------------------

/** c0 + cp p + cr r + cpr p r: one prototype coefficient of the power amp's
    feedback network, with p the presence and r the resonance fraction. */
struct PresenceResonanceTerm
{
    double c0, cp, cr, cpr;

    double operator() (double p, double r) const noexcept { return c0 + cp * p + cr * r + cpr * p * r; }
};

struct PresenceResonancePolynomials
{
    PresenceResonanceTerm den[4]; // a0..a3
    PresenceResonanceTerm num[4]; // b0..b3
};

/** Presence and resonance network in the power amp's negative feedback path,
    order 3 on ModSZBase3y. Resonance 0 shorts the capacitor across the
    resonance pot and drops the network to order 2 (a3 = b3 = 0 exactly).

    Network: static double resonanceFraction (float resonance);
             static constexpr PresenceResonancePolynomials polynomials.
    The presence law is presenceFraction in every amplifier. */
template <typename Network> class PresenceResonanceStage : public ModSZBase3y
{
public:
    using NetworkType = Network;

    PresenceResonanceStage() noexcept { ModSZBase3y::init(); }

    void setPresence (float value) noexcept { presence = value; }
    void setResonance (float value) noexcept { resonance = value; }
    float getPresence() const noexcept { return presence; }
    float getResonance() const noexcept { return resonance; }

    void computePrototype (double* den, double* num) const noexcept
    {
        const double p = presenceFraction (presence);
        const double r = Network::resonanceFraction (resonance);
        for (int i = 0; i < 4; ++i)
        {
            den[i] = Network::polynomials.den[i](p, r);
            num[i] = Network::polynomials.num[i](p, r);
        }
    }

    void updateCoefficients() override
    {
        double den[4], num[4];
        computePrototype (den, num);
        handOverPrototype (*this, den, num);
    }

private:
    float presence = 0.0f;
    float resonance = 0.0f;
};
