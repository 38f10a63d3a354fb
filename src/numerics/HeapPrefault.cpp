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

std::size_t PrefaultHeap(std::size_t bytes, bool touchEachPage)
{
#ifdef QELT_HAVE_HEAP_PREFAULT
    // A larger block would be a mapping of its own whatever the threshold (glibc's limit is 32 MB).
    constexpr std::size_t MaxBytes = 16u << 20;
    bytes = std::min(bytes, MaxBytes);
    if (bytes == 0)
        return 0;
    // The block must come from the heap (not a mapping of its own that free would unmap), and
    // its pages must stay mapped once it is freed back to the heap's top.
    // The settings are the process's: raised to the largest call's, never lowered, so that a worker
    // thread's smaller prefault does not let the heap of an earlier, larger one be trimmed.
    const int limit = static_cast<int>(2 * bytes);
    {
        static std::mutex settingsLock;
        static int settingsLimit = 0;
        const std::lock_guard hold(settingsLock);
        if (limit > settingsLimit) {
            if (mallopt(M_MMAP_THRESHOLD, limit) != 1 || mallopt(M_TRIM_THRESHOLD, limit) != 1)
                return 0;
            settingsLimit = limit;
        }
    }
    void *block = std::malloc(bytes);
    if (!block)
        return 0;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    std::size_t populated = 0;
    if (end > begin && madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) == 0)
        populated = end - begin;
    if (touchEachPage)
        for (auto p = begin; p < begin + populated; p += page)
            *reinterpret_cast<volatile char *>(p) = 0;
    std::free(block);
    return populated;
#else
    (void)bytes;
    (void)touchEachPage;
    return 0;
#endif
}

} // namespace em1d
