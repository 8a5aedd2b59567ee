#pragma once

#include "amps/Mark1Stages.h"

/* Linear circuit stages of amplifier B ("Mark2"), on the shapes of
   StageShapes.h. Prototypes are in ascending powers of s; where a network's
   components are known the coefficients are the nodal-analysis ones
   multiplied by the product of the network's resistances (pot portions
   included). The base normalises, so that scale does not matter.

   Two circuits are amplifier A's: channel 3's coupling after the fourth tube
   and the power amp's presence/resonance network. Their stages name A's
   network types, so the two amplifiers hand over identical prototypes. */

// ---------------------------------------------------------------------------
// Fixed networks
// ---------------------------------------------------------------------------

/** Into the first tube: band-pass, high-pass pole 1.576 Hz, low-pass pole 412.2 kHz, mid-band gain 0.9901. */
struct Mark2PreTube1Network
{
    static constexpr int order = 2;
    static constexpr double den[] = { 1.0, 0.10100039, 3.9e-08 };
    static constexpr double num[] = { 0.0, 0.09999999999999999, 0.0 };
};

/** Channel 1 ahead of the gain control: poles 21.35, 84.35 and 67550 Hz, zeros 344.2
    and 720.5 Hz; unity gain at the top (b3 = a3). */
struct Mark2Ch1PreGainNetwork
{
    static constexpr int order = 3;
    static constexpr double den[] = { 1492000.0, 13938.780599999998, 21.015430931519997, 4.943777344e-05 };
    static constexpr double num[] = { 0.0, 484.0, 0.33071719999999993, 4.943777344e-05 };
};

/** Coupling after the second tube (channels 1 and 2): high-pass at 10.48 Hz, gain 0.3188. */
struct Mark2Ch1PostTube2Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.015179999999999999 };
    static constexpr double num[] = { 0.0, 0.00484 };
};

/** Channel 1 into the tone stack: poles 3.834, 54.06 and 1149 Hz, zeros 58.82 and
    2192 Hz; gain 0.04651 at 1 kHz, 0.0294 at the top. */
struct Mark2Ch1PreToneStackNetwork
{
    static constexpr int order = 3;
    static constexpr double den[] = { 43000.0, 1917.3330000000003, 5.519158722, 0.000727806761352 };
    static constexpr double num[] = { 0.0, 108.9, 0.30258954, 2.139401484e-05 };
};

/** Channel 2 into the tone stack: poles 3.766 and 1100 Hz, zero 2192 Hz; gain 0.0635
    at 1 kHz, 0.03917 at the top. */
struct Mark2Ch2PreToneStackNetwork
{
    static constexpr int order = 2;
    static constexpr double den[] = { 1.0, 0.042405, 6.115824000000001e-06 };
    static constexpr double num[] = { 0.0, 0.0033, 2.3958000000000003e-07 };
};

/** Channel 3 coupling after the second tube: high-pass at 108.3 Hz, gain 0.6803. */
struct Mark2Ch3PostTube2Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.00147 };
    static constexpr double num[] = { 0.0, 0.001 };
};

/** Channel 3 coupling after the fifth tube: high-pass at 6.953 Hz, gain 0.03892. */
struct Mark2Ch3PostTube5Network
{
    static constexpr int order = 1;
    static constexpr double den[] = { 1.0, 0.022890999999999998 };
    static constexpr double num[] = { 0.0, 0.000891 };
};

/** Channel 3 into the tone stack: poles 13.94 and 211 Hz, zero 482.3 Hz; gain 0.04303
    at 1 kHz, 0.03962 at the top. */
struct Mark2Ch3PreToneStackNetwork
{
    static constexpr int order = 2;
    static constexpr double den[] = { 1.0, 0.012173999999999999, 8.613219999999999e-06 };
    static constexpr double num[] = { 0.0, 0.001034, 3.4122e-07 };
};

/** Into the power tubes: second-order high-pass, real poles 0.04722 and 3.384 Hz,
    gain 0.9785. */
struct Mark2PreTube7Network
{
    static constexpr int order = 2;
    static constexpr double den[] = { 1.0, 3.4177000000000004, 0.15851220000000002 };
    static constexpr double num[] = { 0.0, 0.0, 0.15510000000000002 };
};

