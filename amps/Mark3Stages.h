#pragma once

#include "amps/StageShapes.h"

/* Linear circuit stages of amplifier C ("Mark3"), on the shapes of
   StageShapes.h. Prototypes are in ascending powers of s, at the scale of the
   nodal analysis multiplied by the product of the network's resistances
   (pot portions included); the base normalises, so that scale does not
   matter. Unlike A and B, several of C's fixed networks pass DC. */

// ---------------------------------------------------------------------------
// Fixed networks
// ---------------------------------------------------------------------------

/** Channel 1 coupling after the second tube: high-pass at 39.84 Hz, gain 0.02372. */
struct Mark3Ch1PostTube2Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 190000.0, 759.0 };
    static constexpr double num[] = { 0.0, 18.0 };
};

/** Coupling after the third tube (channels 1 and 2): high-pass at 84.61 Hz, gain 0.3158. */
struct Mark3Ch12PostTube3Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.0018810000000000003 };
    static constexpr double num[] = { 0.0, 0.000594 };
};

/** After the fourth tube (channels 1 and 2): a shelf that passes DC, pole 2.930 Hz,
    zero 6.505 Hz, DC gain 0.5743 falling to 0.2586. The DC path carries the
    tube's operating point on into the next tube's table range, on purpose. */
struct Mark3Ch12PostTube4Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1010000.0, 54868.0 };
    static constexpr double num[] = { 580000.0, 14190.0 };
};

/** Channel 2 coupling after the second tube: high-pass at 76.15 Hz, gain 0.3158. */
struct Mark3Ch2PostTube2Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 900000.0, 1881.0 };
    static constexpr double num[] = { 0.0, 594.0 };
};

/** Channel 2 into the tone stack: high shelf down, pole 185.1 Hz, zero 370.1 Hz,
    unity at DC, half gain at the top. */
struct Mark3Ch2PreToneStackNetwork
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.00086 };
    static constexpr double num[] = { 1.0, 0.00043 };
};

/** Channel 3 ahead of the gain control: high shelf down, pole 666.4 Hz, zero 2820 Hz,
    DC gain 0.99917 falling to 0.2361. */
struct Mark3Ch3PreGainNetwork
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.00083e-6, 2.3904e-10 };
    static constexpr double num[] = { 1e-6, 5.644e-11 };
};

/** Channel 3 coupling after the second tube: high-pass at 123.9 Hz, gain 0.3735. */
struct Mark3Ch3PostTube2Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.0012850000000000001 };
    static constexpr double num[] = { 0.0, 0.00048 };
};

/** Channel 3 coupling after the fourth tube: high-pass at 6.291 Hz, gain 0.1304. */
struct Mark3Ch3PostTube4Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.0253 };
    static constexpr double num[] = { 0.0, 0.0033 };
};

/** Channel 3 coupling after the fifth tube: high-pass at 3.617 Hz, gain 0.5. */
struct Mark3Ch3PostTube5Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.044 };
    static constexpr double num[] = { 0.0, 0.022 };
};

/** Channel 3 after the sixth tube: a shelf that passes DC, pole 3.134 Hz, zero 5.909 Hz,
    DC gain 0.4767 falling to 0.2528. */
struct Mark3Ch3PostTube6Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1158000.0, 58816.153000000006 };
    static constexpr double num[] = { 552000.0, 14867.215 };
};

/** Channel 3 into the tone stack: high shelf down, pole 209.4 Hz, zero 482.3 Hz,
    unity at DC, 0.4342 at the top. */
struct Mark3Ch3PreToneStackNetwork
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.00076 };
    static constexpr double num[] = { 1.0, 0.00033 };
};

