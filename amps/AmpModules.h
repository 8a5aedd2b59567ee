#pragma once

#include "amps/AmpModule.h"
#include "amps/Mark1Chains.h"
#include "amps/Mark2Chains.h"
#include "amps/Mark3Chains.h"

/* The three amplifier models. They share one design (AmpModule) and differ
   in their chains and in which of the shared lookup tables each reader
   gets. Wiring rows are in hand-over order: preamp of channel 1, its power
   amp, preamp of channel 2, its power amp, preamp of channel 3, its power
   amp; inside a chain by ascending member position. */

namespace AmpWiring
{
// Chain numbers of the hand-over order.
inline constexpr int pre1 = 0, power1 = 1, pre2 = 2, power2 = 3, pre3 = 4, power3 = 5;
} // namespace AmpWiring

struct Mark1AmpTraits
{
    static constexpr const char* name = "Mark1Amp";
    static constexpr int amp = 0;
    using Preamp1 = Mark1Ch1Preamp;
    using Preamp2 = Mark1Ch2Preamp;
    using Preamp3 = Mark1Ch3Preamp;
    using PowerAmp1 = Mark1Ch1PowerAmp;
    using PowerAmp2 = Mark1Ch2PowerAmp;
    using PowerAmp3 = Mark1Ch3PowerAmp;

    // Channel 3's second tube reads its own table (A7); both push-pull
    // pairs of every power amp read A10.
    static constexpr auto wiring = std::to_array<AmpTableWire> ({
        { AmpWiring::pre1, 1, "A1" },     { AmpWiring::pre1, 4, "A2" },     { AmpWiring::pre1, 7, "A3" },
        { AmpWiring::pre1, 10, "A4" },    { AmpWiring::pre1, 13, "A5" },    { AmpWiring::pre1, 16, "A6" },
        { AmpWiring::power1, 2, "A8" },   { AmpWiring::power1, 6, "A9" },   { AmpWiring::power1, 9, "A10" },
        { AmpWiring::power1, 10, "A10" }, { AmpWiring::pre2, 1, "A1" },     { AmpWiring::pre2, 4, "A2" },
        { AmpWiring::pre2, 7, "A3" },     { AmpWiring::pre2, 10, "A4" },    { AmpWiring::pre2, 13, "A5" },
        { AmpWiring::pre2, 16, "A6" },    { AmpWiring::power2, 2, "A8" },   { AmpWiring::power2, 6, "A9" },
        { AmpWiring::power2, 9, "A10" },  { AmpWiring::power2, 10, "A10" }, { AmpWiring::pre3, 1, "A1" },
        { AmpWiring::pre3, 4, "A7" },     { AmpWiring::pre3, 7, "A3" },     { AmpWiring::pre3, 10, "A4" },
        { AmpWiring::pre3, 13, "A5" },    { AmpWiring::pre3, 16, "A6" },    { AmpWiring::power3, 2, "A8" },
        { AmpWiring::power3, 6, "A9" },   { AmpWiring::power3, 9, "A10" },  { AmpWiring::power3, 10, "A10" },
    });
};

struct Mark2AmpTraits
{
    static constexpr const char* name = "Mark2Amp";
    static constexpr int amp = 1;
    using Preamp1 = Mark2Ch1Preamp;
    using Preamp2 = Mark2Ch2Preamp;
    using Preamp3 = Mark2Ch3Preamp;
    using PowerAmp1 = Mark2Ch1PowerAmp;
    using PowerAmp2 = Mark2Ch2PowerAmp;
    using PowerAmp3 = Mark2Ch3PowerAmp;

