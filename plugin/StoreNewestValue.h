#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

/** Equal to the bit: a NaN equals itself, so a loop that compares ends. */
inline bool sameValue (float a, float b) noexcept
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

/** Rounds of storing and looking again a writer makes before it leaves the
    value to the amplifier worker (a writer may be the audio thread). */
inline constexpr int maxStoreRounds = 4;

/** Stores the value `read` gives with `store`, then looks again and stores
    again what changed meanwhile: true once a look finds the value it stored.
    False after maxStoreRounds rounds that each found a newer value (other
    threads kept changing it): the newest may not be the last one stored
    then, and the caller has it stored again later. The fences order the
    parameter's value and the module's between the threads: a writer that
    does not see the newer value when it looks again stored its own before
    the newer one's writer stores. */
template <typename Read, typename Store> bool storeNewestValue (Read&& read, Store&& store)
{
    float v = read();
    for (int round = 0; round < maxStoreRounds; ++round)
    {
        std::atomic_thread_fence (std::memory_order_seq_cst);
        store (v);
        std::atomic_thread_fence (std::memory_order_seq_cst);
        const float newest = read();
        if (sameValue (newest, v))
            return true;
        v = newest;
    }
    return false;
}
