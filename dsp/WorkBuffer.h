#pragma once

#include <cstring>
#include <memory>

/** A float work buffer of a module, sized to the host's block.

    It tracks its capacity: prepare (n, ...) grows the storage whenever n
    exceeds it, whatever the caller believes about earlier sizes, and never
    shrinks it. Zeroing therefore can never run past the end, even after a
    sequence such as prepare 4096, prepare 256, a 512-sample block and
    prepare 1024 without reallocation.

    Thread: prepare allocates only when the block grows; the processor keeps
    audio blocks within the prepared size, so on the audio thread it only
    zeroes. */
class WorkBuffer
{
public:
    /** Makes room for n samples and zeroes the first n. `reallocate` asks
        for fresh storage; storage is only replaced when it must grow. */
    void prepare (int numSamples, [[maybe_unused]] bool reallocate)
    {
        const int n = numSamples > 0 ? numSamples : 0;
        if (n > capacity)
        {
            storage = std::make_unique<float[]> (static_cast<size_t> (n));
            capacity = n;
        }
        if (n > 0)
            std::memset (storage.get(), 0, sizeof (float) * static_cast<size_t> (n));
    }

    float* data() noexcept { return storage.get(); }
    const float* data() const noexcept { return storage.get(); }
    int getCapacity() const noexcept { return capacity; }

private:
    std::unique_ptr<float[]> storage;
    int capacity = 0;
};
