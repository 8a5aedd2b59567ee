#pragma once

#include "amps/StageShapes.h"

/* Linear circuit stages of amplifier A ("Mark1"). Each stage is the analog
   network between two tube stages (or a control network), as H(s) in
   ascending powers of s; the networks carry their component values in the
   comments. Coefficient scales are those of the nodal analysis multiplied by
   the product of the network's resistances (pot portions included); the base
   normalises by the digital a0, so the scale does not matter. */

// ---------------------------------------------------------------------------
// Fixed networks
// ---------------------------------------------------------------------------

/** Coupling after the second tube: high-pass at 11.12 Hz, gain 0.01572 above it. */
struct Mark1PostTube2Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.014309999999999998 };
    static constexpr double num[] = { 0.0, 0.000225 };
};

/** Channel 3's coupling after the second tube: high-pass at 4.912 Hz, gain 0.03858. */
struct Mark1Ch3PostTube2Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.0324 };
    static constexpr double num[] = { 0.0, 0.00125 };
};

/** Coupling after the fourth tube: high-pass at 6.577 Hz, gain 0.09091. */
struct Mark1PostTube4Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.0242 };
    static constexpr double num[] = { 0.0, 0.0021999999999999997 };
};

/** Coupling after the fifth tube: high-pass at 0.4682 Hz, gain 0.0353. */
struct Mark1PostTube5Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.3399 };
    static constexpr double num[] = { 0.0, 0.012 };
};

/** Into the tone stack: high-pass at 14.35 Hz with mid-band gain 0.0612, then
    a step down between 204.9 Hz (pole) and 338.6 Hz (zero) to 0.03962. */
struct Mark1PreToneStackNetwork
{
    static constexpr int order = 2;
    static constexpr double den[] = { 1.0, 0.011865999999999998, 8.613219999999999e-06 };
    static constexpr double num[] = { 0.0, 0.000726, 3.4122e-07 };
};

/** Into the power tubes: second-order high-pass, real poles 0.1538 and 3.19 Hz, gain 0.9681. */
struct Mark1PreTube7Network
{
    static constexpr int order = 2;
    static constexpr double den[] = { 1.0, 1.085, 0.051649999999999995 };
    static constexpr double num[] = { 0.0, 0.0, 0.049999999999999996 };
};

/** After the power tubes: high-pass at 0.2491 Hz with mid-band gain 0.3738,
    rising between 9362 Hz (zero) and 25040 Hz (pole) to unity. */
struct Mark1PostTube7Network
{
    static constexpr int order = 2;
    static constexpr double den[] = { 1.0, 0.638817, 4.059599999999999e-06 };
    static constexpr double num[] = { 0.0, 0.23879999999999998, 4.059599999999999e-06 };
};

class Mark1PostTube2Stage final : public FixedStage<Mark1PostTube2Network>
{
};
class Mark1Ch3PostTube2Stage final : public FixedStage<Mark1Ch3PostTube2Network>
{
};
class Mark1PostTube4Stage final : public FixedStage<Mark1PostTube4Network>
{
};
class Mark1PostTube5Stage final : public FixedStage<Mark1PostTube5Network>
{
};
class Mark1PreToneStackStage final : public FixedStage<Mark1PreToneStackNetwork>
{
};
class Mark1PreTube7Stage final : public FixedStage<Mark1PreTube7Network>
{
};
class Mark1PostTube7Stage final : public FixedStage<Mark1PostTube7Network>
{
};

// ---------------------------------------------------------------------------
// Gain controls (1 MOhm pot, wiper to the output, lower end to ground)
// ---------------------------------------------------------------------------

/** Channel 1: 470k || 270p and 1M || 470p in series into 22n, the gain pot
    bridged by 180p, with a 39k + 100n shunt from the pot's top to ground.
    Double log law (2.2313356 over 361): half travel gives only g = 0.033. */
struct Mark1Ch1GainNetwork
{
    static constexpr int order = 5;
    static double gainFraction (float gain) noexcept { return widen (PotLaws::log2231 (PotLaws::log361 (gain))); }
    static constexpr GainPolynomials<5> polynomials{ { { 1.0, 0.0, 0.0 },
                                                       { 0.1590169, -0.00018, 0.0 },
                                                       { 0.003535417595, 1.5329358e-5, -2.196e-5 },
                                                       { 8.7823404124e-7, 5.8616219646e-7, -6.10671924e-7 },
                                                       { 1.0530661986e-11, 1.42843791294e-10, -1.4825708388e-10 },
                                                       { 0.0, 9.21126492e-16, -9.21126492e-16 } },
                                                     { { 0.0, 0.0, 0.0 },
                                                       { 0.0, 0.022, 0.0 },
                                                       { 0.0, 0.0001028918, -3.96e-6 },
                                                       { 0.0, 7.033389e-8, -1.7807724e-8 },
                                                       { 0.0, 1.457207928e-11, -9.45470988e-12 },
                                                       { 0.0, 9.21126492e-16, -9.21126492e-16 } } };
};