class Mark3Ch1PostTube2Stage final : public FixedStage<Mark3Ch1PostTube2Network>
{
};
class Mark3Ch12PostTube3Stage final : public FixedStage<Mark3Ch12PostTube3Network>
{
};
class Mark3Ch12PostTube4Stage final : public FixedStage<Mark3Ch12PostTube4Network>
{
};
class Mark3Ch2PostTube2Stage final : public FixedStage<Mark3Ch2PostTube2Network>
{
};
class Mark3Ch2PreToneStackStage final : public FixedStage<Mark3Ch2PreToneStackNetwork>
{
};
class Mark3Ch3PreGainStage final : public FixedStage<Mark3Ch3PreGainNetwork>
{
};
class Mark3Ch3PostTube2Stage final : public FixedStage<Mark3Ch3PostTube2Network>
{
};
class Mark3Ch3PostTube4Stage final : public FixedStage<Mark3Ch3PostTube4Network>
{
};
class Mark3Ch3PostTube5Stage final : public FixedStage<Mark3Ch3PostTube5Network>
{
};
class Mark3Ch3PostTube6Stage final : public FixedStage<Mark3Ch3PostTube6Network>
{
};
class Mark3Ch3PreToneStackStage final : public FixedStage<Mark3Ch3PreToneStackNetwork>
{
};

// ---------------------------------------------------------------------------
// Gain controls
// ---------------------------------------------------------------------------

/** Channel 1: 250k pot, portions Ra = (1 - g) 250k and Rb = g 250k, with
    R1 = 470k, R2 = 27k and time constants ta = 126.9 us, tb = 1.551 ms,
    tc = 72.6 us, td = 48.4 us (log 5.445 law):

        S1 = R1 Ra + R1 Rb + Ra Rb,  S0 = S1 + R1 R2 + R2 Rb
        a0 = S0,  a1 = ta S1 + (tb + tc + td) S0,  a2 = ta (tc + td) S1 + tb td S0
        b1 = ta R1 Rb,  b2 = ta (tc + td) R1 Rb

    a2 never vanishes, so no end stop drops the order. */
struct Mark3Ch1GainNetwork
{
    static constexpr int order = 2;
    static double gainFraction (float gain) noexcept { return widen (PotLaws::log5445 (gain)); }
    static constexpr GainPolynomials<2> polynomials{
        { { 1.3019e11, 6.925e10, -6.25e10 },
          { 2.3258843e8, 1.2371725e8, -1.1243125e8 },
          { 11577.355746, 6158.16795, -5651.45625 } },
        { { 0.0, 0.0, 0.0 }, { 0.0, 14910750.0, 0.0 }, { 0.0, 1804.20075, 0.0 } }
    };
};

/** Channel 2: 1.75n into 100k, then the 250k pot (log 5.445) with 1M to
    ground at the wiper. */
struct Mark3Ch2GainNetwork
{
    static constexpr int order = 1;
    static double gainFraction (float gain) noexcept { return widen (PotLaws::log5445 (gain)); }
    static constexpr GainPolynomials<1> polynomials{ { { 1000000.0, 250000.0, 0.0 }, { 612.5, 153.125, -109.375 } },
                                                     { { 0.0, 0.0, 0.0 }, { 0.0, 437.5, 0.0 } } };
};

/** Channel 3: 470p into 1M to ground, then the 1M pot (log 361) bridged by
    1n from its top to the wiper, and 1M to ground at the wiper. Gain 0 and
    gain 1 both short the bridging capacitor (a2 = b2 = 0). */
struct Mark3Ch3GainNetwork
{
    static constexpr int order = 2;
    static double gainFraction (float gain) noexcept { return widen (PotLaws::log361 (gain)); }
    static constexpr GainPolynomials<2> polynomials{
        { { 2e12, 2e12, -1e12 }, { 1.47e9, 1.47e9, -2.47e9 }, { 0.0, 470000.0, -470000.0 } },
        { { 0.0, 0.0, 0.0 }, { 0.0, 4.7e8, 0.0 }, { 0.0, 470000.0, -470000.0 } }
    };
};

class Mark3Ch1GainStage final : public GainStage<Mark3Ch1GainNetwork>
{
};
class Mark3Ch2GainStage final : public GainStage<Mark3Ch2GainNetwork>
{
};
class Mark3Ch3GainStage final : public GainStage<Mark3Ch3GainNetwork>
{
};

// ---------------------------------------------------------------------------
// Tone stacks and master
// ---------------------------------------------------------------------------

/* One topology in all three channels: treble cap from the input to the 250k
   high pot, slope resistor, bass cap to the low pot, 22n mid cap to the 25k
   mid pot; the master (1M) feeds 10M to ground, hence K = 10. */

