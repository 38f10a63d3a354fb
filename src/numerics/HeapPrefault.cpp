#include "HeapPrefault.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

// Not under the sanitizers: their allocators own the heap, and glibc's settings do not reach it.
#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_THREAD__) &&                             \
    !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define QELT_HAVE_HEAP_PREFAULT 1
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif
#endif

namespace em1d
{

#ifdef QELT_HAVE_HEAP_PREFAULT
namespace
{

constexpr std::uintptr_t HugePage = 2u << 20;

// Blocks up to `limit` come from the heap (not a mapping of their own that free would unmap), and
// freed memory at the heap's top stays mapped up to that size. The settings are the process's:
// raised to the largest call's, never lowered, so that a worker thread's smaller call does not
// let the heap of an earlier, larger one be trimmed.
bool keepHeapUpTo(std::size_t limit)
{
    static std::mutex settingsLock;
    static std::size_t settingsLimit = 0;
    const std::lock_guard hold(settingsLock);
    if (limit <= settingsLimit)
        return true;
    const int value = static_cast<int>(limit);
    if (mallopt(M_MMAP_THRESHOLD, value) != 1 || mallopt(M_TRIM_THRESHOLD, value) != 1)
        return false;
    settingsLimit = limit;
    return true;
}

// Moves the heap's top onto a transparent huge page where the system gives one: a single fault
// maps 2 MB, where the same heap in small pages takes a fault for each of up to 512 (on a
// virtual machine each costs microseconds twice over: the guest's fault, then the host's on the
// first touch). Takes a block of two huge pages from the top, asks for a huge page on its aligned
// half and touches it, frees the block, and takes back the part below the aligned address for
// the process's life (address space only, never touched), so that the next allocations carve
// from the huge page. Returns the bytes from the aligned address on, mapped or not: the caller
// populates them (a no-op on a huge page, the fallback on small ones).
std::uintptr_t hugeTop()
{
    char *block = static_cast<char *>(std::malloc(2 * HugePage));
    if (!block)
        return 0;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (start + HugePage - 1) & ~(HugePage - 1);
    const bool huge = madvise(reinterpret_cast<void *>(aligned), HugePage, MADV_HUGEPAGE) == 0;
    if (huge)
        *reinterpret_cast<volatile char *>(aligned) = 0;
    std::free(block);
    if (!huge)
        return 0;
    // The block's chunk header sits two words below it; a request of this size makes a chunk
    // that ends at the aligned address (glibc's chunk sizes: request + one word, rounded up to 16).
    constexpr std::size_t Header = 2 * sizeof(std::size_t);
    const std::size_t gap = aligned - start + Header - sizeof(std::size_t);
    if (aligned - start >= 4 * Header) {
        // Kept: freeing it would hand its (untouched) pages to the next allocations. (Volatile, or
        // the compiler drops an allocation whose pointer is never read.)
        void *volatile below = std::malloc(gap);
        static_cast<void>(below);
    }
    return aligned;
}

} // namespace
#endif

std::size_t PrefaultHeap(std::size_t bytes, bool mayUseHugePage)
{
#ifdef QELT_HAVE_HEAP_PREFAULT
    // A larger block would be a mapping of its own whatever the threshold (glibc's limit is 32 MB).
    constexpr std::size_t MaxBytes = 16u << 20;
    bytes = std::min(bytes, MaxBytes);
    if (bytes == 0 || !keepHeapUpTo(std::max<std::size_t>(2 * bytes, 4 * HugePage)))
        return 0;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (bytes <= HugePage && mayUseHugePage) {
        if (const std::uintptr_t top = hugeTop()) {
            // Mapped already where the huge page was given; page by page where it was not.
            const std::size_t length = (bytes + page - 1) & ~(page - 1);
            if (madvise(reinterpret_cast<void *>(top), length, MADV_POPULATE_WRITE) == 0)
                return length;
            return 0;
        }
    }
    void *block = std::malloc(bytes);
    if (!block)
        return 0;
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    std::size_t populated = 0;
    if (end > begin && madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) == 0)
        populated = end - begin;
    std::free(block);
    return populated;
#else
    (void)bytes;
    (void)mayUseHugePage;
    return 0;
#endif
}

} // namespace em1d
