#include "amps/AmpTableData.h"

#include <bit>
#include <cstdint>

// The generated blob, linked in with .incbin (see CMakeLists.txt).
extern "C" const unsigned char zorbex_amp_tables_blob[];
extern "C" const unsigned char zorbex_amp_tables_blob_end[];

static_assert (std::endian::native == std::endian::little, "the table blob holds little-endian floats");

namespace
{
std::size_t embeddedBytes() noexcept
{
    return static_cast<std::size_t> (reinterpret_cast<std::uintptr_t> (zorbex_amp_tables_blob_end) -
                                     reinterpret_cast<std::uintptr_t> (zorbex_amp_tables_blob));
}

const float* base() noexcept
{
    // The blob section is 16-byte aligned, so its start is a valid float address.
    return AmpTableData::isLoaded() ? reinterpret_cast<const float*> (zorbex_amp_tables_blob) : nullptr;
}
} // namespace

namespace AmpTableData
{
bool isLoaded() noexcept
{
    static const bool loaded = sizeMatches (embeddedBytes());
    return loaded;
}

std::span<const float> blob() noexcept
{
    if (const float* b = base())
        return { b, AmpTableLayout::totalFloats };
    return {};
}

const float* curve (const AmpTableInfo& table) noexcept
{
    const float* b = base();
    if (b == nullptr || table.kind == AmpTableKind::tube2D)
        return nullptr;
    return b + table.offset;
}

Tube2DTables tube2D (const AmpTableInfo& table) noexcept
{
    const float* b = base();
    if (b == nullptr || table.kind != AmpTableKind::tube2D)
        return {};
    using namespace AmpTableLayout;
    const float* out1 = b + table.offset;
    const float* out2 = out1 + outputBlockFloats;
    return { out1, out1 + weightsOffset, out1 + meansOffset, out2, out2 + weightsOffset, out2 + meansOffset };
}
} // namespace AmpTableData