/** Channel 1: 250p treble cap, 100k slope resistor, 100n bass cap, 250k low
    pot (log 32); master log 81 over 5.445. */
struct Mark3Ch1ToneStackNetwork
{
    static constexpr double seriesRatio = 10.0;
    static double lowFraction (float low) noexcept { return widen (PotLaws::log32 (low)); }
    static double masterFraction (float master) noexcept { return widen (PotLaws::log81 (PotLaws::log5445 (master))); }

    static constexpr ToneStackRow x[] = {
        { ToneTerm::one, { 1.025e12, 1.50753125e10, 6514062.5, 343.75 } },
        { ToneTerm::l, { 2.5e11, 2.8128125e10, 57515625.0, 3437.5 } },
        { ToneTerm::m, { 0.0, 5.6375e8, -3948828.125, -214.84375 } },
        { ToneTerm::t, { 2.5e11, 3.6890625e9, 1585625.0, 85.9375 } },
        { ToneTerm::lm, { 0.0, 1.375e8, 15167968.75, 1289.0625 } },
        { ToneTerm::lt, { 0.0, 6.234375e9, 13950000.0, 859.375 } },
        { ToneTerm::mt, { 0.0, 1.375e8, -1023515.625, -73.046875 } },
        { ToneTerm::mm, { 0.0, -13750000.0, -1516796.875, -128.90625 } },
        { ToneTerm::tt, { 0.0, -15625000.0, -229687.5, -85.9375 } },
        { ToneTerm::lmt, { 0.0, 0.0, 3428906.25, 128.90625 } },
        { ToneTerm::ltt, { 0.0, 0.0, -390625.0, -859.375 } },
        { ToneTerm::mtt, { 0.0, 0.0, -8593.75, 64.453125 } },
        { ToneTerm::mmt, { 0.0, 0.0, -342890.625, -12.890625 } },
        { ToneTerm::lmtt, { 0.0, 0.0, 0.0, -214.84375 } },
        { ToneTerm::mmtt, { 0.0, 0.0, 0.0, 21.484375 } },
    };

    static constexpr ToneStackRow y[] = {
        { ToneTerm::one, { 1e12, 1.476875e10, 6495000.0, 343.75 } },
        { ToneTerm::l, { 0.0, 2.50625e10, 57325000.0, 3437.5 } },
        { ToneTerm::m, { 0.0, 5.5e8, -4087187.5, -223.4375 } },
        { ToneTerm::lm, { 0.0, 0.0, 13784375.0, 1203.125 } },
        { ToneTerm::mm, { 0.0, 0.0, -1378437.5, -120.3125 } },
    };

    // clang-format off
    static constexpr ToneStackRow z[] = {
        { ToneTerm::one, { 0.0, 2.50625e10, 2325000.0, 0.0 } },
        { ToneTerm::l, { 0.0, 2.50625e11, 23250000.0, 0.0 } },
        { ToneTerm::m, { 0.0, 5.5e9, 14128125.0, 1203.125 } },
        { ToneTerm::t, { 0.0, 6.25e8, 7625000.0, 3437.5 } },
        { ToneTerm::lm, { 0.0, 0.0, 1.3784375e8, 12031.25 } },
        { ToneTerm::lt, { 0.0, 0.0, 0.0, 34375.0 } },
        { ToneTerm::mt, { 0.0, 0.0, 0.0, -3437.5 } },
        { ToneTerm::mm, { 0.0, 0.0, -13784375.0, -1203.125 } },
    };
    // clang-format on
};

/** Channel 2: 470p treble cap, 47k slope resistor, 100n bass cap, 250k low
    pot (log 32); master log 361 over 2.2313356. */
struct Mark3Ch2ToneStackNetwork
{
    static constexpr double seriesRatio = 10.0;
    static double lowFraction (float low) noexcept { return widen (PotLaws::log32 (low)); }
    static double masterFraction (float master) noexcept { return widen (PotLaws::log361 (PotLaws::log2231 (master))); }

