#pragma once

// Tube and diode circuits behind the amplifier lookup tables. Units: volts,
// amperes, ohms, farads, seconds.

#include <string_view>

/** Koren's triode: Ia = 2 E1^ex / kg1 with
    E1 = (Vak / kp) ln(1 + exp(kp (1/mu + Vgk / sqrt(kvb + Vak^2)))).
    Defaults: the published 12AX7 set. */
struct KorenTriode
{
    double mu = 100.0, ex = 1.4, kg1 = 1060.0, kp = 600.0, kvb = 300.0;
};

/** Koren's pentode with the screen held at a fixed voltage:
    Ip = 2 E1^ex / kg1 atan(Va / kvb), E1 = (Vg2 / kp) ln(1 + exp(kp (1/mu + Vg1 / Vg2))).
    Defaults: a 6L6-type power pentode; kvb is set per table. */
struct KorenPentode
{
    double mu = 8.7, ex = 1.35, kg1 = 1460.0, kp = 48.0, kvb = 12.0;
};

/** Grid current from grid to cathode: a diode with its knee smoothed over
    about 70 mV in series with 1/Gg: Ig = Gg ln(1 + exp(Cg Vgk)) / Cg. */
struct GridCurrent
{
    double conductance = 1.0 / 2200.0; // Gg, siemens
    double sharpness = 13.9;           // Cg, 1/V
};

/** Common-cathode triode: B+ through Ra to the plate, Rk from cathode to
    ground (bypassed by Ck in a stage with memory), the grid fed from the
    input through the source resistance Rg. */
struct TriodeStage
{
    double supply, ra, rk, ck, rg;
    GridCurrent grid;
    KorenTriode tube;
};

/** One operating point of a triode stage. */
struct TriodePoint
{
    double vg, va, vk;
};

/** Solves a stage for input x after one backward-Euler step of length dt of
    the cathode capacitor from the voltage s (dt = 0 or ck = 0: the static
    stage, s unused). `guess` warm-starts the joint Newton iteration and is
    replaced by the solution; a nested bracketing solve takes over when Newton
    does not converge. Returns false only if both fail. */
bool solveTriodeStage (const TriodeStage& stage, double x, double s, double dt, TriodePoint& guess,
                       bool* usedFallback = nullptr);

/** The plate voltage of a solved stage, B+ - Ra Ia, so that cut-off gives
    exactly B+. */
double plateVoltage (const TriodeStage& stage, const TriodePoint& p);

/** Cathode follower with the plate at B+ and Rk to ground: the cathode
    voltage for the absolute grid voltage x (no grid current: the grid stays
    below the cathode). */
double cathodeFollower (double supply, double rk, const KorenTriode& tube, double x);

/** Half of a push-pull output stage: pentode, grounded cathode, screen at B+,
    plate load Ra to B+, grid fed through Rg with grid current. Plate voltage. */
struct PentodeStage
{
    double supply, ra, rg;
    GridCurrent grid;
    KorenPentode tube;
};
double pentodePlateVoltage (const PentodeStage& stage, double x);

/** Series resistor R1 into an antiparallel silicon diode pair with series R2:
    the node voltage for the input x, exactly odd in x. */
struct DiodeClipper
{
    double r1, r2;
    double saturation = 2.52e-9; // Is, A (1N4148)
    double emission = 1.752;     // n
    double thermal = 0.025852;   // VT, V
};
double diodeClipper (const DiodeClipper& clipper, double x);

/** Fitted circuit values per table. Fitted once against the landmarks of the
    table catalogue (plate level at x = 0 and at the top of the range, the
    cut-off point, the cathode voltage excursions) and kept here. */
struct CircuitValues
{
    std::string_view label;
    enum class Model
    {
        triode2D,
        triodeCurve,
        cathodeFollower,
        pentodeCurve,
        diode
    } model;
    double ra, rk, ck, rg, gridResistance; // ohms, farads; gridResistance = 1/Gg
    double extra;                          // triode mu (0: default), pentode kvb, diode R2
};

/** The values of the table with this label, or nullptr. */
const CircuitValues* circuitValuesFor (std::string_view label);
