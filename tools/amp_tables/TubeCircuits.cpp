/*
 * Solves the tube and diode circuits whose outputs the amplifier tables sample. Smoothed tube and
 * grid-current models supply currents together with their derivatives. A bracketed one-dimensional
 * solver finds the roots of increasing functions. solveTriodeStage is the entry point for triode
 * stages with cathode memory: it turns the sample period into a capacitor conductance, tries
 * damped three-variable Newton from the caller's guess, and falls back to a nested bracketing
 * solve when Newton fails. The pentode, cathode-follower and diode stages each reduce to one or
 * two bracketed solves, and fitted component values are looked up by table label.
 */
#include "tools/amp_tables/TubeCircuits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// ln(1 + e^z). The upper branch keeps exp from overflowing for large z. Both branches agree with
// log1p(e^z) to double precision.
double softplus (double z)
{
    if (z > 35.0)
        return z + std::exp (-z);
    if (z < -40.0)
        return std::exp (z);
    return std::log1p (std::exp (z));
}

/** ln(1 + e^z) and its derivative, the logistic function, from one exp. */
struct Softplus
{
    double value, slope;
};

Softplus softplusWithSlope (double z)
{
    if (z > 35.0)
    {
        const double e = std::exp (-z);
        // For z > 35, 1 - e^-z equals the logistic 1/(1 + e^-z) to double precision.
        return { z + e, 1.0 - e };
    }
    const double e = std::exp (z);
    if (z < -40.0)
        return { e, e };
    return { std::log1p (e), e / (1.0 + e) };
}

struct Current
{
    double i, dVgk, dVak;
};

// Plate current of the smoothed triode model and its two partial derivatives, where E1 = vak/kp ·
// softplus(kp(1/mu + vgk/sqrt(kvb + vak²))) and I = 2·E1^ex/kg1. Current and slopes are all zero
// for a non-positive plate voltage, for deep cut-off, and for an E1 that is not positive,
// including NaN.
Current triodeCurrent (const KorenTriode& t, double vgk, double vak)
{
    if (vak <= 0.0)
        return { 0.0, 0.0, 0.0 };
    const double rInv = 1.0 / std::sqrt (t.kvb + vak * vak);
    const double z = t.kp * (1.0 / t.mu + vgk * rInv);
    if (z < -700.0)
        return { 0.0, 0.0, 0.0 }; // deep cut-off: e^z is below the double range
    const auto [sp, sig] = softplusWithSlope (z);
    const double e1 = vak / t.kp * sp;
    if (!(e1 > 0.0))
        return { 0.0, 0.0, 0.0 };
    // p = E1^(ex-1) serves both the current (p·E1 = E1^ex) and dI/dE1, so only one pow is needed.
    const double p = std::pow (e1, t.ex - 1.0);
    const double dIdE = 2.0 * t.ex * p / t.kg1;
    // dE1/dvak has two terms: the direct vak factor (sp/kp) and the change of the 1/sqrt(kvb +
    // vak²) divisor, whose derivative is -vak·rInv³.
    return { 2.0 * p * e1 / t.kg1, dIdE * vak * sig * rInv,
             dIdE * (sp / t.kp - sig * vgk * vak * vak * rInv * rInv * rInv) };
}

struct GridFlow
{
    double i, d;
};

// Smooth grid-cathode diode. The current tends to conductance·vgk well above zero and to zero
// below it, with the knee width set by sharpness; d is the slope.
GridFlow gridCurrent (const GridCurrent& g, double vgk)
{
    const auto [sp, sig] = softplusWithSlope (g.sharpness * vgk);
    return { g.conductance * sp / g.sharpness, g.conductance * sig };
}

/** Root of an increasing function on [lo, hi] with f(lo) <= 0 <= f(hi):
    Newton steps kept inside a shrinking bracket, bisection when Newton leaves it. */
template <typename F> double solveIncreasing (F&& f, double lo, double hi, double tolerance)
{
    // Each evaluation shrinks the bracket by the sign of f, so the bracket keeps the root even
    // while Newton steps are used. f returns {value, slope}. After 200 iterations the last
    // estimate is returned with no failure signal.
    double x = 0.5 * (lo + hi);
    for (int it = 0; it < 200; ++it)
    {
        const auto [v, d] = f (x);
        if (v == 0.0)
            return x;
        if (v < 0.0)
            lo = x;
        else
            hi = x;
        double next = (d > 0.0) ? x - v / d : 0.5 * (lo + hi);
        // The bracket is open, so a Newton step that lands on or past an end, or a NaN step,
        // becomes bisection. Example: lo = 0, hi = 10, x = 5, v = 1, d = 0.05 sets hi = 5 and
        // gives next = -15, so x becomes 2.5.
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        const double step = std::abs (next - x);
        x = next;
        if (step < tolerance || hi - lo < tolerance)
            return x;
    }
    return x;
}

