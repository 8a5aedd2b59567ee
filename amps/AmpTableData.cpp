/*
 * Gives read-only views into the table blob linked into the program. A size check, made once,
 * decides whether any view is handed out. The curve and 2-D accessors add a table's catalogue
 * offset to the blob start. interleaved2D builds, once per catalogue entry, a heap copy of a 2-D
 * table's grids in the reader's interleaved order and keeps it for the program's life.
 */
#include "amps/AmpTableData.h"

#include "dsp/TableReaders.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

// The generated blob, linked in with .incbin (see CMakeLists.txt).
extern "C" const unsigned char zorbex_amp_tables_blob[];
extern "C" const unsigned char zorbex_amp_tables_blob_end[];

static_assert (std::endian::native == std::endian::little, "the table blob holds little-endian floats");

namespace
{
std::size_t embeddedBytes() noexcept
{
    // The byte count is the distance between the two linker symbols; isLoaded compares it with the
    // catalogue's totalBytes.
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
    // A function-local static: the size check runs on the first call, and every later call on any
    // thread reuses its result.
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
    // A 2-D table holds its two output blocks back to back, so output 2 starts outputBlockFloats
    // (528668) floats after output 1.
    const float* out2 = out1 + outputBlockFloats;
    return { out1, out1 + weightsOffset, out1 + meansOffset, out2, out2 + weightsOffset, out2 + meansOffset };
}
const float* interleaved2D (const AmpTableInfo& table) noexcept
{
    const auto index = static_cast<std::size_t> (&table - catalogue.data());
    // Only entries of the catalogue itself have a slot in the per-table caches below; any other
    // AmpTableInfo yields nullptr.
    if (&table < catalogue.data() || index >= catalogue.size())
        return nullptr;
    const Tube2DTables grids = tube2D (table);
    if (grids.grids1 == nullptr)
        return nullptr;

    // One once_flag and one owned copy per catalogue entry (35), indexed by the table's place in
    // the catalogue.
    static std::once_flag built[std::tuple_size_v<std::remove_cvref_t<decltype (catalogue)>>];
    static std::unique_ptr<float[]> copies[std::tuple_size_v<std::remove_cvref_t<decltype (catalogue)>>];
    std::call_once (built[index],
                    [&]
                    {
                        // For the 2049 x 129 grids this gives 264321 points.
                        const auto points = static_cast<std::size_t> (table.xPoints) * static_cast<std::size_t> (table.yPoints);
                        // With nothrow new, a failed allocation leaves the slot null. Since
                        // call_once does not run again, every later call for that table returns
                        // nullptr.
                        std::unique_ptr<float[]> copy (new (std::nothrow) float[points * Tube2TableReaderPCA::interleavedStride]);
                        if (copy != nullptr)
                            Tube2TableReaderPCA::interleaveGrids (grids.grids1, grids.grids2, table.xPoints, table.yPoints, copy.get());
                        copies[index] = std::move (copy);
                    });
    return copies[index].get();
}
} // namespace AmpTableData
