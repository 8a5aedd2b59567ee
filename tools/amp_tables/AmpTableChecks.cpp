/*
 * Checks a flat float blob of amplifier lookup tables against a catalogue of layout rules and
 * expected landmark values, collecting notes and failures in a Report. verifyBlob first runs
 * checkLayout, which tests the blob's size, the 16-byte alignment of each table, that gaps and
 * padding are zero, and that every value is finite. Only when that adds no failure does it run
 * checkTable for each catalogued table. checkTable sends two-dimensional tube tables to check2D,
 * which tests the rate weights, monotonic shape, a single stable idle point and the printed
 * landmarks of both outputs; every other table goes to checkCurve, which tests a one-dimensional
 * curve against the shape and landmarks listed for its label. Landmarks are kept as printed
 * decimal strings, so each tolerance follows the number of digits printed.
 */
#include "tools/amp_tables/AmpTableChecks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace AmpTableChecks
{
namespace
{
using namespace AmpTableLayout;

// Formats into a 512-byte stack buffer; snprintf truncates longer output, so a long message is cut
// short rather than overrunning the buffer.
template <typename... Args> std::string format (const char* fmt, Args... args)
{
    char buffer[512];
    std::snprintf (buffer, sizeof (buffer), fmt, args...);
    return buffer;
}

/** A catalogue value as printed: its value and the unit of its last digit. */
struct Printed
{
    // unit is ten to the power of minus the printed decimals: "160.9" gives value 160.9 and unit
    // 0.1, while "98" gives unit 1.
    double value, unit;
};

Printed printed (const char* text)
{
    // Every character after the dot counts as a decimal, so landmark strings must be plain
    // decimals without an exponent.
    const char* dot = std::strchr (text, '.');
    const int decimals = dot != nullptr ? int (std::strlen (dot + 1)) : 0;
    return { std::strtod (text, nullptr), std::pow (10.0, -decimals) };
}

/** Plate-level landmarks and cathode-voltage excursions at 44.1 kHz. */
struct Landmarks2D
{
    // Matched against the table's label to pick its landmark row.
    std::string_view label;
    // Printed targets for output 1 at the middle x entry and at xMax, each at the lowest and the
    // highest state, and for the lowest and highest output-2 value over the grid at rate index 0.
    const char *out1ZeroLow, *out1ZeroHigh, *out1MaxLow, *out1MaxHigh, *out2Min, *out2Max;
};

// One row per 2-D table; check2D fails with "no landmarks" when a table's label is not listed
// here.
constexpr std::array<Landmarks2D, 14> landmarks2D{ {
    { "A1", "99.97", "160.9", "9.744", "10.81", "0.5926", "1.515" },
    { "A2", "153.6", "185.7", "37.77", "38.37", "1.099", "1.701" },
    { "A4", "87.17", "158.3", "15.53", "16.64", "0.3951", "1.413" },
    { "A7", "147.7", "197.6", "35.49", "36.47", "0.9877", "2.024" },
    { "B1", "140.9", "210.7", "13.61", "14.93", "0.8889", "1.919" },
    { "B2", "163.7", "309.7", "2.719", "6.887", "1.164", "5.878" },
    { "B3", "163.2", "279.3", "5.372", "7.485", "1.194", "3.215" },
    { "B4", "203.2", "283.0", "39.11", "40.72", "1.383", "3.035" },
    { "B6", "144.6", "221.9", "13.79", "14.96", "0.8889", "2.020" },
    { "C1", "172.0", "260.0", "12.09", "14.55", "1.084", "3.036" },
    { "C2", "178.0", "268.0", "4.295", "6.528", "1.199", "3.404" },
    { "C6", "126.0", "194.4", "11.99", "13.25", "0.7900", "1.816" },
    { "C8", "178.4", "254.9", "35.81", "41.57", "1.185", "2.826" },
    { "C10", "134.6", "218.8", "15.87", "17.19", "0.7900", "2.017" },
} };

// Chooses which shape test checkCurve runs; falling, pushPull and dip curves are also checked for
// being held exactly at the supply rail from xMin.
enum class CurveShape
{
    falling,         ///< held at the rail up to a cut-off, never rising
    strictlyFalling, ///< conducting over the whole range
    pushPull,        ///< held, then active over the bias range the power stage reaches
    follower,        ///< cathode follower: rising with a slope just under 1
    dip,             ///< falls to a minimum, then rises with grid current
    odd,             ///< diode clipper
};

struct LandmarksCurve
{
    std::string_view label;
    CurveShape shape;
    const char* first; ///< value at xMin, or the cut-off x for held curves
    // Expected value at the middle grid entry, index (n - 1) / 2.
    const char* middle;
    // Expected value at the last entry, xMax.
    const char* last;
    // Only the dip shape uses these two fields; every other row leaves them null.
    const char* dipValue = nullptr;
    const char* dipAt = nullptr;
};

// One row per curve table, looked up by label in the same way as landmarks2D.
constexpr std::array<LandmarksCurve, 21> landmarksCurve{ {
    { "A3", CurveShape::strictlyFalling, "219.9", "136.9", "72.98" },
    { "A5", CurveShape::falling, "-6.9", "131.9", "21.89" },
    { "A6", CurveShape::strictlyFalling, "232.0", "171.5", "80.47" },
    { "A8", CurveShape::strictlyFalling, "232.0", "144.0", "72.50" },
    { "A9", CurveShape::falling, "-9.2", "178.4", "47.00" },
    { "A10", CurveShape::pushPull, "-123", "12.60", "2.377" },
    { "B5", CurveShape::strictlyFalling, "309.9", "189.9", "94.45" },
    { "B7", CurveShape::falling, "-9.7", "185.0", "24.39" },
    { "B8", CurveShape::strictlyFalling, "329.0", "241.6", "106.7" },
    { "B9", CurveShape::falling, "-9.4", "201.0", "83.48" },
    { "B10", CurveShape::falling, "-10.0", "190.6", "11.08" },
    { "B11", CurveShape::pushPull, "-127", "14.07", "1.746" },
    { "C3", CurveShape::falling, "-7.7", "185.2", "14.17" },
    { "C4", CurveShape::falling, "-9.0", "214.1", "17.12" },
    { "C5", CurveShape::follower, "42.69", "101.6", "160.7" },
    { "C7", CurveShape::odd, "-16.44", "0", "16.44" },
    { "C9", CurveShape::falling, "-7.7", "168.2", "60.23" },
    { "C11", CurveShape::falling, "-9.3", "178.2", "17.26" },
    { "C12", CurveShape::dip, "-9.0", "232.7", "17.18", "16.93", "98" },
    { "C13", CurveShape::falling, "-12.1", "226.9", "71.19" },
    { "C14", CurveShape::pushPull, "-172", "12.00", "2.113" },
} };

// Magnitudes of the component-2 weights per rate index. Component 2 carries
// the part of the response that scales with the sample period 1/fs.
constexpr std::array<double, 8> component2Magnitudes{ 0.60, 0.51, 0.057, 0.012, 0.22, 0.24, 0.36, 0.37 };

// A landmark passes within half a percent or two units of its last printed
// digit: much tighter than audible, loose enough for libm differences.
void checkValue (Report& report, std::string_view label, const char* what, const char* target, double achieved)
{
    const Printed p = printed (target);
    // For example, "160.9" gives a tolerance of max(0.8045, 0.2) = 0.8045, and "0.5926" gives
    // max(0.002963, 0.0002) = 0.002963.
    const double tolerance = std::max (0.005 * std::abs (p.value), 2.0 * p.unit);
    const double error = achieved - p.value;
    report.note (format ("%-4.*s %-22s %10s -> %10.5f  (%+.4f)", int (label.size()), label.data(), what, target,
                         achieved, error));
    // Keeps the largest relative error seen over all landmarks for the report; a zero target such
    // as "0" is skipped so the division stays defined.
    if (p.value != 0.0 && std::abs (error / p.value) > report.worstLandmark)
    {
        report.worstLandmark = std::abs (error / p.value);
        report.worstLandmarkAt = format ("%.*s %s", int (label.size()), label.data(), what);
    }
    // The negated test also fails a NaN achieved value.
    if (!(std::abs (error) <= tolerance))
        report.fail (format ("%.*s %s: %.5f, catalogue %s", int (label.size()), label.data(), what, achieved, target));
}

/** A cathode-voltage landmark: the step away from the state edge it belongs
    to must match within 10 % or one printed unit. */
void checkStep (Report& report, std::string_view label, const char* what, const char* target, double achieved,
                double edge)
{
    const Printed p = printed (target);
    // The tolerance scales with the distance from the edge: with an edge of 1.0 and the target
    // "1.515", it is max(0.0515, 0.001) = 0.0515.
    const double tolerance = std::max (0.1 * std::abs (p.value - edge), p.unit);
    const double error = achieved - p.value;
    report.note (format ("%-4.*s %-22s %10s -> %10.5f  (%+.5f, step %+.5f)", int (label.size()), label.data(), what,
                         target, achieved, error, achieved - edge));
    if (!(std::abs (error) <= tolerance))
        report.fail (format ("%.*s %s: %.5f, catalogue %s", int (label.size()), label.data(), what, achieved, target));
}

double stateAt (const AmpTableInfo& t, int iy)
{
    // State value of row iy, spaced evenly from yMin at row 0 to yMax at row yPoints - 1; this
    // needs at least two rows.
    return double (t.yMin) + iy * (double (t.yMax) - double (t.yMin)) / (t.yPoints - 1);
}

double inputAt (const AmpTableInfo& t, int ix)
{
    // Input value of column ix, spaced evenly from xMin to xMax in the same way.
    return double (t.xMin) + ix * (double (t.xMax) - double (t.xMin)) / (t.xPoints - 1);
}

// Expands to the precision and pointer arguments for a "%.*s" of the label, and needs a variable
// named t in scope.
#define LABEL int (t.label.size()), t.label.data()

void checkWeights (const AmpTableInfo& t, const float* block, int output, Report& report)
{
    // Each output block keeps its per-rate weights and per-rate means at fixed offsets.
    const float* w = block + weightsOffset;
    const float* m = block + meansOffset;
    // Component 1's weights are read at w[r] and component 2's at w[r + 8].
    double n1 = 0, n2 = 0, dot = 0;
    double w1Lo = 1, w1Hi = -1;
    for (int r = 0; r < numRates; ++r)
    {
        n1 += double (w[r]) * w[r];
        n2 += double (w[r + 8]) * w[r + 8];
        dot += double (w[r]) * w[r + 8];
        w1Lo = std::min (w1Lo, double (w[r]));
        w1Hi = std::max (w1Hi, double (w[r]));
    }
    // Both weight columns must have unit length and be perpendicular, within 1e-4 on the squared
    // norms and the dot product.
    if (std::abs (n1 - 1) > 1e-4 || std::abs (n2 - 1) > 1e-4 || std::abs (dot) > 1e-4)
        report.fail (format ("%.*s output %d: weights not orthonormal", LABEL, output));

    // Component 1 is the common level: every rate weighs it about 1/sqrt(8).
    // Bounds are the catalogue's, widened by half a unit of their last digit.
    const double lo = output == 1 ? -0.35375 : 0.3485;
    const double hi = output == 1 ? -0.35335 : 0.3565;
    report.note (format ("%-4.*s output %d w1 %.5f .. %.5f", LABEL, output, w1Lo, w1Hi));
    if (w1Lo < lo || w1Hi > hi)
        report.fail (format ("%.*s output %d: component-1 weights %.5f .. %.5f outside %.5f .. %.5f", LABEL, output,
                             w1Lo, w1Hi, lo, hi));

    const float* w2 = w + 8;
    double worst = 0;
    for (int r = 0; r < numRates; ++r)
    {
        // Compares only the magnitudes against the expected pattern; the sign is checked on the
        // next lines.
        worst = std::max (worst, std::abs (std::abs (double (w2[r])) - component2Magnitudes[(std::size_t)r]));
        const bool sameAsFirst = (w2[r] > 0) == (w2[0] > 0);
        // Rates 0 to 3 must share w2[0]'s sign and every later rate must have the opposite sign,
        // with no weight exactly zero. For example, signs + + + + - - - - pass, and so do - - - -
        // + + + +.
        if (w2[r] == 0 || sameAsFirst != (r < 4))
            report.fail (
                format ("%.*s output %d: component-2 weight at rate %d breaks the sign split", LABEL, output, r));
    }
    report.note (format ("%-4.*s output %d w2 pattern off by at most %.4f", LABEL, output, worst));
    if (worst > 0.015)
        report.fail (format ("%.*s output %d: component-2 weights off the 1/fs pattern by %.4f", LABEL, output, worst));

    double mLo = m[0], mHi = m[0], mSum = 0;
    for (int r = 0; r < numRates; ++r)
    {
        mLo = std::min (mLo, double (m[r]));
        mHi = std::max (mHi, double (m[r]));
        mSum += m[r];
    }
    // The range of the means relative to the magnitude of their average: means from 10.0 to 10.1
    // averaging 10.05 give 0.00995, which fails output 1's limit of 0.0005 but passes output 2's
    // limit of 0.015.
    const double spread = (mHi - mLo) / std::abs (mSum / numRates);
    const double allowed = output == 1 ? 0.0005 : 0.015;
    report.note (format ("%-4.*s output %d mean spread %.4f %%", LABEL, output, 100 * spread));
    // The negated test also fails when a zero sum of means makes the spread infinite or NaN.
    if (!(spread < allowed))
        report.fail (format ("%.*s output %d: means spread %.4f %% across rates", LABEL, output, 100 * spread));
}

void check2D (const AmpTableInfo& t, const float* table, Report& report)
{
    // The two outputs sit back to back, each outputBlockFloats long.
    const float* out1 = table;
    const float* out2 = table + outputBlockFloats;
    // zero is the middle x index, which the landmark names call x = 0.
    const int n = t.xPoints, m = t.yPoints, zero = (n - 1) / 2;
    const double top = t.supply;

    checkWeights (t, out1, 1, report);
    checkWeights (t, out2, 2, report);

    double worstTop = 0, worstRise = -1e9, out2Lo = 1e9, out2Hi = -1e9;
    for (int r = 0; r < numRates; ++r)
    {
        for (int iy = 0; iy < m; ++iy)
        {
            const double s = stateAt (t, iy);
            // At the first x entry, output 1 must sit at the supply for every state; the worst
            // deviation is checked against 1e-4 after the loops.
            worstTop = std::max (worstTop, std::abs (pcaValue (out1, r, gridIndex (0, iy)) - top));
            // At every state, the cathode value must end below the state at xMin and above it at
            // xMax.
            if (!(pcaValue (out2, r, gridIndex (0, iy)) < s) || !(pcaValue (out2, r, gridIndex (n - 1, iy)) > s))
                report.fail (format ("%.*s rate %d state %.3f: cathode does not discharge at cut-off or charge "
                                     "at full drive",
                                     LABEL, r, s));
            // Tracks the largest upward step of output 1 along x; after the loops it must not
            // exceed 2e-5, so output 1 may not rise.
            for (int ix = 0; ix + 1 < n; ++ix)
                worstRise = std::max (worstRise, double (pcaValue (out1, r, gridIndex (ix + 1, iy))) -
                                                     double (pcaValue (out1, r, gridIndex (ix, iy))));
            // Along the middle column, output 1 must strictly increase from each state row to the
            // next.
            if (iy + 1 < m &&
                !(pcaValue (out1, r, gridIndex (zero, iy + 1)) > pcaValue (out1, r, gridIndex (zero, iy))))
                report.fail (format ("%.*s rate %d: plate at x = 0 does not rise with the cathode voltage", LABEL, r));
        }
        for (std::size_t i = 0; i < gridSize; ++i)
        {
            const float v = pcaValue (out2, r, i);
            out2Lo = std::min (out2Lo, double (v));
            out2Hi = std::max (out2Hi, double (v));
        }

        // Idle: the fixed point of the cathode voltage at x = 0, inside the
        // state range, and stable (the map's slope below 1 in magnitude).
        std::optional<double> idle;
        bool stable = true;
        for (int iy = 0; iy + 1 < m; ++iy)
        {
            // g is the map minus the identity. A change from positive to non-positive between two
            // rows brackets an attracting fixed point; crossings from negative to positive are not
            // counted.
            const double g0 = pcaValue (out2, r, gridIndex (zero, iy)) - stateAt (t, iy);
            const double g1 = pcaValue (out2, r, gridIndex (zero, iy + 1)) - stateAt (t, iy + 1);
            if (g0 > 0 && g1 <= 0)
            {
                if (idle)
                    stable = false; // a second crossing: not a single attracting point
                // Linear interpolation of the crossing: g0 = 0.2 and g1 = -0.2 on rows at 1.0 and
                // 1.1 place the idle voltage at 1.05.
                idle = stateAt (t, iy) + (stateAt (t, iy + 1) - stateAt (t, iy)) * g0 / (g0 - g1);
                // The map's slope is g's slope plus 1; in that example it is -0.4 / 0.1 + 1 = -3,
                // so the point would count as unstable.
                const double slope = (g1 - g0) / (stateAt (t, iy + 1) - stateAt (t, iy)) + 1.0;
                stable = stable && std::abs (slope) < 1.0;
            }
        }
        if (!idle || !stable)
            report.fail (format ("%.*s rate %d: no single stable idle cathode voltage in the state range", LABEL, r));
        else if (r == 0)
            report.note (
                format ("%-4.*s idle cathode voltage %.4f V (range %.2f .. %.2f)", LABEL, *idle, t.yMin, t.yMax));
    }
    report.note (
        format ("%-4.*s out1 at xMin off the rail by %.2e, largest rise along x %.2e", LABEL, worstTop, worstRise));
    if (!(worstTop <= 1e-4))
        report.fail (format ("%.*s: output 1 at xMin is %.2e off %g", LABEL, worstTop, top));
    if (!(worstRise <= 2e-5))
        report.fail (format ("%.*s: output 1 rises along x by %.2e", LABEL, worstRise));
    // Over all rates, the cathode values may leave the state range by at most 0.38 at either end.
    if (!(out2Lo >= t.yMin - 0.38 && out2Hi <= t.yMax + 0.38))
        report.fail (format ("%.*s: cathode voltage %.4f .. %.4f strays from the state range", LABEL, out2Lo, out2Hi));

    // Labels in landmarks2D are unique, so at most one row matches.
    const Landmarks2D* lm = nullptr;
    for (const auto& l : landmarks2D)
        if (l.label == t.label)
            lm = &l;
    if (lm == nullptr)
    {
        report.fail (format ("%.*s: no landmarks", LABEL));
        return;
    }
    // The landmark extremes use only rate index 0, unlike the all-rate range test above.
    double lo = 1e9, hi = -1e9;
    for (std::size_t i = 0; i < gridSize; ++i)
    {
        lo = std::min (lo, double (pcaValue (out2, 0, i)));
        hi = std::max (hi, double (pcaValue (out2, 0, i)));
    }
    checkValue (report, t.label, "out1 x=0 yMin", lm->out1ZeroLow, pcaValue (out1, 0, gridIndex (zero, 0)));
    checkValue (report, t.label, "out1 x=0 yMax", lm->out1ZeroHigh, pcaValue (out1, 0, gridIndex (zero, m - 1)));
    checkValue (report, t.label, "out1 xMax yMin", lm->out1MaxLow, pcaValue (out1, 0, gridIndex (n - 1, 0)));
    checkValue (report, t.label, "out1 xMax yMax", lm->out1MaxHigh, pcaValue (out1, 0, gridIndex (n - 1, m - 1)));
    // The minimum is measured as a step away from yMin and the maximum as a step away from yMax.
    checkStep (report, t.label, "out2 min", lm->out2Min, lo, t.yMin);
    checkStep (report, t.label, "out2 max", lm->out2Max, hi, t.yMax);
}

void checkCurve (const AmpTableInfo& t, const float* v, Report& report)
{
    const LandmarksCurve* lm = nullptr;
    for (const auto& l : landmarksCurve)
        if (l.label == t.label)
            lm = &l;
    if (lm == nullptr)
    {
        report.fail (format ("%.*s: no landmarks", LABEL));
        return;
    }
    // mid is the middle entry; the notes call it x = 0, or x = 100 for a follower.
    const int n = t.xPoints, mid = (n - 1) / 2;
    const double dx = (double (t.xMax) - double (t.xMin)) / (n - 1);
    const float rail = t.supply;
    // Held shapes are judged by the x up to which the curve equals the rail exactly, rather than
    // by their first value.
    const bool held =
        lm->shape == CurveShape::falling || lm->shape == CurveShape::pushPull || lm->shape == CurveShape::dip;

    if (held)
    {
        int last = -1;
        // Counts the leading entries exactly equal to the rail; last stays -1 when v[0] already
        // differs.
        while (last + 1 < n && v[last + 1] == rail)
            ++last;
        // -1e9 marks a curve that is not held at all, so the reported offset is huge and the check
        // fails.
        const double heldTo = last >= 0 ? inputAt (t, last) : -1e9;
        const Printed p = printed (lm->first);
        report.note (
            format ("%-4.*s %-22s %10s -> %10.5f  (%+.4f)", LABEL, "held to x", lm->first, heldTo, heldTo - p.value));
        // The cut-off x must match the printed one within 0.5; for example, "-6.9" accepts a last
        // held entry between -7.4 and -6.4.
        if (last < 0 || !(std::abs (heldTo - p.value) <= 0.5))
            report.fail (
                format ("%.*s: held at %g only up to x = %.3f, catalogue %s", LABEL, t.supply, heldTo, lm->first));
    }
    else
        checkValue (report, t.label, "value at xMin", lm->first, v[0]);

    checkValue (report, t.label, lm->shape == CurveShape::follower ? "value at 100" : "value at 0", lm->middle, v[mid]);
    checkValue (report, t.label, "value at xMax", lm->last, v[n - 1]);

    switch (lm->shape)
    {
    case CurveShape::falling:
    case CurveShape::pushPull:
    case CurveShape::strictlyFalling:
    {
        // strictlyFalling requires a decrease at every step; falling and pushPull allow flat
        // steps, such as the held run at the rail.
        const bool strict = lm->shape == CurveShape::strictlyFalling;
        for (int i = 0; i + 1 < n; ++i)
            if (strict ? !(v[i + 1] < v[i]) : !(v[i + 1] <= v[i]))
            {
                report.fail (
                    format ("%.*s: curve %s at x = %.4f", LABEL, strict ? "does not fall" : "rises", inputAt (t, i)));
                break;
            }
        // A strictly falling curve must already be below the rail at its first entry.
        if (strict && !(v[0] < rail))
            report.fail (format ("%.*s: curve held at the rail although it should conduct at xMin", LABEL));
        if (lm->shape == CurveShape::pushPull)
        {
            // Bias offset +- half the bias range, plus the sag ceiling: the grid
            // voltages the power stage's chains can reach at idle.
            const double lo = t.amp == 2 ? -61.52 : -46.97, hi = t.amp == 2 ? -32.52 : -29.97;
            double slopeMin = 1e9;
            // Only steps lying wholly inside lo..hi count. Inside them the tube must sit more than
            // 1 V below the rail, and the smallest fall per unit x must exceed 0.5.
            for (int i = 0; i + 1 < n; ++i)
                if (inputAt (t, i) >= lo && inputAt (t, i + 1) <= hi)
                {
                    slopeMin = std::min (slopeMin, (double (v[i]) - v[i + 1]) / dx);
                    if (!(v[i] < rail - 1.0f))
                        report.fail (format ("%.*s: power tube cut off at x = %.3f inside the bias range", LABEL,
                                             inputAt (t, i)));
                }
            report.note (
                format ("%-4.*s falls at least %.3f V/V over the bias range %.2f .. %.2f", LABEL, slopeMin, lo, hi));
            if (!(slopeMin > 0.5))
                report.fail (format ("%.*s: power tube not active over the bias range", LABEL));
        }
        break;
    }
    case CurveShape::follower:
    {
        double sLo = 1e9, sHi = -1e9;
        for (int i = 0; i + 1 < n; ++i)
        {
            // Finite-difference slope of each step; every slope must lie strictly between 0.9 and
            // 1.0.
            const double s = (double (v[i + 1]) - v[i]) / dx;
            sLo = std::min (sLo, s);
            sHi = std::max (sHi, s);
        }
        report.note (format ("%-4.*s follower slope %.4f .. %.4f", LABEL, sLo, sHi));
        if (!(sLo > 0.9 && sHi < 1.0))
            report.fail (format ("%.*s: follower slope %.4f .. %.4f not just under 1", LABEL, sLo, sHi));
        break;
    }
    case CurveShape::dip:
    {
        // The first smallest entry counts as the dip; entries before it must not rise and entries
        // after it must not fall.
        const int at = int (std::min_element (v, v + n) - v);
        for (int i = 0; i + 1 < n; ++i)
            if (i < at ? !(v[i + 1] <= v[i]) : !(v[i + 1] >= v[i]))
            {
                report.fail (
                    format ("%.*s: not falling to one minimum and rising after it (x = %.3f)", LABEL, inputAt (t, i)));
                break;
            }
        checkValue (report, t.label, "minimum", lm->dipValue, v[at]);
        const Printed p = printed (lm->dipAt);
        report.note (format ("%-4.*s %-22s %10s -> %10.5f", LABEL, "minimum at x", lm->dipAt, inputAt (t, at)));
        // The minimum's location must match the printed x within 1.0; for example, "98" accepts 97
        // to 99.
        if (!(std::abs (inputAt (t, at) - p.value) <= 1.0))
            report.fail (format ("%.*s: minimum at x = %.3f, catalogue near %s", LABEL, inputAt (t, at), lm->dipAt));
        // The last entry must lie strictly above the minimum, so a curve that stays flat after the
        // dip fails.
        if (!(v[n - 1] > v[at]))
            report.fail (format ("%.*s: no rise after the minimum", LABEL));
        break;
    }
    case CurveShape::odd:
    {
        // Requires exact float symmetry: each value must be the exact negative of its mirror, so
        // for an odd number of entries the middle one must be zero.
        for (int i = 0; i < n; ++i)
            if (v[i] + v[n - 1 - i] != 0.0f)
            {
                report.fail (format ("%.*s: not odd at entry %d", LABEL, i));
                break;
            }
        // Unlike the falling tests, this one requires a strict increase at every step.
        for (int i = 0; i + 1 < n; ++i)
            if (!(v[i + 1] > v[i]))
            {
                report.fail (format ("%.*s: not strictly increasing at entry %d", LABEL, i));
                break;
            }
        break;
    }
    }
}
} // namespace

void checkLayout (std::span<const float> blob, Report& report)
{
    // The size must match exactly, because all later checks index the blob at catalogue offsets; a
    // wrong size stops here.
    if (blob.size() != totalFloats)
    {
        report.fail (format ("blob holds %zu floats, the catalogue needs %zu", blob.size(), totalFloats));
        return;
    }
    // Everything that is not a table value must be zero: gaps between tables
    // and sets, and the two padding floats of each 2-D output block.
    std::vector<bool> used (totalFloats, false);
    for (const auto& t : AmpTableData::catalogue)
    {
        // Offsets are counted in floats, so alignFloats floats make up one 16-byte boundary.
        if (t.offset % alignFloats != 0)
            report.fail (format ("%.*s starts off a 16-byte boundary", LABEL));
        std::fill (used.begin() + std::ptrdiff_t (t.offset), used.begin() + std::ptrdiff_t (t.offset + t.numFloats),
                   true);
        // The two padding floats in each of a 2-D table's two output blocks are unmarked again, so
        // they must be zero like the gaps.
        if (t.kind == AmpTableKind::tube2D)
            for (std::size_t block = 0; block < 2; ++block)
                for (std::size_t k = 0; k < 2; ++k)
                    used[t.offset + block * outputBlockFloats + paddingOffset + k] = false;
    }
    std::size_t nonZeroGaps = 0, notFinite = 0;
    for (std::size_t i = 0; i < totalFloats; ++i)
    {
        if (!used[i] && blob[i] != 0.0f)
            ++nonZeroGaps;
        // Counts NaNs and infinities anywhere in the blob, padding and gaps included.
        if (!std::isfinite (blob[i]))
            ++notFinite;
    }
    if (nonZeroGaps != 0)
        report.fail (format ("%zu gap or padding floats are not zero", nonZeroGaps));
    if (notFinite != 0)
        report.fail (format ("%zu values are not finite", notFinite));
    // Set start offsets are stored in floats and printed in bytes.
    report.note (format ("layout: %zu bytes, sets at %zu, %zu, %zu bytes", totalBytes,
                         placement.setStart[0] * sizeof (float), placement.setStart[1] * sizeof (float),
                         placement.setStart[2] * sizeof (float)));
}

void checkTable (const AmpTableInfo& t, std::span<const float> blob, Report& report)
{
    // The size is checked again here so that checkTable also works when called on its own.
    if (blob.size() != totalFloats)
    {
        report.fail (format ("%.*s: blob has the wrong size", LABEL));
        return;
    }
    // The table's data starts at its offset, counted in floats.
    const float* data = blob.data() + t.offset;
    if (t.kind == AmpTableKind::tube2D)
        check2D (t, data, report);
    else
        checkCurve (t, data, report);
}

Report verifyBlob (std::span<const float> blob)
{
    Report report;
    checkLayout (blob, report);
    // Stops after any layout failure, since the table checks read at catalogue offsets.
    if (!report.failures.empty())
        return report;
    for (const auto& t : AmpTableData::catalogue)
        checkTable (t, blob, report);
    return report;
}
} // namespace AmpTableChecks
