#pragma once

#include "amps/AmpTableData.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>

/** One lookup table wired to one reader: the chain (hand-over order: preamp
    of channel 1, power amp of channel 1, preamp of channel 2, ... power amp
    of channel 3), the reader's 1-based member position, the table label. */
struct AmpTableWire
{
    int chain;
    int position;
    std::string_view label;
};

/** A table of the module: its descriptor and where its values live (the
    shared, read-only table blob; nothing is copied). */
struct AmpTableSlot
{
    const AmpTableInfo* info = nullptr;
    const float* curve = nullptr;
    AmpTableData::Tube2DTables tables;
};

/** The lookup tables of amplifier `Amp` (0 = A, 1 = B, 2 = C) in catalogue
    order, and their hand-over to the readers of its six chains. Used once,
    while the module is constructed. */
template <int Amp> struct AmpTables
{
    static constexpr std::size_t count() noexcept
    {
        std::size_t n = 0;
        for (const auto& t : AmpTableData::catalogue)
            n += t.amp == Amp ? 1 : 0;
        return n;
    }

    std::array<AmpTableSlot, count()> slots{};

    /** Hands every reader its table, in the wiring's order; `chains` holds
        the preamps of channels 1 to 3, then their power amps. True only when
        the blob is there and every wire landed on a reader of its kind; a
        module without its tables never runs its chains. */
    template <typename Chains, std::size_t N> bool handOver (Chains& chains, const std::array<AmpTableWire, N>& wiring)
    {
        if (!AmpTableData::isLoaded())
            return false;

        std::size_t next = 0;
        for (const auto& table : AmpTableData::catalogue)
            if (table.amp == Amp && next < slots.size())
                slots[next++] = AmpTableSlot{ &table, AmpTableData::curve (table), AmpTableData::tube2D (table) };

        bool complete = next == slots.size();
        for (const auto& wire : wiring)
        {
            const AmpTableSlot* slot = find (wire.label);
            complete = complete && slot != nullptr && handOverTo (chains, wire.chain, wire.position, *slot);
        }
        return complete;
    }

    const AmpTableSlot* find (std::string_view label) const noexcept
    {
        for (const auto& slot : slots)
            if (slot.info != nullptr && slot.info->label == label)
                return &slot;
        return nullptr;
    }

private:
    template <typename Chains>
    static bool handOverTo (Chains& chains, int chainIndex, int position, const AmpTableSlot& slot)
    {
        bool landed = false;
        auto give = [&] (auto& chain)
        {
            const AmpTableInfo& t = *slot.info;
            if (t.kind == AmpTableKind::tube2D)
            {
                const auto& a = slot.tables;
                landed = chain.setTableRange (position, t.xMin, t.xMax, t.xPoints, t.yMin, t.yMax, t.yPoints) &&
                         chain.setTables (position, a.grids1, a.weights1, a.means1, a.grids2, a.weights2, a.means2) &&
                         chain.setInterleavedGrids (position, AmpTableData::interleaved2D (t));
            }
            else
            {
                landed =
                    chain.setTableRange (position, t.xMin, t.xMax, t.xPoints) && chain.setTable (position, slot.curve);
            }
        };
        // Hand-over order: preamp 1, power amp 1, preamp 2, power amp 2, preamp 3, power amp 3.
        switch (chainIndex)
        {
        case 0:
            give (std::get<0> (chains));
            break;
        case 1:
            give (std::get<3> (chains));
            break;
        case 2:
            give (std::get<1> (chains));
            break;
        case 3:
            give (std::get<4> (chains));
            break;
        case 4:
            give (std::get<2> (chains));
            break;
        case 5:
            give (std::get<5> (chains));
            break;
        default:
            break;
        }
        return landed;
    }
};