/** After the power tubes: high-pass at 0.1004 Hz with mid-band gain 0.3691, rising
    between 9362 Hz (zero) and 25370 Hz (pole) to unity. */
struct Mark2PostTube7Network
{
    static constexpr int order = 2;
    static constexpr double den[] = { 1.0, 1.585017, 9.945e-06 };
    static constexpr double num[] = { 0.0, 0.585, 9.945e-06 };
};

class Mark2PreTube1Stage final : public FixedStage<Mark2PreTube1Network>
{
};
class Mark2Ch1PreGainStage final : public FixedStage<Mark2Ch1PreGainNetwork>
{
};
class Mark2Ch1PostTube2Stage final : public FixedStage<Mark2Ch1PostTube2Network>
{
};
class Mark2Ch1PreToneStackStage final : public FixedStage<Mark2Ch1PreToneStackNetwork>
{
};
class Mark2Ch2PreToneStackStage final : public FixedStage<Mark2Ch2PreToneStackNetwork>
{
};
class Mark2Ch3PostTube2Stage final : public FixedStage<Mark2Ch3PostTube2Network>
{
};
class Mark2Ch3PostTube4Stage final : public FixedStage<Mark1PostTube4Network>
{
};
class Mark2Ch3PostTube5Stage final : public FixedStage<Mark2Ch3PostTube5Network>
{
};
class Mark2Ch3PreToneStackStage final : public FixedStage<Mark2Ch3PreToneStackNetwork>
{
};
class Mark2PreTube7Stage final : public FixedStage<Mark2PreTube7Network>
{
};
class Mark2PostTube7Stage final : public FixedStage<Mark2PostTube7Network>
{
};

// ---------------------------------------------------------------------------
// Gain controls (1 MOhm pot: Pl = g 1M lower, Pu = (1 - g) 1M upper portion)
// ---------------------------------------------------------------------------

/** Channel 1: R1 = 470k, C1 = 6.8n, C2 = 470p. The only gain stage that passes
    DC (b0 = R1 Pl), so the control sets the level down to DC:

        b0 = R1 Pl,  b1 = R1 C1 Pl Pu + R1^2 C2 Pl,  b2 = R1^2 C1 C2 Pl Pu
        a0 = Pl Pu + 2 R1 (Pl + Pu)
        a1 = R1 (2 C1 + C2) Pl Pu + R1^2 C2 (Pl + Pu),  a2 = R1^2 C1 C2 Pl Pu */
struct Mark2Ch1GainNetwork
{
    static constexpr int order = 2;
    static double gainFraction (float gain) noexcept { return widen (PotLaws::log361 (gain)); }
    static constexpr GainPolynomials<2> polynomials{
        { { 9.4e11, 1e12, -1e12 }, { 103823000.0, 6612900000.0, -6612900000.0 }, { 0.0, 705996.4, -705996.4 } },
        { { 0.0, 4.7e11, 0.0 }, { 0.0, 3299823000.0, -3196000000.0 }, { 0.0, 705996.4, -705996.4 } }
    };
};

/** Channel 2: R1 = 470k, C1 = 6.8n, C2 = 470p, C3 = 2.2n (log 32 law):

        b1 = R1 C3 Pl,  b2 = R1 C1 C3 Pl Pu + R1^2 C2 C3 Pl,  b3 = R1^2 C1 C2 C3 Pl Pu
        a0 = Pl + 2 R1
        a1 = (C1 + C3) Pl Pu + R1 (C2 + 2 C3) Pl + 2 R1 (C1 + C3) Pu + R1^2 C2
        a2 = R1 (C1 C2 + 2 C1 C3 + C2 C3) Pl Pu + R1^2 C2 C3 Pl + R1^2 C2 (C1 + C3) Pu
        a3 = R1^2 C1 C2 C3 Pl Pu */
struct Mark2Ch2GainNetwork
{
    static constexpr int order = 3;
    static double gainFraction (float gain) noexcept { return widen (PotLaws::log32 (gain)); }
    static constexpr GainPolynomials<3> polynomials{
        { { 940000.0, 1000000.0, 0.0 },
          { 8563.823, 2828.9, -9000.0 },
          { 0.934407, 15.3445036, -16.0505 },
          { 0.0, 0.00155319208, -0.00155319208 } },
        { { 0.0, 0.0, 0.0 }, { 0.0, 1034.0, 0.0 }, { 0.0, 7.2596106, -7.0312 }, { 0.0, 0.00155319208, -0.00155319208 } }
    };
};