/** Channel 2: 2.2M || 470p and 1M || 470p in series into 22n, pot bridged by 180p. */
struct Mark1Ch2GainNetwork
{
    static constexpr int order = 4;
    static double gainFraction (float gain) noexcept { return widen (PotLaws::log361 (gain)); }
    static constexpr GainPolynomials<4> polynomials{ { { 1.0, 0.0, 0.0 },
                                                       { 0.094084, -0.00018, 0.0 },
                                                       { 9.20127e-5, -8.98272e-6, -3.96e-6 },
                                                       { 1.89683164e-8, -2.3209164e-9, -5.95584e-9 },
                                                       { 0.0, 1.9244808e-12, -1.9244808e-12 } },
                                                     { { 0.0, 0.0, 0.0 },
                                                       { 0.0, 0.022, 0.0 },
                                                       { 0.0, 3.7048e-5, -3.96e-6 },
                                                       { 0.0, 1.66474e-8, -5.95584e-9 },
                                                       { 0.0, 1.9244808e-12, -1.9244808e-12 } } };
};

/** Channel 3: 22n into 470k || 2.2n, 1M to ground, pot bridged by 1M || 1n. */
struct Mark1Ch3GainNetwork
{
    static constexpr int order = 3;
    static double gainFraction (float gain) noexcept { return widen (PotLaws::log361 (gain)); }
    static constexpr GainPolynomials<3> polynomials{
        { { 3e12, 0.0, -1e12 },
          { 5.7122e10, 2.2e10, -3.4374e10 },
          { 3.4122e7, 4.4748e7, -5.6122e7 },
          { 0.0, 22748.0, -22748.0 } },
        { { 0.0, 0.0, 0.0 }, { 0.0, 4.4e10, -2.2e10 }, { 0.0, 6.7496e7, -4.4748e7 }, { 0.0, 22748.0, -22748.0 } }
    };
};

class Mark1Ch1GainStage final : public GainStage<Mark1Ch1GainNetwork>
{
};
class Mark1Ch2GainStage final : public GainStage<Mark1Ch2GainNetwork>
{
};
class Mark1Ch3GainStage final : public GainStage<Mark1Ch3GainNetwork>
{
};

// ---------------------------------------------------------------------------
// Tone stack and master
// ---------------------------------------------------------------------------

/** The classic three-knob stack: 570p treble cap, 47k slope resistor, two
    22n caps, 250k high, 1M low (log), 50k mid, 47k from the low pot to
    ground; the master (1M, double log 361 over 9) feeds 2.2M to ground. */
struct Mark1ToneStackNetwork
{
    static constexpr double seriesRatio = 2.2;
    static double lowFraction (float low) noexcept { return widen (PotLaws::log361 (low)); }
    static double masterFraction (float master) noexcept { return widen (PotLaws::log361 (PotLaws::log9 (master))); }

    static constexpr ToneStackRow x[] = {
        { ToneTerm::one, { 9.935e16, 2.72652675e14, 92872587500.0, 7617736.5 } },
        { ToneTerm::l, { 9.7e16, 2.4037085e15, 2.65357565e12, 314434230.0 } },
        { ToneTerm::m, { 0.0, 1.09285e14, 80001652500.0, 10494647.625 } },
        { ToneTerm::t, { 2.425e16, 6.619475e13, 21659973500.0, 1904434.125 } },
        { ToneTerm::lm, { 0.0, 1.067e14, 2.53375155e12, 413113057.5 } },
        { ToneTerm::lt, { 0.0, 5.196775e14, 599077820000.0, 78608557.5 } },
        { ToneTerm::mt, { 0.0, 2.6675e13, 18503375000.0, 1766666.55 } },
        { ToneTerm::mm, { 0.0, -5.7585e13, -126092202500.0, -18112384.125 } },
        { ToneTerm::tt, { 0.0, -3.455625e12, -8988045000.0, -1904434.125 } },
        { ToneTerm::lmt, { 0.0, 0.0, 571645250000.0, 67904413.5 } },
        { ToneTerm::lmm, { 0.0, -5.5e13, -1.3060575e12, -212944875.0 } },
        { ToneTerm::ltt, { 0.0, 0.0, -76023750000.0, -78608557.5 } },
        { ToneTerm::mmt, { 0.0, -1.375e13, -30026012500.0, -3671100.675 } },
        { ToneTerm::mtt, { 0.0, 0.0, -3801187500.0, -2147553.375 } },
        { ToneTerm::lmmt, { 0.0, 0.0, -294662500000.0, -35002275.0 } },
        { ToneTerm::lmtt, { 0.0, 0.0, 0.0, -83626125.0 } },
        { ToneTerm::mmtt, { 0.0, 0.0, 1959375000.0, 4051987.5 } },
        { ToneTerm::lmmtt, { 0.0, 0.0, 0.0, 43106250.0 } },
    };