/** Newton on the three node equations of the stage (grid, plate, cathode).
    c = Ck / dt is the capacitor's backward-Euler conductance (0: static). */
bool newtonStage (const TriodeStage& st, double x, double s, double c, TriodePoint& p)
{
    // Works on a copy, so the caller's guess changes only when the solve converges.
    TriodePoint q = p;
    const double gk = 1.0 / st.rk;
    for (int it = 0; it < 60; ++it)
    {
        const double vgk = q.vg - q.vk, vak = q.va - q.vk;
        const Current ia = triodeCurrent (st.tube, vgk, vak);
        const GridFlow ig = gridCurrent (st.grid, vgk);

        // The residuals are node currents. At the grid: source current in minus grid current. At
        // the plate: resistor current minus plate current. At the cathode: backward-Euler
        // capacitor current c·(vk - s) plus resistor current minus both tube currents, where s is
        // the previous cathode voltage.
        const double f1 = (x - q.vg) / st.rg - ig.i;
        const double f2 = (st.supply - q.va) / st.ra - ia.i;
        const double f3 = c * (q.vk - s) + q.vk * gk - ia.i - ig.i;

        // Jacobian rows d/d(vg, va, vk).
        const double j11 = -1.0 / st.rg - ig.d, j12 = 0.0, j13 = ig.d;
        // The tube currents depend only on differences to vk, so their cathode derivative is minus
        // the sum of the other two; j23, j31 and j33 carry that sign.
        const double j21 = -ia.dVgk, j22 = -1.0 / st.ra - ia.dVak, j23 = ia.dVgk + ia.dVak;
        const double j31 = -ia.dVgk - ig.d, j32 = -ia.dVak, j33 = c + gk + ia.dVgk + ia.dVak + ig.d;

        const double det =
            j11 * (j22 * j33 - j23 * j32) - j12 * (j21 * j33 - j23 * j31) + j13 * (j21 * j32 - j22 * j31);
        // A zero, NaN or infinite determinant ends the attempt, so solveTriodeStage can fall back.
        if (!(std::abs (det) > 0.0) || !std::isfinite (det))
            return false;
        // Cramer's rule for J d = -f.
        const double b1 = -f1, b2 = -f2, b3 = -f3;
        const double dg =
            (b1 * (j22 * j33 - j23 * j32) - j12 * (b2 * j33 - j23 * b3) + j13 * (b2 * j32 - j22 * b3)) / det;
        const double da =
            (j11 * (b2 * j33 - j23 * b3) - b1 * (j21 * j33 - j23 * j31) + j13 * (j21 * b3 - b2 * j31)) / det;
        const double dk =
            (j11 * (j22 * b3 - b2 * j32) - j12 * (j21 * b3 - b2 * j31) + b1 * (j21 * j32 - j22 * j31)) / det;
        if (!std::isfinite (dg) || !std::isfinite (da) || !std::isfinite (dk))
            return false;

        // Newton converges quadratically here: once a step is this small, the
        // error left after taking it is of the order of its square, far below
        // the float resolution of the tables. Stopping here rather than one
        // step later halves the generation time.
        const bool converged = std::abs (dg) < 1e-6 && std::abs (da) < 1e-5 && std::abs (dk) < 1e-7;
        // Damping scales the whole step, keeping its direction, so the grid moves at most 5 V, the
        // plate 50 V and the cathode 1 V per iteration. Example: da = 200 with small dg and dk
        // gives scale = 0.25. The 1e-300 floor avoids division by zero.
        double scale = 1.0;
        scale = std::min (scale, 5.0 / std::max (std::abs (dg), 1e-300));
        scale = std::min (scale, 50.0 / std::max (std::abs (da), 1e-300));
        scale = std::min (scale, 1.0 / std::max (std::abs (dk), 1e-300));
        q.vg += scale * dg;
        // The plate is never pushed above the supply.
        q.va = std::min (q.va + scale * da, st.supply);
        q.vk += scale * dk;
        // Convergence is judged on the unscaled step, which is then still applied before
        // returning; at those sizes the scale is 1.
        if (converged)
        {
            p = q;
            return true;
        }
    }
    return false;
}

