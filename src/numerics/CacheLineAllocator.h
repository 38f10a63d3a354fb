#pragma once
// Allocators for vectors that start on a 64-byte cache line: tables whose neighbouring blocks
// different workers write side by side, and buffers the kernels load in vector registers.
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace em1d
{

// Vectors of doubles that start on a cache line.
template <class T> struct CacheLineAllocator {
    using value_type = T;
    CacheLineAllocator() = default;
    template <class U> CacheLineAllocator(const CacheLineAllocator<U> &) {}
    T *allocate(std::size_t n)
    {
        return static_cast<T *>(::operator new(n * sizeof(T), std::align_val_t(64)));
    }
    void deallocate(T *p, std::size_t) { ::operator delete(p, std::align_val_t(64)); }
    template <class U> bool operator==(const CacheLineAllocator<U> &) const { return true; }
};
using AlignedDoubles = std::vector<double, CacheLineAllocator<double>>;

// The same, but growing leaves the new entries unset (no pass over memory that the next
// pass writes anyway).
template <class T> struct UninitialisedCacheLineAllocator : CacheLineAllocator<T> {
    using value_type = T;
    template <class U> struct rebind {
        using other = UninitialisedCacheLineAllocator<U>;
    };
    UninitialisedCacheLineAllocator() = default;
    template <class U> UninitialisedCacheLineAllocator(const UninitialisedCacheLineAllocator<U> &) {}
    template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <class U, class... Args> void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
using UnsetAlignedDoubles = std::vector<double, UninitialisedCacheLineAllocator<double>>;

} // namespace em1d
