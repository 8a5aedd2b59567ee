#pragma once

#include <cstddef>

/** Counts heap allocations made by the current thread while it lives.

    Wrap audio-thread work in a guard to prove it is real-time safe:

        AllocationGuard guard;
        module.processStereo (left, right, n);
        EXPECT_EQ (guard.count(), 0u);

    Only operator new is counted (the project's code allocates nothing
    through malloc). Guards nest; each counts from its own start. */
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    std::size_t count() const noexcept;

private:
    std::size_t start = 0;
};
