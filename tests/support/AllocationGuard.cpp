/*
 * Replaces the global operator new and delete so that each allocation made on a thread while at
 * least one AllocationGuard lives there adds one to a thread-local count. A guard records the
 * count when it is built, and count() returns how far the count has moved since then, so nested
 * guards each see every allocation made after their own start. Releases go straight to free and
 * are never counted.
 */
#include "support/AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
// Kept per thread, so allocations made by other threads never reach a guard's count.
thread_local std::size_t allocationCount = 0;
thread_local int activeGuards = 0;

void* countedAllocate (std::size_t size)
{
    if (activeGuards > 0)
        ++allocationCount;
    // A zero-byte request is raised to one byte so that malloc has a real block to return.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* countedAllocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (activeGuards > 0)
        ++allocationCount;
    const auto align = static_cast<std::size_t> (alignment);
    // The size is rounded up to a multiple of the alignment: size 20 at alignment 16 gives (20 +
    // 15) / 16 * 16 = 32, and size 0 gives 16.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

AllocationGuard::AllocationGuard() noexcept : start (allocationCount) { ++activeGuards; }
AllocationGuard::~AllocationGuard() { --activeGuards; }
std::size_t AllocationGuard::count() const noexcept { return allocationCount - start; }

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms reuse the throwing path and turn its bad_alloc into a null result, so they
    // are counted in the same way.
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAllocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAllocateAligned (size, a); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
