#include "numerics/HeapPrefault.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Allocates and writes `total` bytes in pieces of `piece`; returns the page faults it took.
long faultsOfAllocating(std::size_t total, std::size_t piece, std::vector<void *> &blocks)
{
    const long before = minorFaults();
    for (std::size_t done = 0; done < total; done += piece) {
        void *p = std::malloc(piece);
        std::memset(p, 1, piece);
        blocks.push_back(p);
    }
    return minorFaults() - before;
}

} // namespace

TEST(HeapPrefault, AllocationsAfterItFindTheirPagesMapped)
{
    constexpr std::size_t Size = 2u << 20, Used = 1u << 20;
    const std::size_t populated = em1d::PrefaultHeap(Size);
    if (populated == 0)
        GTEST_SKIP() << "no populating madvise on this system";
    EXPECT_GE(populated, Size - 2 * 4096);
    std::vector<void *> blocks;
    // 1 MB in pieces of small vectors and of blocks above glibc's default mapping threshold:
    // 256 fresh pages without the prefault; a few stray ones (the vector's own growth) with it.
    const long small = faultsOfAllocating(Used / 2, 4000, blocks);
    const long large = faultsOfAllocating(Used / 2, 200u << 10, blocks);
    EXPECT_LT(small + large, 16) << small << " and " << large << " faults";
    for (void *p : blocks)
        std::free(p);
    EXPECT_EQ(em1d::PrefaultHeap(0), 0u);
}

TEST(HeapPrefault, ASmallerCallOnAnotherThreadKeepsTheLargerHeapMapped)
{
    // The malloc settings are the process's: a worker's smaller prefault must not lower them, or
    // the heap the larger call kept is trimmed at the next free and faulted in again.
    constexpr std::size_t Size = 4u << 20, Used = 3u << 20;
    if (em1d::PrefaultHeap(Size) == 0)
        GTEST_SKIP() << "no populating madvise on this system";
    std::thread worker([] { em1d::PrefaultHeap(256u << 10); });
    worker.join();
    std::vector<void *> blocks;
    faultsOfAllocating(Used, 4000, blocks);
    for (void *p : blocks)
        std::free(p);
    blocks.clear();
    const long again = faultsOfAllocating(Used, 4000, blocks);
    EXPECT_LT(again, 16) << again << " faults: the heap was trimmed";
    for (void *p : blocks)
        std::free(p);
}