/** Nested bracketing solve: for a trial cathode voltage the grid and plate
    equations each have one root; the cathode balance then rises with Vk. */
bool nestedStage (const TriodeStage& st, double x, double s, double c, TriodePoint& p)
{
    const double gk = 1.0 / st.rk;
    TriodePoint q{};
    // Gives the cathode residual for a trial vk by solving the grid node and then the plate node
    // at that vk, leaving both roots in q. Each inner residual rises with its unknown, on the
    // brackets [min(x, vk) - 2, x] and [vk, supply].
    auto inner = [&] (double vk)
    {
        q.vk = vk;
        const double vgLo = std::min (x, vk) - 2.0;
        q.vg = solveIncreasing (
            [&] (double vg)
            {
                const GridFlow ig = gridCurrent (st.grid, vg - vk);
                return std::pair{ ig.i - (x - vg) / st.rg, ig.d + 1.0 / st.rg };
            },
            vgLo, x, 1e-13);
        q.va = solveIncreasing (
            [&] (double va)
            {
                const Current ia = triodeCurrent (st.tube, q.vg - vk, va - vk);
                return std::pair{ ia.i - (st.supply - va) / st.ra, ia.dVak + 1.0 / st.ra };
            },
            vk, st.supply, 1e-12);
        const Current ia = triodeCurrent (st.tube, q.vg - vk, q.va - vk);
        const GridFlow ig = gridCurrent (st.grid, q.vg - vk);
        return c * (vk - s) + vk * gk - ia.i - ig.i;
    };
    const double g = c + gk;
    // At lo the capacitor and resistor terms cancel (vk·g = c·s), so the residual is minus the
    // tube currents. At hi, vk·g - c·s equals supply/ra + (max(x, 0) + 2)/rg. Without a sign
    // change across [lo, hi] the fallback fails and p is left as it was. With c = 0, lo is 0.
    double lo = c * s / g;
    double hi = (c * s + st.supply / st.ra + (std::max (x, 0.0) + 2.0) / st.rg) / g;
    if (inner (lo) > 0.0 || inner (hi) < 0.0)
        return false;
    // Plain bisection down to a 1e-14 V bracket or 200 halvings.
    for (int it = 0; it < 200 && hi - lo > 1e-14; ++it)
    {
        const double mid = 0.5 * (lo + hi);
        (inner (mid) < 0.0 ? lo : hi) = mid;
    }
    // A final evaluation at the midpoint leaves q holding the grid and plate roots for the
    // returned cathode voltage.
    inner (0.5 * (lo + hi));
    p = q;
    return std::isfinite (q.vg) && std::isfinite (q.va) && std::isfinite (q.vk);
}
} // namespace

// dt <= 0 gives c = 0, the stage with the capacitor removed. If Newton fails the guess is still
// the caller's when the nested solve starts, and usedFallback, which may be null, reports which
// path ran.
bool solveTriodeStage (const TriodeStage& stage, double x, double s, double dt, TriodePoint& guess, bool* usedFallback)
{
    const double c = (dt > 0.0) ? stage.ck / dt : 0.0;
    if (usedFallback != nullptr)
        *usedFallback = false;
    if (newtonStage (stage, x, s, c, guess))
        return true;
    if (usedFallback != nullptr)
        *usedFallback = true;
    return nestedStage (stage, x, s, c, guess);
}

double plateVoltage (const TriodeStage& stage, const TriodePoint& p)
{
    // Computed from the resistor drop at the solved currents rather than from p.va, which Newton
    // clamps to the supply.
    return stage.supply - stage.ra * triodeCurrent (stage.tube, p.vg - p.vk, p.va - p.vk).i;
}

// Cathode-follower output: the cathode voltage at which the cathode-resistor current equals the
// plate current, with the plate held at the supply, searched on [0, max(x, 0) + 50].
double cathodeFollower (double supply, double rk, const KorenTriode& tube, double x)
{
    return solveIncreasing (
        [&] (double vk)
        {
            const Current ia = triodeCurrent (tube, x - vk, supply - vk);
            return std::pair{ vk / rk - ia.i, 1.0 / rk + ia.dVgk + ia.dVak };
        },
        0.0, std::max (x, 0.0) + 50.0, 1e-13);
}