    static constexpr ToneStackRow x[] = {
        { ToneTerm::one, { 1.025e12, 8.5095375e9, 3636713.125, 303.7375 } },
        { ToneTerm::l, { 2.5e11, 2.6580375e10, 29629681.25, 3037.375 } },
        { ToneTerm::m, { 0.0, 5.6375e8, -1072671.875, -104.2078125 } },
        { ToneTerm::t, { 2.5e11, 2.0849375e9, 871280.125, 75.934375 } },
        { ToneTerm::lm, { 0.0, 1.375e8, 14477031.25, 1995.296875 } },
        { ToneTerm::lt, { 0.0, 6.220625e9, 7028438.75, 759.34375 } },
        { ToneTerm::mt, { 0.0, 1.375e8, -287959.375, -43.1371875 } },
        { ToneTerm::mm, { 0.0, -13750000.0, -1447703.125, -199.5296875 } },
        { ToneTerm::tt, { 0.0, -29375000.0, -241873.75, -75.934375 } },
        { ToneTerm::lmt, { 0.0, 0.0, 3421343.75, 327.971875 } },
        { ToneTerm::ltt, { 0.0, 0.0, -734375.0, -759.34375 } },
        { ToneTerm::mtt, { 0.0, 0.0, -16156.25, 35.54375 } },
        { ToneTerm::mmt, { 0.0, 0.0, -342134.375, -32.7971875 } },
        { ToneTerm::lmtt, { 0.0, 0.0, 0.0, -403.90625 } },
        { ToneTerm::mmtt, { 0.0, 0.0, 0.0, 40.390625 } },
    };

    static constexpr ToneStackRow y[] = {
        { ToneTerm::one, { 1e12, 8.36325e9, 3619869.5, 303.7375 } },
        { ToneTerm::l, { 0.0, 2.51175e10, 29461245.0, 3037.375 } },
        { ToneTerm::m, { 0.0, 5.5e8, -1138912.5, -111.80125 } },
        { ToneTerm::lm, { 0.0, 0.0, 13814625.0, 1919.3625 } },
        { ToneTerm::mm, { 0.0, 0.0, -1381462.5, -191.93625 } },
    };

    // clang-format off
    static constexpr ToneStackRow z[] = {
        { ToneTerm::one, { 0.0, 2.51175e10, 3611245.0, 0.0 } },
        { ToneTerm::l, { 0.0, 2.51175e11, 36112450.0, 0.0 } },
        { ToneTerm::m, { 0.0, 5.5e9, 14460875.0, 1919.3625 } },
        { ToneTerm::t, { 0.0, 1.175e9, 6737450.0, 3037.375 } },
        { ToneTerm::lm, { 0.0, 0.0, 1.3814625e8, 19193.625 } },
        { ToneTerm::lt, { 0.0, 0.0, 0.0, 30373.75 } },
        { ToneTerm::mt, { 0.0, 0.0, 0.0, -3037.375 } },
        { ToneTerm::mm, { 0.0, 0.0, -13814625.0, -1919.3625 } },
    };
    // clang-format on
};

/** Channel 3: 470p treble cap, 47k slope resistor, 22n bass cap, 1M low pot
    (log 361); master log 81 over 9. */
struct Mark3Ch3ToneStackNetwork
{
    static constexpr double seriesRatio = 10.0;
    static double lowFraction (float low) noexcept { return widen (PotLaws::log361 (low)); }
    static double masterFraction (float master) noexcept { return widen (PotLaws::log81 (PotLaws::log9 (master))); }

