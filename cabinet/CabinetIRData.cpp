/*
 * Finds the embedded impulse-response table through its start and end symbols. It accepts the
 * table only when its byte span equals tableSamples floats, and hands out pointers to single
 * variants within it.
 */
#include "cabinet/CabinetIRData.h"

#include <bit>

// Written by the generator and linked in with .incbin, 16-byte aligned.
extern "C" const unsigned char zorbex_cabinet_irs_table[];
extern "C" const unsigned char zorbex_cabinet_irs_table_end[];

static_assert (std::endian::native == std::endian::little, "the table holds little-endian floats");

bool CabinetIRData::isValid() noexcept
{
    const auto bytes = static_cast<std::size_t> (zorbex_cabinet_irs_table_end - zorbex_cabinet_irs_table);
    return bytes == tableSamples * sizeof (float);
}

const float* CabinetIRData::table() noexcept
{
    return isValid() ? reinterpret_cast<const float*> (zorbex_cabinet_irs_table) : nullptr;
}

const float* CabinetIRData::getVariant (int pair, int variant) noexcept
{
    if (pair < 0 || pair >= numPairs || variant < 0 || variant >= numVariants)
        return nullptr;
    const float* data = table();
    if (data == nullptr)
        return nullptr;
    // Pair-major layout: pair 2, variant 5 starts (2 * 12 + 5) * 8192 = 237568 floats in.
    return data + (static_cast<std::size_t> (pair) * numVariants + static_cast<std::size_t> (variant)) * variantLength;
}