    static constexpr ToneStackRow y[] = {
        { ToneTerm::one, { 9.7e16, 2.67458e14, 92180066000.0, 7617736.5 } },
        { ToneTerm::l, { 0.0, 2.18929e15, 2.62499072e12, 314434230.0 } },
        { ToneTerm::m, { 0.0, 1.067e14, 76960400000.0, 10113760.8 } },
        { ToneTerm::lm, { 0.0, 0.0, 2.408219e12, 397391346.0 } },
        { ToneTerm::mm, { 0.0, -5.5e13, -123050950000.0, -17731497.3 } },
        { ToneTerm::lmm, { 0.0, 0.0, -1.24135e12, -204840900.0 } },
    };

    static constexpr ToneStackRow z[] = {
        { ToneTerm::one, { 0.0, 1.166869e14, 22302139200.0, 0.0 } },
        { ToneTerm::l, { 0.0, 4.816438e15, 920556384000.0, 0.0 } },
        { ToneTerm::m, { 0.0, 1.1374e14, 144563540000.0, 21180549.06 } },
        { ToneTerm::t, { 0.0, 3.04095e13, 62886846000.0, 16759020.3 } },
        { ToneTerm::lm, { 0.0, 0.0, 5.2980818e12, 874260961.2 } },
        { ToneTerm::lt, { 0.0, 0.0, 0.0, 691755306.0 } },
        { ToneTerm::mt, { 0.0, 0.0, 17242500000.0, 1069724.7 } },
        { ToneTerm::mm, { 0.0, 0.0, -128355590000.0, -21180549.06 } },
        { ToneTerm::lmm, { 0.0, 0.0, -2.73097e12, -450649980.0 } },
        { ToneTerm::mmt, { 0.0, 0.0, -17242500000.0, -17828745.0 } },
    };
};

class Mark1Ch1ToneStackMasterStage final : public ToneStackMasterStage<Mark1ToneStackNetwork>
{
};
class Mark1Ch2ToneStackMasterStage final : public ToneStackMasterStage<Mark1ToneStackNetwork>
{
};
class Mark1Ch3ToneStackMasterStage final : public ToneStackMasterStage<Mark1ToneStackNetwork>
{
};

// ---------------------------------------------------------------------------
// Presence and resonance (power-amp feedback path)
// ---------------------------------------------------------------------------

/** Resonance pot (1M, log 361) across 6.8n, then 39k, the presence pot (10k)
    into 133n to ground, and 22u into 3197.28 ohm. Raising presence lowers
    the feedback at 5 kHz (the treble rises); raising resonance lowers it
    around 20 Hz (the bass rises). */
struct Mark1PresenceResonanceNetwork
{
    static double resonanceFraction (float resonance) noexcept { return widen (PotLaws::log361 (resonance)); }
    static constexpr PresenceResonancePolynomials polynomials{ { { 1.0, 0.0, 0.0, 0.0 },
                                                                 { 0.93352716, 0.00133, 22.1398, 0.0 },
                                                                 { 0.00036485440992, 0.0012346924128, 0.015703225968,
                                                                   0.029269044 },
                                                                 { 0.0, 0.0, 2.481009987456e-6, 8.39590840704e-6 } },
                                                               { { 0.0, 0.0, 0.0, 0.0 },
                                                                 { 0.07034016, 0.0, 0.0, 0.0 },
                                                                 { 0.0, 9.35524128e-5, 0.000478313088, 0.0 },
                                                                 { 0.0, 0.0, 0.0, 6.3615640704e-7 } } };
};

class Mark1PresenceResonanceStage final : public PresenceResonanceStage<Mark1PresenceResonanceNetwork>
{
};