    static constexpr ToneStackRow x[] = {
        { ToneTerm::one, { 1.025e12, 2.8018875e9, 906688.75, 66.82225 } },
        { ToneTerm::l, { 1e12, 2.46555e10, 26547950.0, 2672.89 } },
        { ToneTerm::m, { 0.0, 5.6375e8, -179279.375, -22.92571875 } },
        { ToneTerm::t, { 2.5e11, 6.809375e8, 213004.0, 16.7055625 } },
        { ToneTerm::lm, { 0.0, 5.5e8, 12991825.0, 1755.86125 } },
        { ToneTerm::lt, { 0.0, 5.3825e9, 6090260.0, 668.2225 } },
        { ToneTerm::mt, { 0.0, 1.375e8, -52009.375, -9.49018125 } },
        { ToneTerm::mm, { 0.0, -13750000.0, -324795.625, -43.89653125 } },
        { ToneTerm::tt, { 0.0, -29375000.0, -76903.75, -16.7055625 } },
        { ToneTerm::lmt, { 0.0, 0.0, 2960375.0, 288.61525 } },
        { ToneTerm::ltt, { 0.0, 0.0, -646250.0, -668.2225 } },
        { ToneTerm::mtt, { 0.0, 0.0, -16156.25, 7.819625 } },
        { ToneTerm::mmt, { 0.0, 0.0, -74009.375, -7.21538125 } },
        { ToneTerm::lmtt, { 0.0, 0.0, 0.0, -355.4375 } },
        { ToneTerm::mmtt, { 0.0, 0.0, 0.0, 8.8859375 } },
    };

    static constexpr ToneStackRow y[] = {
        { ToneTerm::one, { 1e12, 2.74725e9, 900614.0, 66.82225 } },
        { ToneTerm::l, { 0.0, 2.247e10, 26304960.0, 2672.89 } },
        { ToneTerm::m, { 0.0, 5.5e8, -195112.5, -24.596275 } },
        { ToneTerm::lm, { 0.0, 0.0, 12358500.0, 1689.039 } },
        { ToneTerm::mm, { 0.0, 0.0, -308962.5, -42.225975 } },
    };

    // clang-format off
    static constexpr ToneStackRow z[] = {
        { ToneTerm::one, { 0.0, 5.6175e9, 889240.0, 0.0 } },
        { ToneTerm::l, { 0.0, 2.247e11, 35569600.0, 0.0 } },
        { ToneTerm::m, { 0.0, 5.5e9, 3735875.0, 422.25975 } },
        { ToneTerm::t, { 0.0, 1.175e9, 2429900.0, 668.2225 } },
        { ToneTerm::lm, { 0.0, 0.0, 1.23585e8, 16890.39 } },
        { ToneTerm::lt, { 0.0, 0.0, 0.0, 26728.9 } },
        { ToneTerm::mt, { 0.0, 0.0, 0.0, -668.2225 } },
        { ToneTerm::mm, { 0.0, 0.0, -3089625.0, -422.25975 } },
    };
    // clang-format on
};

class Mark3Ch1ToneStackMasterStage final : public ToneStackMasterStage<Mark3Ch1ToneStackNetwork>
{
};
class Mark3Ch2ToneStackMasterStage final : public ToneStackMasterStage<Mark3Ch2ToneStackNetwork>
{
};
class Mark3Ch3ToneStackMasterStage final : public ToneStackMasterStage<Mark3Ch3ToneStackNetwork>
{
};

// ---------------------------------------------------------------------------
// Presence and resonance (power-amp feedback path)
// ---------------------------------------------------------------------------

/** Amplifier C's own feedback network, at the scale a0 = 14700. The presence
    law is the shared one; resonance follows a log 81 law (half travel gives
    r = 0.1). As in A and B, resonance 0 shorts the resonance capacitor and
    drops the network to order 2. */
struct Mark3PresenceResonanceNetwork
{
    static double resonanceFraction (float resonance) noexcept { return widen (PotLaws::log81 (resonance)); }
    static constexpr PresenceResonancePolynomials polynomials{ { { 14700.0, 0.0, 0.0, 0.0 },
                                                                 { 136472.392, 19.992, 3234099.96, 0.0 },
                                                                 { 54.84336, 185.59376, 2334.2522656, 4398.3759456 },
                                                                 { 0.0, 0.0, 0.372934848, 1.262037568 } },
                                                               { { 0.0, 0.0, 0.0, 0.0 },
                                                                 { 10340.0, 0.0, 0.0, 0.0 },
                                                                 { 0.0, 14.0624, 70.312, 0.0 },
                                                                 { 0.0, 0.0, 0.0, 0.09562432 } } };
};

class Mark3PresenceResonanceStage final : public PresenceResonanceStage<Mark3PresenceResonanceNetwork>
{
};