    static constexpr auto wiring = std::to_array<AmpTableWire> ({
        { AmpWiring::pre1, 2, "B1" },     { AmpWiring::pre1, 6, "B2" },     { AmpWiring::pre1, 9, "B3" },
        { AmpWiring::power1, 2, "B9" },   { AmpWiring::power1, 6, "B10" },  { AmpWiring::power1, 9, "B11" },
        { AmpWiring::power1, 10, "B11" }, { AmpWiring::pre2, 2, "B1" },     { AmpWiring::pre2, 6, "B2" },
        { AmpWiring::pre2, 9, "B3" },     { AmpWiring::power2, 2, "B9" },   { AmpWiring::power2, 6, "B10" },
        { AmpWiring::power2, 9, "B11" },  { AmpWiring::power2, 10, "B11" }, { AmpWiring::pre3, 2, "B1" },
        { AmpWiring::pre3, 5, "B4" },     { AmpWiring::pre3, 8, "B5" },     { AmpWiring::pre3, 11, "B6" },
        { AmpWiring::pre3, 14, "B7" },    { AmpWiring::pre3, 17, "B8" },    { AmpWiring::power3, 2, "B9" },
        { AmpWiring::power3, 6, "B10" },  { AmpWiring::power3, 9, "B11" },  { AmpWiring::power3, 10, "B11" },
    });
};

struct Mark3AmpTraits
{
    static constexpr const char* name = "Mark3Amp";
    static constexpr int amp = 2;
    using Preamp1 = Mark3Ch1Preamp;
    using Preamp2 = Mark3Ch2Preamp;
    using Preamp3 = Mark3Ch3Preamp;
    using PowerAmp1 = Mark3Ch1PowerAmp;
    using PowerAmp2 = Mark3Ch2PowerAmp;
    using PowerAmp3 = Mark3Ch3PowerAmp;

    // Channel 2's cathode follower reads C5 over 40..160 V of grid voltage;
    // channel 3's clipper reads the diode curve C7.
    static constexpr auto wiring = std::to_array<AmpTableWire> ({
        { AmpWiring::pre1, 1, "C1" },    { AmpWiring::pre1, 4, "C2" },    { AmpWiring::pre1, 7, "C3" },
        { AmpWiring::pre1, 10, "C4" },   { AmpWiring::power1, 2, "C13" }, { AmpWiring::power1, 5, "C14" },
        { AmpWiring::pre2, 1, "C1" },    { AmpWiring::pre2, 4, "C2" },    { AmpWiring::pre2, 7, "C3" },
        { AmpWiring::pre2, 10, "C4" },   { AmpWiring::pre2, 13, "C5" },   { AmpWiring::power2, 2, "C13" },
        { AmpWiring::power2, 5, "C14" }, { AmpWiring::pre3, 1, "C6" },    { AmpWiring::pre3, 5, "C7" },
        { AmpWiring::pre3, 6, "C8" },    { AmpWiring::pre3, 9, "C9" },    { AmpWiring::pre3, 12, "C10" },
        { AmpWiring::pre3, 15, "C11" },  { AmpWiring::pre3, 18, "C12" },  { AmpWiring::power3, 2, "C13" },
        { AmpWiring::power3, 5, "C14" },
    });
};

// The module code is compiled once, each amplifier in its own source file
// (Mark1AmpModule.cpp, ...), with the amplifiers' constructors and
// destructors: defined inline, they put every chain's set-up and tear-down
// into each file that creates an amplifier.
extern template class AmpModule<Mark1AmpTraits>;
extern template class AmpModule<Mark2AmpTraits>;
extern template class AmpModule<Mark3AmpTraits>;

/** Amplifier "A". */
class Mark1Amp final : public AmpModule<Mark1AmpTraits>
{
public:
    Mark1Amp();
    ~Mark1Amp() override;
};

/** Amplifier "B". */
class Mark2Amp final : public AmpModule<Mark2AmpTraits>
{
public:
    Mark2Amp();
    ~Mark2Amp() override;
};

/** Amplifier "C". */
class Mark3Amp final : public AmpModule<Mark3AmpTraits>
{
public:
    Mark3Amp();
    ~Mark3Amp() override;
};