/** Channel 3, in time constants T1 = 0.47 s, T2 = 0.022 s, T3 = 0.001 s and
    R = 1M:

        b2 = T1 T2 Pl (Pu + R),  b3 = T1 T2 T3 Pl Pu
        a0 = Pl Pu + R Pl + 2 R Pu + R^2
        a1 = (2 T1 + T2 + T3) Pl Pu + R (2 T1 + T2) Pl + R (3 T1 + 2 T2 + T3) Pu + R^2 (T1 + T2)
        a2 = (T1 T2 + 2 T1 T3 + T2 T3) Pl Pu + R T1 T2 Pl + R (T1 T2 + T1 T3 + T2 T3) Pu
        a3 = T1 T2 T3 Pl Pu */
struct Mark2Ch3GainNetwork
{
    static constexpr int order = 3;
    static double gainFraction (float gain) noexcept { return widen (PotLaws::log361 (gain)); }
    static constexpr GainPolynomials<3> polynomials{ { { 3e12, 0.0, -1e12 },
                                                       { 1.947e12, 4.7e11, -9.63e11 },
                                                       { 10832000000.0, 10810000000.0, -11302000000.0 },
                                                       { 0.0, 10340000.0, -10340000.0 } },
                                                     { { 0.0, 0.0, 0.0 },
                                                       { 0.0, 0.0, 0.0 },
                                                       { 0.0, 20680000000.0, -10340000000.0 },
                                                       { 0.0, 10340000.0, -10340000.0 } } };
};

class Mark2Ch1GainStage final : public GainStage<Mark2Ch1GainNetwork>
{
};
class Mark2Ch2GainStage final : public GainStage<Mark2Ch2GainNetwork>
{
};
class Mark2Ch3GainStage final : public GainStage<Mark2Ch3GainNetwork>
{
};

// ---------------------------------------------------------------------------
// Tone stacks and master
// ---------------------------------------------------------------------------

/** Channels 1 and 2: 570p treble cap from the input to the 250k high pot, 33k
    slope resistor, two 22n caps, 1M low pot (log 361), 25k mid pot; the
    master (1M) feeds 2.2M to ground. Channel 1's master is log 361 over 32:
    half travel gives v = 0.00395. */
struct Mark2Ch1ToneStackNetwork
{
    static constexpr double seriesRatio = 2.2;
    static double lowFraction (float low) noexcept { return widen (PotLaws::log361 (low)); }
    static double masterFraction (float master) noexcept { return widen (PotLaws::log361 (PotLaws::log32 (master))); }

    static constexpr ToneStackRow x[] = {
        { ToneTerm::one, { 1.025e12, 2198612500.0, 710448.75, 56.90025 } },
        { ToneTerm::l, { 1e12, 24164500000.0, 20141550.0, 2276.01 } },
        { ToneTerm::m, { 0.0, 563750000.0, 1354.375, -6.68146875 } },
        { ToneTerm::t, { 2.5e11, 532562500.0, 165973.5, 14.2250625 } },
        { ToneTerm::lm, { 0.0, 550000000.0, 12891175.0, 2008.75125 } },
        { ToneTerm::lt, { 0.0, 5357500000.0, 4569840.0, 569.0025 } },
        { ToneTerm::mt, { 0.0, 137500000.0, -6565.625, -4.87100625 } },
        { ToneTerm::mm, { 0.0, -13750000.0, -322279.375, -50.21878125 } },
        { ToneTerm::tt, { 0.0, -35625000.0, -71321.25, -14.2250625 } },
        { ToneTerm::lmt, { 0.0, 0.0, 2946625.0, 374.16225 } },
        { ToneTerm::ltt, { 0.0, 0.0, -783750.0, -569.0025 } },
        { ToneTerm::mmt, { 0.0, 0.0, -73665.625, -9.35405625 } },
        { ToneTerm::mtt, { 0.0, 0.0, -19593.75, 3.4485 } },
        { ToneTerm::lmtt, { 0.0, 0.0, 0.0, -431.0625 } },
        { ToneTerm::mmtt, { 0.0, 0.0, 0.0, 10.7765625 } },
    };