double pentodePlateVoltage (const PentodeStage& st, double x)
{
    // The grid voltage comes first, from the same smooth grid diode behind rg. The control term
    // then uses vg/supply, so the drive is independent of the plate voltage, and plate current is
    // drive·atan(va/kvb).
    const double vg = solveIncreasing (
        [&] (double v)
        {
            const GridFlow ig = gridCurrent (st.grid, v);
            return std::pair{ ig.i - (x - v) / st.rg, ig.d + 1.0 / st.rg };
        },
        std::min (x, 0.0) - 2.0, x, 1e-13);
    const KorenPentode& t = st.tube;
    const double e1 = st.supply / t.kp * softplus (t.kp * (1.0 / t.mu + vg / st.supply));
    const double drive = (e1 > 0.0) ? 2.0 * std::pow (e1, t.ex) / t.kg1 : 0.0;
    // No drive means no plate current, so the plate sits at the supply.
    if (drive == 0.0)
        return st.supply;
    const double va = solveIncreasing (
        [&] (double v)
        {
            const double ip = drive * std::atan (v / t.kvb);
            const double d = drive * t.kvb / (t.kvb * t.kvb + v * v);
            return std::pair{ ip - (st.supply - v) / st.ra, d + 1.0 / st.ra };
        },
        0.0, st.supply, 1e-12);
    return st.supply - st.ra * drive * std::atan (va / t.kvb);
}

double diodeClipper (const DiodeClipper& d, double x)
{
    const double ax = std::abs (x);
    const double nvt = d.emission * d.thermal;
    // Series current through r1 + r2 and a diode pair whose voltage is nvt·asinh(I/2Is), solved
    // for |x|. The bracket gives f = -|x| at zero current and f >= 0 at |x|/(r1 + r2). The output
    // is |x| minus the r1 drop with the sign of x restored, so x = 0 gives 0 and the curve is odd.
    const double i = solveIncreasing (
        [&] (double cur)
        {
            const double u = cur / (2.0 * d.saturation);
            return std::pair{ cur * (d.r1 + d.r2) + nvt * std::asinh (u) - ax,
                              d.r1 + d.r2 + nvt / (2.0 * d.saturation * std::sqrt (1.0 + u * u)) };
        },
        0.0, ax / (d.r1 + d.r2), 1e-18);
    const double v = ax - d.r1 * i;
    return x < 0.0 ? -v : v;
}

