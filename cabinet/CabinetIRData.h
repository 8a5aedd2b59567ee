#pragma once

#include <cstddef>

/** The stored cabinet/microphone impulse responses, embedded read-only at
    build time: 45 pairs x 12 variants x 8192 floats at 96 kHz, each variant
    scaled to a largest magnitude of 0.966 with its direct sound on sample 80.

    Pair p = 9 * cabinet + microphone, in the order of the cabinet and
    microphone choice lists. Variant v = 6 * angled + 3 * far + axis point
    (axis point 0 on the dust cap, 2 towards the cone's edge).

    Constant data: any thread may read it at any time. */
struct CabinetIRData
{
    static constexpr int numCabinets = 5;
    static constexpr int numMicrophones = 9;
    static constexpr int numPairs = numCabinets * numMicrophones;
    static constexpr int numVariants = 12;
    static constexpr int variantLength = 8192;
    static constexpr double sampleRate = 96000.0;
    static constexpr std::size_t tableSamples = static_cast<std::size_t> (numPairs) * numVariants * variantLength;

    /** True when the embedded table has exactly tableSamples floats. */
    static bool isValid() noexcept;

    /** The whole table, pair-major; nullptr unless isValid(). */
    static const float* table() noexcept;

    /** variantLength floats of one variant; nullptr if pair or variant is out
        of range or the table is not valid. */
    static const float* getVariant (int pair, int variant) noexcept;

    static constexpr int pairIndex (int cabinet, int microphone) noexcept
    {
        return cabinet * numMicrophones + microphone;
    }
};