    static constexpr ToneStackRow y[] = {
        { ToneTerm::one, { 1e12, 2158750000.0, 705276.0, 56.90025 } },
        { ToneTerm::l, { 0.0, 22570000000.0, 19934640.0, 2276.01 } },
        { ToneTerm::m, { 0.0, 550000000.0, -10587.5, -8.103975 } },
        { ToneTerm::lm, { 0.0, 0.0, 12413500.0, 1951.851 } },
        { ToneTerm::mm, { 0.0, 0.0, -310337.5, -48.796275 } },
    };

    // clang-format off
    static constexpr ToneStackRow z[] = {
        { ToneTerm::one, { 0.0, 1241350000.0, 217945.2, 0.0 } },
        { ToneTerm::l, { 0.0, 49654000000.0, 8717808.0, 0.0 } },
        { ToneTerm::m, { 0.0, 1210000000.0, 855167.5, 107.351805 } },
        { ToneTerm::t, { 0.0, 313500000.0, 455202.0, 125.18055 } },
        { ToneTerm::lm, { 0.0, 0.0, 27309700.0, 4294.0722 } },
        { ToneTerm::lt, { 0.0, 0.0, 0.0, 5007.222 } },
        { ToneTerm::mt, { 0.0, 0.0, 0.0, -125.18055 } },
        { ToneTerm::mm, { 0.0, 0.0, -682742.5, -107.351805 } },
    };
    // clang-format on
};

/** Channel 2: channel 1's stack with a master law of log 81 over 361 (half
    travel gives v = 0.00307, 2.2 dB below channel 1). */
struct Mark2Ch2ToneStackNetwork : Mark2Ch1ToneStackNetwork
{
    static double masterFraction (float master) noexcept { return widen (PotLaws::log81 (PotLaws::log361 (master))); }
};

/** Channel 3: 470p treble cap, 47k slope resistor, two 22n caps, 1M low pot
    (log 361) with 47k from its far end to ground, 50k mid pot, 1M from the
    high pot's wiper to ground; master (1M, log 361 over 16) into 2.2M. */
struct Mark2Ch3ToneStackNetwork
{
    static constexpr double seriesRatio = 2.2;
    static double lowFraction (float low) noexcept { return widen (PotLaws::log361 (low)); }
    static double masterFraction (float master) noexcept { return widen (PotLaws::log361 (PotLaws::log16 (master))); }

    static constexpr ToneStackRow x[] = {
        { ToneTerm::one, { 1.017e23, 2.7506985e20, 8.6528739e16, 6.2812915e12 } },
        { ToneTerm::l, { 1.94e23, 2.603577e21, 2.59872118e18, 2.5927033e14 } },
        { ToneTerm::m, { 0.0, 1.1187e20, 7.9987655e16, 8.96754595e12 } },
        { ToneTerm::t, { 4.85e22, 1.312945e20, 4.0409237e16, 3.14064575e12 } },
        { ToneTerm::lm, { 0.0, 2.134e20, 2.6432791e18, 3.53600599e14 } },
        { ToneTerm::lt, { 0.0, 1.044205e21, 1.18151044e18, 1.29635165e14 } },
        { ToneTerm::mt, { 0.0, 5.335e19, 3.580225e16, 2.9134501e12 } },
        { ToneTerm::mm, { 0.0, -6.017e19, -1.27370705e17, -1.524883745e13 } },
        { ToneTerm::tt, { 0.0, -5.69875e18, -1.482239e16, -3.14064575e12 } },
        { ToneTerm::lmt, { 0.0, 0.0, 1.1486255e18, 1.11982717e14 } },
        { ToneTerm::lmm, { 0.0, -1.1e20, -1.362515e18, -1.8226835e14 } },
        { ToneTerm::ltt, { 0.0, 0.0, -1.253725e17, -1.29635165e14 } },
        { ToneTerm::mmt, { 0.0, -2.75e19, -5.9493775e16, -6.05409585e12 } },
        { ToneTerm::mtt, { 0.0, 0.0, -6.268625e15, -3.54157925e12 } },
        { ToneTerm::lmmt, { 0.0, 0.0, -5.92075e17, -5.772305e13 } },
        { ToneTerm::lmtt, { 0.0, 0.0, 0.0, -1.3790975e14 } },
        { ToneTerm::mmtt, { 0.0, 0.0, 3.23125e15, 6.682225e12 } },
        { ToneTerm::lmmtt, { 0.0, 0.0, 0.0, 7.10875e13 } },
    };