namespace
{
using M = CircuitValues::Model;
// Scale factors for the table below, giving ohms and farads.
constexpr double k = 1.0e3, u = 1.0e-6;

// Plate and cathode resistors, cathode capacitor, grid source resistance and
// grid-current series resistance of each stage, fitted to the catalogue.
// The two 20 uF stages (A2, C2) are the fully bypassed, high-gain ones.
const std::array<CircuitValues, 35> fitted{ {
    // label  model            Ra          Rk          Ck          Rg          1/Gg       extra
    { "A1", M::triode2D, 220.6 * k, 1.8749 * k, 0.97183 * u, 76.028 * k, 2.2307 * k, 0.0 },
    { "A2", M::triode2D, 99.991 * k, 1.6921 * k, 19.665 * u, 574.71 * k, 2.4456 * k, 0.0 },
    { "A3", M::triodeCurve, 118.88 * k, 1.2903 * k, 0.0, 81.806 * k, 2.455 * k, 0.0 },
    { "A4", M::triode2D, 247.58 * k, 1.6852 * k, 1.0906 * u, 135.72 * k, 1.1108 * k, 102.43 },
    { "A5", M::triodeCurve, 222.14 * k, 2.2282 * k, 0.0, 60.51 * k, 3.388 * k, 0.0 },
    { "A6", M::triodeCurve, 119.72 * k, 2.7692 * k, 0.0, 84.432 * k, 2.3843 * k, 0.0 },
    { "A7", M::triode2D, 100.63 * k, 2.027 * k, 0.89646 * u, 1252.7 * k, 5.2941 * k, 0.0 },
    { "A8", M::triodeCurve, 129.12 * k, 1.4502 * k, 0.0, 95.781 * k, 2.09 * k, 0.0 },
    { "A9", M::triodeCurve, 92.105 * k, 0.5781 * k, 0.0, 124.05 * k, 2.2047 * k, 0.0 },
    { "A10", M::pentodeCurve, 2.1859 * k, 0.0, 0.0, 6.138 * k, 2.8864 * k, 13.01 },

    { "B1", M::triode2D, 219.73 * k, 1.7891 * k, 1.0173 * u, 64.807 * k, 1.908 * k, 0.0 },
    { "B2", M::triode2D, 217.93 * k, 1.9967 * k, 0.364 * u, 30.26 * k, 1.7922 * k, 0.0 },
    { "B3", M::triode2D, 220.27 * k, 2.5745 * k, 1.805 * u, 51.108 * k, 3.003 * k, 0.0 },
    { "B4", M::triode2D, 100.62 * k, 2.1487 * k, 0.84548 * u, 4644.6 * k, 19.641 * k, 0.0 },
    { "B5", M::triodeCurve, 110.77 * k, 1.1605 * k, 0.0, 72.602 * k, 2.7712 * k, 0.0 },
    { "B6", M::triode2D, 219.64 * k, 1.7006 * k, 1.0654 * u, 178.73 * k, 1.627 * k, 0.0 },
    { "B7", M::triodeCurve, 225.42 * k, 2.2799 * k, 0.0, 61.434 * k, 3.3935 * k, 0.0 },
    { "B8", M::triodeCurve, 116.13 * k, 2.669 * k, 0.0, 88.718 * k, 2.2642 * k, 0.0 },
    { "B9", M::triodeCurve, 109.58 * k, 1.1422 * k, 0.0, 65.356 * k, 3.092 * k, 0.0 },
    { "B10", M::triodeCurve, 95.321 * k, 0.61151 * k, 0.0, 88.301 * k, 1.702 * k, 0.0 },
    { "B11", M::pentodeCurve, 1.6432 * k, 0.0, 0.0, 7.5507 * k, 2.6489 * k, 8.913 },

    { "C1", M::triode2D, 100.59 * k, 1.7153 * k, 0.89554 * u, 57.023 * k, 3.338 * k, 0.0 },
    { "C2", M::triode2D, 100.02 * k, 1.5598 * k, 17.249 * u, 50.438 * k, 2.9663 * k, 0.0 },
    { "C3", M::triodeCurve, 92.724 * k, 1.3495 * k, 0.0, 62.725 * k, 3.3986 * k, 0.0 },
    { "C4", M::triodeCurve, 91.277 * k, 1.3237 * k, 0.0, 60.468 * k, 3.4625 * k, 0.0 },
    { "C5", M::cathodeFollower, 0.0, 100.0 * k, 0.0, 0.0, 0.0, 0.0 },
    { "C6", M::triode2D, 219.73 * k, 1.8434 * k, 0.97423 * u, 77.351 * k, 2.2773 * k, 0.0 },
    { "C7", M::diode, 10.0 * k, 0.0, 0.0, 0.0, 0.0, 1386.3 },
    { "C8", M::triode2D, 100.19 * k, 1.9102 * k, 0.95388 * u, 56.738 * k, 3.3301 * k, 0.0 },
    { "C9", M::triodeCurve, 101.5 * k, 1.0227 * k, 0.0, 59.162 * k, 3.3568 * k, 0.0 },
    { "C10", M::triode2D, 219.08 * k, 1.5846 * k, 1.1334 * u, 144.32 * k, 1.3168 * k, 0.0 },
    { "C11", M::triodeCurve, 208.02 * k, 2.0438 * k, 0.0, 55.299 * k, 3.2063 * k, 0.0 },
    { "C12", M::triodeCurve, 97.623 * k, 2.1321 * k, 0.0, 32.803 * k, 1.954 * k, 0.0 },
    { "C13", M::triodeCurve, 98.29 * k, 0.63959 * k, 0.0, 119.23 * k, 1.9237 * k, 0.0 },
    { "C14", M::pentodeCurve, 1.2853 * k, 0.0, 0.0, 8.0374 * k, 2.4884 * k, 5.002 },
} };
} // namespace

// Linear search by label that returns the first match, or nullptr when no entry has that label.
// The pointer refers to the static table.
const CircuitValues* circuitValuesFor (std::string_view label)
{
    for (const auto& v : fitted)
        if (v.label == label)
            return &v;
    return nullptr;
}
