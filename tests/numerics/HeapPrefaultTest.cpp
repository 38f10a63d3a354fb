#include "numerics/HeapPrefault.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace
{

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Allocates and writes `total` bytes in pieces of `piece`.
void allocate(std::size_t total, std::size_t piece, std::vector<void *> &blocks)
{
    for (std::size_t done = 0; done < total; done += piece) {
        void *p = std::malloc(piece);
        std::memset(p, 1, piece);
        blocks.push_back(p);
    }
}

// Maps `ahead` bytes, then allocates 1 MB in small vectors and in blocks above glibc's default
// mapping threshold, and ends the process: status 0 if the allocations took fewer page faults than
// `below`, or (with `ahead` zero) at least `atLeast`; 1 otherwise, 2 if nothing could be mapped.
[[noreturn]] void allocateAfterPrefault(std::size_t ahead, long below, long atLeast)
{
    if (ahead > 0 && em1d::PrefaultHeap(ahead) < ahead - 2 * 4096)
        std::_Exit(2);
    std::vector<void *> blocks;
    blocks.reserve(1024);
    const long before = minorFaults();
    allocate(512u << 10, 4000, blocks);
    allocate(512u << 10, 200u << 10, blocks);
    const long faults = minorFaults() - before;
    std::fprintf(stderr, "%zu bytes ahead: %ld faults\n", ahead, faults);
    std::_Exit(faults < below && faults >= atLeast ? 0 : 1);
}

} // namespace

// Both ways of mapping ahead: the heap's top moved onto a huge page (up to 2 MB) and a block
// populated page by page (beyond). Without either, the 1 MB takes about 256 fresh pages. Each case
// runs in a freshly started process ("threadsafe" death tests run the binary again), whose heap
// has no freed blocks that earlier tests left for these allocations to reuse.
TEST(HeapPrefault, AllocationsAfterItFindTheirPagesMapped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(allocateAfterPrefault(0, 100000, 200), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(allocateAfterPrefault(2u << 20, 16, 0), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(allocateAfterPrefault(3u << 20, 16, 0), testing::ExitedWithCode(0), "");
    EXPECT_EQ(em1d::PrefaultHeap(0), 0u);
}