    static constexpr ToneStackRow y[] = {
        { ToneTerm::one, { 9.935e22, 2.69933925e20, 8.59577125e16, 6.2812915e12 } },
        { ToneTerm::l, { 9.7e22, 2.3915835e21, 2.57515115e18, 2.5927033e14 } },
        { ToneTerm::m, { 0.0, 1.09285e20, 7.70110275e16, 8.653481375e12 } },
        { ToneTerm::t, { 2.425e22, 6.564725e19, 2.02046185e16, 1.570322875e12 } },
        { ToneTerm::lm, { 0.0, 1.067e20, 2.52041405e18, 3.406370825e14 } },
        { ToneTerm::lt, { 0.0, 5.221025e20, 5.9075522e17, 6.48175825e13 } },
        { ToneTerm::mt, { 0.0, 2.6675e19, 1.7901125e16, 1.45672505e12 } },
        { ToneTerm::mm, { 0.0, -5.7585e19, -1.243940775e17, -1.4934772875e13 } },
        { ToneTerm::tt, { 0.0, -2.849375e18, -7.411195e15, -1.570322875e12 } },
        { ToneTerm::lmt, { 0.0, 0.0, 5.7431275e17, 5.59913585e13 } },
        { ToneTerm::lmm, { 0.0, -5.5e19, -1.2991825e18, -1.75586125e14 } },
        { ToneTerm::ltt, { 0.0, 0.0, -6.268625e16, -6.48175825e13 } },
        { ToneTerm::mmt, { 0.0, -1.375e19, -2.97468875e16, -3.027047925e12 } },
        { ToneTerm::mtt, { 0.0, 0.0, -3.1343125e15, -1.770789625e12 } },
        { ToneTerm::lmmt, { 0.0, 0.0, -2.960375e17, -2.8861525e13 } },
        { ToneTerm::lmtt, { 0.0, 0.0, 0.0, -6.8954875e13 } },
        { ToneTerm::mmtt, { 0.0, 0.0, 1.615625e15, 3.3411125e12 } },
        { ToneTerm::lmmtt, { 0.0, 0.0, 0.0, 3.554375e13 } },
    };

    // clang-format off
    static constexpr ToneStackRow z[] = {
        { ToneTerm::one, { 0.0, 1.161699e20, 1.83894832e16, 0.0 } },
        { ToneTerm::l, { 0.0, 4.795098e21, 7.59055264e17, 0.0 } },
        { ToneTerm::m, { 0.0, 1.1374e20, 1.4115134e17, 1.746466326e13 } },
        { ToneTerm::t, { 0.0, 2.50745e19, 5.1854066e16, 1.38188413e13 } },
        { ToneTerm::lm, { 0.0, 0.0, 5.2746078e18, 7.208818452e14 } },
        { ToneTerm::lt, { 0.0, 0.0, 0.0, 5.70394726e14 } },
        { ToneTerm::mt, { 0.0, 0.0, 1.42175e16, 8.820537e11 } },
        { ToneTerm::mm, { 0.0, 0.0, -1.2778689e17, -1.746466326e13 } },
        { ToneTerm::lmm, { 0.0, 0.0, -2.71887e18, -3.7158858e14 } },
        { ToneTerm::mmt, { 0.0, 0.0, -1.42175e16, -1.4700895e13 } },
    };
    // clang-format on
};

class Mark2Ch1ToneStackMasterStage final : public ToneStackMasterStage<Mark2Ch1ToneStackNetwork>
{
};
class Mark2Ch2ToneStackMasterStage final : public ToneStackMasterStage<Mark2Ch2ToneStackNetwork>
{
};
class Mark2Ch3ToneStackMasterStage final : public ToneStackMasterStage<Mark2Ch3ToneStackNetwork>
{
};

// ---------------------------------------------------------------------------
// Presence and resonance (power-amp feedback path): amplifier A's network
// ---------------------------------------------------------------------------

class Mark2PresenceResonanceStage final : public PresenceResonanceStage<Mark1PresenceResonanceNetwork>
{
};
